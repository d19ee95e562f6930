/*
 * Splits formula text into literal pieces and parsed references with a single scan, then rewrites
 * only the references for row insertion, copying and sheet renaming. The constructor skips string
 * literals, bracketed book prefixes, error values and function names, and stores text and
 * reference pieces in order. text() and shiftedText() rebuild the string from those pieces, so
 * literal text always comes back unchanged. A reference pushed off the sheet is marked invalid and
 * is written as #REF! from then on; the range-list helpers reuse the same code on blank-separated
 * lists.
 */
#include "workbooks/xlsx/Formula.h"

#include "workbooks/xlsx/CellRef.h"

#include <QString>

#include <cstring>

namespace tsubomi::xlsx {

namespace {

// Bytes that may belong to a name, number or reference; every byte from 0x80 up counts, so a UTF-8
// name stays one word.
bool isWordByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
        || c == '$' || c == '\\' || c >= 0x80;
}

// How one end reads: a full cell ("B3"), letters alone ("B", a whole column) or digits alone ("3",
// a whole row).
enum class EndKind { None, Cell, ColumnOnly, RowOnly };

// Parses a whole word; anything left unparsed gives None. "$B$3" gives column 2, row 3 with both
// flags set; "$4" gives a row-only end whose row is absolute.
EndKind parseEnd(std::string_view w, RefEnd& end)
{
    size_t i = 0;
    const size_t n = w.size();
    RefEnd e;
    if (i < n && w[i] == '$') {
        e.columnAbsolute = true;
        ++i;
    }
    int col = 0;
    int letters = 0;
    // Reads up to four letters so that a four-letter word is rejected rather than cut short.
    while (i < n && letters <= 3) {
        const char c = w[i];
        if (c >= 'A' && c <= 'Z')
            col = col * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z')
            col = col * 26 + (c - 'a' + 1);
        else
            break;
        ++letters;
        ++i;
    }
    if (letters > 3)
        return EndKind::None;
    if (letters == 0) {
        // Whole rows: "$4" or "4". The "$" read above belongs to the row then.
        const bool rowAbs = e.columnAbsolute;
        long r = 0;
        int digits = 0;
        while (i < n && w[i] >= '0' && w[i] <= '9' && digits < 8) {
            r = r * 10 + (w[i] - '0');
            ++digits;
            ++i;
        }
        if (i != n || digits == 0 || r < 1 || r > kMaxRow)
            return EndKind::None;
        end = RefEnd{static_cast<int>(r), 0, rowAbs, false};
        return EndKind::RowOnly;
    }
    if (col > kMaxColumn)
        return EndKind::None;
    e.column = col;
    // Letters with nothing after them form a whole-column end, row left at 0.
    if (i == n) {
        end = e;
        return EndKind::ColumnOnly;
    }
    if (w[i] == '$') {
        e.rowAbsolute = true;
        ++i;
    }
    long r = 0;
    int digits = 0;
    while (i < n && w[i] >= '0' && w[i] <= '9' && digits < 8) {
        r = r * 10 + (w[i] - '0');
        ++digits;
        ++i;
    }
    if (i != n || digits == 0 || r < 1 || r > kMaxRow)
        return EndKind::None;
    e.row = static_cast<int>(r);
    end = e;
    return EndKind::Cell;
}

size_t wordEnd(std::string_view s, size_t i)
{
    while (i < s.size() && isWordByte(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}

/// Reads a reference (cell, range, whole rows or whole columns) starting at i; returns its end, or
/// npos when no reference stands there.
size_t readReference(std::string_view s, size_t i, FormulaRef& ref)
{
    // A word followed by "(" is a function name even when it reads as a cell, as "LOG10(" does.
    const size_t e1 = wordEnd(s, i);
    if (e1 == i)
        return std::string_view::npos;
    if (e1 < s.size() && s[e1] == '(')
        return std::string_view::npos; // a function
    RefEnd first;
    const EndKind k1 = parseEnd(s.substr(i, e1 - i), first);
    if (k1 == EndKind::None)
        return std::string_view::npos;
    // A range needs both ends of the same kind: "A1:B2", "A:C" and "3:5" are ranges. For "A1:C"
    // the range is refused and only "A1" is taken, leaving ":C" as text.
    if (e1 < s.size() && s[e1] == ':') {
        const size_t e2 = wordEnd(s, e1 + 1);
        RefEnd last;
        const EndKind k2 = e2 > e1 + 1 ? parseEnd(s.substr(e1 + 1, e2 - e1 - 1), last) : EndKind::None;
        if (k2 == k1 && !(e2 < s.size() && s[e2] == '(')) {
            ref.first = first;
            ref.last = last;
            ref.isRange = true;
            return e2;
        }
    }
    if (k1 != EndKind::Cell)
        return std::string_view::npos; // a lone column letter or number is a name or a value
    ref.first = first;
    ref.last = first;
    ref.isRange = false;
    return e1;
}

// Plain means it starts with an ASCII letter or "_" and holds only ASCII letters, digits, "_" and
// "."; only such names are written without quotes.
bool plainSheetName(std::string_view name)
{
    if (name.empty())
        return false;
    const unsigned char c0 = static_cast<unsigned char>(name[0]);
    if (!((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z') || c0 == '_'))
        return false;
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
            return false;
    }
    // A name that reads as a cell or a column ("A1", "AB") would be taken for one.
    RefEnd e;
    // Names beginning with "R" or "r" followed by a digit are also written in quotes.
    return parseEnd(name, e) == EndKind::None && !(name.size() > 1 && (name[0] == 'R' || name[0] == 'r')
                                                   && (name[1] >= '0' && name[1] <= '9'));
}

// Absolute flags are ignored here: inserted rows move anchored rows too. Ends above `at` and
// whole-column ends stay. False when the row passes kMaxRow, for example 1048570 moved by 10.
bool adjustForInsert(RefEnd& e, int at, int count)
{
    if (e.row == 0 || e.row < at)
        return true;
    e.row += count;
    return e.row <= kMaxRow;
}

// Copying moves only relative rows; whole-column and absolute ends stay. False when the row leaves
// 1..kMaxRow.
bool shiftEnd(RefEnd& e, int delta)
{
    if (e.row == 0 || e.rowAbsolute)
        return true;
    e.row += delta;
    return e.row >= 1 && e.row <= kMaxRow;
}

// Deltas apply only to relative parts; column 0 writes just the row and row 0 just the letters.
// Letters are always written in upper case, so "a1" comes back as "A1".
void appendEnd(std::string& out, const RefEnd& e, int delta, int columnDelta)
{
    if (e.column != 0) {
        if (e.columnAbsolute)
            out.push_back('$');
        appendColumnLetters(out, e.columnAbsolute ? e.column : e.column + columnDelta);
    }
    if (e.row != 0) {
        if (e.rowAbsolute)
            out.push_back('$');
        out += std::to_string(e.rowAbsolute ? e.row : e.row + delta);
    }
}

// Runs the same arithmetic as appendEnd so that appendRef can write #REF! instead of an address
// off the sheet.
bool inBounds(const RefEnd& e, int delta, int columnDelta)
{
    if (e.column != 0 && !e.columnAbsolute) {
        const int c = e.column + columnDelta;
        if (c < 1 || c > kMaxColumn)
            return false;
    }
    if (e.row == 0 || e.rowAbsolute)
        return true;
    const int r = e.row + delta;
    return r >= 1 && r <= kMaxRow;
}

} // namespace

// Fast path for ASCII names of equal length. A different length, or a non-ASCII byte met before
// any ASCII mismatch, falls back to QString's case-insensitive compare of the decoded UTF-8.
bool sameSheetName(std::string_view a, std::string_view b)
{
    if (a.size() == b.size()) {
        bool ascii = true;
        bool equal = true;
        for (size_t i = 0; i < a.size(); ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]);
            unsigned char y = static_cast<unsigned char>(b[i]);
            if (x >= 0x80 || y >= 0x80) {
                ascii = false;
                break;
            }
            if (x >= 'a' && x <= 'z')
                x -= 32;
            if (y >= 'a' && y <= 'z')
                y -= 32;
            if (x != y) {
                equal = false;
                break;
            }
        }
        if (ascii)
            return equal;
    }
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive)
        == 0;
}

// Inner quotes are doubled: "it's" becomes "'it''s'".
std::string quotedSheetName(std::string_view name)
{
    if (plainSheetName(name))
        return std::string(name);
    std::string out = "'";
    for (char c : name) {
        if (c == '\'')
            out += "''";
        else
            out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

// textStart marks where the pending literal begins; addRef flushes it before each reference piece
// and moves it past the reference.
FormulaText::FormulaText(std::string_view s)
{
    size_t i = 0;
    size_t textStart = 0;
    const size_t n = s.size();
    auto flushText = [&](size_t upto) {
        if (upto > textStart)
            addText(s.substr(textStart, upto - textStart));
    };
    auto addRef = [&](size_t start, size_t end, FormulaRef ref) {
        flushText(start);
        Piece p;
        p.isRef = true;
        p.ref = std::move(ref);
        m_pieces.push_back(std::move(p));
        ++m_refCount;
        textStart = end;
    };
    bool external = false; // a "[book]" prefix: references into another file stay as written
    while (i < n) {
        const char c = s[i];
        // String literal: a doubled "" is an escaped quote and nothing inside counts as a
        // reference; an unclosed string runs to the end.
        if (c == '"') {
            ++i;
            while (i < n) {
                if (s[i] == '"') {
                    if (i + 1 < n && s[i + 1] == '"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            continue;
        }
        // Brackets nest by depth; afterwards `external` keeps the reference right behind the
        // prefix as plain text.
        if (c == '[') {
            int depth = 0;
            while (i < n) {
                if (s[i] == '[')
                    ++depth;
                else if (s[i] == ']' && --depth == 0) {
                    ++i;
                    break;
                }
                ++i;
            }
            external = true;
            continue;
        }
        if (c == '#') {
            // Error values (#REF!, #DIV/0!, #N/A …) are literal text.
            ++i;
            while (i < n && (isWordByte(static_cast<unsigned char>(s[i])) || s[i] == '/'))
                ++i;
            if (i < n && (s[i] == '!' || s[i] == '?'))
                ++i;
            continue;
        }
        if (c == '\'') {
            // A quoted sheet name.
            const size_t start = i;
            std::string name;
            ++i;
            while (i < n) {
                if (s[i] == '\'') {
                    if (i + 1 < n && s[i + 1] == '\'') {
                        name.push_back('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name.push_back(s[i]);
                ++i;
            }
            // Only a quoted name followed by "!" and a valid reference becomes a sheet reference;
            // otherwise the quoted text stays literal.
            if (i < n && s[i] == '!') {
                FormulaRef ref;
                const size_t end = readReference(s, i + 1, ref);
                if (end != std::string_view::npos) {
                    if (!external) {
                        ref.hasSheet = true;
                        ref.quoted = true;
                        ref.sheet = std::move(name);
                        addRef(start, end, std::move(ref));
                    }
                    // An external reference is stepped over without a piece, so it remains in the
                    // literal text as written.
                    i = end;
                    external = false;
                    continue;
                }
                // Steps past the "!" when no reference follows it.
                ++i;
            }
            external = false;
            continue;
        }
        if (isWordByte(static_cast<unsigned char>(c))) {
            const size_t start = i;
            const size_t e = wordEnd(s, i);
            // An unquoted "Sheet!" prefix works like the quoted one above, without the quoted
            // flag.
            if (e < n && s[e] == '!') {
                FormulaRef ref;
                const size_t end = readReference(s, e + 1, ref);
                if (end != std::string_view::npos) {
                    if (!external) {
                        ref.hasSheet = true;
                        ref.sheet = std::string(s.substr(start, e - start));
                        addRef(start, end, std::move(ref));
                    }
                    i = end;
                    external = false;
                    continue;
                }
                // After a "!" with no reference behind it, the scan resumes after the "!".
                i = e + 1;
                external = false;
                continue;
            }
            FormulaRef ref;
            // A bare word right after a book prefix is never parsed as a reference.
            const size_t end = external ? std::string_view::npos : readReference(s, start, ref);
            external = false;
            if (end != std::string_view::npos) {
                addRef(start, end, std::move(ref));
                i = end;
                continue;
            }
            i = e;
            // A number in exponent form ("1E+5") goes on as one literal.
            if (i < n && (s[i] == '+' || s[i] == '-') && (s[i - 1] == 'E' || s[i - 1] == 'e') && s[start] >= '0'
                && s[start] <= '9') {
                ++i;
                i = wordEnd(s, i);
            }
            continue;
        }
        // Any other character ends the reach of a book prefix.
        external = false;
        ++i;
    }
    // The text after the last reference becomes the final piece.
    flushText(n);
}

// Consecutive text is merged into one piece, so pieces alternate wherever possible.
void FormulaText::addText(std::string_view s)
{
    if (!m_pieces.empty() && !m_pieces.back().isRef) {
        m_pieces.back().text.append(s);
        return;
    }
    Piece p;
    p.text = std::string(s);
    m_pieces.push_back(std::move(p));
}

// An invalid reference, or one either of whose ends would leave the sheet after the deltas, is
// written as "#REF!" as a whole, without its sheet name.
void FormulaText::appendRef(std::string& out, const FormulaRef& ref, int delta, int columnDelta)
{
    if (ref.invalid || !inBounds(ref.first, delta, columnDelta)
        || (ref.isRange && !inBounds(ref.last, delta, columnDelta))) {
        out += "#REF!";
        return;
    }
    if (ref.hasSheet) {
        // Quoted names are written back quoted, with inner quotes doubled again.
        if (ref.quoted) {
            out.push_back('\'');
            for (char c : ref.sheet) {
                if (c == '\'')
                    out += "''";
                else
                    out.push_back(c);
            }
            out += "'!";
        } else {
            out += ref.sheet;
            out.push_back('!');
        }
    }
    appendEnd(out, ref.first, delta, columnDelta);
    if (ref.isRange) {
        out.push_back(':');
        appendEnd(out, ref.last, delta, columnDelta);
    }
}

std::string FormulaText::text() const
{
    return shiftedText(0, 0);
}

std::string FormulaText::shiftedText(int delta, int columnDelta) const
{
    std::string out;
    out.reserve(32);
    for (const Piece& p : m_pieces) {
        if (p.isRef)
            appendRef(out, p.ref, delta, columnDelta);
        else
            out += p.text;
    }
    return out;
}

std::vector<FormulaRef> FormulaText::references() const
{
    std::vector<FormulaRef> refs;
    for (const Piece& p : m_pieces) {
        if (p.isRef)
            refs.push_back(p.ref);
    }
    return refs;
}

// Only references to targetSheet change; one without a sheet name counts as being on hostSheet,
// and with an empty hostSheet it is skipped.
bool FormulaText::insertRows(std::string_view hostSheet, std::string_view targetSheet, int at, int count)
{
    bool changed = false;
    for (Piece& p : m_pieces) {
        if (!p.isRef || p.ref.invalid)
            continue;
        FormulaRef& r = p.ref;
        const std::string_view sheet = r.hasSheet ? std::string_view(r.sheet) : hostSheet;
        if (sheet.empty() || !sameSheetName(sheet, targetSheet))
            continue;
        if (r.first.row == 0)
            continue; // whole columns
        bool ok = true;
        if (r.isRange) {
            // Ends are ordered by row so that a range written upside down, such as "B5:B2", is
            // handled the same way.
            RefEnd& lo = r.first.row <= r.last.row ? r.first : r.last;
            RefEnd& hi = r.first.row <= r.last.row ? r.last : r.first;
            // With 2 rows inserted at row 4: "A2:A6" grows to "A2:A8", "A4:A6" moves to "A6:A8"
            // and "A1:A3" stays.
            if (lo.row >= at) {
                ok = adjustForInsert(lo, at, count) && adjustForInsert(hi, at, count);
                changed = true;
            } else if (hi.row >= at) {
                ok = adjustForInsert(hi, at, count);
                changed = true;
            }
        } else if (r.first.row >= at) {
            ok = adjustForInsert(r.first, at, count);
            // A single cell keeps last equal to first, as the writer expects.
            r.last = r.first;
            changed = true;
        }
        // An end pushed past kMaxRow makes the reference #REF! for good, since invalid references
        // are skipped by every later edit.
        if (!ok)
            r.invalid = true;
    }
    return changed;
}

// Reports a change for any reference with a relative row end, even when the delta is 0. One end
// leaving the sheet invalidates the whole reference.
bool FormulaText::shiftRows(int delta)
{
    bool changed = false;
    for (Piece& p : m_pieces) {
        if (!p.isRef || p.ref.invalid)
            continue;
        FormulaRef& r = p.ref;
        const bool moves = (r.first.row != 0 && !r.first.rowAbsolute) || (r.last.row != 0 && !r.last.rowAbsolute);
        if (!moves)
            continue;
        changed = true;
        if (!shiftEnd(r.first, delta) || !shiftEnd(r.last, delta))
            r.invalid = true;
    }
    return changed;
}

// Only references that name a sheet change; quoting is decided anew from the new name.
bool FormulaText::renameSheet(std::string_view oldName, std::string_view newName)
{
    bool changed = false;
    for (Piece& p : m_pieces) {
        if (p.isRef && p.ref.hasSheet && sameSheetName(p.ref.sheet, oldName)) {
            p.ref.sheet = std::string(newName);
            p.ref.quoted = !plainSheetName(newName);
            changed = true;
        }
    }
    return changed;
}

// Passing the same name as host and target makes every reference without a sheet name count as
// lying on the sheet where rows were inserted; the blanks between ranges stay literal text.
std::string rangeListAfterInsert(std::string_view list, int at, int count)
{
    FormulaText f(list);
    f.insertRows("\x01", "\x01", at, count);
    return f.text();
}

// Anchored rows in the list stay where they are, as with formulas.
std::string rangeListShifted(std::string_view list, int delta)
{
    FormulaText f(list);
    f.shiftRows(delta);
    return f.text();
}

} // namespace tsubomi::xlsx
