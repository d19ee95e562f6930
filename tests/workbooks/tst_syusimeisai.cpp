// The income/expense detail book, made from work rows of a copy of the sample organization and
// read back as LibreOffice computes it.
#include "BookFixture.h"

#include "foundation/platform/Errors.h"
#include "workbooks/ExlSyusiMeisaiModule.h"
#include "workbooks/xlsx/Workbook.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace tsubomi;
using namespace tsubomi::test;

namespace {

/// Runs the book of 2024 for the fixture's work rows and returns the file it showed.
QString runBook(BookFixture& f, const QString& from = {}, const QString& to = {}, int item = 0, int division = -1)
{
    // The empty from and to strings give the whole year, with no period shown in G3. Item 0 with
    // division -1 gives a sheet for each division, as the first test shows. Passing item 4001 with
    // division 0 gives that item alone on one sheet.
    TExlSyusiMeisaiModule m;
    m.Nendo = 2024;
    m.Jikoku = f.jikoku;
    m.setKaisibi(from);
    m.setSyuryobi(to);
    m.SiteiKamoku = item;
    m.TaisyoKubun = division;
    m.Execute();
    return m.shownBook();
}

// Reads a cell as LibreOffice computed it. QString::toLongLong gives 0 for empty or non-numeric
// text, so a blank cell and a real zero look the same here.
qint64 number(const SheetText& s, const char* a1)
{
    return s.cell(QString::fromUtf8(a1)).toLongLong();
}

} // namespace

class TestSyusiMeisai : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fiveLinesOfTheWholeYear();
    void laterPeriodCarriesTheEarlierLines();
    void earlierLinesBeyond32Bits();
    void itemFilterInOneDivision();
    void manyLinesGrowTheArea();
    void periodWithoutLines();
    void textsStayTexts();
    void refusedDivisionName();
    void missingOrDamagedTemplate_data();
    void missingOrDamagedTemplate();
    void noSpreadsheetProgram();

private:
    // One LibreOffice instance serves every test function. The second argument of sheets() picks
    // formula text (true) or computed values (false), as the formula checks below show.
    std::unique_ptr<LibreOffice> m_office;
};

void TestSyusiMeisai::initTestCase()
{
    prepareProcess();
    m_office = std::make_unique<LibreOffice>();
    // A failure in initTestCase makes QTest skip every test function, so the later tests can use
    // m_office without checking it.
    QVERIFY2(m_office->isValid(), qPrintable(m_office->failure()));
}

