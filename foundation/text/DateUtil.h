#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// Calendar and Japanese-era arithmetic on dates held as yyyymmdd integers
// (year * 10000 + month * 100 + day). Month 0 or day 0 stand for a whole year or a whole month
// in some callers; each function says how it treats them. All functions are pure.

namespace tsubomi {

/// One row of the era table. Row 0 stands for western years.
struct EraName
{
    QStringView name;
    QChar initial; ///< ' ' when the row has no initial
    int firstDay;  ///< yyyymmdd of the era's first day
    int baseYear;  ///< era year = western year - baseYear
};

inline constexpr int EraCount = 11;

/// The largest number the steppers below take: eight digits, year 9999. Larger numbers are no
/// dates, and stepping them could overflow; they come back unchanged.
inline constexpr int LastDateNumber = 99999999;

/// First day of a free row: no real date reaches it, and ToEraDate skips such rows outright.
inline constexpr int UnusedEraFirstDay = 99999999;

/// The era table, indexes 0..10. Rows 6..10 are free: a new era is added by filling the first free
/// row with its name, initial, first day and base year (rows must stay in order of first day).
inline constexpr EraName EraNames[EraCount] = {
    {u"西暦", u' ', 0, 0},
    {u"明治", u'M', 18680000, 1867},
    {u"大正", u'T', 19120730, 1911},
    {u"昭和", u'S', 19261225, 1925},
    {u"平成", u'H', 19890108, 1988},
    {u"令和", u'R', 20190501, 2018},
    {u"\u3000\u3000", u' ', UnusedEraFirstDay, 0},
    {u"\u3000\u3000", u' ', UnusedEraFirstDay, 0},
    {u"\u3000\u3000", u' ', UnusedEraFirstDay, 0},
    {u"\u3000\u3000", u' ', UnusedEraFirstDay, 0},
    {u"\u3000\u3000", u' ', UnusedEraFirstDay, 0},
};

constexpr bool IsEraInUse(int index)
{
    return index == 0 || (index > 0 && index < EraCount && EraNames[index].firstDay != UnusedEraFirstDay);
}

/// Highest index of the era table that holds a real era.
constexpr int LastEraInUse()
{
    int last = 0;
    for (int i = 1; i < EraCount; ++i) {
        if (IsEraInUse(i))
            last = i;
    }
    return last;
}

struct DateParts
{
    int year;
    int month;
    int day;
};

struct EraDate
{
    int era;  ///< index into EraNames; 0 = western year
    int date; ///< the same date with the era year in place of the western year
};

/// Gregorian leap year: divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(int year);

/// Length of a month (1..12) of the given year; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

constexpr int MakeDateNumber(int year, int month, int day)
{
    return year * 10000 + month * 100 + day;
}

DateParts SplitDateNumber(int date);

/// True for a real calendar date, and also for 0 (no date), yyyy0000 (whole year) and yyyymm00 (whole month).
bool IsValidDateNumber(int date);

/// True only for exactly eight ASCII digits "yyyymmdd" naming a real calendar date (year 0001..9999).
bool IsValidDateText(QStringView text);

/// Era of a western date and the date with the era year. Dates before the first era, and negative
/// numbers, stay western (era 0).
EraDate ToEraDate(int date);

/// The day before. A day beyond the month's length counts as its last day; day 0 gives the last day
/// of the previous month. Negative numbers, numbers above LastDateNumber, year 0 and months outside
/// 1..12 come back unchanged.
int PreviousDay(int date);

/// The day after, with the same guards as PreviousDay. Day 0 gives day 1.
int NextDay(int date);

/// The same day one month later, cut to the length of that month. Numbers <= 0 or above
/// LastDateNumber, year 0 and months outside 1..12 come back unchanged.
int AddOneMonth(int date);

/// The same day one year later; with a month 1..12 the day is cut to that month's length in the new
/// year (29 February gives 28 February). Numbers <= 0 or above LastDateNumber come back unchanged.
int AddOneYear(int date);

/// The slash style of dates printed in the ledger workbook: "yyyy/mm/dd" with month and day right-aligned
/// in two characters, or with eraStyle 1 the era year right-aligned in two characters and no era name.
/// A part that is 0 is written as blanks; a year too long for its field keeps its first characters.
/// Throws TsubomiError when text is not an integer.
QString FormatDateForSheet(const QString& text, int eraStyle);

} // namespace tsubomi
