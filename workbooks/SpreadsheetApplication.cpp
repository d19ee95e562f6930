/*
 * Saves the books the program makes into a per-user output folder and hands each file to the
 * desktop's spreadsheet program. The constructor creates that folder with owner-only rights before
 * any book is shown. show reserves a fresh name with an exclusive create, saves the book into it
 * and opens it, and removes the file again when saving or opening fails. PurgeOldBooks clears
 * week-old files from the same folder. Each SpreadsheetApplication reads the folder once when it
 * is constructed, so setBookOutputFolder only affects instances made after the call.
 */
#include "workbooks/SpreadsheetApplication.h"

#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace tsubomi {

namespace {

// Empty means the default cache folder; it is set only through setBookOutputFolder.
QString g_outputFolder;

/// Reserves a new owner-only file under a name no other book has.
QString reserveName(const QString& folder, const QString& baseName, const QString& extension)
{
    // The stamp is taken once, so every retry shares it: baseName_stamp.ext first, then
    // baseName_stamp-2.ext and so on, up to -9999.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 10000; ++n) {
        const QString name = folder + baseName + u'_' + stamp + (n > 1 ? QStringLiteral("-%1").arg(n) : QString())
            + extension;
        const QByteArray p = QFile::encodeName(name);
        // O_EXCL makes the create fail when the name already exists, so two runs in the same
        // second never share a file, and 0600 limits it to the owner. The empty file is left in
        // place to hold the name until the book is saved under it.
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Any error other than an existing name, such as a refused permission, stops the loop at
        // once instead of trying the remaining numbers.
        if (errno != EEXIST)
            break;
    }
    // Reached after 9999 taken names or after the first other error.
    throw TsubomiError(QStringLiteral("ブックを保存するファイルを作れません。\r\n") + folder);
}

} // namespace

QString BookOutputFolder()
{
    if (!g_outputFolder.isEmpty())
        return g_outputFolder;
    return userBaseFolder("XDG_CACHE_HOME", QStringLiteral("/.cache")) + QStringLiteral("/tsubomi/books/");
}

void setBookOutputFolder(const QString& folder)
{
    // An empty argument restores the default folder; otherwise a trailing delimiter is added so
    // file names can be appended directly.
    g_outputFolder = folder.isEmpty() ? QString() : AddTrailingDelimiter(folder);
}

void PurgeOldBooks(const QDateTime& now)
{
    const QString folder = BookOutputFolder();
    QDir dir(folder);
    if (!dir.exists())
        return;
    // With now at noon, files last modified before noon seven days earlier are removed.
    const QDateTime limit = now.addDays(-7);
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        // Lock files themselves and symbolic links are never removed.
        if (f.fileName().startsWith(QStringLiteral(".~lock.")) || f.isSymLink())
            continue;
        if (f.lastModified() >= limit)
            continue;
        // A spreadsheet program that has the file open keeps a lock file beside it.
        if (QFileInfo::exists(folder + QStringLiteral(".~lock.") + f.fileName() + u'#'))
            continue;
        // A failed removal is ignored and the loop goes on.
        QFile::remove(f.absoluteFilePath());
    }
}

QString SpreadsheetApplication::startFailure(const QString& reason)
{
    return QStringLiteral("Excelの起動を失敗しました。\r\n\r\n") + reason;
}

SpreadsheetApplication::SpreadsheetApplication()
    : m_folder(BookOutputFolder())
{
    // The folder is created with mode 0700; a folder that exists but cannot be written is treated
    // like one that could not be created.
    if (!MakeFolderPath(m_folder, 0700) || !QFileInfo(m_folder).isWritable())
        throw TsubomiError(QStringLiteral("ブックを保存するフォルダを作れません。\r\n") + m_folder);
}

std::unique_ptr<xlsx::Workbook> SpreadsheetApplication::addFromTemplate(const QString& path)
{
    try {
        // Load errors are raised again with a prefix naming the template; open below passes them
        // through unchanged.
        return xlsx::Workbook::load(path);
    } catch (const TsubomiError& e) {
        throw TsubomiError(QStringLiteral("テンプレートを開けません。\r\n") + e.message());
    }
}

std::unique_ptr<xlsx::Workbook> SpreadsheetApplication::open(const QString& path)
{
    return xlsx::Workbook::load(path);
}

QString SpreadsheetApplication::show(xlsx::Workbook& book, const QString& baseName, bool fromTemplate)
{
    // A template-made book keeps the .xltx extension, so the spreadsheet program opens it as a
    // new, unsaved book.
    const QString path = reserveName(m_folder, baseName, fromTemplate ? QStringLiteral(".xltx") : QStringLiteral(".xlsx"));
    try {
        book.saveAs(path, fromTemplate);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    // When no desktop program takes the file, it is removed as well.
    if (!dialogs().openInDesktop(path)) {
        QFile::remove(path);
        throw TsubomiError(startFailure(QStringLiteral("ブックを開く表計算ソフトが見つかりません。")
                                        + QStringLiteral("xlsx 形式のファイルを開くアプリケーションを設定してください。")));
    }
    return path;
}

void SpreadsheetApplication::openInPlace(const QString& path)
{
    // Checked first, so a missing file gets its own message instead of the start failure.
    if (!QFileInfo::exists(path))
        throw TsubomiError(QStringLiteral("ファイルが見つかりません。\r\n") + path);
    if (!dialogs().openInDesktop(path))
        throw TsubomiError(startFailure(QStringLiteral("ブックを開く表計算ソフトが見つかりません。")
                                        + QStringLiteral("xlsx 形式のファイルを開くアプリケーションを設定してください。")));
}

} // namespace tsubomi
