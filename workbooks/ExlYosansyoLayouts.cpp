/*
 * Sets up the budget statement kinds built on TExlYosansyoModule. Each constructor picks the
 * template name, and the first two also pick their line and total queries. SetLayout fills the
 * shared row layout through SetBudgetRows and chooses which amount columns feed the two amount
 * fields and the comparison formula. WriteCarryForward and WriteSection (or FillSection) decide
 * which columns the carry-forward row and the detail rows use. The base FillBook calls SetLayout
 * before any division is written, so these fields are set before the first row is placed.
 */
#include "workbooks/ExlYosansyoLayouts.h"

#include "workbooks/StatementQueries.h"

namespace tsubomi {

namespace {

// True only when kind equals one of the literals exactly; an empty list gives false.
bool isOneOf(const QString& kind, std::initializer_list<const char16_t*> kinds)
{
    for (const char16_t* k : kinds) {
        if (kind == QStringView(k))
            return true;
    }
    return false;
}

} // namespace

// ---- 簡易予算書

TExlYosansyoModule1::TExlYosansyoModule1()
{
    Templatemei = QStringLiteral("簡易予算書");
    // The second condition of each pair goes into SQLDataSet1A and SQLDataSet2A, which lineQuery
    // and totalQuery read while zero printing is off.
    setQueries(statementsql::budgetLines(), statementsql::budgetTotals(), statementsql::oneColumn(),
               statementsql::oneColumnWithoutZero());
}

void TExlYosansyoModule1::SetLayout()
{
    // Six columns, A to F; all other layout rows are the ones every kind shares.
    SetBudgetRows(*this, 6);
    TaisyoField = QStringLiteral("YOSAN");
    // Only the budget is printed, so both amount fields name YOSAN and the comparison fields are
    // cleared; this class calls no ComparisonFormula.
    HikakuField.clear();
    ZennenField.clear();
    KingakuField1 = KingakuField2 = QStringLiteral("YOSAN");
    HikakuRetsu.clear();
}

bool TExlYosansyoModule1::WriteCarryForward(int row, int index)
{
    const QVariant p = amount(index, TaisyoField);
    // A zero or null amount returns false, and FillSheet then hides the carry-forward row and the
    // expense end row below it.
    if (p.toLongLong() == 0)
        return false;
    putText(row, 1, CyukanSimebi.isEmpty() ? Kamokumei(index) : QStringLiteral("次月繰越金"));
    Sheet->setValue(row, 2, NumberCell(p));
    putText(row, 3, text(index, "TEKIYO"));
    return true;
}

void TExlYosansyoModule1::WriteSection(const View& view, Section section)
{
    // The income or expense block starts at its fixed row plus Offset() for the division being
    // written.
    const int k = (section == Section::Income ? SyunyuKaisigyo : SisyutsuKaisigyo) + Offset();
    KaisiGyo = k;
    EnsureDetailRows(view.size());
    // Six columns to match Syuryoretsu, of which only A to C are filled here: item name, amount
    // and description.
    xlsx::CellArray values(view.size(), 6);
    for (int i = 0; i < view.size(); ++i) {
        values.at(i, 0) = TextCell(Kamokumei(view[i]));
        values.at(i, 1) = NumberCell(amount(view[i], TaisyoField));
        values.at(i, 2) = TextCell(text(view[i], "TEKIYO"));
    }
    WriteBlock(k, 1, values);
}

// ---- 予算書５, ６

TExlYosansyoModule5::TExlYosansyoModule5()
{
    Templatemei = QStringLiteral("予算書５");
    setQueries(statementsql::budgetLines(), statementsql::budgetTotals(), statementsql::oneColumn(),
               statementsql::oneColumnWithoutZero());
}

void TExlYosansyoModule5::SetLayout()
{
    // Seven columns, which the one-amount FillItemisedSection fills as category, item, amount and
    // description.
    SetBudgetRows(*this, 7);
    TaisyoField = QStringLiteral("YOSAN");
    HikakuField.clear();
    ZennenField.clear();
    KingakuField1 = KingakuField2 = QStringLiteral("YOSAN");
    HikakuRetsu.clear();
}

bool TExlYosansyoModule5::ReservesSubtotalRows() const
{
    // True only after Templatemei has been changed from the constructor's 予算書５ to 予算書６.
    return Templatemei == QStringLiteral("予算書６");
}

void TExlYosansyoModule5::FillSection(const View& view, Section section)
{
    FillItemisedSection(view, section, false, !SkipsSubtotalRows());
}

bool TExlYosansyoModule5::WriteCarryForward(int row, int index)
{
    const QVariant p = amount(index, TaisyoField);
    if (p.toLongLong() == 0)
        return false;
    putText(row, 1, CyukanSimebi.isEmpty() ? Kamokumei(index) : QStringLiteral("次月繰越金"));
    // Here the amount goes to column C and the description to D, leaving B to the item column of
    // the detail rows.
    Sheet->setValue(row, 3, NumberCell(p));
    putText(row, 4, text(index, "TEKIYO"));
    return true;
}

// ---- 予算書７–１４

TExlYosansyoModule7::TExlYosansyoModule7()
{
    // The base constructor's two-column queries stay in place.
    Templatemei = QStringLiteral("予算書７");
}

void TExlYosansyoModule7::SetLayout()
{
    SetBudgetRows(*this, 9);
    TaisyoField = QStringLiteral("YOSAN");
    // 予算書７–１０ compare this year's budget (C) with last year's figure (D); 予算書１１–１４ put
    // last year's figure first. The figure is last year's settlement for ７, ８, １１, １２ and last
    // year's budget for the others.
    const bool lastYearsBudget = isOneOf(Templatemei, {u"予算書９", u"予算書１０", u"予算書１３", u"予算書１４"});
    const bool comparisonFirst = isOneOf(Templatemei, {u"予算書１１", u"予算書１２", u"予算書１３", u"予算書１４"});
    ZennenField = lastYearsBudget ? QStringLiteral("ZENNEN_YOSAN") : QStringLiteral("KESSAN");
    HikakuField = lastYearsBudget ? QStringLiteral("ZENNEN_YOSAN") : QStringLiteral("ZENNEN_KESSAN");
    KingakuField1 = comparisonFirst ? ZennenField : QStringLiteral("YOSAN");
    KingakuField2 = comparisonFirst ? QStringLiteral("YOSAN") : ZennenField;
    // For example, 予算書１３ sets both flags: C gets ZENNEN_YOSAN, D gets YOSAN, and column E computes
    // =D−C.
    HikakuRetsu = comparisonFirst ? QStringLiteral("DC") : QStringLiteral("CD");
}

bool TExlYosansyoModule7::ReservesSubtotalRows() const
{
    return isOneOf(Templatemei, {u"予算書８", u"予算書１０", u"予算書１２", u"予算書１４"});
}

void TExlYosansyoModule7::FillSection(const View& view, Section section)
{
    FillItemisedSection(view, section, true, !SkipsSubtotalRows());
}

bool TExlYosansyoModule7::WriteCarryForward(int row, int index)
{
    const QVariant p = amount(index, KingakuField1);
    const QVariant q = amount(index, KingakuField2);
    // The row is dropped only when both amounts are zero; one non-zero amount is enough to print
    // it.
    if (p.toLongLong() == 0 && q.toLongLong() == 0)
        return false;
    putText(row, 1, CyukanSimebi.isEmpty() ? Kamokumei(index) : QStringLiteral("次月繰越金"));
    Sheet->setValue(row, 3, NumberCell(p));
    Sheet->setValue(row, 4, NumberCell(q));
    // The difference goes to column E, following the HikakuRetsu that SetLayout chose.
    Sheet->setValue(row, 5, xlsx::CellValue::formula(ComparisonFormula(row)));
    putText(row, 6, text(index, "TEKIYO"));
    return true;
}

} // namespace tsubomi
