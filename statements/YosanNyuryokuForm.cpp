/*
 * Edits one fiscal year's budget through a work copy. LoadData copies the stored YOSAN lines of
 * every division into W_YOSAN under CPU_NAME and a new JIKOKU key. ShowDivision then opens one
 * division's lines into income, expenditure, reserve (7000) and next-year (8000) lists, with SQL
 * totals under them. Each post of a line rewrites the work lines, reruns the totals and recomputes
 * the 7000 and 8000 lines, in an order fixed by which total reads which. The import button
 * rebuilds the previous-year columns, and ApplyChanges replaces the year's YOSAN and KURIKOSI rows
 * from the work copy and the carried balances.
 */
#include "statements/YosanNyuryokuForm.h"

#include "statements/StatementSelectForms.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/text/DateUtil.h"
#include "foundation/text/KanaUtil.h"

#include <QDateTime>
#include <limits>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace tsubomi {

// The base view reads only the work rows of this computer, this load key and one division, sorted
// by side, then classification order and code, then item order and code.
const QString TYosanNyuryokuForm::kLinesSql = QStringLiteral(
    "select * from W_YOSAN\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\n and\r\n "
    "(KAIKEI_KUBUN = :KAIKEI_KUBUN)\r\norder by\r\n SYUSI_KUBUN,\r\n JUNJYO,\r\n BUNRUI_JUNJYO,\r\n BUNRUI,\r\n "
    "KAMOKU_JUNJYO,\r\n KAMOKU");

namespace {

// The format pattern used for the three read-only amount boxes on the carry-forward page, with a
// positive section and a negative section.
const QString kAmounts = QStringLiteral("#,##0;-#,##0");

// The totals over the work lines of the division shown; sums are 64-bit.
QString totalSql(const QString& name, int length, const QString& conditions)
{
    // %1 becomes a constant KUBUNMEI column cast to varchar(%2), and %3 is the extra condition
    // appended after the shared keys. For example, 小計 with length 2 and the side-2 condition gives
    // one row summing the division's expenditure except 7000 and 8000.
    return QStringLiteral("select\r\n cast( '%1' as varchar(%2) character set UNICODE_FSS) as KUBUNMEI,\r\n "
                          "cast(sum(YOSAN) as bigint) as YOSAN,\r\n cast(sum(ZENNEN_YOSAN) as bigint) as ZENNEN_YOSAN,\r\n "
                          "cast(sum(ZENNEN_KESSAN) as bigint) as ZENNEN_KESSAN \r\nfrom W_YOSAN\r\nwhere\r\n (CPU_NAME = "
                          ":CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\n and\r\n (KAIKEI_KUBUN = :KAIKEI_KUBUN)\r\n and\r\n%3")
        .arg(name)
        .arg(length)
        .arg(conditions);
}

// Copies the stored budget of the year, every division, into the work table under this load's
// keys. The item and classification tables are joined for side and ordering; an item without a
// KAMOKU row gets null side and order columns.
const QString kCopySql = QStringLiteral(
    "insert into W_YOSAN\r\n(\r\n CPU_NAME,\r\n JIKOKU,\r\n NENDO,\r\n KAIKEI_KUBUN,\r\n KAMOKU,\r\n JUNJYO,\r\n YOSAN,\r\n "
    "ZENNEN_YOSAN,\r\n ZENNEN_KESSAN,\r\n TEKIYO,\r\n SYUSI_KUBUN,\r\n BUNRUI,\r\n BUNRUI_JUNJYO,\r\n KAMOKU_JUNJYO\r\n)\r\n\r\n"
    "select\r\n :CPU_NAME,\r\n :JIKOKU,\r\n Y.NENDO,\r\n Y.KAIKEI_KUBUN,\r\n Y.KAMOKU,\r\n Y.JUNJYO,\r\n Y.YOSAN,\r\n "
    "Y.ZENNEN_YOSAN,\r\n Y.ZENNEN_KESSAN,\r\n Y.TEKIYO,\r\n B.SYUSI_KUBUN,\r\n K.BUNRUI,\r\n B.JUNJYO as BUNRUI_JUNJYO,\r\n "
    "K.JUNJYO as KAMOKU_JUNJYO\r\n\r\nfrom YOSAN Y\r\n\r\nleft join KAMOKU K\r\n on\r\n (K.CD = Y.KAMOKU)\r\nleft join  "
    "BUNRUI B\r\n on\r\n (B.CD = K.BUNRUI)\r\n \r\nwhere\r\n (Y.NENDO = :Nendo)");
// Crosses every classification with every division, so each item under a KESSANSYO_KUBUN 0
// classification appears once per division. The row carries the year's KURIKOSI row if one exists,
// and nulls otherwise.
const QString kTaisyogaiSql = QStringLiteral(
    "select\r\n BU.KAIKEI_KUBUN,\r\n BU.CD as BUNRUI,\r\n BU.SYUSI_KUBUN,\r\n BU.JUNJYO as BUNRUI_JUNJYO,\r\n KA.CD as "
    "KAMOKU,\r\n KA.MEISYO as KAMOKUMEI,\r\n KA.KAISI_NENDO,\r\n KA.SYURYO_NENDO,\r\n KA.JUNJYO as KAMOKU_JUNJYO,\r\n "
    "KU.NENDO,\r\n KU.KURIKOSI\r\nfrom (select KK.CD as KAIKEI_KUBUN, BU.* from BUNRUI BU, KAIKEI_KUBUN KK) BU\r\ninner "
    "join KAMOKU KA\r\n on\r\n (KA.BUNRUI = BU.CD)\r\nleft join KURIKOSI KU\r\n on\r\n (KU.KAIKEI_KUBUN = "
    "BU.KAIKEI_KUBUN)\r\n and\r\n (KU.KAMOKU = KA.CD)\r\n and\r\n (KU.NENDO = :NENDO)\r\nwhere\r\n (BU.KESSANSYO_KUBUN "
    "= 0)\r\norder by\r\n KU.NENDO,\r\n BU.KAIKEI_KUBUN,\r\n BU.SYUSI_KUBUN,\r\n BU.JUNJYO,\r\n BU.CD,\r\n KA.JUNJYO,\r\n "
    "KA.CD");
// Both deletes remove the whole year, every division, before ApplyChanges writes it again.
const QString kDeleteKurikosiSql = QStringLiteral("delete from KURIKOSI\r\nwhere\r\n (NENDO= :Nendo)");
const QString kDeleteYosanSql = QStringLiteral("delete from YOSAN\r\nwhere\r\n (NENDO= :Nendo)");
const QString kInsertKurikosiSql = QStringLiteral(
    "insert into KURIKOSI\r\n(\r\n NENDO,\r\n KAIKEI_KUBUN,\r\n KAMOKU,\r\n KURIKOSI\r\n)\r\nvalues\r\n(\r\n :NENDO,\r\n "
    ":KAIKEI_KUBUN,\r\n :KAMOKU,\r\n :KURIKOSI\r\n)");
// Writes back the work lines of every division. The year comes from each work line's own NENDO
// column, not from a parameter.
const QString kInsertYosanSql = QStringLiteral(
    "insert into YOSAN\r\n(\r\n NENDO,\r\n KAIKEI_KUBUN,\r\n KAMOKU,\r\n JUNJYO,\r\n YOSAN,\r\n ZENNEN_YOSAN,\r\n "
    "ZENNEN_KESSAN,\r\n TEKIYO\r\n)\r\n\r\nselect\r\n NENDO,\r\n KAIKEI_KUBUN,\r\n KAMOKU,\r\n JUNJYO,\r\n YOSAN,\r\n "
    "ZENNEN_YOSAN,\r\n ZENNEN_KESSAN,\r\n TEKIYO\r\nfrom W_YOSAN\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = "
    ":JIKOKU)");
// The previous-year import.
const QString kImportClearSql = QStringLiteral(
    "update W_YOSAN\r\nset\r\n ZENNEN_KESSAN = null,\r\n ZENNEN_YOSAN = null\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n "
    "and\r\n (JIKOKU = :JIKOKU)");
// The editable view the import writes through: the work lines of every division of this load, not
// only the division shown.
const QString kImportViewSql = QStringLiteral(
    "select * from W_YOSAN\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\norder by\r\n "
    "KAIKEI_KUBUN,\r\n KAMOKU");
const QString kLastBudgetSql = QStringLiteral(
    "select\r\n Y.KAIKEI_KUBUN,\r\n Y.KAMOKU,\r\n Y.JUNJYO,\r\n Y.YOSAN,\r\n B.SYUSI_KUBUN,\r\n K.BUNRUI,\r\n B.JUNJYO "
    "as BUNRUI_JUNJYO,\r\n K.JUNJYO as KAMOKU_JUNJYO\r\n\r\nfrom YOSAN Y\r\n\r\nleft join KAMOKU K\r\n on\r\n (K.CD = "
    "Y.KAMOKU)\r\nleft join  BUNRUI B\r\n on\r\n (B.CD = K.BUNRUI)\r\n \r\nwhere\r\n (Y.NENDO = :Nendo)\r\n\r\norder "
    "by\r\n Y.KAIKEI_KUBUN,\r\n Y.KAMOKU");
// Last year's ledger, summed per division and item as bigint, only for items whose classification
// has KESSANSYO_KUBUN 1.
const QString kLastLedgerSql = QStringLiteral(
    "select\r\n M.KAIKEI_KUBUN,\r\n M.KAMOKU,\r\n cast(sum(M.SYUNYU) as bigint) as SYUNYU,\r\n cast(sum(M.SISYUTSU) as "
    "bigint) as SISYUTSU\r\n\r\nfrom MEISAI M\r\n\r\nleft join KAMOKU K\r\n on\r\n (K.CD = M.KAMOKU)\r\n\r\nleft join  "
    "BUNRUI B\r\n on\r\n (B.CD = K.BUNRUI)\r\n\r\nwhere\r\n (M.NENDO = :Nendo)\r\n and\r\n (B.KESSANSYO_KUBUN = "
    "1)\r\n\r\ngroup by\r\n M.KAIKEI_KUBUN,\r\n M.KAMOKU\r\n\r\norder by\r\n M.KAIKEI_KUBUN,\r\n M.KAMOKU");
// Per division, last year's actuals with side 1 counted as plus and any other side as minus. It
// runs after the ledger import has filled ZENNEN_KESSAN.
const QString kClosingSql = QStringLiteral(
    "select\r\n KAIKEI_KUBUN,\r\n sum(case when (SYUSI_KUBUN = 1) then 1 else -1 end * ZENNEN_KESSAN) as KURIKOSI "
    "\r\nfrom W_YOSAN\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\ngroup by\r\n "
    "KAIKEI_KUBUN\r\norder by\r\n KAIKEI_KUBUN");
// Per division, budget income minus all expenditure except item 7000, so the reserve line's own
// old value does not count towards its new one.
const QString kReserveSql = QStringLiteral(
    "select\r\n KAIKEI_KUBUN,\r\n sum(case when (SYUSI_KUBUN = 1) then 1 else -1 end * YOSAN) as YOBIHI \r\nfrom "
    "W_YOSAN\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\n and\r\n (KAMOKU <> 7000)\r\ngroup "
    "by\r\n KAIKEI_KUBUN\r\norder by\r\n KAIKEI_KUBUN");
// Per division and KESSANSYO_KUBUN 0 item, gives the NENDO1 carried balance and the NENDO2 ledger
// sums. The MEISAI join repeats the single KURIKOSI row once per ledger row, so max() takes it
// once where sum() would multiply it.
const QString kLastBalancesSql = QStringLiteral(
    "select\r\n BU.KAIKEI_KUBUN,\r\n BU.SYUSI_KUBUN,\r\n KA.CD as KAMOKU,\r\n KA.MEISYO as KAMOKUMEI,\r\n "
    "max(KU.KURIKOSI) as KURIKOSI,\r\n sum(ME.SYUNYU) as SYUNYU,\r\n sum(ME.SISYUTSU) as SISYUTSU\r\nfrom (select KK.CD as "
    "KAIKEI_KUBUN, BU.* from BUNRUI BU, KAIKEI_KUBUN KK) BU\r\ninner join KAMOKU KA\r\n on\r\n (KA.BUNRUI = "
    "BU.CD)\r\nleft join KURIKOSI KU\r\n on\r\n (KU.KAIKEI_KUBUN = BU.KAIKEI_KUBUN)\r\n and\r\n (KU.KAMOKU = KA.CD)\r\n "
    "and\r\n (KU.NENDO = :NENDO1)\r\nleft join MEISAI ME\r\n on\r\n (ME.KAIKEI_KUBUN = BU.KAIKEI_KUBUN)\r\n and\r\n "
    "(ME.KAMOKU = KA.CD)\r\n and\r\n (ME.NENDO = :NENDO2)\r\nwhere\r\n (BU.KESSANSYO_KUBUN = 0)\r\ngroup by\r\n "
    "BU.KAIKEI_KUBUN,\r\n BU.SYUSI_KUBUN,\r\n KA.CD,\r\n KA.MEISYO\r\norder by\r\n BU.KAIKEI_KUBUN,\r\n BU.SYUSI_KUBUN,\r\n "
    "KA.CD");

// Null reads as 0, so a row without an item or side matches no real code.
int code(const QVariant& v)
{
    return v.isNull() ? 0 : v.toInt();
}

// Null amounts count as 0 in every sum and comparison below.
qint64 number(const QVariant& v)
{
    return v.isNull() ? 0 : v.toLongLong();
}

bool editing(const DataSet& ds)
{
    return ds.state() == DataSet::State::Edit || ds.state() == DataSet::State::Insert;
}

// The filter reads the row's integer column through storeValue. The filtered set must be a
// ClientDataSet, because of the static_cast.
std::function<bool(const DataSet&, int)> itemFilter(int field, std::function<bool(int)> keep)
{
    return [field, keep](const DataSet& d, int row) {
        return keep(code(static_cast<const ClientDataSet&>(d).storeValue(row, field)));
    };
}

// The fixed width fits -9,999,999,999 plus 16 pixels. The box is display-only and is never a tab
// stop.
QLineEdit* amountBox(const char* name, const QString& hint, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    e->setToolTip(hint);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-9,999,999,999")) + 16);
    return e;
}

} // namespace