void TestSyusiMeisai::fiveLinesOfTheWholeYear()
{
    BookFixture f;
    // Each line is date, name, summary, item code, income, expense, with {} for an absent amount.
    // Division 0 is the general account and division 1 is the disaster reserve, judging by the
    // sheet names.
    f.addLines(2024, 0,
               {{"20240405", "山田　太郎", "４月分会費", 1001, 30000, {}},
                {"20240405", "佐藤商店", "コピー用紙", 4001, {}, 2980},
                {"20240405", "", "切手", 4002, {}, 840},
                {"20240512", "緑川市", "地域活動補助金", 1101, 50000, {}},
                {"20250310", "", "総会資料印刷", 4003, {}, 5500}});
    f.addLines(2024, 1, {{"20240601", "", "防災用品", 4701, {}, 12000}});
    const QString book = runBook(f);

    // Shown once, as a template-made book in the output folder, readable by its owner only.
    QCOMPARE(f.org.dialogs.openedFiles, QStringList{book});
    QVERIFY(book.startsWith(f.books.path() + "/収支明細書_"));
    QVERIFY(book.endsWith(".xltx"));
    // 0600 means only the owner can read and write the file.
    QCOMPARE(modeOf(book), 0600);

    const auto sheets = m_office->sheets(book, false);
    QCOMPARE(sheets.keys(), (QStringList{"一般会計", "防災積立特別会計"}));
    const SheetText s = sheets.value("一般会計");
    QCOMPARE(s.cell("A2"), QString("令和6年度 北町会 収支明細書    (一般会計)"));
    QCOMPARE(s.cell("G3"), QString()); // the whole year
    QCOMPARE(s.cell("A5"), QString(" 6/ 3/31"));
    QCOMPARE(s.cell("C5"), QString("前年度繰越金"));
    // The opening balance is the budget of item 100 plus the carried-forward amounts. Income-side
    // categories (SYUSI_KUBUN 1) add to it and the others subtract.
    const qint64 opening = f.scalar("select sum(YOSAN) from YOSAN where NENDO = 2024 and KAIKEI_KUBUN = 0 and "
                                    "KAMOKU = 100").toLongLong()
        + f.scalar("select sum(case when B.SYUSI_KUBUN = 1 then U.KURIKOSI else -U.KURIKOSI end) from KURIKOSI U "
                   "join KAMOKU K on K.CD = U.KAMOKU join BUNRUI B on B.CD = K.BUNRUI "
                   "where U.NENDO = 2024 and U.KAIKEI_KUBUN = 0").toLongLong();
    QCOMPARE(number(s, "G5"), opening);

    // Three lines on one date show the date once.
    QCOMPARE(s.cell("A6"), QString(" 6/ 4/ 5"));
    // Rows 7 and 8 share 5 April with row 6, so their date cell is left blank.
    QCOMPARE(s.cell("A7"), QString());
    QCOMPARE(s.cell("A8"), QString());
    QCOMPARE(s.cell("A9"), QString(" 6/ 5/12"));
    // 20250310 falls in Reiwa 7, so the era year turns over even though the fiscal year is 2024.
    QCOMPARE(s.cell("A10"), QString(" 7/ 3/10"));
    QCOMPARE(s.cell("B6"), QString("山田　太郎"));
    // The item column shows the item's name, not its code 4001.
    QCOMPARE(s.cell("D7"), QString("事務用品費"));
    QCOMPARE(s.cell("E6"), QString("30000"));
    QCOMPARE(s.cell("F6"), QString());

    // The running balance, the last one from the template's last record after the insertion.
    QCOMPARE(number(s, "G6"), opening + 30000);
    QCOMPARE(number(s, "G8"), opening + 30000 - 2980 - 840);
    QCOMPARE(number(s, "G10"), opening + 80000 - 9320);
    // The template has three line rows (6 to 8) with totals in row 9. Five lines insert two rows,
    // which moves the totals to row 11.
    QCOMPARE(s.cell("D11"), QString("合　　計"));
    QCOMPARE(number(s, "E11"), 80000);
    QCOMPARE(number(s, "F11"), 9320);
    QCOMPARE(number(s, "G11"), opening + 80000 - 9320);

    const SheetText bosai = sheets.value("防災積立特別会計");
    QCOMPARE(bosai.cell("A2"), QString("令和6年度 北町会 収支明細書    (防災積立特別会計)"));
    // With one line, rows 7 and 8 stay blank and the totals stay in row 9, where they carry the
    // same balance as G6.
    QCOMPARE(number(bosai, "G6"), number(bosai, "G5") - 12000);
    QCOMPARE(number(bosai, "G9"), number(bosai, "G5") - 12000);

    const SheetText formulas = m_office->sheets(book, true).value("一般会計");
    // The last line row computes the balance from G5 and column sums. The earlier rows build on
    // the row above. Both multiply by B1, which the item filter sets to -1.
    QCOMPARE(formulas.cell("H10"), QString("=N($G$5)+(SUM($E$6:E10)-SUM($F$6:F10))*$B$1"));
    QCOMPARE(formulas.cell("H9"), QString("=H8+(N(E9)-N(F9))*$B$1"));
    QCOMPARE(formulas.cell("E11"), QString("=SUM(E6:E10)"));

    // The book opens on the first division, its carried-forward line selected.
    auto saved = xlsx::Workbook::load(book);
    QCOMPARE(saved->activeSheet()->name(), QString("一般会計"));
    QCOMPARE(saved->sheet("一般会計").selection(), QString("A5"));
    // The print area grows with the inserted rows, down to the totals in row 11.
    QCOMPARE(saved->definedName("_xlnm.Print_Area", &saved->sheet(1)), QString("'一般会計'!$A$1:$G$11"));
}

