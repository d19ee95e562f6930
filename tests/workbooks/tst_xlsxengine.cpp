// The workbook engine: what each operation does to cells, formulas, rows, sheets and the saved
// package, checked in the engine and, where it matters, by LibreOffice computing the saved book.
#include "support/LibreOffice.h"

#include "foundation/platform/Errors.h"
#include "workbooks/xlsx/Package.h"
#include "workbooks/xlsx/Workbook.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tsubomi;
using namespace tsubomi::xlsx;

namespace {

// Short builders for the number and formula cells the tests write.
CellValue num(double v)
{
    return CellValue::number(v);
}

CellValue fx(const char* f)
{
    return CellValue::formula(QString::fromUtf8(f));
}

/// A ledger-like sheet: opening balance in G5, three records in rows 6-8 (row 7 the pattern), the
/// totals in row 9, and a second sheet that reads the first.
std::unique_ptr<Workbook> ledgerBook()
{
    auto book = Workbook::createBlank(CellFormat{});
    Worksheet& s = book->sheet(1);
    CellFormat boxed;
    boxed.left = boxed.right = boxed.top = boxed.bottom = Line::Thin;
    s.range("A4:G9").setFormat(boxed);
    s.range("A2").setValue(CellValue::text("収支明細書"));
    s.mergeCells("A2:G2");
    // Values behind the worked numbers below: G5 is 100, E6:E8 hold 60, 70, 80 and F6:F8 hold 6,
    // 7, 8, so G6 is 154, G7 is 217 and G8 is 289.
    s.setValue(5, 7, num(100));
    for (int r = 6; r <= 8; ++r) {
        s.setValue(r, 5, num(10 * r));
        s.setValue(r, 6, num(r));
    }
    // G6 and G7 chain relatively to the row above, while G8 uses absolute anchors with relative
    // range ends, so each test can see which parts of a reference an operation moves.
    s.setValue(6, 7, fx("=G5+E6-F6"));
    s.setValue(7, 7, fx("=G6+E7-F7"));
    s.setValue(8, 7, fx("=$G$5+SUM($E$6:E8)-SUM($F$6:F8)"));
    s.setValue(9, 5, fx("=SUM(E6:E8)"));
    s.setValue(9, 6, fx("=SUM(F6:F8)"));
    s.setValue(9, 7, fx("=G5+E9-F9"));
    // The print area and print title rows are stored as per-sheet defined names, which the tests
    // read back after rows and sheets change.
    book->setPrintArea(s, "A1:G9");
    book->setPrintTitleRows(s, 4, 4);
    Worksheet& other = book->addSheet("Other");
    // Other refers to the first sheet both unquoted and quoted, so cross-sheet rewriting is
    // checked in both spellings.
    other.setValue(1, 1, fx("=Sheet1!E9"));
    other.setValue(2, 1, fx("='Sheet1'!G8*2"));
    return book;
}

QString formulaOf(Worksheet& s, const char* a1)
{
    // Parses the A1 text through the sheet's own range parsing and reads the formula of its
    // top-left cell.
    const Range r = s.range(QString::fromUtf8(a1));
    return s.formula(r.top(), r.left());
}

} // namespace

// Most checks inspect the engine directly; those that need computed results save into m_dir and
// let the LibreOffice helper read the book back, as values or as formula text.
class TestXlsxEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void insertRowsMovesReferencesEverywhere();
    void copiedRowsRepeatOverTallerRange();
    void insertCopiedRows();
    void detailGrowthComputesInLibreOffice();
    void copySheet();
    void sheetNamesRefused_data();
    void sheetNamesRefused();
    void valuesAreWrittenAsGiven();
    void formats();
    void savedPackage();
    void calculationChainGoes();
    void bookWrittenByAnotherProgram();
    void unreadableFiles_data();
    void unreadableFiles();

private:
    QTemporaryDir m_dir;
    // Started once in initTestCase and shared by every test; if it isn't valid, the run stops
    // there with its failure text.
    std::unique_ptr<test::LibreOffice> m_office;
};

