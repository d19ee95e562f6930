/*
 * The year-end settlement window builds its lines in the work table W_KESSAN under a per-load
 * CPU_NAME/JIKOKU key. Each load copies the saved order and remarks from KESSAN, fills budget
 * amounts from YOSAN and actuals from the MEISAI ledger, and adds a carry-forward line (item 8000)
 * for each division. Three lists on the income and expenditure pages filter the shown division's
 * work lines by side and item. Every post on a list is written to the work table at once.
 * ApplyChanges replaces the year's KESSAN rows with the work lines and writes the header row's
 * changed columns. A derived form can override the SQL texts, openSignatureRow, fillSignatureTexts
 * and the statement call.
 */
#include "statements/KessanNyuryokuForm.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/text/DateUtil.h"
#include "foundation/text/KanaUtil.h"

#include <QCheckBox>
#include <QDateTime>
#include <limits>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace tsubomi {

// One division's lines of this load, ordered by side, then by the user's order (JUNJYO), then by
// the category and item orders. The lists show them in this order.
const QString TKessanNyuryokuForm::kLinesSql = QStringLiteral(
    "select * from W_KESSAN\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\n and\r\n "
    "(KAIKEI_KUBUN = :KAIKEI_KUBUN)\r\norder by\r\n SYUSI_KUBUN,\r\n JUNJYO,\r\n BUNRUI_JUNJYO,\r\n BUNRUI,\r\n "
    "KAMOKU_JUNJYO,\r\n KAMOKU");
// Sums are 64-bit: a year's sum of 32-bit amounts can pass the 32-bit range.
const QString TKessanNyuryokuForm::kLedgerSql = QStringLiteral(
    "select\r\n M.KAIKEI_KUBUN,\r\n M.KAMOKU,\r\n cast(sum(M.SYUNYU) as bigint) as SYUNYU,\r\n cast(sum(M.SISYUTSU) as "
    "bigint) as SISYUTSU\r\n\r\nfrom MEISAI M\r\n\r\nleft join KAMOKU K\r\n on\r\n (K.CD = M.KAMOKU)\r\n\r\nleft join  "
    "BUNRUI B\r\n on\r\n (B.CD = K.BUNRUI)\r\n \r\nwhere\r\n (M.NENDO = :Nendo)\r\n and\r\n (B.KESSANSYO_KUBUN = "
    "1)\r\n\r\ngroup by\r\n M.KAIKEI_KUBUN,\r\n M.KAMOKU\r\n\r\norder by\r\n M.KAIKEI_KUBUN,\r\n M.KAMOKU");

