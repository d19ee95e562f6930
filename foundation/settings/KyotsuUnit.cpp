#include "foundation/settings/KyotsuUnit.h"

#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace tsubomi {

namespace {

const QString kDbFolder = QStringLiteral("DbFolder");
const QString kFdbRootPath = QStringLiteral("FdbRootPath");
const QString kBkupData = QStringLiteral("BkupData");
const QString kBkupPath = QStringLiteral("BkupPath");
const QString kDbList = QStringLiteral("DBList");

QString readValue(const QString& section, const QString& key)
{
    return IniFile(GetSettingsFilePath()).value(section, key);
}

void writeValue(const QString& section, const QString& key, const QString& value)
{
    IniFile ini(GetSettingsFilePath());
    ini.setValue(section, key, value);
    ini.save();
}

} // namespace

QString GetSettingsFilePath()
{
    const QString path = programDataFolder() + QStringLiteral("Tsubomi.ini");
    if (!QFileInfo::exists(path)) {
        const QString seed = AddTrailingDelimiter(GetCommonAppDataFolder(false)) + QStringLiteral("Zet/Tsubomi/Tsubomi.ini");
        if (QFileInfo::exists(seed))
            CopyOneFile(seed, path, false, true);
    }
    return path;
}

QString ReadDatabaseRootFolder()
{
    return readValue(kDbFolder, kFdbRootPath);
}

void WriteDatabaseRootFolder(const QString& folder)
{
    writeValue(kDbFolder, kFdbRootPath, folder);
}

QString ReadBackupFolder()
{
    return readValue(kBkupData, kBkupPath);
}

void WriteBackupFolder(const QString& folder)
{
    writeValue(kBkupData, kBkupPath, folder);
}

void ListOrganizationFolders(const QString& root, QStringList& list)
{
    list.clear();
    if (root.isEmpty())
        throw TsubomiError(QStringLiteral("データベース保存フォルダを指定してください。"));
    QString folder = root;
    const int at = folder.indexOf(QStringLiteral("localhost:"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        folder.remove(at, 10);
    if (!QFileInfo(folder).isDir())
        return;
    QStringList entries;
    ListFolderEntries(folder, QStringLiteral("*.*"), entries, false, false, faDirectory);
    for (const QString& entry : entries) {
        if (QFileInfo::exists(entry + QLatin1Char('/') + kDatabaseFileName))
            list << QFileInfo(entry).fileName();
    }
}

void EnsureDatabaseList()
{
    IniFile ini(GetSettingsFilePath());
    if (ini.hasSection(kDbList))
        return;
    QStringList names;
    ListOrganizationFolders(DatabaseRootFolder, names);
    if (names.isEmpty())
        return;
    const QString root = AddTrailingDelimiter(DatabaseRootFolder);
    for (const QString& name : names)
        ini.setValue(kDbList, name, root + name + QLatin1Char('/') + kDatabaseFileName);
    ini.save();
}

void ReadOrganizationNames(QStringList& list)
{
    EnsureDatabaseList();
    list = IniFile(GetSettingsFilePath()).keys(kDbList);
}

QString GetConnectionString(const QString& organizationName)
{
    EnsureDatabaseList();
    const QString value = readValue(kDbList, organizationName);
    if (value.isEmpty())
        throw TsubomiError(organizationName + QStringLiteral(" のデータベースが見つかりません。"));
    return value;
}

QString GetLocalDatabaseFile(const QString& organizationName)
{
    QString s = GetConnectionString(organizationName);
    if (s.left(9).toLower() == QStringLiteral("localhost")) {
        const int colon = s.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            s = s.mid(colon + 1);
    }
    return QFileInfo(s).isFile() ? s : QString();
}

void WriteConnectionString(const QString& organizationName, const QString& connectionString)
{
    writeValue(kDbList, organizationName, connectionString);
}

void DeleteSettingsKey(const QString& section, const QString& key)
{
    IniFile ini(GetSettingsFilePath());
    if (!ini.hasKey(section, key))
        return;
    ini.removeKey(section, key);
    ini.save();
}

void ReadSettingsSections(QStringList& list)
{
    list = IniFile(GetSettingsFilePath()).sections();
}

void EraseSettingsSection(const QString& section)
{
    IniFile ini(GetSettingsFilePath());
    if (!ini.hasSection(section))
        return;
    ini.removeSection(section);
    ini.save();
}

void ClearCurrentLogin()
{
    CurrentOrganizationName.clear();
    CurrentFiscalYear = 0;
    DatabaseRootFolder.clear();
}

} // namespace tsubomi