void TestXlsxEngine::initTestCase()
{
    m_office = std::make_unique<test::LibreOffice>();
    QVERIFY2(m_office->isValid(), qPrintable(m_office->failure()));
}

void TestXlsxEngine::insertRowsMovesReferencesEverywhere()
{
    auto book = ledgerBook();
    Worksheet& s = book->sheet(1);
    Worksheet& other = book->sheet("Other");
    // Three rows go in before row 8, so the old row 8 becomes 11 and the totals row becomes 12:
    // references at or below row 8 shift by three, ranges ending there grow, references above
    // stay, and the same holds on Other and in the defined names; the merge in row 2 lies above
    // and doesn't move.
    s.insertRows(8, 3);
    QCOMPARE(formulaOf(s, "G7"), QString("=G6+E7-F7"));
    QCOMPARE(formulaOf(s, "G11"), QString("=$G$5+SUM($E$6:E11)-SUM($F$6:F11)"));
    QCOMPARE(formulaOf(s, "E12"), QString("=SUM(E6:E11)"));
    QCOMPARE(formulaOf(s, "G12"), QString("=G5+E12-F12"));
    QCOMPARE(formulaOf(other, "A1"), QString("=Sheet1!E12"));
    QCOMPARE(formulaOf(other, "A2"), QString("='Sheet1'!G11*2"));
    QCOMPARE(book->definedName("_xlnm.Print_Area", &s), QString("Sheet1!$A$1:$G$12"));
    QCOMPARE(book->definedName("_xlnm.Print_Titles", &s), QString("Sheet1!$4:$4"));
    QCOMPARE(s.mergedRanges(), QStringList{"A2:G2"});
    // The new rows are blank, formatted like the row above.
    for (int r = 8; r <= 10; ++r) {
        QVERIFY(s.value(r, 5).isEmpty());
        // Row 7 above carries the box border, so each new row gets a thin bottom edge.
        QCOMPARE(s.format(r, 5).bottom, Line::Thin);
    }
    // The third record's 80 moved from E8 to E11.
    QCOMPARE(s.value(11, 5).toNumber(), 80.0);
}

void TestXlsxEngine::copiedRowsRepeatOverTallerRange()
{
    auto book = ledgerBook();
    Worksheet& s = book->sheet(1);
    s.mergeCells("B7:C7");
    // One copied row pasted over three rows is repeated into each, adjusted per row: row 10 is
    // three below row 7, so G6 becomes G9; row 12 is five below, so G6 becomes G11.
    s.copyRows(7, 7);
    s.pasteRows(10, 12);
    QCOMPARE(formulaOf(s, "G10"), QString("=G9+E10-F10"));
    QCOMPARE(formulaOf(s, "G12"), QString("=G11+E12-F12"));
    // Values are copied too: row 11 gets row 7's 70 in column E.
    QCOMPARE(s.value(11, 5).toNumber(), 70.0);
    QCOMPARE(s.format(12, 5).left, Line::Thin);
    // The merge B7:C7 on the copied row is recreated on each pasted row.
    QVERIFY(s.mergedRanges().contains("B10:C10"));
    QVERIFY(s.mergedRanges().contains("B12:C12"));
    // Selecting and pasting does the same.
    s.copyRows(6, 6);
    s.rows(13, 14).select();
    // Selecting whole rows gives an address spanning every column, up to XFD.
    QCOMPARE(s.selection(), QString("A13:XFD14"));
    s.paste();
    // Row 6's G5+E6-F6 pasted at row 14 shifts by eight.
    QCOMPARE(formulaOf(s, "G14"), QString("=G13+E14-F14"));
}

