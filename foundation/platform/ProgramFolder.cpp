/*
 * Resolves two folders: the one the program reads from and the one it writes installation data to.
 * Each has a test override in a function-local static, where an empty value means none.
 * programDataFolder tests whether the program folder is writable and hands that answer to
 * chooseProgramDataFolder, which decides without touching the disk. Only the per-user fallback is
 * created.
 */
#include "foundation/platform/ProgramFolder.h"

#include "foundation/platform/FileUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace tsubomi {

namespace {

QString& overriddenFolder()
{
    static QString folder;
    return folder;
}

QString& overriddenDataFolder()
{
    static QString folder;
    return folder;
}

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString programFolder()
{
    QString folder = overriddenFolder();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    return withSlash(folder);
}

void setProgramFolder(const QString& folder)
{
    overriddenFolder() = folder;
}

QString chooseProgramDataFolder(const QString& programFolder, bool programFolderWritable,
                                const QString& xdgDataHome, const QString& home)
{
    if (programFolderWritable)
        return withSlash(programFolder);
    // A relative XDG_DATA_HOME counts as unset, as desktops treat it; the default applies.
    const QString base = xdgDataHome.startsWith(QLatin1Char('/')) ? xdgDataHome : home + QStringLiteral("/.local/share");
    return withSlash(QDir::cleanPath(base + QStringLiteral("/tsubomi")));
}

QString userBaseFolder(const char* variable, const QString& defaultUnderHome)
{
    // A relative value counts as unset, as desktops treat it; the default applies.
    const QString value = qEnvironmentVariable(variable);
    return value.startsWith(QLatin1Char('/')) ? value : QDir::homePath() + defaultUnderHome;
}

QString programDataFolder()
{
    if (!overriddenDataFolder().isEmpty())
        return withSlash(overriddenDataFolder());
    const QString program = programFolder();
    // Write and search rights are both needed to create files inside the folder.
    const bool writable = ::access(QFile::encodeName(program).constData(), W_OK | X_OK) == 0;
    const QString folder = chooseProgramDataFolder(program, writable, qEnvironmentVariable("XDG_DATA_HOME"),
                                                   QDir::homePath());
    // Only the fallback may be missing; the program folder already exists.
    if (!writable)
        MakeFolderPath(folder, 0700);
    return folder;
}

void setProgramDataFolder(const QString& folder)
{
    overriddenDataFolder() = folder;
}

} // namespace tsubomi
