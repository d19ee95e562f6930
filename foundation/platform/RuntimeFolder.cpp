/*
 * Finds and checks the folder that holds the user's running-program marks. The environment's
 * runtime folder is used when it is absolute, a folder and writable. Otherwise a per-computer
 * folder under the user's cache base stands in. MakePrivateFolder creates that folder and then
 * checks that it is a real folder, owned by the effective user, with mode exactly 0700.
 */
#include "foundation/platform/RuntimeFolder.h"

#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/platform/SystemUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace tsubomi {

PrivateFolderState MakePrivateFolder(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (clean.isEmpty())
        return PrivateFolderState::Unavailable;
    const QString parent = QFileInfo(clean).path();
    // For "/" the parent is the path itself, so there is nothing above it to make.
    if (parent != clean && !MakeFolderPath(parent, 0700))
        return PrivateFolderState::Unavailable;
    const QByteArray path = QFile::encodeName(clean);
    // Made here, it is ours; the umask must not take the owner's own rights away.
    if (::mkdir(path.constData(), 0700) == 0)
        ::chmod(path.constData(), 0700);
    struct stat st {};
    // lstat rather than stat, so a symbolic link is seen as a link and fails S_ISDIR.
    if (::lstat(path.constData(), &st) != 0)
        return PrivateFolderState::Unavailable;
    // Masking 07777 keeps the set-id and sticky bits, so for example 02700 is NotPrivate.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700)
        return PrivateFolderState::NotPrivate;
    return PrivateFolderState::Ready;
}

QString RuntimeFolderFromEnvironment()
{
    // A relative value counts as unset, as desktops treat it.
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!folder.startsWith(QLatin1Char('/')) || !QFileInfo(folder).isDir()
        || ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return {};
    return folder;
}

QString PrivateRuntimeFolder()
{
    QString computer = GetComputerNameText();
    // A slash in the name would add an extra folder level.
    computer.replace(QLatin1Char('/'), QLatin1Char('_'));
    return userBaseFolder("XDG_CACHE_HOME", QStringLiteral("/.cache")) + QStringLiteral("/tsubomi/runtime-") + computer;
}

QString UserRuntimeFolder()
{
    const QString folder = RuntimeFolderFromEnvironment();
    return folder.isEmpty() ? PrivateRuntimeFolder() : folder;
}

} // namespace tsubomi
