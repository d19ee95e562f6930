/*
 * Runs the startup window, which lists the registered organizations, checks the chosen one's
 * password and opens the menu. The same window adds the sample organization, deletes an
 * organization, and opens the add and rename dialogs. InitForm makes sure a database root folder
 * is configured and fills the list; reloadList and UpdateButtons keep the buttons' enabled states
 * in step with the list. Logging in opens the shared connection through SQLDataSet1 on the KANRI
 * row with KY = 1: an unfinished schema upgrade is restored, the password and fiscal year are read
 * and the upgrade runs. Everything is closed before the passwords are compared. When the menu ends
 * the window closes and emits closed.
 */
#include "organizations/LoginForm.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/text/KanaUtil.h"
#include "organizations/DantaiTourokuForm.h"
#include "organizations/MenuForm.h"
#include "organizations/OrganizationInstall.h"
#include "organizations/SchemaUpgrade.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tsubomi {

// BitBtn2 stays enabled only while no list entry equals this name exactly.
const QString TLoginForm::kSampleName = QStringLiteral("○○○○自治会");

namespace {

[[noreturn]] void folderCreationFailed(const QString& folder)
{
    throw TsubomiError(QStringLiteral("フォルダ［") + folder + QStringLiteral("］の作成を失敗しました"));
}

} // namespace

TLoginForm::TLoginForm(QWidget* parent)
    : TTsubomiBaseForm(parent)
    , SQLDataSet1(std::make_unique<QueryDataSet>(QStringLiteral("SQLDataSet1"), SharedConnection(),
                                                  QStringLiteral("select * from KANRI\r\nwhere (KY = 1)")))
{
    setWindowTitle(QStringLiteral("ツボミ"));
    auto* grid = new QGridLayout;
    clientLayout()->addLayout(grid);

    Label1 = new QLabel(QStringLiteral("団体名を選択してください。"), client());
    Label1->setObjectName(QStringLiteral("Label1"));
    ListBox1 = new QListWidget(client());
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setToolTip(QStringLiteral("実行する団体を選択します。"));
    // Input methods are switched off for the list, as for the password field below.
    ListBox1->setAttribute(Qt::WA_InputMethodEnabled, false);
    QFont listFont = font();
    listFont.setPixelSize(16);
    ListBox1->setFont(listFont);
    Label1->setBuddy(ListBox1);
    // Lists and grids are read by their accessible name only; a label buddy does not reach them.
    ListBox1->setAccessibleName(Label1->text());
    ListBox1->setAccessibleDescription(ListBox1->toolTip());

    Label2 = new QLabel(QStringLiteral("パスワードを入力してください。"), client());
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit1 = new QLineEdit(client());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setToolTip(QStringLiteral("選択した団体のパスワードを入力します。"));
    Edit1->setMaxLength(10);
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    Label2->setBuddy(Edit1);

    BitBtn1 = makeButton(QStringLiteral("実  行"), QStringLiteral("プログラムを実行します。"), "BitBtn1", client(), true);
    CloselBtn = makeButton(QStringLiteral("終了"), QStringLiteral("プログラムを終了します。"), "CloselBtn", client(), false);
    BitBtn2 = makeButton(QStringLiteral("ｻﾝﾌﾟﾙﾃﾞｰﾀの追加"), QStringLiteral("サンプルデータ(○○○○自治会)を追加します。"),
                         "BitBtn2", client(), false);
    BitBtn3 = makeButton(QStringLiteral("団体の削除"), QStringLiteral("選択中の団体を削除します。"), "BitBtn3", client(), false);
    BitBtn4 = makeButton(QStringLiteral("団体の追加"), QStringLiteral("新しい団体を登録します。"), "BitBtn4", client(), false);
    BitBtn5 = makeButton(QStringLiteral("団体名変更"), QStringLiteral("選択中の団体名を変更します。"), "BitBtn5", client(), false);
    setEscapeButton(BitBtn1);

    // Each prompt sits right above its control; the list takes whatever height the window has
    // to spare.
    grid->addWidget(Label1, 0, 0);
    // The list spans rows 1 to 5 of the first column, beside the four organization buttons in rows
    // 1 to 4; row 5 takes the stretch.
    grid->addWidget(ListBox1, 1, 0, 5, 1);
    grid->addWidget(BitBtn4, 1, 1);
    grid->addWidget(BitBtn5, 2, 1);
    grid->addWidget(BitBtn3, 3, 1);
    grid->addWidget(BitBtn2, 4, 1);
    grid->setRowStretch(5, 1);
    grid->setRowMinimumHeight(6, 6); // a little air between the list and the next prompt
    grid->addWidget(Label2, 7, 0);
    grid->addWidget(Edit1, 8, 0);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(BitBtn1);
    row->addWidget(CloselBtn);
    clientLayout()->addLayout(row);
    Panel3 = new VersionFooter(client());
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setStyleSheet(QStringLiteral("QLabel { color: navy; }"));
    clientLayout()->addWidget(Panel3);
    setTabOrder(ListBox1, Edit1);
    setTabOrder(Edit1, BitBtn1);

    connect(BitBtn1, &QPushButton::clicked, this, &TLoginForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TLoginForm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TLoginForm::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TLoginForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TLoginForm::BitBtn5Click);
    connect(CloselBtn, &QPushButton::clicked, this, &QWidget::close);
    resize(560, 420);
}

