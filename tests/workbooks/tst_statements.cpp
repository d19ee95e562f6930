// The budget and settlement statements, made from the lines the budget, settlement and intermediate
// settlement screens prepare for copies of the sample organization, and read back as LibreOffice
// computes them.
#include "BookFixture.h"

#include "foundation/dataset/ClientDataSet.h"
#include "foundation/platform/Errors.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/text/KanaUtil.h"
#include "statements/CyukanKessanNyuryokuForm.h"
#include "statements/KessanNyuryokuForm.h"
#include "statements/YosanNyuryokuForm.h"
#include "workbooks/ExlKessansyoModule.h"
#include "workbooks/StatementModules.h"
#include "workbooks/templates/BookTemplates.h"
#include "workbooks/xlsx/Workbook.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTest>

using namespace tsubomi;
using namespace tsubomi::test;

namespace {

// One statement template: its name, the class that builds it, and the columns that hold its
// amounts on the sheet.
struct Kind {
    QString name;
    StatementClass cls;
    QString own;   ///< column of the statement's own amount (this year's budget, or the actual)
    QString other; ///< column of the comparison amount, or empty
};

// The first 15 names of statementKinds are the budget kinds. Row 1 to 15 is mapped to a class by
// BudgetStatementClass, and the class with the row picks the columns. For example, under the
// default case row 2 gets own B and other C, while row 5 gets own C and other B.
QVector<Kind> budgetKinds()
{
    QVector<Kind> kinds;
    const QStringList names = templates::statementKinds();
    // names is indexed without a check, so statementKinds must hold at least 15 names here.
    for (int row = 1; row <= 15; ++row) {
        Kind k{names[row - 1], BudgetStatementClass(row), {}, {}};
        switch (k.cls) {
        case StatementClass::Yosansyo1:
            k.own = QStringLiteral("B");
            break;
        case StatementClass::Yosansyo5:
            k.own = QStringLiteral("C");
            break;
        case StatementClass::Yosansyo7:
            // For Yosansyo7, rows up to 11 keep the budget in C and the comparison in D. Later
            // rows swap the two columns.
            k.own = row <= 11 ? QStringLiteral("C") : QStringLiteral("D");
            k.other = row <= 11 ? QStringLiteral("D") : QStringLiteral("C");
            break;
        default:
            k.own = row <= 3 ? QStringLiteral("B") : QStringLiteral("C");
            k.other = row <= 3 ? QStringLiteral("C") : QStringLiteral("B");
            break;
        }
        kinds << k;
    }
    return kinds;
}

// The settlement kinds are the 16th to 24th names. The two arrays give the columns by row, and an
// empty other entry means the kind has no budget column to check.
QVector<Kind> settlementKinds()
{
    QVector<Kind> kinds;
    const QStringList names = templates::statementKinds();
    // own: the actual's column; other: the budget's.
    const char* own[] = {"B", "C", "B", "C", "C", "D", "D", "C", "C"};
    const char* other[] = {"", "B", "C", "", "", "C", "C", "D", "D"};
    for (int row = 1; row <= 9; ++row)
        kinds << Kind{names[14 + row], SettlementStatementClass(row), QString::fromLatin1(own[row - 1]),
                      QString::fromLatin1(other[row - 1])};
    return kinds;
}

/// The sheet rows (from 1) whose column A reads `label`, top to bottom.
QVector<int> rowsLabelled(const SheetText& s, const QString& label)
{
    // value(0) gives an empty string for a row with no cells, so short rows are skipped rather
    // than indexed out of range.
    QVector<int> rows;
    for (int r = 0; r < s.rows.size(); ++r) {
        if (s.rows[r].value(0) == label)
            rows << r + 1;
    }
    return rows;
}

qint64 number(const SheetText& s, const QString& column, int row)
{
    // Reading the text into a 64-bit integer keeps totals above 2,147,483,647. A cell that does
    // not parse as a number reads as 0.
    return s.cell(column + QString::number(row)).toLongLong();
}

QString cell(const SheetText& s, const QString& column, int row)
{
    return s.cell(column + QString::number(row));
}

// These labels are matched exactly against column A, so the blanks between the characters are part
// of the text.
const QString kIncomeTotal = QStringLiteral("収 入 合 計");
const QString kExpenseTotal = QStringLiteral("支 出 合 計");
const QString kExpenses = QStringLiteral("支 出 計");

/// Which work lines a statement reads: their owner and run stamp.
struct WorkKey {
    QString cpuName;
    QString jikoku;
};

// The module reads the work lines the screen wrote under this owner and run stamp.
WorkKey keyOf(const TTsubomiBaseForm2& screen)
{
    return {screen.CpuName, screen.Jikoku};
}

} // namespace

class TestStatements : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void everyBudgetKindAddsUpAsTheScreen();
    void everySettlementKindAddsUpAsTheScreen();
    void twoColumnBudgetOfThreeDivisions();
    void subtotalsOfCategories();
    void zeroAmountsLeftOut();
    void signatureAndAuditRows();
    void intermediateSettlement();
    void yearWithoutTheGeneralAccount();
    void fewLinesHideTemplateRows();
    void textsStayTexts();
    void everyKindMakesAnA4Pdf();
    void totalsBeyond32Bits();

