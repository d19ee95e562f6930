/*
 * Holds one worksheet part of the package in memory. load parses the part's XML, moves every row
 * and cell of sheetData into the sorted m_rows vector and empties sheetData in the DOM, while
 * every other element stays in m_doc. xml() later saves the DOM and splices freshly written rows
 * back in where sheetData stands. Rows and cells are found by binary searches over vectors kept
 * sorted by row index and column; rowAt and cellAt create them on demand, new cells taking the
 * style of their row or, failing that, of their column. Row copying goes through the workbook's
 * Clipboard: copyRows fills it, and pasteRows and insertCopiedRows read it, so a copy must come
 * first. Range is a rectangle or a band of whole rows that forwards its operations to the sheet.
 */
#include "workbooks/xlsx/Worksheet.h"

#include "workbooks/xlsx/CellRef.h"
#include "workbooks/xlsx/Workbook.h"
#include "workbooks/xlsx/XmlText.h"

#include "foundation/platform/Errors.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>

namespace tsubomi::xlsx {

namespace {

// Child elements of a worksheet, in the order the schema wants them.
const char* const kWorksheetOrder[] = {
    "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr", "sheetProtection",
    "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate", "customSheetViews", "mergeCells",
    "phoneticPr", "conditionalFormatting", "dataValidations", "hyperlinks", "printOptions", "pageMargins",
    "pageSetup", "headerFooter", "rowBreaks", "colBreaks", "customProperties", "cellWatches", "ignoredErrors",
    "smartTags", "drawing", "legacyDrawing", "legacyDrawingHF", "picture", "oleObjects", "controls",
    "webPublishItems", "tableParts", "extLst",
};

// Reads the leading capital letters of an A1 address as a base-26 column number with no zero
// digit, stopping at the first other character: "AB12" gives 1*26+2 = 28. A text starting with
// anything else, lowercase included, gives 0.
int columnOfAddress(const char* a)
{
    int col = 0;
    while (*a >= 'A' && *a <= 'Z') {
        col = col * 26 + (*a - 'A' + 1);
        ++a;
    }
    return col;
}

// Whole numbers below 1e15 in magnitude are written without a fraction or exponent, so 3.0 becomes
// "3". Every other value goes through std::to_chars, which writes the shortest text that reads
// back to the same double.
std::string numberText(double v)
{
    if (std::isfinite(v) && std::fabs(v) < 1e15 && v == std::floor(v))
        return std::to_string(static_cast<long long>(v));
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// Saves the children of n without n's own tag and without indentation. It keeps a rich inline
// string's runs as raw XML text.
std::string innerXml(pugi::xml_node n)
{
    std::ostringstream s;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        c.print(s, "", pugi::format_raw);
    return s.str();
}

// Lets pugixml save a document into a std::string by appending each chunk it writes.
struct StringWriter final : pugi::xml_writer {
    std::string& out;
    explicit StringWriter(std::string& o) : out(o) {}
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Raises TsubomiError with the offending text appended to the message; it never returns.
[[noreturn]] void badRange(const QString& text)
{
    throw TsubomiError(QStringLiteral("セル範囲が正しくありません: ") + text);
}

} // namespace

// The sheet keeps a pointer back to its workbook for positions, names, styles, the clipboard and
// row-insert notices. The part path names the sheet's XML inside the package.
Worksheet::Worksheet(Workbook& book, std::string part, std::string name)
    : m_book(&book), m_part(std::move(part)), m_name(std::move(name))
{
}

// Position from 1, as Workbook::sheet(int) takes it.
int Worksheet::index() const
{
    return m_book->sheetPosition(*this) + 1;
}

// Renaming to the current name does nothing. checkSheetName runs before m_name is assigned, so if
// it raises, the sheet keeps its old name. sheetRenamed then receives both the old and the new
// name.
void Worksheet::setName(const QString& name)
{
    if (name == this->name())
        return;
    m_book->checkSheetName(name, this);
    const std::string oldName = m_name;
    m_name = name.toStdString();
    m_book->sheetRenamed(*this, oldName, m_name);
}

// ---------------------------------------------------------------------------------------------
// Reading and writing the part

void Worksheet::load(const std::string& xml, const std::vector<std::string>& sharedStrings,
                     const std::vector<bool>& sharedRich)
{
    // parse_ws_pcdata_single keeps a whitespace-only text node when it is its element's only
    // child, so a cell text made of spaces survives parsing.
    const pugi::xml_parse_result r
        = m_doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                            pugi::encoding_utf8);
    pugi::xml_node ws = m_doc.child("worksheet");
    // Bad XML, or a root other than worksheet, raises with the sheet's name.
    if (!r || !ws)
        throw TsubomiError(QStringLiteral("ワークシートを読み込めません: ") + name());
    pugi::xml_node data = ws.child("sheetData");
    // A sheet without sheetData gets one inserted at its schema place, so the loop below simply
    // finds no rows.
    if (!data)
        data = child("sheetData");

    // The master formula of each shared-formula group, keyed by si, together with the cell where
    // it stands. Later cells of the group carry no text and get the master's text shifted by their
    // distance from that cell.
    struct Shared {
        FormulaText formula;
        int row;
        int column;
    };
    std::map<int, Shared> shared;
    // A row without an r attribute takes the number after the previous row. Cells without r follow
    // the same rule within their row.
    int implicitRow = 0;
    m_rows.clear();
    for (pugi::xml_node rn : data.children("row")) {
        Row row;
        row.index = rn.attribute("r") ? rn.attribute("r").as_int() : implicitRow + 1;
        // Row numbers must rise strictly and lie within 1..kMaxRow. This keeps m_rows sorted for
        // the binary searches elsewhere; a duplicate or backward row raises.
        if (row.index < 1 || row.index > kMaxRow || (!m_rows.empty() && row.index <= m_rows.back().index))
            throw TsubomiError(QStringLiteral("ワークシートの行が正しくありません: ") + name());
        implicitRow = row.index;
        bool customFormat = false;
        int rowStyle = 0;
        // Every attribute except r, spans and hidden is kept verbatim in attrs and written back on
        // save. spans is dropped, and r is rebuilt from index when the sheet is saved.
        for (pugi::xml_attribute a : rn.attributes()) {
            const std::string an = a.name();
            if (an == "r" || an == "spans")
                continue;
            if (an == "hidden") {
                row.hidden = a.as_bool();
                continue;
            }
            if (an == "customFormat")
                customFormat = a.as_bool();
            if (an == "s")
                rowStyle = a.as_int();
            row.attrs.emplace_back(an, a.value());
        }
        // The row's s attribute becomes its default style only when customFormat is set. Otherwise
        // row.style keeps the value a Row starts with; defaultStyle uses it only when it is not
        // negative.
        if (customFormat)
            row.style = rowStyle;
        int implicitColumn = 0;
        for (pugi::xml_node cn : rn.children("c")) {
            Cell cell;
            const char* ref = cn.attribute("r").value();
            // A cell without r takes the column after the previous cell. Columns, like rows, must
            // rise strictly and stay within 1..kMaxColumn.
            cell.column = *ref ? columnOfAddress(ref) : implicitColumn + 1;
            if (cell.column < 1 || cell.column > kMaxColumn
                || (!row.cells.empty() && cell.column <= row.cells.back().column))
                throw TsubomiError(QStringLiteral("ワークシートのセルが正しくありません: ") + name());
            implicitColumn = cell.column;
            cell.style = cn.attribute("s").as_int();
            const std::string t = cn.attribute("t").value();
            const pugi::xml_node v = cn.child("v");
            // A cell with an f child is a formula whatever its t says. Its cached v is not read
            // and is never written back.
            if (const pugi::xml_node f = cn.child("f")) {
                cell.kind = Kind::Formula;
                // For shared formulas, t, ref and si are left out, because each cell here gets its
                // own full formula text. All other f attributes are kept, escaped, as a ready-made
                // attribute string that xml() pastes after <f.
                const bool isShared = std::string(f.attribute("t").value()) == "shared";
                for (pugi::xml_attribute a : f.attributes()) {
                    const std::string an = a.name();
                    if (isShared && (an == "t" || an == "ref" || an == "si"))
                        continue;
                    cell.formulaAttrs += ' ';
                    cell.formulaAttrs += an;
                    cell.formulaAttrs += "=\"";
                    appendEscaped(cell.formulaAttrs, a.value(), true);
                    cell.formulaAttrs += '"';
                }
                cell.value = f.text().get();
                if (isShared) {
                    const int si = f.attribute("si").as_int();
                    // The cell that carries text is the group's master. A later master with the
                    // same si replaces the earlier one for the cells after it.
                    if (!cell.value.empty()) {
                        shared[si] = Shared{FormulaText(cell.value), row.index, cell.column};
                    } else {
                        // A follower whose si has no earlier master raises. For a master in C2 and
                        // a follower in C5, shiftedText receives (3, 0).
                        const auto it = shared.find(si);
                        if (it == shared.end())
                            throw TsubomiError(QStringLiteral("ワークシートの共有数式が正しくありません: ") + name());
                        cell.value = it->second.formula.shiftedText(row.index - it->second.row,
                                                                    cell.column - it->second.column);
                    }
                }
            } else if (t == "s") {
                // as_int(-1) makes a missing or non-numeric v fail the range check. The index
                // picks the text from sharedStrings, and sharedRich tells whether that text had
                // formatted runs.
                const int i = v.text().as_int(-1);
                if (i < 0 || i >= static_cast<int>(sharedStrings.size()))
                    throw TsubomiError(QStringLiteral("ワークシートの文字列が正しくありません: ") + name());
                cell.kind = sharedRich[static_cast<size_t>(i)] ? Kind::RichText : Kind::Text;
                cell.value = sharedStrings[static_cast<size_t>(i)];
            } else if (t == "inlineStr") {
                const pugi::xml_node is = cn.child("is");
                const pugi::xml_node first = is.first_child();
                // An inline string that is one plain t element becomes Text. Anything with runs or
                // extra elements is kept as raw inner XML and written back untouched.
                if (first && !first.next_sibling() && std::string(first.name()) == "t") {
                    cell.kind = Kind::Text;
                    cell.value = decodeCellText(first.text().get());
                } else {
                    cell.kind = Kind::RichText;
                    cell.value = innerXml(is);
                }
            } else if (t == "b") {
                cell.kind = Kind::Boolean;
                cell.value = v.text().get();
            } else if (t == "e") {
                cell.kind = Kind::Error;
                cell.value = v.text().get();
            } else if (t == "str") {
                cell.kind = Kind::Text;
                cell.value = decodeCellText(v.text().get());
            } else if (v) {
                cell.kind = Kind::Number;
                cell.value = v.text().get();
            }
            // Blank cells without a style are dropped, so an unstyled empty c counts neither
            // toward lastColumn nor toward the dimension.
            if (cell.kind == Kind::Blank && cell.style == 0)
                continue;
            row.cells.push_back(std::move(cell));
        }
        m_rows.push_back(std::move(row));
    }
    // From here on m_rows is the only copy of the cells, and xml() writes them back in place of
    // the emptied sheetData.
    data.remove_children();
    readColumnStyles();
}

// Collects the col spans that give a non-zero style, in document order. defaultStyle and
// styleIndex take the first span containing a column; columns with style 0 end up at 0 anyway.
void Worksheet::readColumnStyles()
{
    m_columnStyles.clear();
    for (pugi::xml_node c : m_doc.child("worksheet").child("cols").children("col")) {
        const int style = c.attribute("style").as_int();
        if (style != 0)
            m_columnStyles.push_back({c.attribute("min").as_int(), c.attribute("max").as_int(), style});
    }
}

// Builds the part's text. The DOM is saved as it stands, then its sheetData element is cut out and
// replaced by rows written from m_rows.
std::string Worksheet::xml()
{
    // The used range, as the dimension says it.
    int lastRowIndex = 0;
    int firstCol = 0;
    int lastCol = 0;
    int firstRowIndex = 0;
    // Only rows with cells count. firstCol is the smallest first column over those rows and
    // lastCol the largest last column. Cells in B2 and D5 give "B2:D5", a single cell C3 gives
    // just "C3", and a sheet with no cells gives "A1".
    for (const Row& r : m_rows) {
        if (r.cells.empty())
            continue;
        if (firstRowIndex == 0)
            firstRowIndex = r.index;
        lastRowIndex = r.index;
        firstCol = firstCol == 0 ? r.cells.front().column : std::min(firstCol, r.cells.front().column);
        lastCol = std::max(lastCol, r.cells.back().column);
    }
    std::string dim = "A1";
    if (lastRowIndex > 0) {
        dim = columnLetters(firstCol) + std::to_string(firstRowIndex);
        if (lastRowIndex != firstRowIndex || lastCol != firstCol)
            dim += ":" + columnLetters(lastCol) + std::to_string(lastRowIndex);
    }
    // The dimension element is created at its schema place if needed, and all its attributes are
    // replaced by the new ref.
    child("dimension").remove_attributes();
    child("dimension").append_attribute("ref") = dim.c_str();
    // Makes sure sheetData exists in the DOM so the search below finds it.
    child("sheetData");

    std::string head;
    StringWriter writer(head);
    m_doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    // The empty sheetData is saved either as a self-closing tag or with a separate closing tag.
    // end points just past whichever form was written, so the text before at and after end is kept
    // as it is.
    const size_t at = head.find("<sheetData");
    const size_t close = head.find('>', at);
    size_t end = close + 1;
    if (head[close - 1] != '/')
        end = head.find("</sheetData>", close) + std::string("</sheetData>").size();

    std::string out;
    // The reservation guesses about 200 bytes per row; it only saves reallocations.
    out.reserve(head.size() + m_rows.size() * 200);
    out.append(head, 0, at);
    out += "<sheetData>";
    std::string ref;
    for (const Row& r : m_rows) {
        // Rows with no cells, no kept attributes and no hidden flag are skipped. Examples are rows
        // created by a lookup or left empty after a paste.
        if (r.cells.empty() && r.attrs.empty() && !r.hidden)
            continue;
        const std::string rowText = std::to_string(r.index);
        out += "<row r=\"";
        out += rowText;
        out += '"';
        // The kept attributes follow r in their original order. hidden comes last and only when it
        // is set, because load took it out of attrs.
        for (const auto& [n, v] : r.attrs) {
            out += ' ';
            out += n;
            out += "=\"";
            appendEscaped(out, v, true);
            out += '"';
        }
        if (r.hidden)
            out += " hidden=\"1\"";
        if (r.cells.empty()) {
            out += "/>";
            continue;
        }
        out += '>';
        for (const Cell& c : r.cells) {
            out += "<c r=\"";
            appendColumnLetters(out, c.column);
            out += rowText;
            out += '"';
            if (c.style != 0) {
                out += " s=\"";
                out += std::to_string(c.style);
                out += '"';
            }
            switch (c.kind) {
            case Kind::Blank:
                out += "/>";
                break;
            case Kind::Number:
                out += "><v>";
                out += c.value;
                out += "</v></c>";
                break;
            // Plain texts, including those read from the shared string table, are always written
            // as inline strings. No shared string index is written for any cell.
            case Kind::Text:
                out += " t=\"inlineStr\"><is>";
                appendTextElement(out, c.value);
                out += "</is></c>";
                break;
            // Rich text is its stored inner XML, pasted without escaping.
            case Kind::RichText:
                out += " t=\"inlineStr\"><is>";
                out += c.value;
                out += "</is></c>";
                break;
            case Kind::Boolean:
                out += " t=\"b\"><v>";
                out += c.value;
                out += "</v></c>";
                break;
            case Kind::Error:
                out += " t=\"e\"><v>";
                appendEscaped(out, c.value, false);
                out += "</v></c>";
                break;
            case Kind::Formula:
                // No cached result: the program that opens the book computes it.
                out += "><f";
                out += c.formulaAttrs;
                out += '>';
                appendEscaped(out, c.value, false);
                out += "</f></c>";
                break;
            }
        }
        out += "</row>";
    }
    out += "</sheetData>";
    // Everything after the original sheetData follows unchanged.
    out.append(head, end, std::string::npos);
    return out;
}

// Returns the worksheet child with this name and creates it when it is missing. A new element goes
// before the first existing element that comes later in kWorksheetOrder; a new mergeCells, for
// example, lands before an existing pageMargins. It is appended when nothing later exists or when
// the name is not in the list.
pugi::xml_node Worksheet::child(const char* name)
{
    pugi::xml_node ws = m_doc.child("worksheet");
    if (pugi::xml_node n = ws.child(name))
        return n;
    bool after = false;
    for (const char* o : kWorksheetOrder) {
        if (after) {
            if (pugi::xml_node next = ws.child(o))
                return ws.insert_child_before(name, next);
        }
        if (std::string(o) == name)
            after = true;
    }
    return ws.append_child(name);
}

// Returns the first sheetView, creating one with workbookViewId 0 when the sheet has none.
// Selection and grid-line settings act only on this view.
pugi::xml_node Worksheet::sheetView()
{
    pugi::xml_node views = child("sheetViews");
    pugi::xml_node view = views.child("sheetView");
    if (!view) {
        view = views.append_child("sheetView");
        view.append_attribute("workbookViewId") = 0;
    }
    return view;
}

// ---------------------------------------------------------------------------------------------
// Cells

Worksheet::Row* Worksheet::findRow(int row)
{
    // Binary search over m_rows, which load, rowAt and the row operations keep sorted by index. It
    // returns null when the row has no entry.
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                                     [](const Row& r, int i) { return r.index < i; });
    return it != m_rows.end() && it->index == row ? &*it : nullptr;
}

const Worksheet::Row* Worksheet::findRow(int row) const
{
    // The const overload reuses the non-const search; nothing is changed through the cast.
    return const_cast<Worksheet*>(this)->findRow(row);
}

// Returns the row, inserting an empty one at its sorted place when it is absent; appending past
// the last row skips the search. It raises outside 1..kMaxRow. Inserting can move other rows in
// the vector, so Row references taken earlier must not be held across a call.
Worksheet::Row& Worksheet::rowAt(int row)
{
    if (row < 1 || row > kMaxRow)
        throw TsubomiError(QStringLiteral("行番号が範囲外です: ") + QString::number(row));
    if (m_rows.empty() || m_rows.back().index < row) {
        m_rows.emplace_back();
        m_rows.back().index = row;
        return m_rows.back();
    }
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                                     [](const Row& r, int i) { return r.index < i; });
    if (it != m_rows.end() && it->index == row)
        return *it;
    Row fresh;
    fresh.index = row;
    return *m_rows.insert(it, std::move(fresh));
}

