#pragma once

#include "statements/KessanNyuryokuForm.h"

class QLineEdit;

namespace tsubomi {

/// "中間決算書データ入力": the settlement of a fiscal year with the actuals counted up to a closing
/// date inside the year. One per closing date, each with its own order, remarks and signature
/// texts kept in a header row copied from the fiscal year's row; the next-year line is the
/// balance carried to the next month.
class TCyukanKessanNyuryokuForm : public TKessanNyuryokuForm
{
    Q_OBJECT

public:
    explicit TCyukanKessanNyuryokuForm(QWidget* parent = nullptr);
    ~TCyukanKessanNyuryokuForm() override;

    QLabel* Label3;
    /// The closing date's month and day, "99月99日".
    QLineEdit* MaskEdit1;
    /// The fiscal year's row, read when "入力(表示)" is pressed.
    std::unique_ptr<QueryDataSet> NendoYearSQL;
    std::unique_ptr<QueryDataSet> HeaderDeleteSQL;

    void NyuryokuBtnEnter() override;
    void EnterSelectState() override;
    void EnterEditState() override;
    void ApplyChanges() override;
    void SetStandardParams(QueryDataSet& query) override;
    void ExcelBtnClick() override;

    /// The closing date "yyyymmdd" from a month-and-day text (a blank counts as 0): in the year of
    /// the fiscal year's first day, or in the next one when it comes before that day; empty for a
    /// blank text.
    QString ClosingDateFromText(const QString& text) const;
    /// Appends the header row in memory, copied column by column from the fiscal year's row.
    void CreateHeaderFromYear();
    /// The field's value: month and day, four characters, a blank for each empty position.
    QString closingDateFieldText() const;
    QString closingDate() const { return ClosingDateFromText(closingDateFieldText()); }
    /// The closing date handed to the statement: the statement date without its blanks, or the
    /// closing date's own date text when the user blanked it.
    QString CyukanSimebi() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void openSignatureRow() override;
    void fillSignatureTexts() override;

private:
    QString m_kisyubi;
    QString m_kimatsubi;
};

} // namespace tsubomi