private:
    std::unique_ptr<TYosanNyuryokuForm> openBudget(int year);
    std::unique_ptr<TKessanNyuryokuForm> openSettlement(int year);
    /// Runs the kind on the screen's work lines; the book made.
    QString run(const Kind& kind, const WorkKey& key, DataSet* nendo, bool zeroPrint = true, const QString& simebi = {});
    QString run(const QString& kind, StatementClass cls, const WorkKey& key, DataSet* nendo, bool zeroPrint = true,
                const QString& simebi = {});
    /// The key of the work lines written straight by the test.
    WorkKey fixtureKey() const { return {GetComputerNameText(), m_f->jikoku}; }
    /// Work lines of a budget written straight into W_YOSAN under the fixture's run stamp.
    void addBudgetLine(int division, int item, QVariant yosan, QVariant zennen = {}, const QString& tekiyo = {});
    void addItem(int code, int category, const QString& name);
    void addCategory(int code, const QString& name, int side);
    /// Work lines of a settlement written straight into W_KESSAN under the fixture's run stamp.
    void addSettlementLine(int division, int item, QVariant yosan, QVariant kessan);

    // One converter serves the whole run. It is made in initTestCase and used to read books and
    // print PDFs.
    std::unique_ptr<LibreOffice> m_office;
    // A fresh fixture for each test function. It is made in init and released in cleanup.
    std::unique_ptr<BookFixture> m_f;
};

void TestStatements::initTestCase()
{
    prepareProcess();
    m_office = std::make_unique<LibreOffice>();
    // Without a working converter no test can read a book, so the whole case stops here with the
    // converter's failure text.
    QVERIFY2(m_office->isValid(), qPrintable(m_office->failure()));
}

void TestStatements::init()
{
    m_f = std::make_unique<BookFixture>();
}

void TestStatements::cleanup()
{
    // Any dialog the fixture recorded as unexpected fails the test, listed joined by "|". The
    // check runs before the reset, while the fixture still exists.
    QVERIFY2(m_f->org.dialogs.unexpected().isEmpty(), qPrintable(m_f->org.dialogs.unexpected().join("|")));
    m_f.reset();
}

// The global CurrentFiscalYear is set before the form is built. The year is then typed into Edit1
// and entered as a user would. The open screen is returned so the caller can take its key and year
// data set, and callers close it with CancelBtn.
std::unique_ptr<TYosanNyuryokuForm> TestStatements::openBudget(int year)
{
    CurrentFiscalYear = year;
    auto w = std::make_unique<TYosanNyuryokuForm>();
    w->show();
    w->Edit1->setText(QString::number(year));
    w->NyuryokuBtnEnter();
    return w;
}

std::unique_ptr<TKessanNyuryokuForm> TestStatements::openSettlement(int year)
{
    CurrentFiscalYear = year;
    auto w = std::make_unique<TKessanNyuryokuForm>();
    w->show();
    w->Edit1->setText(QString::number(year));
    w->NyuryokuBtnEnter();
    return w;
}

// This configures one statement module and executes it, returning the book it shows. nendo may be
// nullptr when the test wrote the work lines itself.
QString TestStatements::run(const QString& kind, StatementClass cls, const WorkKey& key, DataSet* nendo,
                            bool zeroPrint, const QString& simebi)
{
    std::unique_ptr<TExlYosansyoModule> m = CreateStatementModule(cls);
    // The year comes from the global CurrentFiscalYear, so that value must be set before calling
    // this.
    m->Nendo = CurrentFiscalYear;
    m->Jikoku = key.jikoku;
    m->CpuName = key.cpuName;
    m->NendoDS = nendo;
    m->CyukanSimebi = simebi;
    m->Templatemei = kind;
    m->setZeroPrint(zeroPrint);
    m->Execute();
    return m->shownBook();
}

QString TestStatements::run(const Kind& kind, const WorkKey& key, DataSet* nendo, bool zeroPrint,
                            const QString& simebi)
{
    return run(kind.name, kind.cls, key, nendo, zeroPrint, simebi);
}

void TestStatements::addBudgetLine(int division, int item, QVariant yosan, QVariant zennen, const QString& tekiyo)
{
    // The insert copies the category, side and order columns from KAMOKU joined with BUNRUI, so
    // the item and its category must already exist or no line is written. zennen fills both
    // last-year columns through %6. Null amounts and an empty tekiyo become SQL null.
    m_f->exec(QStringLiteral("insert into W_YOSAN (CPU_NAME, JIKOKU, NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN, "
                             "ZENNEN_YOSAN, ZENNEN_KESSAN, TEKIYO, SYUSI_KUBUN, BUNRUI, BUNRUI_JUNJYO, KAMOKU_JUNJYO) "
                             "select '%1', '%2', %3, %4, K.CD, 99, %5, %6, %6, %7, B.SYUSI_KUBUN, B.CD, B.JUNJYO, "
                             "K.JUNJYO from KAMOKU K join BUNRUI B on B.CD = K.BUNRUI where K.CD = %8")
                  .arg(GetComputerNameText(), m_f->jikoku)
                  .arg(CurrentFiscalYear)
                  .arg(division)
                  .arg(yosan.isNull() ? QStringLiteral("null") : yosan.toString())
                  .arg(zennen.isNull() ? QStringLiteral("null") : zennen.toString())
                  .arg(tekiyo.isEmpty() ? QStringLiteral("null") : QStringLiteral("'") + tekiyo + u'\'')
                  .arg(item));
}

