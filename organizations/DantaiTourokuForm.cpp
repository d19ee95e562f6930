/*
 * Provides the dialog that registers a new organization and, derived from it, the dialog that
 * renames one. Both write the KANRI row with KY = 1 through the window's own connection, which
 * updateKanri and readKanri point at a given database for one statement and close again on every
 * path. Registration stages a copy of the template database with OrganizationInstall, writes the
 * name into the copy, then writes the settings entry and commits. Renaming needs InitForm to have
 * found the database file and FdbPath from the old name set by setOldDantaimei. It then moves the
 * folder, stores the new name and reading, retargets an unfinished upgrade and rewrites the entry,
 * undoing the earlier steps when a later one fails.
 */
#include "organizations/DantaiTourokuForm.h"

#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/settings/KyotsuUnit.h"
#include "organizations/OrganizationInstall.h"
#include "organizations/SchemaUpgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tsubomi {

namespace {

// Each statement addresses only the KANRI row with KY = 1; the :NAME parameters are bound from the
// keys of the map given to updateKanri.
const QString kUpdateName = QStringLiteral("update KANRI\r\nset DANTAIMEI = :DANTAIMEI\r\nwhere (KY = 1)");
const QString kReadNameAndKana = QStringLiteral("select DANTAIMEI, DANTAI_KANA from KANRI\r\nwhere (KY = 1)");
const QString kUpdateNameAndKana =
    QStringLiteral("update KANRI\r\nset DANTAIMEI = :DANTAIMEI,\r\n DANTAI_KANA = :DANTAI_KANA\r\nwhere (KY = 1)");

} // namespace

TDantaiTourokuForm::TDantaiTourokuForm(QWidget* parent)
    : TTsubomiBaseForm(parent)
    , SQLConnection1(TDataModule1::makeSecondConnection(QStringLiteral("SQLConnection1")))
{
    setWindowTitle(QStringLiteral("団体の登録"));
    // Without a close button the dialog ends only through its two buttons, with Escape routed to
    // BitBtn2.
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    Label3 = new QLabel(QStringLiteral("新しい団体の登録を行います。"), client());
    Label3->setObjectName(QStringLiteral("Label3"));
    clientLayout()->addWidget(Label3);
    m_fields = new QVBoxLayout;
    clientLayout()->addLayout(m_fields);

    Label2 = new QLabel(QStringLiteral("団体名"), client());
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit2 = new QLineEdit(client());
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setToolTip(QStringLiteral("団体の正式名称を入力します。"));
    Edit2->setMaxLength(60);
    Label2->setBuddy(Edit2);
    m_fields->addWidget(Label2);
    m_fields->addWidget(Edit2);

    BitBtn1 = makeButton(QStringLiteral("実行(&Y)"), QStringLiteral("入力した団体を登録します。"), "BitBtn1", client());
    BitBtn2 = makeButton(QStringLiteral("中止(&A)"), QStringLiteral("団体の登録を中止します。"), "BitBtn2", client());
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(BitBtn1);
    row->addWidget(BitBtn2);
    clientLayout()->addLayout(row);
    setEscapeButton(BitBtn2);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // Cancelling rejects at once; BitBtn1 accepts only after a registration that went through to
    // the end.
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 180);
}

TDantaiTourokuForm::~TDantaiTourokuForm() = default;

void TDantaiTourokuForm::updateKanri(const QString& database, const QString& sql, const QVariantMap& values)
{
    // Closing first detaches the connection from any earlier target before it is re-pointed; it is
    // closed again on success and on failure, so no later step finds it still attached to the
    // file.
    SQLConnection1->close();
    SQLConnection1->setDatabase(database);
    try {
        Statement s(*SQLConnection1, sql);
        // Each map key binds the parameter of that name, so the keys must match the statement's
        // parameters.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            s.params().setValue(it.key(), it.value());
        s.execute();
    } catch (...) {
        SQLConnection1->close();
        throw;
    }
    SQLConnection1->close();
}

QVariantMap TDantaiTourokuForm::readKanri(const QString& database)
{
    SQLConnection1->close();
    SQLConnection1->setDatabase(database);
    QVariantMap values;
    try {
        Statement s(*SQLConnection1, kReadNameAndKana);
        const auto rows = s.query().rows;
        // Only the first row is read; columns 0 and 1 follow the select's order, DANTAIMEI then
        // DANTAI_KANA.
        values.insert(QStringLiteral("DANTAIMEI"), rows.value(0).value(0));
        values.insert(QStringLiteral("DANTAI_KANA"), rows.value(0).value(1));
    } catch (...) {
        SQLConnection1->close();
        throw;
    }
    SQLConnection1->close();
    return values;
}

void TDantaiTourokuForm::BitBtn1Click()
{
    // The dialog closes with Accepted only when RunUserAction returns true; otherwise it stays
    // open for another try.
    if (RunUserAction([this] { registerOrganization(); }))
        accept();
}

