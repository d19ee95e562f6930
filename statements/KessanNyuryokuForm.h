#pragma once

#include "statements/StatementFormBase.h"

class QGridLayout;

namespace tsubomi {

/// "決算書データ入力": the settlement of a fiscal year for every division. Each line's budget comes
/// from the saved budget and its actual from the ledger; the next-year line is income minus
/// expenditure. The user edits only remarks, order, which lines without amounts are left out, and
/// the signature texts; the saved lines hold order and remarks only.
class TKessanNyuryokuForm : public TStatementFormBase
{
    Q_OBJECT

public:
    explicit TKessanNyuryokuForm(QWidget* parent = nullptr);
    ~TKessanNyuryokuForm() override;

    static const QString kLinesSql;
    static const QString kLedgerSql;

    // The three views of the division shown.
    ClientDataSet* SyunyuClone;
    ClientDataSet* SisyutsuClone;    ///< the reserve (7000) included
    ClientDataSet* JikiKurikosiClone; ///< item 8000
    Total* GokeiClientDS1; ///< 収入合計
    Total* SyokeiClientDS; ///< 支出小計
    Total* GokeiClientDS2; ///< 支出合計
    /// Copies the saved order and remarks into the work table.
    std::unique_ptr<QueryDataSet> CopySQL;
    std::unique_ptr<QueryDataSet> YosanSQL;  ///< the year's budget
    std::unique_ptr<QueryDataSet> MeisaiSQL; ///< the ledger's sums per division and item
    std::unique_ptr<QueryDataSet> KurikosiSQL; ///< income and expenditure of each division's work lines
    std::unique_ptr<QueryDataSet> DeleteSQL; ///< the saved lines of the year go ...
    std::unique_ptr<QueryDataSet> InsertSQL; ///< ... and the work lines of every division take their place

    // Framework hooks replaced.
    void CloseDataSets() override;
    void LoadData() override;
    void ApplyChanges() override;

    // The screen's operations.
    /// Puts each budget line's amount into the work lines (item 100's also as its actual).
    virtual void LoadBudgetAmounts(ClientDataSet& view);
    /// Puts each item's ledger net into the work lines.
    virtual void LoadLedgerAmounts(ClientDataSet& view);
    /// Makes the next-year line of each division income minus expenditure.
    virtual void LoadCarryForward(ClientDataSet& view);
    void ShowDivision() override;
    /// Appends and posts a work line for an item of the item list, with its category data; raises
    /// "科目コード[...]が登録されていません。" for an item outside the list.
    void AppendWorkLine(int division, int item, ClientDataSet& view);
    void RefreshExpenseSubtotal();
    void RefreshIncomeTotal();
    void RefreshExpenseTotal();

    // Handlers.
    /// Only a line without amounts may go.
    void SyunyuCloneBeforeDelete(ClientDataSet& ds);
    /// "決算書": the lines being typed are posted, so that the statement is made from what is shown.
    virtual void ExcelBtnClick();

    /// Opens the settlement statement selection over a screen's work lines, with the closing date
    /// text of an intermediate settlement (empty for the year's). Set by the statement output.
    using StatementSelection = std::function<void(TKessanNyuryokuForm& screen, const QString& cyukanSimebi)>;
    static void setStatementSelection(StatementSelection open);

    List* rowButtonList() override;

protected:
    int expenditureItemLimit() const override { return 8000; }
    QString workTable() const override { return QStringLiteral("W_KESSAN"); }
    QStringList lineAmountFields() const override { return {QStringLiteral("YOSAN"), QStringLiteral("KESSAN")}; }
    /// Opens the row whose signature texts the screen edits (the fiscal-year row here).
    virtual void openSignatureRow();
    /// First load of the year: the comment, the statement and audit dates and the boxes.
    virtual void fillSignatureTexts();
    /// The texts and boxes shared with the intermediate settlement: organization, boxes ticked for
    /// the names filled in, the auditors' comment.
    void fillSignatureDefaults();
    /// era name + " " + year + " 年 " + month + " 月 " + day + " 日", digits full-width, no leading
    /// zeros; the era name only in era mode.
    QString statementDateText(int date) const;
    bool eraMode() const;
    /// Sets a text column of the signature row, cut to its length.
    void setSignatureText(const char* column, const QString& text);
    /// Hands the shown figures to the statement output (nothing while none is set).
    void openStatementSelection(const QString& cyukanSimebi);
    QGridLayout* m_signatureLayout = nullptr;
};

} // namespace tsubomi
