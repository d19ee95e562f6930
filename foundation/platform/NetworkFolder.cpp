#include "foundation/platform/NetworkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/vfs.h>

namespace tsubomi {

namespace {

std::function<bool(const QString&)>& probe()
{
    static std::function<bool(const QString&)> p;
    return p;
}

} // namespace

bool IsNetworkFileSystemType(long type)
{
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFUL) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE (sshfs, gvfs and other user-space file systems)
        return true;
    default:
        return false;
    }
}

bool IsOnNetworkFileSystem(const QString& path)
{
    if (probe())
        return probe()(path);
    // A folder that is still to be made would be made on the file system of the folder above it.
    QString p = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    while (!p.isEmpty() && !QFileInfo::exists(p) && p != QStringLiteral("/"))
        p = QFileInfo(p).path();
    struct statfs fs {};
    if (::statfs(QFile::encodeName(p).constData(), &fs) != 0)
        return false;
    return IsNetworkFileSystemType(static_cast<long>(fs.f_type));
}

void setNetworkFolderProbe(std::function<bool(const QString&)> p)
{
    probe() = std::move(p);
}

} // namespace tsubomi
