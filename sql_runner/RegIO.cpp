/*
 * Keeps string settings in an INI file under the user's config folder and prepares a private cache
 * folder for work files. A key path becomes an INI section, and the first argument of the read and
 * write calls is ignored. A read turns any exception into an empty string, while a write raises a
 * TsubomiError naming the file.
 */
#include "sql_runner/RegIO.h"

#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace tsubomi {

namespace {

// Only trailing backslashes are dropped, so "Soft\App\\" and "Soft\App" name the same section.
QString sectionOf(const QString& keyPath)
{
    QString section = keyPath;
    while (section.endsWith(QLatin1Char('\\')))
        section.chop(1);
    return section;
}

} // namespace

QString RegistryFilePath()
{
    return userBaseFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/tsubomi/Suiren.ini");
}

QString ReadRegistryString(const QString&, const QString& keyPath, const QString& valueName)
{
    try {
        return IniFile(RegistryFilePath()).value(sectionOf(keyPath), valueName);
    } catch (const std::exception&) {
        return {};
    }
}

void WriteRegistryString(const QString&, const QString& keyPath, const QString& valueName, const QString& text)
{
    const QString path = RegistryFilePath();
    try {
        // The folder is created with mode 0700 before the file is written.
        if (!MakeFolderPath(QFileInfo(path).path(), 0700))
            throw TsubomiError(path);
        IniFile ini(path);
        ini.setValue(sectionOf(keyPath), valueName, text);
        ini.save();
    } catch (const std::exception&) {
        throw TsubomiError(QStringLiteral("レジストリ（") + path + QStringLiteral("）のオープンを失敗しました"));
    }
}

QString WorkFolderPath()
{
    return userBaseFolder("XDG_CACHE_HOME", QStringLiteral("/.cache")) + QStringLiteral("/tsubomi/Suiren/");
}

QString PrepareWorkFolder()
{
    const QString folder = WorkFolderPath();
    const QString bare = RemoveTrailingDelimiter(folder);
    const QByteArray name = QFile::encodeName(bare);
    // The result is not checked here; the lstat test below decides.
    MakeFolderPath(bare, 0700);
    // The SQL text and the results may hold anything of an organization's data: the folder must be
    // the user's own, a real folder, closed to everybody else.
    struct stat st {};
    // lstat rejects a symlink to a folder, and wrong permission bits are reset, so only a failed
    // chmod raises for them.
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || ((st.st_mode & 07777) != 0700 && ::chmod(name.constData(), 0700) != 0))
        throw TsubomiError(QStringLiteral("フォルダ［") + bare + QStringLiteral("］の作成を失敗しました"));
    return folder;
}

} // namespace tsubomi