// Finds the cell without creating anything; null when either the row or the cell is absent.
const Worksheet::Cell* Worksheet::findCell(int row, int column) const
{
    const Row* r = findRow(row);
    if (!r)
        return nullptr;
    const auto it = std::lower_bound(r->cells.begin(), r->cells.end(), column,
                                     [](const Cell& c, int col) { return c.column < col; });
    return it != r->cells.end() && it->column == column ? &*it : nullptr;
}

// Gives the style a new cell starts with. That is the row's own style when it is not negative,
// else the first column span containing the column, else 0.
int Worksheet::defaultStyle(const Row& row, int column) const
{
    if (row.style >= 0)
        return row.style;
    for (const ColumnStyle& c : m_columnStyles) {
        if (column >= c.first && column <= c.last)
            return c.style;
    }
    return 0;
}

// Uses the same pattern as rowAt, applied to the cells of one row. It raises outside
// 1..kMaxColumn. A new cell takes defaultStyle, and inserting invalidates references to other
// cells of that row.
Worksheet::Cell& Worksheet::cellAt(Row& row, int column)
{
    if (column < 1 || column > kMaxColumn)
        throw TsubomiError(QStringLiteral("列番号が範囲外です: ") + QString::number(column));
    if (row.cells.empty() || row.cells.back().column < column) {
        row.cells.emplace_back();
        row.cells.back().column = column;
        row.cells.back().style = defaultStyle(row, column);
        return row.cells.back();
    }
    const auto it = std::lower_bound(row.cells.begin(), row.cells.end(), column,
                                     [](const Cell& c, int col) { return c.column < col; });
    if (it != row.cells.end() && it->column == column)
        return *it;
    Cell fresh;
    fresh.column = column;
    fresh.style = defaultStyle(row, column);
    return *row.cells.insert(it, std::move(fresh));
}

