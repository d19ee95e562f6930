/*
 * The ledger entry window: a year's lines are loaded into a work copy keyed by computer name, time
 * stamp and year, and ClientDataSet1 shows one division of it at a time through the grid. Each
 * line is written to the work copy as soon as it is posted or deleted, in its own transaction on
 * the shared connection, with PlanMirror deciding the transfer lines that go with it. The item
 * list is read once in InitForm into KamokuClientDS with a blank row first; KamokuClone and
 * KamokuComboDS view it, filtered per division, while lookups of names use the whole list.
 * PostPending checks every posted line of every division before a save, ApplyChanges hands the
 * copy to work.save, and SaveData repeats the save after the user accepts replacing a save made
 * meanwhile. The balance boxes show the division's carry-over and that amount plus receipts minus
 * payments.
 */
#include "ledger/MeisaiNyuryokuForm.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/SchemaAdditions.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/text/DateUtil.h"
#include "foundation/text/KanaUtil.h"
#include "foundation/ui/PageControl.h"
#include "ledger/AiteKensakuForm.h"
#include "ledger/KamokuSelectForm.h"
#include "ledger/TekiyoTourokuForm.h"
#include "workbooks/ExlSyusiMeisaiModule.h"
#include "workbooks/ExlTsukibetsuSyukeiModule.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tsubomi {

// For items whose KESSANSYO_KUBUN is 1 the name is prefixed with the SYUSI_KUBUN name and a space,
// the whole cut to varchar(20); other items carry their own name only.
const QString TMeisaiNyuryokuForm::kKamokuSql = QStringLiteral(
    "select\r\n B.KESSANSYO_KUBUN,\r\n B.SYUSI_KUBUN,\r\n K.CD,\r\n cast(case when (B.KESSANSYO_KUBUN = 1) then "
    "S.MEISYO || ' ' else '' end || K.MEISYO as varchar(20) character set UNICODE_FSS) as MEISYO,\r\n K.BUNRUI,\r\n "
    "K.TOKUBETSU_CD\r\nfrom KAMOKU K\r\ninner join BUNRUI B\r\n on\r\n(B.CD = K.BUNRUI)\r\nleft join SYUSI_KUBUN S\r\n "
    "on\r\n (S.CD = B.SYUSI_KUBUN)\r\nwhere\r\n (K.CD not in (100, 8000))\r\norder by\r\n B.KESSANSYO_KUBUN desc,\r\n "
    "B.SYUSI_KUBUN,\r\n K.BUNRUI,\r\n K.CD");
// The divisions valid in the year; an end year stored as 0 means no end, as in the other lists.
const QString TMeisaiNyuryokuForm::kKaikeiKubunSql = QStringLiteral(
    "select\r\n CD as TOKUBETSU_CD,\r\n MEISYO ,\r\n KAISI_NENDO\r\nfrom KAIKEI_KUBUN\r\nwhere\r\n ((case when "
    "(KAISI_NENDO is null) then 0 else KAISI_NENDO end)<= :KAISI_NENDO)\r\n and\r\n ((case when (SYURYO_NENDO is null) "
    "or (SYURYO_NENDO = 0) then 9999 else SYURYO_NENDO end) >= :SYURYO_NENDO)\r\norder by CD");
// The lines of this window's work copy for one division, ordered by date and then by SEQ_NO; its
// three parameters are filled before each open in ReloadDivision.
const QString TMeisaiNyuryokuForm::kLinesSql = QStringLiteral(
    "select * from W_MEISAI\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\n and\r\n "
    "(KAIKEI_KUBUN = :KAIKEI_KUBUN)\r\norder by HIZUKE, SEQ_NO");
// One row per year; LoadData reads KISYUBI and KIMATSUBI from it, the first and last dates of the
// accounting period.
const QString TMeisaiNyuryokuForm::kNendoSql = QStringLiteral("select * from NENDO\r\nwhere\r\n (NENDO = :Nendo)");

namespace {

// Unlike kBalanceDisplay this has a third section for zero, so the amount columns and the
// carry-over format zero differently from the closing balance.
const QString kAmountDisplay = QStringLiteral("#,##0;-#,##0;#");
const QString kBalanceDisplay = QStringLiteral("#,##0;-#,##0");
// The date is typed as month and day with the slash shown; MonthDayToDate and checkLine treat the
// stored text as four MMDD digits that follow a four-digit year.
const QString kMonthDayMask = QStringLiteral("99/99;0;_");

// True while a line is open, new or changed, and not yet posted or cancelled.
bool editing(const DataSet& ds)
{
    return ds.state() == DataSet::State::Edit || ds.state() == DataSet::State::Insert;
}

// Null and 0 become the same value, so a missing item code or amount reads as 0 in every
// comparison below.
int code(const QVariant& v)
{
    return v.isNull() ? 0 : v.toInt();
}

QLabel* labelFor(const QString& text, QWidget* buddy, QWidget* parent, const QString& hint = {})
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    l->setToolTip(hint);
    return l;
}

// A read-only box that never takes focus, wide enough for a ten-digit negative amount with
// separators.
QLineEdit* balanceBox(const char* name, const QString& hint, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    e->setToolTip(hint);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-9,999,999,999")) + 16);
    return e;
}

} // namespace

