/*
 * Keeps a master table in an editable grid: a query feeds a provider, the provider feeds a client
 * data set, and a data source ties that data set to the grid and navigator, while the buttons and
 * the close check act on whatever client data set the grid's source shows. Each posted or deleted
 * row goes straight back through writeBack, which applies the pending changes and turns any failed
 * row into an error carrying the message the reconcile handler kept. The data opens on the first
 * show only, and a failed open closes the window without the save question. The derived window
 * runs on the shared connection and adds a clone cursor over the same rows once they are open.
 */
#include "foundation/ui/GridForms.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace tsubomi {

// The members initialise in their declaration order (query, provider, client data set, source), so
// the provider can take the query it wraps and the client data set can later take the provider.
TDbExpGridForm::TDbExpGridForm(Connection& connection, QWidget* parent)
    : TzetBaseForm(parent)
    , SQLDataSet1(std::make_unique<QueryDataSet>(QStringLiteral("SQLDataSet1"), connection))
    , DataSetProvider1(std::make_unique<DataSetProvider>(QStringLiteral("DataSetProvider1"), *SQLDataSet1))
    , ClientDataSet1(std::make_unique<ClientDataSet>(QStringLiteral("ClientDataSet1")))
    , DataSource1(new DataSource(this))
{
    setWindowTitle(QStringLiteral("登録・変更・削除"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_enterInGridAsTab = false;
    ClientDataSet1->setProvider(DataSetProvider1.get());
    DataSource1->setDataSet(ClientDataSet1.get());
    // From here on every post and delete on ClientDataSet1 writes back to the database, and a
    // cancel also drops updates still pending.
    attachHandlers(*ClientDataSet1);

    DBGrid1 = new DBGrid(client());
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // Deleting from the grid asks first here; the derived grid window turns this off.
    DBGrid1->confirmDelete = true;
    QFont titleFont = font();
    titleFont.setPixelSize(13);
    DBGrid1->horizontalHeader()->setFont(titleFont);
    DBGrid1->setDataSource(DataSource1);
    clientLayout()->addWidget(DBGrid1, 1);
    // The grid is the window's content: screen readers name it by the window's title.
    DBGrid1->setAccessibleName(windowTitle());
    // Keeps the grid's accessible name in step when a derived window sets its own title after
    // construction.
    connect(this, &QWidget::windowTitleChanged, DBGrid1, &QWidget::setAccessibleName);

    m_buttons = new QHBoxLayout;
    DBNavigator1 = new DBNavigator(client());
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(DataSource1);
    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, client());
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    CloseBtn = button(QStringLiteral("閉じる(&C)"), "CloseBtn");
    CloseBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // Close is reached by mouse or access key only, so the tab order set below runs from the grid
    // through the three edit buttons.
    CloseBtn->setFocusPolicy(Qt::ClickFocus);
    TsuikaBtn = button(QStringLiteral("追加"), "TsuikaBtn");
    SakujyoBtn = button(QStringLiteral("削除"), "SakujyoBtn");
    CancelBtn = button(QStringLiteral("ｷｬﾝｾﾙ"), "CancelBtn");
    m_buttons->addWidget(DBNavigator1);
    m_buttons->addStretch(1);
    m_buttons->addWidget(TsuikaBtn);
    m_buttons->addWidget(SakujyoBtn);
    m_buttons->addWidget(CancelBtn);
    m_buttons->addWidget(CloseBtn);
    clientLayout()->addLayout(m_buttons);
    // Esc cancels the row being edited instead of closing the window.
    setEscapeButton(CancelBtn);
    setTabOrder(DBGrid1, TsuikaBtn);
    setTabOrder(TsuikaBtn, SakujyoBtn);
    setTabOrder(SakujyoBtn, CancelBtn);

    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(TsuikaBtn, &QPushButton::clicked, this, &TDbExpGridForm::TsuikaBtnClick);
    connect(SakujyoBtn, &QPushButton::clicked, this, [this] { SakujyoBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &TDbExpGridForm::CancelBtnClick);
    // The add and delete buttons are re-evaluated on every state change, row change and layout
    // change of the source.
    connect(DataSource1, &DataSource::stateChanged, this, &TDbExpGridForm::DataSource1StateChange);
    connect(DataSource1, &DataSource::rowsChanged, this, &TDbExpGridForm::DataSource1StateChange);
    connect(DataSource1, &DataSource::layoutChanged, this, &TDbExpGridForm::DataSource1StateChange);
    resize(720, 480);
}

TDbExpGridForm::~TDbExpGridForm()
{
    // The grid lets go of the source before the source lets go of the data set, so neither looks
    // at a data set that is going away.
    DBGrid1->setDataSource(nullptr);
    // The source is a child of the window, deleted after the data set members: detach it first.
    DataSource1->setDataSet(nullptr);
}

void TDbExpGridForm::attachHandlers(ClientDataSet& ds)
{
    ds.afterInsert = [this](ClientDataSet& d) { ClientDataSet1AfterInsert(d); };
    ds.afterPost = [this](ClientDataSet& d) { ClientDataSet1AfterPost(d); };
    ds.afterCancel = [this](ClientDataSet& d) { ClientDataSet1AfterCancel(d); };
    ds.afterDelete = [this](ClientDataSet& d) { ClientDataSet1AfterDelete(d); };
    ds.onReconcileError = [this](ClientDataSet& d, const TsubomiError& e, ClientDataSet::UpdateKind k) {
        return ClientDataSet1ReconcileError(d, e, k);
    };
}

// Null when the grid has no source or its source does not hold a client data set; every caller
// then does nothing.
ClientDataSet* TDbExpGridForm::gridDataSet() const
{
    DataSource* source = DBGrid1->dataSource();
    return source ? dynamic_cast<ClientDataSet*>(source->dataSet()) : nullptr;
}

void TDbExpGridForm::showEvent(QShowEvent* event)
{
    TzetBaseForm::showEvent(event);
    // The data opens on the first show only; showing a hidden window again keeps the rows already
    // loaded.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TDbExpGridForm::FormShow()
{
    BusyCursor busy;
    try {
        // OpenData is virtual, so a derived window's own open steps run inside this guard as well.
        OpenData();
        DataSource1StateChange();
        // On success the button states are set and the window stays; a silent abort skips the
        // message but still closes.
        return;
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        dialogs().errorBox(messageOf(e));
    }
    m_openFailed = true;
    // The close is queued because this runs inside showEvent; m_openFailed makes closeEvent skip
    // the save question.
    QTimer::singleShot(0, this, [this] { close(); });
}

void TDbExpGridForm::OpenData()
{
    DataSetOpen(*ClientDataSet1);
    focusFirstControl();
}

void TDbExpGridForm::SelectFirstEditableColumn()
{
    const auto& cols = DBGrid1->dataModel()->columns();
    // Takes the first column that is both visible and writable; if there is none the cell cursor
    // stays where it is.
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].visible && !DBGrid1->dataModel()->columnReadOnly(i)) {
            DBGrid1->selectField(cols[i].field);
            return;
        }
    }
}

