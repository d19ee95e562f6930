#pragma once

#include <QString>
#include <QStringList>

namespace tsubomi {

// Values of the current login, read by every window of the main program.
/// Key of the organization's [DBList] entry; read before every connect.
inline QString CurrentOrganizationName;
/// Year that year-bound windows show first; 0 means none.
inline int CurrentFiscalYear = 0;
/// [DbFolder] FdbRootPath (or the default) as the login window found it.
inline QString DatabaseRootFolder;

/// File name of every organization's database inside its folder.
inline const QString kDatabaseFileName = QStringLiteral("TSUBOMI.FDB");

/// An organization name becomes a folder under the database root and a key of the settings file:
/// it must be one plain folder name that reads back as the same key. Refused: empty names, ".", names
/// beginning with ".." (the engine reads "...", "..x" as ".."), "/", "\\" and ":", control characters,
/// "=", a leading "[", ";" or "#", and blanks at either end.
bool IsPlainOrganizationName(const QString& name);

/// The server part of a connection string, with its ":": "localhost:", server + ":" or server + "/" +
/// port + ":"; empty for a bare path.
QString ServerPartOf(const QString& connectionString);
/// The organization a connection string names: the name of the folder that holds the database file,
/// in the path after the server part ("/" or "\\" between folders). Empty when the path names no
/// folder: "TSUBOMI.FDB", "/TSUBOMI.FDB", "localhost:TSUBOMI.FDB", "localhost:/TSUBOMI.FDB". The
/// connection-settings tool keys its [DBList] entries by it; whether the name can be a key is
/// IsPlainOrganizationName's to say; the rename checks by it that an entry names the organization's
/// own folder.
QString OrganizationNameOf(const QString& connectionString);

/// "Tsubomi.ini" in the program data folder (the program folder when it can be written), seeded from
/// the shared application-data folder when missing.
QString GetSettingsFilePath();

QString ReadDatabaseRootFolder();
void WriteDatabaseRootFolder(const QString& folder);
QString ReadBackupFolder();
void WriteBackupFolder(const QString& folder);

/// Names of the sub-folders of the root that hold a database file, in file-system order. A symbolic
/// link to a folder counts as a folder; names that fail IsPlainOrganizationName are left out.
void ListOrganizationFolders(const QString& root, QStringList& list);
/// Builds [DBList] from the database root folder while the section is missing.
void EnsureDatabaseList();
void ReadOrganizationNames(QStringList& list);
/// The organization's connection string; raises "<name> のデータベースが見つかりません。" when it has none.
QString GetConnectionString(const QString& organizationName);
/// The database file when this computer reaches it directly ("localhost:" removed), else empty.
QString GetLocalDatabaseFile(const QString& organizationName);
void WriteConnectionString(const QString& organizationName, const QString& connectionString);
/// Replaces one [DBList] entry by another in one write of the settings file (a rename): either both
/// changes are in the file or neither is.
void ReplaceConnectionString(const QString& oldName, const QString& newName, const QString& connectionString);

/// The database root folder without a "localhost:" in front.
QString LocalDatabaseRootFolder();
/// The entry the program writes for an organization in the root's own layout: the root as written
/// (with "localhost:" when it has it), the name and the database file name.
QString OrganizationConnectionString(const QString& organizationName);
/// The spelling under which an organization is already known, when a [DBList] key or a folder with a
/// database under the root differs from the name at most in letter case; empty when none.
QString RegisteredOrganizationName(const QString& organizationName);
/// The organization's own folder under the root (symbolic links resolved), when its entry's database
/// is exactly <root>/<name>/TSUBOMI.FDB and the name passes IsPlainOrganizationName; empty otherwise
/// (no entry, another computer, a file elsewhere). Settings entries may be written by hand: only
/// such a folder may be deleted or moved as the organization's.
QString GetOwnOrganizationFolder(const QString& organizationName);
void DeleteSettingsKey(const QString& section, const QString& key);
void ReadSettingsSections(QStringList& list);
void EraseSettingsSection(const QString& section);

/// Clears the values of the current login.
void ClearCurrentLogin();

} // namespace tsubomi
