#pragma once

#include "workbooks/xlsx/Package.h"
#include "workbooks/xlsx/Styles.h"
#include "workbooks/xlsx/Worksheet.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A spreadsheet workbook read from an OOXML package (a template or a book), changed in memory
// and written as a new package. Everything is kept as the package had it except what the
// operations change; on saving, cached formula results and the calculation chain are left out so
// that whatever program opens the book computes every formula afresh.

namespace tsubomi::xlsx {

class Workbook
{
public:
    /// Reads a template or workbook file. Raises TsubomiError with the file named when it is
    /// missing, no zip, or no workbook.
    static std::unique_ptr<Workbook> load(const QString& path);
    static std::unique_ptr<Workbook> fromPackage(Package package, const QString& nameForMessages);
    /// A book with one empty sheet "Sheet1" whose cells default to `base` (for making templates).
    static std::unique_ptr<Workbook> createBlank(const CellFormat& base);

    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    int sheetCount() const { return static_cast<int>(m_sheets.size()); }
    /// Sheet by position from 1; raises when there is none.
    Worksheet& sheet(int index);
    /// Sheet by name (letter case ignored); raises when there is none.
    Worksheet& sheet(const QString& name);
    Worksheet* findSheet(const QString& name);
    /// Appends a full copy of `source` after `after`, named like "Sheet1 (2)", and returns it.
    Worksheet& copySheet(Worksheet& source, Worksheet& after);
    /// Appends an empty sheet (for making templates).
    Worksheet& addSheet(const QString& name);
    /// The sheet shown when the book opens.
    Worksheet* activeSheet();

    Styles& styles() { return *m_styles; }

    /// A defined name such as "_xlnm.Print_Titles", workbook-wide or local to a sheet.
    void setDefinedName(const QString& name, const QString& formula, Worksheet* localTo = nullptr);
    /// Its formula text, empty when there is none.
    QString definedName(const QString& name, Worksheet* localTo = nullptr) const;
    /// Print area and print titles of a sheet, as the names the spreadsheet programs read.
    void setPrintArea(Worksheet& sheet, const QString& range);
    void setPrintTitleRows(Worksheet& sheet, int first, int last);

    /// "manual" while the modules write, "automatic" afterwards. Nothing is computed here either
    /// way; the book is always saved for a full computation when it is opened.
    void setManualCalculation(bool manual) { m_manualCalculation = manual; }
    bool manualCalculation() const { return m_manualCalculation; }

    /// The package: as a template (the program that opens it makes a new unsaved book from it)
    /// or as a workbook.
    QByteArray toBytes(bool asTemplate, int compressionLevel = 1);
    /// Writes the package to a new file made owner-only; raises TsubomiError on failure and
    /// leaves no file behind.
    void saveAs(const QString& path, bool asTemplate);

    // Used by the sheets.
    void rowsInserted(Worksheet& sheet, int first, int count);
    void checkSheetName(const QString& name, const Worksheet* self) const;
    void sheetRenamed(Worksheet& sheet, const std::string& oldName, const std::string& newName);
    struct Clipboard;
    Clipboard* clipboard() { return m_clipboard.get(); }
    void setClipboard(std::unique_ptr<Clipboard> clip);

private:
    Workbook();
    void read(const QString& nameForMessages);
    void readRelationships();
    std::string relationshipTarget(const std::string& id) const;
    std::string newRelationshipId() const;
    void addOverride(const std::string& part, const char* contentType);
    void removePartAndReferences(const std::string& part);
    pugi::xml_node workbookChild(const char* name);
    pugi::xml_node definedNameNode(const std::string& name, int localSheetId) const;
    int sheetPosition(const Worksheet& sheet) const;
    void activate(Worksheet& sheet);
    void writeParts(bool asTemplate);

    Package m_package;
    pugi::xml_document m_workbookXml;
    pugi::xml_document m_relsXml;
    pugi::xml_document m_contentTypes;
    std::string m_workbookPart;
    std::string m_relsPart;
    std::unique_ptr<Styles> m_styles;
    std::string m_stylesPart;
    std::vector<std::unique_ptr<Worksheet>> m_sheets; // in tab order
    std::unique_ptr<Clipboard> m_clipboard;
    bool m_manualCalculation = false;
    friend class Worksheet;
};

struct Workbook::Clipboard {
    std::string sheet;
    int first = 0;
    int last = 0;
    struct Line {
        Worksheet::Row row;
        std::vector<FormulaText> formulas; // per cell; empty for cells without a formula
    };
    std::vector<Line> lines;
    std::vector<std::string> merges; // merged ranges inside the copied rows
};

} // namespace tsubomi::xlsx