// Writes a value into the cell and always drops the kept formula attributes; the style is
// untouched. An empty text is stored as Blank, not as an empty string. A formula loses one leading
// '=', so "=A1+1" is kept as "A1+1" and formula() adds the '=' back.
void Worksheet::store(Cell& cell, const CellValue& value)
{
    cell.formulaAttrs.clear();
    switch (value.kind()) {
    case CellValue::Kind::Empty:
        cell.kind = Kind::Blank;
        cell.value.clear();
        break;
    case CellValue::Kind::Number:
        cell.kind = Kind::Number;
        cell.value = numberText(value.toNumber());
        break;
    case CellValue::Kind::Text:
        if (value.toText().isEmpty()) {
            cell.kind = Kind::Blank;
            cell.value.clear();
        } else {
            cell.kind = Kind::Text;
            cell.value = value.toText().toStdString();
        }
        break;
    case CellValue::Kind::Formula: {
        const QString& f = value.toText();
        cell.kind = Kind::Formula;
        cell.value = (f.startsWith(u'=') ? f.mid(1) : f).toStdString();
        break;
    }
    }
}

// Boolean and error cells come back as their raw text, such as "1" or "#N/A", not as numbers.
CellValue Worksheet::value(int row, int column) const
{
    const Cell* c = findCell(row, column);
    if (!c)
        return {};
    switch (c->kind) {
    case Kind::Blank:
        return {};
    case Kind::Number:
        return CellValue::number(QByteArray::fromStdString(c->value).toDouble());
    case Kind::Text:
    case Kind::Boolean:
    case Kind::Error:
        return CellValue::text(QString::fromStdString(c->value));
    case Kind::RichText: {
        // The runs' texts, joined.
        pugi::xml_document d;
        const std::string wrapped = "<is>" + c->value + "</is>";
        d.load_buffer(wrapped.data(), wrapped.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                      pugi::encoding_utf8);
        std::string text;
        // Only top-level t elements and the t of each r run are read; other elements are left out.
        for (pugi::xml_node t : d.child("is").children()) {
            if (std::string(t.name()) == "t")
                text += t.text().get();
            else if (std::string(t.name()) == "r")
                text += t.child("t").text().get();
        }
        return CellValue::text(QString::fromStdString(text));
    }
    case Kind::Formula:
        return CellValue::formula(QString::fromStdString(c->value));
    }
    return {};
}

