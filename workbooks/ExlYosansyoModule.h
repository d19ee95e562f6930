#pragma once

#include "workbooks/TsubomiExcelBaseModule.h"

#include <QHash>
#include <QVector>

#include <memory>

namespace tsubomi {

class DataSet;

/// A budget statement (予算書) of one fiscal year from the budget lines the budget screen wrote
/// under its run stamp, and the base of every statement module: the kind names the template
/// ("Template/" + kind + ".xltx"); the run, the division blocks, the period text, the header and
/// the zero-amount choice are shared by the budget and settlement layouts. This class writes the
/// two-column layout of 予算書１–４.
///
/// The statement selection runs it so:
///     m.Nendo = year; m.Jikoku = the screen's Jikoku; m.NendoDS = &the screen's fiscal-year row;
///     m.CyukanSimebi = closing date text (settlements only); m.Templatemei = kind;
///     m.setZeroPrint(!box ticked); m.Execute();   // raises TsubomiError with the message to show
///
/// The sheet "Sheet1" of a template holds the header cells in row 1, one division block in rows
/// SyunyuTitlegyo..CopySyuryogyo (title, income lines from SyunyuKaisigyo, expense lines from
/// SisyutsuKaisigyo, the carry-forward row JikiKurikosigyo and the end of the expense part
/// SisyutsuSyuryogyo) and the comment rows below it. Every other division's block is a copy of the
/// unwritten block inserted right below it, made before the general account is written in place,
/// so that the blocks read in ascending code order from the top.
class TExlYosansyoModule : public TTsubomiExcelBaseModule
{
public:
    TExlYosansyoModule();
    ~TExlYosansyoModule() override;

    /// Statement kind: names the template.
    QString Templatemei;
    /// The caller's fiscal-year row, unsaved texts included (not owned). Without one, the saved
    /// row of the year is read.
    DataSet* NendoDS = nullptr;
    /// Closing-date text of an intermediate settlement; empty for budgets and year-end settlements.
    QString CyukanSimebi;
    /// The period, "start～end" in half-width characters without blanks; built by Execute.
    QString KaikeiKikan;

    // Layout, set by SetLayout for the kind.
    QString TaisyoField;   ///< column of the statement's own amount
    QString HikakuField;   ///< column of the comparison amount (may be empty)
    QString ZennenField;   ///< previous-year column of the kind
    QString KingakuField1; ///< first amount column written
    QString KingakuField2; ///< second amount column written
    QString HikakuRetsu;   ///< two column letters: the difference is the first minus the second
    int SyunyuTitlegyo = 4;
    int SyunyuKaisigyo = 6;
    int SisyutsuKaisigyo = 13;
    int JikiKurikosigyo = 17;
    int SisyutsuSyuryogyo = 18;
    int CopySyuryogyo = 19;
    int TokubetsuKaikeiOffset = 16;

    /// Lines: every line with an amount (SQLDataSet1), or only lines with an amount other than 0
    /// (SQLDataSet1A); the same for the category totals (SQLDataSet2, SQLDataSet2A).
    std::unique_ptr<QueryDataSet> SQLDataSet1A;
    std::unique_ptr<QueryDataSet> SQLDataSet2;
    std::unique_ptr<QueryDataSet> SQLDataSet2A;
    std::unique_ptr<QueryDataSet> KamokuSQL;
    std::unique_ptr<QueryDataSet> BunruiSQL;
    std::unique_ptr<QueryDataSet> KaikeiKubunSQL;

    /// Whether items with zero amounts are printed.
    bool ZeroPrint() const { return m_zeroPrint; }
    virtual void setZeroPrint(bool print);

    void Execute() override;
    void FillBook() override;
    void FillSheet() override;
    /// Puts the kind's amount columns in place of ":TaisyoField" and ":HikakuField", then binds.
    void BindParams(QueryDataSet& query) override;
    /// Hides the template's surplus detail rows for fewer lines than it has, grows it for more.
    void EnsureDetailRows(int n) override;

