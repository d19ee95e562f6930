#pragma once

#include "foundation/ui/EntryForm.h"
#include "foundation/ui/PageControl.h"

#include <memory>
#include <vector>

class QLabel;

namespace tsubomi {

/// What the budget, settlement and intermediate-settlement screens share: the year's lines of every
/// division in a work table, one division shown through filtered views of one row store (each in
/// its own list), one-row totals, the item lists offered by the lists' drop-downs, the division
/// drop-down, the fiscal-year row with its signature texts, the row buttons, and the rules for
/// leaving a list and changing pages. Each screen adds its lines' own rules through the hooks.
class TStatementFormBase : public TTsubomiBaseForm2
{
    Q_OBJECT

public:
    explicit TStatementFormBase(QWidget* parent = nullptr);
    ~TStatementFormBase() override;

    /// "select ..." of the items of the statement categories (the item list of the drop-downs).
    static const QString kKamokuSql;
    static const QString kKaikeiKubunSql;

    // Shared data.
    std::unique_ptr<QueryDataSet> KamokuSQL;
    std::unique_ptr<DataSetProvider> KamokuProvider;
    std::unique_ptr<ClientDataSet> KamokuClientDS;
    std::unique_ptr<ClientDataSet> KamokuClone1; ///< the income list's drop-down
    std::unique_ptr<ClientDataSet> KamokuClone2; ///< the expenditure list's drop-down
    std::unique_ptr<QueryDataSet> KaikeiKubunSQL;
    std::unique_ptr<QueryDataSet> NendoSQL;
    std::unique_ptr<DataSetProvider> NendoProvider;
    std::unique_ptr<ClientDataSet> NendoClientDS; ///< the fiscal-year row, edited in memory
    DataSource* NendoSource;
    /// Deletes this load's work lines.
    std::unique_ptr<QueryDataSet> WorkDeleteSQL;
    bool SakujyoFlag = false;

    // Shared controls.
    QPushButton* ExcelBtn;
    VetoComboBox* KaikeiKubunCombo;
    QLabel* Label8;
    PageControl* PageControl1;
    QLabel* Panel6;
    QPushButton* GyoTsuikaBtn;
    QPushButton* GyoSakujyoBtn;
    QPushButton* GyoCancelBtn;

    /// One list of the division shown: a filtered view of the base view's rows in its grid.
    struct List {
        int number = 0;
        std::unique_ptr<ClientDataSet> view;
        DataSource* source = nullptr;
        DBGrid* grid = nullptr;
        int page = -1;          ///< the page it is on
        bool ofBaseView = true; ///< a view of the base view's rows (made again at each division change)
    };
    /// A one-row total over the work lines of the division shown.
    struct Total {
        std::unique_ptr<QueryDataSet> query;
        DataSource* source = nullptr;
        DBGrid* grid = nullptr;
    };

    void InitForm() override;
    int GetKaikeiKubun() override;
    void SetKaikeiKubun(int division) override;
    void CloseDataSets() override;
    void EnterSelectState() override;
    void EnterEditState() override;
    void CancelInput() override;
    void DeleteData() override;
    void PostPending() override;
    void SaveData() override;

    /// New-line defaults of the base view; a line of the income or expenditure list also gets
    /// its side.
    void ClientDataSet1NewRecord(ClientDataSet& ds);
    void SyunyuCloneNewRecord(ClientDataSet& ds, int side);
    /// A new line of the income or expenditure list left without item, amounts or remark and with
    /// the new-line order is dropped without a word.
    void DataSource1UpdateData(ClientDataSet& ds);
    /// A total's amount (null as 0).
    static qint64 amount(const Total& total, const char* field);

    /// Puts a list's cursor on its first visible, writable column.
    void SelectFirstEditableColumn(int list);
    /// Loads the lines and totals of the division in the drop-down.
    virtual void ShowDivision() = 0;
    void KaikeiKubunComboClick();
    void GyoTsuikaBtnClick();
    void GyoSakujyoBtnClick();
    void GyoCancelBtnClick();
    /// Before a page change: pending edits are posted; a post that fails keeps the page.
    virtual bool PageControl1Changing();
    void PageControl1Change();
    void DataSource1StateChange();
    void DBGrid1Exit(int list, QWidget* to);
    /// Entry of a remark or a signature text: blanks and control characters go at both ends and
    /// the text is cut to the column's length.
    void SyunyuCloneTEKIYOSetText(DataSet& ds, const QString& field, const QString& text);