QString Worksheet::formula(int row, int column) const
{
    const Cell* c = findCell(row, column);
    if (!c || c->kind != Kind::Formula)
        return {};
    return u'=' + QString::fromStdString(c->value);
}

// Reports the style without creating anything. It uses the stored cell's own style, else the row's
// default, else the column's, else 0. When the row is missing, only the column spans are
// consulted.
int Worksheet::styleIndex(int row, int column) const
{
    if (const Cell* c = findCell(row, column))
        return c->style;
    const Row* r = findRow(row);
    if (r)
        return defaultStyle(*r, column);
    for (const ColumnStyle& c : m_columnStyles) {
        if (column >= c.first && column <= c.last)
            return c.style;
    }
    return 0;
}

CellFormat Worksheet::format(int row, int column) const
{
    return m_book->styles().format(styleIndex(row, column));
}

// Creates the row and cell as needed. The Row reference is used only for the immediately following
// cellAt, which changes that row's cells and not m_rows.
void Worksheet::setValue(int row, int column, const CellValue& value)
{
    Row& r = rowAt(row);
    store(cellAt(r, column), value);
}

// r stays valid through the inner loop because only its cells change. The next rowAt may move
// rows, so r is fetched again for each row.
void Worksheet::setValues(int top, int left, const CellArray& values)
{
    for (int i = 0; i < values.rows(); ++i) {
        Row& r = rowAt(top + i);
        for (int j = 0; j < values.columns(); ++j) {
            const CellValue& v = values.at(i, j);
            if (v.isEmpty()) {
                // An empty element empties a cell that exists; it makes none.
                const auto it = std::lower_bound(r.cells.begin(), r.cells.end(), left + j,
                                                 [](const Cell& c, int col) { return c.column < col; });
                if (it != r.cells.end() && it->column == left + j)
                    store(*it, v);
                continue;
            }
            store(cellAt(r, left + j), v);
        }
    }
}

// Creates the cell if needed and sets only its style, keeping its value.
void Worksheet::setStyleIndex(int row, int column, int xf)
{
    Row& r = rowAt(row);
    cellAt(r, column).style = xf;
}

// Gives the last row that xml() would write: one with cells, kept attributes or the hidden flag.
// It is 0 when there is none.
int Worksheet::lastRow() const
{
    for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it) {
        if (!it->cells.empty() || !it->attrs.empty() || it->hidden)
            return it->index;
    }
    return 0;
}

// Gives the largest column of any stored cell, styled blanks included; 0 for a sheet without
// cells.
int Worksheet::lastColumn() const
{
    int last = 0;
    for (const Row& r : m_rows) {
        if (!r.cells.empty())
            last = std::max(last, r.cells.back().column);
    }
    return last;
}

// ---------------------------------------------------------------------------------------------
// Whole rows

