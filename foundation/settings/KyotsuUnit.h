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
/// it must be one plain folder name that reads back as the same key ("/", "." and "..", control
/// characters and what would break the settings file are refused).
bool IsPlainOrganizationName(const QString& name);

/// "Tsubomi.ini" in the program folder, seeded from the shared application-data folder when missing.
QString GetSettingsFilePath();

QString ReadDatabaseRootFolder();
void WriteDatabaseRootFolder(const QString& folder);
QString ReadBackupFolder();
void WriteBackupFolder(const QString& folder);

/// Names of the sub-folders of the root that hold a database file, in file-system order.
void ListOrganizationFolders(const QString& root, QStringList& list);
/// Builds [DBList] from the database root folder while the section is missing.
void EnsureDatabaseList();
void ReadOrganizationNames(QStringList& list);
/// The organization's connection string; raises "<name> のデータベースが見つかりません。" when it has none.
QString GetConnectionString(const QString& organizationName);
/// The database file when this computer reaches it directly ("localhost:" removed), else empty.
QString GetLocalDatabaseFile(const QString& organizationName);
void WriteConnectionString(const QString& organizationName, const QString& connectionString);
void DeleteSettingsKey(const QString& section, const QString& key);
void ReadSettingsSections(QStringList& list);
void EraseSettingsSection(const QString& section);

/// Clears the values of the current login.
void ClearCurrentLogin();

} // namespace tsubomi