void TestStatements::addSettlementLine(int division, int item, QVariant yosan, QVariant kessan)
{
    // This follows the same pattern as addBudgetLine: the item and its category must exist, and
    // null amounts become SQL null.
    m_f->exec(QStringLiteral("insert into W_KESSAN (CPU_NAME, JIKOKU, NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN, KESSAN, "
                             "SYUSI_KUBUN, BUNRUI, BUNRUI_JUNJYO, KAMOKU_JUNJYO) "
                             "select '%1', '%2', %3, %4, K.CD, 99, %5, %6, B.SYUSI_KUBUN, B.CD, B.JUNJYO, K.JUNJYO "
                             "from KAMOKU K join BUNRUI B on B.CD = K.BUNRUI where K.CD = %7")
                  .arg(GetComputerNameText(), m_f->jikoku)
                  .arg(CurrentFiscalYear)
                  .arg(division)
                  .arg(yosan.isNull() ? QStringLiteral("null") : yosan.toString())
                  .arg(kessan.isNull() ? QStringLiteral("null") : kessan.toString())
                  .arg(item));
}

void TestStatements::addItem(int code, int category, const QString& name)
{
    // The item's order (JUNJYO) reuses its code through %1.
    m_f->exec(QStringLiteral("insert into KAMOKU (CD, MEISYO, BUNRUI, JUNJYO) values (%1, '%2', %3, %1)")
                  .arg(code)
                  .arg(name)
                  .arg(category));
}

void TestStatements::addCategory(int code, const QString& name, int side)
{
    // side is written to SYUSI_KUBUN, and the category's order reuses its code.
    m_f->exec(QStringLiteral("insert into BUNRUI (CD, MEISYO, SYUSI_KUBUN, KESSANSYO_KUBUN, JUNJYO, SAKUJYO_FUKA, "
                             "TOKUBETSU_KAIKEI) values (%1, '%2', %3, 1, %1, 0, 0)")
                  .arg(code)
                  .arg(name)
                  .arg(side));
}

// Each division's totals are read from the budget screen, every budget kind is built from the
// screen's lines, and each kind's own column must show the screen's totals for every division.
void TestStatements::everyBudgetKindAddsUpAsTheScreen()
{
    auto w = openBudget(2025);
    QVERIFY(w->isEditState());
    // The screen's totals of each division, in ascending code order.
    struct Totals {
        qint64 income, expenses, withCarry;
    };
    QVector<Totals> screen;
    for (int d : {0, 1, 2}) {
        // The division is selected and the combo click handled, so the total data sets then hold
        // that division's figures.
        w->SetKaikeiKubun(d);
        w->KaikeiKubunComboClick();
        screen << Totals{TYosanNyuryokuForm::amount(*w->GokeiClientDS1, "YOSAN"),
                         TYosanNyuryokuForm::amount(*w->SyokeiClientDS2, "YOSAN"),
                         TYosanNyuryokuForm::amount(*w->GokeiClientDS2, "YOSAN")};
    }
    const QVector<Kind> kinds = budgetKinds();
    QStringList books;
    for (const Kind& k : kinds)
        books << run(k, keyOf(*w), w->NendoClientDS.get());
    // All books are read in one call, and the results come back in the order of books. false asks
    // for computed values rather than formula text.
    const auto read = m_office->sheets(books, false);
    for (int i = 0; i < kinds.size(); ++i) {
        const Kind& k = kinds[i];
        const SheetText s = read[i].value(QStringLiteral("Sheet1"));
        const QVector<int> income = rowsLabelled(s, kIncomeTotal);
        const QVector<int> expenses = rowsLabelled(s, kExpenses);
        const QVector<int> withCarry = rowsLabelled(s, kExpenseTotal);
        // Three divisions give three rows per label, top to bottom in the same order as screen.
        QCOMPARE(income.size(), 3);
        QCOMPARE(expenses.size(), 3);
        QCOMPARE(withCarry.size(), 3);
        for (int d = 0; d < 3; ++d) {
            const QByteArray where = (k.name + QStringLiteral(" division %1").arg(d)).toUtf8();
            QVERIFY2(number(s, k.own, income[d]) == screen[d].income, where);
            QVERIFY2(number(s, k.own, expenses[d]) == screen[d].expenses, where);
            QVERIFY2(number(s, k.own, withCarry[d]) == screen[d].withCarry, where);
        }
        // The header: the era year of the fiscal year, the organization and the period.
        QCOMPARE(s.cell("A1"), QStringLiteral("令和７年"));
        QCOMPARE(s.cell("B1"), QStringLiteral("北町会"));
        QCOMPARE(s.cell("C1"), QStringLiteral("令和7年4月1日～令和8年3月31日"));
        QCOMPARE(s.cell("A2"), QStringLiteral("令和７年度　収支予算書"));
    }
    w->CancelBtn->click();
}

