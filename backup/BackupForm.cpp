#include "backup/BackupForm.h"

#include "backup/BackupCommon.h"
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/settings/KyotsuUnit.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <unistd.h>

namespace tsubomi {

namespace {

const QString kFolderField = QStringLiteral("バックアップ先フォルダ");
const QString kFileField = QStringLiteral("バックアップ先ファイル名");
/// Room left in a file name for what is added to the backup's name while it is written and checked
/// (".FDB", and twice ".part" and a process number), within the 255 bytes a name may have.
constexpr int kMaxNameBytes = 255 - 32;

/// A name the file system takes as one file in the folder and the engine reads back as a path: no
/// folder separator, no control character, no ":" (it would name a server).
bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name.toUtf8().size() > kMaxNameBytes)
        return false;
    for (QChar c : name) {
        if (c.unicode() < 32 || c.unicode() == 0x7F || c == QLatin1Char('/') || c == QLatin1Char(':'))
            return false;
    }
    return true;
}

/// Attaches the database and reads its management row.
void checkDatabaseOpens(const QString& connectionString)
{
    std::unique_ptr<Connection> connection = TDataModule1::makeSecondConnection(QStringLiteral("SQLConnection2"));
    connection->setDatabase(connectionString);
    try {
        Statement s(*connection, kKanriSQL);
        (void)s.query();
    } catch (...) {
        connection->close();
        throw;
    }
    connection->close();
}

} // namespace

