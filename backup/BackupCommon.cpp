#include "backup/BackupCommon.h"

#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/settings/KyotsuUnit.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace tsubomi {

void LockDatabaseFile(ExclusiveFileLock& lock, const QString& databaseFile, const QString& inUseMessage)
{
    if (lock.tryLock())
        return;
    if (lock.error() == EWOULDBLOCK)
        throw TsubomiError(inUseMessage);
    throw TsubomiError(QStringLiteral("ファイル［") + QFileInfo(databaseFile).fileName() + QStringLiteral("］のコピー中にエラー(")
                       + QString::number(lock.error()) + QStringLiteral(")が発生しました。"));
}

bool IsOrganizationDatabase(const QString& path)
{
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return false;
    QStringList names{CurrentOrganizationName};
    try {
        ReadOrganizationNames(names);
    } catch (const TsubomiError&) {
        // No list to read: the organization that is logged in is still checked.
    }
    for (const QString& name : names) {
        QString file;
        try {
            file = GetLocalDatabaseFile(name);
        } catch (const TsubomiError&) {
            continue;
        }
        struct stat st {};
        if (!file.isEmpty() && ::stat(QFile::encodeName(file).constData(), &st) == 0 && st.st_dev == target.st_dev
            && st.st_ino == target.st_ino)
            return true;
    }
    return false;
}

} // namespace tsubomi