TLoginForm::~TLoginForm() = default;

QString TLoginForm::defaultRootFolder()
{
    // The default root is the TsubomiDB folder in the user's home directory.
    return QDir::homePath() + QStringLiteral("/TsubomiDB");
}

void TLoginForm::InitForm()
{
    TTsubomiBaseForm::InitForm();
    DatabaseRootFolder = ReadDatabaseRootFolder();
    // With no configured root, the default is saved to the settings and created unless it already
    // is a directory; a failed creation throws with the folder's name.
    if (DatabaseRootFolder.isEmpty()) {
        const QString folder = defaultRootFolder();
        WriteDatabaseRootFolder(folder);
        DatabaseRootFolder = folder;
        if (!QFileInfo(folder).isDir() && !MakeFolderPath(folder, CreationModesForRoot(folder).folder))
            folderCreationFailed(folder);
    }
    reloadList();
}

void TLoginForm::reloadList()
{
    QStringList names;
    ReadOrganizationNames(names);
    ListBox1->clear();
    ListBox1->addItems(names);
    // The first organization is preselected so execute can be pressed at once.
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
    UpdateButtons();
}

void TLoginForm::UpdateButtons()
{
    // Execute, delete and rename need at least one entry.
    const bool any = ListBox1->count() > 0;
    BitBtn1->setEnabled(any);
    BitBtn3->setEnabled(any);
    BitBtn5->setEnabled(any);
    BitBtn2->setEnabled(ListBox1->findItems(kSampleName, Qt::MatchExactly).isEmpty());
}

QString TLoginForm::selectedName() const
{
    const QListWidgetItem* item = ListBox1->currentItem();
    // A current row that is not selected counts as no choice, and the callers then refuse with
    // their select message.
    return item && item->isSelected() ? item->text() : QString();
}

QString LoginPassword(const QString& text)
{
    // Stored and typed passwords go through the same cleanup before they are compared.
    return TrimAllBlanks(text.trimmed());
}

QString TLoginForm::enteredPassword() const
{
    return LoginPassword(Edit1->text());
}

void TLoginForm::BitBtn1Click()
{
    RunUserAction([this] { login(); });
}

void TLoginForm::login()
{
    focusFirstControl();
    const QString name = selectedName();
    if (name.isEmpty())
        throw TsubomiError(QStringLiteral("団体名を選択してください。"));
    // The chosen name becomes current before the shared connection is used, and it stays set if
    // the password turns out wrong.
    CurrentOrganizationName = name;

    Connection& connection = SharedConnection();
    QString storedPassword;
    connection.close();
    try {
        // LogList exists only for the upgrade and is reset on success and on failure.
        LogList = std::make_unique<QStringList>();
        try {
            SchemaUpgrade upgrade(connection, *SQLDataSet1, *LogList);
            upgrade.closeLoginWindow = [this] { close(); };
            // An upgrade that was killed half-way is undone before the first read: the
            // half-upgraded file may not even open.
            upgrade.restoreUnfinished();
            DataSetOpen(*SQLDataSet1);
            storedPassword = LoginPassword(SQLDataSet1->value(QStringLiteral("PASS_WD")).toString());
            const int nendo = SQLDataSet1->fieldIndex(QStringLiteral("NENDO"));
            // A database without a NENDO column gives fiscal year 0.
            CurrentFiscalYear = nendo >= 0 ? SQLDataSet1->value(nendo).toInt() : 0;
            // The upgrade runs before the password is checked, so it has already run even when the
            // password then proves wrong.
            upgrade.run();
        } catch (...) {
            LogList.reset();
            throw;
        }
        LogList.reset();
    } catch (...) {
        // On any failure the dataset and the shared connection are closed before the error goes
        // on.
        SQLDataSet1->close();
        connection.close();
        throw;
    }
    SQLDataSet1->close();
    connection.close();

    // The comparison happens only after both are closed, so a wrong password leaves nothing open.
    if (enteredPassword() != storedPassword) {
        Edit1->setFocus();
        throw TsubomiError(QStringLiteral("パスワードが正しくありません。"));
    }

    // The login window is hidden while the menu it owns is shown modally.
    hide();
    // Whatever way the menu ends, the login window closes and with it the program. A failure to
    // show the menu is reported first, while the program still runs its event loop.
    try {
        // A SilentAbort ends the menu without a message; other standard exceptions are shown in an
        // error box.
        TMenuForm menu(this);
        ShowModal(menu);
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        dialogs().errorBox(messageOf(e));
    }
    close();
}

