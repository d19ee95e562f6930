#pragma once

#include "foundation/ui/GridForms.h"

#include <memory>

class QPushButton;

namespace tsubomi {

/// "科目分類設定": the account categories (table BUNRUI) in an editable grid. The transfer categories
/// 30 and 60 are neither listed nor edited here.
class TBunruiMaintForm : public TTsubomiGridBaseForm
{
    Q_OBJECT

public:
    explicit TBunruiMaintForm(QWidget* parent = nullptr);
    ~TBunruiMaintForm() override;

    // Code tables behind the looked-up columns.
    std::unique_ptr<QueryDataSet> SyusiKubunSQL;
    std::unique_ptr<QueryDataSet> HyojiKubunSQL;
    /// Whether any item still belongs to a category (delete check).
    std::unique_ptr<QueryDataSet> KamokuCkSQL;

    QPushButton* TourokuYousiBtn;

    /// Code of the current row as it was when the row was reached (or last posted).
    int OldCode = 0;

    void OpenData() override;

    void ClientDataSet1NewRecord(ClientDataSet& ds);
    void ClientDataSet1AfterInsert(ClientDataSet& ds);
    void ClientDataSet1AfterScroll(ClientDataSet& ds);
    void ClientDataSet1AfterPost(ClientDataSet& ds);
    void ClientDataSet1AfterCancel(ClientDataSet& ds);
    void ClientDataSet1BeforePost(ClientDataSet& ds);
    void ClientDataSet1BeforeDelete(ClientDataSet& ds);
    void ClientDataSet1MEISYOSetText(DataSet& ds, const QString& text);
    void DataSource1UpdateData();
    /// Opens the blank category and item registration form.
    void TourokuYousiBtnClick();

private:
};

} // namespace tsubomi
