/*
 * Base of the statement entry screens: it reads the item list and the divisions valid in the year,
 * shows one division's work lines through filtered views over the base view ClientDataSet1, and
 * shows sums in one-row total grids. Every post or deletion on the base view is written at once to
 * the work table, keyed by CPU_NAME and JIKOKU, and saving writes any leftover lines before
 * applying in a transaction. A division switch, a page switch or leaving a grid first posts the
 * line being typed, and the switch is refused while a line stays in edit. Subclasses build their
 * lists, totals and layout with addList, addTotal and the layout helpers, and supply workTable,
 * expenditureItemLimit and lineAmountFields.
 */
#include "statements/StatementFormBase.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/WorkCopyOwner.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/text/KanaUtil.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace tsubomi {

// Only items whose category has KESSANSYO_KUBUN = 1 are read. K.TOKUBETSU_CD is renamed
// KAIKEI_KUBUN, and filterItemLists and findItem read the columns by these aliases.
const QString TStatementFormBase::kKamokuSql = QStringLiteral(
    "select\r\n K.TOKUBETSU_CD as KAIKEI_KUBUN,\r\n B.SYUSI_KUBUN,\r\n K.BUNRUI,\r\n B.MEISYO as BUNRUIMEI,\r\n B.JUNJYO as "
    "BUNRUI_JUNJYO,\r\n K.CD as KAMOKU,\r\n K.MEISYO as KAMOKUMEI,\r\n K.JUNJYO as KAMOKU_JUNJYO,\r\n K.KAISI_NENDO,\r\n "
    "K.SYURYO_NENDO\r\n\r\nfrom KAMOKU K\r\n\r\nleft join  BUNRUI B\r\n on\r\n (B.CD = K.BUNRUI)\r\n \r\nwhere\r\n "
    "(B.KESSANSYO_KUBUN = 1)\r\n\r\norder by\r\n K.TOKUBETSU_CD,\r\n B.SYUSI_KUBUN,\r\n B.JUNJYO,\r\n K.BUNRUI,\r\n "
    "K.JUNJYO,\r\n K.CD");
// The divisions valid in the year; an end year stored as 0 means no end.
const QString TStatementFormBase::kKaikeiKubunSql = QStringLiteral(
    "select\r\n CD as TOKUBETSU_CD,\r\n MEISYO ,\r\n KAISI_NENDO\r\nfrom KAIKEI_KUBUN\r\nwhere\r\n ((case when "
    "(KAISI_NENDO is null) then 0 else KAISI_NENDO end)<= :KAISI_NENDO)\r\n and\r\n ((case when (SYURYO_NENDO is null) "
    "or (SYURYO_NENDO = 0) then 9999 else SYURYO_NENDO end) >= :SYURYO_NENDO)\r\norder by CD");

namespace {

// True while the data set holds an unposted edit or insert; this is the test for whether a switch
// has to be refused.
bool editing(const DataSet& ds)
{
    return ds.state() == DataSet::State::Edit || ds.state() == DataSet::State::Insert;
}

// A null reads as 0, so an empty item or division code compares equal to 0.
int code(const QVariant& v)
{
    return v.isNull() ? 0 : v.toInt();
}

// A null amount reads as 0, in 64 bits.
qint64 number(const QVariant& v)
{
    return v.isNull() ? 0 : v.toLongLong();
}

} // namespace

