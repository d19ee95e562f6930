#pragma once

#include <QString>

#include <optional>

namespace tsubomi {

/// Which file a path names now, links followed: its device and inode, and its size and time of
/// change, so that a file written again by somebody else no longer passes for the same.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 changedNs = 0;

    bool sameFile(const FileStamp& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileStamp& other) const
    {
        return sameFile(other) && size == other.size && changedNs == other.changedNs;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

/// The stamp of the file the path names (links followed); none when there is no such file.
std::optional<FileStamp> StampOf(const QString& path);

/// True when the file begins like a Firebird or InterBase database: a header page (page type 1)
/// with a page size and an on-disk structure version that the engines write.
bool StartsWithDatabaseHeader(const QString& path);

/// True when the path names a database, whatever name it is reached by (a symbolic link, another
/// hard link, another spelling of the path): the database of an organization in [DBList] of the
/// settings file (read only, never written), the template or the sample organization in OrgDB/
/// beside the program, or any file that begins with a database header.
bool IsDatabaseFile(const QString& path);

} // namespace tsubomi
