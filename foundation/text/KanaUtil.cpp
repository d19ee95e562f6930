/*
 * Converts characters between half-width and full-width forms and turns katakana into hiragana,
 * one UTF-16 unit at a time, using code-point arithmetic and two lookup tables. Half-to-full
 * conversion reads FullOfHalfKana, and FullOfPair merges a letter with the voiced mark that
 * follows it into one character. Full-to-half conversion reads HalfOfCjk, which is built from
 * those same functions, so each direction undoes the other. NormalizeReading applies, in order,
 * blank trimming, upper-casing, ToFullWidth, ToHiragana and a cut that never splits a surrogate
 * pair.
 */
#include "foundation/text/KanaUtil.h"

#include <array>

namespace tsubomi {

namespace {

constexpr char16_t HalfKanaFirst = 0xFF61; // ｡
constexpr char16_t HalfKanaLast = 0xFF9F;  // ﾟ
constexpr char16_t HalfVoicedMark = 0xFF9E;
constexpr char16_t HalfSemiVoicedMark = 0xFF9F;
constexpr char16_t HalfU = 0xFF73;         // ｳ
constexpr char16_t FullVu = 0x30F4;        // ヴ
constexpr char16_t IdeographicSpace = 0x3000;

// Full-width counterparts of U+FF61..U+FF9F, in code order (JIS X 0201 to JIS X 0208).
constexpr char16_t FullOfHalfKana[] = u"。「」、・ヲァィゥェォャュョッー"
                                      u"アイウエオカキクケコサシスセソタチツテトナニヌネノ"
                                      u"ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
// The 63 characters cover U+FF61..U+FF9F (0xFF9F - 0xFF61 + 1) and are followed by the terminating
// zero, so the index c - HalfKanaFirst of any half-width kana falls inside the array.
static_assert(sizeof(FullOfHalfKana) / sizeof(char16_t) == HalfKanaLast - HalfKanaFirst + 2,
              "one entry per half-width katakana, plus the terminator");

bool IsHalfKana(char16_t c)
{
    return c >= HalfKanaFirst && c <= HalfKanaLast;
}

char16_t FullOfHalf(char16_t c)
{
    // Callers must first check IsHalfKana(c); for example, U+FF76 (ｶ) gives index 21, which holds
    // カ.
    return FullOfHalfKana[c - HalfKanaFirst];
}

// Rows whose letters take the voiced mark (カ, サ, タ, ハ rows) and the semi-voiced mark (ハ row).
bool TakesVoicedMark(char16_t c)
{
    return (c >= 0xFF76 && c <= 0xFF84) || (c >= 0xFF8A && c <= 0xFF8E);
}

bool TakesSemiVoicedMark(char16_t c)
{
    return c >= 0xFF8A && c <= 0xFF8E;
}

// The single full-width katakana for a half-width letter and mark, or 0 when the pair has none.
char16_t FullOfPair(char16_t letter, char16_t mark)
{
    // In the full-width block a voiced letter comes one code point after its plain letter, and a
    // semi-voiced letter two after it. So ｶ with ﾞ gives カ U+30AB + 1 = ガ U+30AC, and ﾊ with ﾟ
    // gives ハ U+30CF + 2 = パ U+30D1. The letter ｳ lies outside the voiced rows, so it needs its
    // own case.
    if (mark == HalfVoicedMark) {
        if (letter == HalfU)
            return FullVu;
        if (TakesVoicedMark(letter))
            return static_cast<char16_t>(FullOfHalf(letter) + 1);
    } else if (mark == HalfSemiVoicedMark && TakesSemiVoicedMark(letter)) {
        return static_cast<char16_t>(FullOfHalf(letter) + 2);
    }
    return 0;
}

char16_t FullOfSingle(char16_t c)
{
    // The quote and backslash cases are tested before the general ASCII range, which would
    // otherwise map them to U+FF02, U+FF07 and U+FF3C. The range then shifts by 0xFEE0, so 'A'
    // U+0041 becomes U+FF21; characters that match nothing come back unchanged.
    if (c == u' ')
        return IdeographicSpace;
    if (c == u'"')
        return 0x201D;
    if (c == u'\'')
        return 0x2019;
    if (c == u'\\')
        return 0xFFE5;
    if (c >= 0x21 && c <= 0x7E)
        return static_cast<char16_t>(c + 0xFEE0);
    if (IsHalfKana(c))
        return FullOfHalf(c);
    return c;
}

// Half-width forms of U+3000..U+30FF: up to two characters each, {0, 0} where there is none.
using HalfPair = std::array<char16_t, 2>;
using HalfTable = std::array<HalfPair, 0x100>;

const HalfTable& HalfOfCjk()
{
    // The table is built on the first call only. Every full form of a half-width kana lies inside
    // U+3000..U+30FF, so full - 0x3000 always indexes within the 0x100 entries.
    static const HalfTable table = [] {
        HalfTable t{};
        const auto put = [&t](char16_t full, char16_t first, char16_t second) {
            t[full - 0x3000] = {first, second};
        };
        put(IdeographicSpace, u' ', 0);
        for (char16_t c = HalfKanaFirst; c <= HalfKanaLast; ++c) {
            put(FullOfHalf(c), c, 0);
            if (TakesVoicedMark(c))
                put(FullOfPair(c, HalfVoicedMark), c, HalfVoicedMark);
            if (TakesSemiVoicedMark(c))
                put(FullOfPair(c, HalfSemiVoicedMark), c, HalfSemiVoicedMark);
        }
        // ヴ is added after the loop because ｳ lies outside TakesVoicedMark's range, so the loop
        // never produces it.
        put(FullVu, HalfU, HalfVoicedMark);
        return t;
    }();
    return table;
}

char16_t ToHiraganaChar(char16_t c)
{
    // Moves katakana ァ..ヶ down by 0x60 into hiragana, so ガ U+30AC becomes が U+304C; ー, ・ and all
    // other characters pass through unchanged.
    return (c >= 0x30A1 && c <= 0x30F6) ? static_cast<char16_t>(c - 0x60) : c;
}

// The first maxChars UTF-16 units, one fewer when the cut would leave half a surrogate pair.
QString LeftChars(QString text, int maxChars)
{
    if (maxChars <= 0)
        return QString();
    if (text.size() <= maxChars)
        return text;
    // The unit at maxChars - 1 is the last one kept. If it opens a surrogate pair, its partner
    // would be cut off, so the cut moves one unit earlier: with maxChars 3 and a pair starting at
    // index 2, two units are returned.
    if (text.at(maxChars - 1).isHighSurrogate())
        --maxChars;
    text.truncate(maxChars);
    return text;
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == QChar(IdeographicSpace);
}

} // namespace

QString ToFullWidth(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A pair is merged only when FullOfPair finds a single character for it. Otherwise the
        // letter is converted on its own and the mark on the next pass, so ｱﾞ becomes ア゛.
        if (IsHalfKana(c) && i + 1 < text.size()) {
            if (const char16_t pair = FullOfPair(c, text[i + 1].unicode())) {
                result.append(QChar(pair));
                ++i;
                continue;
            }
        }
        result.append(QChar(FullOfSingle(c)));
    }
    return result;
}