void TDantaiTourokuForm::registerOrganization()
{
    focusFirstControl();
    const QString name = Edit2->text().trimmed();
    if (name.isEmpty()) {
        Edit2->setFocus();
        throw TsubomiError(Label2->text() + QStringLiteral("を入力してください。"));
    }
    if (!IsPlainOrganizationName(name)) {
        Edit2->setFocus();
        throw TsubomiError(Label2->text() + QStringLiteral("が正しくありません。"));
    }
    // Names that differ only in letter case are one organization: the settings keys say so, and
    // a second folder would leave the first one's data behind an entry pointing elsewhere.
    const QString known = RegisteredOrganizationName(name);
    // An existing registration decides the spelling: typing abc while ABC is registered reuses ABC
    // for the folder and the entry.
    const QString organization = known.isEmpty() ? name : known;
    OrganizationInstall install(organization);
    // Reusing an organization that already has a database asks first, defaulting to No; any answer
    // but Yes aborts with a message before anything is touched.
    if (install.hasDatabase()) {
        const DialogButton answer = ShowMessageDialog(
            organization + QStringLiteral("は登録済みです。") + QStringLiteral("\r\n\r\n") + QStringLiteral("以前のデータを削除しますか？")
                + QStringLiteral("\r\n\r\n") + QStringLiteral("警告 削除すると復活することは出来ません！"),
            DialogType::Confirmation, DialogButton::Yes | DialogButton::No, DialogButton::No);
        if (answer != DialogButton::Yes)
            throw TsubomiError(QStringLiteral("処理を中止しました。"));
    }
    // The new database is filled beside the old one and takes its place only when the entry is
    // written: a failure keeps the old data and entry, and leaves nothing new behind.
    QString staged;
    {
        // The busy cursor lasts only for the copy of the template database.
        BusyCursor busy;
        staged = install.stage(programFolder() + QStringLiteral("OrgDB/") + kDatabaseFileName);
    }
    // The name goes into the staged copy before the entry and the commit; a failure here throws
    // past both of them.
    updateKanri(staged, kUpdateName, {{QStringLiteral("DANTAIMEI"), organization}});
    install.writeEntry();
    install.commit();
    // Only a fully committed registration becomes the current organization.
    CurrentOrganizationName = organization;
    dialogs().messageBox(QStringLiteral("団体の登録を正常に終了しました。"));
}

TDantaimeiHenkouForm::TDantaimeiHenkouForm(QWidget* parent)
    : TDantaiTourokuForm(parent)
{
    setWindowTitle(QStringLiteral("団体名変更"));
    Label3->setText(QStringLiteral("団体名称を変更します。"));
    Label1 = new QLabel(QStringLiteral("旧団体名"), client());
    Label1->setObjectName(QStringLiteral("Label1"));
    // The old name is shown in a disabled, sunken label, placed above the new-name field at the
    // top of the fields layout.
    Panel1 = new QLabel(client());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setEnabled(false);
    Panel1->setToolTip(QStringLiteral("変更前の団体名称を表示します。"));
    Label1->setBuddy(Panel1);
    fields()->insertWidget(0, Label1);
    fields()->insertWidget(1, Panel1);
    Label2->setText(QStringLiteral("新団体名"));
    Edit2->setToolTip(QStringLiteral("変更後の団体の正式名称を入力します。"));
    Label5 = new QLabel(QStringLiteral("フリガナ"), client());
    Label5->setObjectName(QStringLiteral("Label5"));
    Edit1 = new QLineEdit(client());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setToolTip(QStringLiteral("変更後の団体名フリガナを入力します。"));
    Edit1->setMaxLength(60);
    Label5->setBuddy(Edit1);
    fields()->addWidget(Label5);
    fields()->addWidget(Edit1);
    // Tab moves from the new name to its reading and then to the execute button.
    setTabOrder(Edit2, Edit1);
    setTabOrder(Edit1, BitBtn1);
    BitBtn1->setToolTip(QStringLiteral("入力した新団体名を登録します。"));
    BitBtn2->setToolTip(QStringLiteral("団体名変更を中止します。"));
    resize(420, 260);
}

void TDantaimeiHenkouForm::setOldDantaimei(const QString& name)
{
    m_oldName = name;
    Panel1->setText(name);
}

void TDantaimeiHenkouForm::InitForm()
{
    TDantaiTourokuForm::InitForm();
    SharedConnection().close();
    // An empty path means the database is not on this computer: the user is told, execute is
    // disabled, and FdbPath stays empty.
    m_file = GetLocalDatabaseFile(m_oldName);
    if (m_file.isEmpty()) {
        dialogs().beep();
        dialogs().messageBox(QStringLiteral("他のコンピュータのデータを参照しているため\r\n"
                                            "このコンピュータで団体名変更は実行できません。"));
        BitBtn1->setEnabled(false);
        return;
    }
    const QFileInfo folder(QFileInfo(m_file).absolutePath());
    // The name read from the entry as the connection-settings tool keys it.
    if (OrganizationNameOf(m_file) == m_oldName) {
        FdbPath = AddTrailingDelimiter(folder.absolutePath());
    } else {
        // A database outside the usual layout: the old name taken out of its folder path.
        QString path = AddTrailingDelimiter(folder.absoluteFilePath());
        const int at = path.indexOf(m_oldName);
        if (at >= 0)
            path.remove(at, m_oldName.size());
        FdbPath = path;
    }
}