TBackupForm::TBackupForm(QWidget* parent)
    : TTsubomiBaseForm(parent)
{
    setWindowTitle(QStringLiteral("データのバックアップ"));

    Label1 = new QLabel(QStringLiteral("パソコン内のデータをバックアップします。"), client());
    Label1->setObjectName(QStringLiteral("Label1"));
    clientLayout()->addWidget(Label1);

    Panel1 = new QFrame(client());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    auto* panelLayout = new QHBoxLayout(Panel1);
    Label2 = new QLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont nameFont = font();
    nameFont.setPixelSize(16);
    Label2->setFont(nameFont);
    panelLayout->addWidget(Label2);
    clientLayout()->addWidget(Panel1);

    const QString folderHint = QStringLiteral("バックアップ先フォルダを指定します。");
    LabelFolder = new QLabel(kFolderField, client());
    LabelFolder->setObjectName(QStringLiteral("LabelFolder"));
    LabelFolder->setToolTip(folderHint);
    Edit1 = new QLineEdit(client());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setToolTip(folderHint);
    Edit1->setMinimumWidth(420);
    LabelFolder->setBuddy(Edit1);
    BitBtn1 = makeButton(QStringLiteral("参照"), QStringLiteral("バックアップ先フォルダを検索します。"), "BitBtn1", client(), false);

    const QString fileHint = QStringLiteral("バックアップファイルの名前を指定します。");
    LabelFilemei = new QLabel(kFileField + QStringLiteral(" (指定無しの時は団体名と日付時刻の組み合わせでファイル名を自動作成します)"),
                              client());
    LabelFilemei->setObjectName(QStringLiteral("LabelFilemei"));
    LabelFilemei->setToolTip(fileHint);
    Edit2 = new QLineEdit(client());
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setToolTip(fileHint);
    LabelFilemei->setBuddy(Edit2);

    auto* fields = new QGridLayout;
    fields->addWidget(LabelFolder, 0, 0, 1, 2);
    fields->addWidget(Edit1, 1, 0);
    fields->addWidget(BitBtn1, 1, 1);
    fields->setRowMinimumHeight(2, 8);
    fields->addWidget(LabelFilemei, 3, 0, 1, 2);
    fields->addWidget(Edit2, 4, 0);
    clientLayout()->addLayout(fields);

    JikkouBtn = makeButton(QStringLiteral("実 行(&R)"), QStringLiteral("バックアップを実行します。"), "JikkouBtn", client(), false);
    CloseBtn = makeButton(QStringLiteral("閉じる(&C)"), QStringLiteral("ウインドウを閉じます。"), "CloseBtn", client(), false);
    CloseBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(JikkouBtn);
    buttons->addWidget(CloseBtn);
    clientLayout()->addLayout(buttons);
    setTabOrder(Edit1, Edit2);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(JikkouBtn, &QPushButton::clicked, this, [this] { JikkouBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
}

TBackupForm::~TBackupForm() = default;

QString TBackupForm::GeneratedFileName(const QString& organizationName, const QDateTime& time)
{
    return organizationName + time.toString(QStringLiteral("yyyyMMddHHmmss"));
}

void TBackupForm::InitForm()
{
    TTsubomiBaseForm::InitForm();
    // This program must not hold the file while it is copied.
    SharedConnection().close();
    Edit1->setText(ReadBackupFolder().trimmed());
    Label2->setText(CurrentOrganizationName);
    FdbPath = GetLocalDatabaseFile(CurrentOrganizationName);
    if (FdbPath.isEmpty()) {
        dialogs().beep();
        dialogs().messageBox(QStringLiteral("他のコンピュータのデータベースは\r\nこのコンピュータでバックアップできません。"));
        JikkouBtn->setEnabled(false);
    }
}

void TBackupForm::BitBtn1Click()
{
    focusFirstControl();
    const QString chosen = dialogs().chooseFolder(QStringLiteral("バックアップフォルダの選択"), Edit1->text().trimmed());
    if (!chosen.trimmed().isEmpty())
        Edit1->setText(chosen.trimmed());
}

void TBackupForm::JikkouBtnClick()
{
    if (!RunUserAction([this] { run(); }))
        return;
    dialogs().messageBox(windowTitle() + QStringLiteral("を終了しました。"));
    accept();
}

void TBackupForm::run()
{
    focusFirstControl();
    auto folderError = [this](const QString& what) {
        Edit1->setFocus();
        throw TsubomiError(kFolderField + what);
    };
    const QString folder = RemoveTrailingDelimiter(Edit1->text().trimmed());
    if (folder.isEmpty())
        folderError(QStringLiteral("を入力してください。"));
    // Paths here have no drive letters, so no drive can be "not ready".
    const QFileInfo info(folder);
    if (!IsAbsolutePath(folder) || !IsValidFolderName(folder, false) || (info.exists() && !info.isDir()))
        folderError(QStringLiteral("が正しくありません。"));
    if (!info.exists()) {
        const DialogButton answer = ShowMessageDialog(
            kFolderField + QStringLiteral("が見つかりません。") + QStringLiteral("\r\n") + QStringLiteral("フォルダを新しく作成しますか？"),
            DialogType::Confirmation, DialogButton::Yes | DialogButton::No, DialogButton::Yes);
        if (answer != DialogButton::Yes) {
            Edit1->setFocus();
            throw SilentAbort();
        }
        // Backups hold the organization's data: folders made for them are the user's alone.
        if (!MakeFolderPath(folder, 0700))
            folderError(QStringLiteral("の作成を失敗しました"));
    }

    if (Edit2->text().trimmed().isEmpty())
        Edit2->setText(GeneratedFileName(CurrentOrganizationName, QDateTime::currentDateTime()));
    const QString name = Edit2->text().trimmed();
    if (!isPlainFileName(name)) {
        Edit2->setFocus();
        throw TsubomiError(kFileField + QStringLiteral("が正しくありません。"));
    }
    const QString target = AddTrailingDelimiter(folder) + name + QStringLiteral(".FDB");
    if (IsOrganizationDatabase(target) || IsWorkingCopyPath(target, FdbPath)) {
        Edit2->setFocus();
        throw TsubomiError(QStringLiteral("バックアップ先に団体のデータベースファイルは指定できません。"));
    }
    // The program folder holds the template every new organization is made from and the sample:
    // a backup there would become the next organization's data.
    if (IsProgramDatabase(target)) {
        Edit2->setFocus();
        throw TsubomiError(QStringLiteral("バックアップ先にプログラムのデータベースファイルは指定できません。"));
    }
    if (IsInsideProgramFolder(target)) {
        Edit1->setFocus();
        throw TsubomiError(QStringLiteral("プログラムのフォルダーにはバックアップできません。"));
    }

    BusyCursor busy;
    SharedConnection().close();
    // A file copied while another attachment writes it may be torn. The lock proves that nobody is
    // attached, and keeps everyone out until the backup is in place.
    const QString inUse = QStringLiteral("他のパソコンまたはプログラムがデータベースを使用中のため、\r\nバックアップできません。\r\n"
                                         "使用を終えてから、もう一度実行してください。");
    ExclusiveFileLock lock(FdbPath);
    LockDatabaseFile(lock, FdbPath, inUse);
    // A database the engine cannot read makes no backup. The engine takes the same lock, so it
    // reads the file between two holds of the lock; what the lock then keeps still is what the
    // engine wrote.
    lock.unlock();
    try {
        checkDatabaseOpens(GetConnectionString(CurrentOrganizationName));
    } catch (const std::exception& e) {
        throw TsubomiError(QStringLiteral("バックアップファイルの確認中にエラーが発生しました。\r\nバックアップを中止しました。\r\n")
                           + messageOf(e));
    }
    LockDatabaseFile(lock, FdbPath, inUse);
    RemoveWorkingCopies(FdbPath);
    RemoveBackupLeftovers(folder);
    // The copy is written under a name of this run's own in the target folder (the room it needs is
    // the target's), read back and compared with the database, which the lock keeps as it is, and
    // only then takes the backup's name: an earlier backup of the same name stays until then. The
    // folder is remembered from the start, so that the next start finds what a killed run left
    // there; a run that fails puts the folder remembered before back.
    const QString staged = target + QStringLiteral(".part") + QString::number(::getpid());
    const QString remembered = ReadBackupFolder();
    WriteBackupFolder(folder);
    try {
        CopyOneFile(FdbPath, staged, true, true);
        if (!SameContents(staged, FdbPath))
            throw TsubomiError(QStringLiteral("バックアップファイルの確認中にエラーが発生しました。\r\nバックアップを中止しました。\r\n")
                               + QStringLiteral("コピーしたファイルの内容が元のファイルと一致しません。"));
        ReplaceFile(staged, target, FdbPath);
    } catch (...) {
        QFile::remove(staged);
        try {
            WriteBackupFolder(remembered);
        } catch (...) {
        }
        throw;
    }
}

} // namespace tsubomi