// The item list and the fiscal-year row are read through providers into client data sets. The
// lists and totals are added later by the subclass with addList and addTotal.
TStatementFormBase::TStatementFormBase(QWidget* parent)
    : TTsubomiBaseForm2(parent)
    , KamokuSQL(std::make_unique<QueryDataSet>(QStringLiteral("KamokuSQL"), SharedConnection(), kKamokuSql))
    , KamokuProvider(std::make_unique<DataSetProvider>(QStringLiteral("KamokuProvider"), *KamokuSQL))
    , KamokuClientDS(std::make_unique<ClientDataSet>(QStringLiteral("KamokuClientDS")))
    , KamokuClone1(std::make_unique<ClientDataSet>(QStringLiteral("KamokuClone1")))
    , KamokuClone2(std::make_unique<ClientDataSet>(QStringLiteral("KamokuClone2")))
    , KaikeiKubunSQL(std::make_unique<QueryDataSet>(QStringLiteral("KaikeiKubunSQL"), SharedConnection(), kKaikeiKubunSql))
    , NendoSQL(std::make_unique<QueryDataSet>(QStringLiteral("NendoSQL"), SharedConnection(),
                                              QStringLiteral("select * from NENDO\r\nwhere\r\n (NENDO = :Nendo)")))
    , NendoProvider(std::make_unique<DataSetProvider>(QStringLiteral("NendoProvider"), *NendoSQL))
    , NendoClientDS(std::make_unique<ClientDataSet>(QStringLiteral("NendoClientDS")))
    , NendoSource(new DataSource(this))
{
    KamokuClientDS->setProvider(KamokuProvider.get());
    NendoClientDS->setProvider(NendoProvider.get());
    // The fiscal-year row reports reconcile errors through the same handler as the base view.
    NendoClientDS->onReconcileError = ClientDataSet1->onReconcileError;
    NendoSource->setDataSet(NendoClientDS.get());
    // The base view's rows are written to the work table after every post and deletion.
    ClientDataSet1->afterPost = [this](ClientDataSet&) { writeWorkLines(); };
    ClientDataSet1->afterDelete = [this](ClientDataSet&) { writeWorkLines(); };

    // Created with no caption and placed just before SaveBtn in the header.
    ExcelBtn = makeButton(QString(), QString(), "ExcelBtn", Panel2, false);
    auto* header = static_cast<QBoxLayout*>(Panel2->layout());
    header->insertWidget(header->indexOf(SaveBtn), ExcelBtn);

    KaikeiKubunCombo = new VetoComboBox(GroupBox1);
    KaikeiKubunCombo->setObjectName(QStringLiteral("KaikeiKubunCombo"));
    KaikeiKubunCombo->setToolTip(QStringLiteral("表示する会計区分を切り替えます。"));
    KaikeiKubunCombo->setAttribute(Qt::WA_InputMethodEnabled, false);
    KaikeiKubunCombo->setMinimumContentsLength(14);
    // Returning false vetoes the change. When settleLists cannot post, the SilentAbort makes the
    // wrapped action fail, and the current division stays selected.
    KaikeiKubunCombo->onChanging = [this](int, int) { return RunUserAction([this] {
        if (!settleLists())
            throw SilentAbort();
    }); };
    // Runs only after a choice has been accepted by onChanging; it reloads the shown division.
    connect(KaikeiKubunCombo, &VetoComboBox::chosen, this, [this] { RunUserAction([this] { KaikeiKubunComboClick(); }); });
    Label8 = new QLabel(QStringLiteral("会計区分"), GroupBox1);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setBuddy(KaikeiKubunCombo);

    // The three row buttons act on the list that rowButtonList returns for the page shown.
    GyoTsuikaBtn = makeButton(QStringLiteral("行追加"), QStringLiteral("新しい行を追加します。"), "GyoTsuikaBtn", GroupBox1);
    GyoSakujyoBtn = makeButton(QStringLiteral("行削除"), QStringLiteral("選択中の行を削除します。"), "GyoSakujyoBtn", GroupBox1);
    GyoCancelBtn = makeButton(QStringLiteral("行ｷｬﾝｾﾙ"), QStringLiteral("選択中の行の内容を入力前に戻します。"), "GyoCancelBtn",
                              GroupBox1);
    connect(GyoTsuikaBtn, &QPushButton::clicked, this, &TStatementFormBase::GyoTsuikaBtnClick);
    connect(GyoSakujyoBtn, &QPushButton::clicked, this, &TStatementFormBase::GyoSakujyoBtnClick);
    connect(GyoCancelBtn, &QPushButton::clicked, this, &TStatementFormBase::GyoCancelBtnClick);

    PageControl1 = new PageControl(GroupBox1);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Changing pages is vetoed while a line cannot be posted.
    PageControl1->onChanging = [this](int, int) { return PageControl1Changing(); };
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    Panel6 = new QLabel(QStringLiteral("← クリックして表示するページを切り替えます。"), GroupBox1);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    // The tab indexes are 0 for income, 1 for expenditure and 2 for signatures; List::page is
    // compared with these indexes.
    m_pageIncome = new QWidget;
    m_pageExpenditure = new QWidget;
    m_pageSignature = new QWidget;
    PageControl1->addTab(m_pageIncome, QStringLiteral("収入の部"));
    PageControl1->addTab(m_pageExpenditure, QStringLiteral("支出の部"));
    PageControl1->addTab(m_pageSignature, QStringLiteral("署名欄"));
}

TStatementFormBase::~TStatementFormBase()
{
    // Grids and sources are children of the window: unhook them before the data sets go.
    for (auto& l : m_lists) {
        l->grid->setDataSource(nullptr);
        l->source->setDataSet(nullptr);
    }
    for (auto& t : m_totals) {
        t->grid->setDataSource(nullptr);
        t->source->setDataSet(nullptr);
    }
    NendoSource->setDataSet(nullptr);
}

// number identifies the list: list() looks it up by it, lists 1 and 2 carry the row buttons, and
// PageControl1Change moves lists 1, 2 and 5 to their first row. pageIndex must equal the tab index
// of the page. A list marked ofBaseView is cloned again from ClientDataSet1 on each
// openDivisionLines. The returned reference stays valid because m_lists owns each list through a
// unique_ptr.
TStatementFormBase::List& TStatementFormBase::addList(int number, const char* viewName,
                                                      std::function<bool(const DataSet&, int)> filter, QWidget* page,
                                                      int pageIndex, const QString& hint, const QVector<GridColumn>& columns,
                                                      bool ofBaseView)
{
    auto l = std::make_unique<List>();
    l->number = number;
    l->page = pageIndex;
    l->ofBaseView = ofBaseView;
    l->view = std::make_unique<ClientDataSet>(QLatin1String(viewName));
    l->view->setFilter(std::move(filter));
    l->source = new DataSource(this);
    l->source->setDataSet(l->view.get());
    l->grid = new DBGrid(page);
    l->grid->setObjectName(QStringLiteral("DBGrid%1").arg(number));
    l->grid->setToolTip(hint);
    l->grid->setDataSource(l->source);
    l->grid->setColumns(columns);
    List* raw = l.get();
    // Leaving the grid posts or cancels its line; see DBGrid1Exit.
    connect(l->grid, &DBGrid::exited, this, [this, number](QWidget* to) { DBGrid1Exit(number, to); });
    // Each state change of the list enables or disables the row buttons again.
    l->source->watch(this, &TStatementFormBase::DataSource1StateChange);
    m_lists.push_back(std::move(l));
    return *raw;
}

