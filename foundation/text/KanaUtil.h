#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// Character-width and kana conversions used for names and search readings. All functions are pure.

namespace tsubomi {

/// Half-width to full-width: space to U+3000, ASCII 0x21..0x7E to U+FF01..U+FF5E except '"' to U+201D,
/// '\'' to U+2019 and '\\' to U+FFE5, half-width katakana and punctuation to their full-width forms.
/// A half-width katakana followed by a voiced or semi-voiced mark becomes one voiced katakana where
/// one exists (ガ..ボ, パ..ポ, ヴ); any other pair is converted character by character.
QString ToFullWidth(QStringView text);

/// Full-width to half-width: the inverse of ToFullWidth. Voiced katakana become two characters.
/// Hiragana, kanji and full-width characters without a half-width form stay as they are.
QString ToHalfWidth(QStringView text);

/// Full-width katakana U+30A1..U+30F6 to hiragana U+3041..U+3096. With halfWidthToo, half-width
/// katakana (with a following voiced or semi-voiced mark) are made full-width first and converted too;
/// otherwise they stay.
QString ToHiragana(QStringView text, bool halfWidthToo);

/// Removes leading and trailing spaces and ideographic spaces (U+3000); nothing else counts as blank.
QString TrimAllBlanks(QStringView text);

/// Removes trailing blanks (spaces and control characters), then keeps at most maxChars characters;
/// a cut never splits a surrogate pair. Callers pass a column's length in characters.
QString TrimRightTo(QStringView text, int maxChars);

/// The key filter of number-only edits: Backspace and the digits 0-9 pass; everything else, signs and
/// decimal point included, is refused.
bool DigitKeyAccepted(QChar ch);

/// Normalises a typed search reading: trim (ideographic blanks too), upper case, half-width to full-width,
/// katakana to hiragana, cut to maxChars. Stored readings and search keys are compared in this form.
QString NormalizeReading(QStringView text, int maxChars);

} // namespace tsubomi
