/*
 * Runs one book output from start to end. RunWorkbook starts the spreadsheet application, opens
 * the path from Bookmei (a template path gives a new book made from it, any other path opens the
 * file), lets FillBook write with manual calculation on, switches to DisplaySheet, shows the book
 * and records its file in shownBook. Every exit, failing or not, ends in DisconnectAll, which
 * clears Sheet, Book and Exl in that order.
 */
#include "workbooks/ExcelBaseModule1.h"

#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"

#include <QFileInfo>

namespace tsubomi {

namespace {

/// A template: ".xlt" or ".xltx" in any letter case.
bool isTemplatePath(const QString& path)
{
    return path.endsWith(QStringLiteral(".xlt"), Qt::CaseInsensitive)
        || path.endsWith(QStringLiteral(".xltx"), Qt::CaseInsensitive);
}

} // namespace

TExcelBaseModule1::TExcelBaseModule1() = default;

TExcelBaseModule1::~TExcelBaseModule1()
{
    // A destructor must not throw, so any failure while releasing is dropped here.
    try {
        DisconnectAll();
    } catch (...) {
    }
}

void TExcelBaseModule1::setBookmei(const QString& path)
{
    m_bookmei = path;
    m_openPath = path;
}

void TExcelBaseModule1::setSheetmei(const QString& name)
{
    m_sheetmei = name;
    DisplaySheet = name;
}

void TExcelBaseModule1::ConnectApplication()
{
    Exl = std::make_unique<SpreadsheetApplication>();
}

void TExcelBaseModule1::ConnectSheet(const QString& name)
{
    Sheet = &Book->sheet(name);
    Sheet->activate();
}

void TExcelBaseModule1::OpenBook()
{
    Book = isTemplatePath(m_openPath) ? Exl->addFromTemplate(m_openPath) : Exl->open(m_openPath);
    if (!m_sheetmei.isEmpty())
        ConnectSheet(m_sheetmei);
}

void TExcelBaseModule1::DisconnectAll()
{
    // Sheet points into Book, so it is cleared before the book is released.
    Sheet = nullptr;
    Book.reset();
    Exl.reset();
}

void TExcelBaseModule1::FillBook()
{
}

void TExcelBaseModule1::RunWorkbook()
{
    // Each run starts again from Bookmei, whatever m_openPath held before.
    m_openPath = m_bookmei;
    m_shownBook.clear();
    BusyCursor busy;
    try {
        ConnectApplication();
    } catch (const std::exception& e) {
        DisconnectAll();
        throw TsubomiError(SpreadsheetApplication::startFailure(messageOf(e)));
    }
    try {
        OpenBook();
        Book->setManualCalculation(true);
        try {
            FillBook();
        } catch (...) {
            // Calculation is switched back on before the failure is passed on.
            if (Book)
                Book->setManualCalculation(false);
            throw;
        }
        Book->setManualCalculation(false);
        if (!DisplaySheet.isEmpty() && Sheet && Sheet->name() != DisplaySheet)
            ConnectSheet(DisplaySheet);
        // The base name and the template flag come from the path actually opened.
        m_shownBook = Exl->show(*Book, QFileInfo(m_openPath).completeBaseName(), isTemplatePath(m_openPath));
    } catch (...) {
        DisconnectAll();
        throw;
    }
    DisconnectAll();
}

void TExcelBaseModule1::Execute()
{
    RunWorkbook();
}

} // namespace tsubomi