// A read-only grid with no header and no focus, fixed to a single row. Its query is opened only by
// refreshTotal.
TStatementFormBase::Total& TStatementFormBase::addTotal(const char* queryName, const char* gridName, const QString& sql,
                                                        QWidget* parent, const QVector<GridColumn>& columns)
{
    auto t = std::make_unique<Total>();
    t->query = std::make_unique<QueryDataSet>(QLatin1String(queryName), SharedConnection(), sql);
    t->source = new DataSource(this);
    t->source->setDataSet(t->query.get());
    t->grid = new DBGrid(parent);
    t->grid->setObjectName(QLatin1String(gridName));
    t->grid->readOnly = true;
    t->grid->setFocusPolicy(Qt::NoFocus);
    t->grid->horizontalHeader()->hide();
    t->grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->grid->setDataSource(t->source);
    t->grid->setColumns(columns);
    t->grid->setFixedHeight(t->grid->verticalHeader()->defaultSectionSize() + 2 * t->grid->frameWidth());
    Total* raw = t.get();
    m_totals.push_back(std::move(t));
    return *raw;
}

// The query is reopened with the standard parameters. The number format is applied after each
// open, because the field definitions come from that open.
void TStatementFormBase::refreshTotal(Total& total)
{
    QueryDataSet& q = *total.query;
    DataSetClose(q);
    SetStandardParams(q);
    DataSetOpen(q);
    // Integer columns show with separators: 1234567 shows as "1,234,567" and -5000 as "-5,000".
    for (int f = 0; f < q.fieldCount(); ++f) {
        Field& field = q.fieldDef(q.fields()[f].name);
        if (field.type == FieldType::Integer || field.type == FieldType::LargeInt)
            field.displayFormat = QStringLiteral("#,##0;-#,##0");
    }
}

// Only as many columns are copied as both grids have.
void TStatementFormBase::alignUnder(const DBGrid& list, DBGrid& total)
{
    // The total's name stands under the item column, its amounts under the list's amounts.
    for (int c = 0; c < total.dataModel()->columnCount() && c < list.dataModel()->columnCount(); ++c)
        total.setColumnWidth(c, list.columnWidth(c));
}

// Returns the first list with that number, or nullptr when there is none.
TStatementFormBase::List* TStatementFormBase::list(int number)
{
    for (auto& l : m_lists) {
        if (l->number == number)
            return l.get();
    }
    return nullptr;
}

// Returns list 1 or 2 on the current page. It returns nullptr on a page without one, such as the
// signature page, which leaves the row buttons disabled.
TStatementFormBase::List* TStatementFormBase::rowButtonList()
{
    const int page = PageControl1->currentIndex();
    for (auto& l : m_lists) {
        if (l->page == page && (l->number == 1 || l->number == 2))
            return l.get();
    }
    return nullptr;
}

// A linear scan of the item list for the first row with the code. It copies the category columns
// into item, and keys already in the map that are not in the set are left as they are. It returns
// false when the list is closed or the code is absent.
bool TStatementFormBase::findItem(int itemCode, QVariantMap& item) const
{
    const ClientDataSet& items = *KamokuClientDS;
    if (!items.isActive())
        return false;
    const int kamoku = items.requireField(QStringLiteral("KAMOKU"));
    for (int r = 0; r < items.recordCount(); ++r) {
        if (code(items.valueAt(r, kamoku)) != itemCode)
            continue;
        for (const char* f : {"SYUSI_KUBUN", "BUNRUI", "BUNRUI_JUNJYO", "KAMOKU_JUNJYO", "KAIKEI_KUBUN", "KAMOKUMEI",
                              "KAISI_NENDO", "SYURYO_NENDO"})
            item.insert(QLatin1String(f), items.valueAt(r, QLatin1String(f)));
        return true;
    }
    return false;
}

