#pragma once

#include "workbooks/SpreadsheetApplication.h"
#include "workbooks/xlsx/Workbook.h"

#include <QString>

#include <memory>

namespace tsubomi {

/// What every book output shares: the spreadsheet application, opening the template, the run
/// sequence and the sheet shown at the end. A caller creates a module, sets its properties, calls
/// Execute once and destroys it; failures reach the caller as TsubomiError with the message to
/// show.
class TExcelBaseModule1
{
public:
    TExcelBaseModule1();
    virtual ~TExcelBaseModule1();
    TExcelBaseModule1(const TExcelBaseModule1&) = delete;
    TExcelBaseModule1& operator=(const TExcelBaseModule1&) = delete;

    std::unique_ptr<SpreadsheetApplication> Exl;
    std::unique_ptr<xlsx::Workbook> Book;
    xlsx::Worksheet* Sheet = nullptr; ///< the sheet being written; none until a module connects one

    /// Full path of the template or book to open.
    const QString& Bookmei() const { return m_bookmei; }
    void setBookmei(const QString& path);
    /// Sheet connected right after opening (empty: none); also becomes DisplaySheet.
    const QString& Sheetmei() const { return m_sheetmei; }
    void setSheetmei(const QString& name);
    /// Sheet shown when the book opens (empty: as the run left it).
    QString DisplaySheet;

    /// The book file the run left open for the user (empty until a run succeeds).
    const QString& shownBook() const { return m_shownBook; }

    virtual void ConnectApplication();
    virtual void OpenBook();
    virtual void DisconnectAll();
    virtual void RunWorkbook();
    virtual void FillBook();
    virtual void Execute();

protected:
    /// Connects the sheet of that name and makes it the active one.
    void ConnectSheet(const QString& name);

    QString m_openPath;

private:
    QString m_bookmei;
    QString m_sheetmei;
    QString m_shownBook;
};

} // namespace tsubomi