// Only the data sets are made here; the item list is filled in InitForm and the lines are loaded
// per year in LoadData.
TMeisaiNyuryokuForm::TMeisaiNyuryokuForm(QWidget* parent)
    : TTsubomiBaseForm2(parent)
    , work(SharedConnection())
    , KamokuSQL(std::make_unique<QueryDataSet>(QStringLiteral("KamokuSQL"), SharedConnection(), kKamokuSql))
    , KamokuClientDS(std::make_unique<ClientDataSet>(QStringLiteral("KamokuClientDS")))
    , KamokuClone(std::make_unique<ClientDataSet>(QStringLiteral("KamokuClone")))
    , KamokuComboDS(std::make_unique<ClientDataSet>(QStringLiteral("KamokuComboDS")))
    , KaikeiKubunSQL(std::make_unique<QueryDataSet>(QStringLiteral("KaikeiKubunSQL"), SharedConnection(), kKaikeiKubunSql))
    , NendoSQL(std::make_unique<QueryDataSet>(QStringLiteral("NendoSQL"), SharedConnection(), kNendoSql))
    , CheckClone(std::make_unique<ClientDataSet>(QStringLiteral("CheckClone")))
{
    setObjectName(QStringLiteral("MeisaiNyuryokuForm"));
    setWindowTitle(QStringLiteral("収支明細入力"));
    // SQLDataSet1 and ClientDataSet1 come from the base form; this window points the query at its
    // work rows.
    SQLDataSet1->setSql(kLinesSql);

    // The lines: labels for messages, the date's and the texts' own entry, the amounts' formats.
    ClientDataSet& ds = *ClientDataSet1;
    // Typed dates go through ClientDataSet1MMDDSetText, which also fills HIZUKE, the full date
    // that the filter, the checks and the sort order use.
    Field& mmdd = ds.defineField(QStringLiteral("MMDD"));
    mmdd.displayLabel = QStringLiteral("日付");
    mmdd.editMask = kMonthDayMask;
    mmdd.onSetText = [this](DataSet& d, const QString& text) { ClientDataSet1MMDDSetText(d, text); };
    Field& aite = ds.defineField(QStringLiteral("AITE"));
    aite.displayLabel = QStringLiteral("入金先／支払先");
    // The partner text is cut to 10 characters and the description to 50, both by the same
    // trimming routine.
    aite.onSetText = [this](DataSet& d, const QString& text) { ClientDataSet1AITESetText(d, QStringLiteral("AITE"), 10, text); };
    Field& tekiyo = ds.defineField(QStringLiteral("TEKIYO"));
    tekiyo.displayLabel = QStringLiteral("摘要");
    tekiyo.onSetText = [this](DataSet& d, const QString& text) {
        ClientDataSet1AITESetText(d, QStringLiteral("TEKIYO"), 50, text);
    };
    ds.defineField(QStringLiteral("KAMOKU")).displayLabel = QStringLiteral("科目(集計項目)");
    // Both amount fields share the formats and the range of plus or minus 999,999,999.
    for (const auto& [name, label] : {std::pair{"SYUNYU", "収入金額"}, std::pair{"SISYUTSU", "支払金額"}}) {
        Field& amount = ds.defineField(QLatin1String(name));
        amount.displayLabel = QString::fromUtf8(label);
        amount.displayFormat = kAmountDisplay;
        // While editing, the amount shows without separators.
        amount.editFormat = QStringLiteral("0;-0");
        amount.minValue = -999999999;
        amount.maxValue = 999999999;
    }
    // A lookup column that shows the MEISYO of the item whose CD equals the line's KAMOKU; the
    // grid shows it in place of the code.
    Field itemName;
    itemName.name = QStringLiteral("Kamokumei");
    itemName.kind = FieldKind::Lookup;
    itemName.type = FieldType::String;
    itemName.displayLabel = QStringLiteral("科目(集計項目)");
    itemName.keyFields = QStringLiteral("KAMOKU");
    // Names come from the whole list (a line may carry an item the division's list leaves out);
    // the drop-down offers the division's list.
    itemName.lookupDataSet = KamokuClientDS.get();
    itemName.lookupListDataSet = KamokuClone.get();
    itemName.lookupKeyFields = QStringLiteral("CD");
    itemName.lookupResultField = QStringLiteral("MEISYO");
    ds.addField(itemName);

    ds.onNewRecord = [this](ClientDataSet& d) { ClientDataSet1NewRecord(d); };
    ds.beforePost = [this](ClientDataSet& d) { ClientDataSet1BeforePost(d); };
    ds.afterPost = [this](ClientDataSet& d) { ClientDataSet1AfterPost(d); };
    ds.beforeDelete = [this](ClientDataSet& d) { ClientDataSet1BeforeDelete(d); };
    ds.afterDelete = [this](ClientDataSet& d) { ClientDataSet1AfterDelete(d); };
    // After a new line or a cancel the cursor returns to the date column, the first one a line is
    // entered in.
    ds.afterInsert = [this](ClientDataSet&) { SelectFirstEditableColumn(); };
    ds.afterCancel = [this](ClientDataSet&) { SelectFirstEditableColumn(); };
    ds.onPostError = [this](ClientDataSet& d, const TsubomiError& e) { return ClientDataSet1PostError(d, e); };
    // A failed delete is handled like a failed post: the open transaction is rolled back.
    ds.onDeleteError = ds.onPostError;
    // Before the grid hands its text to the line, DataSource1UpdateData drops a new line that
    // holds nothing.
    connect(DataSource1, &DataSource::updateData, this, &TMeisaiNyuryokuForm::DataSource1UpdateData);
    // Each state change of the lines re-decides whether the add and delete buttons can be used.
    DataSource1->watch(this, &TMeisaiNyuryokuForm::DataSource1StateChange);

    // The header: the two books beside the framework's buttons; this window deletes no year.
    ExcelBtn = makeButton(QStringLiteral("収支明細表"), QStringLiteral("収支明細表をExcel出力します。"), "ExcelBtn", Panel2, false);
    TsukibetsuSyukeiBtn = makeButton(QStringLiteral("月別集計表"), QStringLiteral("月別集計表をExcel出力します。"),
                                     "TsukibetsuSyukeiBtn", Panel2, false);
    // The panel's layout is taken as a box layout; each book button goes just before SaveBtn, so
    // the two end up in order ahead of it.
    auto* header = static_cast<QBoxLayout*>(Panel2->layout());
    header->insertWidget(header->indexOf(SaveBtn), ExcelBtn);
    header->insertWidget(header->indexOf(SaveBtn), TsukibetsuSyukeiBtn);
    DeleteBtn->hide();

    // The entry area.
    DBGrid1 = new DBGrid(GroupBox1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setToolTip(QStringLiteral("日々の入出金明細を入力します。"));
    DBGrid1->setAccessibleName(QStringLiteral("収支明細"));
    DBGrid1->setDataSource(DataSource1);
    GridColumn date{QStringLiteral("MMDD"), QStringLiteral("日付"), 6};
    date.inputMethod = InputMethod::Off;
    GridColumn partner{QStringLiteral("AITE"), QStringLiteral("入金先／支払先"), 22};
    partner.inputMethod = InputMethod::On;
    partner.ellipsis = true;
    GridColumn text{QStringLiteral("TEKIYO"), QStringLiteral("摘要"), 40};
    text.inputMethod = InputMethod::On;
    text.ellipsis = true;
    GridColumn itemColumn{QStringLiteral("Kamokumei"), QStringLiteral("科目(集計項目)"), 26};
    itemColumn.ellipsis = true;
    itemColumn.dropDownRows = 20;
    GridColumn receipt{QStringLiteral("SYUNYU"), QStringLiteral("収入金額"), 12};
    receipt.inputMethod = InputMethod::Off;
    GridColumn payment{QStringLiteral("SISYUTSU"), QStringLiteral("支払金額"), 12};
    payment.inputMethod = InputMethod::Off;
    // The grid shows the lookup name column, not KAMOKU itself; picking is done by the drop-down
    // or the edit button.
    DBGrid1->setColumns({date, partner, text, itemColumn, receipt, payment});
    connect(DBGrid1, &DBGrid::exited, this, &TMeisaiNyuryokuForm::DBGrid1Exit);
    // The edit button of a cell opens the item, partner or description picker for that column.
    connect(DBGrid1, &DBGrid::editButtonClicked, this, &TMeisaiNyuryokuForm::DBGrid1EditButtonClick);

    KaikeiKubunCombo = new VetoComboBox(GroupBox1);
    KaikeiKubunCombo->setObjectName(QStringLiteral("KaikeiKubunCombo"));
    KaikeiKubunCombo->setToolTip(QStringLiteral("表示する会計区分を切り替えます。"));
    KaikeiKubunCombo->setAttribute(Qt::WA_InputMethodEnabled, false);
    KaikeiKubunCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    KaikeiKubunCombo->setMinimumContentsLength(14);
    KaikeiKubunCombo->onChanging = [this](int, int) {
        // The line being edited belongs to the division shown: it is posted (or dropped) first,
        // and a line that cannot be posted keeps the division.
        return RunUserAction([this] {
            // Throwing makes the guarded action fail, so onChanging reports the change as refused
            // and the combo keeps its division.
            if (!settleLine())
                throw SilentAbort();
        });
    };
    // The division is reloaded only after a choice is made, and inside RunUserAction so a failure
    // is reported rather than escaping the signal.
    connect(KaikeiKubunCombo, &VetoComboBox::chosen, this, [this] { RunUserAction([this] { KaikeiKubunComboClick(); }); });

    GroupBox2 = new QGroupBox(QStringLiteral("表示絞り込み"), GroupBox1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    const QString rangeHint = QStringLiteral("指定した範囲の明細のみを表示します。");
    // Both range boxes share mask, hint and width; the event filter reapplies the view filter when
    // either loses focus.
    for (QLineEdit** box : {&MaskEdit1, &MaskEdit2}) {
        *box = new QLineEdit(GroupBox2);
        applyEditMask(*box, kMonthDayMask);
        (*box)->setToolTip(rangeHint);
        (*box)->setAttribute(Qt::WA_InputMethodEnabled, false);
        (*box)->setFixedWidth((*box)->fontMetrics().horizontalAdvance(QStringLiteral("00/00")) + 16);
        (*box)->installEventFilter(this);
    }
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit2->setObjectName(QStringLiteral("MaskEdit2"));
    MaskEdit2->setAccessibleName(QStringLiteral("日 付 範 囲 (終わり)"));
    KamokuCombo = new QComboBox(GroupBox2);
    KamokuCombo->setObjectName(QStringLiteral("KamokuCombo"));
    KamokuCombo->setToolTip(QStringLiteral("指定した科目の明細のみを表示します。"));
    // The combo is only a display: setFilterItem fills it with the chosen item, and choosing is
    // done with KamokuKensakuBtn.
    KamokuCombo->setEnabled(false);
    KamokuCombo->setMinimumContentsLength(16);
    KamokuKensakuBtn = new QToolButton(GroupBox2);
    KamokuKensakuBtn->setObjectName(QStringLiteral("KamokuKensakuBtn"));
    KamokuKensakuBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    KamokuKensakuBtn->setAccessibleName(QStringLiteral("科目(集計項目)の検索"));
    connect(KamokuKensakuBtn, &QToolButton::clicked, this, &TMeisaiNyuryokuForm::KamokuKensakuBtnClick);
    auto* filterRow = new QHBoxLayout(GroupBox2);
    filterRow->addWidget(labelFor(QStringLiteral("日 付 範 囲"), MaskEdit1, GroupBox2, rangeHint));
    filterRow->addWidget(MaskEdit1);
    filterRow->addWidget(new QLabel(QStringLiteral("～"), GroupBox2));
    filterRow->addWidget(MaskEdit2);
    filterRow->addSpacing(12);
    filterRow->addWidget(labelFor(QStringLiteral("科目(集計項目)"), KamokuCombo, GroupBox2));
    filterRow->addWidget(KamokuCombo, 1);
    filterRow->addWidget(KamokuKensakuBtn);

    GroupBox3 = new QGroupBox(QStringLiteral("残高"), GroupBox1);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    KURIKOSI = balanceBox("KURIKOSI", QStringLiteral("予算書入力で入力した繰越金"), GroupBox3);
    ZANDAKA = balanceBox("ZANDAKA", QStringLiteral("前年度繰越金＋収入金額合計－支出金額合計"), GroupBox3);
    auto* balances = new QGridLayout(GroupBox3);
    balances->addWidget(labelFor(QStringLiteral("前年度繰越額"), KURIKOSI, GroupBox3, KURIKOSI->toolTip()), 0, 0);
    balances->addWidget(KURIKOSI, 0, 1);
    balances->addWidget(labelFor(QStringLiteral("今年度最終残"), ZANDAKA, GroupBox3, ZANDAKA->toolTip()), 1, 0);
    balances->addWidget(ZANDAKA, 1, 1);

    DBNavigator1 = new DBNavigator(GroupBox1);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(DataSource1);
    GyoTsuikaBtn = makeButton(QStringLiteral("行追加"), QStringLiteral("新しい明細行を追加します。"), "GyoTsuikaBtn", GroupBox1);
    GyoSakujyoBtn = makeButton(QStringLiteral("行削除"), QStringLiteral("選択中の明細行を削除します。"), "GyoSakujyoBtn", GroupBox1);
    GyoCancelBtn = makeButton(QStringLiteral("行ｷｬﾝｾﾙ"), QStringLiteral("選択中の行の内容を入力前に戻します。"), "GyoCancelBtn",
                              GroupBox1);
    TekiyoBtn = makeButton(QStringLiteral("摘要 登録"), QStringLiteral("選択中の行の摘要を登録します。"), "TekiyoBtn", GroupBox1);
    AiteBtn = makeButton(QStringLiteral("入金先／支払先 登録"), QString(), "AiteBtn", GroupBox1);
    connect(ExcelBtn, &QPushButton::clicked, this, &TMeisaiNyuryokuForm::ExcelBtnClick);
    connect(TsukibetsuSyukeiBtn, &QPushButton::clicked, this, &TMeisaiNyuryokuForm::TsukibetsuSyukeiBtnClick);
    connect(GyoTsuikaBtn, &QPushButton::clicked, this, &TMeisaiNyuryokuForm::GyoTsuikaBtnClick);
    connect(GyoSakujyoBtn, &QPushButton::clicked, this, &TMeisaiNyuryokuForm::GyoSakujyoBtnClick);
    connect(GyoCancelBtn, &QPushButton::clicked, this, &TMeisaiNyuryokuForm::GyoCancelBtnClick);
    connect(TekiyoBtn, &QPushButton::clicked, this, &TMeisaiNyuryokuForm::TekiyoBtnClick);
    connect(AiteBtn, &QPushButton::clicked, this, &TMeisaiNyuryokuForm::AiteBtnClick);

    auto* area = new QVBoxLayout(GroupBox1);
    auto* top = new QHBoxLayout;
    top->addWidget(labelFor(QStringLiteral("会計区分"), KaikeiKubunCombo, GroupBox1, KaikeiKubunCombo->toolTip()));
    top->addWidget(KaikeiKubunCombo);
    top->addWidget(GroupBox2, 1);
    top->addWidget(GroupBox3);
    area->addLayout(top);
    area->addWidget(DBGrid1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(DBNavigator1);
    bottom->addSpacing(12);
    bottom->addWidget(GyoTsuikaBtn);
    bottom->addWidget(GyoSakujyoBtn);
    bottom->addWidget(GyoCancelBtn);
    bottom->addStretch(1);
    bottom->addWidget(TekiyoBtn);
    bottom->addWidget(AiteBtn);
    area->addLayout(bottom);

    // The grid is the entry area's first control: after a load or a division change the cursor
    // waits in the new line's date.
    setTabOrder(NyuryokuBtn, DBGrid1);
    setTabOrder(DBGrid1, KaikeiKubunCombo);
    setTabOrder(KaikeiKubunCombo, MaskEdit1);
    setTabOrder(MaskEdit1, MaskEdit2);
    setTabOrder(MaskEdit2, KamokuKensakuBtn);
    setTabOrder(KamokuKensakuBtn, GyoTsuikaBtn);
    setTabOrder(GyoTsuikaBtn, GyoSakujyoBtn);
    setTabOrder(GyoSakujyoBtn, GyoCancelBtn);
    setTabOrder(GyoCancelBtn, TekiyoBtn);
    setTabOrder(TekiyoBtn, AiteBtn);
    resize(1000, 700);
}

TMeisaiNyuryokuForm::~TMeisaiNyuryokuForm()
{
    try {
        CloseDataSets(); // drops the work copy
    } catch (...) {
    }
    // The grid must not look up item names in the lists while they go.
    DBGrid1->setDataSource(nullptr);
    // Released last, after the work copy has been dropped and the grid detached.
    try {
        m_keepConnection.reset();
    } catch (...) {
    }
}

// A linear search over m_items, which InitForm fills; nullptr when no item has the code, and the
// pointer stays valid until InitForm rebuilds the list.
const LedgerItem* TMeisaiNyuryokuForm::item(int itemCode) const
{
    for (const LedgerItem& i : m_items) {
        if (i.code == itemCode)
            return &i;
    }
    return nullptr;
}

// A. Window start ------------------------------------------------------------------------------

void TMeisaiNyuryokuForm::InitForm()
{
    // Held for the window's life and released in the destructor.
    m_keepConnection = std::make_unique<Connection::Use>(SharedConnection());
    // The year's save count is made at login (under the upgrade's safety copy); copies whose window
    // is gone (a program killed or cut off) go, never one that may still be in use.
    m_saveCountKept = SchemaAdditions::complete(SharedConnection());
    work.removeAbandoned();

    // The item list with a blank entry at the top, and its two views.
    DataSetClose(*KamokuSQL);
    DataSetOpen(*KamokuSQL);
    ClientDataSet& list = *KamokuClientDS;
    // The in-memory list gets the same columns as the query, so query rows can be copied field by
    // field.
    list.createDataSet(QueryDataSet::fieldsFromColumns(KamokuSQL->columns()));
    m_items.clear();
    // Each row appended to the list is also recorded in m_items with its code, side and
    // special-account code, which item, checkLine and PlanMirror use.
    auto add = [&](int kessansyo, int syusi, int cd, const QVariant& meisyo, int bunrui, int tokubetsu) {
        list.append();
        list.setValue(QStringLiteral("KESSANSYO_KUBUN"), kessansyo);
        list.setValue(QStringLiteral("SYUSI_KUBUN"), syusi);
        list.setValue(QStringLiteral("CD"), cd);
        list.setValue(QStringLiteral("MEISYO"), meisyo);
        list.setValue(QStringLiteral("BUNRUI"), bunrui);
        list.setValue(QStringLiteral("TOKUBETSU_CD"), tokubetsu);
        list.post();
        m_items << LedgerItem{cd, syusi, tokubetsu};
    };
    {
        // The detach lasts only for the appends inside this block.
        DetachControls quiet(list);
        // The blank entry has CD 0 and a null name and is appended first, so it heads the list;
        // choosing it leaves the line without an item.
        add(9, 0, 0, QString(), 0, 0);
        for (int r = 0; r < KamokuSQL->recordCount(); ++r) {
            auto v = [&](const char* f) { return KamokuSQL->valueAt(r, QLatin1String(f)); };
            // Null columns of the query become 0 through code before they are stored.
            add(code(v("KESSANSYO_KUBUN")), code(v("SYUSI_KUBUN")), code(v("CD")), v("MEISYO"), code(v("BUNRUI")),
                code(v("TOKUBETSU_CD")));
        }
    }
    // The appended rows become the list's base data rather than pending changes.
    list.mergeChangeLog();
    list.first();
    DataSetClose(*KamokuSQL);
    // Both clones are made only after the list is filled; restrictItemLists later filters them,
    // while KamokuClientDS itself stays unfiltered.
    KamokuClone->cloneCursor(list);
    KamokuComboDS->cloneCursor(list);

    // The base start runs last, once the item lists exist.
    TTsubomiBaseForm2::InitForm();
}

// B. Select state ------------------------------------------------------------------------------

void TMeisaiNyuryokuForm::EnterSelectState()
{
    KURIKOSI->clear();
    ZANDAKA->clear();
    TTsubomiBaseForm2::EnterSelectState();
    // Nothing acts on a year until one is loaded, so the books, line buttons and item search are
    // disabled together.
    for (QWidget* w : std::initializer_list<QWidget*>{ExcelBtn, TsukibetsuSyukeiBtn, GyoTsuikaBtn, GyoSakujyoBtn,
                                                      GyoCancelBtn, TekiyoBtn, AiteBtn, KamokuKensakuBtn})
        w->setEnabled(false);
    MaskEdit1->clear();
    MaskEdit2->clear();
    // A null code clears both the item filter and its combo.
    setFilterItem(QVariant());
    KaikeiKubunCombo->setEnabled(false);
    // The division list is emptied here and refilled from KaikeiKubunSQL when a year loads.
    KaikeiKubunCombo->clear();
}

void TMeisaiNyuryokuForm::CloseDataSets()
{
    // The clone is closed before the base closes the data set it was made from.
    CheckClone->close();
    TTsubomiBaseForm2::CloseDataSets();
    DataSetClose(*KaikeiKubunSQL);
    // An empty Jikoku means no work copy was keyed yet, so there is nothing to drop.
    if (!Jikoku.isEmpty())
        work.drop();
}

// C. Loading a year ----------------------------------------------------------------------------

void TMeisaiNyuryokuForm::LoadData()
{
    // Closing also drops the previous year's work copy before a new key is made.
    CloseDataSets();
    NewWorkCopyKey();
    // -1 means no replacement of another save has been accepted yet; SaveData sets it after the
    // user agrees.
    m_acceptedSaves = -1;
    const int year = GetFiscalYear();
    NendoSQL->params().setValue(QStringLiteral("Nendo"), year);
    DataSetClose(*NendoSQL);
    DataSetOpen(*NendoSQL);
    // Emptiness is read before the close; the period dates are read either way, but a missing year
    // is reported just after.
    const bool found = !NendoSQL->isEmpty();
    Kisyubi = NendoSQL->value(QStringLiteral("KISYUBI")).toString().trimmed();
    Kimatsubi = NendoSQL->value(QStringLiteral("KIMATSUBI")).toString().trimmed();
    DataSetClose(*NendoSQL);
    if (!found)
        throw TsubomiError(QString::number(year) + QStringLiteral("年度の基礎データが設定されていません。"));

    // The same year goes into both parameters: a division is listed when its start year is not
    // after it and its end year is not before it.
    KaikeiKubunSQL->params().setValue(QStringLiteral("KAISI_NENDO"), year);
    KaikeiKubunSQL->params().setValue(QStringLiteral("SYURYO_NENDO"), year);
    DataSetOpen(*KaikeiKubunSQL);
    fillDivisionCombo();

    // m_saveCountKept comes from InitForm; the check comes after the division combo is filled and
    // before any work copy is keyed or loaded.
    if (!m_saveCountKept)
        throw TsubomiError(QStringLiteral("この団体のデータベースには、収支明細の保存に必要な表(MEISAI_KOUSIN)がありません。"
                                          "\r\nツボミを終了して、ログインし直してください。"));
    work.setKey(CpuName, Jikoku, year);
    work.load();

    // If division 0 is not listed, findData gives -1 and the combo has no current entry;
    // GetKaikeiKubun then still returns 0.
    SetKaikeiKubun(0);
    // Called directly, so a failure here ends LoadData itself.
    KaikeiKubunComboClick();
}

// Each entry shows MEISYO and carries TOKUBETSU_CD, the division code, as its data.
void TMeisaiNyuryokuForm::fillDivisionCombo()
{
    KaikeiKubunCombo->clear();
    for (int r = 0; r < KaikeiKubunSQL->recordCount(); ++r)
        KaikeiKubunCombo->addItem(KaikeiKubunSQL->valueAt(r, QStringLiteral("MEISYO")).toString(),
                                  KaikeiKubunSQL->valueAt(r, QStringLiteral("TOKUBETSU_CD")));
}

void TMeisaiNyuryokuForm::EnterEditState()
{
    TTsubomiBaseForm2::EnterEditState();
    // The add and delete buttons are left to DataSource1StateChange, which is called just below.
    for (QWidget* w : std::initializer_list<QWidget*>{GyoCancelBtn, KaikeiKubunCombo, KamokuKensakuBtn, TekiyoBtn, AiteBtn})
        w->setEnabled(true);
    ExcelBtn->setEnabled(true);
    TsukibetsuSyukeiBtn->setEnabled(true);
    DataSource1StateChange();
    SelectFirstEditableColumn();
}

int TMeisaiNyuryokuForm::GetKaikeiKubun()
{
    const QVariant v = KaikeiKubunCombo->currentData();
    // An empty combo or one with no current entry gives 0.
    return v.isValid() ? v.toInt() : 0;
}

void TMeisaiNyuryokuForm::SetKaikeiKubun(int division)
{
    const int at = KaikeiKubunCombo->findData(division);
    KaikeiKubunCombo->setCurrentIndex(at);
}

// D. Division change ---------------------------------------------------------------------------

void TMeisaiNyuryokuForm::KaikeiKubunComboClick()
{
    if (!settleLine())
        return;
    restrictItemLists(GetKaikeiKubun());
    ReloadDivision();
    LoadCarryOver();
    RefreshTotals();
    focusFirstControl();
}

void TMeisaiNyuryokuForm::restrictItemLists(int division)
{
    // The general account is never offered the aggregate transfer items 3000 and 6000; a special
    // account is never offered the general account's items that transfer to itself.
    const int cd = KamokuClientDS->requireField(QStringLiteral("CD"));
    const int target = KamokuClientDS->requireField(QStringLiteral("TOKUBETSU_CD"));
    // Both views get the same filter; in the general account the blank row (CD 0) passes, and for
    // division 2 every row with TOKUBETSU_CD 2 is hidden while rows with 0 stay.
    std::function<bool(const DataSet&, int)> filter;
    if (division == 0) {
        filter = [cd](const DataSet& d, int row) {
            const int c = code(static_cast<const ClientDataSet&>(d).storeValue(row, cd));
            return c != 3000 && c != 6000;
        };
    } else {
        filter = [target, division](const DataSet& d, int row) {
            return code(static_cast<const ClientDataSet&>(d).storeValue(row, target)) != division;
        };
    }
    KamokuClone->setFilter(filter);
    KamokuComboDS->setFilter(filter);
}

// The lines are closed and reopened with the current division's parameters, then the view filter
// is reapplied, which also opens a new line.
void TMeisaiNyuryokuForm::ReloadDivision()
{
    DataSetClose(*ClientDataSet1);
    SetStandardParams(*SQLDataSet1);
    DataSetOpen(*ClientDataSet1);
    // CheckClone is made only when not active; CloseDataSets closes it, so it is cloned again on
    // the first reload after each load.
    if (!CheckClone->isActive())
        CheckClone->cloneCursor(*ClientDataSet1);
    ApplyViewFilter();
}

// E. Date entry --------------------------------------------------------------------------------

QString TMeisaiNyuryokuForm::MonthDayToDate(const QString& kisyubi, const QString& monthDay)
{
    const QString text = monthDay.trimmed();
    if (text.isEmpty())
        return {};
    const int start = kisyubi.mid(4, 4).toInt();
    int year = kisyubi.left(4).toInt();
    // Blanks count as 0 only to tell which calendar year the month and day fall in.
    QString digits = text;
    // "04 1" is compared as 0401, which is not before 0401, so it stays in year Y and the result
    // is Y followed by "04 1" as typed.
    digits.replace(QLatin1Char(' '), QLatin1Char('0'));
    bool ok = false;
    const int n = digits.toInt(&ok);
    // Text that is not a number counts as 0 and so always lands in the following year.
    if ((ok ? n : 0) < start)
        ++year;
    return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')) + text;
}

void TMeisaiNyuryokuForm::ClientDataSet1MMDDSetText(DataSet& d, const QString& text)
{
    // Only trailing blanks are dropped; a text left empty stores null in both MMDD and HIZUKE.
    QString stored = text;
    while (stored.endsWith(QLatin1Char(' ')))
        stored.chop(1);
    d.setValue(QStringLiteral("MMDD"), stored.isEmpty() ? QVariant() : QVariant(stored));
    const QString date = MonthDayToDate(Kisyubi, stored);
    d.setValue(QStringLiteral("HIZUKE"), date.isEmpty() ? QVariant() : QVariant(date));
}

// F. Entering lines ----------------------------------------------------------------------------

void TMeisaiNyuryokuForm::ClientDataSet1NewRecord(ClientDataSet& d)
{
    // The line number is drawn at the line's first write: a number held by an empty line for hours
    // could be drawn by another computer meanwhile.
    d.setValue(QStringLiteral("CPU_NAME"), CpuName);
    // The key columns tie the new line to this window's work copy and to the division being shown.
    d.setValue(QStringLiteral("JIKOKU"), Jikoku);
    d.setValue(QStringLiteral("NENDO"), GetFiscalYear());
    d.setValue(QStringLiteral("KAIKEI_KUBUN"), GetKaikeiKubun());
}

void TMeisaiNyuryokuForm::ClientDataSet1AITESetText(DataSet& d, const QString& field, int length, const QString& text)
{
    // Blanks are trimmed, the text is cut to the column length, and trimmed again since the cut
    // can leave a blank at the end; an empty result stores null.
    const QString fitted = TrimAllBlanks(TrimRightTo(TrimAllBlanks(text), length));
    d.setValue(field, fitted.isEmpty() ? QVariant() : QVariant(fitted));
}

void TMeisaiNyuryokuForm::DataSource1UpdateData()
{
    ClientDataSet& d = *ClientDataSet1;
    if (d.state() != DataSet::State::Insert)
        return;
    auto blank = [&](const char* f) { return TrimAllBlanks(d.value(QLatin1String(f)).toString()).isEmpty(); };
    auto zero = [&](const char* f) { return code(d.value(QLatin1String(f))) == 0; };
    if (blank("HIZUKE") && blank("AITE") && blank("TEKIYO") && zero("KAMOKU") && zero("SYUNYU") && zero("SISYUTSU"))
        d.cancel(); // an empty line is dropped, not posted
}

// Called only inside the post's transaction, so the number is drawn in the same commit as the
// line.
int TMeisaiNyuryokuForm::NextSeqNo()
{
    return work.drawSeqNo();
}

void TMeisaiNyuryokuForm::ClientDataSet1BeforePost(ClientDataSet& d)
{
    // Flag 2 marks the line as posted through this window; PostPending checks only lines whose
    // flag is above 0.
    d.setValue(QStringLiteral("KOUSIN_FLAG"), 2);
    const int division = code(d.value(QStringLiteral("KAIKEI_KUBUN")));
    const QVariant seqNo = d.value(QStringLiteral("SEQ_NO"));
    // The plan follows the line's item and division; PostPending later checks items by the same
    // m_items.
    const MirrorPlan mirror = PlanMirror(m_items, code(d.value(QStringLiteral("KAMOKU"))), division);
    // Rewriting one side of a pair removes both; without a counter item the other side would be
    // lost for good.
    if (mirror.need == MirrorPlan::CounterItemMissing && !seqNo.isNull() && work.hasMirror(seqNo.toInt(), division))
        throw TsubomiError(QStringLiteral("振替先の会計区分に対応する科目(集計項目)が登録されていないため、"
                                          "振替の明細を更新できません。"));
    Connection& c = SharedConnection();
    c.startTransaction();
    // wTran tells rollBackLineWrite that a transaction is open.
    wTran = true;
    try {
        if (seqNo.isNull()) {
            d.setValue(QStringLiteral("SEQ_NO"), NextSeqNo());
            // Recorded so a failed write clears the number just drawn rather than one the line
            // already had.
            m_drewSeqNo = true;
        }
        work.writeLine(d, mirror);
        // Committed before the line counts as posted: a line the grid shows is in the work copy.
        c.commit();
        wTran = false;
        m_drewSeqNo = false;
    } catch (...) {
        rollBackLineWrite();
        throw;
    }
}

// Runs both from the write's catch and from onPostError; the second call finds wTran false and no
// drawn number, so it changes nothing.
void TMeisaiNyuryokuForm::rollBackLineWrite()
{
    if (wTran) {
        try {
            // Errors from the rollback are swallowed so the original error is the one reported.
            SharedConnection().rollback();
        } catch (...) {
        }
        wTran = false;
    }
    if (m_drewSeqNo && editing(*ClientDataSet1))
        ClientDataSet1->setValue(QStringLiteral("SEQ_NO"), QVariant()); // drawn again at the next write
    m_drewSeqNo = false;
}

// Fail leaves the post failed, with the line still open for correction.
ClientDataSet::ErrorAction TMeisaiNyuryokuForm::ClientDataSet1PostError(ClientDataSet&, const TsubomiError&)
{
    rollBackLineWrite();
    return ClientDataSet::ErrorAction::Fail;
}

void TMeisaiNyuryokuForm::ClientDataSet1AfterPost(ClientDataSet& d)
{
    // The window wrote the line itself: nothing is left for a write-back.
    d.mergeChangeLog();
    // The balance is recomputed from the work copy after every post.
    RefreshTotals();
}

void TMeisaiNyuryokuForm::ClientDataSet1BeforeDelete(ClientDataSet& d)
{
    const QVariant seqNo = d.value(QStringLiteral("SEQ_NO"));
    // A line that never got a SEQ_NO was never written to the work copy, so there is nothing to
    // delete there.
    if (seqNo.isNull())
        return;
    Connection& c = SharedConnection();
    c.startTransaction();
    wTran = true;
    try {
        // The work row is deleted and committed before the grid removes the line, so a failure
        // leaves the line shown.
        work.deleteLine(seqNo.toInt());
        c.commit();
        wTran = false;
    } catch (...) {
        rollBackLineWrite();
        throw;
    }
}

void TMeisaiNyuryokuForm::ClientDataSet1AfterDelete(ClientDataSet& d)
{
    d.mergeChangeLog();
    RefreshTotals();
    SelectFirstEditableColumn();
}

// Returns true when no line is left open: an untouched new line is cancelled, anything else is
// posted, and a post that leaves the line open returns false.
bool TMeisaiNyuryokuForm::settleLine()
{
    ClientDataSet& d = *ClientDataSet1;
    if (!d.isActive() || !editing(d))
        return true;
    if (d.state() == DataSet::State::Insert && !d.isModified())
        d.cancel();
    else
        DataSetPost(d);
    return !editing(d);
}

void TMeisaiNyuryokuForm::DBGrid1Exit(QWidget* to)
{
    if (!isEditState() || !editing(*ClientDataSet1))
        return;
    // Leaving for a cancel or delete button cancels the open line, so those buttons act on it
    // unposted; any other target posts it.
    if (to == CancelBtn || to == GyoCancelBtn || to == GyoSakujyoBtn)
        RunUserAction([this] { DataSetCancel(*ClientDataSet1); });
    else
        RunUserAction([this] { settleLine(); });
}

void TMeisaiNyuryokuForm::DataSource1StateChange()
{
    const ClientDataSet& d = *ClientDataSet1;
    // Add and delete work only in edit state, outside insert, and not on an empty division: a
    // division with no lines in browse state disables both.
    const bool usable = isEditState() && d.isActive() && d.state() != DataSet::State::Insert
                     && !(d.state() == DataSet::State::Browse && d.isEmpty());
    GyoTsuikaBtn->setEnabled(usable);
    GyoSakujyoBtn->setEnabled(usable);
}

void TMeisaiNyuryokuForm::SelectFirstEditableColumn()
{
    DBGrid1->selectField(QStringLiteral("MMDD"));
}

void TMeisaiNyuryokuForm::GyoTsuikaBtnClick()
{
    RunUserAction([this] { DataSetInsert(*ClientDataSet1); });
    focusFirstControl();
}

void TMeisaiNyuryokuForm::GyoSakujyoBtnClick()
{
    RunUserAction([this] { DataSetDelete(*ClientDataSet1); });
    focusFirstControl();
}

void TMeisaiNyuryokuForm::GyoCancelBtnClick()
{
    RunUserAction([this] { DataSetCancel(*ClientDataSet1); });
    focusFirstControl();
}

// J. Workbooks -----------------------------------------------------------------------------------

// The books read this window's work rows, so the line being edited is posted first; a line that
// cannot be posted keeps the book from being made without it.
bool TMeisaiNyuryokuForm::postBeforeBook()
{
    // The grid gives up focus before the open line is settled.
    focusFirstControl();
    return RunUserAction([this] {
        if (!settleLine())
            throw SilentAbort();
    });
}

void TMeisaiNyuryokuForm::ExcelBtnClick()
{
    if (!postBeforeBook())
        return;
    RunUserAction([this] {
        TExlSyusiMeisaiModule book;
        book.Nendo = GetFiscalYear();
        book.Jikoku = Jikoku;
        book.CpuName = CpuName;
        book.setKaisibi(filterBoxDate(MaskEdit1));
        book.setSyuryobi(filterBoxDate(MaskEdit2));
        // With an item filter the book gets that item and the shown division; otherwise
        // SiteiKamoku 0 and TaisyoKubun -1.
        if (!m_filterItem.isNull()) {
            book.SiteiKamoku = m_filterItem.toInt();
            book.TaisyoKubun = GetKaikeiKubun();
        } else {
            book.SiteiKamoku = 0;
            book.TaisyoKubun = -1;
        }
        book.Execute();
    });
}

void TMeisaiNyuryokuForm::TsukibetsuSyukeiBtnClick()
{
    if (!postBeforeBook())
        return;
    RunUserAction([this] {
        TExlTsukibetsuSyukeiModule book;
        book.Nendo = GetFiscalYear();
        book.Jikoku = Jikoku;
        book.CpuName = CpuName;
        book.Execute();
    });
}

void TMeisaiNyuryokuForm::DBGrid1EditButtonClick(const QString& field)
{
    // RunUserAction runs the lambda before returning, so capturing field by reference is sound
    // here.
    RunUserAction([&] {
        ClientDataSet& d = *ClientDataSet1;
        if (field == QLatin1String("Kamokumei")) {
            TKamokuSelectForm selector(this, GetFiscalYear());
            if (ShowModal(selector) != QDialog::Accepted)
                return;
            // A chosen item opens the current line for editing when it was not already open.
            if (!editing(d))
                DataSetEdit(d);
            // KensakuKekka is null when the picker's blank choice was made, which leaves the line
            // without an item.
            d.setValue(QStringLiteral("KAMOKU"), selector.KensakuKekka);
            return;
        }
        std::unique_ptr<TAiteKensakuForm> search;
        if (field == QLatin1String("AITE"))
            search = std::make_unique<TAiteKensakuForm>(this);
        else if (field == QLatin1String("TEKIYO"))
            search = std::make_unique<TTekiyoKensakuForm>(this);
        else
            return;
        if (ShowModal(*search) != QDialog::Accepted)
            return;
        if (!editing(d))
            DataSetEdit(d);
        // setText sends the choice through the field's own text handler, so the same trimming and
        // length limit apply as for typed text.
        d.setText(field, search->KensakuKekka);
    });
}

void TMeisaiNyuryokuForm::TekiyoBtnClick()
{
    // Nothing is registered for a blank description; the focus returns to the entry area either
    // way.
    const QString text = TrimAllBlanks(ClientDataSet1->value(QStringLiteral("TEKIYO")).toString());
    if (!text.isEmpty()) {
        TTekiyoTourokuForm form(this);
        form.setTekiyo(text);
        ShowModal(form);
    }
    focusFirstControl();
}

void TMeisaiNyuryokuForm::AiteBtnClick()
{
    const QString text = TrimAllBlanks(ClientDataSet1->value(QStringLiteral("AITE")).toString());
    if (!text.isEmpty()) {
        TAiteTourokuForm form(this);
        form.setTekiyo(text);
        ShowModal(form);
    }
    focusFirstControl();
}

// G. View filter -------------------------------------------------------------------------------

QString TMeisaiNyuryokuForm::filterBoxDate(const QLineEdit* box) const
{
    // A blank box gives an empty date, which means no bound on that side of the range.
    return MonthDayToDate(Kisyubi, maskedText(box, false).trimmed());
}

void TMeisaiNyuryokuForm::setFilterItem(const QVariant& itemCode)
{
    // Null and 0 both mean no item filter.
    m_filterItem = code(itemCode) == 0 ? QVariant() : itemCode;
    KamokuCombo->clear();
    if (m_filterItem.isNull())
        return;
    const ClientDataSet& list = *KamokuClientDS;
    // The combo gets the name of each list row whose CD equals the filter item, read from the
    // unfiltered list.
    for (int r = 0; list.isActive() && r < list.recordCount(); ++r) {
        if (code(list.valueAt(r, QStringLiteral("CD"))) == m_filterItem.toInt())
            KamokuCombo->addItem(list.valueAt(r, QStringLiteral("MEISYO")).toString(), m_filterItem);
    }
}

// Compares full YYYYMMDD dates as text; with a start of 0401, "0301" to "0601" becomes (Y+1)0301
// to Y0601, an end before the start, so only the item part of the filter is kept.
void TMeisaiNyuryokuForm::ApplyViewFilter()
{
    ClientDataSet& d = *ClientDataSet1;
    if (!d.isActive())
        return;
    // The open line is settled first so it is not caught by a filter change while unposted.
    settleLine();
    const QString from = filterBoxDate(MaskEdit1);
    const QString to = filterBoxDate(MaskEdit2);
    // An end before the start gives no date part.
    const bool dates = !(!from.isEmpty() && !to.isEmpty() && to < from);
    const int hizuke = d.requireField(QStringLiteral("HIZUKE"));
    const int kamoku = d.requireField(QStringLiteral("KAMOKU"));
    const int onlyItem = code(m_filterItem);
    // With no usable dates and no item the filter is removed rather than set to one that passes
    // everything.
    if ((!dates || (from.isEmpty() && to.isEmpty())) && onlyItem == 0) {
        d.setFilter(nullptr);
    } else {
        d.setFilter([=](const DataSet& ds, int row) {
            const auto& cds = static_cast<const ClientDataSet&>(ds);
            if (dates) {
                const QString date = cds.storeValue(row, hizuke).toString();
                if ((!from.isEmpty() && date < from) || (!to.isEmpty() && date > to))
                    return false;
            }
            return onlyItem == 0 || code(cds.storeValue(row, kamoku)) == onlyItem;
        });
    }
    // After each filter change a new line is opened for entry.
    DataSetAppend(d);
}

void TMeisaiNyuryokuForm::clearViewFilter()
{
    MaskEdit1->clear();
    MaskEdit2->clear();
    setFilterItem(QVariant());
    ApplyViewFilter();
}

void TMeisaiNyuryokuForm::KamokuKensakuBtnClick()
{
    RunUserAction([this] {
        TKamokuSelectForm selector(this, GetFiscalYear());
        if (ShowModal(selector) != QDialog::Accepted)
            return;
        setFilterItem(selector.KensakuKekka);
        ApplyViewFilter();
    });
}

bool TMeisaiNyuryokuForm::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving either range box reapplies the filter, only in edit state.
    if ((watched == MaskEdit1 || watched == MaskEdit2) && event->type() == QEvent::FocusOut && isEditState())
        RunUserAction([this] { ApplyViewFilter(); });
    return TTsubomiBaseForm2::eventFilter(watched, event);
}

// H. Check before saving -----------------------------------------------------------------------

TMeisaiNyuryokuForm::Failure TMeisaiNyuryokuForm::checkLine(int division, const QVariant& hizuke, const QVariant& kamoku,
                                                            const QVariant& syunyu, const QVariant& sisyutsu) const
{
    const QString date = TrimRightTo(hizuke.toString(), 8);
    const QString dateField = QStringLiteral("MMDD");
    const QString itemField = QStringLiteral("Kamokumei");
    if (date.isEmpty())
        return {QStringLiteral("日付を入力してください。"), dateField};
    if (!IsValidDateText(date))
        return {QStringLiteral("日付が正しくありません。"), dateField};
    // Dates are compared as YYYYMMDD text against the period's first and last days.
    if (date < Kisyubi || date > Kimatsubi)
        return {QStringLiteral("日付が会計期間の範囲外です。"), dateField};
    const int itemCode = code(kamoku);
    const LedgerItem* found = itemCode == 0 ? nullptr : item(itemCode);
    if (itemCode != 0 && !found)
        return {QStringLiteral("科目(集計項目)が登録されていません。"), itemField};
    // A special account's own transfer items, and in the general account the aggregate items that
    // only mirror lines carry.
    if (found && ((division != 0 && found->tokubetsuCd == division) || (division == 0 && (itemCode == 3000 || itemCode == 6000))))
        return {QStringLiteral("この科目(集計項目)は入力できません。"), itemField};
    // An amount counts as entered when it is not null, so a 0 typed in both columns still fails
    // the last test.
    const bool receipt = !syunyu.isNull();
    const bool payment = !sisyutsu.isNull();
    if (itemCode == 0 && (receipt || payment))
        return {QStringLiteral("金額を入力したときは科目(集計項目)を入力してください。"), itemField};
    if (receipt && payment)
        return {QStringLiteral("収入と支出の両方に金額が入力されています。"), QStringLiteral("SYUNYU")};
    return {};
}

// Always ends by throwing: it switches to the line's division, finds the line, clears the view
// filter if that hid it, and selects the failing column before reporting.
void TMeisaiNyuryokuForm::showFailure(int division, int seqNo, const Failure& failure)
{
    if (division != GetKaikeiKubun()) {
        SetKaikeiKubun(division);
        KaikeiKubunComboClick();
    }
    ClientDataSet& d = *ClientDataSet1;
    if (!d.locate({QStringLiteral("SEQ_NO")}, {seqNo})) {
        clearViewFilter(); // the filter hid the line
        d.locate({QStringLiteral("SEQ_NO")}, {seqNo});
    }
    DBGrid1->setFocus();
    DBGrid1->selectField(failure.field);
    throw TsubomiError(failure.message);
}

void TMeisaiNyuryokuForm::PostPending()
{
    TTsubomiBaseForm2::PostPending();
    if (!ClientDataSet1->isActive())
        return;
    // Every line this copy posted, the division shown first in the order of its list, then the
    // other divisions.
    const int shown = GetKaikeiKubun();
    const ClientDataSet& lines = *CheckClone;
    for (int r = 0; r < lines.recordCount(); ++r) {
        if (code(lines.valueAt(r, QStringLiteral("KOUSIN_FLAG"))) <= 0)
            continue;
        const Failure f = checkLine(shown, lines.valueAt(r, QStringLiteral("HIZUKE")), lines.valueAt(r, QStringLiteral("KAMOKU")),
                                    lines.valueAt(r, QStringLiteral("SYUNYU")), lines.valueAt(r, QStringLiteral("SISYUTSU")));
        // The first failing line ends the check through showFailure's throw, so one problem is
        // shown at a time.
        if (!f.message.isEmpty())
            showFailure(shown, lines.valueAt(r, QStringLiteral("SEQ_NO")).toInt(), f);
    }
    for (const QVector<QVariant>& line : work.postedLinesOutside(shown)) {
        const int division = code(line[1]);
        const Failure f = checkLine(division, line[2], line[3], line[4], line[5]);
        if (!f.message.isEmpty())
            showFailure(division, line[0].toInt(), f);
    }
}

// F (save) -------------------------------------------------------------------------------------

void TMeisaiNyuryokuForm::SaveData()
{
    // The loop runs again only after the user agrees to replace the other save; a No ends the save
    // with a silent abort.
    for (;;) {
        try {
            TTsubomiBaseForm2::SaveData();
            return;
        } catch (const MeisaiWorkCopy::SavedMeanwhile& found) {
            // Another window or computer saved the year since this copy was loaded (the save found
            // it out under the year's lock and wrote nothing): its lines would be replaced without
            // a word.
            const DialogButton answer = ShowMessageDialog(
                QStringLiteral("この年度の収支明細は、入力(表示)の後にほかのウインドウまたはコンピューターで保存されています。"
                               "\r\n\r\n入力中の内容で置き換えてもよろしいですか?"),
                DialogType::Warning, DialogButton::Yes | DialogButton::No, DialogButton::No);
            if (answer != DialogButton::Yes)
                throw SilentAbort();
            // Replaces what was found, and only that: a save that comes in meanwhile asks again.
            m_acceptedSaves = found.saves;
        }
    }
}

void TMeisaiNyuryokuForm::ApplyChanges()
{
    // m_acceptedSaves is -1 unless SaveData recorded a save count the user agreed to replace.
    work.save(m_acceptedSaves);
}

// Balances -------------------------------------------------------------------------------------

void TMeisaiNyuryokuForm::LoadCarryOver()
{
    // Kept in m_carryOver because RefreshTotals adds the division's receipts and payments to it.
    m_carryOver = work.carryOver(GetKaikeiKubun());
    KURIKOSI->setText(formatNumber(m_carryOver, kAmountDisplay));
}

void TMeisaiNyuryokuForm::RefreshTotals()
{
    const MeisaiWorkCopy::Totals t = work.totals(GetKaikeiKubun());
    // A carry-over of 100,000 with receipts of 50,000 and payments of 30,000 shows 120,000.
    ZANDAKA->setText(formatNumber(m_carryOver + t.receipts - t.payments, kBalanceDisplay));
}

} // namespace tsubomi
