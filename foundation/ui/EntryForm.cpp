/*
 * Runs a year-based entry screen: a query feeds a client data set through a provider, and a data
 * source over that client set drives the controls in GroupBox1. The form switches between a select
 * state, where a fiscal year is chosen and the entry button loads it, and an edit state, where the
 * loaded rows can be saved, cancelled or deleted. Saving and deleting apply the client set's
 * changes in one transaction, and a reconcile error stops the apply and raises its message.
 */
#include "foundation/ui/EntryForm.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/WorkCopyOwner.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/SystemUtil.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDateTime>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tsubomi {

TTsubomiBaseForm2::TTsubomiBaseForm2(QWidget* parent)
    : TTsubomiBaseForm1(parent)
    , SQLDataSet1(std::make_unique<QueryDataSet>(QStringLiteral("SQLDataSet1"), SharedConnection()))
    , DataSetProvider1(std::make_unique<DataSetProvider>(QStringLiteral("DataSetProvider1"), *SQLDataSet1))
    , ClientDataSet1(std::make_unique<ClientDataSet>(QStringLiteral("ClientDataSet1")))
    , DataSource1(new DataSource(this))
{
    ClientDataSet1->setProvider(DataSetProvider1.get());
    // Reconcile errors raised during applyUpdates go to ClientDataSet1ReconcileError, which keeps
    // the message for ApplyChanges.
    ClientDataSet1->onReconcileError = [this](ClientDataSet& ds, const TsubomiError& e, ClientDataSet::UpdateKind k) {
        return ClientDataSet1ReconcileError(ds, e, k);
    };
    DataSource1->setDataSet(ClientDataSet1.get());

    const QString yearHint = QStringLiteral("表示する年度を指定します。");
    Label1->setToolTip(yearHint);
    Edit1->setToolTip(yearHint);
    SpinButton1->setToolTip(yearHint);

    // The static_cast requires Panel2 to have a box layout. New widgets are placed by existing
    // ones: the entry button after SpinButton1, Label17 before Label2, and save, cancel and delete
    // before CloseBtn, in that order.
    auto* header = static_cast<QBoxLayout*>(Panel2->layout());
    NyuryokuBtn = makeButton(QStringLiteral("入力(表示)"),
                               QStringLiteral("指定した年度の登録済データを表示して、データの入力が可能になります。"),
                               "NyuryokuBtn", Panel2, true);
    Label17 = new QLabel(QStringLiteral("団 体 名"), Panel2);
    Label17->setObjectName(QStringLiteral("Label17"));
    Label17->setBuddy(Label2);
    SaveBtn = makeButton(QStringLiteral("保存"), QStringLiteral("入力したデータを保存します。"), "SaveBtn", Panel2, false);
    CancelBtn = makeButton(QStringLiteral("キャンセル"), QStringLiteral("入力を中止します。(入力内容は保存しません)"),
                             "CancelBtn", Panel2, false);
    DeleteBtn = makeButton(QStringLiteral("削除"), QStringLiteral("表示中年度のデータを削除します。"), "DeleteBtn", Panel2, false);
    header->insertWidget(header->indexOf(SpinButton1) + 1, NyuryokuBtn);
    header->insertWidget(header->indexOf(Label2), Label17);
    header->insertWidget(header->indexOf(CloseBtn), SaveBtn);
    header->insertWidget(header->indexOf(CloseBtn), CancelBtn);
    header->insertWidget(header->indexOf(CloseBtn), DeleteBtn);
    setTabOrder(Edit1, NyuryokuBtn);
    setEscapeButton(CancelBtn);

    auto* bodyLayout = new QVBoxLayout(body());
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    GroupBox1 = new QGroupBox(body());
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    bodyLayout->addWidget(GroupBox1);

    // Focus arriving at the entry button starts a load (see eventFilter).
    NyuryokuBtn->installEventFilter(this);
    connect(SaveBtn, &QPushButton::clicked, this, &TTsubomiBaseForm2::SaveBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TTsubomiBaseForm2::CancelBtnClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &TTsubomiBaseForm2::DeleteBtnClick);
    connect(NyuryokuBtn, &QPushButton::clicked, this, [this] {
        // A click that gave the button the focus has loaded already; only a press of a button that
        // had the focus before loads here.
        if (!m_editState && !m_loadedByFocus)
            NyuryokuBtnEnter();
        // Cleared on every click, so only the click that caused a mouse-focus load is skipped.
        m_loadedByFocus = false;
    });
    Jikoku.clear();
}

