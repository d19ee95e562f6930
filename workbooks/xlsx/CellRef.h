#pragma once

#include <QString>
#include <QStringView>

#include <string>

// Cell addresses of a worksheet: rows and columns count from 1; "A1" texts name them.

namespace tsubomi::xlsx {

inline constexpr int kMaxRow = 1048576;
inline constexpr int kMaxColumn = 16384;

/// "A", "Z", "AA" … for a column 1..kMaxColumn.
std::string columnLetters(int column);
/// Appends the column letters to a buffer (no allocation for the usual short names).
void appendColumnLetters(std::string& out, int column);
/// "A6" for row 6, column 1.
QString cellAddress(int row, int column);

/// Reads "A6" or "$A$6" (letters in either case); false when the text is no cell address inside the
/// sheet's bounds.
bool parseCellAddress(QStringView text, int& row, int& column);

} // namespace tsubomi::xlsx