void TDantaimeiHenkouForm::BitBtn1Click()
{
    if (RunUserAction([this] { rename(); }))
        accept();
}

void TDantaimeiHenkouForm::rename()
{
    focusFirstControl();
    const QString newName = Edit2->text().trimmed();
    const QString kana = Edit1->text().trimmed();
    if (newName.isEmpty()) {
        Edit2->setFocus();
        throw TsubomiError(QStringLiteral("新団体名を入力してください。"));
    }
    if (newName == m_oldName) {
        Edit2->setFocus();
        throw TsubomiError(QStringLiteral("新旧団体名が同じです。"));
    }
    if (!IsPlainOrganizationName(newName)) {
        Edit2->setFocus();
        throw TsubomiError(QStringLiteral("新団体名が正しくありません。"));
    }
    if (kana.isEmpty()) {
        Edit1->setFocus();
        throw TsubomiError(QStringLiteral("フリガナを入力してください。"));
    }
    // Names that differ only in letter case are one organization: the new name must not be
    // another organization's (a change of letter case alone is this one's own).
    const QString known = RegisteredOrganizationName(newName);
    // A name already registered for a different organization is refused; old abc with new ABC is
    // allowed, since the match ignores case.
    if (!known.isEmpty() && known.compare(m_oldName, Qt::CaseInsensitive) != 0) {
        Edit2->setFocus();
        throw TsubomiError(known + QStringLiteral("は登録済みです。"));
    }
    const QString failed = QStringLiteral("団体名変更を失敗しました。");
    const QString oldFolder = AddTrailingDelimiter(FdbPath) + m_oldName;
    const QString newFolder = AddTrailingDelimiter(FdbPath) + newName;
    // Only the folder that holds the database and bears the old name moves: an entry written by
    // hand ("../x") must not move folders elsewhere.
    const QString oldFile = QFileInfo(m_file).canonicalFilePath();
    // The move happens only when the old name is plain, the database file resolves, and the folder
    // built from FdbPath and the old name resolves to the very directory that holds that file.
    if (!IsPlainOrganizationName(m_oldName) || oldFile.isEmpty()
        || QFileInfo(oldFolder).canonicalFilePath() != QFileInfo(oldFile).absolutePath())
        throw TsubomiError(failed);
    // exists() follows links and reports false for a dangling one, so isSymLink() is checked too;
    // an existing target or a failed move aborts before anything has changed.
    if (QFileInfo::exists(newFolder) || QFileInfo(newFolder).isSymLink() || !QDir().rename(oldFolder, newFolder))
        throw TsubomiError(failed);
    QString connectionString;
    QVariantMap oldValues;
    try {
        connectionString = GetConnectionString(m_oldName);
        // Only the first case-sensitive occurrence of the old name is replaced, e.g. .../ABC/db
        // becomes .../XYZ/db for the new name XYZ.
        const int at = connectionString.indexOf(m_oldName, 0, Qt::CaseSensitive);
        if (at >= 0)
            connectionString.replace(at, m_oldName.size(), newName);
        // The stored name and reading are read before the update so that the rollback below can
        // write them back.
        oldValues = readKanri(connectionString);
        updateKanri(connectionString, kUpdateNameAndKana,
                    {{QStringLiteral("DANTAIMEI"), newName}, {QStringLiteral("DANTAI_KANA"), kana}});
    } catch (...) {
        // Any failure after the move puts the folder back and reports the general failure message,
        // dropping the original error.
        QDir().rename(newFolder, oldFolder);
        throw TsubomiError(failed);
    }
    // The settings entry is the last step; when it cannot be written (a read-only settings file, a
    // full disk) the database gets its old name back and the folder moves back, so the organization
    // opens as before.
    const QString newFile = AddTrailingDelimiter(newFolder) + QFileInfo(oldFile).fileName();
    try {
        // The unfinished-upgrade record is moved to the new file before the entry is rewritten.
        SchemaUpgrade::RetargetUnfinishedUpgrade(oldFile, QFileInfo(newFile).canonicalFilePath());
        ReplaceConnectionString(m_oldName, newName, connectionString);
    } catch (...) {
        // Each undo step has its own try, so one that fails does not skip the next; they run in
        // reverse order, and the original error is then rethrown.
        try {
            SchemaUpgrade::RetargetUnfinishedUpgrade(QFileInfo(newFile).canonicalFilePath(), oldFile);
        } catch (...) {
        }
        try {
            updateKanri(connectionString, kUpdateNameAndKana, oldValues);
        } catch (...) {
        }
        QDir().rename(newFolder, oldFolder);
        throw;
    }
    CurrentOrganizationName = newName;
    dialogs().messageBox(QStringLiteral("団体名の変更を終了しました。"));
}

} // namespace tsubomi