void TestXlsxEngine::insertCopiedRows()
{
    auto book = ledgerBook();
    Worksheet& s = book->sheet(1);
    // After the pattern record: the copy continues the chain, the last record's sums grow.
    s.copyRows(7, 7);
    // The copy goes in before row 8, right after the pattern, so it continues the chain from G7;
    // the last record moves to row 9, and its sums, which end at the moved row, grow to E9 and F9.
    s.cells(8, 1).entireRow().insertCopiedRows();
    QCOMPARE(formulaOf(s, "G7"), QString("=G6+E7-F7"));
    QCOMPARE(formulaOf(s, "G8"), QString("=G7+E8-F8"));
    QCOMPARE(s.value(8, 5).toNumber(), 70.0);
    QCOMPARE(formulaOf(s, "G9"), QString("=$G$5+SUM($E$6:E9)-SUM($F$6:F9)"));
    QCOMPARE(formulaOf(s, "E10"), QString("=SUM(E6:E9)"));
    // In front of the copied row: the row that moved down keeps pointing above the insertion.
    s.copyRows(6, 6);
    // The copy of row 6 lands at row 6 itself; the old row 6, now row 7, still names G5 because G5
    // lies above the insertion, and the totals, now row 11, shift E and F but keep G5.
    s.rows(6, 6).insertCopiedRows();
    QCOMPARE(formulaOf(s, "G6"), QString("=G5+E6-F6"));
    QCOMPARE(formulaOf(s, "G7"), QString("=G5+E7-F7"));
    QCOMPARE(formulaOf(s, "G11"), QString("=G5+E11-F11"));
}

void TestXlsxEngine::detailGrowthComputesInLibreOffice()
{
    // Seven records from three: rows inserted before the last record, the pattern pasted over them.
    auto book = ledgerBook();
    Worksheet& s = book->sheet(1);
    // Four rows go in before row 8, so the last record sits at row 12 and the totals at row 13;
    // pasting row 7 over rows 8-11 makes them chained records.
    s.rows(8, 11).insertRows();
    s.copyRows(7, 7);
    s.pasteRows(8, 11);
    CellArray values(7, 2);
    for (int i = 0; i < 7; ++i) {
        values.at(i, 0) = num(1000 + i);
        values.at(i, 1) = num(i);
    }
    // E6:E12 becomes 1000 to 1006 and F6:F12 becomes 0 to 6.
    s.range("E6", "F12").setValues(values);
    const QString path = m_dir.filePath("growth.xlsx");
    book->saveAs(path, false);
    const auto sheets = m_office->sheets(path, false);
    const test::SheetText sheet = sheets.value("Sheet1");
    // 100 + (1000+…+1006) - (0+…+6) = 100 + 7021 - 21
    QCOMPARE(sheet.cell("G12"), QString("7100"));
    // G11 is the running balance through six records: 100 + 6015 - 15.
    QCOMPARE(sheet.cell("G11"), QString("6100"));
    QCOMPARE(sheet.cell("E13"), QString("7021"));
    QCOMPARE(sheet.cell("G13"), QString("7100"));
    // Other!A1 followed the totals row from E9 to E13.
    QCOMPARE(sheets.value("Other").cell("A1"), QString("7021"));
    // With true the helper returns formula text instead of computed values.
    const auto formulas = m_office->sheets(path, true).value("Sheet1");
    QCOMPARE(formulas.cell("G12"), QString("=$G$5+SUM($E$6:E12)-SUM($F$6:F12)"));
    QCOMPARE(formulas.cell("G10"), QString("=G9+E10-F10"));
}

