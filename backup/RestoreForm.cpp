#include "backup/RestoreForm.h"

#include "backup/BackupCommon.h"
#include "foundation/dataset/GuardedOps.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/FbApi.h"
#include "foundation/db/Statement.h"
#include "foundation/db/Validation.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/Leftovers.h"
#include "foundation/platform/TerminationSignals.h"
#include "foundation/settings/KyotsuUnit.h"
#include "organizations/SchemaUpgrade.h"

#include <QDir>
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

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tsubomi {

namespace {

const QString kFileField = QStringLiteral("バックアップファイル");

} // namespace

TRestoreForm::TRestoreForm(QWidget* parent)
    : TTsubomiBaseForm(parent)
    , SQLConnection1(TDataModule1::makeSecondConnection(QStringLiteral("SQLConnection1")))
    , SQLDataSet1(std::make_unique<QueryDataSet>(QStringLiteral("SQLDataSet1"), *SQLConnection1, kKanriSQL))
    , endProgram([] { EndProgram(); })
{
    setWindowTitle(QStringLiteral("バックアップデータの復元"));

    Label1 = new QLabel(QStringLiteral("パソコン内のデータをバックアップした時点に復元します。"), client());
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

    const QString hint = QStringLiteral("復元するファイルを指定します。");
    LabelFolder = new QLabel(kFileField, client());
    LabelFolder->setObjectName(QStringLiteral("LabelFolder"));
    LabelFolder->setToolTip(hint);
    Edit1 = new QLineEdit(client());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setToolTip(hint);
    Edit1->setMinimumWidth(420);
    LabelFolder->setBuddy(Edit1);
    BitBtn1 = makeButton(QStringLiteral("参照"), QStringLiteral("バックアップファイルを検索します。"), "BitBtn1", client());
    auto* fields = new QGridLayout;
    fields->addWidget(LabelFolder, 0, 0, 1, 2);
    fields->addWidget(Edit1, 1, 0);
    fields->addWidget(BitBtn1, 1, 1);
    clientLayout()->addLayout(fields);

    JikkouBtn = makeButton(QStringLiteral("実 行(&R)"), QStringLiteral("データの復元を実行します。"), "JikkouBtn", client());
    CloseBtn = makeButton(QStringLiteral("閉じる(&C)"), QStringLiteral("ウインドウを閉じます。"), "CloseBtn", client());
    CloseBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(JikkouBtn);
    buttons->addWidget(CloseBtn);
    clientLayout()->addLayout(buttons);
    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, JikkouBtn);
    setTabOrder(JikkouBtn, CloseBtn);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(JikkouBtn, &QPushButton::clicked, this, [this] { JikkouBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
}

TRestoreForm::~TRestoreForm()
{
    try {
        SQLDataSet1->close();
        SQLConnection1->close();
    } catch (...) {
    }
}

QString TRestoreForm::WorkingCopyConnectionString(const QString& connectionString, const QString& workingCopy)
{
    if (connectionString.left(9).toLower() == QStringLiteral("localhost")) {
        const int colon = connectionString.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            return connectionString.left(colon + 1) + workingCopy;
    }
    return workingCopy;
}

void TRestoreForm::InitForm()
{
    TTsubomiBaseForm::InitForm();
    SharedConnection().close();
    Label2->setText(CurrentOrganizationName);
    FdbPath = GetLocalDatabaseFile(CurrentOrganizationName);
    if (FdbPath.isEmpty()) {
        dialogs().beep();
        dialogs().messageBox(QStringLiteral("他のコンピュータのデータベースへは\r\nこのコンピュータでリストアすることはできません。"));
        JikkouBtn->setEnabled(false);
    }
}

void TRestoreForm::BitBtn1Click()
{
    const QString typed = Edit1->text().trimmed();
    QString start;
    if (IsValidPathName(typed, false, false) && QFileInfo(typed).isFile()) {
        start = typed;
    } else {
        // The folder of the last backup, where the user will most likely find the file.
        start = ReadBackupFolder().trimmed();
        if (start.isEmpty() || !QFileInfo(start).isDir())
            start = QDir::homePath();
    }
    const QString chosen = dialogs().chooseOpenFile(QStringLiteral("バックアップファイルの検索"), start,
                                                    QStringLiteral("バックアップファイル (*.FDB *.fdb)"));
    if (!chosen.trimmed().isEmpty())
        Edit1->setText(chosen.trimmed());
    Edit1->setFocus();
}

void TRestoreForm::JikkouBtnClick()
{
    QString version;
    if (!RunUserAction([this, &version] { version = restore(); }))
        return;
    // The replaced database is kept until the restored one has opened: a backup of an older schema
    // is brought up to date at once, by the same upgrade the login runs, and any other is read once.
    const bool older = version.isEmpty() || SchemaUpgrade::compareVersions(version, SchemaUpgrade::kCurrentVersion) < 0;
    if (!(older ? upgradeRestored() : openRestored())) {
        if (!m_replaced.isEmpty())
            dialogs().messageBox(QStringLiteral("復元する前のデータベースは［") + m_replaced + QStringLiteral("］に残してあります。"));
        // The program must not go on with a database it could not open or bring up to date.
        close();
        endProgram();
        return;
    }
    if (!m_replaced.isEmpty())
        QFile::remove(m_replaced);
    m_replaced.clear();
    dialogs().messageBox(windowTitle() + QStringLiteral("を終了しました。"));
    accept();
}

QString TRestoreForm::restore()
{
    focusFirstControl();
    const QString backup = Edit1->text().trimmed();
    if (backup.isEmpty()) {
        Edit1->setFocus();
        throw TsubomiError(kFileField + QStringLiteral("を入力してください。"));
    }
    // Paths here have no drive letters, so no drive can be "not ready".
    if (!QFileInfo(backup).isFile()) {
        Edit1->setFocus();
        throw TsubomiError(kFileField + QStringLiteral("が見つかりません。"));
    }
    // The working copy is what a killed backup or restore left: it goes before the copy is made.
    if (IsWorkingCopyPath(backup, FdbPath)) {
        Edit1->setFocus();
        throw TsubomiError(kFileField + QStringLiteral("が正しくありません。"));
    }

    BusyCursor busy;
    SharedConnection().close();
    m_replaced.clear();
    // The file itself is replaced, also when the settings reach it through a link.
    const QString database = QFileInfo(FdbPath).canonicalFilePath();
    if (database.isEmpty())
        throw TsubomiError(CurrentOrganizationName + QStringLiteral(" のデータベースが見つかりません。"));
    // Nobody may be attached while the file is replaced; the lock keeps everyone out until the
    // checked copy is in place.
    ExclusiveFileLock lock(database);
    LockDatabaseFile(lock, database,
                     QStringLiteral("他のパソコンまたはプログラムがデータベースを使用中のため、\r\nリストアできません。\r\n"
                                    "使用を終えてから、もう一度実行してください。"));
    const QString work = WorkingCopyFile(database);
    RemoveWorkingCopies(database);
    RemoveFilesOfEndedProcesses(QFileInfo(database).absolutePath(), ReplacedDatabaseNames(database));

    QString version;
    try {
        CopyOneFile(backup, work, true, true);
        // The copy becomes the database: it gets the database's owner, group and mode now, so that
        // a server that serves the database can open it for the check too.
        TakeOwnerGroupAndMode(work, database, backup);
        const QString workString = WorkingCopyConnectionString(GetConnectionString(CurrentOrganizationName), work);
        checkWholeCopy(workString, backup, work);
        SQLConnection1->close();
        SQLConnection1->setDatabase(workString);
        DataSetOpen(*SQLDataSet1);
        if (SQLDataSet1->value(QStringLiteral("DANTAIMEI")).toString() != CurrentOrganizationName)
            throw TsubomiError(QStringLiteral("指定したファイルは別の団体のものです。"));
        const int field = SQLDataSet1->fieldIndex(QStringLiteral("DB_VERSION"));
        version = field >= 0 ? SQLDataSet1->value(field).toString().trimmed() : QString();
        SQLDataSet1->close();
        SQLConnection1->close();
        // A database this program cannot run on is refused before it replaces anything.
        if (SchemaUpgrade::compareVersions(version, SchemaUpgrade::kCurrentVersion) > 0) {
            dialogs().beep();
            throw TsubomiError(QStringLiteral("指定したファイルのデータベースのバージョンレベルが現在のプログラムより新しいため、"
                                              "復元できません。\r\nプログラムを最新バージョンにアップデートしてください。"));
        }
    } catch (...) {
        SQLDataSet1->close();
        SQLConnection1->close();
        QFile::remove(work);
        throw;
    }

    // The database that goes is kept under another name until the restored one has opened: a
    // second name for the same file, which costs no room (a copy where the file system has none).
    // The copy that was checked is the one that takes the database's place, in one step. A mark of
    // an unfinished upgrade belongs to the file that goes: left in place it would put that file's
    // old copy over the restored one at the next login.
    const QString replaced = ReplacedDatabaseFile(database);
    try {
        QFile::remove(replaced);
        if (::link(QFile::encodeName(database).constData(), QFile::encodeName(replaced).constData()) != 0)
            CopyOneFile(database, replaced, true, true);
        SchemaUpgrade::RetargetUnfinishedUpgrade(database, {});
        ReplaceFile(work, database, backup);
    } catch (...) {
        QFile::remove(work);
        QFile::remove(replaced);
        throw;
    }
    m_replaced = replaced;
    return version;
}

void TRestoreForm::checkWholeCopy(const QString& workString, const QString& backup, const QString& work)
{
    QStringList problems;
    try {
        problems = ValidateDatabaseFile(workString, ServerAccount::fromInstallation());
    } catch (const DbError& e) {
        // The engine names the working copy; the user chose the backup.
        QString engine = e.message();
        engine.replace(work, backup);
        throw TsubomiError(kFileField + QStringLiteral("［") + backup + QStringLiteral("］はデータベースとして開けません。")
                           + QStringLiteral("\r\n\r\n") + engine);
    }
    if (ValidationFoundErrors(problems))
        throw TsubomiError(kFileField + QStringLiteral("［") + backup
                           + QStringLiteral("］は壊れているため、復元できません。\r\n\r\n") + problems.join(QStringLiteral("\r\n")));
}

bool TRestoreForm::openRestored()
{
    Connection& connection = SharedConnection();
    try {
        Statement kanri(connection, kKanriSQL);
        (void)kanri.query();
    } catch (const std::exception& e) {
        connection.close();
        dialogs().errorBox(QStringLiteral("復元したデータベースを開けませんでした。\r\n\r\n") + messageOf(e));
        return false;
    }
    connection.close();
    return true;
}

bool TRestoreForm::upgradeRestored()
{
    Connection& connection = SharedConnection();
    QueryDataSet query(QStringLiteral("SQLDataSet1"), connection, QStringLiteral("select * from KANRI\r\nwhere (KY = 1)"));
    QStringList log;
    bool upgraded = false;
    try {
        BusyCursor busy;
        SchemaUpgrade upgrade(connection, query, log);
        upgrade.restoreUnfinished();
        DataSetOpen(query);
        upgrade.run();
        upgraded = true;
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        dialogs().errorBox(messageOf(e));
    }
    query.close();
    connection.close();
    return upgraded;
}

} // namespace tsubomi
