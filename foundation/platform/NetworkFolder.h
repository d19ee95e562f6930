#pragma once

#include <QString>

#include <functional>

namespace tsubomi {

/// True when a folder (or the nearest folder above it that exists) lies on a network file system:
/// NFS, CIFS/SMB, or a file system served by a user-space program (FUSE: sshfs and the like).
/// Databases and programs there are reached through another computer, which the tools refuse.
bool IsOnNetworkFileSystem(const QString& path);

/// Whether a file-system type number, as statfs reports it, is one of those network file systems.
bool IsNetworkFileSystemType(long type);

/// Lets tests name network folders; nullptr returns to the real check.
void setNetworkFolderProbe(std::function<bool(const QString&)> probe);

} // namespace tsubomi