void TestStatements::everySettlementKindAddsUpAsTheScreen()
{
    // Fiscal 2024 has two divisions. For kinds with a budget column, the income budget on the
    // screen must match that column.
    auto w = openSettlement(2024);
    QVERIFY(w->isEditState());
    struct Totals {
        qint64 income, expenses, withCarry, incomeBudget;
    };
    QVector<Totals> screen;
    for (int d : {0, 1}) {
        w->SetKaikeiKubun(d);
        w->KaikeiKubunComboClick();
        screen << Totals{TKessanNyuryokuForm::amount(*w->GokeiClientDS1, "KESSAN"),
                         TKessanNyuryokuForm::amount(*w->SyokeiClientDS, "KESSAN"),
                         TKessanNyuryokuForm::amount(*w->GokeiClientDS2, "KESSAN"),
                         TKessanNyuryokuForm::amount(*w->GokeiClientDS1, "YOSAN")};
    }
    const QVector<Kind> kinds = settlementKinds();
    QStringList books;
    for (const Kind& k : kinds)
        books << run(k, keyOf(*w), w->NendoClientDS.get());
    const auto read = m_office->sheets(books, false);
    for (int i = 0; i < kinds.size(); ++i) {
        const Kind& k = kinds[i];
        const SheetText s = read[i].value(QStringLiteral("Sheet1"));
        const QVector<int> income = rowsLabelled(s, kIncomeTotal);
        const QVector<int> expenses = rowsLabelled(s, kExpenses);
        const QVector<int> withCarry = rowsLabelled(s, kExpenseTotal);
        QCOMPARE(income.size(), 2);
        QCOMPARE(withCarry.size(), 2);
        for (int d = 0; d < 2; ++d) {
            const QByteArray where = (k.name + QStringLiteral(" division %1").arg(d)).toUtf8();
            QVERIFY2(number(s, k.own, income[d]) == screen[d].income, where);
            QVERIFY2(number(s, k.own, expenses[d]) == screen[d].expenses, where);
            QVERIFY2(number(s, k.own, withCarry[d]) == screen[d].withCarry, where);
            // Kinds whose other is empty have no budget column to compare.
            if (!k.other.isEmpty())
                QVERIFY2(number(s, k.other, income[d]) == screen[d].incomeBudget, where);
        }
        // A year-end settlement: the report year is the year after the fiscal year's end.
        QCOMPARE(s.cell("A1"), QStringLiteral("令和６年"));
        // Kessansyo5 puts the report year in F1 while the other kinds use D1, and the cell to the
        // right of it must stay empty.
        QCOMPARE(s.cell(k.cls == StatementClass::Kessansyo5 ? "F1" : "D1"), QStringLiteral("令和７年"));
        QVERIFY(s.cell(k.cls == StatementClass::Kessansyo5 ? "G1" : "E1").isEmpty());
        QCOMPARE(s.cell("A2"), QStringLiteral("令和６年度　収支決算書"));
    }
    w->CancelBtn->click();
}

void TestStatements::twoColumnBudgetOfThreeDivisions()
{
    // The officer names are set before the screen opens, so the year data set passed to the module
    // already carries them.
    m_f->exec(QStringLiteral("update NENDO set YOSAN_YAKUSYOKU = '予算会長', YOSAN_DAIHYOSYA = '予算　花子' where NENDO = 2025"));
    auto w = openBudget(2025);
    const QString book = run(QStringLiteral("予算書１"), StatementClass::Yosansyo, keyOf(*w), w->NendoClientDS.get());
    const SheetText s = m_office->sheets(book, false).value(QStringLiteral("Sheet1"));
    // The same book is read a second time as formula text, to check formulas rather than values.
    const SheetText f = m_office->sheets(book, true).value(QStringLiteral("Sheet1"));

    // The blocks top to bottom in code order, each under its division's name.
    const QVector<int> titles = {rowsLabelled(s, QStringLiteral("一般会計")).value(0),
                                 rowsLabelled(s, QStringLiteral("防災積立特別会計")).value(0),
                                 rowsLabelled(s, QStringLiteral("会館修繕積立特別会計")).value(0)};
    QCOMPARE(titles[0], 4);
    QVERIFY(titles[1] > titles[0] && titles[2] > titles[1]);
    const QVector<int> income = rowsLabelled(s, kIncomeTotal);
    QCOMPARE(income.size(), 3);
    for (int d = 0; d < 3; ++d) {
        QVERIFY(income[d] > titles[d]);
        // Column D is this year's budget minus last year's settlement, on every category and total;
        // the breakdown in H adds up to the budget.
        for (int r = titles[d] + 2; r <= income[d]; ++r) {
            if (cell(s, "D", r).isEmpty())
                continue;
            QCOMPARE(number(s, "D", r), number(s, "B", r) - number(s, "C", r));
        }
        QCOMPARE(number(s, "H", income[d]), number(s, "B", income[d]));
        const int withCarry = rowsLabelled(s, kExpenseTotal).value(d);
        QCOMPARE(number(s, "H", withCarry), number(s, "B", withCarry));
    }
    // Category rows carry the formula; the category totals come from the lines.
    const int first = titles[0] + 2;
    // With the title on row 4, the first category row is row 6 and must hold "=B6-C6".
    QCOMPARE(cell(f, "D", first), QStringLiteral("=B%1-C%1").arg(first));
    QVERIFY(!cell(s, "A", first).isEmpty());
    // The income total is a SUBTOTAL over the rows from the first category row to the row just
    // above the total.
    QCOMPARE(cell(f, "B", income[0]), QStringLiteral("=SUBTOTAL(9,B%1:B%2)").arg(first).arg(income[0] - 1));

    // The comments follow the last block, with the budget's own officer names.
    const int comment = rowsLabelled(s, QStringLiteral("上記の通り令和７年度の収支予算を提案します。")).value(0);
    QVERIFY(comment > income[2]);
    QCOMPARE(cell(s, "B", comment + 1), QStringLiteral("令和 ７ 年 ４ 月 ２０ 日"));
    QCOMPARE(cell(s, "C", comment + 1), QStringLiteral("○○○○自治会"));
    QCOMPARE(cell(s, "F", comment + 1), QStringLiteral("予算会長"));
    QCOMPARE(cell(s, "G", comment + 1), QStringLiteral("予算　花子"));
    QCOMPARE(cell(s, "A", comment + 3), QStringLiteral("会館修繕積立特別会計を新設します。"));
    w->CancelBtn->click();
}