    virtual void SetLayout();
    /// Inserts a copy of the unwritten division block right below it.
    virtual void CopyDivisionBlock();
    virtual void WriteHeader();
    virtual void WriteComments();
    /// The difference of the two amount columns on a sheet row, as a formula.
    virtual QString ComparisonFormula(int row);

    /// A date of the fiscal-year row as printed: [era name] year 年 month 月 day 日 with full-width
    /// numbers, the era's when eraStyle is 1.
    static QString StatementDate(int date, int eraStyle);
    /// The period text of a year from its first and last day (or an intermediate closing text).
    static QString PeriodText(int kisyubi, int kimatsubi, int eraStyle, const QString& cyukanSimebi);
    /// Raises "帳票種別[kind]が正しくありません。" for a kind that could not name a template file
    /// in the template folder.
    static void CheckKindName(const QString& kind);

protected:
    /// One section of a division's lines, as row indexes of the line query in its order.
    using View = QVector<int>;
    enum class Section { Income, Expense };

    /// The line and category-total query texts of a layout; each carries "{condition}" where the
    /// condition on the amounts goes (every line with an amount, or none whose amounts are 0).
    void setQueries(const QString& lineSql, const QString& totalSql, const QString& condition,
                    const QString& zeroCondition);

    /// The line and category-total queries the zero-amount choice selects.
    QueryDataSet& lineQuery() const;
    QueryDataSet& totalQuery() const;

    /// Rows between the block of the general account and that of the division being written.
    int Offset() const { return KaikeiKubun != 0 ? TokubetsuKaikeiOffset : 0; }
    /// The carry-forward row of the division; false when it is hidden instead.
    virtual bool WriteCarryForward(int row, int line);
    /// Writes one section's lines from their first sheet row.
    virtual void WriteSection(const View& view, Section section);

    // The current division's lines and category totals (valid inside FillSheet).
    const Row& line(int index) const;
    QVariant amount(int index, const QString& field) const;
    QString text(int index, const char* field) const;
    int number(int index, const char* field) const;
    QString Kamokumei(int index) const;
    QString Bunruimei(int index) const;
    /// The category-total row of a category, or -1.
    int categoryTotal(int bunrui) const;
    QVariant categoryAmount(int totalRow, const QString& field) const;
    int categoryCount(int totalRow) const;

    /// The text of a column of the fiscal-year row ("" when null).
    QString nendoText(const char* field) const;
    int nendoNumber(const char* field) const;
    /// The era name and era year of a date as printed in a header, or the year in full-width
    /// digits when the year is kept in the western calendar.
    QString headerYear(int date, bool fullWidthWestern) const;

    /// The column of the officer's title on the comment rows (the name follows it).
    virtual int OfficerColumn() const { return 6; }

    /// The itemised layouts: a category's name on its first line, the item's name beside it
    /// (none when a category of one item bears the item's name), the amounts, and with
    /// `subtotals` a subtotal row after each category of two or more lines.
    void FillItemisedSection(const View& view, Section section, bool twoAmounts, bool subtotals);

    /// Writes a text cell; an empty text empties the cell.
    void putText(int row, int column, const QString& text);

    int m_divisionCount = 0;
    View m_income;
    View m_expense;
    View m_carry;

private:
    bool m_zeroPrint = true;
    QHash<const QueryDataSet*, QString> m_rawSql;
    QHash<int, QString> m_items;
    QHash<int, QString> m_categories;
    QHash<int, int> m_totalRows;
};

/// The rows of a budget block and the detail area's shape, shared by every budget layout.
void SetBudgetRows(TExlYosansyoModule& m, int lastColumn);

/// A column name about to be put into a query text: only the amount columns of the work tables
/// pass, any other name raises TsubomiError.
QString CheckedAmountColumn(const QString& column);

} // namespace tsubomi
