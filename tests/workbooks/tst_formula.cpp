// References in formulas as rows are inserted and copied and sheets renamed.
#include "workbooks/xlsx/Formula.h"

#include <QTest>

using namespace tsubomi::xlsx;

// Data-driven tests of FormulaText and the range-list helpers. Each test builds a formula from
// text, changes it, and compares the rewritten text with the expected text.
class TestFormula : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void insertRows_data();
    void insertRows();
    void shiftRows_data();
    void shiftRows();
    void renameSheet_data();
    void renameSheet();
    void rangeLists();
};

// Each row gives a formula, the sheet the formula sits on (host), the first inserted row and the
// number of rows. insertRows always inserts on "Sheet1", so references without a sheet name move
// only when host is Sheet1.
void TestFormula::insertRows_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");

    // Rows are inserted on "Sheet1".
    QTest::newRow("cell below moves") << "A5+1" << "Sheet1" << 5 << 2 << "A7+1";
    QTest::newRow("cell above stays") << "A4+1" << "Sheet1" << 5 << 2 << "A4+1";
    QTest::newRow("anchored cell moves too") << "$G$8*2" << "Sheet1" << 8 << 3 << "$G$11*2";
    // Inserting 3 rows at row 8: E6 lies above and stays, while E8 is at the inserted row and
    // moves to E11, so the range grows to E6:E11.
    QTest::newRow("range spanning grows") << "SUM(E6:E8)" << "Sheet1" << 8 << 3 << "SUM(E6:E11)";
    // With the insertion at row 6, both ends are at or below it, so both move by 3 and the range
    // keeps its size.
    QTest::newRow("range starting at the row moves") << "SUM(E6:E8)" << "Sheet1" << 6 << 3 << "SUM(E9:E11)";
    QTest::newRow("range above stays") << "SUM(E6:E8)" << "Sheet1" << 9 << 3 << "SUM(E6:E8)";
    QTest::newRow("anchored start, growing end") << "$G$5+SUM($E$6:E8)" << "Sheet1" << 8 << 2
                                                 << "$G$5+SUM($E$6:E10)";
    // G7 lies above row 8 and stays, while E8 and F8 move by 4 to row 12.
    QTest::newRow("running balance of the last record") << "G7+E8-F8" << "Sheet1" << 8 << 4 << "G7+E12-F12";
    QTest::newRow("other sheet untouched") << "A8" << "Sheet2" << 5 << 2 << "A8";
    // The qualified reference names Sheet1 and moves even though the host is Sheet2. The bare A8
    // belongs to Sheet2 and stays.
    QTest::newRow("named sheet from elsewhere") << "Sheet1!A8+A8" << "Sheet2" << 5 << 2 << "Sheet1!A10+A8";
    QTest::newRow("sheet names ignore case") << "SHEET1!A8" << "Sheet2" << 5 << 2 << "SHEET1!A10";
    QTest::newRow("other named sheet") << "Sheet2!A8" << "Sheet1" << 5 << 2 << "Sheet2!A8";
    // The host "x" is no sheet in play, so only the quoted reference to Sheet1 moves.
    QTest::newRow("quoted sheet") << "'Sheet1'!B9" << "x" << 5 << 1 << "'Sheet1'!B10";
    QTest::newRow("text literal untouched") << "\"A8\"&A8" << "Sheet1" << 5 << 1 << "\"A8\"&A9";
    QTest::newRow("function name like a cell") << "LOG10(A8)" << "Sheet1" << 5 << 1 << "LOG10(A9)";
    // The host is empty, so only the qualified whole-row range moves. Its start, row 4, lies above
    // row 5 and stays; its end moves from 6 to 8.
    QTest::newRow("whole rows") << "Sheet1!$4:$6" << "" << 5 << 2 << "Sheet1!$4:$8";
    QTest::newRow("whole columns stay") << "SUM(A:A)" << "Sheet1" << 1 << 2 << "SUM(A:A)";
    QTest::newRow("exponent is no reference") << "1E+5+A8" << "Sheet1" << 5 << 1 << "1E+5+A9";
    QTest::newRow("error literal") << "#REF!+A8" << "Sheet1" << 5 << 1 << "#REF!+A9";
    // ABCD1 would move if it were read as a cell on row 1, so this row expects it to be left as a
    // name.
    QTest::newRow("name is no reference") << "TRUE+Print_Area+ABCD1" << "Sheet1" << 1 << 1 << "TRUE+Print_Area+ABCD1";
    // The last row of a sheet pushed down by one has no place left, so the whole reference becomes
    // #REF!.
    QTest::newRow("pushed off the sheet") << "A1048576" << "Sheet1" << 5 << 1 << "#REF!";
    QTest::newRow("japanese sheet unquoted") << "一般会計!C5" << "Sheet1" << 5 << 1 << "一般会計!C5";
    QTest::newRow("subtotal") << "SUBTOTAL(9,C6:C8)" << "Sheet1" << 7 << 2 << "SUBTOTAL(9,C6:C10)";
    // A reference into another book keeps its row even though its sheet is named Sheet1.
    QTest::newRow("external book untouched") << "[1]Sheet1!A8" << "Sheet1" << 5 << 1 << "[1]Sheet1!A8";
}

