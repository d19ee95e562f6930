#pragma once

#include <QString>

namespace tsubomi {

class ExclusiveFileLock;

/// The query both windows read a database's management row with.
inline const QString kKanriSQL = QStringLiteral("select * from KANRI where (KY = 1)");

/// Takes the database file's lock, proving that no attachment (of this program or any other, through
/// a server or not) uses the file and keeping every engine away while it is held. Raises inUseMessage
/// when someone holds the file, the copy error of the file when it cannot be opened.
void LockDatabaseFile(ExclusiveFileLock& lock, const QString& databaseFile, const QString& inUseMessage);

/// True when the path is (also through a link) the database file of a registered organization on
/// this computer.
bool IsOrganizationDatabase(const QString& path);

/// True when the path (its folder, or the file itself, with links resolved) lies inside the program
/// folder.
bool IsInsideProgramFolder(const QString& path);
/// True when the path is (also through a link) the template database new organizations are made
/// from or the sample organization's database.
bool IsProgramDatabase(const QString& path);

/// Removes from a backup folder what backups killed half-way left there: copies under the
/// name of a process that is gone, and the staged copies of earlier releases.
void RemoveBackupLeftovers(const QString& folder);
/// At the program's start: what killed backups and restores left in the remembered backup folder
/// and beside the registered organizations' databases, when their process is gone (the database a
/// restore replaced, once the restored one opens).
void RemoveLeftoversOfEndedRuns();
/// Whether a database opens and its management row reads, through a connection of its own.
bool DatabaseOpens(const QString& connectionString);

/// The working copy beside a database file ("w_" in front of its name), where a copy is opened to
/// check it: the engine opens files there, while it may refuse a file in a backup folder (one on an
/// NFS mount).
QString WorkingCopyFile(const QString& databaseFile);
/// True when the path names the working copy of the database (whether or not it exists).
bool IsWorkingCopyPath(const QString& path, const QString& databaseFile);
/// Removes the working copy of the database and what a copy to it killed half-way left. Call only
/// with the database's lock held: then no other backup or restore of it is running.
void RemoveWorkingCopies(const QString& databaseFile);

/// True when two files have the same bytes.
bool SameContents(const QString& a, const QString& b);

} // namespace tsubomi
