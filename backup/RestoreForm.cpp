#include "backup/RestoreForm.h"

#include "backup/BackupCommon.h"
#include "foundation/dataset/GuardedOps.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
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

#include <sys/stat.h>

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
    const QString done = windowTitle() + QStringLiteral("を終了しました。");
    if (SchemaUpgrade::compareVersions(version, SchemaUpgrade::kCurrentVersion) > 0) {
        dialogs().messageBox(done);
        dialogs().beep();
        dialogs().messageBox(QStringLiteral("復元したデータベースのバージョンレベルが現在のプログラムより新しいです。\r\n"
                                            "プログラムを最新バージョンにアップデートしてください。"));
        close();
        endProgram();
        return;
    }
    // A backup of an older schema is brought up to date before anything works on it, by the same
    // upgrade the login runs; when that fails the program must not go on with it.
    if ((version.isEmpty() || SchemaUpgrade::compareVersions(version, SchemaUpgrade::kCurrentVersion) < 0)
        && !upgradeRestored()) {
        close();
        endProgram();
        return;
    }
    dialogs().messageBox(done);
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

    QString version;
    try {
        CopyOneFile(backup, work, true, true);
        // The copy becomes the database: it gets the database's owner, group and mode now, so that
        // a server that serves the database can open it for the check too.
        TakeOwnerGroupAndMode(work, database, backup);
        SQLConnection1->close();
        SQLConnection1->setDatabase(WorkingCopyConnectionString(GetConnectionString(CurrentOrganizationName), work));
        DataSetOpen(*SQLDataSet1);
        if (SQLDataSet1->value(QStringLiteral("DANTAIMEI")).toString() != CurrentOrganizationName)
            throw TsubomiError(QStringLiteral("指定したファイルは別の団体のものです。"));
        const int field = SQLDataSet1->fieldIndex(QStringLiteral("DB_VERSION"));
        version = field >= 0 ? SQLDataSet1->value(field).toString().trimmed() : QString();
        SQLDataSet1->close();
        SQLConnection1->close();
    } catch (...) {
        SQLDataSet1->close();
        SQLConnection1->close();
        QFile::remove(work);
        throw;
    }

    // The copy that was checked is the one that takes the database's place, in one step. A mark of an
    // unfinished upgrade belongs to the file that goes: left in place it would put that file's old
    // copy over the restored one at the next login.
    try {
        SchemaUpgrade::RetargetUnfinishedUpgrade(database, {});
        ReplaceFile(work, database, backup);
    } catch (...) {
        QFile::remove(work);
        throw;
    }
    return version;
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
