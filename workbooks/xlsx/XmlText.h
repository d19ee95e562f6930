#pragma once

#include <string>
#include <string_view>

namespace tsubomi::xlsx {

/// Appends text escaped for XML content (or, with inAttribute, for an attribute value).
void appendEscaped(std::string& out, std::string_view text, bool inAttribute);
/// Appends a cell text as a <t> element. Characters XML cannot carry, and text that would read as
/// such an escape ("_x0041_"), are written in the spreadsheet's "_xHHHH_" form, so that the
/// cell shows exactly the text given.
void appendTextElement(std::string& out, std::string_view text);

} // namespace tsubomi::xlsx

namespace tsubomi::xlsx {

/// A cell text as stored, with its "_xHHHH_" escapes turned back into characters.
std::string decodeCellText(std::string_view stored);

} // namespace tsubomi::xlsx
