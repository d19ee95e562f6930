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

} // namespace tsubomi