TYosanNyuryokuForm::TYosanNyuryokuForm(QWidget* parent)
    : TStatementFormBase(parent)
    , ZenkiKurikosiClone(std::make_unique<ClientDataSet>(QStringLiteral("ZenkiKurikosiClone")))
    , TaisyogaiKurikosiSQL(std::make_unique<QueryDataSet>(QStringLiteral("TaisyogaiKurikosiSQL"), SharedConnection(), kTaisyogaiSql))
    , TaisyogaiKurikosiProvider(std::make_unique<DataSetProvider>(QStringLiteral("TaisyogaiKurikosiProvider"), *TaisyogaiKurikosiSQL))
    , TaisyogaiKurikosiClientDS(std::make_unique<ClientDataSet>(QStringLiteral("TaisyogaiKurikosiClientDS")))
    , TaisyogaiKurikosiClone2(std::make_unique<ClientDataSet>(QStringLiteral("TaisyogaiKurikosiClone2")))
    , CopySQL(std::make_unique<QueryDataSet>(QStringLiteral("CopySQL"), SharedConnection(), kCopySql))
{
    setObjectName(QStringLiteral("YosanNyuryokuForm"));
    setWindowTitle(QStringLiteral("予算書データ入力"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SQLDataSet1->setSql(kLinesSql);
    // Deletes the work lines of this computer and load key in every division, not only the one
    // shown.
    WorkDeleteSQL = std::make_unique<QueryDataSet>(
        QStringLiteral("WorkDeleteSQL"), SharedConnection(),
        QStringLiteral("delete from W_YOSAN\r\nwhere\r\n (CPU_NAME= :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)"));
    ExcelBtn->setText(QStringLiteral("予算書"));
    ExcelBtn->setToolTip(QStringLiteral("予算書をExcel出力します。"));
    connect(ExcelBtn, &QPushButton::clicked, this, [this] { ExcelBtnClick(); });
    // TaisyogaiKurikosiClientDS loads through the provider, so its rows are the excluded-items
    // query of whichever NENDO is set before opening.
    TaisyogaiKurikosiClientDS->setProvider(TaisyogaiKurikosiProvider.get());

    // The lines: labels, ranges and formats; the remark's own entry; the item's name.
    defineLineFields({amountField("YOSAN", "本年度予算額", 0), amountField("ZENNEN_YOSAN", "前年度予算額", 0),
                      amountField("ZENNEN_KESSAN", "前年度決算額", -999999999)});
    // A post or a delete on the base view rewrites the work table, and the SQL totals read that
    // table.
    ClientDataSet1->afterPost = [this](ClientDataSet&) { ClientDataSet1AfterPost(); };
    ClientDataSet1->afterDelete = [this](ClientDataSet&) { ClientDataSet1AfterPost(); };

    // Pages 収入の部 and 支出の部.
    const QString listHint = QStringLiteral("予算書に出力する内容を入力します。順序を指定すると明細の表示順序を変更できます。");
    const QString lineHint = QStringLiteral("予算書に出力する内容を入力します。");
    // The readOnly indexes below depend on this order: 0 item, 1 YOSAN, 2 ZENNEN_KESSAN, 3
    // ZENNEN_YOSAN, 4 remark, 5 order.
    const QVector<GridColumn> listColumns{itemColumn(), amountColumn("YOSAN", "本年度予算額"),
                                          amountColumn("ZENNEN_KESSAN", "前年度決算額"),
                                          amountColumn("ZENNEN_YOSAN", "前年度予算額"), remarkColumn(), orderColumn()};
    // Wraps a test on (side, item) into a row filter. The field indexes are looked up on every
    // call.
    auto byItem = [this](std::function<bool(int side, int item)> keep) {
        return [this, keep](const DataSet& d, int row) {
            const auto& c = static_cast<const ClientDataSet&>(d);
            return keep(code(c.storeValue(row, c.requireField(QStringLiteral("SYUSI_KUBUN")))),
                        code(c.storeValue(row, c.requireField(QStringLiteral("KAMOKU")))));
        };
    };
    List& income = addList(1, "SyunyuClone", byItem([](int side, int) { return side == 1; }), m_pageIncome, 0, listHint,
                           listColumns);
    // Items 7000 and 8000 are kept out of the expenditure list because each has its own one-line
    // list below.
    List& expense = addList(2, "SisyutsuClone", byItem([](int side, int i) { return side == 2 && i != 7000 && i != 8000; }),
                            m_pageExpenditure, 1, listHint, listColumns);
    // On the reserve line the item, YOSAN, ZENNEN_YOSAN and order columns are read-only, because
    // RecalcReserve computes both budget columns. ZENNEN_KESSAN and the remark stay editable.
    QVector<GridColumn> reserveColumns = listColumns;
    reserveColumns[0].readOnly = true;
    reserveColumns[1].readOnly = true;
    reserveColumns[3].readOnly = true;
    reserveColumns[5].readOnly = true;
    List& reserve = addList(3, "YobihiClone", byItem([](int, int i) { return i == 7000; }), m_pageExpenditure, 1, lineHint,
                            reserveColumns);
    // On the next-year line ZENNEN_KESSAN is read-only, because RecalcCarryForwardActual computes
    // it. YOSAN and ZENNEN_YOSAN stay editable.
    QVector<GridColumn> nextYearColumns = listColumns;
    nextYearColumns[0].readOnly = true;
    nextYearColumns[2].readOnly = true;
    nextYearColumns[5].readOnly = true;
    List& nextYear = addList(4, "JikiKurikosiClone", byItem([](int, int i) { return i == 8000; }), m_pageExpenditure, 1,
                             lineHint, nextYearColumns);
    // Grids are read by their accessible name only.
    income.grid->setAccessibleName(QStringLiteral("収入の部"));
    expense.grid->setAccessibleName(QStringLiteral("支出の部"));
    reserve.grid->setAccessibleName(QStringLiteral("予備費"));
    nextYear.grid->setAccessibleName(QStringLiteral("次年度繰越金"));
    SyunyuClone = income.view.get();
    SisyutsuClone = expense.view.get();
    YobihiClone = reserve.view.get();
    JikiKurikosiClone = nextYear.view.get();
    for (List* l : {&reserve, &nextYear})
        makeSingleLine(*l);
    wireSideList(income, 1);
    wireSideList(expense, 2);
    // The pair is copied into plain locals so that the lambdas can capture them; structured
    // bindings cannot be captured by lambdas before C++20.
    for (auto [view, side] : {std::pair{SyunyuClone, 1}, std::pair{SisyutsuClone, 2}}) {
        ClientDataSet* v = view;
        const int s = side;
        v->afterInsert = [this, s](ClientDataSet&) { SelectFirstEditableColumn(s); };
        v->afterCancel = [this, s](ClientDataSet&) { SelectFirstEditableColumn(s); };
        // Keeps the item as stored before the edit. The duplicate and overflow checks use it to
        // tell the line's own row from another one; an insert never sets it.
        v->beforeEdit = [this](ClientDataSet& d) { m_editedItem = d.value(QStringLiteral("KAMOKU")); };
        v->beforePost = [this](ClientDataSet& d) { SyunyuCloneBeforePost(d); };
        v->afterPost = [this, s](ClientDataSet&) { afterLineChange(s); };
        v->afterDelete = [this, s](ClientDataSet&) {
            afterLineChange(s);
            SelectFirstEditableColumn(s);
        };
        v->defineField(QStringLiteral("KAMOKU")).onChange = [this](DataSet& d) { SyunyuCloneKAMOKUChange(d); };
    }
    // The reserve and next-year lines pass their fixed item as the stored item, so their own row
    // in the base view is left out of the sums and replaced by the one being posted.
    YobihiClone->beforePost = [this](ClientDataSet& d) { refuseComputedOverflow(d, 7000); };
    JikiKurikosiClone->beforePost = [this](ClientDataSet& d) { refuseComputedOverflow(d, 8000); };
    YobihiClone->afterPost = [this](ClientDataSet&) { afterLineChange(3); };
    JikiKurikosiClone->afterPost = [this](ClientDataSet&) { afterLineChange(4); };
    // The reserve, next-year and excluded lists take no new lines and lose none.
    refuseInsertAndDelete(*YobihiClone);
    refuseInsertAndDelete(*JikiKurikosiClone);

    // The totals, their columns under the lists' amounts.
    const QVector<GridColumn> totalColumns{{QStringLiteral("KUBUNMEI"), QString(), 24}, amountColumn("YOSAN", ""),
                                           amountColumn("ZENNEN_KESSAN", ""), amountColumn("ZENNEN_YOSAN", "")};
    // The income total covers every side-1 line, item 100 included. The length argument is the
    // width of the cast label column.
    GokeiClientDS1 = &addTotal("GokeiClientDS1", "GokeiGrid1", totalSql(QStringLiteral("収入合計"), 4, QStringLiteral(" (SYUSI_KUBUN = 1)")),
                               m_pageIncome, totalColumns);
    // Expenditure without 7000 and 8000; RecalcReserve subtracts this total from income.
    SyokeiClientDS1 = &addTotal("SyokeiClientDS1", "SyokeiGrig1",
                                totalSql(QStringLiteral("小計"), 2, QStringLiteral(" (SYUSI_KUBUN = 2)\r\n and\r\n (KAMOKU not in (7000, 8000))")),
                                m_pageExpenditure, totalColumns);
    // Expenditure without 8000 but with the reserve; RecalcCarryForwardActual subtracts this from
    // income actuals.
    SyokeiClientDS2 = &addTotal("SyokeiClientDS2", "SyokeiGrig2",
                                totalSql(QStringLiteral("支出小計"), 4, QStringLiteral(" (SYUSI_KUBUN = 2)\r\n and\r\n (KAMOKU <> 8000)")),
                                m_pageExpenditure, totalColumns);
    GokeiClientDS2 = &addTotal("GokeiClientDS2", "GokeiGrid2", totalSql(QStringLiteral("支出合計"), 4, QStringLiteral(" (SYUSI_KUBUN = 2)")),
                               m_pageExpenditure, totalColumns);

    GokeiClientDS1->grid->setAccessibleName(QStringLiteral("収入合計"));
    SyokeiClientDS1->grid->setAccessibleName(QStringLiteral("小計"));
    SyokeiClientDS2->grid->setAccessibleName(QStringLiteral("支出小計"));
    GokeiClientDS2->grid->setAccessibleName(QStringLiteral("支出合計"));

    alignUnder(*income.grid, *GokeiClientDS1->grid);
    for (Total* t : {SyokeiClientDS1, SyokeiClientDS2, GokeiClientDS2})
        alignUnder(*expense.grid, *t->grid);
    for (List* l : {&reserve, &nextYear})
        alignUnder(*expense.grid, *l->grid);
    // The expenditure page stacks its parts in statement order: lines, subtotal, reserve, subtotal
    // with reserve, next-year line, total.
    layoutListPage(m_pageIncome, {income.grid, GokeiClientDS1->grid}, &income);
    layoutListPage(m_pageExpenditure,
                   {expense.grid, SyokeiClientDS1->grid, reserve.grid, SyokeiClientDS2->grid, nextYear.grid,
                    GokeiClientDS2->grid},
                   &expense);

    // Page 署名欄.
    m_pageSignature->setToolTip(QStringLiteral("予算書署名欄に出力する内容を入力します。"));
    // Bound to YOSAN_COMMENT_KUBUN of the year row. LoadData treats null there as texts that were
    // never filled.
    auto* printBlock = new DBCheckBox(QStringLiteral("以下の内容を予算書に出力する"), m_pageSignature);
    printBlock->setObjectName(QStringLiteral("YOSAN_COMMENT_KUBUN"));
    printBlock->setToolTip(QStringLiteral("チェックをはずすと以下の内容を予算書に出力しません。"));
    printBlock->bind(NendoSource, QStringLiteral("YOSAN_COMMENT_KUBUN"));
    const QString initial = QStringLiteral("基礎データの設定で入力した内容を初期表示します。(変更可能です)");
    // Each entry gives the label, the bound column, the length passed to signatureEdit and a hint;
    // a null hint falls back to the shared initial-text hint.
    const struct {
        const char* label;
        const char* column;
        int length;
        const char* hint;
    } texts[] = {
        {"予算書コメント", "YOSAN_COMMENT", 60, "一般的な文章を初期表示します。(変更可能です)"},
        {"予算書日付", "YOSAN_HIZUKE", 20, "初期表示された内容を実際の日付に変更してください。"},
        {"署名欄 団体名", "YOSAN_SYOMEI", 30, "団体名を初期表示します。(変更可能です)"},
        {"役職", "YOSAN_YAKUSYOKU", 10, nullptr},
        {"氏名", "YOSAN_DAIHYOSYA", 10, nullptr},
        {"備考", "YOSAN_BIKOU", 60, "入力した内容を決算書の最後に出力します。"},
    };
    auto* signature = new QGridLayout(m_pageSignature);
    signature->addWidget(printBlock, 0, 1);
    int row = 1;
    for (const auto& t : texts) {
        const QString hint = t.hint ? QString::fromUtf8(t.hint) : initial;
        DBEdit* e = signatureEdit(t.column, t.length, hint, m_pageSignature);
        auto* label = new QLabel(QString::fromUtf8(t.label), m_pageSignature);
        label->setBuddy(e);
        label->setToolTip(hint);
        signature->addWidget(label, row, 0);
        signature->addWidget(e, row, 1);
        ++row;
    }
    // Only the remarks and the statement texts lose their blanks; titles and names are kept as typed.
    for (const char* f : {"YOSAN_YAKUSYOKU", "YOSAN_DAIHYOSYA"})
        NendoClientDS->defineField(QLatin1String(f)).onSetText = nullptr;
    signature->setRowStretch(row, 1);
    signature->setColumnStretch(2, 1);

    // Page 収支明細書繰越金内訳: the excluded items' balances of the division shown.
    auto* pageCarry = new QWidget;
    PageControl1->addTab(pageCarry, QStringLiteral("収支明細書繰越金内訳"));
    // A calculated display column: side 1 shows 収入, side 2 shows 支出, and any other value, null
    // included, shows empty.
    Field syusi;
    syusi.name = QStringLiteral("Syusimei");
    syusi.kind = FieldKind::Calculated;
    syusi.type = FieldType::String;
    syusi.displayLabel = QStringLiteral("収支");
    syusi.compute = [](const DataSet& d, int r) -> QVariant {
        switch (code(d.valueAt(r, QStringLiteral("SYUSI_KUBUN")))) {
        case 1: return QStringLiteral("収入");
        case 2: return QStringLiteral("支出");
        default: return QString();
        }
    };
    Field kurikosi = amountField("KURIKOSI", "前年度繰越", -999999999);
    TaisyogaiKurikosiClientDS->defineField(QStringLiteral("KURIKOSI")) = kurikosi;
    GridColumn balance = amountColumn("KURIKOSI", "前年度繰越");
    // No filter is given here; ShowDivision sets a division filter on this view once a division is
    // opened.
    List& excluded = addList(5, "TaisyogaiKurikosiClone1", nullptr, pageCarry, 3, QStringLiteral("前年度の未精算額を入力します。"),
                             {{QStringLiteral("Syusimei"), QStringLiteral("収支"), 6, true},
                              {QStringLiteral("KAMOKUMEI"), QStringLiteral("科目(集計項目)"), 24, true}, balance},
                             false);
    TaisyogaiKurikosiClone1 = excluded.view.get();
    TaisyogaiKurikosiClone1->addField(syusi);
    refuseInsertAndDelete(*TaisyogaiKurikosiClone1);
    // Editing a carried balance changes ① and so the opening balance shown under it.
    TaisyogaiKurikosiClone1->afterPost = [this](ClientDataSet&) { RecalcExcludedTotal(); };
    auto* heading = new QLabel(QStringLiteral("予算書／決算書 集計対象外科目 前年度繰越"), pageCarry);
    auto* note = new QPlainTextEdit(QStringLiteral("通常、予算書と収支明細書の前年度繰越金額は一致しますが、\n"
                                                   "預り金等の集計対象外科目の未精算額がある場合は、ここで\n入力します。"),
                                    pageCarry);
    excluded.grid->setAccessibleName(heading->text());
    note->setAccessibleName(QStringLiteral("説明"));
    note->setReadOnly(true);
    note->setFocusPolicy(Qt::NoFocus);
    // Four text lines plus 12 pixels fit the three-line note without a scroll bar.
    note->setFixedHeight(note->fontMetrics().height() * 4 + 12);
    TaisyogaiTotal = amountBox("TaisyogaiTotal", QStringLiteral("上記金額の差し引き計"), pageCarry);
    DBText1 = amountBox("DBText1", QStringLiteral("収入の部の前年度繰越金"), pageCarry);
    OpeningBalance = amountBox("OpeningBalance", QStringLiteral("① ＋ ②"), pageCarry);
    auto* sums = new QGridLayout;
    int line = 0;
    for (auto [text, box] : {std::pair{"① 集計対象外科目 合計", TaisyogaiTotal}, std::pair{"② 予算書 前年度繰越", DBText1},
                             std::pair{"収支明細書 前年度繰越額", OpeningBalance}}) {
        auto* label = new QLabel(QString::fromUtf8(text), pageCarry);
        label->setBuddy(box);
        label->setToolTip(box->toolTip());
        box->setAccessibleName(label->text());
        sums->addWidget(label, line, 0);
        sums->addWidget(box, line, 1);
        ++line;
    }
    auto* carryLayout = new QVBoxLayout(pageCarry);
    carryLayout->addWidget(heading);
    carryLayout->addWidget(note);
    carryLayout->addWidget(excluded.grid, 1);
    carryLayout->addLayout(sums);

    // The entry area.
    InportBtn = makeButton(QStringLiteral("前年度ﾃﾞｰﾀ取り込み"), QStringLiteral("前年度の決算額と予算額を取り込みします。"),
                           "InportBtn", GroupBox1);
    connect(InportBtn, &QPushButton::clicked, this, &TYosanNyuryokuForm::InportBtnClick);
    layoutEntryArea({InportBtn});
    resize(1000, 720);
}

TYosanNyuryokuForm::~TYosanNyuryokuForm()
{
    // Exceptions are swallowed because one that leaves a destructor during stack unwinding would
    // terminate the program.
    try {
        CloseDataSets(); // deletes this load's work lines
    } catch (...) {
    }
}

// Window start, states ---------------------------------------------------------------------------

void TYosanNyuryokuForm::CloseDataSets()
{
    // Both clones are closed before their sources: ZenkiKurikosiClone follows ClientDataSet1, and
    // TaisyogaiKurikosiClone2 follows TaisyogaiKurikosiClientDS.
    ZenkiKurikosiClone->close();
    TaisyogaiKurikosiClone2->close();
    TStatementFormBase::CloseDataSets(); // the lists, the totals, the base view and the work lines
    DataSetClose(*TaisyogaiKurikosiClientDS);
}

void TYosanNyuryokuForm::EnterSelectState()
{
    TStatementFormBase::EnterSelectState();
    InportBtn->setEnabled(false);
    // With no year loaded, the carry-forward figures of the previous year are cleared rather than
    // left stale.
    for (QLineEdit* e : {TaisyogaiTotal, DBText1, OpeningBalance})
        e->clear();
}

void TYosanNyuryokuForm::EnterEditState()
{
    InportBtn->setEnabled(true);
    TStatementFormBase::EnterEditState();
}

// Loading a year -------------------------------------------------------------------------------

void TYosanNyuryokuForm::LoadData()
{
    // Closing first deletes the previous load's work lines while its key is still current; only
    // then is a new key taken.
    CloseDataSets();
    NewWorkCopyKey();
    m_linesUnsettled = false;
    openFiscalYearRow();
    // A null flag means the budget texts were never set for this year. Once filled, the flag is 1,
    // so later loads keep whatever the user typed or unchecked.
    if (NendoClientDS->value(QStringLiteral("YOSAN_COMMENT_KUBUN")).isNull())
        fillBudgetTexts();
    const int year = GetFiscalYear();
    loadDivisionList();
    // The work copy is made once per load for every division. Switching divisions later only
    // reopens views over it.
    SetStandardParams(*CopySQL);
    DataSetExecSQL(*CopySQL);
    SetKaikeiKubun(0);

    // The excluded items' balances of the year, every division, and their two copies.
    TaisyogaiKurikosiSQL->params().setValue(QStringLiteral("NENDO"), year);
    // Loads the balances of every division once; the two clones share its rows and are narrowed
    // per division in ShowDivision.
    DataSetOpen(*TaisyogaiKurikosiClientDS);
    List& excluded = *list(5);
    excluded.view->cloneCursor(*TaisyogaiKurikosiClientDS);
    excluded.view->setIndexFieldNames(QStringLiteral("SYUSI_KUBUN;BUNRUI_JUNJYO;BUNRUI;KAMOKU_JUNJYO;KAMOKU"));
    // The second clone keeps no index, because it is only summed by RecalcExcludedTotal.
    TaisyogaiKurikosiClone2->cloneCursor(*TaisyogaiKurikosiClientDS);
    KaikeiKubunComboClick();
}

void TYosanNyuryokuForm::fillBudgetTexts()
{
    ClientDataSet& row = *NendoClientDS;
    const int year = GetFiscalYear();
    QString era;
    QString yearText = QString::number(year);
    // NENGO_KUBUN 1 switches the year text to an era name and era year. Any other value leaves the
    // plain year and an empty era.
    if (code(row.value(QStringLiteral("NENGO_KUBUN"))) == 1) {
        // KISYUBI % 10000 keeps its last four digits, so year * 10000 plus that gives a yyyymmdd
        // value in this year. The era date's date / 10000 is then the era year.
        const int kisyubi = row.value(QStringLiteral("KISYUBI")).toString().toInt();
        const EraDate d = ToEraDate(year * 10000 + kisyubi % 10000);
        era = EraNames[d.era].name.toString();
        yearText = QString::number(d.date / 10000);
    }
    DataSetEdit(row);
    // Cuts the text to the column's defined size when one is known. A size of 0 or less leaves the
    // text whole.
    auto fit = [&](const char* column, const QString& text) {
        const int size = row.fieldDef(QLatin1String(column)).size;
        row.setValue(QLatin1String(column), size > 0 ? TrimRightTo(text, size) : text);
    };
    fit("YOSAN_COMMENT", QStringLiteral("上記の通り") + ToFullWidth(era + yearText) + QStringLiteral("年度の収支予算を提案します。"));
    fit("YOSAN_HIZUKE", era + QStringLiteral(" ") + ToFullWidth(yearText) + QStringLiteral(" 年    月    日"));
    fit("YOSAN_SYOMEI", CurrentOrganizationName);
    row.setValue(QStringLiteral("YOSAN_COMMENT_KUBUN"), 1);
    DataSetPost(row);
}

// Division change and its lines ----------------------------------------------------------------

void TYosanNyuryokuForm::ShowDivision()
{
    // With an empty Jikoku nothing is loaded, so the clones, filters and totals are not touched.
    openDivisionLines();
    if (Jikoku.isEmpty())
        return;
    const int division = GetKaikeiKubun();
    // Shows item 100's line of the division, which ShowLedgerOpeningBalance reads as ②.
    ZenkiKurikosiClone->cloneCursor(*ClientDataSet1);
    ZenkiKurikosiClone->setFilter(
        itemFilter(ClientDataSet1->requireField(QStringLiteral("KAMOKU")), [](int i) { return i == 100; }));
    // A division without work lines is seeded from the item table before any total is read.
    if (ClientDataSet1->isEmpty())
        SeedDivisionRows();
    RefreshSubtotal();
    RefreshExpenseSubtotal();
    RefreshIncomeTotal();
    RefreshExpenseTotal();
    // The same division filter narrows both the grid's view and the summing clone, so ① always
    // matches the rows shown.
    const int fd = TaisyogaiKurikosiClientDS->requireField(QStringLiteral("KAIKEI_KUBUN"));
    auto ofDivision = itemFilter(fd, [division](int d) { return d == division; });
    list(5)->view->setFilter(ofDivision);
    TaisyogaiKurikosiClone2->setFilter(ofDivision);
    RecalcExcludedTotal();
    SelectFirstEditableColumn(3);
    SelectFirstEditableColumn(4);
}

void TYosanNyuryokuForm::SeedDivisionRows()
{
    // Every statement item valid in the year (general account) or only the transfer items (a
    // special account), with the opening balance, the reserve and the carried-forward line.
    const int division = GetKaikeiKubun();
    const int year = GetFiscalYear();
    const ClientDataSet& items = *KamokuClientDS;
    // While this flag is set, each append's post skips the work-table write; the flag is cleared
    // on every path, including a throw.
    m_seeding = true;
    try {
        DetachControls quiet(*ClientDataSet1);
        for (int r = 0; r < items.recordCount(); ++r) {
            const int item = code(items.valueAt(r, QStringLiteral("KAMOKU")));
            // Items 100, 7000 and 8000 are taken in every division. Division 0 takes every other
            // item except 3000 and 6000; any other division takes only 3000 and 6000. For example,
            // in division 2 item 3000 is kept and item 1500 is skipped.
            const bool fixed = item == 100 || item == 7000 || item == 8000;
            const bool transfer = item == 3000 || item == 6000;
            if (!fixed && (division == 0 ? transfer : !transfer))
                continue;
            const int from = code(items.valueAt(r, QStringLiteral("KAISI_NENDO")));
            int to = code(items.valueAt(r, QStringLiteral("SYURYO_NENDO")));
            // A zero end year means open-ended, so only the start year can exclude the item.
            if (to == 0)
                to = 9999; // no end
            if (year < from || year > to)
                continue;
            DataSetAppend(*ClientDataSet1);
            for (const char* f : {"KAMOKU", "SYUSI_KUBUN", "BUNRUI", "BUNRUI_JUNJYO", "KAMOKU_JUNJYO"})
                ClientDataSet1->setValue(QLatin1String(f), items.valueAt(r, QLatin1String(f)));
            DataSetPost(*ClientDataSet1);
        }
    } catch (...) {
        m_seeding = false;
        throw;
    }
    m_seeding = false;
    // One write for all seeded lines, instead of one per append.
    ClientDataSet1AfterPost(); // the seeded lines are written at once
    ClientDataSet1->first();
}

void TYosanNyuryokuForm::SyunyuCloneKAMOKUChange(DataSet& d)
{
    const int item = code(d.value(QStringLiteral("KAMOKU")));
    QVariantMap itemData;
    // An item of 0 or an unknown item leaves the side and order columns as they were;
    // SyunyuCloneBeforePost then refuses the line.
    if (item == 0 || !findItem(item, itemData))
        return;
    for (const char* f : {"SYUSI_KUBUN", "BUNRUI", "BUNRUI_JUNJYO", "KAMOKU_JUNJYO"})
        d.setValue(QLatin1String(f), itemData.value(QLatin1String(f)));
}

void TYosanNyuryokuForm::refuseLine(ClientDataSet& d, const QString& message)
{
    // Finds the grid showing the refused view and puts focus on its Kamokumei column. The throw
    // then aborts the post and leaves the line in edit.
    for (auto& l : m_lists) {
        if (l->view.get() == &d) {
            l->grid->setFocus();
            l->grid->selectField(QStringLiteral("Kamokumei"));
        }
    }
    throw TsubomiError(message);
}

void TYosanNyuryokuForm::SyunyuCloneBeforePost(ClientDataSet& d)
{
    const int item = code(d.value(QStringLiteral("KAMOKU")));
    if (item == 0)
        refuseLine(d, QStringLiteral("科目(集計項目)を入力してください。"));
    QVariantMap itemData;
    if (!findItem(item, itemData))
        refuseLine(d, QStringLiteral("科目(集計項目)が登録されていません。"));
    const int division = GetKaikeiKubun();
    // In divisions other than 0, an item whose own KAIKEI_KUBUN equals the division is refused. In
    // division 0 this test never refuses.
    if (division != 0 && code(itemData.value(QStringLiteral("KAIKEI_KUBUN"))) == division)
        refuseLine(d, QStringLiteral("この科目(集計項目)は入力できません。"));
    const QVariant stored = d.state() == DataSet::State::Edit ? m_editedItem : QVariant();
    // The duplicate scan runs only for a new line or a changed item. When the item is unchanged,
    // the line's own stored row would match itself.
    if (stored.isNull() || code(stored) != item) {
        // Any line of the division, either side, already on the item (the line itself, as stored,
        // is on another item or is new).
        const ClientDataSet& all = *ClientDataSet1;
        // Scans the base view, both sides, so one item cannot appear on both the income and the
        // expenditure page of a division.
        for (int r = 0; r < all.recordCount(); ++r) {
            if (code(all.valueAt(r, QStringLiteral("KAMOKU"))) == item)
                refuseLine(d, QStringLiteral("科目(集計項目)が重複しています。"));
        }
    }
    refuseComputedOverflow(d, stored);
}

void TYosanNyuryokuForm::refuseComputedOverflow(const ClientDataSet& posting, const QVariant& storedItem)
{
    // The division's sums as they will be once the line is posted: every line as stored (the base
    // view shows the stored values, not the edit of another view), the posted line's new amounts
    // in place of its old ones.
    struct Sums {
        qint64 incomeBudget = 0, incomeLastBudget = 0, incomeLastActual = 0;
        qint64 otherBudget = 0, otherLastBudget = 0; // expenditure but the reserve and the next-year line
        qint64 spentLastActual = 0;                  // expenditure but the next-year line
        qint64 nextBudget = 0, nextLastBudget = 0;
        bool reserve = false, nextYear = false;
    } s;
    // Item 8000 feeds only its own sums. Item 7000 raises the reserve flag and counts in
    // spentLastActual but not in otherBudget, which mirrors SyokeiClientDS1 and SyokeiClientDS2.
    auto add = [&s](int side, int item, qint64 budget, qint64 lastBudget, qint64 lastActual) {
        if (item == 7000)
            s.reserve = true;
        if (item == 8000) {
            s.nextYear = true;
            s.nextBudget += budget;
            s.nextLastBudget += lastBudget;
            return;
        }
        if (side == 1) {
            s.incomeBudget += budget;
            s.incomeLastBudget += lastBudget;
            s.incomeLastActual += lastActual;
        } else if (side == 2) {
            if (item != 7000) {
                s.otherBudget += budget;
                s.otherLastBudget += lastBudget;
            }
            s.spentLastActual += lastActual;
        }
    };
    const ClientDataSet& base = *ClientDataSet1;
    // With no stored item nothing is skipped. Otherwise only the first row on that item is left
    // out, and the posted values take its place.
    bool skipped = storedItem.isNull();
    for (int r = 0; r < base.recordCount(); ++r) {
        const int item = code(base.valueAt(r, QStringLiteral("KAMOKU")));
        if (!skipped && item == code(storedItem)) {
            skipped = true;
            continue;
        }
        add(code(base.valueAt(r, QStringLiteral("SYUSI_KUBUN"))), item, number(base.valueAt(r, QStringLiteral("YOSAN"))),
            number(base.valueAt(r, QStringLiteral("ZENNEN_YOSAN"))), number(base.valueAt(r, QStringLiteral("ZENNEN_KESSAN"))));
    }
    add(code(posting.value(QStringLiteral("SYUSI_KUBUN"))), code(posting.value(QStringLiteral("KAMOKU"))),
        number(posting.value(QStringLiteral("YOSAN"))), number(posting.value(QStringLiteral("ZENNEN_YOSAN"))),
        number(posting.value(QStringLiteral("ZENNEN_KESSAN"))));

    // The amount columns of the work table are INTEGER.
    const qint64 lowest = std::numeric_limits<qint32>::min();
    const qint64 highest = std::numeric_limits<qint32>::max();
    auto beyond = [&](qint64 v) { return v < lowest || v > highest; };
    QString line;
    // The reserve test mirrors RecalcReserve and the next-year test mirrors
    // RecalcCarryForwardActual; only the first failing one is reported. For example, two income
    // lines of 1,500,000,000 with nothing spent give a reserve of 3,000,000,000, which is above
    // 2,147,483,647 and is refused.
    if (s.reserve
        && (beyond(s.incomeBudget - s.otherBudget - s.nextBudget) || beyond(s.incomeLastBudget - s.otherLastBudget - s.nextLastBudget)))
        line = QStringLiteral("予備費");
    else if (s.nextYear && beyond(s.incomeLastActual - s.spentLastActual))
        line = QStringLiteral("次年度繰越金の前年度決算額");
    if (line.isEmpty())
        return;
    throw TsubomiError(QStringLiteral("この金額では、計算される") + line + QStringLiteral("が") + formatNumber(lowest, QStringLiteral("#,##0;-#,##0"))
                       + QStringLiteral("～") + formatNumber(highest, QStringLiteral("#,##0;-#,##0"))
                       + QStringLiteral("円の範囲を超えるため、入力できません。"));
}

void TYosanNyuryokuForm::ClientDataSet1AfterPost()
{
    // During seeding, SeedDivisionRows makes the single write itself.
    if (m_seeding)
        return;
    // Writes the work table before the box is refreshed, and before any SQL total reads it.
    writeWorkLines();
    ShowLedgerOpeningBalance();
}

void TYosanNyuryokuForm::afterLineChange(int changed)
{
    // Stays true if anything below throws, so settleWorkLines reruns the whole chain later.
    m_linesUnsettled = true;
    ClientDataSet1AfterPost();
    // Each recalculation posts the base view, which fires ClientDataSet1AfterPost and writes the
    // work table. A total must therefore be refreshed after the line it sums has been recomputed,
    // and before a recalculation that reads it.
    switch (changed) {
    // An income change moves the income total, then the reserve from it, the subtotal that holds
    // the reserve, the carry-forward actual from that, and the grand total.
    case 1: // an income line
        RefreshIncomeTotal();
        RecalcReserve();
        RefreshExpenseSubtotal();
        RecalcCarryForwardActual();
        RefreshExpenseTotal();
        break;
    case 2: // an expenditure line
        RefreshSubtotal();
        RecalcReserve();
        RefreshExpenseSubtotal();
        RecalcCarryForwardActual();
        RefreshExpenseTotal();
        break;
    // A next-year YOSAN change moves the reserve. The next-year actual does not depend on it, so
    // it is not recomputed.
    case 4: // the next-year line
        RecalcReserve();
        RefreshExpenseSubtotal();
        RefreshExpenseTotal();
        break;
    // Only the reserve's editable ZENNEN_KESSAN can change here, and that moves SyokeiClientDS2
    // and so the carry-forward actual.
    case 3: // the reserve line: the subtotal it belongs to first, then the carry-forward from it
        RefreshExpenseSubtotal();
        RecalcCarryForwardActual();
        RefreshExpenseTotal();
        break;
    default: break;
    }
    m_linesUnsettled = false;
}

void TYosanNyuryokuForm::settleWorkLines()
{
    TStatementFormBase::settleWorkLines();
    // Nothing is redone when the last change finished, or when no division is open.
    if (!m_linesUnsettled || !ClientDataSet1->isActive())
        return;
    // A change whose write failed stopped before the totals and the computed lines followed it.
    RefreshIncomeTotal();
    // Runs the whole chain in dependency order, because it is not known which change was left half
    // done.
    RefreshSubtotal();
    RecalcReserve();
    RefreshExpenseSubtotal();
    RecalcCarryForwardActual();
    RefreshExpenseTotal();
    m_linesUnsettled = false;
}

void TYosanNyuryokuForm::RefreshSubtotal() { refreshTotal(*SyokeiClientDS1); }
void TYosanNyuryokuForm::RefreshExpenseSubtotal() { refreshTotal(*SyokeiClientDS2); }
void TYosanNyuryokuForm::RefreshIncomeTotal() { refreshTotal(*GokeiClientDS1); }
void TYosanNyuryokuForm::RefreshExpenseTotal() { refreshTotal(*GokeiClientDS2); }

void TYosanNyuryokuForm::RecalcReserve()
{
    // The reserve balances the budget: income minus the other expenditure, the next-year line
    // included. Computed, it may be negative (spending above income) and is shown as such.
    ClientDataSet& base = *ClientDataSet1;
    // Reads the next-year line's amount from the base view; it is 0 when the division has no 8000
    // line.
    auto nextYear = [&](const char* f) {
        for (int r = 0; r < base.recordCount(); ++r) {
            if (code(base.valueAt(r, QStringLiteral("KAMOKU"))) == 8000)
                return number(base.valueAt(r, QLatin1String(f)));
        }
        return qint64(0);
    };
    // Without a 7000 line there is nothing to set. The locate also moves the base cursor to the
    // row that is edited next.
    if (!DataSetLocate(base, QStringLiteral("KAMOKU"), {7000}))
        return;
    // For example, income 500,000 minus other expenditure 420,000 minus next year 30,000 gives a
    // reserve of 50,000.
    const qint64 budget = amount(*GokeiClientDS1, "YOSAN") - amount(*SyokeiClientDS1, "YOSAN") - nextYear("YOSAN");
    const qint64 last = amount(*GokeiClientDS1, "ZENNEN_YOSAN") - amount(*SyokeiClientDS1, "ZENNEN_YOSAN")
                      - nextYear("ZENNEN_YOSAN");
    DataSetEdit(base);
    base.setValue(QStringLiteral("YOSAN"), budget);
    base.setValue(QStringLiteral("ZENNEN_YOSAN"), last);
    DataSetPost(base);
}

void TYosanNyuryokuForm::RecalcCarryForwardActual()
{
    ClientDataSet& base = *ClientDataSet1;
    if (!DataSetLocate(base, QStringLiteral("KAMOKU"), {8000}))
        return;
    DataSetEdit(base);
    // Income actuals minus expenditure actuals with the reserve but without 8000. For example,
    // 480,000 minus 455,000 gives 25,000.
    base.setValue(QStringLiteral("ZENNEN_KESSAN"),
                  amount(*GokeiClientDS1, "ZENNEN_KESSAN") - amount(*SyokeiClientDS2, "ZENNEN_KESSAN"));
    DataSetPost(base);
}

void TYosanNyuryokuForm::RecalcExcludedTotal()
{
    const ClientDataSet& rows = *TaisyogaiKurikosiClone2;
    qint64 sum = 0;
    // An inactive clone sums to 0. Side 1 adds and any other side subtracts: for example, 30,000
    // received and 12,000 paid give 18,000.
    for (int r = 0; rows.isActive() && r < rows.recordCount(); ++r) {
        const qint64 v = number(rows.valueAt(r, QStringLiteral("KURIKOSI")));
        sum += code(rows.valueAt(r, QStringLiteral("SYUSI_KUBUN"))) == 1 ? v : -v;
    }
    // Kept for ShowLedgerOpeningBalance, which adds it to ②.
    FTaisyogaiKurikosi = sum;
    TaisyogaiTotal->setText(formatNumber(sum, kAmounts));
    ShowLedgerOpeningBalance();
}

void TYosanNyuryokuForm::ShowLedgerOpeningBalance()
{
    const ClientDataSet& opening = *ZenkiKurikosiClone;
    // Without an item 100 line, ② is formatted from a null value and the opening balance is ①
    // alone.
    const bool shown = opening.isActive() && !opening.isEmpty();
    const QVariant budget = shown ? opening.valueAt(0, QStringLiteral("YOSAN")) : QVariant();
    DBText1->setText(formatNumber(budget, kAmounts));
    // The opening balance is ① plus ②; for example, 18,000 and 250,000 give 268,000.
    OpeningBalance->setText(formatNumber(FTaisyogaiKurikosi + number(budget), kAmounts));
}

// Pages, saving, deleting, cancelling ----------------------------------------------------------

bool TYosanNyuryokuForm::PageControl1Changing()
{
    return RunUserAction([this] {
        ClientDataSet& excluded = *TaisyogaiKurikosiClone1;
        // The carried-balance grid is posted first, whatever the form's state.
        if (excluded.isActive())
            DataSetPost(excluded);
        if (isEditState())
            postLists(true);
        // A view still in edit or insert after the posts, for example after a refused line, aborts
        // without a message so the user stays on the page.
        for (auto& l : m_lists) {
            if (l->view->isActive() && editing(*l->view))
                throw SilentAbort();
        }
    });
}

void TYosanNyuryokuForm::CancelInput()
{
    TStatementFormBase::CancelInput();
}

void TYosanNyuryokuForm::ApplyChanges()
{
    // A delete (SakujyoFlag) skips the completeness check and only removes the year's rows.
    if (!SakujyoFlag)
        refuseIncompleteWorkCopy();
    Connection& c = SharedConnection();
    const int year = GetFiscalYear();
    QueryDataSet deleteBalances(QStringLiteral("KurikosiDeleteSQL"), c, kDeleteKurikosiSql);
    QueryDataSet deleteBudget(QStringLiteral("YosanDeleteSQL"), c, kDeleteYosanSql);
    // Both deletes run first, so the inserts below never meet rows left from the previous save of
    // the year.
    for (QueryDataSet* q : {&deleteBalances, &deleteBudget}) {
        SetStandardParams(*q);
        DataSetExecSQL(*q);
    }
    if (!SakujyoFlag) {
        QueryDataSet insertBalance(QStringLiteral("KurikosiInsertSQL"), c, kInsertKurikosiSql);
        const ClientDataSet& balances = *TaisyogaiKurikosiClientDS;
        for (int r = 0; balances.isActive() && r < balances.recordCount(); ++r) {
            // Zero or null balances are not stored. On the next load such rows come back from the
            // left join as null.
            if (number(balances.valueAt(r, QStringLiteral("KURIKOSI"))) == 0)
                continue;
            Params& p = insertBalance.params();
            p.setValue(QStringLiteral("NENDO"), year);
            p.setValue(QStringLiteral("KAIKEI_KUBUN"), balances.valueAt(r, QStringLiteral("KAIKEI_KUBUN")));
            p.setValue(QStringLiteral("KAMOKU"), balances.valueAt(r, QStringLiteral("KAMOKU")));
            p.setValue(QStringLiteral("KURIKOSI"), balances.valueAt(r, QStringLiteral("KURIKOSI")));
            DataSetExecSQL(insertBalance);
        }
        QueryDataSet insertBudget(QStringLiteral("YosanInsertSQL"), c, kInsertYosanSql);
        SetStandardParams(insertBudget);
        DataSetExecSQL(insertBudget);
    }
    // UpdateMrrMsg is cleared so that a failure reports only this save's message.
    UpdateMrrMsg.clear();
    if (NendoClientDS->applyUpdates(0) > 0)
        throw TsubomiError(UpdateMrrMsg);
}

// The previous-year import ---------------------------------------------------------------------

void TYosanNyuryokuForm::FindOrAddImportLine(ClientDataSet& view, int division, int item)
{
    // Leaves the view in edit on an existing line, or on a new one from appendItemLine. The caller
    // sets the values and posts.
    if (DataSetLocate(view, QStringLiteral("KAIKEI_KUBUN;KAMOKU"), {division, item})) {
        DataSetEdit(view);
        return;
    }
    appendItemLine(view, division, item);
}

void TYosanNyuryokuForm::InportBtnClick()
{
    focusFirstControl();
    // Pending list edits are posted first; if a post is refused, nothing is imported.
    if (!RunUserAction([this] { postLists(false); }))
        return;
    BusyCursor busy;
    try {
        importPreviousYear();
    } catch (const SilentAbort&) {
        // A quiet abort still gets a generic failure box here, because the import was already
        // under way.
        dialogs().errorBox(QStringLiteral("前年データの取り込みを失敗しました。"));
        return;
    } catch (const std::exception& e) {
        dialogs().errorBox(QStringLiteral("前年データの取り込みを失敗しました。\r\n\r\n") + messageOf(e));
        return;
    }
    dialogs().messageBox(QStringLiteral("前年度データの取り込みを終了しました。"));
    // Reopens the division so the views show the imported work lines and recomputed totals.
    RunUserAction([this] { ShowDivision(); });
}

void TYosanNyuryokuForm::importPreviousYear()
{
    Connection& c = SharedConnection();
    const int lastYear = GetFiscalYear() - 1;
    QueryDataSet viewQuery(QStringLiteral("ZennenDataKousinSQL"), c, kImportViewSql);
    DataSetProvider viewProvider(QStringLiteral("ZennenDataKousinProvider"), viewQuery);
    ClientDataSet view(QStringLiteral("ZennenDataKousinClientDS"));
    view.setProvider(&viewProvider);
    QString reconcile;
    // Keeps the first reconcile error's message and aborts the apply; write() then throws it.
    view.onReconcileError = [&reconcile](ClientDataSet&, const TsubomiError& e, ClientDataSet::UpdateKind) {
        reconcile = e.message();
        return ClientDataSet::ReconcileAction::Abort;
    };
    // Each write lets the summing queries that follow read the posted lines from the table, not
    // only from the view.
    auto write = [&] {
        if (view.applyUpdates(0) > 0)
            throw TsubomiError(reconcile);
    };
    auto sums = [&](const QString& sql, const char* valueField) {
        QueryDataSet q(QStringLiteral("ZennenSQL"), c, sql);
        SetStandardParams(q);
        // Only queries that take a Nendo parameter get last year; the closing and reserve sums
        // read the work lines by key alone.
        if (q.params().contains(QStringLiteral("Nendo")))
            q.params().setValue(QStringLiteral("Nendo"), lastYear);
        DataSetOpen(q);
        QVector<std::pair<int, qint64>> out;
        for (int r = 0; r < q.recordCount(); ++r)
            out.push_back({code(q.valueAt(r, QStringLiteral("KAIKEI_KUBUN"))), number(q.valueAt(r, QLatin1String(valueField)))});
        return out;
    };

    TransactionGuard tx(c);
    // Clears both previous-year columns of every division, so an item missing from last year ends
    // up null and not stale.
    QueryDataSet clear(QStringLiteral("ZennenClearSQL"), c, kImportClearSql);
    SetStandardParams(clear);
    DataSetExecSQL(clear);
    SetStandardParams(viewQuery);
    DataSetOpen(view);
    {
        DetachControls quiet(view);
        // Last year's budget: last year's budget column, and item 100's opening balance as actual.
        QueryDataSet budget(QStringLiteral("ZennenYosanSQL"), c, kLastBudgetSql);
        // Only nonzero budget lines are imported. Item 100 also takes its budget as its previous
        // actual, since the opening balance has no ledger line.
        budget.params().setValue(QStringLiteral("Nendo"), lastYear);
        DataSetOpen(budget);
        for (int r = 0; r < budget.recordCount(); ++r) {
            const qint64 amount = number(budget.valueAt(r, QStringLiteral("YOSAN")));
            if (amount == 0)
                continue;
            const int item = code(budget.valueAt(r, QStringLiteral("KAMOKU")));
            FindOrAddImportLine(view, code(budget.valueAt(r, QStringLiteral("KAIKEI_KUBUN"))), item);
            view.setValue(QStringLiteral("ZENNEN_YOSAN"), amount);
            if (item == 100)
                view.setValue(QStringLiteral("ZENNEN_KESSAN"), amount);
            DataSetPost(view);
        }
        // Last year's ledger, each line's net in its own direction.
        QueryDataSet ledger(QStringLiteral("ZennenMeisaiSQL"), c, kLastLedgerSql);
        ledger.params().setValue(QStringLiteral("Nendo"), lastYear);
        DataSetOpen(ledger);
        for (int r = 0; r < ledger.recordCount(); ++r) {
            // Net is income minus spending, turned for side 2 lines. For example, 40,000 spent on
            // an expenditure item gives -40,000, stored as 40,000.
            qint64 net = number(ledger.valueAt(r, QStringLiteral("SYUNYU"))) - number(ledger.valueAt(r, QStringLiteral("SISYUTSU")));
            if (net == 0)
                continue;
            FindOrAddImportLine(view, code(ledger.valueAt(r, QStringLiteral("KAIKEI_KUBUN"))),
                                code(ledger.valueAt(r, QStringLiteral("KAMOKU"))));
            if (code(view.value(QStringLiteral("SYUSI_KUBUN"))) == 2)
                net = -net;
            view.setValue(QStringLiteral("ZENNEN_KESSAN"), net);
            DataSetPost(view);
        }
        write();
        // Last year's closing balance: last year's actual of 8000 and this year's opening balance.
        for (const auto& [division, closing] : sums(kClosingSql, "KURIKOSI")) {
            // The same closing balance becomes last year's actual of 8000 and this year's opening
            // budget on 100.
            FindOrAddImportLine(view, division, 8000);
            view.setValue(QStringLiteral("ZENNEN_KESSAN"), closing);
            DataSetPost(view);
            FindOrAddImportLine(view, division, 100);
            view.setValue(QStringLiteral("YOSAN"), closing);
            DataSetPost(view);
        }
        write();
        // The reserve balances each division's budget.
        for (const auto& [division, reserve] : sums(kReserveSql, "YOBIHI")) {
            // Runs after item 100 got the closing balance, so the reserve balances this year's
            // budget with the opening balance counted in.
            FindOrAddImportLine(view, division, 7000);
            view.setValue(QStringLiteral("YOSAN"), reserve);
            DataSetPost(view);
        }
        write();
    }
    view.close();
    // The deposit balances are read before the commit and applied only after it, so that a
    // failure changes none of them.
    QueryDataSet balancesQuery(QStringLiteral("ZennenKurikosiSQL"), c, kLastBalancesSql);
    // Both parameters are last year: the balances carried into it and its ledger.
    balancesQuery.params().setValue(QStringLiteral("NENDO1"), lastYear);
    balancesQuery.params().setValue(QStringLiteral("NENDO2"), lastYear);
    DataSetOpen(balancesQuery);
    struct Balance {
        int division;
        int item;
        qint64 value;
    };
    QVector<Balance> balances;
    for (int r = 0; r < balancesQuery.recordCount(); ++r) {
        // Net is income minus spending, turned for side 2, plus the carried balance. For example,
        // a side 2 item with 5,000 carried and 3,000 paid gives 8,000.
        qint64 v = number(balancesQuery.valueAt(r, QStringLiteral("SYUNYU"))) - number(balancesQuery.valueAt(r, QStringLiteral("SISYUTSU")));
        if (code(balancesQuery.valueAt(r, QStringLiteral("SYUSI_KUBUN"))) == 2)
            v = -v;
        v += number(balancesQuery.valueAt(r, QStringLiteral("KURIKOSI")));
        balances.push_back({code(balancesQuery.valueAt(r, QStringLiteral("KAIKEI_KUBUN"))),
                            code(balancesQuery.valueAt(r, QStringLiteral("KAMOKU"))), v});
    }
    balancesQuery.close();
    // Only work-table changes are committed; the in-memory balances below are written by
    // ApplyChanges.
    tx.commit();

    ClientDataSet& all = *TaisyogaiKurikosiClientDS;
    DetachControls quiet(all);
    // Every balance is cleared first, so a division and item pair with no new nonzero value ends
    // up null.
    for (int r = 0; r < all.recordCount(); ++r) {
        all.moveTo(r);
        all.edit();
        all.setValue(QStringLiteral("KURIKOSI"), QVariant());
        all.post();
    }
    for (const Balance& b : balances) {
        // Zero results are skipped and stay null, matching ApplyChanges, which never stores zero.
        if (b.value != 0 && all.locate({QStringLiteral("KAIKEI_KUBUN"), QStringLiteral("KAMOKU")}, {b.division, b.item})) {
            all.edit();
            all.setValue(QStringLiteral("KURIKOSI"), b.value);
            all.post();
        }
    }
}

void TYosanNyuryokuForm::ExcelBtnClick()
{
    focusFirstControl();
    RunUserAction([this] {
        // The statement is made from what is shown: the lines being typed are posted first.
        PostPending();
        // The dialog gets the year, the load key, the computer name and the year row, and it runs
        // modally inside the user action.
        TYosansyoSelectForm select(this);
        select.Nendo = GetFiscalYear();
        select.Jikoku = Jikoku;
        select.CpuName = CpuName;
        select.NendoDS = NendoClientDS.get();
        ShowModal(select);
    });
}

} // namespace tsubomi