QString ToHalfWidth(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Full-width ASCII is shifted back by 0xFEE0, and the three quote and backslash forms are
        // mapped back to the ASCII characters that ToFullWidth gave them.
        if (c >= 0xFF01 && c <= 0xFF5E) {
            result.append(QChar(static_cast<char16_t>(c - 0xFEE0)));
        } else if (c == 0x201D) {
            result.append(u'"');
        } else if (c == 0x2019) {
            result.append(u'\'');
        } else if (c == 0xFFE5) {
            result.append(u'\\');
        } else if (c >= 0x3000 && c <= 0x30FF && HalfOfCjk()[c - 0x3000][0] != 0) {
            const HalfPair& half = HalfOfCjk()[c - 0x3000];
            result.append(QChar(half[0]));
            if (half[1] != 0)
                result.append(QChar(half[1]));
        } else {
            result.append(ch);
        }
    }
    return result;
}

QString ToHiragana(QStringView text, bool halfWidthToo)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (halfWidthToo && IsHalfKana(c)) {
            qsizetype length = 1;
            // Only the letters ｱ..ﾝ can take a following mark, so a lone ﾞ or a punctuation mark
            // is a one-unit span. The span goes through ToFullWidth so that a letter and its mark
            // merge before the hiragana shift, and ｶﾞ ends as が.
            const bool isLetter = c >= 0xFF71 && c <= 0xFF9D;
            if (isLetter && i + 1 < text.size()) {
                const char16_t next = text[i + 1].unicode();
                if (next == HalfVoicedMark || next == HalfSemiVoicedMark)
                    length = 2;
            }
            for (const QChar full : ToFullWidth(text.mid(i, length)))
                result.append(QChar(ToHiraganaChar(full.unicode())));
            // This skips the mark that was consumed together with its letter.
            i += length - 1;
        } else {
            result.append(QChar(ToHiraganaChar(c)));
        }
    }
    return result;
}

QString TrimAllBlanks(QStringView text)
{
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && IsBlank(text[first]))
        ++first;
    while (end > first && IsBlank(text[end - 1]))
        --end;
    return text.mid(first, end - first).toString();
}

QString TrimRightTo(QStringView text, int maxChars)
{
    qsizetype end = text.size();
    // Any unit at or below U+0020 counts as a trailing blank, so tabs and line breaks are removed
    // too; the ideographic space is not.
    while (end > 0 && text[end - 1].unicode() <= 0x20)
        --end;
    return LeftChars(text.left(end).toString(), maxChars);
}

bool DigitKeyAccepted(QChar ch)
{
    // 0x0008 is the text that a Backspace key press carries.
    return ch == QChar(0x0008) || (ch >= u'0' && ch <= u'9');
}

QString NormalizeReading(QStringView text, int maxChars)
{
    // Upper-casing happens before widening, so "abc" ends as "ＡＢＣ". The cut comes last, so
    // maxChars counts the final units, in which ｶﾞ has already become the single character が.
    const QString upper = TrimAllBlanks(text).toUpper();
    return LeftChars(ToHiragana(ToFullWidth(upper), true), maxChars);
}

} // namespace tsubomi