void TDbExpGridForm::refuse(const QString& field, const QString& message)
{
    // The column is selected before the throw, so the user sees which field the message is about.
    DBGrid1->selectField(field);
    throw TsubomiError(message);
}

void TDbExpGridForm::TsuikaBtnClick()
{
    ClientDataSet* ds = gridDataSet();
    if (!ds)
        return;
    // Focus returns to the grid even when the insert fails, so the user can go on typing.
    RunUserAction([ds] { DataSetInsert(*ds); });
    DBGrid1->setFocus();
}

void TDbExpGridForm::SakujyoBtnClick()
{
    ClientDataSet* ds = gridDataSet();
    if (!ds)
        return;
    RunUserAction([ds] { DataSetDelete(*ds); });
    DBGrid1->setFocus();
}

void TDbExpGridForm::CancelBtnClick()
{
    ClientDataSet* ds = gridDataSet();
    // Outside Edit and Insert there is nothing to cancel, and the button only moves focus back to
    // the grid.
    if (ds && (ds->state() == DataSet::State::Edit || ds->state() == DataSet::State::Insert))
        RunUserAction([ds] { DataSetCancel(*ds); });
    DBGrid1->setFocus();
}

void TDbExpGridForm::DataSource1StateChange()
{
    const ClientDataSet* ds = gridDataSet();
    // Both buttons are off with no data set, a closed one, an insert in progress, or an empty
    // table in Browse; for example an open table with three rows in Browse enables both.
    const bool usable = ds && ds->isActive() && ds->state() != DataSet::State::Insert
                     && !(ds->state() == DataSet::State::Browse && ds->isEmpty());
    TsuikaBtn->setEnabled(usable);
    SakujyoBtn->setEnabled(usable);
}

void TDbExpGridForm::ClientDataSet1AfterInsert(ClientDataSet&)
{
    SelectFirstEditableColumn();
}

