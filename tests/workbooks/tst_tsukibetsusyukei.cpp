// The monthly totals book, made from work rows of a copy of the sample organization and read
// back as LibreOffice computes it.
#include "BookFixture.h"

#include "workbooks/ExlTsukibetsuSyukeiModule.h"
#include "workbooks/xlsx/Workbook.h"

#include <QTest>

using namespace tsubomi;
using namespace tsubomi::test;

namespace {

// The creation date is fixed so that O3 can be compared exactly.
QString runBook(BookFixture& f)
{
    TExlTsukibetsuSyukeiModule m;
    m.Nendo = 2024;
    m.Jikoku = f.jikoku;
    m.Sakuseibi = QDate(2025, 1, 15);
    m.Execute();
    return m.shownBook();
}

qint64 number(const SheetText& s, const QString& a1)
{
    return s.cell(a1).toLongLong();
}

// Maps a month's position in the fiscal year to its column: 1 gives C and 12 gives N. This is not
// the calendar month.
QString column(int month)
{
    return QString(QChar(u'C' + month - 1));
}

} // namespace

class TestTsukibetsuSyukei : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void yearFromApril();
    void monthsOfOtherYears_data();
    void monthsOfOtherYears();
    void moreItemsThanTheTemplateHas();
    void westernYear();

private:
    std::unique_ptr<LibreOffice> m_office;
};

void TestTsukibetsuSyukei::initTestCase()
{
    prepareProcess();
    m_office = std::make_unique<LibreOffice>();
    QVERIFY2(m_office->isValid(), qPrintable(m_office->failure()));
}

void TestTsukibetsuSyukei::yearFromApril()
{
    BookFixture f;
    // The 4002 line is a refund, income on an expense item. The last line has no item and no
    // amounts.
    f.addLines(2024, 0,
               {{"20240415", "", "会費", 1001, 30000, {}},
                {"20250310", "", "会費", 1001, 10000, {}},
                {"20240601", "", "補助金", 1101, 50000, {}},
                {"20240420", "", "用紙", 4001, {}, 2980},
                {"20240510", "", "切手の払い戻し", 4002, 100, 0},
                {"20240720", "", "景品立替", 9501, {}, 15400},
                {"20240806", "", "立替返金", 9501, 15400, {}},
                {"20241006", "", "共同募金", 9001, 8200, {}},
                {"20240801", "", "メモだけ", {}, {}, {}}});
    const QString book = runBook(f);
    const auto sheets = m_office->sheets(book, false);
    QCOMPARE(sheets.keys(), (QStringList{"一般会計", "防災積立特別会計"}));
    const SheetText s = sheets.value("一般会計");
    QCOMPARE(s.cell("A1"), QString("令和６年度 北町会 月別集計表    (一般会計)"));
    QCOMPARE(s.cell("A3"), QString("北町会"));
    QCOMPARE(s.cell("O3"), QString("作成日：令和7年1月15日"));
    QCOMPARE(s.cell("C4"), QString("４月"));
    QCOMPARE(s.cell("K4"), QString("１２月"));
    QCOMPARE(s.cell("N4"), QString("３月"));
    // Unlike the detail book, the opening here is only the budget of item 100, with no
    // carried-forward amounts added.
    const qint64 opening = f.scalar("select YOSAN from YOSAN where NENDO = 2024 and KAIKEI_KUBUN = 0 and KAMOKU = 100")
                               .toLongLong();
    QCOMPARE(number(s, "C6"), opening);

    // Income items: 15 April in C, 10 March in N; a category's name on its first item only.
    QCOMPARE(s.cell("A7"), QString("会費収入"));
    QCOMPARE(s.cell("B7"), QString("自治会費"));
    QCOMPARE(number(s, "C7"), 30000);
    QCOMPARE(number(s, "N7"), 10000);
    QCOMPARE(number(s, "O7"), 40000);
    QCOMPARE(s.cell("A8"), QString("補助金収入"));
    QCOMPARE(number(s, "E8"), 50000);
    QCOMPARE(s.cell("B9"), QString()); // the template's third row stays empty
    // Total income: 30000 + 10000 + 50000 = 90000.
    QCOMPARE(number(s, "O10"), 90000);

    // Expense items: a refund on an expense item counts against it.
    QCOMPARE(s.cell("A14"), QString("事務費"));
    QCOMPARE(number(s, "C14"), 2980);
    QCOMPARE(s.cell("A15"), QString());
    QCOMPARE(s.cell("B15"), QString("通信費"));
    // The 100 refund falls in May, column D, and reduces the expense item, so it shows as -100.
    QCOMPARE(number(s, "D15"), -100);
    QCOMPARE(number(s, "C17"), 2980);
    QCOMPARE(number(s, "C18"), opening + 30000 - 2980);
    // By March the refund has lowered expenses to 2980 - 100 = 2880.
    QCOMPARE(number(s, "N18"), opening + 90000 - 2880);
    QCOMPARE(number(s, "O18"), opening + 90000 - 2880);

    // Items outside the statements: income side 9001 and 9002 (a carried balance only), expense
    // side 9501 on one row, its second row hidden.
    QCOMPARE(s.cell("A23"), QString("共同募金預り金"));
    QCOMPARE(number(s, "I23"), 8200);
    QCOMPARE(s.cell("A24"), QString("赤十字社資預り金"));
    // Column B holds an item's carried-forward balance. Item 9002 has no lines, so its year total
    // equals that balance.
    QCOMPARE(number(s, "B24"), 81500);
    QCOMPARE(number(s, "O24"), 81500);
    QCOMPARE(s.cell("A25"), QString("立替金"));
    QCOMPARE(number(s, "F25"), 15400);
    // July is column F and August is column G. The advance and its repayment cancel, leaving a
    // year total of 0.
    QCOMPARE(number(s, "G25"), -15400);
    QCOMPARE(number(s, "O25"), 0);

    auto saved = xlsx::Workbook::load(book);
    xlsx::Worksheet& general = saved->sheet("一般会計");
    QVERIFY(general.isRowHidden(26));
    for (int r = 19; r <= 25; ++r)
        QVERIFY2(!general.isRowHidden(r), qPrintable(QString::number(r)));
    QCOMPARE(general.selection(), QString("C5"));
    QCOMPARE(saved->activeSheet()->name(), QString("一般会計"));
    // The first-column number format prefixes 収入 or 支出 to the item name.
    QCOMPARE(general.format(23, 1).numberFormat, QString("\"収入 \"@"));
    QCOMPARE(general.format(25, 1).numberFormat, QString("\"支出 \"@"));

    // A division without items outside the statements: the whole block hidden, the empty
    // statement sections visible.
    xlsx::Worksheet& bosai = saved->sheet("防災積立特別会計");
    // A division with no items outside the statements hides rows 19 to 27 entirely.
    for (int r = 19; r <= 27; ++r)
        QVERIFY(bosai.isRowHidden(r));
    for (int r = 7; r <= 16; ++r)
        QVERIFY(!bosai.isRowHidden(r));
    QCOMPARE(sheets.value("防災積立特別会計").cell("B7"), QString());
}

