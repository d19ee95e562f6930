#pragma once

#include "workbooks/xlsx/CellValue.h"
#include "workbooks/xlsx/Formula.h"
#include "workbooks/xlsx/Styles.h"

#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tsubomi::xlsx {

class Workbook;
class Range;

/// Page layout of a sheet, as templates set it.
struct PageSetup {
    bool landscape = false;
    int paperSize = 9; ///< 9 = A4
    int fitToWidth = 1;
    int fitToHeight = 0; ///< 0 = as many pages as needed
    double leftMargin = 0.6; ///< inches
    double rightMargin = 0.6;
    double topMargin = 0.7;
    double bottomMargin = 0.7;
    double headerMargin = 0.3;
    double footerMargin = 0.3;
    bool centerHorizontally = true;
    QString oddHeader;
    QString oddFooter;
};

class Worksheet
{
public:
    Worksheet(const Worksheet&) = delete;
    Worksheet& operator=(const Worksheet&) = delete;

    Workbook& workbook() const { return *m_book; }
    QString name() const { return QString::fromStdString(m_name); }
    const std::string& nameUtf8() const { return m_name; }
    /// Renames the sheet; references to it follow. Raises TsubomiError when the name is refused
    /// (empty, longer than 31 characters, one of : \ / ? * [ ], a leading or trailing apostrophe,
    /// "History", or the name of another sheet).
    void setName(const QString& name);
    /// Position among the sheets, from 1.
    int index() const;

    Range range(const QString& a1);
    Range range(const QString& from, const QString& to);
    Range cells(int row, int column);
    /// Whole rows first..last.
    Range rows(int first, int last);

    /// Makes this the sheet shown when the book opens.
    void activate();
    /// Selects the sheet alone (its tab only) and makes it the active one.
    void select();
    /// The selected range, as Range.select() left it ("A5").
    QString selection() const;
    /// Pastes the copied rows over the rows of the selection.
    void paste();

    // Cells.
    CellValue value(int row, int column) const;
    /// The formula with its "=", or an empty text.
    QString formula(int row, int column) const;
    int styleIndex(int row, int column) const;
    CellFormat format(int row, int column) const;
    void setValue(int row, int column, const CellValue& value);
    /// Writes a block from (top, left); empty values leave their cells empty.
    void setValues(int top, int left, const CellArray& values);
    void setStyleIndex(int row, int column, int xf);

    // Whole rows.
    /// Inserts blank rows before `first` (formatted like the row above); everything below moves
    /// down, references follow in every sheet and ranges that span the insertion grow.
    void insertRows(int first, int count);
    /// Copies whole rows to the book's clipboard.
    void copyRows(int first, int last);
    /// Repeats the copied rows over first..last: formats, values and formulas, relative
    /// references following each copy.
    void pasteRows(int first, int last);
    /// Inserts the copied rows before `at`, shifting the rows below down.
    void insertCopiedRows(int at);
    void setRowsHidden(int first, int last, bool hidden);
    bool isRowHidden(int row) const;
    /// Highest row that holds a cell or a row format (0 for an empty sheet).
    int lastRow() const;
    int lastColumn() const;

    // Layout, as templates set it.
    void setColumnWidth(int first, int last, double width, bool hidden = false);
    void setRowHeight(int row, double points);
    void mergeCells(const QString& range);
    QStringList mergedRanges() const;
    void setPageSetup(const PageSetup& setup);
    void setDefaultRowHeight(double points);
    void setShowGridLines(bool show);

    // Storage, for the book's own use.
    enum class Kind : std::uint8_t { Blank, Number, Text, RichText, Boolean, Error, Formula };
    struct Cell {
        int column = 0;
        int style = 0;
        Kind kind = Kind::Blank;
        std::string value;        // number text, text, inner XML of rich text, or formula without "="
        std::string formulaAttrs; // attributes of <f> other than shared-formula ones
    };
    struct Row {
        int index = 0;
        bool hidden = false;
        std::vector<std::pair<std::string, std::string>> attrs; // other attributes (ht, customHeight …)
        int style = -1;    // row format, when customFormat
        std::vector<Cell> cells;
    };
    struct ColumnStyle {
        int first;
        int last;
        int style;
    };

private:
    friend class Workbook;
    friend class Range;

    Worksheet(Workbook& book, std::string part, std::string name);
    void load(const std::string& xml, const std::vector<std::string>& sharedStrings,
              const std::vector<bool>& sharedRich);
    std::string xml();
    void readColumnStyles();

    Row* findRow(int row);
    const Row* findRow(int row) const;
    Row& rowAt(int row);
    const Cell* findCell(int row, int column) const;
    Cell& cellAt(Row& row, int column);
    int defaultStyle(const Row& row, int column) const;
    void store(Cell& cell, const CellValue& value);

    /// What inserting rows means for this sheet's own ranges (merges, selection, breaks …).
    void shiftFeaturesForInsert(int first, int count);
    void replaceRows(int first, std::vector<Row>&& rows);
    pugi::xml_node child(const char* name);
    pugi::xml_node sheetView();
    void setRowAttribute(Row& row, const char* name, const std::string& value);

    Workbook* m_book;
    std::string m_part;
    std::string m_name;
    pugi::xml_document m_doc;
    std::vector<Row> m_rows; // ordered by index
    std::vector<ColumnStyle> m_columnStyles;
};

/// A block of cells of one sheet; whole rows when made by entireRow() or Worksheet::rows().
class Range
{
public:
    Range(Worksheet& sheet, int top, int left, int bottom, int right, bool wholeRows = false);

    Worksheet& sheet() const { return *m_sheet; }
    int top() const { return m_top; }
    int left() const { return m_left; }
    int bottom() const { return m_bottom; }
    int right() const { return m_right; }
    int rowCount() const { return m_bottom - m_top + 1; }
    int columnCount() const { return m_right - m_left + 1; }

    /// Relative A1 address: "A6", "A6:F8", or "6:8" for whole rows.
    QString address() const;
    Range entireRow() const;
    void select();

    /// Every cell of the range takes the value.
    void setValue(const CellValue& value);
    /// A block as large as the range, written in one call.
    void setValues(const CellArray& values);

    void insertRows();       ///< blank whole rows over the range's rows, the rest moving down
    void insertCopiedRows(); ///< the copied rows before the range's first row
    void copyRows();         ///< the range's whole rows to the clipboard
    void setHidden(bool hidden);

    /// The Windows Japanese fonts are named as the desktop has them (desktopFontName).
    void setFontName(const QString& name);
    void setHorizontalAlignment(HAlign alignment);
    /// No line between the range's columns (the outer edges stay).
    void removeInsideVerticalBorders();
    void setShrinkToFit(bool shrink);
    /// Every cell takes the format (templates).
    void setFormat(const CellFormat& format);
    void merge();

private:
    template <typename Fn>
    void changeFormats(Fn&& change);

    Worksheet* m_sheet;
    int m_top;
    int m_left;
    int m_bottom;
    int m_right;
    bool m_wholeRows;
};

} // namespace tsubomi::xlsx