void Worksheet::insertRows(int first, int count)
{
    // A count of zero or less does nothing. The limit check uses lastRow, so inserting is refused
    // only when the last written row would be pushed past kMaxRow.
    if (count <= 0)
        return;
    if (first < 1 || first > kMaxRow)
        throw TsubomiError(QStringLiteral("行番号が範囲外です: ") + QString::number(first));
    if (lastRow() + count > kMaxRow)
        throw TsubomiError(QStringLiteral("ワークシートの最後の行を越えるため、行を挿入できません。"));
    // Every row at or below first moves down by count. Since all of them move by the same amount,
    // m_rows stays sorted and the gap at position at is where new rows belong.
    auto pos = std::lower_bound(m_rows.begin(), m_rows.end(), first, [](const Row& r, int i) { return r.index < i; });
    const auto at = pos - m_rows.begin();
    for (auto it = pos; it != m_rows.end(); ++it)
        it->index += count;

    // New rows take the format of the row above, without its contents.
    if (const Row* above = findRow(first - 1)) {
        // The template copies the attributes and style of the row above, plus a blank cell for
        // each of its styled cells. Inserting 2 rows at 5 below a row 4 with styled B and C gives
        // rows 5 and 6 with blank, styled B and C. When the row above has neither attributes nor
        // styled cells, no entries are made for the gap.
        Row proto;
        proto.attrs = above->attrs;
        proto.style = above->style;
        for (const Cell& c : above->cells) {
            if (c.style != 0) {
                Cell blank;
                blank.column = c.column;
                blank.style = c.style;
                proto.cells.push_back(std::move(blank));
            }
        }
        if (!proto.attrs.empty() || !proto.cells.empty()) {
            std::vector<Row> fresh(static_cast<size_t>(count), proto);
            for (int i = 0; i < count; ++i)
                fresh[static_cast<size_t>(i)].index = first + i;
            m_rows.insert(m_rows.begin() + at, std::make_move_iterator(fresh.begin()),
                          std::make_move_iterator(fresh.end()));
        }
    }
    // The workbook receives the same first and count; then the sheet's own ranges in the DOM move.
    m_book->rowsInserted(*this, first, count);
    shiftFeaturesForInsert(first, count);
}

// Rewrites each range-holding attribute the DOM keeps through rangeListAfterInsert with the same
// first and count. Manual row breaks at or after first move down by count, so a break with id 10
// becomes 13 when 3 rows are inserted at 8.
void Worksheet::shiftFeaturesForInsert(int first, int count)
{
    pugi::xml_node ws = m_doc.child("worksheet");
    // Missing elements or attributes are skipped, since a null node yields a null attribute.
    auto shiftAttr = [&](pugi::xml_node n, const char* attr) {
        pugi::xml_attribute a = n.attribute(attr);
        if (a)
            a.set_value(rangeListAfterInsert(a.value(), first, count).c_str());
    };
    for (pugi::xml_node n : ws.child("mergeCells").children("mergeCell"))
        shiftAttr(n, "ref");
    for (pugi::xml_node n : ws.children("conditionalFormatting"))
        shiftAttr(n, "sqref");
    for (pugi::xml_node n : ws.child("dataValidations").children("dataValidation"))
        shiftAttr(n, "sqref");
    for (pugi::xml_node n : ws.child("hyperlinks").children("hyperlink"))
        shiftAttr(n, "ref");
    shiftAttr(ws.child("autoFilter"), "ref");
    for (pugi::xml_node v : ws.child("sheetViews").children("sheetView")) {
        shiftAttr(v.child("pane"), "topLeftCell");
        for (pugi::xml_node s : v.children("selection")) {
            shiftAttr(s, "activeCell");
            shiftAttr(s, "sqref");
        }
    }
    for (pugi::xml_node b : ws.child("rowBreaks").children("brk")) {
        pugi::xml_attribute id = b.attribute("id");
        if (id && id.as_int() >= first)
            id.set_value(id.as_int() + count);
    }
}

// Takes a snapshot of rows first..last into a new Clipboard on the workbook, replacing any earlier
// one. Absent rows become empty lines with the right index, so the clip always holds last-first+1
// lines. Each formula is also kept as a FormulaText so that pasting can shift it.
void Worksheet::copyRows(int first, int last)
{
    if (first < 1 || last < first || last > kMaxRow)
        throw TsubomiError(QStringLiteral("コピーする行が正しくありません。"));
    auto clip = std::make_unique<Workbook::Clipboard>();
    clip->sheet = m_name;
    clip->first = first;
    clip->last = last;
    clip->lines.resize(static_cast<size_t>(last - first + 1));
    for (int r = first; r <= last; ++r) {
        Workbook::Clipboard::Line& line = clip->lines[static_cast<size_t>(r - first)];
        if (const Row* row = findRow(r))
            line.row = *row;
        line.row.index = r;
        line.formulas.resize(line.row.cells.size());
        for (size_t i = 0; i < line.row.cells.size(); ++i) {
            if (line.row.cells[i].kind == Kind::Formula)
                line.formulas[i] = FormulaText(line.row.cells[i].value);
        }
    }
    // Only merges whose single range lies wholly within the copied rows are taken; merges that
    // merely overlap them are left out.
    for (pugi::xml_node n : m_doc.child("worksheet").child("mergeCells").children("mergeCell")) {
        const FormulaText f(n.attribute("ref").value());
        const auto refs = f.references();
        if (refs.size() == 1) {
            const int top = std::min(refs[0].first.row, refs[0].last.row);
            const int bottom = std::max(refs[0].first.row, refs[0].last.row);
            if (top >= first && bottom <= last)
                clip->merges.push_back(n.attribute("ref").value());
        }
    }
    m_book->setClipboard(std::move(clip));
}

// Replaces the stored rows with index from first through the last index in rows by the given rows.
// rows must be consecutive indexes starting at first, as pasteRows builds them, or m_rows would
// lose its order. For old rows 5 and 7 and new rows 5, 6 and 7: replaced is 2 and common is 2, so
// two rows are moved into the old slots and one is inserted after them.
void Worksheet::replaceRows(int first, std::vector<Row>&& rows)
{
    if (rows.empty())
        return;
    const int last = rows.back().index;
    auto from = std::lower_bound(m_rows.begin(), m_rows.end(), first, [](const Row& r, int i) { return r.index < i; });
    auto to = std::lower_bound(from, m_rows.end(), last + 1, [](const Row& r, int i) { return r.index < i; });
    // Reuse the places of the rows being replaced, then make room for the rest.
    const auto fromIndex = from - m_rows.begin();
    const size_t replaced = static_cast<size_t>(to - from);
    const size_t common = std::min(replaced, rows.size());
    std::move(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(common), from);
    if (replaced > rows.size()) {
        m_rows.erase(m_rows.begin() + fromIndex + static_cast<std::ptrdiff_t>(common),
                     m_rows.begin() + fromIndex + static_cast<std::ptrdiff_t>(replaced));
    } else if (rows.size() > replaced) {
        m_rows.insert(m_rows.begin() + fromIndex + static_cast<std::ptrdiff_t>(common),
                      std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(common)),
                      std::make_move_iterator(rows.end()));
    }
}

