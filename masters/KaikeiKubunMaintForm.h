#pragma once

#include "foundation/ui/GridForms.h"

#include <memory>

namespace tsubomi {

/// "会計区分設定": the accounting divisions (table KAIKEI_KUBUN) in an editable grid. Division 0,
/// the general account, can be renamed but neither re-coded nor deleted.
class TKaikeiKubunMaintForm : public TTsubomiGridBaseForm
{
    Q_OBJECT

public:
    explicit TKaikeiKubunMaintForm(QWidget* parent = nullptr);
    ~TKaikeiKubunMaintForm() override;

    // Whether a division is still in use (delete checks), in the order they run.
    std::unique_ptr<QueryDataSet> KamokuCkSQL;
    std::unique_ptr<QueryDataSet> MeisaiCkSQL;
    std::unique_ptr<QueryDataSet> KurikosiCkSQL;
    std::unique_ptr<QueryDataSet> KessanCkSQL;
    std::unique_ptr<QueryDataSet> CyukanKessanCkSQL;
    std::unique_ptr<QueryDataSet> YosanCkSQL;

    /// Code of the current row as it was when the row was reached (or last posted).
    int OldCode = 0;

    void ClientDataSet1AfterScroll(ClientDataSet& ds);
    void ClientDataSet1AfterPost(ClientDataSet& ds);
    void ClientDataSet1AfterCancel(ClientDataSet& ds);
    void ClientDataSet1BeforePost(ClientDataSet& ds);
    void ClientDataSet1BeforeDelete(ClientDataSet& ds);
    void ClientDataSet1CDSetText(DataSet& ds, const QString& text);
    void ClientDataSet1MEISYOSetText(DataSet& ds, const QString& text);
    void DataSource1UpdateData();

private:
    /// Refuses with the name of the first data that still uses the division, followed by what is
    /// refused ("削除できません", "コードを変更できません").
    void refuseWhileUsed(int code, const QString& refused);
};

} // namespace tsubomi
