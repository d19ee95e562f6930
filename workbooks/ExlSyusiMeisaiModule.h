#pragma once

#include "workbooks/TsubomiExcelBaseModule.h"

#include <QHash>
#include <QVector>

namespace tsubomi {

/// The income/expense detail book (収支明細書) of one fiscal year: one sheet per accounting
/// division, the ledger lines of a period in date order under the balance carried into the
/// period. It reads the work rows the ledger screen wrote under its run stamp, saved or not.
///
/// The ledger screen runs it so:
///     TExlSyusiMeisaiModule m;
///     m.Nendo = year; m.Jikoku = its Jikoku;
///     m.setKaisibi(from); m.setSyuryobi(to);           // "yyyymmdd", empty = the year's first / last day
///     m.SiteiKamoku = item; m.TaisyoKubun = division;  // or 0 and -1 without an item filter
///     m.Execute();                                     // raises TsubomiError with the message to show
class TExlSyusiMeisaiModule : public TTsubomiExcelBaseModule
{
public:
    TExlSyusiMeisaiModule();
    ~TExlSyusiMeisaiModule() override;

    /// First and last date of the period, "yyyymmdd"; trailing blanks are cut. Empty means the
    /// first (last) day of the fiscal year.
    const QString& Kaisibi() const { return m_kaisibi; }
    void setKaisibi(const QString& date);
    const QString& Syuryobi() const { return m_syuryobi; }
    void setSyuryobi(const QString& date);
    /// Item (KAMOKU code) filter; 0 = every item.
    int SiteiKamoku = 0;
    /// With an item filter, the one division to write; -1 = every division.
    int TaisyoKubun = -1;

    QString Kisyubi;
    QString Kimatsubi;

    std::unique_ptr<QueryDataSet> KamokuSQL;
    std::unique_ptr<QueryDataSet> KurikosiSQL;
    std::unique_ptr<QueryDataSet> ZandakaSQL;
    std::unique_ptr<QueryDataSet> KaikeiKubunSQL;

    void FillBook() override;
    void FillSheet() override;
    virtual void PrepareSheets();

private:
    struct Division {
        int code;
        QString name;
    };
    struct Item {
        QString name;
        int side;
    };
    void readItems();

    QString m_kaisibi;
    QString m_syuryobi;
    QString m_first; // the period, filled in
    QString m_last;
    QVector<Division> m_divisions; // to write
    int m_divisionsInYear = 0;
    QHash<int, Item> m_items;
    bool m_itemsRead = false;
    qint64 m_openingBalance = 0;
    QVector<int> m_lines; // rows of SQLDataSet1 kept for the sheet
};

} // namespace tsubomi
