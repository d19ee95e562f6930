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