namespace {

// Null counts as 0, so a line without a side or item code matches no real code in the filters
// below.
int code(const QVariant& v)
{
    return v.isNull() ? 0 : v.toInt();
}

qint64 number(const QVariant& v)
{
    return v.isNull() ? 0 : v.toLongLong();
}

// The totals over the work lines of the division shown.
QString totalSql(const QString& name, const QString& conditions)
{
    // KUBUNMEI is cast to varchar(4), so each name passed in must fit four characters, as 収入合計
    // does. The conditions are appended after a final "and".
    return QStringLiteral("select\r\n cast( '%1' as varchar(4) character set UNICODE_FSS) as KUBUNMEI,\r\n "
                          "cast(sum(YOSAN) as bigint) as YOSAN,\r\n cast(sum(KESSAN) as bigint) as KESSAN \r\nfrom "
                          "W_KESSAN\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\n and\r\n "
                          "(KAIKEI_KUBUN = :KAIKEI_KUBUN)\r\n and\r\n%2")
        .arg(name, conditions);
}

// The saved year-end lines with their order and remarks. The sort columns come from KAMOKU and
// BUNRUI and are null when the item or its category is gone.
const QString kCopySql = QStringLiteral(
    "insert into W_KESSAN\r\n(\r\n CPU_NAME,\r\n JIKOKU,\r\n NENDO,\r\n KAIKEI_KUBUN,\r\n KAMOKU,\r\n JUNJYO,\r\n "
    "TEKIYO,\r\n SYUSI_KUBUN,\r\n BUNRUI,\r\n BUNRUI_JUNJYO,\r\n KAMOKU_JUNJYO\r\n)\r\n\r\nselect\r\n :CPU_NAME,\r\n "
    ":JIKOKU,\r\n W.NENDO,\r\n W.KAIKEI_KUBUN,\r\n W.KAMOKU,\r\n W.JUNJYO,\r\n W.TEKIYO,\r\n B.SYUSI_KUBUN,\r\n "
    "K.BUNRUI,\r\n B.JUNJYO as BUNRUI_JUNJYO,\r\n K.JUNJYO as KAMOKU_JUNJYO\r\n\r\nfrom KESSAN W\r\n\r\nleft join KAMOKU "
    "K\r\n on\r\n (K.CD = W.KAMOKU)\r\nleft join  BUNRUI B\r\n on\r\n (B.CD = K.BUNRUI)\r\n \r\nwhere\r\n (W.NENDO = "
    ":Nendo)");
// Every division's lines of this load, in division and item order. LoadData locates lines in it by
// that pair.
const QString kWorkViewSql = QStringLiteral(
    "select * from W_KESSAN\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\norder by\r\n "
    "KAIKEI_KUBUN,\r\n KAMOKU");
// Keeps a budget row when it has an amount or its item or category still exists.
const QString kBudgetSql = QStringLiteral(
    "select\r\n Y.KAIKEI_KUBUN,\r\n Y.KAMOKU,\r\n Y.JUNJYO,\r\n Y.YOSAN,\r\n Y.TEKIYO,\r\n B.SYUSI_KUBUN,\r\n "
    "K.BUNRUI,\r\n B.JUNJYO as BUNRUI_JUNJYO,\r\n K.JUNJYO as KAMOKU_JUNJYO\r\n\r\nfrom YOSAN Y\r\n\r\nleft join KAMOKU "
    "K\r\n on\r\n (K.CD = Y.KAMOKU)\r\nleft join  BUNRUI B\r\n on\r\n (B.CD = K.BUNRUI)\r\n \r\nwhere\r\n (Y.NENDO = "
    ":Nendo)\r\n and\r\n (not ((Y.Yosan is null) and (K.CD is null) and (B.CD is null)))");
// The income and expenditure actuals of each division, leaving out item 8000. The carry-forward is
// therefore never counted into itself.
const QString kCarryForwardSql = QStringLiteral(
    "select\r\n KAIKEI_KUBUN,\r\n cast(sum(case when (SYUSI_KUBUN = 1) then KESSAN else 0 end) as bigint) as SYUNYU, "
    "\r\n cast(sum(case when (SYUSI_KUBUN = 2) then KESSAN else 0 end) as bigint) as SISYUTSU \r\nfrom W_KESSAN\r\nwhere\r\n "
    "(CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\n and\r\n (KAMOKU <> 8000)\r\ngroup by\r\n "
    "KAIKEI_KUBUN\r\norder by\r\n KAIKEI_KUBUN");
// Removes all saved lines of the year. The matching insert then writes only order and remarks,
// because amounts are recounted on every load.
const QString kDeleteSql = QStringLiteral("delete from KESSAN\r\nwhere\r\n (NENDO= :Nendo)");
const QString kInsertSql = QStringLiteral(
    "insert into KESSAN\r\n(\r\n NENDO,\r\n KAIKEI_KUBUN,\r\n KAMOKU,\r\n JUNJYO,\r\n TEKIYO\r\n)\r\n\r\nselect\r\n "
    "NENDO,\r\n KAIKEI_KUBUN,\r\n KAMOKU,\r\n JUNJYO,\r\n TEKIYO\r\nfrom W_KESSAN\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n "
    "and\r\n (JIKOKU = :JIKOKU)");

} // namespace