void TStatementFormBase::filterItemLists(int division)
{
    // The general account is never offered the transfer items 3000 and 6000, a special account
    // never the general account's items that transfer to itself (an empty transfer division counts
    // as 0), and the expenditure drop-down none of the fixed lines at the end.
    const ClientDataSet& items = *KamokuClientDS;
    const int side = items.requireField(QStringLiteral("SYUSI_KUBUN"));
    const int kamoku = items.requireField(QStringLiteral("KAMOKU"));
    const int target = items.requireField(QStringLiteral("KAIKEI_KUBUN"));
    // For example, with a limit of 8000, item 8000 and every higher item are never offered on the
    // expenditure side.
    const int limit = expenditureItemLimit();
    for (int s : {1, 2}) {
        ClientDataSet& copy = s == 1 ? *KamokuClone1 : *KamokuClone2;
        // The filter copies division when it is built, so it holds until the next call. It reads
        // store rows, so one clone's filter does not depend on the other clone's.
        copy.setFilter([=](const DataSet& d, int row) {
            const auto& c = static_cast<const ClientDataSet&>(d);
            const int item = code(c.storeValue(row, kamoku));
            // With division 2, income items whose transfer division is 2 are dropped, and items
            // 3000 and 6000 stay.
            if (code(c.storeValue(row, side)) != s || (s == 2 && item >= limit))
                return false;
            if (division == 0)
                return item != 3000 && item != 6000;
            return code(c.storeValue(row, target)) != division;
        });
    }
}

// Reads the current row of the total, and gives 0 while the query is closed or returns no row.
qint64 TStatementFormBase::amount(const Total& total, const char* field)
{
    const QueryDataSet& q = *total.query;
    return q.isActive() && !q.isEmpty() ? number(q.value(QLatin1String(field))) : 0;
}

// Values range from min to 999999999. They are edited without separators and shown with them.
Field TStatementFormBase::amountField(const char* name, const char* label, int min)
{
    Field f;
    f.name = QLatin1String(name);
    f.displayLabel = QString::fromUtf8(label);
    f.displayFormat = QStringLiteral("#,##0;-#,##0");
    f.editFormat = QStringLiteral("0;-0");
    f.minValue = min;
    f.maxValue = 999999999;
    return f;
}

// A passed amount field replaces any definition of the same name. TEKIYO input is trimmed and cut
// by SyunyuCloneTEKIYOSetText, and each new line gets its defaults from ClientDataSet1NewRecord.
void TStatementFormBase::defineLineFields(const QVector<Field>& amounts)
{
    ClientDataSet& base = *ClientDataSet1;
    const std::pair<const char*, const char*> labels[] = {
        {"NENDO", "年度"}, {"KAIKEI_KUBUN", "会計区分"}, {"KAMOKU", "科目CD"}, {"TEKIYO", "摘要"},
        {"SYUSI_KUBUN", "収支区分"}, {"BUNRUI", "分類CD"},
    };
    for (const auto& [f, label] : labels)
        base.defineField(QLatin1String(f)).displayLabel = QString::fromUtf8(label);
    for (const Field& f : amounts)
        base.defineField(f.name) = f;
    // The order is kept within 0..99. 99 is the default given to new lines.
    Field& order = base.defineField(QStringLiteral("JUNJYO"));
    order.displayLabel = QStringLiteral("順序");
    order.minValue = 0;
    order.maxValue = 99;
    base.defineField(QStringLiteral("TEKIYO")).onSetText = [this](DataSet& d, const QString& t) {
        SyunyuCloneTEKIYOSetText(d, QStringLiteral("TEKIYO"), t);
    };
    base.addField(itemNameField());
    base.onNewRecord = [this](ClientDataSet& d) { ClientDataSet1NewRecord(d); };
}

// Shows the item name for KAMOKU, looked up in the whole item list, with a length of 15.
Field TStatementFormBase::itemNameField() const
{
    Field name;
    name.name = QStringLiteral("Kamokumei");
    name.kind = FieldKind::Lookup;
    name.type = FieldType::String;
    name.displayLabel = QStringLiteral("科目(集計項目)");
    name.size = 15;
    name.keyFields = QStringLiteral("KAMOKU");
    name.lookupDataSet = KamokuClientDS.get();
    name.lookupKeyFields = QStringLiteral("KAMOKU");
    name.lookupResultField = QStringLiteral("KAMOKUMEI");
    return name;
}

void TStatementFormBase::wireSideList(List& l, int side)
{
    // The drop-down offers the side's items; the names shown come from the whole list.
    Field name = itemNameField();
    name.lookupListDataSet = side == 1 ? KamokuClone1.get() : KamokuClone2.get();
    ClientDataSet* v = l.view.get();
    v->addField(name);
    // New lines of this list get the list's side as SYUSI_KUBUN.
    v->onNewRecord = [this, side](ClientDataSet& d) { SyunyuCloneNewRecord(d, side); };
    // When the grid hands its edits to the view, a blank new line is dropped instead of being
    // posted.
    connect(l.source, &DataSource::updateData, this, [this, v] { DataSource1UpdateData(*v); });
}

// The drop-down shows 25 rows at a time.
GridColumn TStatementFormBase::itemColumn()
{
    GridColumn item{QStringLiteral("Kamokumei"), QStringLiteral("科目(集計項目)"), 24};
    item.dropDownRows = 25;
    return item;
}

// Amounts are typed with the input method off.
GridColumn TStatementFormBase::amountColumn(const char* field, const char* title, bool readOnly)
{
    GridColumn c{QLatin1String(field), QString::fromUtf8(title), 13};
    c.readOnly = readOnly;
    c.inputMethod = InputMethod::Off;
    return c;
}