// The formula is parsed once, rewritten in place, and read back through text().
void TestFormula::insertRows()
{
    QFETCH(QString, formula);
    QFETCH(QString, host);
    QFETCH(int, at);
    QFETCH(int, count);
    QFETCH(QString, expected);
    FormulaText f(formula.toStdString());
    // The arguments are, in order: the host sheet, the sheet receiving the rows, the first
    // inserted row, and the count.
    f.insertRows(host.toStdString(), "Sheet1", at, count);
    QCOMPARE(QString::fromStdString(f.text()), expected);
}

// Shifting moves every relative row by delta, whatever its sheet. A row marked with $ keeps its
// number.
void TestFormula::shiftRows_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative rows follow") << "G7+E8-F8" << 1 << "G8+E9-F9";
    QTest::newRow("anchored rows stay") << "$G$5+SUM($E$6:E8)" << 3 << "$G$5+SUM($E$6:E11)";
    QTest::newRow("anchored column, relative row") << "$C8*C$1" << 2 << "$C10*C$1";
    QTest::newRow("other sheet follows too") << "Sheet2!B3" << 2 << "Sheet2!B5";
    // A1 moved up by one would reach row 0, so it becomes #REF!, while B2 becomes B1.
    QTest::newRow("off the top") << "A1+B2" << -1 << "#REF!+B1";
    QTest::newRow("no references") << "1+2" << 5 << "1+2";
}

// The const shiftedText and the in-place shiftRows are both checked, so the two paths must give
// the same text.
void TestFormula::shiftRows()
{
    QFETCH(QString, formula);
    QFETCH(int, delta);
    QFETCH(QString, expected);
    const FormulaText f(formula.toStdString());
    QCOMPARE(QString::fromStdString(f.shiftedText(delta)), expected);
    FormulaText g(formula.toStdString());
    g.shiftRows(delta);
    QCOMPARE(QString::fromStdString(g.text()), expected);
}

void TestFormula::renameSheet_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("expected");
    // Only the exact name Sheet1 is renamed, so Sheet10 stays. The new Japanese name comes out
    // quoted in both references.
    QTest::newRow("plain to japanese") << "Sheet1!A1+'Sheet1'!B2+Sheet10!A1" << "一般会計"
                                       << "'一般会計'!A1+'一般会計'!B2+Sheet10!A1";
    // The lowercase sheet1 still matches. The blank in the new name makes the quotes necessary.
    QTest::newRow("name with blank") << "sheet1!$4:$4" << "My Sheet" << "'My Sheet'!$4:$4";
    // An apostrophe inside a quoted sheet name is written twice.
    QTest::newRow("apostrophe doubled") << "Sheet1!A1" << "It's" << "'It''s'!A1";
    QTest::newRow("name that reads as a cell") << "Sheet1!A1" << "AB12" << "'AB12'!A1";
    // A plain new name is written bare, and the quotes of the old one are dropped.
    QTest::newRow("plain name bare") << "'Sheet1'!A1" << "Totals" << "Totals!A1";
}

void TestFormula::renameSheet()
{
    QFETCH(QString, formula);
    QFETCH(QString, newName);
    QFETCH(QString, expected);
    FormulaText f(formula.toStdString());
    f.renameSheet("Sheet1", newName.toStdString());
    QCOMPARE(QString::fromStdString(f.text()), expected);
}

void TestFormula::rangeLists()
{
    // Inserting 3 rows at row 8 in a space-separated list: A2:G2 stays, B8:C9 becomes B11:C12, and
    // A10 becomes A13.
    QCOMPARE(QString::fromStdString(rangeListAfterInsert("A2:G2 B8:C9 A10", 8, 3)), QString("A2:G2 B11:C12 A13"));
    QCOMPARE(QString::fromStdString(rangeListShifted("B8:C9", -2)), QString("B6:C7"));
}

QTEST_GUILESS_MAIN(TestFormula)
#include "tst_formula.moc"
