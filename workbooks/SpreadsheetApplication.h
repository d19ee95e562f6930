#pragma once

#include "workbooks/xlsx/Workbook.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace tsubomi {

/// Folder, with a trailing "/", of the books the program leaves for the user:
/// $XDG_CACHE_HOME/tsubomi/books/ (default ~/.cache/tsubomi/books/). Never the program folder.
/// Tests may name another.
QString BookOutputFolder();
void setBookOutputFolder(const QString& folder);

/// Removes books older than a week from the output folder, run at start-up. A book a spreadsheet
/// program holds open (its lock file lies beside it) stays.
void PurgeOldBooks(const QDateTime& now = QDateTime::currentDateTime());

/// What the workbook modules call the spreadsheet application ("Exl"): it makes books from
/// templates or opens book files, and finally shows a book to the user. Here the books are
/// written by the program itself; showing one means saving it under a new name in the output
/// folder and opening that file in the desktop's spreadsheet program (through the dialog service,
/// which tests replace). The program never changes a book after that.
class SpreadsheetApplication
{
public:
    /// Makes sure the output folder can take books; raises with the reason when it cannot.
    SpreadsheetApplication();

    /// Workbooks.Add: a new book from a template file.
    std::unique_ptr<xlsx::Workbook> addFromTemplate(const QString& path);
    /// Workbooks.Open: a book file.
    std::unique_ptr<xlsx::Workbook> open(const QString& path);

    /// Visible := True. The book is saved as a new file named after `baseName` and opened in the
    /// desktop's spreadsheet program: a template-made book as a template, so that the program
    /// shows it as a new unsaved book. Returns the file. On failure no file is left behind and
    /// the error says "Excelの起動を失敗しました。" with the reason.
    QString show(xlsx::Workbook& book, const QString& baseName, bool fromTemplate);

    /// Opens an existing file in place, as it is.
    static void openInPlace(const QString& path);

    /// The message of a start that failed.
    static QString startFailure(const QString& reason);

private:
    QString m_folder;
};

} // namespace tsubomi
