/*
 * Reads an xlsx package into memory and writes it back. read() follows the package's relationships
 * from [Content_Types].xml and _rels/.rels to the workbook part, its relationships, its styles and
 * its shared strings, and builds one Worksheet per sheet element, in the order of those elements.
 * The workbook, its relationships and the content types stay as parsed pugi documents that every
 * edit changes in place: renaming, inserting rows, copying or adding sheets, and setting defined
 * names. writeParts() puts the sheets and these documents back into the Package, so it must run
 * before the bytes are taken; toBytes() and saveAs() do that.
 */
#include "workbooks/xlsx/Workbook.h"

#include "workbooks/xlsx/CellRef.h"
#include "workbooks/xlsx/XmlText.h"

#include "foundation/platform/Errors.h"

#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <sstream>

namespace tsubomi::xlsx {

namespace {

// Relationship type and content types used when the code adds worksheets and styles. writeParts
// picks the template content type instead of the book one when asTemplate is set.
const char* const kWorksheetType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
const char* const kWorksheetContent = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const char* const kBookContent = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
const char* const kTemplateContent = "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
const char* const kStylesContent = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

// Child elements of a workbook, in the order the schema wants them.
const char* const kWorkbookOrder[] = {
    "fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets", "functionGroups",
    "externalReferences", "definedNames", "calcPr", "oleSize", "customWorkbookViews", "pivotCaches", "smartTagPr",
    "smartTagTypes", "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst",
};

// Suffix test. For example, "r:id" ends with ":id"; a tail longer than s is never a match.
bool endsWith(const std::string& s, const char* tail)
{
    const std::string t = tail;
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Returns the folder with its trailing slash, e.g. "xl/workbook.xml" gives "xl/". A root-level
// part gives "", so base + target still works for it.
std::string folderOf(const std::string& part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// The name after the last slash, e.g. "xl/workbook.xml" gives "workbook.xml"; a name with no slash
// is returned whole.
std::string fileOf(const std::string& part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? part : part.substr(slash + 1);
}

/// A relationship target made into a part name: relative to the source part's folder, or absolute.
std::string resolvePart(const std::string& base, const std::string& target)
{
    // A leading '/' marks a package-absolute target and is stripped, because part names are kept
    // without it. Example: base "xl/" with target "../docProps/app.xml" becomes
    // "xl/../docProps/app.xml"; ".." pops "xl", which yields "docProps/app.xml".
    std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : base + target;
    std::vector<std::string> parts;
    std::stringstream ss(path);
    std::string item;
    while (std::getline(ss, item, '/')) {
        // Empty segments (from "//" or a trailing slash) and "." add nothing.
        if (item.empty() || item == ".")
            continue;
        if (item == "..") {
            // A ".." with nothing left to pop is dropped, so a path can never climb above the
            // package root.
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(item);
    }
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty())
            out += '/';
        out += p;
    }
    return out;
}

// The relationships part that belongs to a part, e.g. "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels".
std::string relsPartOf(const std::string& part)
{
    return folderOf(part) + "_rels/" + fileOf(part) + ".rels";
}

void parseXml(pugi::xml_document& doc, const std::string& data, const QString& what)
{
    // parse_ws_pcdata_single keeps a whitespace-only text when it is an element's only child, so a
    // cell or string made only of spaces is not lost.
    const pugi::xml_parse_result r = doc.load_buffer(data.data(), data.size(),
                                                     pugi::parse_default | pugi::parse_ws_pcdata_single,
                                                     pugi::encoding_utf8);
    // On a parse failure it throws. The message names the part and adds pugixml's description of
    // the error.
    if (!r)
        throw TsubomiError(QStringLiteral("ブックの構成要素を読み込めません: ") + what + QStringLiteral("\r\n")
                           + QString::fromUtf8(r.description()));
}

std::string serialize(const pugi::xml_document& doc)
{
    std::ostringstream s;
    // The nodes are written raw, with no indentation, so no whitespace is added to texts. The
    // declaration is written by hand so that it carries standalone="yes".
    doc.save(s, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + s.str();
}

/// The "r:id"-style attribute of a sheet element, whatever prefix the relationships namespace has.
pugi::xml_attribute relationshipIdAttribute(pugi::xml_node sheet)
{
    // Matches on the ":id" suffix rather than on "r:id", because the prefix bound to the
    // relationships namespace can differ from book to book. The first attribute that matches wins;
    // if none matches, an empty attribute is returned.
    for (pugi::xml_attribute a : sheet.attributes()) {
        const std::string n = a.name();
        if (endsWith(n, ":id"))
            return a;
    }
    return {};
}

// Returns the fallback only when the attribute is absent. Callers pass -1 for localSheetId, which
// stands for a workbook-wide name.
int intAttr(pugi::xml_node n, const char* name, int fallback)
{
    pugi::xml_attribute a = n.attribute(name);
    return a ? a.as_int() : fallback;
}

} // namespace

Workbook::Workbook() = default;
Workbook::~Workbook() = default;

// The path is used both to read the file and to label error messages.
std::unique_ptr<Workbook> Workbook::load(const QString& path)
{
    return fromPackage(Package::readFile(path), path);
}

std::unique_ptr<Workbook> Workbook::fromPackage(Package package, const QString& nameForMessages)
{
    // The constructor is private to this class, so the object is built with new rather than
    // make_unique.
    std::unique_ptr<Workbook> book(new Workbook);
    book->m_package = std::move(package);
    book->read(nameForMessages);
    return book;
}

// Builds the smallest package with one sheet: the content types, the root relationships, a
// workbook whose "Sheet1" is rId1 and whose styles are rId2, the sheet itself, and styles whose
// default font comes from base. It then goes through fromPackage, so a new book is read exactly as
// a loaded file is.
std::unique_ptr<Workbook> Workbook::createBlank(const CellFormat& base)
{
    Package p;
    p.setPart("[Content_Types].xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\""
                  + std::string(kBookContent)
                  + "\"/>"
                    "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\""
                  + kWorksheetContent
                  + "\"/>"
                    "<Override PartName=\"/xl/styles.xml\" ContentType=\""
                  + kStylesContent + "\"/></Types>");
    p.setPart("_rels/.rels",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
              "Target=\"xl/workbook.xml\"/></Relationships>");
    p.setPart("xl/workbook.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<bookViews><workbookView activeTab=\"0\"/></bookViews>"
              "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
              "<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/></workbook>");
    p.setPart("xl/_rels/workbook.xml.rels",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\""
                  + std::string(kWorksheetType)
                  + "\" Target=\"worksheets/sheet1.xml\"/>"
                    "<Relationship Id=\"rId2\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                    "Target=\"styles.xml\"/></Relationships>");
    p.setPart("xl/worksheets/sheet1.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<dimension ref=\"A1\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
              "<sheetFormatPr defaultRowHeight=\"13.5\"/><sheetData/>"
              "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
              "</worksheet>");
    p.setPart("xl/styles.xml", Styles::blankXml(base));
    return fromPackage(std::move(p), QStringLiteral("(new)"));
}

// The order of steps matters. The workbook's relationships are parsed before the styles, because a
// missing styles part is added through newRelationshipId. The shared strings are gathered before
// the sheets, because each sheet is loaded with them.
void Workbook::read(const QString& name)
{
    if (!m_package.has("[Content_Types].xml"))
        throw TsubomiError(QStringLiteral("ブックではありません（[Content_Types].xml がありません）。\r\n") + name);
    parseXml(m_contentTypes, m_package.part("[Content_Types].xml"), QStringLiteral("[Content_Types].xml"));

    // This is the default when there are no root relationships or no officeDocument relationship
    // among them. If several match, the last one wins.
    m_workbookPart = "xl/workbook.xml";
    if (m_package.has("_rels/.rels")) {
        pugi::xml_document rels;
        parseXml(rels, m_package.part("_rels/.rels"), QStringLiteral("_rels/.rels"));
        for (pugi::xml_node r : rels.child("Relationships").children("Relationship")) {
            if (endsWith(r.attribute("Type").value(), "/officeDocument"))
                m_workbookPart = resolvePart("", r.attribute("Target").value());
        }
    }
    if (!m_package.has(m_workbookPart))
        throw TsubomiError(QStringLiteral("ブックではありません（workbook.xml がありません）。\r\n") + name);
    parseXml(m_workbookXml, m_package.part(m_workbookPart), QString::fromStdString(m_workbookPart));
    if (!m_workbookXml.child("workbook"))
        throw TsubomiError(QStringLiteral("ブックではありません。\r\n") + name);
    // With no relationships part, an empty Relationships element is built, so later appends and
    // writeParts still have one to work on.
    m_relsPart = relsPartOf(m_workbookPart);
    if (m_package.has(m_relsPart))
        parseXml(m_relsXml, m_package.part(m_relsPart), QString::fromStdString(m_relsPart));
    else
        m_relsXml.append_child("Relationships").append_attribute("xmlns")
            = "http://schemas.openxmlformats.org/package/2006/relationships";

    // Styles; a book without them gets the plain ones.
    const std::string base = folderOf(m_workbookPart);
    for (pugi::xml_node r : m_relsXml.child("Relationships").children("Relationship")) {
        if (endsWith(r.attribute("Type").value(), "/styles"))
            m_stylesPart = resolvePart(base, r.attribute("Target").value());
    }
    // A missing or dangling styles relationship is replaced by blank styles in the workbook's
    // folder. The Target "styles.xml" is relative to that folder, so it matches m_stylesPart =
    // base + "styles.xml".
    if (m_stylesPart.empty() || !m_package.has(m_stylesPart)) {
        m_stylesPart = base + "styles.xml";
        m_package.setPart(m_stylesPart, Styles::blankXml(CellFormat{}));
        pugi::xml_node rel = m_relsXml.child("Relationships").append_child("Relationship");
        rel.append_attribute("Id") = newRelationshipId().c_str();
        rel.append_attribute("Type") = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
        rel.append_attribute("Target") = "styles.xml";
        addOverride(m_stylesPart, kStylesContent);
    }
    // Styles parses the part's text. writeParts later stores m_styles->xml() back under the same
    // part name.
    m_styles = std::make_unique<Styles>(m_package.part(m_stylesPart));

    // Shared strings become the cells' own texts.
    std::vector<std::string> strings;
    std::vector<bool> rich;
    for (pugi::xml_node r : m_relsXml.child("Relationships").children("Relationship")) {
        if (!endsWith(r.attribute("Type").value(), "/sharedStrings"))
            continue;
        const std::string part = resolvePart(base, r.attribute("Target").value());
        if (!m_package.has(part))
            continue;
        pugi::xml_document sst;
        parseXml(sst, m_package.part(part), QString::fromStdString(part));
        for (pugi::xml_node si : sst.child("sst").children("si")) {
            const pugi::xml_node first = si.first_child();
            // An si whose only child is one <t> becomes decoded text. For example,
            // <si><t>abc</t></si> gives "abc" with rich false. Any other shape, such as several
            // <r> runs, is kept as the XML of its children, minus the phonetic rPh and phoneticPr
            // elements.
            if (first && !first.next_sibling() && std::string(first.name()) == "t") {
                strings.push_back(decodeCellText(first.text().get()));
                rich.push_back(false);
            } else {
                std::ostringstream s;
                for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
                    if (std::string(c.name()) != "rPh" && std::string(c.name()) != "phoneticPr")
                        c.print(s, "", pugi::format_raw);
                }
                strings.push_back(s.str());
                rich.push_back(true);
            }
        }
    }

    // Sheets are built in the order of the sheets element. An index in m_sheets is therefore the
    // same number used by localSheetId and activeTab. An unknown relationship id or a missing part
    // throws with the sheet's name.
    for (pugi::xml_node s : m_workbookXml.child("workbook").child("sheets").children("sheet")) {
        const std::string target = relationshipTarget(relationshipIdAttribute(s).value());
        if (target.empty())
            throw TsubomiError(QStringLiteral("ブックのシートが見つかりません: ")
                               + QString::fromUtf8(s.attribute("name").value()));
        const std::string part = resolvePart(base, target);
        if (!m_package.has(part))
            throw TsubomiError(QStringLiteral("ブックのシートが見つかりません: ")
                               + QString::fromUtf8(s.attribute("name").value()));
        std::unique_ptr<Worksheet> sheet(new Worksheet(*this, part, s.attribute("name").value()));
        sheet->load(m_package.part(part), strings, rich);
        m_sheets.push_back(std::move(sheet));
    }
    // A book that has no sheet element at all is refused.
    if (m_sheets.empty())
        throw TsubomiError(QStringLiteral("ブックにシートがありません。\r\n") + name);
}

// Returns the raw Target, still relative to the workbook's folder. It is empty when no
// relationship has that Id.
std::string Workbook::relationshipTarget(const std::string& id) const
{
    for (pugi::xml_node r : m_relsXml.child("Relationships").children("Relationship")) {
        if (id == r.attribute("Id").value())
            return r.attribute("Target").value();
    }
    return {};
}

// Takes the highest number after "rId" and adds one. For example, rId1, rId3 and "other" give
// "rId4". Ids that do not start with "rId", or are just "rId", are ignored.
std::string Workbook::newRelationshipId() const
{
    int highest = 0;
    for (pugi::xml_node r : m_relsXml.child("Relationships").children("Relationship")) {
        const std::string id = r.attribute("Id").value();
        if (id.size() > 3 && id.compare(0, 3, "rId") == 0)
            highest = std::max(highest, std::atoi(id.c_str() + 3));
    }
    return "rId" + std::to_string(highest + 1);
}

// Content-type part names carry a leading '/'. An existing override for the part has its type
// replaced, so a part never gets two overrides.
void Workbook::addOverride(const std::string& part, const char* contentType)
{
    pugi::xml_node types = m_contentTypes.child("Types");
    const std::string name = "/" + part;
    for (pugi::xml_node o : types.children("Override")) {
        if (name == o.attribute("PartName").value()) {
            o.attribute("ContentType").set_value(contentType);
            return;
        }
    }
    pugi::xml_node o = types.append_child("Override");
    o.append_attribute("PartName") = name.c_str();
    o.append_attribute("ContentType") = contentType;
}

// Removes the part, its own relationships part, its content-type override and every workbook
// relationship that resolves to it. The next sibling is taken before remove_child, so the loop can
// go on past the node it removed.
void Workbook::removePartAndReferences(const std::string& part)
{
    m_package.removePart(part);
    m_package.removePart(relsPartOf(part));
    pugi::xml_node types = m_contentTypes.child("Types");
    for (pugi::xml_node o = types.first_child(); o;) {
        pugi::xml_node next = o.next_sibling();
        if ("/" + part == o.attribute("PartName").value())
            types.remove_child(o);
        o = next;
    }
    pugi::xml_node rels = m_relsXml.child("Relationships");
    const std::string base = folderOf(m_workbookPart);
    for (pugi::xml_node r = rels.first_child(); r;) {
        pugi::xml_node next = r.next_sibling();
        if (resolvePart(base, r.attribute("Target").value()) == part)
            rels.remove_child(r);
        r = next;
    }
}

// Returns the existing child, or creates one at its schema position. The new child goes before the
// first present element that the order lists after it. Example: asking for "definedNames" in a
// book that has sheets and calcPr puts it before calcPr. A name the list lacks, or one with no
// later sibling present, is appended.
pugi::xml_node Workbook::workbookChild(const char* name)
{
    pugi::xml_node wb = m_workbookXml.child("workbook");
    if (pugi::xml_node n = wb.child(name))
        return n;
    bool after = false;
    for (const char* o : kWorkbookOrder) {
        if (after) {
            if (pugi::xml_node next = wb.child(o))
                return wb.insert_child_before(name, next);
        }
        if (std::string(o) == name)
            after = true;
    }
    return wb.append_child(name);
}

// Zero-based position; -1 when the sheet is not in this book.
int Workbook::sheetPosition(const Worksheet& sheet) const
{
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        if (m_sheets[i].get() == &sheet)
            return static_cast<int>(i);
    }
    return -1;
}

// Unlike sheetPosition, the index here is one-based: 1 is m_sheets[0]. Anything outside
// 1..sheetCount() throws.
Worksheet& Workbook::sheet(int index)
{
    if (index < 1 || index > sheetCount())
        throw TsubomiError(QStringLiteral("シートがありません: ") + QString::number(index));
    return *m_sheets[static_cast<size_t>(index - 1)];
}

// The comparison is left to sameSheetName. Returns null when no sheet matches.
Worksheet* Workbook::findSheet(const QString& name)
{
    const std::string n = name.toStdString();
    for (auto& s : m_sheets) {
        if (sameSheetName(s->m_name, n))
            return s.get();
    }
    return nullptr;
}

Worksheet& Workbook::sheet(const QString& name)
{
    if (Worksheet* s = findSheet(name))
        return *s;
    throw TsubomiError(QStringLiteral("シート「") + name + QStringLiteral("」がありません。"));
}

// activeTab is zero-based. A missing attribute reads as 0, which gives the first sheet; an
// out-of-range value gives null.
Worksheet* Workbook::activeSheet()
{
    const int tab = m_workbookXml.child("workbook").child("bookViews").child("workbookView").attribute("activeTab").as_int();
    return tab >= 0 && tab < sheetCount() ? m_sheets[static_cast<size_t>(tab)].get() : nullptr;
}

void Workbook::activate(Worksheet& sheet)
{
    // Creates bookViews in schema order if it is missing.
    pugi::xml_node views = workbookChild("bookViews");
    pugi::xml_node view = views.child("workbookView");
    if (!view)
        view = views.append_child("workbookView");
    view.remove_attribute("activeTab");
    view.remove_attribute("firstSheet");
    // firstSheet is dropped, and activeTab is rewritten with the sheet's zero-based position.
    view.append_attribute("activeTab") = sheetPosition(sheet);
    // Only the activated sheet keeps tabSelected, placed before its view's other attributes; every
    // other sheet loses it.
    for (auto& s : m_sheets) {
        pugi::xml_node v = s->sheetView();
        v.remove_attribute("tabSelected");
        if (s.get() == &sheet)
            v.prepend_attribute("tabSelected") = 1;
    }
}

// Tests run in a fixed order and only the first failure is reported. The length limit of 31 counts
// UTF-16 units. self is left out of the duplicate test, so a sheet may keep its own name.
void Workbook::checkSheetName(const QString& name, const Worksheet* self) const
{
    QString reason;
    if (name.isEmpty()) {
        reason = QStringLiteral("シート名が空です。");
    } else if (name.size() > 31) {
        reason = QStringLiteral("シート名は31文字以内にしてください。");
    } else if (name.contains(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")))) {
        reason = QStringLiteral("シート名に次の文字は使えません： : \\ / ? * [ ]");
    } else if (name.startsWith(u'\'') || name.endsWith(u'\'')) {
        reason = QStringLiteral("シート名の先頭と末尾にアポストロフィ（'）は使えません。");
    } else if (name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0) {
        reason = QStringLiteral("この名前は表計算ソフトが使うため、シート名にできません。");
    } else {
        for (const auto& s : m_sheets) {
            if (s.get() != self && sameSheetName(s->m_name, name.toStdString())) {
                reason = QStringLiteral("同じ名前のシートがすでにあります。");
                break;
            }
        }
    }
    // Control characters below 0x20 are reported only when no earlier rule has failed.
    for (QChar c : name) {
        if (reason.isEmpty() && c.unicode() < 0x20)
            reason = QStringLiteral("シート名に制御文字は使えません。");
    }
    if (!reason.isEmpty())
        throw TsubomiError(QStringLiteral("「") + name + QStringLiteral("」はシート名にできません。\r\n") + reason);
}

// The sheet element is found by resolving its relationship to the sheet's part, not by its old
// name. Elements whose relationship cannot be found are skipped.
void Workbook::sheetRenamed(Worksheet& sheet, const std::string& oldName, const std::string& newName)
{
    for (pugi::xml_node s : m_workbookXml.child("workbook").child("sheets").children("sheet")) {
        if (relationshipTarget(relationshipIdAttribute(s).value()).empty())
            continue;
        if (resolvePart(folderOf(m_workbookPart), relationshipTarget(relationshipIdAttribute(s).value()))
            == sheet.m_part)
            s.attribute("name").set_value(newName.c_str());
    }
    for (auto& s : m_sheets) {
        for (Worksheet::Row& r : s->m_rows) {
            for (Worksheet::Cell& c : r.cells) {
                // Only formulas that contain '!' can name a sheet, so the others are not parsed.
                if (c.kind != Worksheet::Kind::Formula || c.value.find('!') == std::string::npos)
                    continue;
                FormulaText f(c.value);
                if (f.renameSheet(oldName, newName))
                    c.value = f.text();
            }
        }
    }
    // Every defined name is checked, whether workbook-wide or local to a sheet.
    for (pugi::xml_node n : m_workbookXml.child("workbook").child("definedNames").children("definedName")) {
        FormulaText f(n.text().get());
        if (f.renameSheet(oldName, newName))
            n.text() = f.text().c_str();
    }
}

// first and count are passed as they are to FormulaText::insertRows. Each formula is given both
// its host sheet's name and the changed sheet's name, so unqualified references move only on the
// changed sheet.
void Workbook::rowsInserted(Worksheet& sheet, int first, int count)
{
    const std::string target = sheet.m_name;
    for (auto& s : m_sheets) {
        const bool same = s.get() == &sheet;
        for (Worksheet::Row& r : s->m_rows) {
            for (Worksheet::Cell& c : r.cells) {
                if (c.kind != Worksheet::Kind::Formula)
                    continue;
                // On other sheets, a formula without '!' cannot point at the changed sheet.
                if (!same && c.value.find('!') == std::string::npos)
                    continue;
                FormulaText f(c.value);
                if (f.insertRows(s->m_name, target, first, count))
                    c.value = f.text();
            }
        }
    }
    for (pugi::xml_node n : m_workbookXml.child("workbook").child("definedNames").children("definedName")) {
        // A local name's host is the sheet at localSheetId. A workbook-wide name, or one whose id
        // is out of range, gets an empty host.
        const int local = intAttr(n, "localSheetId", -1);
        const std::string host = local >= 0 && local < sheetCount() ? m_sheets[static_cast<size_t>(local)]->m_name
                                                                    : std::string();
        FormulaText f(n.text().get());
        if (f.insertRows(host, target, first, count))
            n.text() = f.text().c_str();
    }
}

void Workbook::setClipboard(std::unique_ptr<Clipboard> clip)
{
    m_clipboard = std::move(clip);
}

// A free part name is the first sheetN.xml in the source's folder that neither the package nor any
// loaded sheet uses. Sheets added since the last writeParts are not yet in the package, hence the
// second test. Example: with sheet1 and sheet2 taken, the name is sheet3.xml.
Worksheet& Workbook::copySheet(Worksheet& source, Worksheet& after)
{
    // A new part, its relationship and content type.
    int number = 1;
    std::string part;
    do {
        part = folderOf(source.m_part) + "sheet" + std::to_string(number++) + ".xml";
    } while (m_package.has(part) || std::any_of(m_sheets.begin(), m_sheets.end(),
                                                [&](const auto& s) { return s->m_part == part; }));
    const std::string base = folderOf(m_workbookPart);
    // The target is relative to the workbook's folder when the part lies under it, e.g.
    // "xl/worksheets/sheet3.xml" with base "xl/" gives "worksheets/sheet3.xml". Otherwise it is
    // package-absolute, with a leading '/'.
    std::string target = part.compare(0, base.size(), base) == 0 ? part.substr(base.size()) : "/" + part;
    const std::string rid = newRelationshipId();
    pugi::xml_node rel = m_relsXml.child("Relationships").append_child("Relationship");
    rel.append_attribute("Id") = rid.c_str();
    rel.append_attribute("Type") = kWorksheetType;
    rel.append_attribute("Target") = target.c_str();
    addOverride(part, kWorksheetContent);
    // The source's relationships part is copied unchanged, so the copy refers to the same targets.
    if (m_package.has(relsPartOf(source.m_part)))
        m_package.setPart(relsPartOf(part), m_package.part(relsPartOf(source.m_part)));

    // A free name in the way spreadsheet programs choose it: "Sheet1 (2)".
    QString baseName = source.name();
    QString name;
    // Tries " (2)", " (3)" and so on until findSheet finds nothing. The base is cut so the whole
    // name stays within 31: a 30-character name with " (2)" keeps its first 27 characters.
    for (int k = 2;; ++k) {
        const QString suffix = QStringLiteral(" (%1)").arg(k);
        name = baseName.left(31 - suffix.size()) + suffix;
        if (!findSheet(name))
            break;
    }

    std::unique_ptr<Worksheet> copy(new Worksheet(*this, part, name.toStdString()));
    // The document, rows and column styles are copied. tabSelected is removed so that only one
    // sheet stays selected.
    copy->m_doc.reset(source.m_doc);
    copy->m_rows = source.m_rows;
    copy->m_columnStyles = source.m_columnStyles;
    copy->sheetView().remove_attribute("tabSelected");
    for (Worksheet::Row& r : copy->m_rows) {
        for (Worksheet::Cell& c : r.cells) {
            if (c.kind != Worksheet::Kind::Formula || c.value.find('!') == std::string::npos)
                continue;
            // Formulas that name the source sheet are pointed at the copy, for example
            // "'Sheet1'!A1" to the copy's name.
            FormulaText f(c.value);
            if (f.renameSheet(source.m_name, copy->m_name))
                c.value = f.text();
        }
    }

    // The sheet element, after that of `after`.
    pugi::xml_node sheets = m_workbookXml.child("workbook").child("sheets");
    int highestId = 0;
    pugi::xml_node afterNode;
    // The new sheetId is one more than the highest present. If no element resolves to after's
    // part, the new element is appended at the end.
    for (pugi::xml_node s : sheets.children("sheet")) {
        highestId = std::max(highestId, s.attribute("sheetId").as_int());
        if (resolvePart(base, relationshipTarget(relationshipIdAttribute(s).value())) == after.m_part)
            afterNode = s;
    }
    pugi::xml_node node = afterNode ? sheets.insert_child_after("sheet", afterNode) : sheets.append_child("sheet");
    node.append_attribute("name") = copy->m_name.c_str();
    node.append_attribute("sheetId") = highestId + 1;
    node.append_attribute("r:id") = rid.c_str();

    // The source's position is taken before the insertion, because inserting shifts every sheet
    // from pos onward to the right.
    const int sourcePosBefore = sheetPosition(source);
    const int pos = sheetPosition(after) + 1;
    Worksheet& result = *copy;
    m_sheets.insert(m_sheets.begin() + pos, std::move(copy));

    // Names local to sheets follow their sheets' positions; the source's own names are copied.
    pugi::xml_node names = m_workbookXml.child("workbook").child("definedNames");
    std::vector<pugi::xml_node> sourceNames;
    // Local names whose localSheetId is at pos or beyond move up by one, following their sheets.
    // The source's names are collected by its old position so they can be copied.
    for (pugi::xml_node n : names.children("definedName")) {
        pugi::xml_attribute local = n.attribute("localSheetId");
        if (!local)
            continue;
        if (local.as_int() == sourcePosBefore)
            sourceNames.push_back(n);
        if (local.as_int() >= pos)
            local.set_value(local.as_int() + 1);
    }
    // Each copy of a source-local name is scoped to the new sheet at pos, and its formula is
    // renamed to the copy.
    for (pugi::xml_node n : sourceNames) {
        pugi::xml_node c = names.append_copy(n);
        c.attribute("localSheetId").set_value(pos);
        FormulaText f(c.text().get());
        f.renameSheet(source.m_name, result.m_name);
        c.text() = f.text().c_str();
    }
    pugi::xml_node view = m_workbookXml.child("workbook").child("bookViews").child("workbookView");
    // An active tab at or after pos is shifted, so the same sheet stays active.
    if (pugi::xml_attribute tab = view.attribute("activeTab"); tab && tab.as_int() >= pos)
        tab.set_value(tab.as_int() + 1);
    return result;
}

// The name is checked before anything is changed. The last sheet is copied to reuse its XML frame,
// and the copy is then emptied: its relationships part, rows, column styles, every worksheet child
// except sheetData and dimension, and its copied local names are all removed. Until setName runs,
// the sheet carries the temporary "(2)"-style name.
Worksheet& Workbook::addSheet(const QString& name)
{
    checkSheetName(name, nullptr);
    Worksheet& last = *m_sheets.back();
    Worksheet& copy = copySheet(last, last);
    m_package.removePart(relsPartOf(copy.m_part));
    copy.m_rows.clear();
    copy.m_columnStyles.clear();
    pugi::xml_node ws = copy.m_doc.child("worksheet");
    for (pugi::xml_node c = ws.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        const std::string n = c.name();
        if (n != "sheetData" && n != "dimension")
            ws.remove_child(c);
        c = next;
    }
    pugi::xml_node names = m_workbookXml.child("workbook").child("definedNames");
    const int pos = sheetPosition(copy);
    for (pugi::xml_node n = names.first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (intAttr(n, "localSheetId", -1) == pos)
            names.remove_child(n);
        n = next;
    }
    copy.setName(name);
    return copy;
}

// Matches both the name and the scope, where -1 means workbook-wide. Returns an empty node when no
// name matches.
pugi::xml_node Workbook::definedNameNode(const std::string& name, int localSheetId) const
{
    for (pugi::xml_node n : m_workbookXml.child("workbook").child("definedNames").children("definedName")) {
        if (name == n.attribute("name").value() && intAttr(n, "localSheetId", -1) == localSheetId)
            return n;
    }
    return {};
}

// Replaces the formula of an existing name in that scope. Otherwise it creates one, and
// definedNames is made in schema order if the book has none.
void Workbook::setDefinedName(const QString& name, const QString& formula, Worksheet* localTo)
{
    const std::string n = name.toStdString();
    const int local = localTo ? sheetPosition(*localTo) : -1;
    pugi::xml_node node = definedNameNode(n, local);
    if (!node) {
        node = workbookChild("definedNames").append_child("definedName");
        node.append_attribute("name") = n.c_str();
        if (local >= 0)
            node.append_attribute("localSheetId") = local;
    }
    node.text() = formula.toUtf8().constData();
}

// A null node's text is "", so an unknown name gives an empty string.
QString Workbook::definedName(const QString& name, Worksheet* localTo) const
{
    const pugi::xml_node node = definedNameNode(name.toStdString(), localTo ? sheetPosition(*localTo) : -1);
    return QString::fromUtf8(node.text().get());
}

// The range must hold exactly one reference; any sheet it names is replaced by this sheet.
// Example: "A1:C10" is stored as the sheet's quoted name followed by "!$A$1:$C$10", as this
// sheet's local _xlnm.Print_Area.
void Workbook::setPrintArea(Worksheet& sheet, const QString& range)
{
    const auto refs = FormulaText(range.toStdString()).references();
    if (refs.size() != 1)
        throw TsubomiError(QStringLiteral("印刷範囲が正しくありません: ") + range);
    FormulaRef r = refs[0];
    r.first.rowAbsolute = r.first.columnAbsolute = r.last.rowAbsolute = r.last.columnAbsolute = true;
    std::string text = quotedSheetName(sheet.m_name) + "!$" + columnLetters(r.first.column) + "$"
        + std::to_string(r.first.row) + ":$" + columnLetters(r.last.column) + "$" + std::to_string(r.last.row);
    setDefinedName(QStringLiteral("_xlnm.Print_Area"), QString::fromStdString(text), &sheet);
}

// Whole rows, fully absolute. For example, first 1 and last 3 give "…!$1:$3" as the local
// _xlnm.Print_Titles.
void Workbook::setPrintTitleRows(Worksheet& sheet, int first, int last)
{
    const std::string text = quotedSheetName(sheet.m_name) + "!$" + std::to_string(first) + ":$" + std::to_string(last);
    setDefinedName(QStringLiteral("_xlnm.Print_Titles"), QString::fromStdString(text), &sheet);
}

// Each sheet is serialized into its part first.
void Workbook::writeParts(bool asTemplate)
{
    for (auto& s : m_sheets)
        m_package.setPart(s->m_part, s->xml());

    // Cached results and the calculation chain go: every formula is computed when the book opens.
    const std::string base = folderOf(m_workbookPart);
    // Targets are gathered first and removed afterwards, because removePartAndReferences deletes
    // nodes from the same relationships list being walked.
    std::vector<std::string> drop;
    for (pugi::xml_node r : m_relsXml.child("Relationships").children("Relationship")) {
        const std::string type = r.attribute("Type").value();
        if (endsWith(type, "/calcChain") || endsWith(type, "/sharedStrings"))
            drop.push_back(resolvePart(base, r.attribute("Target").value()));
    }
    // calcChain.xml is also dropped by its usual name when no relationship points to it.
    if (m_package.has(base + "calcChain.xml"))
        drop.push_back(base + "calcChain.xml");
    for (const std::string& part : drop)
        removePartAndReferences(part);
    pugi::xml_node calc = workbookChild("calcPr");
    // The attribute is removed first, so there is exactly one fullCalcOnLoad="1" whether or not it
    // was already present.
    calc.remove_attribute("fullCalcOnLoad");
    calc.append_attribute("fullCalcOnLoad") = 1;

    // The list of sheet names a book may carry in its properties would be stale.
    if (m_package.has("docProps/app.xml")) {
        pugi::xml_document app;
        parseXml(app, m_package.part("docProps/app.xml"), QStringLiteral("docProps/app.xml"));
        pugi::xml_node props = app.first_child();
        props.remove_child("TitlesOfParts");
        props.remove_child("HeadingPairs");
        m_package.setPart("docProps/app.xml", serialize(app));
    }

    // These documents are serialized last, because the steps above edit them.
    addOverride(m_workbookPart, asTemplate ? kTemplateContent : kBookContent);
    m_package.setPart(m_workbookPart, serialize(m_workbookXml));
    m_package.setPart(m_relsPart, serialize(m_relsXml));
    m_package.setPart("[Content_Types].xml", serialize(m_contentTypes));
    m_package.setPart(m_stylesPart, m_styles->xml());
}

// Every call runs writeParts again before the package is zipped at the given level.
QByteArray Workbook::toBytes(bool asTemplate, int compressionLevel)
{
    writeParts(asTemplate);
    return m_package.toBytes(compressionLevel);
}

void Workbook::saveAs(const QString& path, bool asTemplate)
{
    // QSaveFile replaces the file only when commit() succeeds. The error text is read before
    // cancelWriting, and the failure is thrown with the path.
    const QByteArray bytes = toBytes(asTemplate);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw TsubomiError(QStringLiteral("ブックを保存できません。\r\n") + path + QStringLiteral("\r\n") + reason);
    }
}

} // namespace tsubomi::xlsx