void Worksheet::pasteRows(int first, int last)
{
    Workbook::Clipboard* clip = m_book->clipboard();
    if (!clip)
        throw TsubomiError(QStringLiteral("貼り付ける行がコピーされていません。"));
    const int height = clip->last - clip->first + 1;
    // The clip is repeated as many whole times as fit, at least once. A 3-row clip pasted into
    // 5..12 (8 rows) repeats twice and covers 5..10. A target shorter than the clip, or with last
    // below first, still gets one full copy.
    const int repeats = std::max(1, (last - first + 1) / height);
    const int end = first + repeats * height - 1;
    if (first < 1 || end > kMaxRow)
        throw TsubomiError(QStringLiteral("貼り付け先の行が正しくありません。"));

    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(repeats * height));
    for (int k = 0; k < repeats; ++k) {
        for (int i = 0; i < height; ++i) {
            const Workbook::Clipboard::Line& line = clip->lines[static_cast<size_t>(i)];
            rows.push_back(line.row);
            Row& row = rows.back();
            row.index = first + k * height + i;
            // delta is the distance from the source row to the target row: source row 3 pasted at
            // 10 shifts its formulas by 7.
            const int delta = row.index - line.row.index;
            for (size_t j = 0; j < row.cells.size(); ++j) {
                if (row.cells[j].kind == Kind::Formula)
                    row.cells[j].value = line.formulas[j].shiftedText(delta);
            }
        }
    }
    // Rows of the target that the copy does not cover are emptied too.
    std::vector<Row> full;
    full.reserve(rows.size());
    int next = first;
    // Any gap before a row gets an empty row, so full holds one entry for each index from first
    // on.
    for (Row& r : rows) {
        while (next < r.index) {
            Row blank;
            blank.index = next++;
            full.push_back(std::move(blank));
        }
        full.push_back(std::move(r));
        next = full.back().index + 1;
    }
    // Each stored row in the target is replaced whole, hidden flag and attributes included, by its
    // copy from the clip.
    replaceRows(first, std::move(full));

    // Merged cells of the copied rows follow them; those that stood in the target go.
    pugi::xml_node ws = m_doc.child("worksheet");
    pugi::xml_node merges = ws.child("mergeCells");
    if (merges) {
        // The next sibling is taken before any removal so the walk survives deleting n. A merge
        // that overlaps the target rows at all is removed, even if it reaches outside them.
        for (pugi::xml_node n = merges.first_child(); n;) {
            pugi::xml_node following = n.next_sibling();
            const auto refs = FormulaText(n.attribute("ref").value()).references();
            if (refs.size() == 1) {
                const int top = std::min(refs[0].first.row, refs[0].last.row);
                const int bottom = std::max(refs[0].first.row, refs[0].last.row);
                if (bottom >= first && top <= end)
                    merges.remove_child(n);
            }
            n = following;
        }
    }
    if (!clip->merges.empty()) {
        merges = child("mergeCells");
        // Each repeat gets its own copies of the clip's merges, offset by first + k*height -
        // clip->first rows. For a 3-row clip from row 2 pasted at 10, that offset is 8 and then
        // 11.
        for (int k = 0; k < repeats; ++k) {
            for (const std::string& m : clip->merges) {
                merges.append_child("mergeCell").append_attribute("ref")
                    = rangeListShifted(m, first + k * height - clip->first).c_str();
            }
        }
    }
    // The count attribute is recomputed, and an emptied mergeCells is removed so that no empty
    // element is written.
    if (merges) {
        int n = 0;
        for (pugi::xml_node c = merges.first_child(); c; c = c.next_sibling())
            ++n;
        if (n == 0)
            ws.remove_child(merges);
        else if (pugi::xml_attribute a = merges.attribute("count"))
            a.set_value(n);
        else
            merges.append_attribute("count") = n;
    }
}

// Opens room for exactly one copy of the clip at `at` and pastes it there. A target as tall as the
// clip makes pasteRows repeat once. The clip is a snapshot, so inserting above the source rows
// does not change what gets pasted.
void Worksheet::insertCopiedRows(int at)
{
    Workbook::Clipboard* clip = m_book->clipboard();
    if (!clip)
        throw TsubomiError(QStringLiteral("挿入する行がコピーされていません。"));
    const int height = clip->last - clip->first + 1;
    insertRows(at, height);
    pasteRows(at, at + height - 1);
}

// Hiding creates missing rows so the flag can be stored, and rowAt raises for rows out of bounds.
// Unhiding never creates a row.
void Worksheet::setRowsHidden(int first, int last, bool hidden)
{
    for (int r = first; r <= last; ++r) {
        if (hidden)
            rowAt(r).hidden = true;
        else if (Row* row = findRow(r))
            row->hidden = false;
    }
}

bool Worksheet::isRowHidden(int row) const
{
    const Row* r = findRow(row);
    return r && r->hidden;
}

// ---------------------------------------------------------------------------------------------
// Sheet state

Range Worksheet::range(const QString& a1)
{
    // A colon splits the text into two corner addresses; otherwise it names one cell. Addresses
    // that do not parse raise through badRange.
    const int colon = a1.indexOf(u':');
    if (colon >= 0)
        return range(a1.left(colon), a1.mid(colon + 1));
    int row = 0;
    int column = 0;
    if (!parseCellAddress(a1, row, column))
        badRange(a1);
    return Range(*this, row, column, row, column);
}

Range Worksheet::range(const QString& from, const QString& to)
{
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (!parseCellAddress(from, r1, c1) || !parseCellAddress(to, r2, c2))
        badRange(from + u':' + to);
    // Corners are normalised so the top-left comes first: "C5:A1" gives rows 1..5 and columns
    // 1..3.
    return Range(*this, std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2));
}

Range Worksheet::cells(int row, int column)
{
    if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn)
        badRange(QString::number(row) + u',' + QString::number(column));
    return Range(*this, row, column, row, column);
}