void TestTsukibetsuSyukei::monthsOfOtherYears_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("heading");
    // Columns are the first and last day of the fiscal year, a line's date, that date's month
    // position and the expected heading. A month that runs from the 21st is headed by the month in
    // which it ends.
    QTest::newRow("april 1: 15 April") << "20240401" << "20250331" << "20240415" << 1 << "４月";
    QTest::newRow("april 1: 10 March") << "20240401" << "20250331" << "20250310" << 12 << "３月";
    QTest::newRow("nine months from July") << "20240701" << "20250331" << "20240710" << 1 << "７月";
    QTest::newRow("nine months, March") << "20240701" << "20250331" << "20250331" << 9 << "３月";
    QTest::newRow("21 April to 20 April") << "20240421" << "20250420" << "20240425" << 1 << "５月";
    QTest::newRow("21 April to 20 April, on the 20th") << "20240421" << "20250420" << "20240520" << 1 << "５月";
    QTest::newRow("21 April to 20 April, on the 21st") << "20240421" << "20250420" << "20240521" << 2 << "６月";
    QTest::newRow("21 December to 20 December") << "20241221" << "20251220" << "20241225" << 1 << "１月";
    QTest::newRow("21 December to 20 December, last day") << "20241221" << "20251220" << "20251220" << 12
                                                          << "１２月";
    QTest::newRow("calendar year") << "20240101" << "20241231" << "20240315" << 3 << "３月";
    QTest::newRow("calendar year, December") << "20240101" << "20241231" << "20241231" << 12 << "１２月";
}

void TestTsukibetsuSyukei::monthsOfOtherYears()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, date);
    QFETCH(int, month);
    QFETCH(QString, heading);
    BookFixture f;
    // Only the fiscal year's bounds change. The line is then placed relative to them.
    f.exec(QString("update NENDO set KISYUBI = '%1', KIMATSUBI = '%2' where NENDO = 2024").arg(first, last));
    f.addLines(2024, 0, {{date, "", "会費", 1001, 1234, {}}});
    const SheetText s = m_office->sheets(runBook(f), false).value("一般会計");
    QCOMPARE(s.cell(column(month) + "4"), heading);
    QCOMPARE(number(s, column(month) + "7"), 1234);
    QCOMPARE(number(s, "O7"), 1234);
}

