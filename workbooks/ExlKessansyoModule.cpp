/*
 * Turns the budget statement layouts into settlement statements. TKessansyoParts<Layout> sits on a
 * budget layout: SetSettlementRows takes the layout's budget rows and then switches the copied
 * row, the special account offset and the target field to the settlement ones; WriteHeader adds
 * the report year before the layout's own header; WriteComments fills the audit and signature
 * blocks. Each concrete module sets its default template name and queries in its constructor, and
 * in SetLayout picks the amount fields and comparison columns by comparing Templatemei against its
 * sibling templates.
 */
#include "workbooks/ExlKessansyoModule.h"

#include "foundation/text/DateUtil.h"
#include "workbooks/StatementQueries.h"

namespace tsubomi {

// SetBudgetRows runs first so the assignments below override its values; the previous-year field
// is cleared.
template <class Layout>
void TKessansyoParts<Layout>::SetSettlementRows(int lastColumn)
{
    SetBudgetRows(*this, lastColumn);
    this->CopySyuryogyo = 21;
    this->TokubetsuKaikeiOffset = 18;
    this->TaisyoField = QStringLiteral("KESSAN");
    this->ZennenField.clear();
}

template <class Layout>
void TKessansyoParts<Layout>::WriteHeader()
{
    // The report is made the day after the year ends.
    const int reportDay = NextDay(this->nendoNumber("KIMATSUBI"));
    this->putText(1, ReportYearColumn(), this->headerYear(reportDay, true) + QStringLiteral("年"));
    if (!this->CyukanSimebi.isEmpty())
        this->putText(1, ReportYearColumn() + 1, QStringLiteral("中間"));
    Layout::WriteHeader();
}

// Copying row r and inserting the copy at r leaves two identical rows, r and r+1; everything from
// r down moves one row, while rows above r stay put.
template <class Layout>
void TKessansyoParts<Layout>::DuplicateRow(int r)
{
    xlsx::Worksheet& s = *this->Sheet;
    s.rows(r, r).copyRows();
    s.rows(r, r).select();
    s.rows(r, r).insertCopiedRows();
}

template <class Layout>
void TKessansyoParts<Layout>::WriteComments()
{
    // From the bottom up: a repeated row moves only what is already written below it.
    const int t = TitleColumn();
    // Written before any duplication, so it moves down with the rows and ends two rows below the
    // last auditor row.
    this->putText(KansaSyomeigyo + 2, 1, this->nendoText("KESSAN_BIKOU"));

    this->putText(KansaSyomeigyo, t, this->nendoText("KANSA_YAKUSYOKU"));
    QStringList auditors;
    if (this->nendoNumber("KANSA_SYOMEI_KUBUN1") == 1)
        auditors << this->nendoText("KANSA1");
    if (this->nendoNumber("KANSA_SYOMEI_KUBUN2") == 1)
        auditors << this->nendoText("KANSA2");
    // Only two auditors need a second row; with one the template row is enough, and with none only
    // the title, comment and date are written.
    if (auditors.size() == 2)
        DuplicateRow(KansaSyomeigyo);
    for (int i = 0; i < auditors.size(); ++i)
        this->putText(KansaSyomeigyo + i, t + 1, auditors[i]);
    // Rows above KansaSyomeigyo don't move when it is duplicated, so the comment above it can be
    // written afterwards.
    this->putText(KansaSyomeigyo - 1, 1, this->nendoText("KANSA_COMMENT"));
    // The date goes on the first auditor row only.
    this->putText(KansaSyomeigyo, 2, this->nendoText("KANSA_HIZUKE"));

    QVector<QPair<QString, QString>> signers;
    if (this->nendoNumber("KESSAN_SYOMEI_KUBUN1") == 1)
        signers.append({this->nendoText("YAKUSYOKU"), this->nendoText("DAIHYOSYA")});
    if (this->nendoNumber("KESSAN_SYOMEI_KUBUN2") == 1)
        signers.append({this->nendoText("KAIKEI_YAKUSYOKU"), this->nendoText("KAIKEI1")});
    if (this->nendoNumber("KESSAN_SYOMEI_KUBUN3") == 1)
        signers.append({this->nendoText("KAIKEI_YAKUSYOKU"), this->nendoText("KAIKEI2")});
    // n signers need n-1 extra rows; zero or one signer adds none.
    for (int i = 1; i < signers.size(); ++i)
        DuplicateRow(KaikeiSyomeigyo);
    for (int i = 0; i < signers.size(); ++i) {
        this->putText(KaikeiSyomeigyo + i, t, signers[i].first);
        this->putText(KaikeiSyomeigyo + i, t + 1, signers[i].second);
    }
    this->putText(KaikeiSyomeigyo - 1, 1, this->nendoText("KESSAN_COMMENT"));
    // The date and signature text go on the first signer row only.
    this->putText(KaikeiSyomeigyo, 2, this->nendoText("KESSAN_HIZUKE"));
    this->putText(KaikeiSyomeigyo, 3, this->nendoText("KESSAN_SYOMEI"));
}

// ---- 決算書１, ２

TExlKessansyoModule::TExlKessansyoModule()
{
    // The default template; SetLayout also recognises 決算書２ when Templatemei is set to it before
    // the run.
    Templatemei = QStringLiteral("決算書１");
    setQueries(statementsql::settlementLines(), statementsql::settlementTotals(), statementsql::twoColumn(),
               statementsql::twoColumnWithoutZero());
}

void TExlKessansyoModule::SetLayout()
{
    // Each module passes its own last column; the settlement values then replace the budget ones.
    SetSettlementRows(8);
    HikakuField = QStringLiteral("YOSAN");
    // 決算書１: budget (B), actual (C), actual minus budget; 決算書２ the other way round.
    if (Templatemei == QStringLiteral("決算書２")) {
        KingakuField1 = QStringLiteral("KESSAN");
        KingakuField2 = QStringLiteral("YOSAN");
        HikakuRetsu = QStringLiteral("BC");
    } else {
        KingakuField1 = QStringLiteral("YOSAN");
        KingakuField2 = QStringLiteral("KESSAN");
        HikakuRetsu = QStringLiteral("CB");
    }
}

// ---- 簡易決算書

TExlKessansyoModule1::TExlKessansyoModule1()
{
    Templatemei = QStringLiteral("簡易決算書");
    setQueries(statementsql::settlementLines(), statementsql::settlementTotals(), statementsql::oneColumn(),
               statementsql::oneColumnWithoutZero());
}

void TExlKessansyoModule1::SetLayout()
{
    SetSettlementRows(6);
    // One amount column: both amount fields read KESSAN and there is no comparison field or
    // columns.
    HikakuField.clear();
    KingakuField1 = KingakuField2 = QStringLiteral("KESSAN");
    HikakuRetsu.clear();
}

// ---- 決算書３, ４

TExlKessansyoModule3::TExlKessansyoModule3()
{
    Templatemei = QStringLiteral("決算書３");
    setQueries(statementsql::settlementLines(), statementsql::settlementTotals(), statementsql::oneColumn(),
               statementsql::oneColumnWithoutZero());
}

void TExlKessansyoModule3::SetLayout()
{
    SetSettlementRows(7);
    HikakuField.clear();
    KingakuField1 = KingakuField2 = QStringLiteral("KESSAN");
    HikakuRetsu.clear();
}

bool TExlKessansyoModule3::ReservesSubtotalRows() const
{
    // Only 決算書４ reserves subtotal rows; otherwise it shares 決算書３'s layout.
    return Templatemei == QStringLiteral("決算書４");
}

// ---- 決算書５–８

TExlKessansyoModule5::TExlKessansyoModule5()
{
    Templatemei = QStringLiteral("決算書５");
    setQueries(statementsql::settlementLines(), statementsql::settlementTotals(), statementsql::twoColumn(),
               statementsql::twoColumnWithoutZero());
}

void TExlKessansyoModule5::SetLayout()
{
    SetSettlementRows(9);
    HikakuField = QStringLiteral("YOSAN");
    // 決算書５, ６: budget (C), actual (D), actual minus budget; ７, ８ the actual first.
    if (Templatemei == QStringLiteral("決算書７") || Templatemei == QStringLiteral("決算書８")) {
        KingakuField1 = QStringLiteral("KESSAN");
        KingakuField2 = QStringLiteral("YOSAN");
        HikakuRetsu = QStringLiteral("CD");
    } else {
        KingakuField1 = QStringLiteral("YOSAN");
        KingakuField2 = QStringLiteral("KESSAN");
        HikakuRetsu = QStringLiteral("DC");
    }
}

bool TExlKessansyoModule5::ReservesSubtotalRows() const
{
    // 決算書６ and ８ reserve subtotal rows; ５ and ７ don't.
    return Templatemei == QStringLiteral("決算書６") || Templatemei == QStringLiteral("決算書８");
}

// The template's member definitions live only in this file, so these four layouts are the only
// ones it can be used with; any other would fail to link.
template class TKessansyoParts<TExlYosansyoModule>;
template class TKessansyoParts<TExlYosansyoModule1>;
template class TKessansyoParts<TExlYosansyoModule5>;
template class TKessansyoParts<TExlYosansyoModule7>;

} // namespace tsubomi