void TestSyusiMeisai::laterPeriodCarriesTheEarlierLines()
{
    BookFixture f;
    f.addLines(2024, 0,
               {{"20240405", "", "会費", 1001, 30000, {}},
                {"20240520", "", "通信費", 4002, {}, 1000},
                {"20240601", "", "会費", 1001, 5000, {}},
                {"20240710", "", "印刷", 4003, {}, 700}});
    // The start date is padded with trailing spaces, yet it is still read as 1 June, as G3 shows.
    // The carried-forward line is dated the day before the start.
    const QString book = runBook(f, "20240601  ", "20240630");
    const SheetText s = m_office->sheets(book, false).value("一般会計");
    QCOMPARE(s.cell("A5"), QString(" 6/ 5/31"));
    QCOMPARE(s.cell("C5"), QString("繰越"));
    QCOMPARE(s.cell("G3"), QString(" 6/ 6/ 1 ～  6/ 6/30"));
    const qint64 carried = number(s, "G5");
    const SheetText whole = m_office->sheets(runBook(f), false).value("一般会計");
    // The lines before June add 30000 and subtract 1000, so the carry equals the year's opening
    // plus 29000.
    QCOMPARE(carried, number(whole, "G5") + 29000);
    QCOMPARE(s.cell("C6"), QString("会費"));
    // The July line falls after the period, so only one line is shown and the totals stay in row
    // 9.
    QCOMPARE(s.cell("C7"), QString()); // July is outside the period
    QCOMPARE(number(s, "G9"), carried + 5000);
}

void TestSyusiMeisai::earlierLinesBeyond32Bits()
{
    // Each line within its range, the lines before the period together beyond 2,147,483,647 yen.
    BookFixture f;
    // 3 × 999,999,999 = 2,999,999,997 comes before the period. The carried sum must not wrap at 32
    // bits.
    f.addLines(2024, 0,
               {{"20240405", "", "大口寄付", 1302, 999999999, {}},
                {"20240406", "", "大口寄付", 1302, 999999999, {}},
                {"20240407", "", "大口寄付", 1302, 999999999, {}},
                {"20240601", "", "会費", 1001, 5000, {}}});
    const QString book = runBook(f, "20240601", "20240630");
    const SheetText s = m_office->sheets(book, false).value("一般会計");
    const SheetText whole = m_office->sheets(runBook(f), false).value("一般会計");
    const qint64 carried = number(s, "G5");
    QCOMPARE(carried, number(whole, "G5") + 2999999997LL);
    QCOMPARE(number(s, "G9"), carried + 5000);
}

void TestSyusiMeisai::itemFilterInOneDivision()
{
    BookFixture f;
    f.addLines(2024, 0,
               {{"20240405", "", "コピー用紙", 4001, {}, 2980},
                {"20240406", "", "会費", 1001, 30000, {}},
                {"20240420", "", "ファイル", 4001, {}, 1200},
                {"20240421", "", "返品", 4001, 300, {}}});
    f.addLines(2024, 1, {{"20240601", "", "文具", 4001, {}, 500}});
    // Item 4001 in division 0 excludes both the 500 expense in division 1 and the 30000 income on
    // item 1001.
    const QString book = runBook(f, {}, {}, 4001, 0);
    const auto sheets = m_office->sheets(book, false);
    QCOMPARE(sheets.keys(), QStringList{"一般会計"});
    const SheetText s = sheets.value("一般会計");
    // B1 is -1 here. Each balance term is flipped, so spending comes out positive: (300 - 4180) ×
    // -1 = 3880.
    QCOMPARE(s.cell("B1"), QString("-1"));
    QCOMPARE(s.cell("A3"), QString("事務用品費"));
    QCOMPARE(s.cell("G4"), QString());
    QCOMPARE(s.cell("A5"), QString()); // no carried-forward line
    QCOMPARE(s.cell("G5"), QString());
    QCOMPARE(s.cell("C6"), QString("コピー用紙"));
    QCOMPARE(s.cell("C8"), QString("返品"));
    QCOMPARE(s.cell("G6"), QString()); // no balance column
    QCOMPARE(number(s, "E9"), 300);
    // Expenses are 2980 + 1200 = 4180. The 300 return is income on the same item.
    QCOMPARE(number(s, "F9"), 4180);
    QCOMPARE(number(s, "G9"), 3880); // the item's spending, positive
}