GridColumn TStatementFormBase::remarkColumn()
{
    GridColumn remark{QStringLiteral("TEKIYO"), QStringLiteral("摘要"), 30};
    remark.inputMethod = InputMethod::On;
    return remark;
}

GridColumn TStatementFormBase::orderColumn()
{
    return GridColumn{QStringLiteral("JUNJYO"), QStringLiteral("順序"), 4};
}

// Gives the grid the height of a single row, with no header and no scroll bar, for a list that
// holds exactly one line.
void TStatementFormBase::makeSingleLine(List& l)
{
    l.grid->horizontalHeader()->hide();
    l.grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l.grid->setFixedHeight(l.grid->verticalHeader()->defaultSectionSize() + 2 * l.grid->frameWidth());
}

// The list keeps its fixed lines: any insert or delete is stopped before it happens.
void TStatementFormBase::refuseInsertAndDelete(ClientDataSet& view)
{
    const auto refuse = [](ClientDataSet&) { throw SilentAbort(); };
    view.beforeInsert = refuse;
    view.beforeDelete = refuse;
}

// The first widget takes the spare height. The navigator, when one is wanted, moves through the
// given list.
void TStatementFormBase::layoutListPage(QWidget* page, std::initializer_list<QWidget*> widgets, List* navigated)
{
    auto* l = new QVBoxLayout(page);
    l->setSpacing(2);
    bool first = true;
    for (QWidget* w : widgets) {
        l->addWidget(w, first ? 1 : 0);
        first = false;
    }
    if (navigated) {
        auto* n = new DBNavigator(page);
        n->setObjectName(QStringLiteral("DBNavigator%1").arg(navigated->number));
        n->setToolTip(QStringLiteral("行を移動します。"));
        n->setDataSource(navigated->source);
        l->addWidget(n, 0, Qt::AlignLeft);
    }
}

// Must run after every list and signature edit exists, because the tab order is built from m_lists
// and from the signature page's children as they stand at this call.
void TStatementFormBase::layoutEntryArea(const QList<QWidget*>& extraButtons)
{
    auto* area = new QVBoxLayout(GroupBox1);
    auto* top = new QHBoxLayout;
    top->addWidget(Label8);
    top->addWidget(KaikeiKubunCombo);
    top->addStretch(1);
    for (QWidget* b : extraButtons)
        top->addWidget(b);
    top->addWidget(GyoTsuikaBtn);
    top->addWidget(GyoSakujyoBtn);
    top->addWidget(GyoCancelBtn);
    area->addLayout(top);
    area->addWidget(PageControl1, 1);
    area->addWidget(Panel6);
    // The list of the page shown is the entry area's first control (lists on hidden pages are
    // passed over); the signature texts, the division and the buttons follow.
    QWidget* previous = NyuryokuBtn;
    auto follow = [&](QWidget* w) {
        setTabOrder(previous, w);
        previous = w;
    };
    for (auto& l : m_lists)
        follow(l->grid);
    for (QWidget* w : m_pageSignature->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->focusPolicy() & Qt::TabFocus)
            follow(w);
    }
    follow(KaikeiKubunCombo);
    for (QWidget* b : extraButtons)
        follow(b);
    for (QWidget* w : std::initializer_list<QWidget*>{GyoTsuikaBtn, GyoSakujyoBtn, GyoCancelBtn, PageControl1->tabBar()})
        follow(w);
}

// An unknown item raises before the append, so the view never holds a half-made line. The new line
// is left unposted for the caller to finish.
void TStatementFormBase::appendItemLine(ClientDataSet& view, int division, int item)
{
    QVariantMap itemData;
    if (!findItem(item, itemData))
        throw TsubomiError(QStringLiteral("科目コード[") + QString::number(item) + QStringLiteral("]が登録されていません。"));
    DataSetAppend(view);
    view.setValue(QStringLiteral("CPU_NAME"), CpuName);
    view.setValue(QStringLiteral("JIKOKU"), Jikoku);
    view.setValue(QStringLiteral("NENDO"), GetFiscalYear());
    view.setValue(QStringLiteral("KAIKEI_KUBUN"), division);
    view.setValue(QStringLiteral("KAMOKU"), item);
    view.setValue(QStringLiteral("JUNJYO"), 99);
    for (const char* f : {"SYUSI_KUBUN", "BUNRUI", "BUNRUI_JUNJYO", "KAMOKU_JUNJYO"})
        view.setValue(QLatin1String(f), itemData.value(QLatin1String(f)));
}

// Both parameters are the year, so only divisions whose start and end cover it are read. For
// example, a division starting in 2010 with an end stored as 0 is listed for 2010 and every later
// year. The combo keeps TOKUBETSU_CD as each entry's data, and GetKaikeiKubun reads it back.
void TStatementFormBase::loadDivisionList()
{
    const int year = GetFiscalYear();
    KaikeiKubunSQL->params().setValue(QStringLiteral("KAISI_NENDO"), year);
    KaikeiKubunSQL->params().setValue(QStringLiteral("SYURYO_NENDO"), year);
    DataSetClose(*KaikeiKubunSQL);
    DataSetOpen(*KaikeiKubunSQL);
    KaikeiKubunCombo->clear();
    for (int r = 0; r < KaikeiKubunSQL->recordCount(); ++r)
        KaikeiKubunCombo->addItem(KaikeiKubunSQL->valueAt(r, QStringLiteral("MEISYO")).toString(),
                                  KaikeiKubunSQL->valueAt(r, QStringLiteral("TOKUBETSU_CD")));
}