Range Worksheet::rows(int first, int last)
{
    if (first < 1 || last < first || last > kMaxRow)
        badRange(QString::number(first) + u':' + QString::number(last));
    // A whole-row range spans every column and carries the flag that address, select, setValue and
    // setValues look at.
    return Range(*this, first, 1, last, kMaxColumn, true);
}

void Worksheet::activate()
{
    m_book->activate(*this);
}

void Worksheet::select()
{
    // As the spreadsheet programs do it: selecting one sheet replaces the selection of sheets.
    m_book->activate(*this);
}

// Reads the last selection element of the first sheet view, using its sqref, else its activeCell.
// It gives "A1" when there is no view or no selection.
QString Worksheet::selection() const
{
    pugi::xml_node view = m_doc.child("worksheet").child("sheetViews").child("sheetView");
    pugi::xml_node s = view.last_child();
    while (s && std::string(s.name()) != "selection")
        s = s.previous_sibling();
    if (!s)
        return QStringLiteral("A1");
    const char* sq = s.attribute("sqref").value();
    return QString::fromUtf8(*sq ? sq : s.attribute("activeCell").value());
}

// Pastes the clipboard over the rows of the first range in the current selection; columns are
// ignored. Selecting D7 pastes one copy starting at row 7.
void Worksheet::paste()
{
    const QString sel = selection();
    const auto refs = FormulaText(sel.toStdString()).references();
    if (refs.empty())
        badRange(sel);
    pasteRows(std::min(refs[0].first.row, refs[0].last.row), std::max(refs[0].first.row, refs[0].last.row));
}

// ---------------------------------------------------------------------------------------------
// Layout

void Worksheet::setColumnWidth(int first, int last, double width, bool hidden)
{
    // Adds a col span for first..last and keeps the col elements sorted by min: the new span goes
    // before the first span that starts after last. Any overlap with an existing span raises. The
    // new span has no style, and m_columnStyles is not read again.
    pugi::xml_node cols = child("cols");
    pugi::xml_node before;
    for (pugi::xml_node c : cols.children("col")) {
        const int min = c.attribute("min").as_int();
        const int max = c.attribute("max").as_int();
        if (!(last < min || first > max))
            throw TsubomiError(QStringLiteral("列幅の指定が重なっています。"));
        if (min > last) {
            before = c;
            break;
        }
    }
    pugi::xml_node c = before ? cols.insert_child_before("col", before) : cols.append_child("col");
    c.append_attribute("min") = first;
    c.append_attribute("max") = last;
    c.append_attribute("width") = width;
    c.append_attribute("customWidth") = 1;
    if (hidden)
        c.append_attribute("hidden") = 1;
}

// Replaces the value of an attribute already kept for the row or adds it at the end, so a row
// never carries the same attribute twice.
void Worksheet::setRowAttribute(Row& row, const char* name, const std::string& value)
{
    for (auto& [n, v] : row.attrs) {
        if (n == name) {
            v = value;
            return;
        }
    }
    row.attrs.emplace_back(name, value);
}

void Worksheet::setRowHeight(int row, double points)
{
    Row& r = rowAt(row);
    // The height goes in as text through numberText, so 18.75 stays "18.75" and 20.0 becomes "20".
    setRowAttribute(r, "ht", numberText(points));
    setRowAttribute(r, "customHeight", "1");
}

// Appends the range text as given and keeps count equal to the number of merge elements.
void Worksheet::mergeCells(const QString& range)
{
    pugi::xml_node merges = child("mergeCells");
    merges.append_child("mergeCell").append_attribute("ref") = range.toUtf8().constData();
    int n = 0;
    for (pugi::xml_node c = merges.first_child(); c; c = c.next_sibling())
        ++n;
    if (pugi::xml_attribute a = merges.attribute("count"))
        a.set_value(n);
    else
        merges.append_attribute("count") = n;
}

QStringList Worksheet::mergedRanges() const
{
    QStringList list;
    for (pugi::xml_node n : m_doc.child("worksheet").child("mergeCells").children("mergeCell"))
        list << QString::fromUtf8(n.attribute("ref").value());
    return list;
}

// Each affected element is cleared and refilled, so any other attribute the template had there is
// dropped. Header and footer are replaced, and an empty text leaves that part out. fitToPage is on
// when either fit count is above zero.
void Worksheet::setPageSetup(const PageSetup& p)
{
    pugi::xml_node pr = child("sheetPr");
    pugi::xml_node fit = pr.child("pageSetUpPr");
    if (!fit)
        fit = pr.append_child("pageSetUpPr");
    fit.remove_attributes();
    fit.append_attribute("fitToPage") = (p.fitToWidth > 0 || p.fitToHeight > 0) ? 1 : 0;

    pugi::xml_node options = child("printOptions");
    options.remove_attributes();
    if (p.centerHorizontally)
        options.append_attribute("horizontalCentered") = 1;

    pugi::xml_node margins = child("pageMargins");
    margins.remove_attributes();
    margins.append_attribute("left") = p.leftMargin;
    margins.append_attribute("right") = p.rightMargin;
    margins.append_attribute("top") = p.topMargin;
    margins.append_attribute("bottom") = p.bottomMargin;
    margins.append_attribute("header") = p.headerMargin;
    margins.append_attribute("footer") = p.footerMargin;

    pugi::xml_node setup = child("pageSetup");
    setup.remove_attributes();
    setup.append_attribute("paperSize") = p.paperSize;
    setup.append_attribute("orientation") = p.landscape ? "landscape" : "portrait";
    setup.append_attribute("fitToWidth") = p.fitToWidth;
    setup.append_attribute("fitToHeight") = p.fitToHeight;

    pugi::xml_node hf = child("headerFooter");
    hf.remove_children();
    if (!p.oddHeader.isEmpty())
        hf.append_child("oddHeader").text() = p.oddHeader.toUtf8().constData();
    if (!p.oddFooter.isEmpty())
        hf.append_child("oddFooter").text() = p.oddFooter.toUtf8().constData();
}

// Replaces every sheetFormatPr attribute, so anything else the template kept there is dropped.
void Worksheet::setDefaultRowHeight(double points)
{
    pugi::xml_node f = child("sheetFormatPr");
    f.remove_attributes();
    f.append_attribute("defaultRowHeight") = points;
    f.append_attribute("customHeight") = 1;
}

// Showing grid lines removes the attribute and leaves the program's default in force; hiding them
// writes 0.
void Worksheet::setShowGridLines(bool show)
{
    pugi::xml_node view = sheetView();
    view.remove_attribute("showGridLines");
    if (!show)
        view.append_attribute("showGridLines") = 0;
}