TTsubomiBaseForm2::~TTsubomiBaseForm2()
{
    try {
        // Errors while closing are swallowed, since a destructor must not throw. The held
        // connection use is released after the data sets are closed.
        TTsubomiBaseForm2::CloseDataSets();
        m_keepAttachment.reset();
    } catch (...) {
    }
    // The data source is a child widget object and outlives the data sets owned here: unhook it
    // now, or its destructor would reach a destroyed data set.
    DataSource1->setDataSet(nullptr);
}

void TTsubomiBaseForm2::closeEvent(QCloseEvent* event)
{
    try {
        // A failure to close the data sets does not keep the window from closing.
        CloseDataSets();
    } catch (...) {
    }
    TTsubomiBaseForm1::closeEvent(event);
}

bool TTsubomiBaseForm2::eventFilter(QObject* watched, QEvent* event)
{
    // Only a focus arrival in select state outside a load starts one. A mouse focus is recorded so
    // that the click which follows does not load again. Returning false lets the button still take
    // the focus.
    if (watched == NyuryokuBtn && event->type() == QEvent::FocusIn && !m_loading && !m_editState) {
        m_loadedByFocus = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
        NyuryokuBtnEnter();
        return false;
    }
    return TTsubomiBaseForm1::eventFilter(watched, event);
}

void TTsubomiBaseForm2::InitForm()
{
    TTsubomiBaseForm1::InitForm();
    // A newly set-up form starts in select state.
    EnterSelectState();
}

void TTsubomiBaseForm2::StepFiscalYear(int delta)
{
    TTsubomiBaseForm1::StepFiscalYear(delta);
}

void TTsubomiBaseForm2::CloseDataSets()
{
    DataSetClose(*ClientDataSet1);
    DataSetClose(*SQLDataSet1);
}

void TTsubomiBaseForm2::EnterSelectState()
{
    m_editState = false;
    CloseBtn->setEnabled(true);
    Edit1->setEnabled(true);
    SpinButton1->setEnabled(true);
    NyuryokuBtn->setEnabled(true);
    GroupBox1->setEnabled(false);
    SaveBtn->setEnabled(false);
    CancelBtn->setEnabled(false);
    DeleteBtn->setEnabled(false);
    // Disabling the source blanks every bound control while no year is loaded.
    DataSource1->setEnabled(false);
    focusFirstControl();
}

void TTsubomiBaseForm2::EnterEditState()
{
    m_editState = true;
    DataSource1->setEnabled(true);
    GroupBox1->setEnabled(true);
    SaveBtn->setEnabled(true);
    CancelBtn->setEnabled(true);
    // Delete is offered only when the loaded year already had rows.
    DeleteBtn->setEnabled(!SinkiFlag);
    Edit1->setEnabled(false);
    SpinButton1->setEnabled(false);
    NyuryokuBtn->setEnabled(false);
    CloseBtn->setEnabled(false);
}

void TTsubomiBaseForm2::NewWorkCopyKey()
{
    Connection& connection = SQLDataSet1->connection();
    // The first call creates a connection use that lasts until the form is destroyed. Later calls
    // keep it and only renew the time stamp and the owner.
    if (!m_keepAttachment)
        m_keepAttachment = std::make_unique<Connection::Use>(connection);
    Jikoku = LocalNow().toString(QStringLiteral("yyyyMMddHHmmss"));
    CpuName = WorkCopyOwner::make(connection);
}

void TTsubomiBaseForm2::LoadData()
{
    CloseDataSets();
    // No work table here: the time stamp alone (screens that copy into a work table take a whole
    // work-table key).
    Jikoku = LocalNow().toString(QStringLiteral("yyyyMMddHHmmss"));
    // Parameters are set on the query before the client set is opened through the provider.
    SetStandardParams(*SQLDataSet1);
    DataSetOpen(*ClientDataSet1);
    // An empty result marks the entry as new, which disables Delete in edit state.
    SinkiFlag = ClientDataSet1->isEmpty();
}

void TTsubomiBaseForm2::CancelInput()
{
    DataSetCancel(*ClientDataSet1);
}

void TTsubomiBaseForm2::DeleteData()
{
    DataSetDelete(*ClientDataSet1);
    // A delete is applied at once in its own transaction, not left for Save.
    ApplyInTransaction();
}

void TTsubomiBaseForm2::PostPending()
{
    DataSetPost(*ClientDataSet1);
}

void TTsubomiBaseForm2::SaveData()
{
    ApplyInTransaction();
}

