/*
 * Escapes text for spreadsheet XML and reverses the spreadsheet's "_xHHHH_" escapes when reading
 * cell text. appendEscaped serves general content and attribute values, while appendTextElement
 * writes a complete <t> element using the "_xHHHH_" form. decodeCellText undoes what
 * appendTextElement produces, so written and re-read text round-trips.
 */
#include "workbooks/xlsx/XmlText.h"

#include <cstdio>

namespace tsubomi::xlsx {

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void appendHexEscape(std::string& out, unsigned value)
{
    // Holds "_xHHHH_" plus its terminator; only byte values below 0x20 reach this call.
    char buffer[10];
    std::snprintf(buffer, sizeof buffer, "_x%04X_", value);
    out += buffer;
}

} // namespace

void appendEscaped(std::string& out, std::string_view text, bool inAttribute)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (inAttribute)
                out += "&quot;";
            else
                out.push_back(c);
            break;
        case '\n':
            if (inAttribute)
                out += "&#10;";
            else
                out.push_back(c);
            break;
        // A carriage return becomes a reference in both contexts, because parsers turn a literal
        // one into a newline.
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            if (inAttribute)
                out += "&#9;";
            else
                out.push_back(c);
            break;
        default:
            // Other control bytes are dropped rather than escaped here.
            if (static_cast<unsigned char>(c) < 0x20)
                break; // not representable in XML 1.0
            out.push_back(c);
        }
    }
}

void appendTextElement(std::string& out, std::string_view text)
{
    // xml:space="preserve" is needed when readers would otherwise trim or collapse whitespace:
    // leading or trailing spaces, tabs or line breaks, or runs of two spaces.
    const bool preserve = !text.empty()
        && (text.front() == ' ' || text.back() == ' ' || text.find_first_of("\t\n\r") != std::string_view::npos
            || text.find("  ") != std::string_view::npos);
    out += preserve ? "<t xml:space=\"preserve\">" : "<t>";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const unsigned char u = static_cast<unsigned char>(c);
        // Control bytes other than tab, newline and CR use the hex form, e.g. byte 0x01 becomes
        // "_x0001_".
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            appendHexEscape(out, u);
            continue;
        }
        // Literal text that reads as an escape gets its underscore escaped, so "_x0041_" is
        // written "_x005F_x0041_", which decodes back to "_x0041_".
        if (c == '_' && i + 6 < text.size() + 0 && text[i + 1] == 'x' && isHex(text[i + 2]) && isHex(text[i + 3])
            && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_') {
            out += "_x005F_";
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        default: out.push_back(c);
        }
    }
    out += "</t>";
}

} // namespace tsubomi::xlsx

namespace tsubomi::xlsx {

std::string decodeCellText(std::string_view s)
{
    // Without any "_x" the text cannot contain an escape, so it is copied unchanged.
    if (s.find("_x") == std::string_view::npos)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && isHex(s[i + 2]) && isHex(s[i + 3])
            && isHex(s[i + 4]) && isHex(s[i + 5]) && s[i + 6] == '_') {
            // Four hex digits cap the value at 0xFFFF, encoded as UTF-8 below; e.g. "_x00E9_"
            // gives 0xE9, written as bytes 0xC3 0xA9.
            const unsigned v = static_cast<unsigned>(std::stoul(std::string(s.substr(i + 2, 4)), nullptr, 16));
            if (v < 0x80) {
                out.push_back(static_cast<char>(v));
            } else if (v < 0x800) {
                out.push_back(static_cast<char>(0xC0 | (v >> 6)));
                out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
            } else {
                out.push_back(static_cast<char>(0xE0 | (v >> 12)));
                out.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
            }
            // Together with the loop's increment, this skips all seven characters of the escape.
            i += 6;
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

} // namespace tsubomi::xlsx