// The item list is opened and both clones share its rows before the base init runs.
// filterItemLists puts the side filters on the clones.
void TStatementFormBase::InitForm()
{
    // Work lines whose window is gone (a program killed or cut off) go, never lines that may
    // still be in use.
    WorkCopyOwner::removeAbandoned(SharedConnection(), workTable());
    DataSetOpen(*KamokuClientDS);
    KamokuClone1->cloneCursor(*KamokuClientDS);
    KamokuClone2->cloneCursor(*KamokuClientDS);
    TTsubomiBaseForm2::InitForm();
}

// The sources are disconnected first, so the grids stop following the data sets while the base
// resets them. The page goes back to income.
void TStatementFormBase::EnterSelectState()
{
    connectData(false);
    TTsubomiBaseForm2::EnterSelectState();
    for (QWidget* w : std::initializer_list<QWidget*>{ExcelBtn, GyoTsuikaBtn, GyoSakujyoBtn, GyoCancelBtn, KaikeiKubunCombo})
        w->setEnabled(false);
    KaikeiKubunCombo->clear();
    PageControl1->setCurrentIndex(0);
}

// The sources are connected after the base has opened the data. Each list then selects its first
// editable column, and the row buttons are updated.
void TStatementFormBase::EnterEditState()
{
    TTsubomiBaseForm2::EnterEditState();
    connectData(true);
    GyoCancelBtn->setEnabled(true);
    KaikeiKubunCombo->setEnabled(true);
    ExcelBtn->setEnabled(true);
    for (auto& l : m_lists)
        SelectFirstEditableColumn(l->number);
    DataSource1StateChange();
}

// The order is lists and the fiscal-year row first, then the base view, then the work table.
void TStatementFormBase::PostPending()
{
    postLists(true);
    TTsubomiBaseForm2::PostPending();
    // What is saved or printed is read from the work table: every posted line must be there.
    settleWorkLines();
}

// Counts this window's work-table rows of the shown division and compares the count with the base
// view. For example, 12 lines shown and 11 in the table raises the lost-rows message. Nothing is
// checked while the base view is closed.
void TStatementFormBase::refuseIncompleteWorkCopy()
{
    if (!ClientDataSet1->isActive())
        return;
    QueryDataSet count(QStringLiteral("WorkCountSQL"), SharedConnection(),
                       QStringLiteral("select count(*) from ") + workTable()
                           + QStringLiteral("\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\n and\r\n "
                                            "(KAIKEI_KUBUN = :KAIKEI_KUBUN)"));
    SetStandardParams(count);
    DataSetOpen(count);
    const qint64 held = count.value(0).toLongLong();
    count.close();
    if (held != ClientDataSet1->recordCount())
        throw TsubomiError(WorkCopyOwner::lostRowsMessage());
}

void TStatementFormBase::settleWorkLines()
{
    if (ClientDataSet1->isActive())
        writeWorkLines();
}

// SakujyoFlag is cleared here and set by DeleteData; it tells the transaction which of the two to
// run.
void TStatementFormBase::SaveData()
{
    SakujyoFlag = false;
    // The save copies the work table: a line whose write to it failed before would be left out
    // while the save reported success. It is written first, and a write that fails again stops
    // the save with its error, everything kept.
    if (ClientDataSet1->isActive())
        writeWorkLines();
    ApplyInTransaction();
}

void TStatementFormBase::DeleteData()
{
    // Pending edits are dropped first, so none of them is posted during the delete.
    cancelLists();
    SakujyoFlag = true;
    // Every division's saved lines of the year go; the work lines are left as they are.
    ApplyInTransaction();
}

// The line is keyed to this window by CPU_NAME and JIKOKU, and to the shown division and year.
// Order 99 is also the value that DataSource1UpdateData treats as untouched.
void TStatementFormBase::ClientDataSet1NewRecord(ClientDataSet& d)
{
    d.setValue(QStringLiteral("CPU_NAME"), CpuName);
    d.setValue(QStringLiteral("JIKOKU"), Jikoku);
    d.setValue(QStringLiteral("NENDO"), GetFiscalYear());
    d.setValue(QStringLiteral("KAIKEI_KUBUN"), GetKaikeiKubun());
    d.setValue(QStringLiteral("JUNJYO"), 99);
}

void TStatementFormBase::SyunyuCloneNewRecord(ClientDataSet& d, int side)
{
    ClientDataSet1NewRecord(d);
    d.setValue(QStringLiteral("SYUSI_KUBUN"), side);
}