void TTsubomiBaseForm2::ApplyInTransaction()
{
    Connection& connection = SQLDataSet1->connection();
    try {
        // commit is reached only when ApplyChanges returns. A SilentAbort is reported with the
        // general failure text alone; other exceptions get their message after a blank line.
        TransactionGuard tx(connection);
        ApplyChanges();
        tx.commit();
    } catch (const SilentAbort&) {
        throw TsubomiError(QStringLiteral("更新を失敗しました。"));
    } catch (const std::exception& e) {
        throw TsubomiError(QStringLiteral("更新を失敗しました。") + QStringLiteral("\r\n\r\n") + messageOf(e));
    }
}

void TTsubomiBaseForm2::ApplyChanges()
{
    UpdateMrrMsg.clear();
    // The message is cleared first so an earlier failure's text is not reused. A positive result
    // from applyUpdates raises whatever the reconcile handler kept.
    if (ClientDataSet1->applyUpdates(0) > 0)
        throw TsubomiError(UpdateMrrMsg);
}

ClientDataSet::ReconcileAction TTsubomiBaseForm2::ClientDataSet1ReconcileError(ClientDataSet&, const TsubomiError& e,
                                                                               ClientDataSet::UpdateKind)
{
    UpdateMrrMsg = e.message();
    // Every error answers Abort; UpdateMrrMsg holds the message of the latest one.
    return ClientDataSet::ReconcileAction::Abort;
}

void TTsubomiBaseForm2::SetStandardParams(QueryDataSet& query)
{
    Params& p = query.params();
    // Each parameter is set only when the query declares it. CPU_NAME falls back to the computer
    // name while no work-copy owner has been made.
    if (p.contains(QStringLiteral("CPU_NAME")))
        p.setValue(QStringLiteral("CPU_NAME"), CpuName.isEmpty() ? GetComputerNameText() : CpuName);
    if (p.contains(QStringLiteral("JIKOKU")))
        p.setValue(QStringLiteral("JIKOKU"), Jikoku);
    if (p.contains(QStringLiteral("Nendo")))
        p.setValue(QStringLiteral("Nendo"), GetFiscalYear());
    if (p.contains(QStringLiteral("KAIKEI_KUBUN")))
        p.setValue(QStringLiteral("KAIKEI_KUBUN"), GetKaikeiKubun());
}

void TTsubomiBaseForm2::NyuryokuBtnEnter()
{
    // Blocks re-entry while a load runs, including the focus moves it makes itself.
    if (m_loading)
        return;
    m_loading = true;
    focusFirstControl();
    // A fiscal year of 0 is refused before anything is opened.
    if (GetFiscalYear() == 0) {
        dialogs().errorBox(QStringLiteral("会計年度を指定してください。"));
        m_loading = false;
        return;
    }
    try {
        BusyCursor busy;
        // A load runs many statements one after another. The connection drops whenever no data set
        // uses it, and attaching again would prepare every statement again; held for the whole
        // action (here and in the save, cancel and delete below) they share one attachment.
        Connection::Use hold(SQLDataSet1->connection());
        LoadData();
        EnterEditState();
    } catch (const SilentAbort&) {
        EnterSelectState();
    } catch (const std::exception& e) {
        EnterSelectState();
        dialogs().messageBox(messageOf(e));
    }
    focusFirstControl();
    m_loading = false;
}

void TTsubomiBaseForm2::SaveBtnClick()
{
    RunUserAction([this] {
        focusFirstControl();
        // The pending row is posted before anything is applied. If posting raises, nothing is
        // saved and the form stays in edit state.
        PostPending();
        BusyCursor busy;
        Connection::Use hold(SQLDataSet1->connection());
        SaveData();
        EnterSelectState();
        focusFirstControl();
    });
}

void TTsubomiBaseForm2::CancelBtnClick()
{
    if (!m_editState)
        return;
    RunUserAction([this] {
        focusFirstControl();
        BusyCursor busy;
        Connection::Use hold(SQLDataSet1->connection());
        CancelInput();
        EnterSelectState();
    });
}

void TTsubomiBaseForm2::DeleteBtnClick()
{
    RunUserAction([this] {
        focusFirstControl();
        // Only an explicit Yes deletes; No is the default answer.
        const DialogButton answer = ShowMessageDialog(QStringLiteral("表示中のデータを削除してもよろしいですか? "),
                                                      DialogType::Warning, DialogButton::Yes | DialogButton::No,
                                                      DialogButton::No);
        if (answer != DialogButton::Yes)
            return;
        BusyCursor busy;
        Connection::Use hold(SQLDataSet1->connection());
        DeleteData();
        EnterSelectState();
    });
}

} // namespace tsubomi