void TestSyusiMeisai::manyLinesGrowTheArea()
{
    BookFixture f;
    std::vector<LedgerLine> lines;
    qint64 in = 0;
    qint64 out = 0;
    for (int i = 0; i < 40; ++i) {
        // i / 10 gives the months April to July and i % 10 gives days 1 to 10, so i = 39 becomes
        // 20240710. Every third i (0, 3, …, 39) is an income line on item 1001.
        const QString date = QString("2024%1%2").arg(4 + i / 10, 2, 10, QChar('0')).arg(1 + i % 10, 2, 10, QChar('0'));
        if (i % 3 == 0) {
            lines.push_back({date, "", QString("収入%1").arg(i), 1001, 1000 + i, {}});
            in += 1000 + i;
        } else {
            lines.push_back({date, "", QString("支出%1").arg(i), 4001, {}, 100 + i});
            out += 100 + i;
        }
    }
    f.addLines(2024, 0, lines);
    const QString book = runBook(f);
    const SheetText s = m_office->sheets(book, false).value("一般会計");
    const qint64 opening = number(s, "G5");
    // Forty lines fill rows 6 to 45, with 37 rows inserted. The last line is i = 39, an income of
    // 1039, so G44 is that much lower than G45.
    QCOMPARE(s.cell("C45"), QString("収入39"));
    QCOMPARE(number(s, "G45"), opening + in - out);
    QCOMPARE(number(s, "G44"), opening + in - out - 1039);
    QCOMPARE(s.cell("D46"), QString("合　　計"));
    QCOMPARE(number(s, "E46"), in);
    QCOMPARE(number(s, "G46"), opening + in - out);
}

void TestSyusiMeisai::periodWithoutLines()
{
    BookFixture f;
    f.addLines(2024, 0, {{"20240405", "", "会費", 1001, 30000, {}}});
    const QString book = runBook(f, "20240801", "20240831");
    const SheetText s = m_office->sheets(book, false).value("一般会計");
    const qint64 carried = number(s, "G5");
    // With no lines in August, the template's three line rows stay blank, but the carried-forward
    // line is still shown.
    for (const char* a1 : {"A6", "C6", "G6", "A7", "G7", "A8", "G8"})
        QCOMPARE(s.cell(a1), QString());
    QCOMPARE(number(s, "E9"), 0);
    QCOMPARE(number(s, "G9"), carried);
    QCOMPARE(s.cell("C5"), QString("繰越"));
}

void TestSyusiMeisai::textsStayTexts()
{
    BookFixture f;
    // These names and summaries look like numbers, formulas, dates or quoted text. Each must come
    // back exactly as written.
    f.addLines(2024, 0,
               {{"20240405", "0123", "=1+1", 1001, 1, {}},
                {"20240406", "@SUM(1)", "2024/4/1", 4001, {}, 2},
                {"20240407", "-5", "'quoted", 4001, {}, 3}});
    const QString book = runBook(f);
    const SheetText s = m_office->sheets(book, false).value("一般会計");
    QCOMPARE(s.cell("B6"), QString("0123"));
    QCOMPARE(s.cell("C6"), QString("=1+1"));
    QCOMPARE(s.cell("B7"), QString("@SUM(1)"));
    QCOMPARE(s.cell("C7"), QString("2024/4/1"));
    QCOMPARE(s.cell("B8"), QString("-5"));
    QCOMPARE(s.cell("C8"), QString("'quoted"));
    auto saved = xlsx::Workbook::load(book);
    // Rows and columns are numbered from 1, so (6, 3) is C6, stored as text, and (6, 5) is E6,
    // stored as a number.
    QCOMPARE(saved->sheet(1).value(6, 3).kind(), xlsx::CellValue::Kind::Text);
    QCOMPARE(saved->sheet(1).value(6, 5).kind(), xlsx::CellValue::Kind::Number);
}

