/*
 * Keeps styles.xml as a pugixml document and mirrors its fonts, fills, borders, number formats and
 * cellXfs as flattened CellFormat values, indexed like the XML lists. The constructor loads the
 * XML and read() builds the mirrors once. indexOf() returns a matching cell format or appends new
 * font, fill, border, numFmt and xf elements to both the document and the mirrors, keeping each
 * section's count attribute current. xml() serializes the document with everything added, and
 * blankXml gives a minimal stylesheet for a new book.
 */
#include "workbooks/xlsx/Styles.h"

#include "foundation/platform/Errors.h"

#include <QStringList>

#include <sstream>

namespace tsubomi::xlsx {

namespace {

// Formats known by id alone; read() enters them first so that lookups and numFmtIndex can reuse
// them.
struct BuiltinFormat {
    int id;
    const char* code;
};
const BuiltinFormat kBuiltinFormats[] = {
    {0, "General"}, {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"}, {9, "0%"}, {10, "0.00%"}, {49, "@"},
};

// Line::None gives no name, so borderIndex writes that side as an empty element.
const char* lineName(Line l)
{
    switch (l) {
    case Line::None: return nullptr;
    case Line::Thin: return "thin";
    case Line::Medium: return "medium";
    case Line::Thick: return "thick";
    case Line::Double: return "double";
    case Line::Hair: return "hair";
    case Line::Dotted: return "dotted";
    case Line::Dashed: return "dashed";
    }
    return nullptr;
}

// Styles with no Line of their own fold into the closest one: the medium dash styles and
// "slantDashDot" become Medium, "dashDot" and "dashDotDot" become Dashed, anything unknown or
// missing None. The original style is not kept, so reading and writing back can change it.
Line lineOf(const char* name)
{
    const std::string s = name ? name : "";
    if (s == "thin")
        return Line::Thin;
    if (s == "medium" || s == "mediumDashed" || s == "mediumDashDot" || s == "mediumDashDotDot" || s == "slantDashDot")
        return Line::Medium;
    if (s == "thick")
        return Line::Thick;
    if (s == "double")
        return Line::Double;
    if (s == "hair")
        return Line::Hair;
    if (s == "dotted")
        return Line::Dotted;
    if (s == "dashed" || s == "dashDot" || s == "dashDotDot")
        return Line::Dashed;
    return Line::None;
}

// General gives no name, so indexOf writes no horizontal attribute.
const char* hName(HAlign h)
{
    switch (h) {
    case HAlign::General: return nullptr;
    case HAlign::Left: return "left";
    case HAlign::Center: return "center";
    case HAlign::Right: return "right";
    case HAlign::Justify: return "justify";
    case HAlign::CenterContinuous: return "centerContinuous";
    case HAlign::Distributed: return "distributed";
    }
    return nullptr;
}

HAlign hOf(const std::string& s)
{
    if (s == "left")
        return HAlign::Left;
    if (s == "center")
        return HAlign::Center;
    if (s == "right")
        return HAlign::Right;
    if (s == "justify")
        return HAlign::Justify;
    if (s == "centerContinuous")
        return HAlign::CenterContinuous;
    if (s == "distributed")
        return HAlign::Distributed;
    return HAlign::General;
}

// Bottom is the default and gives no name, so no vertical attribute is written.
const char* vName(VAlign v)
{
    switch (v) {
    case VAlign::Bottom: return nullptr;
    case VAlign::Center: return "center";
    case VAlign::Top: return "top";
    }
    return nullptr;
}

VAlign vOf(const std::string& s)
{
    if (s == "center")
        return VAlign::Center;
    if (s == "top")
        return VAlign::Top;
    return VAlign::Bottom;
}

// Only these six fields decide whether an existing font element is reused.
bool sameFont(const CellFormat& a, const CellFormat& b)
{
    return a.fontName == b.fontName && a.fontSize == b.fontSize && a.bold == b.bold && a.italic == b.italic
        && a.underline == b.underline && a.fontColor == b.fontColor;
}

bool sameBorder(const CellFormat& a, const CellFormat& b)
{
    return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
}

// A present element counts as on unless its val reads false; a missing element counts as off.
bool flag(pugi::xml_node n)
{
    if (!n)
        return false;
    const pugi::xml_attribute v = n.attribute("val");
    return !v || v.as_bool() || std::string(v.value()) == "1";
}

// Uses the classic locale so the decimal separator is always ".", 10.5 giving "10.5", with the
// stream's default six significant digits.
std::string numberText(double v)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << v;
    return s.str();
}

// Decides the family value and whether a charset element is written for a font.
bool asciiFontName(const QString& name)
{
    for (QChar c : name) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

// The listed spellings of the two Gothic fonts map to the IPA fonts, compared without regard to
// letter case; any other name comes back unchanged.
QString desktopFontName(const QString& name)
{
    static const QStringList gothic{QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                                    QStringLiteral("ＭＳゴシック")};
    static const QStringList pgothic{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                                     QStringLiteral("ＭＳＰゴシック")};
    if (gothic.contains(name, Qt::CaseInsensitive))
        return QStringLiteral("IPAGothic");
    if (pgothic.contains(name, Qt::CaseInsensitive))
        return QStringLiteral("IPAPGothic");
    return name;
}

bool CellFormat::operator==(const CellFormat& o) const
{
    return sameFont(*this, o) && numberFormat == o.numberFormat && horizontal == o.horizontal
        && vertical == o.vertical && wrap == o.wrap && shrinkToFit == o.shrinkToFit && indent == o.indent
        && sameBorder(*this, o) && fillColor == o.fillColor;
}

// One font from base, the two fills "none" and "gray125", one empty border and one xf centred
// vertically; a font name with any non-ASCII character also gets charset 128.
std::string Styles::blankXml(const CellFormat& base)
{
    const QByteArray name = base.fontName.toUtf8();
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                    "<fonts count=\"1\"><font><sz val=\"";
    s += numberText(base.fontSize);
    s += "\"/><name val=\"";
    s += name.constData();
    s += "\"/><family val=\"3\"/>";
    if (!asciiFontName(base.fontName))
        s += "<charset val=\"128\"/>";
    s += "</font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\">"
         "<alignment vertical=\"center\"/></xf></cellStyleXfs>"
         "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\">"
         "<alignment vertical=\"center\"/></xf></cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "<dxfs count=\"0\"/><tableStyles count=\"0\"/>"
         "</styleSheet>";
    return s;
}

Styles::Styles(const std::string& xml)
{
    const pugi::xml_parse_result r = m_doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    // Fails on XML that does not parse or lacks the styleSheet root.
    if (!r || !m_doc.child("styleSheet"))
        throw TsubomiError(QStringLiteral("ブックの書式（styles.xml）を読み込めません。"));
    read();
}

// A missing section goes before the first later section that is present, in schema order, or at
// the end; adding "numFmts" to a sheet that starts with "fonts" puts it before "fonts".
pugi::xml_node Styles::section(const char* name)
{
    pugi::xml_node sheet = m_doc.child("styleSheet");
    pugi::xml_node n = sheet.child(name);
    if (n)
        return n;
    // In the order the schema gives them.
    static const char* const order[] = {"numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs",
                                        "cellStyles", "dxfs", "tableStyles", "colors", "extLst"};
    bool after = false;
    for (const char* o : order) {
        if (after) {
            if (pugi::xml_node next = sheet.child(o))
                return sheet.insert_child_before(name, next);
        }
        if (std::string(o) == name)
            after = true;
    }
    return sheet.append_child(name);
}

// Counts every child node of the section, not just elements of one name.
void Styles::setCount(pugi::xml_node section)
{
    int n = 0;
    for (pugi::xml_node c = section.first_child(); c; c = c.next_sibling())
        ++n;
    if (pugi::xml_attribute a = section.attribute("count"))
        a.set_value(n);
    else
        section.append_attribute("count") = n;
}

// The mirrors keep the XML's order, so an xf's fontId, fillId and borderId index m_fonts, m_fills
// and m_borders directly.
void Styles::read()
{
    pugi::xml_node sheet = m_doc.child("styleSheet");
    for (const BuiltinFormat& b : kBuiltinFormats)
        m_numFmts[b.id] = QString::fromUtf8(b.code);
    for (pugi::xml_node n : sheet.child("numFmts").children("numFmt"))
        m_numFmts[n.attribute("numFmtId").as_int()] = QString::fromUtf8(n.attribute("formatCode").value());
    for (pugi::xml_node n : sheet.child("fonts").children("font")) {
        CellFormat f;
        f.fontName = QString::fromUtf8(n.child("name").attribute("val").value());
        // A font without a size is read as 11.
        f.fontSize = n.child("sz").attribute("val").as_double(11);
        f.bold = flag(n.child("b"));
        f.italic = flag(n.child("i"));
        // Any underline value other than "none" counts as underlined.
        f.underline = static_cast<bool>(n.child("u")) && std::string(n.child("u").attribute("val").value()) != "none";
        f.fontColor = QString::fromUtf8(n.child("color").attribute("rgb").value());
        m_fonts.push_back(f);
    }
    for (pugi::xml_node n : sheet.child("fills").children("fill")) {
        CellFormat f;
        pugi::xml_node p = n.child("patternFill");
        // Only solid fills carry a colour; any other pattern is read as no fill colour.
        if (std::string(p.attribute("patternType").value()) == "solid")
            f.fillColor = QString::fromUtf8(p.child("fgColor").attribute("rgb").value());
        m_fills.push_back(f);
    }
    for (pugi::xml_node n : sheet.child("borders").children("border")) {
        CellFormat f;
        f.left = lineOf(n.child("left").attribute("style").value());
        f.right = lineOf(n.child("right").attribute("style").value());
        f.top = lineOf(n.child("top").attribute("style").value());
        f.bottom = lineOf(n.child("bottom").attribute("style").value());
        m_borders.push_back(f);
    }
    for (pugi::xml_node n : sheet.child("cellXfs").children("xf")) {
        XfInfo x;
        x.numFmt = n.attribute("numFmtId").as_int();
        x.font = n.attribute("fontId").as_int();
        x.fill = n.attribute("fillId").as_int();
        x.border = n.attribute("borderId").as_int();
        x.node = n;
        m_xfs.push_back(x);
        CellFormat f;
        // An out-of-range id leaves those fields at their CellFormat defaults.
        if (x.font >= 0 && x.font < static_cast<int>(m_fonts.size())) {
            const CellFormat& fo = m_fonts[static_cast<size_t>(x.font)];
            f.fontName = fo.fontName;
            f.fontSize = fo.fontSize;
            f.bold = fo.bold;
            f.italic = fo.italic;
            f.underline = fo.underline;
            f.fontColor = fo.fontColor;
        }
        if (x.fill >= 0 && x.fill < static_cast<int>(m_fills.size()))
            f.fillColor = m_fills[static_cast<size_t>(x.fill)].fillColor;
        if (x.border >= 0 && x.border < static_cast<int>(m_borders.size())) {
            const CellFormat& b = m_borders[static_cast<size_t>(x.border)];
            f.left = b.left;
            f.right = b.right;
            f.top = b.top;
            f.bottom = b.bottom;
        }
        const auto nf = m_numFmts.find(x.numFmt);
        // "General" is kept as an empty numberFormat, the same value numFmtIndex maps back to id
        // 0.
        if (nf != m_numFmts.end() && nf->second != QLatin1String("General"))
            f.numberFormat = nf->second;
        pugi::xml_node a = n.child("alignment");
        f.horizontal = hOf(a.attribute("horizontal").value());
        f.vertical = vOf(a.attribute("vertical").value());
        f.wrap = a.attribute("wrapText").as_bool();
        f.shrinkToFit = a.attribute("shrinkToFit").as_bool();
        f.indent = a.attribute("indent").as_int();
        m_formats.push_back(f);
    }
    // At least one xf is required, because format() falls back to xf 0.
    if (m_xfs.empty())
        throw TsubomiError(QStringLiteral("ブックの書式（styles.xml）にセルの書式がありません。"));
}

// An index out of range, such as -1, returns the first format.
CellFormat Styles::format(int xf) const
{
    if (xf < 0 || xf >= count())
        xf = 0;
    return m_formats[static_cast<size_t>(xf)];
}

// Linear search first; a new font writes b, i, u, sz, color, name, family and charset in that
// order, with family 2 for ASCII names and 3 otherwise.
int Styles::fontIndex(const CellFormat& f)
{
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        if (sameFont(m_fonts[i], f))
            return static_cast<int>(i);
    }
    pugi::xml_node fonts = section("fonts");
    pugi::xml_node n = fonts.append_child("font");
    if (f.bold)
        n.append_child("b");
    if (f.italic)
        n.append_child("i");
    if (f.underline)
        n.append_child("u");
    n.append_child("sz").append_attribute("val") = numberText(f.fontSize).c_str();
    if (!f.fontColor.isEmpty())
        n.append_child("color").append_attribute("rgb") = f.fontColor.toUtf8().constData();
    n.append_child("name").append_attribute("val") = f.fontName.toUtf8().constData();
    n.append_child("family").append_attribute("val") = asciiFontName(f.fontName) ? 2 : 3;
    if (!asciiFontName(f.fontName))
        n.append_child("charset").append_attribute("val") = 128;
    setCount(fonts);
    m_fonts.push_back(f);
    return static_cast<int>(m_fonts.size() - 1);
}

int Styles::fillIndex(const CellFormat& f)
{
    for (size_t i = 0; i < m_fills.size(); ++i) {
        // A fill without colour never reuses index 1, the gray125 slot that blankXml writes.
        if (m_fills[i].fillColor == f.fillColor && (i != 1 || !f.fillColor.isEmpty()))
            return static_cast<int>(i);
    }
    pugi::xml_node fills = section("fills");
    pugi::xml_node p = fills.append_child("fill").append_child("patternFill");
    p.append_attribute("patternType") = "solid";
    p.append_child("fgColor").append_attribute("rgb") = f.fillColor.toUtf8().constData();
    p.append_child("bgColor").append_attribute("indexed") = 64;
    setCount(fills);
    m_fills.push_back(f);
    return static_cast<int>(m_fills.size() - 1);
}

int Styles::borderIndex(const CellFormat& f)
{
    for (size_t i = 0; i < m_borders.size(); ++i) {
        if (sameBorder(m_borders[i], f))
            return static_cast<int>(i);
    }
    pugi::xml_node borders = section("borders");
    pugi::xml_node n = borders.append_child("border");
    const std::pair<const char*, Line> sides[] = {{"left", f.left}, {"right", f.right}, {"top", f.top}, {"bottom", f.bottom}};
    for (const auto& [side, line] : sides) {
        pugi::xml_node s = n.append_child(side);
        if (const char* name = lineName(line)) {
            s.append_attribute("style") = name;
            s.append_child("color").append_attribute("indexed") = 64;
        }
    }
    n.append_child("diagonal");
    setCount(borders);
    m_borders.push_back(f);
    return static_cast<int>(m_borders.size() - 1);
}

// An empty code means id 0. An existing code, built-in ones included, is reused; otherwise the new
// id is one past the highest id in use and never below 164, so a blank book gets 164 and a book
// that already has 170 gets 171.
int Styles::numFmtIndex(const QString& code)
{
    if (code.isEmpty())
        return 0;
    int highest = 163;
    for (const auto& [id, c] : m_numFmts) {
        if (c == code)
            return id;
        highest = std::max(highest, id);
    }
    const int id = highest + 1;
    pugi::xml_node numFmts = section("numFmts");
    pugi::xml_node n = numFmts.append_child("numFmt");
    n.append_attribute("numFmtId") = id;
    n.append_attribute("formatCode") = code.toUtf8().constData();
    setCount(numFmts);
    m_numFmts[id] = code;
    return id;
}

// Reuses an xf only when every field matches. A new one gets components from the helpers, fill 0
// when there is no colour, and always an alignment element, possibly without attributes. Its index
// is its position in cellXfs, the same as in m_formats.
int Styles::indexOf(const CellFormat& f)
{
    for (size_t i = 0; i < m_formats.size(); ++i) {
        if (m_formats[i] == f)
            return static_cast<int>(i);
    }
    XfInfo x;
    x.font = fontIndex(f);
    x.fill = f.fillColor.isEmpty() ? 0 : fillIndex(f);
    x.border = borderIndex(f);
    x.numFmt = numFmtIndex(f.numberFormat);
    pugi::xml_node cellXfs = section("cellXfs");
    pugi::xml_node n = cellXfs.append_child("xf");
    n.append_attribute("numFmtId") = x.numFmt;
    n.append_attribute("fontId") = x.font;
    n.append_attribute("fillId") = x.fill;
    n.append_attribute("borderId") = x.border;
    n.append_attribute("xfId") = 0;
    if (x.numFmt != 0)
        n.append_attribute("applyNumberFormat") = 1;
    n.append_attribute("applyFont") = 1;
    if (x.fill != 0)
        n.append_attribute("applyFill") = 1;
    n.append_attribute("applyBorder") = 1;
    n.append_attribute("applyAlignment") = 1;
    pugi::xml_node a = n.append_child("alignment");
    if (const char* h = hName(f.horizontal))
        a.append_attribute("horizontal") = h;
    if (const char* v = vName(f.vertical))
        a.append_attribute("vertical") = v;
    if (f.wrap)
        a.append_attribute("wrapText") = 1;
    if (f.shrinkToFit)
        a.append_attribute("shrinkToFit") = 1;
    if (f.indent > 0)
        a.append_attribute("indent") = f.indent;
    setCount(cellXfs);
    x.node = n;
    m_xfs.push_back(x);
    m_formats.push_back(f);
    return static_cast<int>(m_formats.size() - 1);
}

// format_raw writes the document without indentation or line breaks.
std::string Styles::xml() const
{
    std::ostringstream s;
    m_doc.save(s, "", pugi::format_raw, pugi::encoding_utf8);
    return s.str();
}

} // namespace tsubomi::xlsx
