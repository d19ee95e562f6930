#pragma once

#include <QRegularExpression>
#include <QString>

namespace tsubomi {

/// A file this program writes while it works (a copy half-written, a working copy, the database a
/// restore replaces) carries the number of the process that writes it: once that process is gone,
/// killed or cut off, the file is nobody's.

/// True while a process of that number runs (other than this one: files of this process's number
/// that exist before it writes its own were left by an earlier process).
bool ProcessAlive(qint64 pid);

/// Removes, in a folder, the files whose name matches `names` (which captures the process number as
/// "pid") and whose process is gone. Returns how many went.
int RemoveFilesOfEndedProcesses(const QString& folder, const QRegularExpression& names);

/// The name a restore keeps the database it replaces under, until the restored one has opened: the
/// database's name, ".before-restore" and the restoring process's number.
QString ReplacedDatabaseFile(const QString& databaseFile);
/// The names of such files beside a database (the process number captured as "pid").
QRegularExpression ReplacedDatabaseNames(const QString& databaseFile);

} // namespace tsubomi
