/*
 * Finds and removes files left behind by processes that have ended. Each such file's name carries
 * the number of the process that wrote it. RemoveFilesOfEndedProcesses reads that number through
 * the pattern's "pid" group and asks ProcessAlive about it. ReplacedDatabaseFile and
 * ReplacedDatabaseNames build the name and the matching pattern for one kind of leftover.
 */
#include "foundation/platform/Leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace tsubomi {

bool ProcessAlive(qint64 pid)
{
    if (pid <= 0 || pid == ::getpid())
        return false;
    // Signal 0 only checks the process. EPERM means the process exists but belongs to another
    // user, so it counts as alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int RemoveFilesOfEndedProcesses(const QString& folder, const QRegularExpression& names)
{
    if (folder.isEmpty())
        return 0;
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = names.match(name);
        if (m.hasMatch() && !ProcessAlive(m.captured(QStringLiteral("pid")).toLongLong()) && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

QString ReplacedDatabaseFile(const QString& databaseFile)
{
    return databaseFile + QStringLiteral(".before-restore") + QString::number(::getpid());
}

QRegularExpression ReplacedDatabaseNames(const QString& databaseFile)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(QFileInfo(databaseFile).fileName())
                              + QStringLiteral("\\.before-restore(?<pid>\\d+)$"));
}

} // namespace tsubomi