void TestStatements::subtotalsOfCategories()
{
    // Income categories of 3, 1 and 2 items; the one-item category bears its item's name.
    CurrentFiscalYear = 2024;
    // The categories and items are written straight into the master tables. Last year's amounts
    // are half of this year's.
    addCategory(21, QStringLiteral("会費"), 1);
    addCategory(22, QStringLiteral("寄付金"), 1);
    addCategory(23, QStringLiteral("事業"), 1);
    addItem(2101, 21, QStringLiteral("一般会費"));
    addItem(2102, 21, QStringLiteral("賛助会費"));
    addItem(2103, 21, QStringLiteral("入会金"));
    addItem(2201, 22, QStringLiteral("寄付金"));
    addItem(2301, 23, QStringLiteral("バザー"));
    addItem(2302, 23, QStringLiteral("夏祭り"));
    const int items[] = {2101, 2102, 2103, 2201, 2301, 2302};
    const qint64 budget[] = {30000, 2000, 1000, 5000, 7000, 9000};
    for (int i = 0; i < 6; ++i)
        addBudgetLine(0, items[i], budget[i], budget[i] / 2);

    // No screen is open, so the year data set is nullptr and the key is the fixture's own.
    const QString six = run(QStringLiteral("予算書６"), StatementClass::Yosansyo5, fixtureKey(), nullptr);
    const QString eight = run(QStringLiteral("予算書８"), StatementClass::Yosansyo7, fixtureKey(), nullptr);
    const QString five = run(QStringLiteral("予算書５"), StatementClass::Yosansyo5, fixtureKey(), nullptr);
    // The values of all three books are read, but formula text only for the first two, so formulas
    // has just two entries.
    const auto values = m_office->sheets({six, eight, five}, false);
    const auto formulas = m_office->sheets({six, eight}, true);

    // 予算書６: six lines and two subtotal rows in the income area, rows 6 to 13.
    {
        const SheetText& s = values[0][QStringLiteral("Sheet1")];
        const SheetText& f = formulas[0][QStringLiteral("Sheet1")];
        // Row 10 is the one-item category. Its name stands in A and its B cell is left empty.
        const QStringList a = {"会費", "", "", "", "寄付金", "事業", "", ""};
        const QStringList b = {"一般会費", "賛助会費", "入会金", "（小    計）", "", "バザー", "夏祭り", "（小    計）"};
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(cell(s, "A", 6 + i), a[i]);
            QCOMPARE(cell(s, "B", 6 + i), b[i]);
        }
        QCOMPARE(cell(f, "C", 9), QStringLiteral("=SUBTOTAL(9,C6:C8)"));
        QCOMPARE(cell(f, "C", 13), QStringLiteral("=SUBTOTAL(9,C11:C12)"));
        // The subtotals are 30000+2000+1000 = 33000 and 7000+9000 = 16000. The total of 54000 also
        // counts the 5000 of the one-item category.
        QCOMPARE(number(s, "C", 9), 33000);
        QCOMPARE(number(s, "C", 13), 16000);
        QCOMPARE(rowsLabelled(s, kIncomeTotal).value(0), 14);
        QCOMPARE(number(s, "C", 14), 54000); // the items only, not the subtotals again
    }
    // 予算書８: both amounts subtotalled; the difference of a subtotal row is its own row's.
    {
        const SheetText& s = values[1][QStringLiteral("Sheet1")];
        const SheetText& f = formulas[1][QStringLiteral("Sheet1")];
        QCOMPARE(cell(f, "D", 9), QStringLiteral("=SUBTOTAL(9,D6:D8)"));
        QCOMPARE(cell(f, "E", 9), QStringLiteral("=C9-D9"));
        QCOMPARE(cell(f, "E", 7), QStringLiteral("=C7-D7"));
        // Last year's figures are half of this year's: 15000+1000+500 = 16500 in D9, so E9 =
        // 16500.
        QCOMPARE(number(s, "E", 9), 33000 - 16500);
        QCOMPARE(number(s, "C", 14), 54000);
        QCOMPARE(number(s, "D", 14), 27000);
        QCOMPARE(number(s, "E", 14), 27000);
    }
    // 予算書５: no subtotal rows; the category name on its first line only.
    {
        const SheetText& s = values[2][QStringLiteral("Sheet1")];
        QCOMPARE(cell(s, "A", 6), QStringLiteral("会費"));
        QVERIFY(cell(s, "A", 7).isEmpty());
        QCOMPARE(cell(s, "B", 9), QString());
        QCOMPARE(cell(s, "A", 9), QStringLiteral("寄付金"));
        // Without subtotal rows, the six lines fill rows 6 to 11, so the income total sits on row
        // 12.
        QCOMPARE(rowsLabelled(s, kIncomeTotal).value(0), 12);
        QCOMPARE(number(s, "C", 12), 54000);
        for (const QStringList& row : s.rows)
            QVERIFY(!row.contains(QStringLiteral("（小    計）")));
    }
    // The one-item category named like its item: no line between its category and item cells.
    auto book = xlsx::Workbook::load(six);
    const xlsx::CellFormat joined = book->sheet(1).format(10, 1);
    const xlsx::CellFormat separate = book->sheet(1).format(11, 1);
    QCOMPARE(joined.right, xlsx::Line::None);
    QCOMPARE(separate.right, xlsx::Line::Thin);
}

