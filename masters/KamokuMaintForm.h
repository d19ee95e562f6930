#pragma once

#include "foundation/ui/GridForms.h"

#include <memory>

class QPushButton;

namespace tsubomi {

/// "科目(集計項目)設定": the account items (table KAMOKU) in an editable grid, every item listed,
/// those of the transfer categories included.
class TKamokuMaintForm : public TTsubomiGridBaseForm
{
    Q_OBJECT

public:
    explicit TKamokuMaintForm(QWidget* parent = nullptr);
    ~TKamokuMaintForm() override;

    /// The categories offered (statement categories first, shown with their income/expense side).
    std::unique_ptr<QueryDataSet> BunruiSQL;
    /// The accounting divisions offered (the general account shows blank).
    std::unique_ptr<QueryDataSet> KaikeiKubunSQL;
    // Whether an item is still in use (delete checks), in the order they run.
    std::unique_ptr<QueryDataSet> MeisaiCkSQL;
    std::unique_ptr<QueryDataSet> YosanCkSQL;
    std::unique_ptr<QueryDataSet> KessanCkSQL;
    std::unique_ptr<QueryDataSet> CyukanKessanCkSQL;
    std::unique_ptr<QueryDataSet> KurikosiCkSQL;

    QPushButton* TourokuYousiBtn;

    // Key values of the current row as they were when the row was reached (or last posted).
    int OldCode = 0;
    int oldTokubetsuCD = 0;

    void OpenData() override;

    void ClientDataSet1NewRecord(ClientDataSet& ds);
    void ClientDataSet1AfterInsert(ClientDataSet& ds);
    void ClientDataSet1AfterScroll(ClientDataSet& ds);
    void ClientDataSet1AfterPost(ClientDataSet& ds);
    void ClientDataSet1AfterCancel(ClientDataSet& ds);
    void ClientDataSet1BeforePost(ClientDataSet& ds);
    void ClientDataSet1BeforeDelete(ClientDataSet& ds);
    void ClientDataSet1BUNRUIChange(DataSet& ds);
    void ClientDataSet1MEISYOSetText(DataSet& ds, const QString& text);
    void DataSource1UpdateData();
    /// Opens the blank category and item registration form.
    void TourokuYousiBtnClick();

private:
    void rememberKeys(const DataSet& ds);
    /// Whether a category may name an accounting division (false when it is not in the list).
    bool specialAccountCategory(int bunrui);

    int m_oldBunrui = 0;
};

} // namespace tsubomi