void TestSyusiMeisai::refusedDivisionName()
{
    BookFixture f;
    // A '/' in the division name makes it unusable as a sheet name. The run must raise an error,
    // leave nothing opened and leave no file behind.
    f.exec("update KAIKEI_KUBUN set MEISYO = '積立/予備' where CD = 1");
    try {
        runBook(f);
        QFAIL("a book was made with a refused sheet name");
    } catch (const TsubomiError& e) {
        QVERIFY2(e.message().contains("「積立/予備」はシート名にできません"), qPrintable(e.message()));
    }
    QVERIFY(f.org.dialogs.openedFiles.isEmpty());
    QCOMPARE(f.bookFiles(), QStringList());
}

void TestSyusiMeisai::missingOrDamagedTemplate_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QByteArray() << "ファイルが見つかりません";
    // The content starts with the zip signature bytes but is not a valid archive.
    QTest::newRow("damaged") << QByteArray("PK\x03\x04 not really a zip") << "読み込めません";
}

void TestSyusiMeisai::missingOrDamagedTemplate()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    BookFixture f;
    // Empty content stands for a missing template: the file is removed and not written again.
    const QString path = f.org.program.path() + "Template/収支明細書.xltx";
    QFile::remove(path);
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    try {
        runBook(f);
        QFAIL("a book was made without its template");
    } catch (const TsubomiError& e) {
        QVERIFY2(e.message().startsWith("テンプレートを開けません。"), qPrintable(e.message()));
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    QVERIFY(f.org.dialogs.openedFiles.isEmpty());
    QCOMPARE(f.bookFiles(), QStringList());
}

void TestSyusiMeisai::noSpreadsheetProgram()
{
    // A desktop without a program for the book: the start fails, and the book goes again.
    class NoProgram final : public DialogService
    {
    public:
        DialogButton messageDialog(const QString&, DialogType, DialogButtons, DialogButton, int) override
        {
            return DialogButton::Cancel;
        }
        void errorBox(const QString&) override {}
        void messageBox(const QString&) override {}
        QString chooseFolder(const QString&, const QString&) override { return {}; }
        QString chooseOpenFile(const QString&, const QString&, const QString&) override { return {}; }
        QString chooseSaveFile(const QString&, const QString&, const QString&) override { return {}; }
        bool openInDesktop(const QString& path) override
        {
            // tried is true only if the book already existed when opening was attempted. The empty
            // bookFiles check below then shows the book was removed after the refusal.
            tried = QFile::exists(path);
            return false;
        }
        void beep() override {}
        void beginBusy() override {}
        void endBusy() override {}
        bool tried = false;
    } noProgram;
    BookFixture f;
    // The fixture's own dialog service is restored on both paths before QFAIL or QVERIFY2 can
    // return from the function.
    setDialogService(&noProgram);
    try {
        runBook(f);
        setDialogService(&f.org.dialogs);
        QFAIL("the book was reported open");
    } catch (const TsubomiError& e) {
        setDialogService(&f.org.dialogs);
        QVERIFY2(e.message().startsWith("Excelの起動を失敗しました。\r\n\r\n"), qPrintable(e.message()));
    }
    QVERIFY(noProgram.tried);
    QCOMPARE(f.bookFiles(), QStringList());
}

QTEST_GUILESS_MAIN(TestSyusiMeisai)
#include "tst_syusimeisai.moc"