void TestStatements::zeroAmountsLeftOut()
{
    CurrentFiscalYear = 2024;
    addCategory(23, QStringLiteral("事業"), 1);
    addItem(2301, 23, QStringLiteral("バザー"));
    addItem(2302, 23, QStringLiteral("夏祭り"));
    addItem(2303, 23, QStringLiteral("運動会"));
    // One line with amounts, one that is 0 on both years, and one with 0 and a null last-year
    // amount.
    addBudgetLine(0, 2301, 7000, 6000);
    addBudgetLine(0, 2302, 0, 0);
    addBudgetLine(0, 2303, 0, {});
    struct Case {
        bool zeroPrint;
        QStringList items; // column B of the income rows
        qint64 total;
    };
    // With zeroPrint all three lines and the subtotal row print. Without it only the line with
    // amounts is left, and a single line gets no subtotal row.
    const Case cases[] = {
        {true, {"バザー", "夏祭り", "運動会", "（小    計）"}, 7000},
        {false, {"バザー"}, 7000}, // one line left: no subtotal row
    };
    for (const Case& c : cases) {
        const QString book = run(QStringLiteral("予算書６"), StatementClass::Yosansyo5, fixtureKey(), nullptr, c.zeroPrint);
        const SheetText s = m_office->sheets(book, false).value(QStringLiteral("Sheet1"));
        QStringList items;
        // Only rows between the first line row and the income total are gathered, and only those
        // with text in B.
        for (int r = 6; r < rowsLabelled(s, kIncomeTotal).value(0); ++r) {
            if (!cell(s, "B", r).isEmpty())
                items << cell(s, "B", r);
        }
        QCOMPARE(items, c.items);
        QCOMPARE(number(s, "C", rowsLabelled(s, kIncomeTotal).value(0)), c.total);
    }
    // Two-amount kinds keep a line whose comparison amount is not 0.
    const QString book = run(QStringLiteral("予算書７"), StatementClass::Yosansyo7, fixtureKey(), nullptr, false);
    const SheetText s = m_office->sheets(book, false).value(QStringLiteral("Sheet1"));
    QCOMPARE(cell(s, "B", 6), QStringLiteral("バザー"));
    QCOMPARE(rowsLabelled(s, kIncomeTotal).value(0), 9);
}

void TestStatements::signatureAndAuditRows()
{
    struct Case {
        int year;
        QVector<QPair<QString, QString>> signers;
        QStringList auditors;
    };
    // 2024: three signers and two auditors; 2025 changed to one auditor and no signer.
    m_f->exec(QStringLiteral("update NENDO set KESSAN_SYOMEI_KUBUN1 = 0, KESSAN_SYOMEI_KUBUN2 = 0, "
                             "KESSAN_SYOMEI_KUBUN3 = 0, KANSA_SYOMEI_KUBUN1 = 0, KESSAN_BIKOU = '備考です' where NENDO = 2025"));
    const Case cases[] = {
        {2024,
         {{"会長", "山田　太郎"}, {"会計", "佐藤　花子"}, {"会計", "鈴木　一郎"}},
         {"高橋　健二", "田中　和子"}},
        {2025, {}, {"田中　和子"}},
    };
    for (const Case& c : cases) {
        auto w = openSettlement(c.year);
        const QString book = run(QStringLiteral("決算書１"), StatementClass::Kessansyo, keyOf(*w), w->NendoClientDS.get());
        w->CancelBtn->click();
        const SheetText s = m_office->sheets(book, false).value(QStringLiteral("Sheet1"));
        const int comment =
            rowsLabelled(s, QStringLiteral("上記の通り令和%1年度の収支決算を報告します。").arg(c.year == 2024 ? "６" : "７")).value(0);
        QVERIFY(comment > 0);
        // At least one signer row is kept even when there are no signers. So the audit sentence is
        // at comment+5 for three signers and at comment+3 for none.
        const int signers = std::max<int>(1, c.signers.size());
        for (int i = 0; i < c.signers.size(); ++i) {
            QCOMPARE(cell(s, "F", comment + 1 + i), c.signers[i].first);
            QCOMPARE(cell(s, "G", comment + 1 + i), c.signers[i].second);
        }
        if (c.signers.isEmpty())
            QVERIFY(cell(s, "G", comment + 1).isEmpty());
        QVERIFY(!cell(s, "B", comment + 1).isEmpty()); // the statement's date on the first row only
        // The date appears on the first signer row only, so the second row's B must be empty
        // whenever there is a second signer.
        QVERIFY(cell(s, "B", comment + 2).isEmpty() || c.signers.size() < 2);
        const int audit = comment + signers + 2;
        QVERIFY(cell(s, "A", audit).startsWith(QStringLiteral("会計監査の結果")));
        for (int i = 0; i < c.auditors.size(); ++i) {
            QCOMPARE(cell(s, "F", audit + 1 + i), QStringLiteral("会計監査"));
            QCOMPARE(cell(s, "G", audit + 1 + i), c.auditors[i]);
        }
        QVERIFY(!cell(s, "B", audit + 1).isEmpty());
        // The remark sits two rows below the last auditor. In 2024 there is no remark, so that
        // cell is empty.
        QCOMPARE(cell(s, "A", audit + int(c.auditors.size()) + 2), c.year == 2024 ? QString() : QStringLiteral("備考です"));
    }
}

