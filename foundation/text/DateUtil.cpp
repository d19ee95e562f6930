/*
 * Implements the yyyymmdd arithmetic: splitting and validating numbers, converting them to era
 * years, stepping by day, month or year, and formatting for the ledger sheet. The steppers share
 * the CanStepDay guard, adjust the split parts with month and year rollover, and rebuild the
 * number with MakeDateNumber. FormatDateForSheet parses the text, optionally moves it to an era
 * year through ToEraDate, then pads each part through SheetField.
 */
#include "foundation/text/DateUtil.h"

#include "foundation/platform/Errors.h"

#include <algorithm>

namespace tsubomi {

namespace {

// The guards shared by the day steppers: negative numbers, year 0 and months outside 1..12 are not
// dates they can step.
bool CanStepDay(const DateParts& p, int date)
{
    return date >= 0 && date <= LastDateNumber && p.year != 0 && p.month >= 1 && p.month <= 12;
}

// Right-aligns one date part in a field of the given width. For example, year 12345 in width 4
// gives "1234".
QString SheetField(int value, int width)
{
    if (value == 0)
        return QString(width, u' ');
    QString digits = QString::number(value);
    if (digits.size() > width)
        return digits.left(width);
    return digits.rightJustified(width, u' ');
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return lengths[month - 1];
}

DateParts SplitDateNumber(int date)
{
    return {date / 10000, (date / 100) % 100, date % 100};
}

bool IsValidDateNumber(int date)
{
    if (date < 0)
        return false;
    const DateParts p = SplitDateNumber(date);
    // Year 0 is valid only as the whole number 0, and a month of 0 (a whole year) must have day 0.
    if (p.year == 0 && (p.month != 0 || p.day != 0))
        return false;
    if (p.month == 0 && p.day != 0)
        return false;
    if (p.year > 9999 || p.month > 12)
        return false;
    if (p.month == 0)
        return true;
    return p.day <= DaysInMonth(p.year, p.month);
}

bool IsValidDateText(QStringView text)
{
    if (text.size() != 8)
        return false;
    int date = 0;
    for (QChar c : text) {
        // ASCII only: QChar::isDigit would also let full-width and other scripts' digits through.
        if (c < u'0' || c > u'9')
            return false;
        // At most eight digits are accumulated, so the value stays within 99999999 and cannot
        // overflow an int.
        date = date * 10 + (c.unicode() - u'0');
    }
    const DateParts p = SplitDateNumber(date);
    // The whole-year and whole-month forms that IsValidDateNumber accepts are refused here.
    if (p.year == 0 || p.month == 0 || p.day == 0)
        return false;
    return IsValidDateNumber(date);
}

EraDate ToEraDate(int date)
{
    if (date < 0)
        return {0, date};
    // Free rows are skipped rather than relying on their sentinel first day, which 99999999 would reach.
    for (int era = EraCount - 1; era >= 1; --era) {
        // Scanning from the highest row down picks the latest era begun by the date. For example,
        // 20190430 misses 20190501, takes row 4 and gives 20190430 - 19880000 = 310430.
        if (IsEraInUse(era) && EraNames[era].firstDay <= date)
            return {era, date - EraNames[era].baseYear * 10000};
    }
    return {0, date};
}

int PreviousDay(int date)
{
    DateParts p = SplitDateNumber(date);
    if (!CanStepDay(p, date))
        return date;
    // The day is clamped before stepping back. So 20230231 gives min(31, 28) - 1 = 27, that is
    // 20230227, and day 0 gives -1, which falls back to the previous month's last day.
    p.day = std::min(p.day, DaysInMonth(p.year, p.month)) - 1;
    if (p.day <= 0) {
        if (--p.month == 0) {
            p.month = 12;
            --p.year;
        }
        p.day = DaysInMonth(p.year, p.month);
    }
    return MakeDateNumber(p.year, p.month, p.day);
}

int NextDay(int date)
{
    DateParts p = SplitDateNumber(date);
    if (!CanStepDay(p, date))
        return date;
    // Day 0 becomes 1 here. A day beyond the month's length rolls over: 20230231 gives 32 > 28, so
    // the result is 20230301.
    if (++p.day > DaysInMonth(p.year, p.month)) {
        p.day = 1;
        if (++p.month > 12) {
            p.month = 1;
            ++p.year;
        }
    }
    return MakeDateNumber(p.year, p.month, p.day);
}

int AddOneMonth(int date)
{
    DateParts p = SplitDateNumber(date);
    if (date <= 0 || !CanStepDay(p, date))
        return date;
    if (++p.month > 12) {
        p.month = 1;
        ++p.year;
    }
    // For example, 20230131 becomes 20230228.
    p.day = std::min(p.day, DaysInMonth(p.year, p.month));
    return MakeDateNumber(p.year, p.month, p.day);
}

int AddOneYear(int date)
{
    if (date <= 0 || date > LastDateNumber)
        return date;
    DateParts p = SplitDateNumber(date);
    ++p.year;
    // With month 0, or a month above 12, the day is kept as it is. For example, 20240229 gives
    // 20250228.
    if (p.month >= 1 && p.month <= 12)
        p.day = std::min(p.day, DaysInMonth(p.year, p.month));
    return MakeDateNumber(p.year, p.month, p.day);
}

QString FormatDateForSheet(const QString& text, int eraStyle)
{
    bool ok = false;
    int date = text.toInt(&ok, 10);
    if (!ok)
        throw TsubomiError(u'\'' + text + QStringLiteral("' は整数ではありません。"));

    int yearWidth = 4;
    if (eraStyle == 1) {
        const EraDate era = ToEraDate(date);
        date = era.date;
        // Western years keep the four-character field, and only a real era narrows it to two.
        if (era.era != 0)
            yearWidth = 2;
    }
    const DateParts p = SplitDateNumber(date);
    return SheetField(p.year, yearWidth) + u'/' + SheetField(p.month, 2) + u'/' + SheetField(p.day, 2);
}

} // namespace tsubomi
