#pragma once

#include "statements/StatementFormBase.h"

namespace tsubomi {

/// "予算書データ入力": the budget of a fiscal year for every division — one line per item with this
/// year's budget, last year's budget and actual, a remark and an order — kept balanced by the
/// reserve line (income minus the other expenditure), with the unsettled balances of the items
/// outside the statements, the signature texts, and the import of the previous year.
class TYosanNyuryokuForm : public TStatementFormBase
{
    Q_OBJECT

public:
    explicit TYosanNyuryokuForm(QWidget* parent = nullptr);
    ~TYosanNyuryokuForm() override;

    static const QString kLinesSql;

    // The five views of the division shown (the fifth has no list of its own).
    ClientDataSet* SyunyuClone;
    ClientDataSet* SisyutsuClone;
    ClientDataSet* YobihiClone;
    ClientDataSet* JikiKurikosiClone;
    std::unique_ptr<ClientDataSet> ZenkiKurikosiClone;
    // The excluded items' balances of every division, in memory until "保存".
    std::unique_ptr<QueryDataSet> TaisyogaiKurikosiSQL;
    std::unique_ptr<DataSetProvider> TaisyogaiKurikosiProvider;
    std::unique_ptr<ClientDataSet> TaisyogaiKurikosiClientDS;
    ClientDataSet* TaisyogaiKurikosiClone1;
    std::unique_ptr<ClientDataSet> TaisyogaiKurikosiClone2;
    std::unique_ptr<QueryDataSet> CopySQL;
    Total* GokeiClientDS1;  ///< 収入合計
    Total* SyokeiClientDS1; ///< 小計
    Total* SyokeiClientDS2; ///< 支出小計
    Total* GokeiClientDS2;  ///< 支出合計
    qint64 FTaisyogaiKurikosi = 0;

    QPushButton* InportBtn;
    QLineEdit* TaisyogaiTotal;  ///< ①
    QLineEdit* DBText1;         ///< ②
    QLineEdit* OpeningBalance;  ///< ③

    // Framework hooks replaced.
    void CloseDataSets() override;
    void EnterSelectState() override;
    void LoadData() override;
    void EnterEditState() override;
    void CancelInput() override;
    void ApplyChanges() override;
    bool PageControl1Changing() override;

    // The screen's operations.
    void ShowDivision() override;
    void SeedDivisionRows();
    void RefreshSubtotal();
    void RefreshExpenseSubtotal();
    void RefreshIncomeTotal();
    void RefreshExpenseTotal();
    void RecalcReserve();
    void RecalcCarryForwardActual();
    void RecalcExcludedTotal();
    void ShowLedgerOpeningBalance();
    /// The previous year's budget, actuals, closing balance and deposit balances.
    void InportBtnClick();
    /// "予算書": the lines being typed are posted and the budget statement selection opens.
    void ExcelBtnClick();

    // Handlers.
    void SyunyuCloneBeforePost(ClientDataSet& ds);
    void SyunyuCloneKAMOKUChange(DataSet& ds);
    void ClientDataSet1AfterPost();

protected:
    int expenditureItemLimit() const override { return 7000; }
    QString workTable() const override { return QStringLiteral("W_YOSAN"); }
    QStringList lineAmountFields() const override
    {
        return {QStringLiteral("YOSAN"), QStringLiteral("ZENNEN_YOSAN"), QStringLiteral("ZENNEN_KESSAN")};
    }

private:
    void afterLineChange(int list);
    void settleWorkLines() override;
    void importPreviousYear();
    /// The view's current line for a division and item, in editing: found, or appended with the
    /// item's data (raises "科目コード[...]が登録されていません。" for an item outside the list).
    void FindOrAddImportLine(ClientDataSet& view, int division, int item);
    /// Refuses a post with a message, the list focused on its item column.
    [[noreturn]] void refuseLine(ClientDataSet& ds, const QString& message);
    /// Refuses the post of a line (`storedItem`: its item as stored, null for a new line) whose
    /// amounts would push the computed reserve or next-year actual beyond what the work table's
    /// column holds.
    void refuseComputedOverflow(const ClientDataSet& posting, const QVariant& storedItem);
    void fillBudgetTexts();
    QVariant m_editedItem; // the item of the line being edited, as stored
    bool m_seeding = false;
    /// A line change whose write failed: the totals and the computed lines have not followed it.
    bool m_linesUnsettled = false;
};

} // namespace tsubomi
