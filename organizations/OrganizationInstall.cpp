#include "organizations/OrganizationInstall.h"

#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/KyotsuUnit.h"
#include "organizations/SchemaUpgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace tsubomi {

namespace {

const QString kDbList = QStringLiteral("DBList");

[[noreturn]] void folderCreationFailed(const QString& folder)
{
    throw TsubomiError(QStringLiteral("フォルダ［") + folder + QStringLiteral("］の作成を失敗しました"));
}

} // namespace

OrganizationInstall::OrganizationInstall(const QString& name)
    : m_name(name)
    , m_modes(CreationModesForRoot(DatabaseRootFolder))
{
    const QString root = LocalDatabaseRootFolder();
    m_folder = QDir::cleanPath(AddTrailingDelimiter(root) + name);
    if (root.trimmed().isEmpty() || !IsPlainOrganizationName(name))
        folderCreationFailed(m_folder);
    QFileInfo info(m_folder);
    if (!info.exists() && !info.isSymLink()) {
        MakeFolderPath(m_folder, m_modes.folder);
        m_createdFolder = true;
        info.refresh();
    }
    // Only a real folder directly under the root is the organization's own: writing through a link
    // would put the database wherever the link points.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (info.isSymLink() || !info.isDir() || canonicalRoot.isEmpty()
        || info.canonicalFilePath() != QDir::cleanPath(canonicalRoot + QLatin1Char('/') + name)) {
        if (m_createdFolder && info.isDir() && !info.isSymLink())
            QDir().rmdir(m_folder);
        m_createdFolder = false;
        folderCreationFailed(m_folder);
    }
}

OrganizationInstall::~OrganizationInstall()
{
    if (!m_committed)
        undo();
}

QString OrganizationInstall::databaseFile() const
{
    return m_folder + QLatin1Char('/') + kDatabaseFileName;
}

bool OrganizationInstall::hasDatabase() const
{
    return QFileInfo::exists(databaseFile());
}

QString OrganizationInstall::stage(const QString& source)
{
    m_staged = databaseFile() + QStringLiteral(".new");
    CopyOneFile(source, m_staged, true, true, m_modes.file);
    return m_staged;
}

void OrganizationInstall::writeEntry()
{
    m_oldEntry = IniFile(GetSettingsFilePath()).value(kDbList, m_name);
    WriteConnectionString(m_name, OrganizationConnectionString(m_name));
    m_entryWritten = true;
}

void OrganizationInstall::commit()
{
    const QString target = databaseFile();
    // A mark of an unfinished upgrade belongs to the database that goes now; left in place it would
    // put that database's old copy over the new one at the next login.
    if (QFileInfo::exists(target))
        SchemaUpgrade::RetargetUnfinishedUpgrade(QFileInfo(target).canonicalFilePath(), {});
    if (std::rename(QFile::encodeName(m_staged).constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        throw TsubomiError(QStringLiteral("ファイル［") + kDatabaseFileName + QStringLiteral("］のコピー中にエラー(")
                           + QString::number(error) + QStringLiteral(")が発生しました。"));
    }
    m_committed = true;
}

void OrganizationInstall::undo() noexcept
{
    try {
        if (m_entryWritten) {
            if (m_oldEntry.isEmpty())
                DeleteSettingsKey(kDbList, m_name);
            else
                WriteConnectionString(m_name, m_oldEntry);
        }
    } catch (...) {
        // The entry could not be written in the first place, or cannot be written back: nothing
        // more can be done about it here.
    }
    if (!m_staged.isEmpty())
        QFile::remove(m_staged);
    if (m_createdFolder)
        DeleteFolderTree(m_folder);
}

} // namespace tsubomi
