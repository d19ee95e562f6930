#pragma once

#include "workbooks/TsubomiExcelBaseModule.h"

#include <QDate>
#include <QVector>

namespace tsubomi {

/// The monthly totals book (月別集計表) of one fiscal year: one sheet per accounting division, one
/// line per item with its twelve monthly sums, the statement items by income and expense and, in a
/// block of their own, the items outside the statements with their carried balances. Every line
/// of the division in the ledger screen's work rows counts, saved or not.
///
/// The ledger screen runs it so:
///     TExlTsukibetsuSyukeiModule m;
///     m.Nendo = year; m.Jikoku = its Jikoku;
///     m.Execute();   // raises TsubomiError with the message to show
class TExlTsukibetsuSyukeiModule : public TTsubomiExcelBaseModule
{
public:
    TExlTsukibetsuSyukeiModule();
    ~TExlTsukibetsuSyukeiModule() override;

    QString Kisyubi;
    QString Kimatsubi;
    /// The creation date printed in O3 (today unless a test sets another).
    QDate Sakuseibi;

    // The month of a line: its date as year * 12 + month (+1 after the closing day Simebi),
    // less KaisiNen * 12 + Syuryozuki, plus 12 when Syuryozuki2 is 12.
    int Simebi = 31;
    int KaisiNen = 0;
    int Syuryozuki = 0;
    int Syuryozuki2 = 0;

    std::unique_ptr<QueryDataSet> SQLDataSet2;
    std::unique_ptr<QueryDataSet> KurikosiSQL;
    std::unique_ptr<QueryDataSet> KaikeiKubunSQL;

    /// The month parameters for a year from `kisyubi` to `kimatsubi` ("yyyymmdd").
    void SetMonthParameters(const QString& kisyubi, const QString& kimatsubi);

    void FillBook() override;
    void FillSheet() override;
    virtual void PrepareSheets();

private:
    struct Division {
        int code;
        QString name;
    };
    void bindMonths(QueryDataSet& query);
    QVector<int> rowsOfSide(QueryDataSet& query, int side) const;
    void writeStatementSection(int firstRow, const QVector<int>& rows);
    void writeOtherSection(int firstRow, const QVector<int>& rows);

    QVector<Division> m_divisions;
    qint64 m_openingBalance = 0;
};

} // namespace tsubomi
