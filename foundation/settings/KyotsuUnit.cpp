#include "foundation/settings/KyotsuUnit.h"

#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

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

bool IsPlainOrganizationName(const QString& n)
{
    // Blanks at either end would not read back from the settings file as the same key.
    if (n.isEmpty() || n != n.trimmed())
        return false;
    // The engine reads a path part that begins with two dots as "..": <root>/..x/TSUBOMI.FDB opens
    // <root>/../x/TSUBOMI.FDB, and <root>/.../ the root's parent.
    if (n == QStringLiteral(".") || n.startsWith(QStringLiteral("..")))
        return false;
    for (QChar c : n) {
        // ":" splits a connection string into server and path: "<root>/a:b/TSUBOMI.FDB" would be
        // read as the server "<root>/a".
        if (c.unicode() < 32 || c.unicode() == 0x7F || c == QLatin1Char('/') || c == QLatin1Char('\\')
            || c == QLatin1Char('=') || c == QLatin1Char(':'))
            return false;
    }
    // A key beginning like a section or a comment would not read back from the settings file.
    return !n.startsWith(QLatin1Char('[')) && !n.startsWith(QLatin1Char(';')) && !n.startsWith(QLatin1Char('#'));
}

QString ServerPartOf(const QString& connectionString)
{
    // "host:path" or "host/port:path"; a bare path begins with "/" (or is relative).
    static const QRegularExpression re(QStringLiteral("^[^/:]+(/[^/:]+)?:"));
    return re.match(connectionString).captured(0);
}

QString OrganizationNameOf(const QString& connectionString)
{
    // Only the path counts: a server part ends at a colon that no folder name may hold, and cut as
    // a delimiter it made "localhost:TSUBOMI.FDB" the organization "localhost".
    const QString path = connectionString.mid(ServerPartOf(connectionString).size());
    auto lastDelimiter = [](const QString& s) {
        for (int i = static_cast<int>(s.size()) - 1; i >= 0; --i) {
            if (s[i] == QLatin1Char('/') || s[i] == QLatin1Char('\\'))
                return i;
        }
        return -1;
    };
    const int file = lastDelimiter(path);
    if (file < 0)
        return {};
    const QString folder = path.left(file);
    return folder.mid(lastDelimiter(folder) + 1);
}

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
    ListFolderEntries(folder, QStringLiteral("*.*"), entries, false, false, faFullMask);
    for (const QString& entry : entries) {
        const QString name = QFileInfo(entry).fileName();
        // A folder whose name is no plain organization name would make a key that does not read
        // back (and hide the entry after it).
        if (QFileInfo(entry).isDir() && IsPlainOrganizationName(name)
            && QFileInfo::exists(entry + QLatin1Char('/') + kDatabaseFileName))
            list << name;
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
    QStringList written;
    for (const QString& name : names) {
        // Keys match without regard to letter case: of two folders "abc" and "ABC" only the first
        // can have an entry.
        if (written.contains(name, Qt::CaseInsensitive))
            continue;
        ini.setValue(kDbList, name, OrganizationConnectionString(name));
        written << name;
    }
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

void ReplaceConnectionString(const QString& oldName, const QString& newName, const QString& connectionString)
{
    IniFile ini(GetSettingsFilePath());
    // The old key goes first: names that differ only in letter case are the same key.
    ini.removeKey(kDbList, oldName);
    ini.setValue(kDbList, newName, connectionString);
    ini.save();
}

QString LocalDatabaseRootFolder()
{
    QString folder = DatabaseRootFolder;
    const int at = folder.indexOf(QStringLiteral("localhost:"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        folder.remove(at, 10);
    return folder;
}

QString OrganizationConnectionString(const QString& organizationName)
{
    return AddTrailingDelimiter(DatabaseRootFolder) + organizationName + QLatin1Char('/') + kDatabaseFileName;
}

QString RegisteredOrganizationName(const QString& organizationName)
{
    QStringList names;
    ReadOrganizationNames(names);
    QStringList folders;
    if (!DatabaseRootFolder.isEmpty())
        ListOrganizationFolders(DatabaseRootFolder, folders);
    for (const QStringList* list : {&names, &folders}) {
        for (const QString& name : *list) {
            if (name == organizationName)
                return name;
        }
        for (const QString& name : *list) {
            if (name.compare(organizationName, Qt::CaseInsensitive) == 0)
                return name;
        }
    }
    return {};
}

QString GetOwnOrganizationFolder(const QString& organizationName)
{
    if (!IsPlainOrganizationName(organizationName) || DatabaseRootFolder.isEmpty())
        return {};
    QString file;
    try {
        file = GetLocalDatabaseFile(organizationName);
    } catch (const TsubomiError&) {
        return {};
    }
    const QString root = QFileInfo(LocalDatabaseRootFolder()).canonicalFilePath();
    if (file.isEmpty() || root.isEmpty())
        return {};
    const QString folder = QDir::cleanPath(root + QLatin1Char('/') + organizationName);
    if (QFileInfo(file).canonicalFilePath() != folder + QLatin1Char('/') + kDatabaseFileName)
        return {};
    return folder;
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
