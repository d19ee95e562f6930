/*
 * Converts between column numbers and their letter names, and between row and column pairs and
 * "A1" address text, within kMaxRow and kMaxColumn.
 */
#include "workbooks/xlsx/CellRef.h"

namespace tsubomi::xlsx {

void appendColumnLetters(std::string& out, int column)
{
    char buffer[4];
    int n = 0;
    // Letters are gathered least significant first, at most four; column 0 or below yields no
    // letters at all.
    while (column > 0 && n < 4) {
        // Base 26 without a zero digit: subtracting 1 first makes 26 "Z" and 27 "AA"; 28 gives
        // rest 1 ('B'), then column 1 gives 'A', written in reverse as "AB".
        const int rest = (column - 1) % 26;
        buffer[n++] = static_cast<char>('A' + rest);
        column = (column - 1) / 26;
    }
    while (n > 0)
        out.push_back(buffer[--n]);
}

std::string columnLetters(int column)
{
    std::string s;
    appendColumnLetters(s, column);
    return s;
}

QString cellAddress(int row, int column)
{
    return QString::fromLatin1(columnLetters(column)) + QString::number(row);
}

bool parseCellAddress(QStringView text, int& row, int& column)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text[i] == u'$')
        ++i;
    int col = 0;
    int letters = 0;
    // A fourth letter is read only so that the check below rejects four-letter names instead of
    // reading a shorter column.
    while (i < n && letters < 4) {
        const char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            col = col * 26 + (c - u'A' + 1);
        else if (c >= u'a' && c <= u'z')
            col = col * 26 + (c - u'a' + 1);
        else
            break;
        ++letters;
        ++i;
    }
    if (letters == 0 || letters > 3 || col > kMaxColumn)
        return false;
    if (i < n && text[i] == u'$')
        ++i;
    qint64 r = 0;
    int digits = 0;
    // Up to eight digits are read; a ninth digit is left over and then fails the i != n test.
    while (i < n && text[i] >= u'0' && text[i] <= u'9' && digits < 8) {
        r = r * 10 + (text[i].unicode() - u'0');
        ++digits;
        ++i;
    }
    if (i != n || digits == 0 || r < 1 || r > kMaxRow)
        return false;
    row = static_cast<int>(r);
    column = col;
    return true;
}

} // namespace tsubomi::xlsx
