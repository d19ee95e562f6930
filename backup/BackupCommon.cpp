/*
 * Holds the steps the backup and restore windows share: locking a database file, deciding which
 * paths a backup may not take, naming and clearing the working copy beside a database, and
 * removing what killed runs left. Paths are compared by device and inode or by canonical path, so
 * a link to a file counts as that file. WorkingCopyFile gives the one name that IsWorkingCopyPath,
 * RemoveWorkingCopies and the start-up cleanup all match. RemoveWorkingCopies needs the database's
 * lock held, so the start-up cleanup takes it with tryLock first.
 */
#include "backup/BackupCommon.h"

#include "foundation/db/Connection.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/Leftovers.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/settings/KyotsuUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace tsubomi {

void LockDatabaseFile(ExclusiveFileLock& lock, const QString& databaseFile, const QString& inUseMessage)
{
    if (lock.tryLock())
        return;
    // EWOULDBLOCK means someone else holds the lock; any other error number is reported as a copy
    // error naming only the file.
    if (lock.error() == EWOULDBLOCK)
        throw TsubomiError(inUseMessage);
    throw TsubomiError(QStringLiteral("ファイル［") + QFileInfo(databaseFile).fileName() + QStringLiteral("］のコピー中にエラー(")
                       + QString::number(lock.error()) + QStringLiteral(")が発生しました。"));
}

bool IsOrganizationDatabase(const QString& path)
{
    struct stat target {};
    // A path that cannot be stat'ed, such as a backup not yet written, is never an organization's
    // database.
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
        // Same device and inode means the same file, whichever path or link reaches it.
        if (!file.isEmpty() && ::stat(QFile::encodeName(file).constData(), &st) == 0 && st.st_dev == target.st_dev
            && st.st_ino == target.st_ino)
            return true;
    }
    return false;
}

namespace {

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    // False when either path cannot be stat'ed, so two missing paths never count as the same file.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/// The path with every link resolved as far as it exists: the folder's real path and, when the file
/// exists, the file's own.
QString resolved(const QString& path)
{
    const QFileInfo info(path);
    const QString file = info.canonicalFilePath();
    if (!file.isEmpty())
        return file;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // For example, a missing /a/link/x.FDB whose folder resolves to /b gives /b/x.FDB.
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

} // namespace

bool IsInsideProgramFolder(const QString& path)
{
    const QString program = QFileInfo(programFolder()).canonicalFilePath();
    if (program.isEmpty())
        return false;
    const QString target = resolved(path);
    // The added "/" keeps a sibling such as /opt/prog2 from matching the program folder /opt/prog.
    return target == program || target.startsWith(program + QLatin1Char('/'));
}

bool IsProgramDatabase(const QString& path)
{
    const QString folder = programFolder();
    return sameFile(path, folder + QStringLiteral("OrgDB/TSUBOMI.FDB"))
        || sameFile(path, folder + QStringLiteral("OrgDB/SampleDB/TSUBOMI.FDB"));
}

void RemoveBackupLeftovers(const QString& folder)
{
    // "<name>.FDB.part<pid>" (and a copy to it killed half-way, one more ".part<pid>"); before,
    // "<name>.FDB.new" with its own ".part<pid>".
    RemoveFilesOfEndedProcesses(folder, QRegularExpression(QStringLiteral("^.+\\.[Ff][Dd][Bb](\\.new)?(\\.part\\d+)*\\.part(?<pid>\\d+)$")));
    const QDir dir(folder);
    // These staged names carry no process number, so they go whichever process made them.
    for (const QString& name : dir.entryList({QStringLiteral("*.FDB.new"), QStringLiteral("*.fdb.new")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
}

void RemoveLeftoversOfEndedRuns()
{
    const QString backups = ReadBackupFolder().trimmed();
    if (!backups.isEmpty() && QFileInfo(backups).isDir())
        RemoveBackupLeftovers(backups);
    QStringList names;
    try {
        ReadOrganizationNames(names);
    } catch (const TsubomiError&) {
        // Without the organization list there are no database folders to clean.
        return;
    }
    for (const QString& name : names) {
        QString file;
        try {
            file = GetLocalDatabaseFile(name);
        } catch (const TsubomiError&) {
            continue;
        }
        const QString database = QFileInfo(file).canonicalFilePath();
        if (database.isEmpty())
            continue;
        const QString folder = QFileInfo(database).absolutePath();
        // Half-written copies to the working copy and over the database, of processes that are gone.
        const QString base = QRegularExpression::escape(QFileInfo(database).fileName());
        // For TSUBOMI.FDB this removes, for example, w_TSUBOMI.FDB.part123 or
        // TSUBOMI.FDB.new.part123 once process 123 is gone.
        RemoveFilesOfEndedProcesses(folder, QRegularExpression(QStringLiteral("^(w_)?") + base + QStringLiteral("(\\.new)?\\.part(?<pid>\\d+)$")));
        // The working copy of a killed backup or restore, once nobody uses the database: then no
        // backup or restore of it runs (they hold its lock).
        if (QFileInfo::exists(WorkingCopyFile(database))) {
            ExclusiveFileLock lock(database);
            // While the lock is held elsewhere a backup or restore may still be running, so the
            // working copy stays until a later start.
            if (lock.tryLock())
                RemoveWorkingCopies(database);
        }
        // The database a killed restore replaced is kept until the restored one has opened.
        const QRegularExpression replaced = ReplacedDatabaseNames(database);
        const QStringList kept = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        const bool anyKept = std::any_of(kept.cbegin(), kept.cend(), [&replaced](const QString& n) {
            const QRegularExpressionMatch m = replaced.match(n);
            // Only copies whose process is gone count; the copy of a running restore is left
            // alone.
            return m.hasMatch() && !ProcessAlive(m.captured(QStringLiteral("pid")).toLongLong());
        });
        // The replaced copies are removed only once the current database opens; otherwise they
        // stay as the user's fallback.
        if (anyKept && DatabaseOpens(GetConnectionString(name)))
            RemoveFilesOfEndedProcesses(folder, replaced);
    }
}

bool DatabaseOpens(const QString& connectionString)
{
    Connection connection(QStringLiteral("SQLConnection2"));
    connection.setDatabase(connectionString);
    try {
        // Any std::exception from attaching or reading counts as "does not open" and is not passed
        // on.
        Statement s(connection, kKanriSQL);
        (void)s.query();
    } catch (const std::exception&) {
        connection.close();
        return false;
    }
    connection.close();
    return true;
}

QString WorkingCopyFile(const QString& databaseFile)
{
    const QFileInfo info(databaseFile);
    // For example, /data/ORG.FDB gives /data/w_ORG.FDB.
    return info.absolutePath() + QStringLiteral("/w_") + info.fileName();
}

bool IsWorkingCopyPath(const QString& path, const QString& databaseFile)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString database = QFileInfo(databaseFile).canonicalFilePath();
    // Only the path's folder is resolved, since the working copy may not exist; a missing database
    // gives false.
    return !folder.isEmpty() && !database.isEmpty()
        && folder + QLatin1Char('/') + info.fileName() == WorkingCopyFile(database);
}

void RemoveWorkingCopies(const QString& databaseFile)
{
    const QString work = WorkingCopyFile(databaseFile);
    const QDir folder = QFileInfo(work).absoluteDir();
    // The part files of a copy killed half-way go before the working copy itself.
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
        // An empty read before the end counts as a mismatch; 1 MiB chunks keep memory bounded.
        if (x.isEmpty() || x != fb.read(kChunk))
            return false;
    }
    return true;
}

} // namespace tsubomi