void TLoginForm::closeEvent(QCloseEvent* event)
{
    TTsubomiBaseForm::closeEvent(event);
    // A hidden dialog closes without finishing, so the event itself is the sign.
    if (event->isAccepted())
        Q_EMIT closed();
}

void TLoginForm::BitBtn2Click()
{
    // The success message appears only when the install went through; focus returns to the first
    // control either way.
    const bool ok = RunUserAction([this] { installSample(); });
    focusFirstControl();
    if (ok)
        dialogs().messageBox(QStringLiteral("サンプルデータを追加しました。"));
}

void TLoginForm::installSample()
{
    OrganizationInstall install(kSampleName);
    // An existing sample database is replaced only after a Yes; the default answer is No.
    if (install.hasDatabase()) {
        const DialogButton answer = ShowMessageDialog(
            QStringLiteral("指定した保存先には以前のデータが存在します。\r\n\r\n以前のデータを削除しますか？"),
            DialogType::Confirmation, DialogButton::Yes | DialogButton::No, DialogButton::No);
        if (answer != DialogButton::Yes)
            throw TsubomiError(QStringLiteral("処理を中止しました。"));
    }
    {
        BusyCursor busy;
        // The sample is staged from the program's SampleDB copy and takes effect only after the
        // entry is written and the install committed; the list is then reloaded.
        install.stage(programFolder() + QStringLiteral("OrgDB/SampleDB/") + kDatabaseFileName);
    }
    install.writeEntry();
    install.commit();
    reloadList();
}

void TLoginForm::BitBtn3Click()
{
    RunUserAction([this] { deleteOrganization(); });
    focusFirstControl();
}

void TLoginForm::deleteOrganization()
{
    const QString name = selectedName();
    if (name.isEmpty())
        throw TsubomiError(QStringLiteral("団体を選択してください。"));
    // Declining returns quietly, without an error message.
    const DialogButton answer = ShowMessageDialog(
        QStringLiteral("[") + name + QStringLiteral("]を削除します。") + QStringLiteral("\r\n")
            + QStringLiteral("削除した団体のデータは復活することができません。") + QStringLiteral("\r\n\r\n")
            + QStringLiteral("削除してもよろしいですか？"),
        DialogType::Warning, DialogButton::Yes | DialogButton::No, DialogButton::No);
    if (answer != DialogButton::Yes)
        return;

    // The shared connection is closed before any of the organization's files are touched.
    SharedConnection().close();
    // Keys and paths in the settings file may have been written by hand: a folder goes only when it
    // is the organization's own under the root, otherwise only the entry.
    const QString folder = GetOwnOrganizationFolder(name);
    // The entry goes first: a settings file that cannot be written stops the delete before any
    // data is gone.
    DeleteSettingsKey(QStringLiteral("DBList"), name);
    if (!folder.isEmpty()) {
        // An unfinished-upgrade record for the database being deleted is retargeted to an empty
        // path before its folder is removed.
        SchemaUpgrade::RetargetUnfinishedUpgrade(folder + QLatin1Char('/') + kDatabaseFileName, {});
        DeleteFolderTree(folder);
    }
    // The entry is taken out of the list directly instead of reloading, and the first remaining
    // one is selected.
    delete ListBox1->takeItem(ListBox1->currentRow());
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
    UpdateButtons();
}

void TLoginForm::BitBtn4Click()
{
    RunUserAction([this] {
        // The list is reloaded only when the dialog was accepted.
        TDantaiTourokuForm form(this);
        if (ShowModal(form) == QDialog::Accepted)
            reloadList();
    });
    focusFirstControl();
}

void TLoginForm::BitBtn5Click()
{
    RunUserAction([this] {
        TDantaimeiHenkouForm form(this);
        // The old name is handed over before the dialog is shown; its InitForm looks up the
        // database by that name.
        form.setOldDantaimei(selectedName());
        if (ShowModal(form) == QDialog::Accepted)
            reloadList();
    });
    focusFirstControl();
}

} // namespace tsubomi