void TestXlsxEngine::copySheet()
{
    auto book = ledgerBook();
    Worksheet& s = book->sheet(1);
    s.setValue(1, 1, fx("=Sheet1!E6+1"));
    // In both copySheet calls the copy lands right after the second argument's sheet and takes the
    // next free "name (n)" name; later sheets move up one index.
    Worksheet& copy = book->copySheet(s, s);
    QCOMPARE(copy.name(), QString("Sheet1 (2)"));
    QCOMPARE(copy.index(), 2);
    QCOMPARE(book->sheet("Other").index(), 3);
    QCOMPARE(formulaOf(copy, "G8"), QString("=$G$5+SUM($E$6:E8)-SUM($F$6:F8)"));
    // A reference the sheet makes to itself by name is rewritten to the copy's name, quoted
    // because that name holds a space and parentheses.
    QCOMPARE(formulaOf(copy, "A1"), QString("='Sheet1 (2)'!E6+1"));
    // Each sheet has its own print titles name; the copy gets one naming itself and the original's
    // is unchanged.
    QCOMPARE(book->definedName("_xlnm.Print_Titles", &copy), QString("'Sheet1 (2)'!$4:$4"));
    QCOMPARE(book->definedName("_xlnm.Print_Titles", &s), QString("Sheet1!$4:$4"));
    // Renaming rewrites the copy's defined names and its self-references to the new name.
    copy.setName("防災積立特別会計");
    QCOMPARE(book->definedName("_xlnm.Print_Area", &copy), QString("'防災積立特別会計'!$A$1:$G$9"));
    QCOMPARE(formulaOf(copy, "A1"), QString("='防災積立特別会計'!E6+1"));
    // Inserting rows in the copy leaves the original alone.
    copy.insertRows(8, 2);
    QCOMPARE(formulaOf(copy, "E11"), QString("=SUM(E6:E10)"));
    QCOMPARE(formulaOf(s, "E9"), QString("=SUM(E6:E8)"));
    // Other reads Sheet1, not the copy, so its formula stays.
    QCOMPARE(formulaOf(book->sheet("Other"), "A1"), QString("=Sheet1!E9"));
    Worksheet& third = book->copySheet(s, copy);
    // The copy was renamed, so "Sheet1 (2)" is free again; placed after the copy, the third sheet
    // is index 3 and Other moves to 4.
    QCOMPARE(third.name(), QString("Sheet1 (2)"));
    QCOMPARE(third.index(), 3);
    QCOMPARE(book->sheet(4).name(), QString("Other"));

    const QString path = m_dir.filePath("copies.xlsx");
    book->saveAs(path, false);
    const auto sheets = m_office->sheets(path, false);
    QCOMPARE(sheets.keys(), (QStringList{"Other", "Sheet1", "Sheet1 (2)", "防災積立特別会計"}));
    // G10 in the renamed copy is the last record after two blank rows were inserted: 100 +
    // (60+70+80) - (6+7+8) = 289.
    QCOMPARE(sheets.value("防災積立特別会計").cell("G10"), QString("289"));
}

void TestXlsxEngine::sheetNamesRefused_data()
{
    // Each row pairs a refused name with a fragment the error message must contain.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << "" << "空";
    // One over the limit; the test accepts 31 characters at its end.
    QTest::newRow("32 characters") << QString(32, QChar(u'会')) << "31文字";
    QTest::newRow("slash") << "積立/予備" << "使えません";
    QTest::newRow("colon") << "a:b" << "使えません";
    QTest::newRow("brackets") << "[x]" << "使えません";
    QTest::newRow("question") << "x?" << "使えません";
    QTest::newRow("star") << "x*" << "使えません";
    QTest::newRow("backslash") << "x\\y" << "使えません";
    QTest::newRow("leading apostrophe") << "'x" << "アポストロフィ";
    QTest::newRow("reserved") << "history" << "表計算ソフト";
    // "Other" already exists; the duplicate check ignores letter case.
    QTest::newRow("another sheet's, other case") << "other" << "同じ名前";
}

void TestXlsxEngine::sheetNamesRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    auto book = ledgerBook();
    try {
        book->sheet(1).setName(name);
        QFAIL("the name was taken");
    } catch (const TsubomiError& e) {
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        // The message must also quote the refused name inside corner brackets.
        QVERIFY2(e.message().contains("「" + name + "」"), qPrintable(e.message()));
    }
    // A refused name leaves the sheet's name untouched.
    QCOMPARE(book->sheet(1).name(), QString("Sheet1"));
    // 31 characters are accepted; an exception here fails the test.
    book->sheet(1).setName(QString(31, QChar(u'会')));
}

