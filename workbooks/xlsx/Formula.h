#pragma once

#include <string>
#include <string_view>
#include <vector>

// Formulas as the package stores them (without the leading "="), split into literal text and
// cell references, so that inserting rows, copying rows and renaming sheets can rewrite the
// references the way a spreadsheet program does.

namespace tsubomi::xlsx {

/// One end of a reference. Row 0 stands for a whole-column reference, column 0 for a whole-row one.
struct RefEnd {
    int row = 0;
    int column = 0;
    bool rowAbsolute = false;
    bool columnAbsolute = false;
};

struct FormulaRef {
    bool hasSheet = false;
    bool quoted = false;  ///< the sheet name was written in quotes
    std::string sheet;    ///< the sheet name, unquoted (UTF-8)
    RefEnd first;
    RefEnd last;
    bool isRange = false;
    bool invalid = false; ///< pushed off the sheet: written as #REF!
};

/// Sheet names compare without regard to letter case.
bool sameSheetName(std::string_view a, std::string_view b);
/// A sheet name as a reference writes it: bare when it is a plain name, otherwise in quotes.
std::string quotedSheetName(std::string_view name);

class FormulaText
{
public:
    FormulaText() = default;
    explicit FormulaText(std::string_view formula);

    std::string text() const;
    bool hasReferences() const { return m_refCount > 0; }
    /// The references, in the order they stand.
    std::vector<FormulaRef> references() const;

    /// Rows were inserted in targetSheet before row `at`: references to rows at or below it move
    /// down, and a range grows when it starts above the insertion and ends at or below it.
    /// hostSheet is the sheet the formula stands on (for references without a sheet name; empty
    /// for workbook names). True when something changed.
    bool insertRows(std::string_view hostSheet, std::string_view targetSheet, int at, int count);
    /// The formula was copied `delta` rows down (up when negative): relative row references follow,
    /// anchored ($) ones stay.
    bool shiftRows(int delta);
    /// The text the formula gets when copied `delta` rows down (and `columnDelta` columns right),
    /// without changing this one.
    std::string shiftedText(int delta, int columnDelta = 0) const;
    /// References naming oldName now name newName.
    bool renameSheet(std::string_view oldName, std::string_view newName);

private:
    struct Piece {
        bool isRef = false;
        std::string text;
        FormulaRef ref;
    };
    void addText(std::string_view s);
    static void appendRef(std::string& out, const FormulaRef& ref, int delta, int columnDelta);
    std::vector<Piece> m_pieces;
    int m_refCount = 0;
};

/// A list of ranges separated by blanks ("A1:B2 D4"), as merged cells and selections keep them,
/// after rows were inserted on their own sheet.
std::string rangeListAfterInsert(std::string_view list, int at, int count);
/// The same list moved `delta` rows.
std::string rangeListShifted(std::string_view list, int delta);

} // namespace tsubomi::xlsx
