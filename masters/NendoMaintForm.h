#pragma once

#include "foundation/ui/EntryForm.h"

#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;

namespace tsubomi
{

/// "年度別基礎データ設定": the NENDO row of one fiscal year (period, officers, year style of the
/// printed forms, statement texts), with a copy of the previous year that advances the dates and
/// the year numbers inside the statement texts.
class TNendoMaintForm : public TTsubomiBaseForm2
{
    Q_OBJECT

public:
    explicit TNendoMaintForm(QWidget* parent = nullptr);
    ~TNendoMaintForm() override;

    static const QString kMainSql;
    static const QString kZennenSql;
    static const QString kYosanCheckSql;

    /// The previous year's row, run with the selected year - 1.
    std::unique_ptr<QueryDataSet> ZennenSQL;
    /// First budget line of the selected year: whether a budget exists.
    std::unique_ptr<QueryDataSet> YosanCheckSQL;

    QGroupBox* GroupBox2;
    QGroupBox* GroupBox3;
    DBEdit* KI;
    DBEdit* KISYUBI;
    DBEdit* KIMATSUBI;
    DBEdit* YUBIN;
    DBEdit* JYUSYO;
    DBEdit* TEL;
    DBEdit* FAX;
    DBEdit* YAKUSYOKU;
    DBEdit* DAIHYOSYA;
    DBEdit* KAIKEI_YAKUSYOKU;
    DBEdit* KAIKEI1;
    DBEdit* KAIKEI2;
    DBEdit* KANSA_YAKUSYOKU;
    DBEdit* KANSA1;
    DBEdit* KANSA2;
    DBRadioGroup* DBRadioGroup1;
    QPushButton* InportBtn;

    // Framework hooks this window changes.
    void EnterSelectState() override;
    void EnterEditState() override;
    void PostPending() override;
    void SaveData() override;

    // Handlers.
    void ClientDataSet1NewRecord(ClientDataSet& ds);
    void ClientDataSet1KISYUBISetText(DataSet& ds, const QString& text);
    void InportBtnClick();

    /// Advances the year inside a statement text copied from the previous year. previousYear is
    /// the fiscal year the text belongs to, nengoKubun that year's style (0 western, otherwise
    /// era) and newKisyubi the new year's first day, whose month and day choose the era. A text
    /// whose year cannot be found as described is returned unchanged.
    static QString RenewYearLabel(int previousYear, const QString& text, int nengoKubun, const QString& newKisyubi);

    /// The last day of a year that starts on the given yyyymmdd date: the day before the same
    /// calendar day one year later, as 8 digits.
    static QString PeriodEndFor(int firstDay);
    /// A yyyymmdd number as the 8-digit text of the date columns.
    static QString DateText(int date);
    /// Date line with the year only, "令和 ５ 年    月    日". In western style (nengoKubun 0) the
    /// era name is empty and westernYear is written instead of the date's year.
    static QString YearOnlyDateLine(int date, int nengoKubun, int westernYear);
    /// Full date line, "令和 ６ 年 ３ 月 ３１ 日" (western: " ２０２４ 年 ３ 月 ３１ 日").
    static QString FullDateLine(int date, int nengoKubun);

private:
    /// Checks one date column of the posted row; moves the focus to box and raises on failure.
    void checkDateColumn(const QString& field, DBEdit* box);
    /// Fills the row being edited from the previous year's row in ZennenSQL.
    void copyPreviousYear();
    /// Stores text in a string column, cut to the column's length.
    void setFittedText(const QString& field, const QString& text);
};

} // namespace tsubomi
