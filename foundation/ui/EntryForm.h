#pragma once

#include "foundation/dataset/ClientDataSet.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/ui/BaseForms.h"
#include "foundation/ui/DataControls.h"

#include <memory>

class QGroupBox;

namespace tsubomi {

/// The year-bound entry screen: pick a year, "入力(表示)" loads it into memory, the user edits, and
/// "保存" writes it back in one transaction ("キャンセル" drops it, "削除" deletes it). Screens
/// replace the hooks where they differ.
class TTsubomiBaseForm2 : public TTsubomiBaseForm1
{
    Q_OBJECT

public:
    explicit TTsubomiBaseForm2(QWidget* parent = nullptr);
    ~TTsubomiBaseForm2() override;

    QString Jikoku;
    /// The owner of this window's work rows (CPU_NAME of the work-table key, beside `Jikoku`): the
    /// computer's name with this window's attachment and load (see WorkCopyOwner).
    QString CpuName;
    bool SinkiFlag = false;
    QString UpdateMrrMsg;

    std::unique_ptr<QueryDataSet> SQLDataSet1;
    std::unique_ptr<DataSetProvider> DataSetProvider1;
    std::unique_ptr<ClientDataSet> ClientDataSet1;
    DataSource* DataSource1;

    QLabel* Label17;
    QPushButton* NyuryokuBtn;
    QPushButton* SaveBtn;
    QPushButton* CancelBtn;
    QPushButton* DeleteBtn;
    QGroupBox* GroupBox1;

    // Hooks, in their order.
    void InitForm() override;
    void StepFiscalYear(int delta) override;
    virtual void CloseDataSets();
    virtual void EnterSelectState();
    virtual void LoadData();
    virtual void EnterEditState();
    virtual void CancelInput();
    virtual void DeleteData();
    virtual void PostPending();
    virtual void SaveData();
    virtual void ApplyInTransaction();
    virtual void ApplyChanges();
    virtual void SetStandardParams(QueryDataSet& query);
    virtual int GetKaikeiKubun() { return 0; }
    virtual void SetKaikeiKubun(int) {}

    // Handlers.
    /// "入力(表示)": loads the year and enters the editing state (a screen that chooses more than the
    /// year before loading checks its choice here).
    virtual void NyuryokuBtnEnter();
    void SaveBtnClick();
    void CancelBtnClick();
    void DeleteBtnClick();
    ClientDataSet::ReconcileAction ClientDataSet1ReconcileError(ClientDataSet& ds, const TsubomiError& e,
                                                                ClientDataSet::UpdateKind kind);

    bool isEditState() const { return m_editState; }

protected:
    /// A new work-table key for a load: `Jikoku` the time now, `CpuName` a new owner name. From the
    /// first load on the window keeps its attachment, which shows other programs that its work rows
    /// are still in use.
    void NewWorkCopyKey();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    /// Set while "入力(表示)" runs, so that focus moves during it do not start it again.
    bool m_loading = false;

private:
    std::unique_ptr<Connection::Use> m_keepAttachment;
    bool m_editState = false;
    bool m_loadedByFocus = false;
};

} // namespace tsubomi