void TestXlsxEngine::valuesAreWrittenAsGiven()
{
    auto book = ledgerBook();
    Worksheet& s = book->sheet(1);
    s.setValue(6, 3, CellValue::text("old"));
    // Each text element looks like something else (a formula, a number with a leading zero, a
    // date, markup, a tab), and each must be stored and read back exactly as written.
    CellArray a(2, 4);
    a.at(0, 0) = CellValue::text("=1+1");
    a.at(0, 1) = CellValue::text("0123");
    a.at(0, 2) = CellValue::text(" 6/ 4/ 1");
    a.at(0, 3) = num(-1500);
    // The _xHHHH_ form is the one OOXML uses to escape characters in strings, so reading back must
    // give this literal, not an escaped character.
    a.at(1, 0) = CellValue::text("_x0041_ & <b>");
    a.at(1, 1) = CellValue::text(QString("tab\there"));
    // (1, 2) stays empty: the cell it covers is emptied.
    a.at(1, 3) = fx("=D6*2");
    s.range("A6:D7").setValues(a);
    QCOMPARE(s.value(6, 1).kind(), CellValue::Kind::Text);
    QVERIFY(s.value(7, 3).isEmpty());

    s.setValue(8, 3, CellValue::text("old"));
    CellArray b(1, 1);
    // A 1x1 array whose one element is left default empties C8, which held "old".
    s.range("C8").setValues(b);
    QVERIFY(s.value(8, 3).isEmpty());

    const QString path = m_dir.filePath("values.xltx");
    // Saved as a template (true) to an .xltx path.
    book->saveAs(path, true);
    const auto sheet = m_office->sheets(path, false).value("Sheet1");
    QCOMPARE(sheet.cell("A6"), QString("=1+1"));
    QCOMPARE(sheet.cell("B6"), QString("0123"));
    QCOMPARE(sheet.cell("C6"), QString(" 6/ 4/ 1"));
    QCOMPARE(sheet.cell("D6"), QString("-1500"));
    QCOMPARE(sheet.cell("A7"), QString("_x0041_ & <b>"));
    QCOMPARE(sheet.cell("B7"), QString("tab\there"));
    QCOMPARE(sheet.cell("C7"), QString());
    // D7's formula computes -1500 * 2.
    QCOMPARE(sheet.cell("D7"), QString("-3000"));

    auto again = Workbook::load(path);
    // Loading the saved file gives the same text, so the literal survives a full write and read.
    QCOMPARE(again->sheet(1).value(7, 1).toText(), QString("_x0041_ & <b>"));
    QCOMPARE(again->sheet(1).value(6, 1).kind(), CellValue::Kind::Text);
}

void TestXlsxEngine::formats()
{
    auto book = ledgerBook();
    Worksheet& s = book->sheet(1);
    CellFormat shrink;
    shrink.shrinkToFit = true;
    shrink.left = shrink.right = Line::Thin;
    s.range("A10:C10").setFormat(shrink);
    // Removing the inside vertical borders of A10:B10 clears only A10's right and B10's left
    // edges; A10's left and B10's right stay, and C10 is untouched.
    s.range("A10:B10").removeInsideVerticalBorders();
    // Shrink to fit goes off on A10:B10 only; C10 keeps it.
    s.range("A10:B10").setShrinkToFit(false);
    QCOMPARE(s.format(10, 1).left, Line::Thin);
    QCOMPARE(s.format(10, 1).right, Line::None);
    QCOMPARE(s.format(10, 2).left, Line::None);
    QCOMPARE(s.format(10, 2).right, Line::Thin);
    QCOMPARE(s.format(10, 3).left, Line::Thin);
    QVERIFY(!s.format(10, 1).shrinkToFit);
    QVERIFY(s.format(10, 3).shrinkToFit);

    // The font given is stored as IPAPGothic, as the checks show, while A9 outside the range keeps
    // IPAGothic.
    s.range("B9:G9").setFontName("ＭＳ Ｐゴシック");
    s.range("B9").setHorizontalAlignment(HAlign::Center);
    QCOMPARE(s.format(9, 2).fontName, QString("IPAPGothic"));
    QCOMPARE(s.format(9, 2).horizontal, HAlign::Center);
    QCOMPARE(s.format(9, 7).fontName, QString("IPAPGothic"));
    // Alignment was set on B9 only, so G9 stays General, and setting the font kept its border.
    QCOMPARE(s.format(9, 7).horizontal, HAlign::General);
    QCOMPARE(s.format(9, 1).fontName, QString("IPAGothic"));
    QCOMPARE(s.format(9, 7).bottom, Line::Thin);

    // Hidden rows, and formats that survive the saved package.
    s.rows(19, 27).setHidden(true);
    // Showing row 20 inside the hidden block leaves the rows around it hidden.
    s.setRowsHidden(20, 20, false);
    QVERIFY(s.isRowHidden(19));
    QVERIFY(!s.isRowHidden(20));
    // A round trip through bytes, with no file, after which the hidden rows, font and border must
    // remain.
    auto again = Workbook::fromPackage(Package::fromBytes(book->toBytes(false), "x"), "x");
    QVERIFY(again->sheet(1).isRowHidden(27));
    QVERIFY(!again->sheet(1).isRowHidden(20));
    QCOMPARE(again->sheet(1).format(9, 3).fontName, QString("IPAPGothic"));
    QCOMPARE(again->sheet(1).format(10, 2).right, Line::Thin);
}