TKessanNyuryokuForm::TKessanNyuryokuForm(QWidget* parent)
    : TStatementFormBase(parent)
    , CopySQL(std::make_unique<QueryDataSet>(QStringLiteral("CopySQL"), SharedConnection(), kCopySql))
    , YosanSQL(std::make_unique<QueryDataSet>(QStringLiteral("YosanSQL"), SharedConnection(), kBudgetSql))
    , MeisaiSQL(std::make_unique<QueryDataSet>(QStringLiteral("MeisaiSQL"), SharedConnection(), kLedgerSql))
    , KurikosiSQL(std::make_unique<QueryDataSet>(QStringLiteral("KurikosiSQL"), SharedConnection(), kCarryForwardSql))
    , DeleteSQL(std::make_unique<QueryDataSet>(QStringLiteral("KessanDeleteSQL"), SharedConnection(), kDeleteSql))
    , InsertSQL(std::make_unique<QueryDataSet>(QStringLiteral("KessanInsertSQL"), SharedConnection(), kInsertSql))
{
    setObjectName(QStringLiteral("KessanNyuryokuForm"));
    setWindowTitle(QStringLiteral("決算書データ入力"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SQLDataSet1->setSql(kLinesSql);
    // The query that removes the work lines of the current CPU_NAME/JIKOKU key.
    WorkDeleteSQL = std::make_unique<QueryDataSet>(
        QStringLiteral("WorkDeleteSQL"), SharedConnection(),
        QStringLiteral("delete from W_KESSAN\r\nwhere\r\n (CPU_NAME= :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)"));
    ExcelBtn->setText(QStringLiteral("決算書"));
    ExcelBtn->setToolTip(QStringLiteral("決算書をExcel出力します。"));
    // The call goes through the virtual ExcelBtnClick, so a derived form's override is what runs.
    connect(ExcelBtn, &QPushButton::clicked, this, [this] { ExcelBtnClick(); });
    GyoTsuikaBtn->hide(); // lines come from the budget and the ledger only

    // The lines: amounts are shown, never typed.
    defineLineFields({amountField("YOSAN", "予算額", -999999999), amountField("KESSAN", "決算額", -999999999)});

    // Pages 収入の部 and 支出の部.
    const QString listHint = QStringLiteral("金額は表示のみで変更できません。決算書に出力する摘要を入力します。"
                                            "順序を指定すると明細の表示順序を変更できます。");
    // The item cannot be changed or picked from a list, because every line's item comes from the
    // budget or the ledger.
    GridColumn item = itemColumn();
    item.readOnly = true;
    item.dropDownRows = 0;
    const QVector<GridColumn> listColumns{item, amountColumn("YOSAN", "予算額", true), amountColumn("KESSAN", "決算額", true),
                                          remarkColumn(), orderColumn()};
    // Turns a test on (side, item code) into a row filter that reads the stored values. A null
    // code reaches the test as 0.
    auto byItem = [](std::function<bool(int side, int item)> keep) {
        return [keep](const DataSet& d, int row) {
            const auto& c = static_cast<const ClientDataSet&>(d);
            return keep(code(c.storeValue(row, c.requireField(QStringLiteral("SYUSI_KUBUN")))),
                        code(c.storeValue(row, c.requireField(QStringLiteral("KAMOKU")))));
        };
    };
    // The income list shows every side-1 line. The expenditure list shows side 2 without item
    // 8000, which has its own single-line list below.
    List& income = addList(1, "SyunyuClone", byItem([](int side, int) { return side == 1; }), m_pageIncome, 0, listHint,
                           listColumns);
    List& expense = addList(2, "SisyutsuClone", byItem([](int side, int i) { return side == 2 && i != 8000; }),
                            m_pageExpenditure, 1, listHint, listColumns);
    QVector<GridColumn> nextYearColumns = listColumns;
    // Column 4 is the order column. The carry-forward line is one line, so its order cannot be
    // changed.
    nextYearColumns[4].readOnly = true;
    List& nextYear = addList(4, "JikiKurikosiClone", byItem([](int, int i) { return i == 8000; }), m_pageExpenditure, 1,
                             QStringLiteral("金額は表示のみで変更できません。決算書に出力する摘要を入力します。"),
                             nextYearColumns);
    makeSingleLine(nextYear);
    SyunyuClone = income.view.get();
    SisyutsuClone = expense.view.get();
    JikiKurikosiClone = nextYear.view.get();
    wireSideList(income, 1);
    wireSideList(expense, 2);
    // Each value is copied out before the lambdas capture it, because C++17 lambdas cannot capture
    // structured bindings.
    for (auto [view, side] : {std::pair{SyunyuClone, 1}, std::pair{SisyutsuClone, 2}}) {
        ClientDataSet* v = view;
        const int s = side;
        v->afterInsert = [this, s](ClientDataSet&) { SelectFirstEditableColumn(s); };
        v->afterCancel = [this, s](ClientDataSet&) { SelectFirstEditableColumn(s); };
        // Both lists use the same check, which refuses to delete a line that has an amount.
        v->beforeDelete = [this](ClientDataSet& d) { SyunyuCloneBeforeDelete(d); };
        v->afterDelete = [this, s](ClientDataSet&) {
            writeWorkLines();
            SelectFirstEditableColumn(s);
        };
    }
    // Every post is written to the work table at once; no total changes with it.
    for (ClientDataSet* v : {SyunyuClone, SisyutsuClone, JikiKurikosiClone})
        v->afterPost = [this](ClientDataSet&) { writeWorkLines(); };
    // The carry-forward line is made only by LoadCarryForward, so it can be neither added nor
    // removed here.
    refuseInsertAndDelete(*JikiKurikosiClone);

    const QVector<GridColumn> totalColumns{{QStringLiteral("KUBUNMEI"), QString(), 24}, amountColumn("YOSAN", ""),
                                           amountColumn("KESSAN", "")};
    GokeiClientDS1 = &addTotal("GokeiClientDS1", "GokeiGrid1", totalSql(QStringLiteral("収入合計"), QStringLiteral(" (SYUSI_KUBUN = 1)")),
                               m_pageIncome, totalColumns);
    // 支出小計 leaves out item 8000 while 支出合計 includes it, so the total is the subtotal plus the
    // carry-forward.
    SyokeiClientDS = &addTotal("SyokeiClientDS", "SyokeiGrig2",
                               totalSql(QStringLiteral("支出小計"), QStringLiteral(" (SYUSI_KUBUN = 2)\r\n and\r\n (KAMOKU <> 8000)")),
                               m_pageExpenditure, totalColumns);
    GokeiClientDS2 = &addTotal("GokeiClientDS2", "GokeiGrid2", totalSql(QStringLiteral("支出合計"), QStringLiteral(" (SYUSI_KUBUN = 2)")),
                               m_pageExpenditure, totalColumns);
    // Grids are read by their accessible name only.
    income.grid->setAccessibleName(QStringLiteral("収入の部"));
    expense.grid->setAccessibleName(QStringLiteral("支出の部"));
    nextYear.grid->setAccessibleName(QStringLiteral("次年度繰越金"));
    GokeiClientDS1->grid->setAccessibleName(QStringLiteral("収入合計"));
    SyokeiClientDS->grid->setAccessibleName(QStringLiteral("支出小計"));
    GokeiClientDS2->grid->setAccessibleName(QStringLiteral("支出合計"));
    alignUnder(*income.grid, *GokeiClientDS1->grid);
    for (Total* t : {SyokeiClientDS, GokeiClientDS2})
        alignUnder(*expense.grid, *t->grid);
    alignUnder(*expense.grid, *nextYear.grid);
    // The expenditure page stacks, top to bottom, the list, the subtotal, the carry-forward line
    // and the total.
    layoutListPage(m_pageIncome, {income.grid, GokeiClientDS1->grid}, &income);
    layoutListPage(m_pageExpenditure, {expense.grid, SyokeiClientDS->grid, nextYear.grid, GokeiClientDS2->grid}, &expense);

    // Page 署名欄, in rows: the statement's texts, the representative and the treasurers, the
    // auditors, the remarks. Titles, names and boxes stand in columns under their headings.
    m_pageSignature->setToolTip(QStringLiteral("決算書署名欄に出力する内容を入力します。"));
    const QString initial = QStringLiteral("基礎データの設定で入力した内容を初期表示します。(変更可能です)");
    const QString comment = QStringLiteral("一般的な文章を初期表示します。(変更可能です)");
    const QString boxHint = QStringLiteral("チェックをはずすと決算書に出力しません。");
    m_signatureLayout = new QGridLayout(m_pageSignature);
    QGridLayout& grid = *m_signatureLayout;
    // The buddy ties each label to its field. The interim form relies on that link to find a
    // field's label.
    auto label = [&](const char* text, QWidget* buddy, int row, int column, const QString& hint) {
        auto* l = new QLabel(QString::fromUtf8(text), m_pageSignature);
        l->setBuddy(buddy);
        l->setToolTip(hint);
        grid.addWidget(l, row, column);
        return l;
    };
    // An accessible name is given only to fields that have no label of their own (the ones under a
    // heading).
    auto text = [&](const char* column, int length, const QString& hint, int row, int gridColumn, int span,
                    const char* accessible) {
        DBEdit* e = signatureEdit(column, length, hint, m_pageSignature);
        if (accessible)
            e->setAccessibleName(QString::fromUtf8(accessible));
        grid.addWidget(e, row, gridColumn, 1, span, Qt::AlignLeft);
        return e;
    };
    // Every box stands in grid column 4, under the 決算書出力区分 heading, and is bound to its column of
    // the header row.
    auto box = [&](const char* column, int row, const char* accessible) {
        auto* b = new DBCheckBox(QStringLiteral("出力する"), m_pageSignature);
        b->setObjectName(QLatin1String(column));
        b->setToolTip(boxHint);
        b->setAccessibleName(QString::fromUtf8(accessible));
        b->bind(NendoSource, QLatin1String(column));
        grid.addWidget(b, row, 4);
        return b;
    };
    // The headings of a block of names: the first field of the block is each heading's buddy.
    auto headings = [&](int row, QWidget* title, QWidget* name, QWidget* printed) {
        label("役職", title, row, 2, initial);
        label("氏名", name, row, 3, initial);
        label("決算書出力区分", printed, row, 4, boxHint);
    };
    label("決算書コメント", text("KESSAN_COMMENT", 60, comment, 0, 1, 4, nullptr), 0, 0, comment);
    // The date field is made before its label, so the label can take the field's tooltip.
    DBEdit* date = text("KESSAN_HIZUKE", 20, QStringLiteral("期末日付を初期表示します。(変更可能です)"), 1, 1, 4, nullptr);
    label("決算書日付", date, 1, 0, date->toolTip());
    label("署名欄 団体名", text("KESSAN_SYOMEI", 30, QStringLiteral("団体名を初期表示します。(変更可能です)"), 3, 1, 1, nullptr),
          3, 0, QStringLiteral("団体名を初期表示します。(変更可能です)"));
    {
        // Made in the order of the tab stops.
        QWidget* title = text("YAKUSYOKU", 10, initial, 3, 2, 1, "代表者 役職");
        QWidget* name = text("DAIHYOSYA", 10, initial, 3, 3, 1, "代表者 氏名");
        // The box is made inside the call, after the title and name fields, which keeps the tab
        // order of title, name, box.
        headings(2, title, name, box("KESSAN_SYOMEI_KUBUN1", 3, "代表者を決算書に出力する"));
    }
    text("KAIKEI_YAKUSYOKU", 10, initial, 4, 2, 1, "会計 役職");
    text("KAIKEI1", 10, initial, 4, 3, 1, "会計 氏名1");
    box("KESSAN_SYOMEI_KUBUN2", 4, "会計 氏名1を決算書に出力する");
    text("KAIKEI2", 10, initial, 5, 3, 1, "会計 氏名2");
    box("KESSAN_SYOMEI_KUBUN3", 5, "会計 氏名2を決算書に出力する");
    label("会計監査コメント", text("KANSA_COMMENT", 60, comment, 6, 1, 4, nullptr), 6, 0, comment);
    const QString auditDate = QStringLiteral("初期表示された内容を実際の日付に変更してください。");
    label("会計監査日付", text("KANSA_HIZUKE", 20, auditDate, 8, 1, 1, nullptr), 8, 0, auditDate);
    {
        QWidget* title = text("KANSA_YAKUSYOKU", 10, initial, 8, 2, 1, "会計監査 役職");
        QWidget* name = text("KANSA1", 10, initial, 8, 3, 1, "会計監査 氏名1");
        headings(7, title, name, box("KANSA_SYOMEI_KUBUN1", 8, "会計監査 氏名1を決算書に出力する"));
    }
    text("KANSA2", 10, initial, 9, 3, 1, "会計監査 氏名2");
    box("KANSA_SYOMEI_KUBUN2", 9, "会計監査 氏名2を決算書に出力する");
    const QString remarks = QStringLiteral("入力した内容を決算書の最後に出力します。");
    label("備考", text("KESSAN_BIKOU", 60, remarks, 10, 1, 4, nullptr), 10, 0, remarks);
    // The stretch row and column below the last ones keep the fields packed at the top left.
    grid.setRowStretch(11, 1);
    grid.setColumnStretch(5, 1);

    layoutEntryArea({});
    resize(1000, 720);
}

TKessanNyuryokuForm::~TKessanNyuryokuForm()
{
    try {
        // A destructor must not throw, so any error from the close is dropped.
        CloseDataSets(); // deletes this load's work lines
    } catch (...) {
    }
}

// Page 0 gives list 1 (income). Any other page, the signature page included, gives list 2
// (expenditure).
TStatementFormBase::List* TKessanNyuryokuForm::rowButtonList()
{
    // The expenditure list on every page but the income page.
    return list(PageControl1->currentIndex() == 0 ? 1 : 2);
}

void TKessanNyuryokuForm::CloseDataSets()
{
    for (QueryDataSet* q : {YosanSQL.get(), MeisaiSQL.get(), KurikosiSQL.get()})
        DataSetClose(*q);
    TStatementFormBase::CloseDataSets(); // the lists, the totals, the base view and the work lines
}

// Loading a year ------------------------------------------------------------------------------

void TKessanNyuryokuForm::LoadData()
{
    // The previous load is closed first, and a new work key is made before anything writes work
    // lines for this load.
    CloseDataSets();
    NewWorkCopyKey();
    openSignatureRow();
    // A null KESSAN_SYOMEI_KUBUN1 marks a row whose texts were never filled. fillSignatureDefaults
    // sets it to 1, so the defaults are written only once.
    if (NendoClientDS->value(QStringLiteral("KESSAN_SYOMEI_KUBUN1")).isNull())
        fillSignatureTexts();
    loadDivisionList();
    // The saved order and remarks; the amounts come from the budget and the ledger.
    SetStandardParams(*CopySQL);
    DataSetExecSQL(*CopySQL);

    QueryDataSet viewQuery(QStringLiteral("KessanViewSQL"), SharedConnection(), kWorkViewSql);
    DataSetProvider viewProvider(QStringLiteral("KessanViewProvider"), viewQuery);
    ClientDataSet view(QStringLiteral("KessanViewClientDS"));
    view.setProvider(&viewProvider);
    QString reconcile;
    // The reconcile handler keeps the first error's text and stops the apply. A nonzero result
    // from applyUpdates(0) is then raised with that text.
    view.onReconcileError = [&reconcile](ClientDataSet&, const TsubomiError& e, ClientDataSet::UpdateKind) {
        reconcile = e.message();
        return ClientDataSet::ReconcileAction::Abort;
    };
    auto write = [&] {
        if (view.applyUpdates(0) > 0)
            throw TsubomiError(QStringLiteral("更新を失敗しました。\r\n") + reconcile);
    };
    SetStandardParams(viewQuery);
    DataSetOpen(view);
    LoadBudgetAmounts(view);
    LoadLedgerAmounts(view);
    // The carry-forward sums are read from the work table itself, so the budget and ledger amounts
    // must be written before LoadCarryForward runs.
    write();
    LoadCarryForward(view);
    write();
    view.close();

    // Shows division 0 through the same path the division combo uses.
    SetKaikeiKubun(0);
    KaikeiKubunComboClick();
}

void TKessanNyuryokuForm::openSignatureRow()
{
    openFiscalYearRow();
}

bool TKessanNyuryokuForm::eraMode() const
{
    // NENGO_KUBUN 1 selects era dates. Any other value, or null, selects plain years.
    return code(NendoClientDS->value(QStringLiteral("NENGO_KUBUN"))) == 1;
}

// Example without era mode: 20250331 gives " " + 2025 + " 年 " + 3 + " 月 " + 31 + " 日", each number
// passed through ToFullWidth. The month and day are not zero-padded, and the text starts with a
// blank when there is no era.
QString TKessanNyuryokuForm::statementDateText(int date) const
{
    QString era;
    if (eraMode()) {
        const EraDate d = ToEraDate(date);
        era = EraNames[d.era].name.toString();
        date = d.date;
    }
    const DateParts p = SplitDateNumber(date);
    return era + QStringLiteral(" ") + ToFullWidth(QString::number(p.year)) + QStringLiteral(" 年 ")
         + ToFullWidth(QString::number(p.month)) + QStringLiteral(" 月 ") + ToFullWidth(QString::number(p.day))
         + QStringLiteral(" 日");
}

void TKessanNyuryokuForm::setSignatureText(const char* column, const QString& text)
{
    ClientDataSet& row = *NendoClientDS;
    const int size = row.fieldDef(QLatin1String(column)).size;
    // A text longer than the column's defined size is cut with TrimRightTo. A size of 0 or less
    // leaves it whole.
    row.setValue(QLatin1String(column), size > 0 ? TrimRightTo(text, size) : text);
}

// The row must already be in edit. The second treasurer and the second auditor are printed only
// when their name is not blank; every other box is set to 1.
void TKessanNyuryokuForm::fillSignatureDefaults()
{
    ClientDataSet& row = *NendoClientDS;
    auto filled = [&](const char* column) {
        return TrimAllBlanks(row.value(QLatin1String(column)).toString()).isEmpty() ? 0 : 1;
    };
    setSignatureText("KESSAN_SYOMEI", CurrentOrganizationName);
    row.setValue(QStringLiteral("KESSAN_SYOMEI_KUBUN1"), 1);
    row.setValue(QStringLiteral("KESSAN_SYOMEI_KUBUN2"), 1);
    row.setValue(QStringLiteral("KESSAN_SYOMEI_KUBUN3"), filled("KAIKEI2"));
    setSignatureText("KANSA_COMMENT", QStringLiteral("会計監査の結果、上記の通り相違ないことを報告します。"));
    row.setValue(QStringLiteral("KANSA_SYOMEI_KUBUN1"), 1);
    row.setValue(QStringLiteral("KANSA_SYOMEI_KUBUN2"), filled("KANSA2"));
}

void TKessanNyuryokuForm::fillSignatureTexts()
{
    ClientDataSet& row = *NendoClientDS;
    // A value that is not a number gives 0.
    auto dateOf = [&](const char* column) {
        bool ok = false;
        const int d = row.value(QLatin1String(column)).toString().toInt(&ok);
        return ok ? d : 0;
    };
    QString era;
    QString yearText = QString::number(GetFiscalYear());
    if (eraMode()) {
        const EraDate d = ToEraDate(dateOf("KISYUBI"));
        era = EraNames[d.era].name.toString();
        // In era mode, the year in the comment is the era year of the first day (date / 10000).
        yearText = QString::number(d.date / 10000);
    }
    const int lastDay = dateOf("KIMATSUBI");
    // The audit date starts as the day after the last day, but only its year is filled in; the
    // month and day are left blank for the user.
    int audit = NextDay(lastDay);
    QString auditEra;
    if (eraMode()) {
        const EraDate d = ToEraDate(audit);
        auditEra = EraNames[d.era].name.toString();
        audit = d.date;
    }
    DataSetEdit(row);
    setSignatureText("KESSAN_COMMENT",
                     QStringLiteral("上記の通り") + ToFullWidth(era + yearText) + QStringLiteral("年度の収支決算を報告します。"));
    setSignatureText("KESSAN_HIZUKE", statementDateText(lastDay));
    fillSignatureDefaults();
    setSignatureText("KANSA_HIZUKE", auditEra + QStringLiteral(" ") + ToFullWidth(QString::number(audit / 10000))
                                         + QStringLiteral(" 年    月    日"));
    DataSetPost(row);
}

// The new line is posted at once, so the editLine call that follows can put it back into edit.
void TKessanNyuryokuForm::AppendWorkLine(int division, int item, ClientDataSet& view)
{
    appendItemLine(view, division, item);
    DataSetPost(view);
}

namespace {

// The view's line of a division and item, in editing: found, or appended first.
template <typename Append>
void editLine(ClientDataSet& view, int division, int item, Append&& append)
{
    // A line for the division and item is made only when none exists, so each pair has exactly one
    // line.
    if (!DataSetLocate(view, QStringLiteral("KAIKEI_KUBUN;KAMOKU"), {division, item}))
        append(division, item, view);
    DataSetEdit(view);
}

} // namespace

void TKessanNyuryokuForm::LoadBudgetAmounts(ClientDataSet& view)
{
    QueryDataSet& budget = *YosanSQL;
    DataSetClose(budget);
    SetStandardParams(budget);
    DataSetOpen(budget);
    // The budget query is closed before raising the error, so the error does not leave it open.
    if (budget.isEmpty()) {
        DataSetClose(budget);
        // A settlement is made against a saved budget.
        throw TsubomiError(QString::number(GetFiscalYear()) + QStringLiteral("年度の予算データが登録されていません。"));
    }
    auto append = [this](int d, int i, ClientDataSet& v) { AppendWorkLine(d, i, v); };
    for (int r = 0; r < budget.recordCount(); ++r) {
        const int item = code(budget.valueAt(r, QStringLiteral("KAMOKU")));
        editLine(view, code(budget.valueAt(r, QStringLiteral("KAIKEI_KUBUN"))), item, append);
        const QVariant amount = budget.valueAt(r, QStringLiteral("YOSAN"));
        view.setValue(QStringLiteral("YOSAN"), amount);
        // Item 100 takes its budget as its actual. If the ledger has a row for item 100,
        // LoadLedgerAmounts then overwrites it.
        if (item == 100) // the opening balance is its own actual, unless the ledger says otherwise
            view.setValue(QStringLiteral("KESSAN"), amount);
        DataSetPost(view);
    }
    DataSetClose(budget);
}

namespace {

// An actual into the work line: the work table's amount column is INTEGER, and a sum beyond it
// would fail to be written (or, written in part, give a statement that does not balance).
void setActual(ClientDataSet& view, qint64 amount)
{
    // Example: an actual of 2,147,483,648 raises the error, with the range shown as
    // -2,147,483,648～2,147,483,647.
    const qint64 lowest = std::numeric_limits<qint32>::min();
    const qint64 highest = std::numeric_limits<qint32>::max();
    if (amount < lowest || amount > highest) {
        const QString pattern = QStringLiteral("#,##0;-#,##0");
        throw TsubomiError(QStringLiteral("会計区分[") + QString::number(code(view.value(QStringLiteral("KAIKEI_KUBUN"))))
                           + QStringLiteral("] 科目コード[") + QString::number(code(view.value(QStringLiteral("KAMOKU"))))
                           + QStringLiteral("]の決算額 ") + formatNumber(amount, pattern)
                           + QStringLiteral(" 円が、決算書に集計できる範囲（") + formatNumber(lowest, pattern) + QStringLiteral("～")
                           + formatNumber(highest, pattern) + QStringLiteral("円）を超えています。"));
    }
    view.setValue(QStringLiteral("KESSAN"), amount);
}

} // namespace

void TKessanNyuryokuForm::LoadLedgerAmounts(ClientDataSet& view)
{
    QueryDataSet& ledger = *MeisaiSQL;
    DataSetClose(ledger);
    SetStandardParams(ledger);
    DataSetOpen(ledger);
    auto append = [this](int d, int i, ClientDataSet& v) { AppendWorkLine(d, i, v); };
    for (int r = 0; r < ledger.recordCount(); ++r) {
        editLine(view, code(ledger.valueAt(r, QStringLiteral("KAIKEI_KUBUN"))),
                 code(ledger.valueAt(r, QStringLiteral("KAMOKU"))), append);
        // Example: an expense with payments of 50,000 and a refund of 2,000 gives 2,000 − 50,000 =
        // −48,000, which is turned into 48,000. A line whose side is null counts as not income and
        // is negated too.
        qint64 net = number(ledger.valueAt(r, QStringLiteral("SYUNYU"))) - number(ledger.valueAt(r, QStringLiteral("SISYUTSU")));
        if (code(view.value(QStringLiteral("SYUSI_KUBUN"))) != 1)
            net = -net; // a refund above the payments leaves a negative actual
        setActual(view, net);
        DataSetPost(view);
    }
    DataSetClose(ledger);
}

void TKessanNyuryokuForm::LoadCarryForward(ClientDataSet& view)
{
    QueryDataSet& sums = *KurikosiSQL;
    DataSetClose(sums);
    SetStandardParams(sums);
    DataSetOpen(sums);
    auto append = [this](int d, int i, ClientDataSet& v) { AppendWorkLine(d, i, v); };
    for (int r = 0; r < sums.recordCount(); ++r) {
        // Each division's carry-forward goes into item 8000. Example: 1,200,000 of income and
        // 900,000 of expenditure give 300,000.
        editLine(view, code(sums.valueAt(r, QStringLiteral("KAIKEI_KUBUN"))), 8000, append);
        setActual(view, number(sums.valueAt(r, QStringLiteral("SYUNYU"))) - number(sums.valueAt(r, QStringLiteral("SISYUTSU"))));
        DataSetPost(view);
    }
    DataSetClose(sums);
}

// Division change -----------------------------------------------------------------------------

void TKessanNyuryokuForm::ShowDivision()
{
    openDivisionLines();
    // With no load key there are no work lines, so the totals are left as they are.
    if (Jikoku.isEmpty())
        return;
    RefreshExpenseSubtotal();
    RefreshIncomeTotal();
    RefreshExpenseTotal();
}

void TKessanNyuryokuForm::RefreshExpenseSubtotal() { refreshTotal(*SyokeiClientDS); }
void TKessanNyuryokuForm::RefreshIncomeTotal() { refreshTotal(*GokeiClientDS1); }
void TKessanNyuryokuForm::RefreshExpenseTotal() { refreshTotal(*GokeiClientDS2); }

// Lines, saving, printing ---------------------------------------------------------------------

void TKessanNyuryokuForm::SyunyuCloneBeforeDelete(ClientDataSet& d)
{
    // A line whose two amounts are both 0 or null may be deleted.
    if (number(d.value(QStringLiteral("YOSAN"))) == 0 && number(d.value(QStringLiteral("KESSAN"))) == 0)
        return;
    focusFirstControl();
    dialogs().errorBox(QStringLiteral("金額のある行は削除できません。"));
    // SilentAbort cancels the delete. Its catchers show no second message, because the user has
    // already been told.
    throw SilentAbort();
}

void TKessanNyuryokuForm::ApplyChanges()
{
    // The delete always runs. Only a non-delete save first checks the work copy and then inserts
    // the work lines back.
    if (!SakujyoFlag)
        refuseIncompleteWorkCopy();
    SetStandardParams(*DeleteSQL);
    DataSetExecSQL(*DeleteSQL);
    if (!SakujyoFlag) {
        SetStandardParams(*InsertSQL);
        DataSetExecSQL(*InsertSQL);
    }
    // Only the changed columns are written: what other windows keep in the row stays.
    UpdateMrrMsg.clear();
    if (NendoClientDS->applyUpdates(0) > 0)
        throw TsubomiError(UpdateMrrMsg);
}

namespace {

TKessanNyuryokuForm::StatementSelection& statementSelection()
{
    // A function-local static, so one selection handler is shared by every settlement form. It is
    // empty until setStatementSelection is called.
    static TKessanNyuryokuForm::StatementSelection open;
    return open;
}

} // namespace

void TKessanNyuryokuForm::setStatementSelection(StatementSelection open)
{
    statementSelection() = std::move(open);
}

void TKessanNyuryokuForm::openStatementSelection(const QString& cyukanSimebi)
{
    // Nothing happens while no handler has been set.
    if (statementSelection())
        statementSelection()(*this, cyukanSimebi);
}

void TKessanNyuryokuForm::ExcelBtnClick()
{
    focusFirstControl();
    RunUserAction([this] {
        // Pending edits are posted first, which also writes them to the work table. The empty text
        // marks a year-end statement.
        PostPending();
        openStatementSelection(QString());
    });
}

} // namespace tsubomi