// Cancels a new line that has no item, still has order 99, has a remark that is empty after
// trimming, and has every amount at zero. For example, a line where only blanks were typed into
// the remark is dropped and not posted.
void TStatementFormBase::DataSource1UpdateData(ClientDataSet& d)
{
    if (d.state() != DataSet::State::Insert)
        return;
    if (number(d.value(QStringLiteral("KAMOKU"))) != 0 || code(d.value(QStringLiteral("JUNJYO"))) != 99
        || !TrimAllBlanks(d.value(QStringLiteral("TEKIYO")).toString()).isEmpty())
        return;
    for (const QString& f : lineAmountFields()) {
        if (number(d.value(f)) != 0)
            return;
    }
    d.cancel();
}

// Gives 0 while the combo has no current entry, for example after it is cleared.
int TStatementFormBase::GetKaikeiKubun()
{
    const QVariant v = KaikeiKubunCombo->currentData();
    return v.isValid() ? v.toInt() : 0;
}

// A division not in the list makes findData return -1, which leaves nothing selected.
void TStatementFormBase::SetKaikeiKubun(int division)
{
    KaikeiKubunCombo->setCurrentIndex(KaikeiKubunCombo->findData(division));
}

// UpdateMrrMsg is cleared first, so the error text holds only this apply's messages. Any failed
// row raises, and the unwritten changes stay in the view.
void TStatementFormBase::writeWorkLines()
{
    UpdateMrrMsg.clear();
    if (ClientDataSet1->applyUpdates(0) > 0)
        throw TsubomiError(QStringLiteral("更新を失敗しました。\r\n") + UpdateMrrMsg);
}

// The clones are closed before the base view and cloned again after it reopens, so they always
// follow its current rows. With an empty Jikoku, nothing is opened.
void TStatementFormBase::openDivisionLines()
{
    for (auto& l : m_lists) {
        if (l->ofBaseView)
            l->view->close();
    }
    DataSetClose(*ClientDataSet1);
    if (Jikoku.isEmpty())
        return;
    SetStandardParams(*SQLDataSet1);
    DataSetOpen(*ClientDataSet1);
    for (auto& l : m_lists) {
        if (l->ofBaseView)
            l->view->cloneCursor(*ClientDataSet1);
    }
}

// Raises when the year has no NENDO row, since the signature texts are edited on that row.
void TStatementFormBase::openFiscalYearRow()
{
    DataSetClose(*NendoClientDS);
    SetStandardParams(*NendoSQL);
    DataSetOpen(*NendoClientDS);
    if (NendoClientDS->isEmpty())
        throw TsubomiError(QString::number(GetFiscalYear()) + QStringLiteral("年度の基礎データが設定されていません。"));
}

// The views and totals are closed before the base view. Afterwards this window's work lines are
// deleted, but only when Jikoku is set and the subclass supplies WorkDeleteSQL.
void TStatementFormBase::CloseDataSets()
{
    for (auto& l : m_lists)
        l->view->close();
    for (auto& t : m_totals)
        DataSetClose(*t->query);
    DataSetClose(*NendoClientDS);
    DataSetClose(*KaikeiKubunSQL);
    TTsubomiBaseForm2::CloseDataSets();
    if (!Jikoku.isEmpty() && WorkDeleteSQL) {
        SetStandardParams(*WorkDeleteSQL);
        DataSetExecSQL(*WorkDeleteSQL);
    }
}

// Disconnecting the sources stops the grids and edits from following the data sets.
void TStatementFormBase::connectData(bool on)
{
    for (auto& l : m_lists)
        l->source->setEnabled(on);
    for (auto& t : m_totals)
        t->source->setEnabled(on);
    NendoSource->setEnabled(on);
}

// Selects the first visible column that is not read-only. An unknown list number, or a grid with
// no such column, changes nothing.
void TStatementFormBase::SelectFirstEditableColumn(int number)
{
    List* l = list(number);
    if (!l)
        return;
    const auto& cols = l->grid->dataModel()->columns();
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].visible && !l->grid->dataModel()->columnReadOnly(i)) {
            l->grid->selectField(cols[i].field);
            return;
        }
    }
}

// An untouched new line is cancelled instead of being posted. The fiscal-year row is posted only
// when asked, because the division switch leaves it alone.
void TStatementFormBase::postLists(bool fiscalYearRowToo)
{
    for (auto& l : m_lists) {
        ClientDataSet& v = *l->view;
        if (!v.isActive() || !editing(v))
            continue;
        if (v.state() == DataSet::State::Insert && !v.isModified())
            v.cancel(); // an untouched new line is dropped
        else
            DataSetPost(v);
    }
    if (fiscalYearRowToo && NendoClientDS->isActive())
        DataSetPost(*NendoClientDS);
}

void TStatementFormBase::cancelLists()
{
    for (auto& l : m_lists) {
        if (l->view->isActive())
            DataSetCancel(*l->view);
    }
    if (NendoClientDS->isActive())
        DataSetCancel(*NendoClientDS);
}

void TStatementFormBase::CancelInput()
{
    cancelLists();
    TTsubomiBaseForm2::CancelInput();
}

