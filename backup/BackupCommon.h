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