    List* list(int number);
    /// The income or expenditure list of the page shown (the row buttons act on it), or nullptr.
    virtual List* rowButtonList();

protected:
    /// The amount columns of a line, each shown "#,##0;-#,##0".
    virtual QStringList lineAmountFields() const = 0;
    /// An amount column's field: label, formats and range.
    static Field amountField(const char* name, const char* label, int min);
    /// The base view's fields: labels, the order's range, the remark's own entry, the amounts and the
    /// looked-up item name `Kamokumei`.
    void defineLineFields(const QVector<Field>& amounts);
    Field itemNameField() const;
    /// The income (side 1) or expenditure (side 2) list: new-line defaults, the drop-down of its
    /// side's items, and the dropping of an untouched new line.
    void wireSideList(List& l, int side);
    static GridColumn itemColumn();
    static GridColumn amountColumn(const char* field, const char* title, bool readOnly = false);
    static GridColumn remarkColumn();
    static GridColumn orderColumn();
    /// A list of one fixed line: no title row, no scroll bar, one line high.
    static void makeSingleLine(List& l);
    /// A list that takes no new line and loses none (refused without a message).
    static void refuseInsertAndDelete(ClientDataSet& view);
    /// A page of lists and totals, top to bottom, the first stretched; the navigator of a list below.
    void layoutListPage(QWidget* page, std::initializer_list<QWidget*> widgets, List* navigated);
    /// The entry area: the division and the buttons above the pages; then the tab order: the
    /// lists, the signature texts, the division, the buttons, the page tabs.
    void layoutEntryArea(const QList<QWidget*>& extraButtons);
    /// Appends to a view of the work lines a line of this load for a division and an item of the
    /// item list, with the item's category data and the new-line order (not posted); raises
    /// "科目コード[...]が登録されていません。" for an item outside the list.
    void appendItemLine(ClientDataSet& view, int division, int item);
    /// Fills the division drop-down with the divisions valid in the year.
    void loadDivisionList();

    /// Makes a list on a page: a view of the base view's rows with its filter and its grid.
    List& addList(int number, const char* viewName, std::function<bool(const DataSet&, int)> filter, QWidget* page,
                  int pageIndex, const QString& hint, const QVector<GridColumn>& columns, bool ofBaseView = true);
    /// Makes a one-row total (no title row) over a query of the work table.
    Total& addTotal(const char* queryName, const char* gridName, const QString& sql, QWidget* parent,
                    const QVector<GridColumn>& columns);
    void refreshTotal(Total& total);
    void alignUnder(const DBGrid& list, DBGrid& total);
    /// The line's item data from the item list (found: true).
    bool findItem(int code, QVariantMap& item) const;
    /// Filters the drop-downs' item lists for the division: side 1 income, side 2 expenditure.
    void filterItemLists(int division);
    /// The expenditure drop-down offers items below this code (7000: not the reserve; 8000).
    virtual int expenditureItemLimit() const = 0;
    /// The work table of the screen's lines.
    virtual QString workTable() const = 0;
    /// Writes the base view's pending changes to the work table; raises "更新を失敗しました。\r\n" + the
    /// database's message.
    void writeWorkLines();
    /// Writes the lines whose write to the work table failed before, raising when it fails again; a
    /// screen whose lines compute others brings those up to date as well.
    virtual void settleWorkLines();
    /// Raises when the work table holds fewer lines of the division shown than the window (lines
    /// removed behind its back would be missing from the save); in the save's transaction.
    void refuseIncompleteWorkCopy();
    /// Opens the base view over the work lines of the division shown and points the lists at it.
    void openDivisionLines();
    /// Opens the fiscal-year row of the year; raises the "基礎データ" message when there is none.
    void openFiscalYearRow();
    /// Posts (or drops) the pending edits of the lists, then of the fiscal-year row when asked.
    void postLists(bool fiscalYearRowToo);
    void cancelLists();
    /// A signature-page edit bound to a column of the fiscal-year row.
    DBEdit* signatureEdit(const char* column, int length, const QString& hint, QWidget* parent);
    void connectData(bool on);
    /// Reloads the lists of the division in the combo after a change of division; false when a
    /// line could not be posted.
    bool settleLists();

    std::vector<std::unique_ptr<List>> m_lists;
    std::vector<std::unique_ptr<Total>> m_totals;
    QWidget* m_pageIncome = nullptr;
    QWidget* m_pageExpenditure = nullptr;
    QWidget* m_pageSignature = nullptr;
    QString m_reconcileMessage;
};

} // namespace tsubomi