void TestTsukibetsuSyukei::moreItemsThanTheTemplateHas()
{
    BookFixture f;
    std::vector<LedgerLine> lines;
    const int incomeItems[] = {1001, 1002, 1101, 1102, 1201, 1302};
    for (int i = 0; i < 6; ++i)
        lines.push_back({"20240501", "", "", incomeItems[i], 100 * (i + 1), {}});
    const int expenseItems[] = {4001, 4002, 4003, 4101};
    for (int i = 0; i < 4; ++i)
        lines.push_back({"20240601", "", "", expenseItems[i], {}, 10 * (i + 1)});
    lines.push_back({"20240701", "", "", 9001, 500, {}});
    lines.push_back({"20240701", "", "", 9501, {}, 70});
    // A carried balance of 300 for item 9501 goes to B30. With the 70 expense, the year total is
    // 370.
    f.exec("insert into KURIKOSI (NENDO, KAIKEI_KUBUN, KAMOKU, KURIKOSI) values (2024, 0, 9501, 300)");
    // A third income item outside the statements, in category 90 at position 3, so it needs one
    // inserted row.
    f.exec("insert into KAMOKU (CD, MEISYO, BUNRUI, JUNJYO, SAKUJYO_FUKA, TOKUBETSU_CD) values (9003, '町費預り金', 90, 3, 0, 0)");
    lines.push_back({"20240801", "", "", 9003, 40, {}});
    f.addLines(2024, 0, lines);
    const QString book = runBook(f);
    const SheetText s = m_office->sheets(book, false).value("一般会計");
    // Six income items from row 7 (rows 10-12 inserted), totals then in row 13.
    QCOMPARE(s.cell("B7"), QString("自治会費"));
    QCOMPARE(s.cell("B12"), QString("寄付金"));
    QCOMPARE(s.cell("A12"), QString("寄付金収入"));
    QCOMPARE(s.cell("A13"), QString("収　入　計"));
    QCOMPARE(number(s, "D13"), 2100);
    // Four expense items from row 17.
    QCOMPARE(s.cell("B17"), QString("事務用品費"));
    QCOMPARE(s.cell("B20"), QString("総会費"));
    QCOMPARE(number(s, "E21"), 100);
    QCOMPARE(number(s, "O22"), number(s, "C6") + 2100 - 100);
    // Three income items outside the statements (one row inserted), one expense item.
    QCOMPARE(s.cell("A27"), QString("共同募金預り金"));
    QCOMPARE(s.cell("A28"), QString("赤十字社資預り金"));
    QCOMPARE(s.cell("A29"), QString("町費預り金"));
    QCOMPARE(number(s, "G29"), 40);
    QCOMPARE(s.cell("A30"), QString("立替金"));
    QCOMPARE(number(s, "B30"), 300);
    QCOMPARE(number(s, "O30"), 370);
    auto saved = xlsx::Workbook::load(book);
    // Row 26's hidden second expense row moves down by five inserted rows (three income, one
    // expense, one outside income) and becomes row 31.
    QVERIFY(saved->sheet(1).isRowHidden(31));
    QVERIFY(!saved->sheet(1).isRowHidden(30));
    const SheetText formulas = m_office->sheets(book, true).value("一般会計");
    QCOMPARE(formulas.cell("C13"), QString("=SUM(C7:C12)"));
    // Each month's balance is the previous month's balance plus that month's income minus its
    // expenses.
    QCOMPARE(formulas.cell("D22"), QString("=C22+D13-D21"));
}

void TestTsukibetsuSyukei::westernYear()
{
    BookFixture f;
    // NENGO_KUBUN 0 switches to western years. Ending division 1 in 2023 leaves one division, and
    // the A1 check shows the title then has no division name.
    f.exec("update NENDO set NENGO_KUBUN = 0 where NENDO = 2024");
    f.exec("update KAIKEI_KUBUN set SYURYO_NENDO = 2023 where CD = 1");
    const SheetText s = m_office->sheets(runBook(f), false).value("一般会計");
    QCOMPARE(s.cell("A1"), QString("２０２４年度 北町会 月別集計表"));
    QCOMPARE(s.cell("O3"), QString("作成日：2025/01/15"));
}

QTEST_GUILESS_MAIN(TestTsukibetsuSyukei)
#include "tst_tsukibetsusyukei.moc"
