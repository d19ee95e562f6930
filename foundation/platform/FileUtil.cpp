/*
 * Checks path text, copies and replaces files while carrying over owner, group and mode, takes an
 * exclusive flock on a file, and makes, lists and deletes folders with attribute bits in the style
 * of drive-letter systems. CopyOneFile writes a temporary file beside the destination, then sets
 * its mode, flushes, closes and renames it over the destination. ReplaceFile runs
 * TakeOwnerGroupAndMode and then renames and flushes the folder. ListFolderEntries classifies each
 * entry through FileAttributes, and DeleteFolderTree removes what that recursive listing returns
 * in reverse, so contents go before their folder.
 */
#include "foundation/platform/FileUtil.h"

#include "foundation/platform/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tsubomi {

QString AddTrailingDelimiter(const QString& path)
{
    QString s = path.trimmed();
    if (!s.isEmpty() && !s.endsWith(QLatin1Char('/')))
        s += QLatin1Char('/');
    return s;
}

QString RemoveTrailingDelimiter(const QString& path)
{
    // Goes through AddTrailingDelimiter for the trim, then strips every trailing "/" but the first
    // character: "a//" gives "a", "/" stays "/", and empty stays empty.
    QString s = AddTrailingDelimiter(path);
    while (s.size() > 1 && s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

bool IsAbsolutePath(const QString& text)
{
    return text.trimmed().startsWith(QLatin1Char('/'));
}

bool IsValidPathName(const QString& path, bool wildcardsAllowed, bool dotInFolderAllowed)
{
    const QString s = path.trimmed();
    // A trailing "/" means a folder, not a path name; a trailing "." is refused as well.
    if (s.isEmpty() || s.endsWith(QLatin1Char('/')) || s.endsWith(QLatin1Char('.')))
        return false;
    for (QChar c : s) {
        // Control characters and any of these characters are refused anywhere in the path.
        if (c.unicode() < 32 || QStringView(u"\\,;\"<>|:").contains(c))
            return false;
    }
    if (s.contains(QStringLiteral("//")))
        return false;

    // With no "/", slash is -1, so the folder part is empty and the file name is the whole text.
    const int slash = s.lastIndexOf(QLatin1Char('/'));
    const QString folderPart = s.left(slash + 1);
    const QString fileName = s.mid(slash + 1);
    if (folderPart.contains(QLatin1Char('*')) || folderPart.contains(QLatin1Char('?')))
        return false;
    if (!dotInFolderAllowed && folderPart.contains(QLatin1Char('.')))
        return false;

    // The extension keeps its dot and is taken from the last one: "a.b.txt" gives base "a.b" and
    // extension ".txt"; ".b.txt" is refused because its base starts with ".".
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString ext = dot < 0 ? QString() : fileName.mid(dot);
    if (base.startsWith(QLatin1Char('.')))
        return false;
    // Base and extension each allow at most one "*", and "*" or "?" only with wildcards allowed;
    // "*.*" passes.
    for (const QString& part : {base, ext}) {
        const auto stars = part.count(QLatin1Char('*'));
        if (stars > 0 && (!wildcardsAllowed || stars > 1))
            return false;
        if (part.contains(QLatin1Char('?')) && !wildcardsAllowed)
            return false;
    }
    return true;
}

bool IsValidFolderName(const QString& folder, bool dotInFolderAllowed)
{
    // Appending "*.*" checks the folder as the folder part of a wildcard path; an empty folder
    // gives "*.*" alone, which passes.
    return IsValidPathName(AddTrailingDelimiter(folder) + QStringLiteral("*.*"), true, dotInFolderAllowed);
}

namespace {

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

[[noreturn]] void copyFailed(const QString& source, int error)
{
    // The message names only the file name of the source, plus the system's error number.
    throw TsubomiError(QStringLiteral("ファイル［") + fileNameOf(source) + QStringLiteral("］のコピー中にエラー(")
                       + QString::number(error) + QStringLiteral(")が発生しました。"));
}

// Owns one descriptor and closes it at the end of its scope unless release() handed it on.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { if (m_fd >= 0) ::close(m_fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { int fd = m_fd; m_fd = -1; return fd; }

private:
    int m_fd;
};

/// A file that replaces another takes its owner and group (a database a server owns must stay the
/// server's; someone who may not give a file away still keeps its group when a member of it) and
/// returns the mode it should take.
mode_t takeOwnerAndGroup(int fd, const struct stat& replaced)
{
    // A user who may not give a file away fails the first call; the second, with -1 for the owner,
    // still sets the group, and its own failure is ignored.
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
    // Keeps the permission bits, including setuid, setgid and sticky, and drops the file type.
    return replaced.st_mode & 07777;
}

/// Flushes a folder, so that a rename in it survives a power cut.
void syncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void CopyOneFile(const QString& source, const QString& destination, bool overwrite, bool clearReadOnly,
                 int newFileMode)
{
    // Checked before anything is opened, so a refused copy creates nothing.
    if (!overwrite && QFileInfo::exists(destination)) {
        throw TsubomiError(QStringLiteral("コピー先フォルダーに［") + fileNameOf(destination)
                           + QStringLiteral("］が存在します。ファイルコピーを中止しました。"));
    }
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(destination);
    Fd in(::open(src.constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        copyFailed(source, errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        copyFailed(source, errno);
    struct stat replaced {};
    // Only a plain file at the destination counts as replaced; otherwise the copy takes
    // newFileMode.
    const bool replacing = ::stat(dst.constData(), &replaced) == 0 && S_ISREG(replaced.st_mode);

    // Write beside the destination and rename over it, so that a failed copy never leaves a
    // half-written file under the destination's name. The copy is owner-only while it is written.
    const QByteArray tmp = dst + ".part" + QByteArray::number(::getpid());
    ::unlink(tmp.constData());
    Fd out(::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        copyFailed(source, errno);
    static constexpr size_t kChunk = 1 << 20;
    QByteArray buffer(static_cast<int>(kChunk), Qt::Uninitialized);
    for (;;) {
        ssize_t n = ::read(in.get(), buffer.data(), kChunk);
        // A read interrupted by a signal is retried; any other error removes the temporary file
        // before raising.
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            ::unlink(tmp.constData());
            copyFailed(source, e);
        }
        if (n == 0)
            break;
        const char* p = buffer.constData();
        // write may take only part of the chunk, so the loop goes on from where it stopped until
        // the chunk is written.
        while (n > 0) {
            ssize_t w = ::write(out.get(), p, static_cast<size_t>(n));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                const int e = errno;
                ::unlink(tmp.constData());
                copyFailed(source, e);
            }
            p += w;
            n -= w;
        }
    }
    mode_t mode = static_cast<mode_t>(newFileMode) & 07777;
    if (replacing)
        mode = takeOwnerAndGroup(out.get(), replaced);
    // The read-only attribute goes with the content, as it does on the reference system.
    if ((st.st_mode & S_IWUSR) == 0)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    if (clearReadOnly && (mode & S_IWUSR) == 0)
        mode |= S_IWUSR;
    // The mode is set and the data flushed before the rename, so the destination changes only once
    // the whole file is on disk. Closing through release() keeps Fd from closing the descriptor
    // again, and each failure removes the temporary file.
    if (::fchmod(out.get(), mode) != 0 || ::fsync(out.get()) != 0 || ::close(out.release()) != 0
        || ::rename(tmp.constData(), dst.constData()) != 0) {
        const int e = errno;
        ::unlink(tmp.constData());
        copyFailed(source, e);
    }
}

void TakeOwnerGroupAndMode(const QString& path, const QString& like, const QString& fileNameInMessage)
{
    const QString named = fileNameInMessage.isEmpty() ? path : fileNameInMessage;
    struct stat replaced {};
    // A missing or non-plain model leaves the file unchanged, with no error.
    if (::stat(QFile::encodeName(like).constData(), &replaced) != 0 || !S_ISREG(replaced.st_mode))
        return;
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        copyFailed(named, errno);
    // The owner write bit is always added, even when the model is read-only.
    const mode_t mode = takeOwnerAndGroup(fd.get(), replaced) | S_IWUSR;
    if (::fchmod(fd.get(), mode) != 0)
        copyFailed(named, errno);
}

void ReplaceFile(const QString& source, const QString& destination, const QString& fileNameInMessage)
{
    const QString named = fileNameInMessage.isEmpty() ? source : fileNameInMessage;
    // Ownership and mode are taken before the rename, so the file shows them from the moment it
    // appears under the destination's name.
    TakeOwnerGroupAndMode(source, destination, named);
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) != 0)
        copyFailed(named, errno);
    // The folder is flushed after the rename, so that the rename reaches the disk.
    syncFolder(destination);
}

ExclusiveFileLock::ExclusiveFileLock(QString path)
    : m_path(std::move(path))
{
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    unlock();
}

bool ExclusiveFileLock::tryLock()
{
    // Taking the lock again while it is held only reports success.
    if (m_fd >= 0)
        return true;
    // Opening for reading is enough to take a flock.
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        return false;
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        m_error = errno;
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_error = 0;
    return true;
}

// Closing the descriptor releases the flock.
void ExclusiveFileLock::unlock()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool MakeFolderPath(const QString& folder, int mode)
{
    const QString clean = QDir::cleanPath(folder);
    if (clean.isEmpty())
        return false;
    // A path that exists but is not a folder falls through, mkdir fails, and the result is false.
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).path();
    // The recursion stops where the parent equals the path itself ("/"), or at a parent that
    // already exists, such as "." for a relative name.
    if (parent != clean && !MakeFolderPath(parent, mode))
        return false;
    const QByteArray p = QFile::encodeName(clean);
    // chmod runs only after a successful mkdir here, so folders that already exist keep their
    // mode.
    if (::mkdir(p.constData(), static_cast<mode_t>(mode) & 07777) == 0)
        ::chmod(p.constData(), static_cast<mode_t>(mode) & 07777); // the umask must not narrow it
    return QFileInfo(clean).isDir();
}

bool CreateOwnerOnlyFile(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    // O_EXCL leaves an existing file untouched; the result then only says that the path exists.
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    return QFileInfo::exists(path);
}

CreationModes CreationModesForRoot(const QString& root)
{
    // The prefix is matched after trimming and in any letter case.
    if (root.trimmed().startsWith(QStringLiteral("localhost:"), Qt::CaseInsensitive))
        return {0770, 0660};
    return {0700, 0600};
}

int FileAttributes(const QString& path)
{
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    // lstat describes a symbolic link itself; a link counts as a plain file, not a system file.
    if (::lstat(p.constData(), &st) != 0)
        return 0;
    int attrs = 0;
    if (S_ISDIR(st.st_mode))
        attrs |= faDirectory;
    else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        attrs |= faSysFile;
    if ((st.st_mode & S_IWUSR) == 0)
        attrs |= faReadOnly;
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
        attrs |= faHidden;
    return attrs;
}

namespace {

QStringList entriesOf(const QString& folder, const QString& pattern)
{
    QDir dir(folder);
    QStringList filters;
    // Both patterns pass no filter, so names without a dot are listed too.
    if (pattern != QStringLiteral("*.*") && pattern != QStringLiteral("*"))
        filters << pattern;
    return dir.entryList(filters, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDir::Unsorted);
}

} // namespace

void ListFolderEntries(const QString& folder, const QString& pattern, QStringList& list, bool recurse,
                       bool plainFiles, int attributeMask)
{
    const QString dir = AddTrailingDelimiter(folder);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return;
    for (const QString& name : entriesOf(dir, pattern)) {
        const QString path = dir + name;
        const int attrs = FileAttributes(path);
        // The full mask takes every entry, any other mask takes entries having any of its bits,
        // and plainFiles also takes entries with no bits set.
        if (attributeMask == faFullMask || (attrs & attributeMask) != 0
            || (plainFiles && (attrs == 0 || attrs == faNormal)))
            list << path;
    }
    if (!recurse)
        return;
    // The second pass lists every entry, so subfolders are searched even when their names do not
    // match the pattern.
    for (const QString& name : entriesOf(dir, QStringLiteral("*.*"))) {
        const QString path = dir + name;
        const QFileInfo info(path);
        // Linked folders are not followed, so the recursion stays within the tree.
        if (info.isDir() && !info.isSymLink())
            ListFolderEntries(path, pattern, list, recurse, plainFiles, attributeMask);
    }
}

void DeleteFolderTree(const QString& folder)
{
    const QString root = RemoveTrailingDelimiter(folder);
    const QFileInfo rootInfo(root);
    // Refuses empty text, the root folder, anything that is not a folder, and a linked folder.
    if (root.isEmpty() || root == QStringLiteral("/") || !rootInfo.isDir() || rootInfo.isSymLink())
        return;
    QStringList entries{root};
    ListFolderEntries(root, QStringLiteral("*.*"), entries, true, true, faFullMask);
    // A folder must be writable by its owner for its entries to go.
    for (const QString& e : entries) {
        const QByteArray p = QFile::encodeName(e);
        struct stat st {};
        // This runs over the whole listing before anything is removed.
        if (::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IRWXU) != S_IRWXU)
            ::chmod(p.constData(), (st.st_mode & 07777) | S_IRWXU);
    }
    // Reverse order removes each folder's contents before the folder itself, and the root last.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const QByteArray p = QFile::encodeName(*it);
        const QFileInfo info(*it);
        if (info.isDir() && !info.isSymLink())
            ::rmdir(p.constData());
        else
            ::unlink(p.constData());
    }
}

qint64 CheckDrive(QChar letter)
{
    const QChar up = letter.toUpper();
    // The letter is only checked to be A to Z in either case; every valid letter measures the root
    // file system.
    if (up < QLatin1Char('A') || up > QLatin1Char('Z'))
        throw TsubomiError(QStringLiteral("[") + letter + QStringLiteral("]は無効なドライブです"));
    struct statvfs vfs {};
    if (::statvfs("/", &vfs) != 0)
        throw TsubomiError(QString(up) + QStringLiteral("ﾄﾞﾗｲﾌﾞの準備ができていません"));
    // The total size of "/" in bytes: the block count times the fragment size.
    return static_cast<qint64>(vfs.f_blocks) * static_cast<qint64>(vfs.f_frsize);
}

bool IsDriveReady(QChar letter)
{
    // Raises just as CheckDrive does for a character that is not a letter.
    return CheckDrive(letter) > 0;
}

} // namespace tsubomi