void TestXlsxEngine::savedPackage()
{
    auto book = ledgerBook();
    Worksheet& other = book->sheet("Other");
    // The active sheet and its selection are saved with the book and checked after the reload
    // below.
    other.activate();
    other.range("A2").select();
    const Package p = Package::fromBytes(book->toBytes(true), "x");
    // No calculation chain is written, and the workbook instead asks for a full recalculation on
    // load.
    QVERIFY(!p.has("xl/calcChain.xml"));
    const std::string& types = p.part("[Content_Types].xml");
    QVERIFY(types.find("spreadsheetml.template.main+xml") != std::string::npos);
    const std::string& workbook = p.part("xl/workbook.xml");
    QVERIFY(workbook.find("fullCalcOnLoad=\"1\"") != std::string::npos);
    const std::string& sheet1 = p.part("xl/worksheets/sheet1.xml");
    // A formula cell is written with no <v> cached result, while plain value cells still carry
    // <v>.
    QVERIFY(sheet1.find("<f>G5+E6-F6</f></c>") != std::string::npos); // no cached result
    QVERIFY(sheet1.find("<v>") != std::string::npos);
    // The content types part is the first entry in the package.
    QCOMPARE(p.partNames().front(), std::string("[Content_Types].xml"));

    auto again = Workbook::fromPackage(p, "x");
    QCOMPARE(again->activeSheet()->name(), QString("Other"));
    // Addresses come back in A1 form: a cell, a range, and a whole row as 6:6.
    QCOMPARE(again->sheet(1).cells(6, 1).address(), QString("A6"));
    QCOMPARE(again->sheet(1).range("A6", "F8").address(), QString("A6:F8"));
    QCOMPARE(again->sheet(1).cells(6, 1).entireRow().address(), QString("6:6"));
    QCOMPARE(again->sheet("Other").selection(), QString("A2"));
    QCOMPARE(formulaOf(again->sheet(1), "G8"), QString("=$G$5+SUM($E$6:E8)-SUM($F$6:F8)"));
}

void TestXlsxEngine::calculationChainGoes()
{
    // A template saved by a program that keeps a calculation chain and cached results.
    Package p = Package::fromBytes(ledgerBook()->toBytes(true), "x");
    p.setPart("xl/calcChain.xml", "<?xml version=\"1.0\"?><calcChain xmlns=\"http://schemas.openxmlformats.org/"
                                  "spreadsheetml/2006/main\"><c r=\"G6\" i=\"1\"/></calcChain>");
    std::string rels = p.part("xl/_rels/workbook.xml.rels");
    rels.insert(rels.find("</Relationships>"),
                "<Relationship Id=\"rId99\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/calcChain\" Target=\"calcChain.xml\"/>");
    p.setPart("xl/_rels/workbook.xml.rels", rels);
    std::string types = p.part("[Content_Types].xml");
    types.insert(types.find("</Types>"), "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/"
                                         "vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>");
    p.setPart("[Content_Types].xml", types);
    std::string sheet = p.part("xl/worksheets/sheet1.xml");
    const size_t f = sheet.find("<f>G5+E6-F6</f>");
    // The cached value goes right after the formula element, inside the same cell.
    sheet.insert(f + std::string("<f>G5+E6-F6</f>").size(), "<v>12345</v>");
    p.setPart("xl/worksheets/sheet1.xml", sheet);

    auto book = Workbook::fromPackage(p, "x");
    const Package saved = Package::fromBytes(book->toBytes(true), "x");
    // Loading and saving drops the chain, every reference to it and the stale cached value.
    QVERIFY(!saved.has("xl/calcChain.xml"));
    QVERIFY(saved.part("xl/_rels/workbook.xml.rels").find("calcChain") == std::string::npos);
    QVERIFY(saved.part("[Content_Types].xml").find("calcChain") == std::string::npos);
    QVERIFY(saved.part("xl/worksheets/sheet1.xml").find("12345") == std::string::npos);
    const QString path = m_dir.filePath("chain.xltx");
    book->saveAs(path, true);
    // LibreOffice computes G6 itself: 100 + 60 - 6 = 154, not the stale 12345.
    QCOMPARE(m_office->sheets(path, false).value("Sheet1").cell("G6"), QString("154"));
}

