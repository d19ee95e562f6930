#pragma once

#include <QString>
#include <QStringList>

namespace tsubomi {

// Attribute bits of folder entries, as ListFolderEntries filters them. On this platform a plain
// file has no bits set; read-only means the owner may not write it, hidden means a leading ".".
enum FileAttribute : int {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeId = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
    faNormal = 0x80,
    faFullMask = 511,
};

/// Trims blanks and appends "/" unless the text is empty or already ends with one.
QString AddTrailingDelimiter(const QString& path);
/// The folder path without a trailing "/" (the root "/" stays "/").
QString RemoveTrailingDelimiter(const QString& path);
/// True for a path beginning with "/".
bool IsAbsolutePath(const QString& text);
bool IsValidPathName(const QString& path, bool wildcardsAllowed, bool dotInFolderAllowed);
bool IsValidFolderName(const QString& folder, bool dotInFolderAllowed);

/// Copies one file; raises TsubomiError with the user's message on refusal or failure. A file that is
/// replaced keeps its owner, group and mode (owner and group as far as the user may set them); a new
/// file gets newFileMode, owner-only unless the caller asks for more. A read-only source gives a
/// read-only copy unless clearReadOnly.
void CopyOneFile(const QString& source, const QString& destination, bool overwrite, bool clearReadOnly,
                 int newFileMode = 0600);
/// Gives a file the owner, group and mode of another (owner and group as far as the user may set
/// them; the owner may always write it); nothing when the other is not a plain file. Raises the copy
/// error, naming fileNameInMessage (default: the file), when the mode cannot be set.
void TakeOwnerGroupAndMode(const QString& path, const QString& like, const QString& fileNameInMessage = {});

/// Puts a file in place of another by renaming it, in one step: whoever opens the destination finds
/// either the old file or the new one, whole. The new file takes the replaced file's owner, group and
/// mode (owner and group as far as the user may set them; the owner may always write it); it keeps
/// its own when nothing is replaced. The rename is flushed to the disk. Raises the copy error, naming
/// fileNameInMessage (default: the source), when the rename fails.
void ReplaceFile(const QString& source, const QString& destination, const QString& fileNameInMessage = {});

/// The lock every Firebird engine takes on a database file it opens: the embedded engine and a
/// server in any mode hold it, exclusive or shared, for as long as any attachment uses the file.
/// Taking it exclusively therefore proves that nobody is attached, and while it is held no engine
/// can open the file (an attach fails at once).
class ExclusiveFileLock
{
public:
    explicit ExclusiveFileLock(QString path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    /// True when the lock is held. False when someone else holds the file (error() is EWOULDBLOCK)
    /// or it cannot be opened (error() is the system's error number).
    bool tryLock();
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    int error() const { return m_error; }

private:
    QString m_path;
    int m_fd = -1;
    int m_error = 0;
};

/// Appends the full paths of the entries of a folder that match a pattern ("*.*" = all) to the list.
void ListFolderEntries(const QString& folder, const QString& pattern, QStringList& list, bool recurse,
                       bool plainFiles, int attributeMask);
/// Removes a folder with everything in it, contents first; a failing entry is skipped silently.
/// Symbolic links are removed as links, never followed.
void DeleteFolderTree(const QString& folder);

/// Creates a folder with every missing parent; each folder made here gets exactly the given mode
/// (folders that exist are left as they are). True when the folder exists afterwards.
bool MakeFolderPath(const QString& folder, int mode);

/// Creates an empty owner-only (0600) file unless the path exists, so that a writer that keeps the
/// mode of the file it replaces (QSaveFile) writes an owner-only file. True when the file exists.
bool CreateOwnerOnlyFile(const QString& path);

/// Modes of what the program creates under a database root. Under a root the embedded engine serves
/// they are owner-only; under a root a server serves ("localhost:" in front) the server's group may
/// also read and write, so that the server can open the databases.
struct CreationModes {
    int folder;
    int file;
};
CreationModes CreationModesForRoot(const QString& root);

/// Drive letters do not exist here: a letter A-Z is always a ready drive (the root file system).
qint64 CheckDrive(QChar letter);
bool IsDriveReady(QChar letter);

/// The attribute bits of one entry (0 when it does not exist).
int FileAttributes(const QString& path);

} // namespace tsubomi