void TDbExpGridForm::writeBack(ClientDataSet& ds)
{
    // Cleared first so the error shows only the message of this apply; applyUpdates is allowed no
    // errors, and any count above zero is a failure.
    UpdateMrrMsg.clear();
    if (ds.applyUpdates(0) > 0)
        throw TsubomiError(QStringLiteral("更新を失敗しました。\r\n") + UpdateMrrMsg);
}

void TDbExpGridForm::ClientDataSet1AfterPost(ClientDataSet& ds)
{
    writeBack(ds);
}

void TDbExpGridForm::ClientDataSet1AfterCancel(ClientDataSet& ds)
{
    // A row that failed to be written earlier returns to its stored state as well.
    ds.cancelUpdates();
    SelectFirstEditableColumn();
}

void TDbExpGridForm::ClientDataSet1AfterDelete(ClientDataSet& ds)
{
    writeBack(ds);
    SelectFirstEditableColumn();
}

ClientDataSet::ReconcileAction TDbExpGridForm::ClientDataSet1ReconcileError(ClientDataSet&, const TsubomiError& e,
                                                                            ClientDataSet::UpdateKind)
{
    // Abort stops the apply at the first refused row; writeBack then throws with this message.
    UpdateMrrMsg = e.message();
    return ClientDataSet::ReconcileAction::Abort;
}

bool TDbExpGridForm::FormCloseQuery()
{
    ClientDataSet* ds = gridDataSet();
    // With nothing open there is nothing to lose, so the window may close.
    if (!ds || !ds->isActive())
        return true;
    const bool editing = ds->state() == DataSet::State::Edit || ds->state() == DataSet::State::Insert;
    // An edit that changed nothing is cancelled quietly; only a modified row raises the question.
    if (!editing || !ds->isModified()) {
        if (editing)
            ds->cancel();
        return true;
    }
    const DialogButton answer = ShowMessageDialog(QStringLiteral("入力中の行を保存しますか?"), DialogType::Confirmation,
                                                  DialogButton::Yes | DialogButton::No, DialogButton::Yes);
    if (answer != DialogButton::Yes) {
        // Answering No throws the row's changes away and lets the window close.
        RunUserAction([ds] { DataSetCancel(*ds); });
        return true;
    }
    try {
        // A silent abort from the post keeps the window open with the row still in edit.
        DataSetPost(*ds);
    } catch (const SilentAbort&) {
        return false;
    }
    // A row the database refused is still pending: the window stays open with it.
    return !ds->hasChanges() && ds->state() == DataSet::State::Browse;
}

void TDbExpGridForm::closeEvent(QCloseEvent* event)
{
    // After a failed open the data set may be in any state, so the window closes without asking.
    if (!m_openFailed && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    TzetBaseForm::closeEvent(event);
}

// Uses the program's shared connection instead of one passed in.
TTsubomiGridBaseForm::TTsubomiGridBaseForm(QWidget* parent)
    : TDbExpGridForm(SharedConnection(), parent)
    , CloneDS(std::make_unique<ClientDataSet>(QStringLiteral("CloneDS")))
{
    // The cell editor is always shown, and deleting does not ask first.
    DBGrid1->alwaysShowEditor = true;
    DBGrid1->confirmDelete = false;
    QFont titleFont = font();
    titleFont.setPixelSize(16);
    DBGrid1->horizontalHeader()->setFont(titleFont);
    CloseBtn->setToolTip(QStringLiteral("ウインドウを閉じます。"));
    TsuikaBtn->setToolTip(QStringLiteral("新しい行を追加します。"));
    SakujyoBtn->setToolTip(QStringLiteral("選択中の行を削除します。"));
    CancelBtn->setToolTip(QStringLiteral("選択中の行の内容を入力前に戻します。"));
}

void TTsubomiGridBaseForm::OpenData()
{
    TDbExpGridForm::OpenData();
    // The clone is taken only after the open, so it sees the same rows as ClientDataSet1.
    CloneDS->cloneCursor(*ClientDataSet1);
    // Brings the window to the front once its data is there.
    raise();
    activateWindow();
}

void TTsubomiGridBaseForm::SakujyoBtnClick()
{
    // Focus goes to the grid first, and the row is deleted directly with deleteRecord rather than
    // through DataSetDelete.
    DBGrid1->setFocus();
    ClientDataSet* ds = gridDataSet();
    if (!ds)
        return;
    RunUserAction([ds] { ds->deleteRecord(); });
}

} // namespace tsubomi
