#include "backup/BackupCommon.h"

#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/settings/KyotsuUnit.h"

#include <QDir>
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

QString WorkingCopyFile(const QString& databaseFile)
{
    const QFileInfo info(databaseFile);
    return info.absolutePath() + QStringLiteral("/w_") + info.fileName();
}

bool IsWorkingCopyPath(const QString& path, const QString& databaseFile)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString database = QFileInfo(databaseFile).canonicalFilePath();
    return !folder.isEmpty() && !database.isEmpty()
        && folder + QLatin1Char('/') + info.fileName() == WorkingCopyFile(database);
}

void RemoveWorkingCopies(const QString& databaseFile)
{
    const QString work = WorkingCopyFile(databaseFile);
    const QDir folder = QFileInfo(work).absoluteDir();
    for (const QString& name : folder.entryList({QFileInfo(work).fileName() + QStringLiteral(".part*")}, QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(name));
    QFile::remove(work);
}

bool SameContents(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(kChunk);
        if (x.isEmpty() || x != fb.read(kChunk))
            return false;
    }
    return true;
}

} // namespace tsubomi
