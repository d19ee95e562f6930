#pragma once

#include <QString>

#include <pugixml.hpp>

#include <map>
#include <string>
#include <vector>

// Cell formats of a workbook (xl/styles.xml). A cell names its format by an index; changing one
// cell's font or alignment means finding or adding the format that differs in just that.

namespace tsubomi::xlsx {

enum class HAlign { General, Left, Center, Right, Justify, CenterContinuous, Distributed };
enum class VAlign { Bottom, Center, Top };
enum class Line { None, Thin, Medium, Thick, Double, Hair, Dotted, Dashed };

struct CellFormat {
    QString fontName = QStringLiteral("IPAGothic");
    double fontSize = 11;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString fontColor; ///< ARGB ("FF808080"); empty = automatic
    QString numberFormat; ///< empty = General
    HAlign horizontal = HAlign::General;
    VAlign vertical = VAlign::Center;
    bool wrap = false;
    bool shrinkToFit = false;
    int indent = 0;
    Line left = Line::None;
    Line right = Line::None;
    Line top = Line::None;
    Line bottom = Line::None;
    QString fillColor; ///< ARGB; empty = no fill

    bool operator==(const CellFormat& o) const;
    bool operator!=(const CellFormat& o) const { return !(*this == o); }
};

/// The font a book should name for one of the Windows Japanese fonts the books were first made
/// with ("ＭＳ ゴシック", "ＭＳ Ｐゴシック"): the IPA fonts this desktop has. Other names stay.
QString desktopFontName(const QString& name);

class Styles
{
public:
    /// Styles of a blank workbook whose default font is that of `base`.
    static std::string blankXml(const CellFormat& base);

    explicit Styles(const std::string& xml);
    Styles(const Styles&) = delete;
    Styles& operator=(const Styles&) = delete;

    int count() const { return static_cast<int>(m_xfs.size()); }
    /// The format of an index (index 0 for one out of range).
    CellFormat format(int xf) const;
    /// The index of a format, added when the workbook has none like it.
    int indexOf(const CellFormat& format);

    std::string xml() const;

private:
    struct XfInfo {
        int numFmt = 0;
        int font = 0;
        int fill = 0;
        int border = 0;
        pugi::xml_node node;
    };
    void read();
    int fontIndex(const CellFormat& f);
    int fillIndex(const CellFormat& f);
    int borderIndex(const CellFormat& f);
    int numFmtIndex(const QString& code);
    pugi::xml_node section(const char* name);
    static void setCount(pugi::xml_node section);

    pugi::xml_document m_doc;
    std::vector<CellFormat> m_fonts;   // font part only
    std::vector<CellFormat> m_fills;   // fill part only
    std::vector<CellFormat> m_borders; // border part only
    std::map<int, QString> m_numFmts;
    std::vector<XfInfo> m_xfs;
    std::vector<CellFormat> m_formats; // by xf
};

} // namespace tsubomi::xlsx