void TestStatements::intermediateSettlement()
{
    CurrentFiscalYear = 2024;
    auto w = std::make_unique<TCyukanKessanNyuryokuForm>();
    w->show();
    w->Edit1->setText(QStringLiteral("2024"));
    // Focus is given to the masked edit, which is then cleared and its cursor moved to the start,
    // so the typed digits fill the date from its first position.
    w->MaskEdit1->setFocus();
    w->MaskEdit1->clear();
    w->MaskEdit1->home(false);
    QTest::keyClicks(w->MaskEdit1, QStringLiteral("1031"));
    w->NyuryokuBtnEnter();
    QVERIFY(w->isEditState());
    const QString simebi = w->CyukanSimebi();
    // The closing date handed to the modules must be set and must contain no blanks.
    QVERIFY(!simebi.isEmpty() && !simebi.contains(u' '));
    const QString book = run(QStringLiteral("決算書５"), StatementClass::Kessansyo5, keyOf(*w), w->NendoClientDS.get(), true,
                             simebi);
    const QString one = run(QStringLiteral("決算書１"), StatementClass::Kessansyo, keyOf(*w), w->NendoClientDS.get(), true,
                            simebi);
    w->CancelBtn->click();
    const auto read = m_office->sheets({book, one}, false);
    const SheetText& s = read[0][QStringLiteral("Sheet1")];
    QCOMPARE(s.cell("G1"), QStringLiteral("中間"));
    QCOMPARE(s.cell("A2"), QStringLiteral("令和６年度　中間収支決算書"));
    QVERIFY2(s.cell("C1").startsWith(QStringLiteral("令和6年4月1日～")), qPrintable(s.cell("C1")));
    // The period ends with the half-width form of the closing date.
    QVERIFY2(s.cell("C1").endsWith(QStringLiteral("～") + ToHalfWidth(simebi)), qPrintable(s.cell("C1")));
    QVERIFY(!s.cell("C1").contains(u' '));
    QVERIFY(!rowsLabelled(s, QStringLiteral("次月繰越金")).isEmpty());
    // 決算書１ places the intermediate marker in E1 rather than G1.
    QCOMPARE(read[1][QStringLiteral("Sheet1")].cell("E1"), QStringLiteral("中間"));
    QVERIFY(!rowsLabelled(read[1][QStringLiteral("Sheet1")], QStringLiteral("次月繰越金")).isEmpty());
}

void TestStatements::yearWithoutTheGeneralAccount()
{
    CurrentFiscalYear = 2024;
    // Division 0 is made to start in 2099, so fiscal 2024 has only division 1, into which the
    // lines are written.
    m_f->exec(QStringLiteral("update KAIKEI_KUBUN set KAISI_NENDO = 2099 where CD = 0"));
    addBudgetLine(1, 100, 10000);
    addBudgetLine(1, 4701, 3000); // an expense of the disaster fund
    const QString book = run(QStringLiteral("予算書１"), StatementClass::Yosansyo, fixtureKey(), nullptr);
    auto b = xlsx::Workbook::load(book);
    xlsx::Worksheet& s = b->sheet(1);
    // The template rows 4 to 19 are hidden, and the remaining division is written into the copied
    // block starting at row 22.
    for (int r = 4; r <= 19; ++r)
        QVERIFY2(s.isRowHidden(r), qPrintable(QString::number(r)));
    // The one division left is written in the copied block below, without a title.
    QVERIFY(!s.isRowHidden(22));
    // Column 8 (H) of row 22 must hold the 10000 income line.
    QCOMPARE(s.value(22, 8).toNumber(), 10000.0);
    QVERIFY(s.value(20, 1).isEmpty());
}

void TestStatements::fewLinesHideTemplateRows()
{
    // Two income lines, one expense line, no carry-forward line.
    CurrentFiscalYear = 2024;
    // Division 1 ends in 2023, leaving only the general account for 2024.
    m_f->exec(QStringLiteral("update KAIKEI_KUBUN set SYURYO_NENDO = 2023 where CD = 1"));
    addBudgetLine(0, 1001, 1000);
    addBudgetLine(0, 1002, 500);
    addBudgetLine(0, 4001, 1500);
    const QString book = run(QStringLiteral("予算書１"), StatementClass::Yosansyo, fixtureKey(), nullptr);
    auto b = xlsx::Workbook::load(book);
    xlsx::Worksheet& s = b->sheet(1);
    const QVector<int> hidden = {1, 8, 14, 15, 17, 18};
    // Exactly rows 1, 8, 14, 15, 17 and 18 are hidden among rows 1 to 23; any other hidden or
    // shown row fails.
    for (int r = 1; r <= 23; ++r)
        QVERIFY2(s.isRowHidden(r) == hidden.contains(r), qPrintable(QString::number(r)));
    // One division: no title.
    QVERIFY(s.value(4, 1).isEmpty());
}

