#pragma once

#include "foundation/dataset/ClientDataSet.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/ui/BaseForms.h"
#include "foundation/ui/DataControls.h"

#include <memory>

class QHBoxLayout;

namespace tsubomi {

class Connection;

/// A master table kept in an editable grid: the whole table in memory, every posted or deleted row
/// written to the database at once in its own transaction.
class TDbExpGridForm : public TzetBaseForm
{
    Q_OBJECT

public:
    TDbExpGridForm(Connection& connection, QWidget* parent = nullptr);
    ~TDbExpGridForm() override;

    QString UpdateMrrMsg;
    std::unique_ptr<QueryDataSet> SQLDataSet1;
    std::unique_ptr<DataSetProvider> DataSetProvider1;
    std::unique_ptr<ClientDataSet> ClientDataSet1;
    DataSource* DataSource1;

    DBGrid* DBGrid1;
    DBNavigator* DBNavigator1;
    QPushButton* CloseBtn;
    QPushButton* TsuikaBtn;
    QPushButton* SakujyoBtn;
    QPushButton* CancelBtn;
    /// Row of buttons under the grid, for windows that add their own.
    QHBoxLayout* buttonRow() const { return m_buttons; }

    virtual void OpenData();
    virtual void SelectFirstEditableColumn();

    void FormShow();
    /// True when the window may close (asks about an edited row first).
    bool FormCloseQuery();
    void TsuikaBtnClick();
    virtual void SakujyoBtnClick();
    void CancelBtnClick();
    void DataSource1StateChange();
    void ClientDataSet1AfterInsert(ClientDataSet& ds);
    void ClientDataSet1AfterPost(ClientDataSet& ds);
    void ClientDataSet1AfterCancel(ClientDataSet& ds);
    void ClientDataSet1AfterDelete(ClientDataSet& ds);
    ClientDataSet::ReconcileAction ClientDataSet1ReconcileError(ClientDataSet& ds, const TsubomiError& e,
                                                                ClientDataSet::UpdateKind kind);

    /// The client data set the grid shows (the buttons and the close check act on it).
    ClientDataSet* gridDataSet() const;
    /// Connects the framework's handlers to a client data set of the window.
    void attachHandlers(ClientDataSet& ds);
    bool openFailed() const { return m_openFailed; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    /// Puts the grid's cell cursor on a field's column and refuses with the message.
    [[noreturn]] void refuse(const QString& field, const QString& message);

private:
    void writeBack(ClientDataSet& ds);
    QHBoxLayout* m_buttons;
    bool m_shown = false;
    bool m_openFailed = false;
};

/// The grid window of the main program: on the shared connection, with a clone cursor over the
/// same rows for duplicate checks.
class TTsubomiGridBaseForm : public TDbExpGridForm
{
    Q_OBJECT

public:
    explicit TTsubomiGridBaseForm(QWidget* parent = nullptr);

    std::unique_ptr<ClientDataSet> CloneDS;

    void OpenData() override;
    void SakujyoBtnClick() override;
};

} // namespace tsubomi