void TestXlsxEngine::bookWrittenByAnotherProgram()
{
    // LibreOffice writes shared strings, cached results and its own styles.
    const QString csv = m_dir.filePath("foreign.csv");
    QFile f(csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("名前,金額\n会費,100\n寄付,=B2*2\n計,=SUM(B2:B3)\n");
    f.close();
    const QString out = m_dir.filePath("foreign");
    QProcess p;
    // soffice converts the CSV with its own user profile under m_dir.
    p.start("soffice", {"-env:UserInstallation=file://" + m_dir.filePath("profile"), "--headless",
                        "--infilter=CSV:44,34,76,1", "--convert-to", "xlsx", "--outdir", out, csv});
    // Waits up to 180000 ms for the conversion.
    QVERIFY(p.waitForFinished(180000));
    const QString xlsx = out + "/foreign.xlsx";
    // If no book appeared, the converter's standard error is the failure text.
    QVERIFY2(QFile::exists(xlsx), qPrintable(QString::fromUtf8(p.readAllStandardError())));

    auto book = Workbook::load(xlsx);
    Worksheet& s = book->sheet(1);
    QCOMPARE(s.value(2, 1).toText(), QString("会費"));
    QCOMPARE(s.formula(4, 2), QString("=SUM(B2:B3)"));
    // A row inserted at 3 lands inside SUM(B2:B3), so the total, now in row 5, sums B2:B4: 100 +
    // 50 + 200 = 350, where 200 is the moved =B2*2.
    s.insertRows(3, 1);
    s.setValues(3, 1, [] {
        CellArray a(1, 2);
        a.at(0, 0) = CellValue::text("補助金");
        a.at(0, 1) = CellValue::number(50);
        return a;
    }());
    const QString saved = m_dir.filePath("foreign-changed.xlsx");
    book->saveAs(saved, false);
    // The sheet is named after the CSV file.
    const auto sheet = m_office->sheets(saved, false).value("foreign");
    QCOMPARE(sheet.cell("A3"), QString("補助金"));
    QCOMPARE(sheet.cell("B5"), QString("350"));
}

void TestXlsxEngine::unreadableFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // Empty content means no file is written, so the path doesn't exist.
    QTest::newRow("missing") << QByteArray() << "ファイルが見つかりません";
    QTest::newRow("no zip") << QByteArray("plain text") << "読み込めません";
    QTest::newRow("cut short") << QByteArray("PK\x03\x04\x14\x00") << "読み込めません";
}

void TestXlsxEngine::unreadableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // Each case gets its own path named after its data tag, and the message must name that path.
    const QString path = m_dir.filePath(QString("bad-%1.xltx").arg(QTest::currentDataTag()));
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    try {
        Workbook::load(path);
        QFAIL("an unreadable file was read");
    } catch (const TsubomiError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    // A zip without a workbook in it.
    Package p;
    p.setPart("readme.txt", "x");
    try {
        // A readable zip whose only part is readme.txt must still be refused as not a workbook.
        Workbook::fromPackage(Package::fromBytes(p.toBytes(1), path), path);
        QFAIL("a zip without a workbook was read");
    } catch (const TsubomiError& e) {
        QVERIFY2(e.message().contains("ブックではありません"), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestXlsxEngine)
#include "tst_xlsxengine.moc"