void TestStatements::textsStayTexts()
{
    CurrentFiscalYear = 2024;
    addBudgetLine(0, 1001, 1000, {}, QStringLiteral("=1+2"));
    m_f->exec(QStringLiteral("update KAMOKU set MEISYO = '=SUM(1)' where CD = 1002"));
    addBudgetLine(0, 1002, 500);
    const QString book = run(QStringLiteral("予算書５"), StatementClass::Yosansyo5, fixtureKey(), nullptr);
    const SheetText s = m_office->sheets(book, false).value(QStringLiteral("Sheet1"));
    // A description and an item name that start with "=" must be read back as their own text, not
    // as the result of a formula.
    QCOMPARE(cell(s, "D", 6), QStringLiteral("=1+2"));
    QCOMPARE(cell(s, "B", 7), QStringLiteral("=SUM(1)"));
    // Only the work tables' amount columns are ever put into a query text.
    QCOMPARE(CheckedAmountColumn(QStringLiteral("ZENNEN_KESSAN")), QStringLiteral("ZENNEN_KESSAN"));
    QVERIFY_THROWS_EXCEPTION(TsubomiError, CheckedAmountColumn(QStringLiteral("YOSAN) or (1 = 1")));
    QVERIFY_THROWS_EXCEPTION(TsubomiError, CheckedAmountColumn(QString()));
}

// Every budget and settlement kind is printed to PDF, and each page's MediaBox must measure A4
// (595.3 by 841.9 points) within one point.
void TestStatements::everyKindMakesAnA4Pdf()
{
    QTemporaryDir pdfs;
    QStringList books;
    {
        auto w = openBudget(2025);
        for (const Kind& k : budgetKinds())
            books << run(k, keyOf(*w), w->NendoClientDS.get());
        w->CancelBtn->click();
    }
    {
        auto w = openSettlement(2024);
        for (const Kind& k : settlementKinds())
            books << run(k, keyOf(*w), w->NendoClientDS.get());
        w->CancelBtn->click();
    }
    static const QRegularExpression mediaBox(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)"));
    for (const QString& book : books) {
        const QString pdf = m_office->toPdf(book, pdfs.path());
        QVERIFY2(!pdf.isEmpty(), qPrintable(book));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The raw PDF bytes are read as Latin-1 so the MediaBox entries can be searched as text.
        const QString content = QString::fromLatin1(file.readAll());
        auto it = mediaBox.globalMatch(content);
        int pages = 0;
        while (it.hasNext()) {
            const auto m = it.next();
            QVERIFY2(qAbs(m.captured(1).toDouble() - 595.3) < 1 && qAbs(m.captured(2).toDouble() - 841.9) < 1,
                     qPrintable(book + QStringLiteral(": ") + m.captured(0)));
            ++pages;
        }
        QVERIFY2(pages >= 1, qPrintable(book));
    }
    // The temporary directory is removed when the test ends, so the PDFs are copied out first if
    // TSUBOMI_KEEP_PDF names a directory.
    if (!qEnvironmentVariableIsEmpty("TSUBOMI_KEEP_PDF")) {
        const QString keep = qEnvironmentVariable("TSUBOMI_KEEP_PDF");
        QDir().mkpath(keep);
        for (const QString& f : QDir(pdfs.path()).entryList(QDir::Files))
            QFile::copy(pdfs.path() + u'/' + f, keep + u'/' + f);
    }
}

// Three lines of 999,999,999 yen on each side, every amount within its range: the totals of a
// category and of the statement pass 2,147,483,647, and every kind prints them.
void TestStatements::totalsBeyond32Bits()
{
    CurrentFiscalYear = 2024;
    // Only the general account is open, so each total label appears once.
    m_f->exec(QStringLiteral("update KAIKEI_KUBUN set SYURYO_NENDO = 2023 where CD <> 0"));
    const qint64 big = 999999999;
    for (int item : {1001, 1002, 1101, 4001, 4002, 4003}) {
        addBudgetLine(0, item, big, big);
        addSettlementLine(0, item, big, big);
    }
    for (int item : {7000, 8000}) {
        addBudgetLine(0, item, 0, 0);
        addSettlementLine(0, item, 0, 0);
    }
    QVector<Kind> kinds = budgetKinds();
    kinds += settlementKinds();
    QStringList books;
    for (const Kind& k : kinds)
        books << run(k, fixtureKey(), nullptr);
    const auto read = m_office->sheets(books, false);
    // 3 × 999,999,999 = 2,999,999,997 on each side.
    const qint64 total = 3 * big;
    for (int i = 0; i < kinds.size(); ++i) {
        const Kind& k = kinds[i];
        const SheetText s = read[i].value(QStringLiteral("Sheet1"));
        const QByteArray where = k.name.toUtf8();
        for (const QString& label : {kIncomeTotal, kExpenses, kExpenseTotal}) {
            const QVector<int> rows = rowsLabelled(s, label);
            QVERIFY2(rows.size() == 1, where + " " + label.toUtf8());
            QVERIFY2(number(s, k.own, rows[0]) == total, where + " " + label.toUtf8());
            if (!k.other.isEmpty())
                QVERIFY2(number(s, k.other, rows[0]) == total, where + " " + label.toUtf8());
        }
    }
}

// QTEST_MAIN is used here, unlike the GUI-less formula test, because these tests create and show
// widgets.
QTEST_MAIN(TestStatements)
#include "tst_statements.moc"