// ---------------------------------------------------------------------------------------------
// Range

Range::Range(Worksheet& sheet, int top, int left, int bottom, int right, bool wholeRows)
    : m_sheet(&sheet), m_top(top), m_left(left), m_bottom(bottom), m_right(right), m_wholeRows(wholeRows)
{
}

// A whole-row range prints as "5:7", and a single cell as just its address.
QString Range::address() const
{
    if (m_wholeRows)
        return QString::number(m_top) + u':' + QString::number(m_bottom);
    const QString first = cellAddress(m_top, m_left);
    if (m_top == m_bottom && m_left == m_right)
        return first;
    return first + u':' + cellAddress(m_bottom, m_right);
}

Range Range::entireRow() const
{
    return Range(*m_sheet, m_top, 1, m_bottom, kMaxColumn, true);
}

// Replaces every selection of the sheet view with one new selection. It keeps the activePane of an
// existing pane element so the selection belongs to that pane. For whole rows the active cell is
// column A of the top row, and sqref runs from A to the last column.
void Range::select()
{
    pugi::xml_node view = m_sheet->sheetView();
    const char* pane = nullptr;
    if (pugi::xml_node p = view.child("pane"))
        pane = p.attribute("activePane").value();
    // The first selection is fetched again after each removal until none is left.
    for (pugi::xml_node s = view.child("selection"); s; s = view.child("selection"))
        view.remove_child(s);
    pugi::xml_node s = view.append_child("selection");
    if (pane && *pane)
        s.append_attribute("pane") = pane;
    // The texts are held in QByteArrays so the pointers given to pugixml stay valid during each
    // assignment.
    const QByteArray active = cellAddress(m_top, m_wholeRows ? 1 : m_left).toUtf8();
    s.append_attribute("activeCell") = active.constData();
    const QByteArray sq = (m_wholeRows ? cellAddress(m_top, 1) + u':' + cellAddress(m_bottom, kMaxColumn) : address())
                              .toUtf8();
    s.append_attribute("sqref") = sq.constData();
}

void Range::setValue(const CellValue& value)
{
    // For whole rows, only columns 1 up to the sheet's last used column are filled, with at least
    // column 1. That width is computed once before writing, so a sheet with cells up to D fills
    // A..D of each row. An empty value still creates blank cells.
    const int right = m_wholeRows ? std::max(1, m_sheet->lastColumn()) : m_right;
    for (int r = m_top; r <= m_bottom; ++r) {
        for (int c = m_left; c <= right; ++c)
            m_sheet->setValue(r, c, value);
    }
}

void Range::setValues(const CellArray& values)
{
    // Row counts must match. Column counts must match only for rectangles; for whole rows the
    // array's own width decides how many columns from column 1 are written.
    if (values.rows() != rowCount() || (!m_wholeRows && values.columns() != columnCount()))
        throw TsubomiError(QStringLiteral("書き込む値の大きさがセル範囲と合いません: ") + address());
    m_sheet->setValues(m_top, m_left, values);
}

void Range::insertRows()
{
    m_sheet->insertRows(m_top, rowCount());
}

void Range::insertCopiedRows()
{
    m_sheet->insertCopiedRows(m_top);
}

void Range::copyRows()
{
    m_sheet->copyRows(m_top, m_bottom);
}

void Range::setHidden(bool hidden)
{
    m_sheet->setRowsHidden(m_top, m_bottom, hidden);
}

// Applies change to a copy of each cell's format and stores the style index Styles::indexOf finds
// for it. Results are cached by (old style, is left edge, is right edge), so change must depend on
// the column only through those two edges. Cells sharing a key get the same new index without
// another lookup.
template <typename Fn>
void Range::changeFormats(Fn&& change)
{
    Styles& styles = m_sheet->workbook().styles();
    std::map<std::tuple<int, bool, bool>, int> done;
    for (int r = m_top; r <= m_bottom; ++r) {
        Worksheet::Row& row = m_sheet->rowAt(r);
        auto apply = [&](Worksheet::Cell& cell) {
            const auto key = std::make_tuple(cell.style, cell.column == m_left, cell.column == m_right);
            const auto it = done.find(key);
            if (it != done.end()) {
                cell.style = it->second;
                return;
            }
            CellFormat f = styles.format(cell.style);
            change(f, cell.column);
            const int xf = styles.indexOf(f);
            done.emplace(key, xf);
            cell.style = xf;
        };
        // Whole rows touch only the cells already stored, so empty columns gain no cells, and a
        // cell in column 1 counts as the left edge. Rectangles create every cell they cover.
        if (m_wholeRows) {
            for (Worksheet::Cell& cell : row.cells)
                apply(cell);
        } else {
            for (int c = m_left; c <= m_right; ++c)
                apply(m_sheet->cellAt(row, c));
        }
    }
}

void Range::setFontName(const QString& name)
{
    // The name is mapped once through desktopFontName before any cell changes.
    const QString installed = desktopFontName(name);
    changeFormats([&](CellFormat& f, int) { f.fontName = installed; });
}

void Range::setHorizontalAlignment(HAlign alignment)
{
    changeFormats([&](CellFormat& f, int) { f.horizontal = alignment; });
}

void Range::removeInsideVerticalBorders()
{
    // Clears the left border of every column but the leftmost and the right border of every column
    // but the rightmost, leaving the outline. Over B..D, B keeps its left border, D keeps its
    // right, and C loses both.
    changeFormats([&](CellFormat& f, int column) {
        if (column > m_left)
            f.left = Line::None;
        if (column < m_right)
            f.right = Line::None;
    });
}

void Range::setShrinkToFit(bool shrink)
{
    changeFormats([&](CellFormat& f, int) { f.shrinkToFit = shrink; });
}

// Gives every cell of the rectangle the one index for format, discarding each cell's previous
// format and creating missing cells. For a whole-row range the loop runs to kMaxColumn.
void Range::setFormat(const CellFormat& format)
{
    const int xf = m_sheet->workbook().styles().indexOf(format);
    for (int r = m_top; r <= m_bottom; ++r) {
        Worksheet::Row& row = m_sheet->rowAt(r);
        for (int c = m_left; c <= m_right; ++c)
            m_sheet->cellAt(row, c).style = xf;
    }
}

// A whole-row range merges by its row address, such as "5:7".
void Range::merge()
{
    m_sheet->mergeCells(address());
}

} // namespace tsubomi::xlsx