// Returns true outside edit mode. It returns false when any list is still in edit or insert after
// posting.
bool TStatementFormBase::settleLists()
{
    if (!isEditState())
        return true;
    postLists(false);
    for (auto& l : m_lists) {
        if (l->view->isActive() && editing(*l->view))
            return false;
    }
    // The division's view goes: a line it could not write before is written now or the division
    // stays.
    return RunUserAction([this] { settleWorkLines(); });
}

// The drop-downs are filtered for the new division before ShowDivision reloads the lines.
void TStatementFormBase::KaikeiKubunComboClick()
{
    if (!settleLists())
        return;
    filterItemLists(GetKaikeiKubun());
    ShowDivision();
    focusFirstControl();
}

// The fiscal-year row is posted too, because the signature page edits it. A list still editing
// afterwards vetoes the change.
bool TStatementFormBase::PageControl1Changing()
{
    return RunUserAction([this] {
        if (isEditState())
            postLists(true);
        for (auto& l : m_lists) {
            if (l->view->isActive() && editing(*l->view))
                throw SilentAbort();
        }
    });
}

// Lists 1, 2 and 5 move to their first line, and every list selects its first editable column.
void TStatementFormBase::PageControl1Change()
{
    for (auto& l : m_lists) {
        if (l->view->isActive() && (l->number == 1 || l->number == 2 || l->number == 5))
            RunUserAction([&] { DataSetFirst(*l->view); });
        SelectFirstEditableColumn(l->number);
    }
    DataSource1StateChange();
}

// Adding and deleting are both off while a line is being inserted, and also when the list is empty
// and not editing.
void TStatementFormBase::DataSource1StateChange()
{
    List* l = rowButtonList();
    const bool usable = isEditState() && l && l->view->isActive() && l->view->state() != DataSet::State::Insert
                     && !(l->view->state() == DataSet::State::Browse && l->view->isEmpty());
    GyoTsuikaBtn->setEnabled(usable);
    GyoSakujyoBtn->setEnabled(usable);
}

// Moving to the cancel, row-cancel or row-delete button cancels the line, so that button acts on
// the line as it was. Moving anywhere else posts it, and an untouched new line is dropped.
void TStatementFormBase::DBGrid1Exit(int number, QWidget* to)
{
    List* l = list(number);
    if (!isEditState() || !l || !l->view->isActive())
        return;
    if (editing(*l->view)) {
        if (to == CancelBtn || to == GyoCancelBtn || to == GyoSakujyoBtn)
            RunUserAction([&] { DataSetCancel(*l->view); });
        else
            RunUserAction([&] {
                if (l->view->state() == DataSet::State::Insert && !l->view->isModified())
                    l->view->cancel();
                else
                    DataSetPost(*l->view);
            });
    }
    SelectFirstEditableColumn(number);
}

// After the action, even a failed one, focus returns to the entry area's first control.
void TStatementFormBase::GyoTsuikaBtnClick()
{
    if (List* l = rowButtonList())
        RunUserAction([&] { DataSetInsert(*l->view); });
    focusFirstControl();
}

void TStatementFormBase::GyoSakujyoBtnClick()
{
    if (List* l = rowButtonList())
        RunUserAction([&] { DataSetDelete(*l->view); });
    focusFirstControl();
}

void TStatementFormBase::GyoCancelBtnClick()
{
    if (List* l = rowButtonList())
        RunUserAction([&] { DataSetCancel(*l->view); });
    focusFirstControl();
}

// The length limit is the field size, or the whole text when the field has no size. The trimmed
// text is cut to that limit, and an empty result is stored as null. For example, "  abc\t" is
// stored as "abc", and blanks alone are stored as null.
void TStatementFormBase::SyunyuCloneTEKIYOSetText(DataSet& ds, const QString& field, const QString& text)
{
    const int f = ds.requireField(field);
    const int length = ds.fields()[f].size > 0 ? ds.fields()[f].size : static_cast<int>(text.size());
    // Blanks (ideographic ones too) and control characters go at both ends.
    auto blank = [](QChar c) { return c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x3000; };
    int from = 0;
    int to = static_cast<int>(text.size());
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    const QString fitted = TrimRightTo(QStringView(text).mid(from, to - from), length);
    ds.setValue(f, fitted.isEmpty() ? QVariant() : QVariant(fitted));
}

// The edit is bound to a column of the fiscal-year row. Its typed text passes through the same
// trimming and cutting as the remarks.
DBEdit* TStatementFormBase::signatureEdit(const char* column, int length, const QString& hint, QWidget* parent)
{
    auto* e = new DBEdit(parent);
    e->setObjectName(QLatin1String(column));
    e->setToolTip(hint);
    e->setMaxLength(length);
    // Wide enough to show a full entry of full-width characters.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(length, QChar(0x3042))) + 12);
    e->setAttribute(Qt::WA_InputMethodEnabled, true);
    e->bind(NendoSource, QLatin1String(column));
    const QString name = QLatin1String(column);
    NendoClientDS->defineField(name).onSetText = [this, name](DataSet& d, const QString& text) {
        SyunyuCloneTEKIYOSetText(d, name, text);
    };
    return e;
}

} // namespace tsubomi
