/*
 * Tests the date helpers that work on dates packed into one integer as year*10000 + month*100 +
 * day, where a month or day of 0 stands for a whole year or month, and 0 for no date. Table rows
 * cover splitting, checks of numbers and of eight-digit text, and conversion to era dates through
 * EraNames. They also cover the one-day, one-month and one-year steppers, whose guards hand back
 * refused input unchanged, and formatting for sheets with its errors. steppersAgreeWithCalendar
 * then compares every day from 1899 to 2101 with QDate, through ToNumber.
 */
#include "foundation/platform/Errors.h"
#include "foundation/text/DateUtil.h"

#include <QDate>
#include <QTest>

#include <limits>

using namespace tsubomi;

namespace {

// Packs a QDate with the helper under test, so QDate's results can be compared as numbers.
int ToNumber(QDate d)
{
    return MakeDateNumber(d.year(), d.month(), d.day());
}

} // namespace

class TestDateUtil : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test has a _data slot that Qt Test runs first to fill its rows.
    void splitDateNumber_data();
    void splitDateNumber();
    void isValidDateNumber_data();
    void isValidDateNumber();
    void isValidDateText_data();
    void isValidDateText();
    void eraTableRowsInUse();
    void toEraDate_data();
    void toEraDate();
    void previousDay_data();
    void previousDay();
    void nextDay_data();
    void nextDay();
    void addOneMonth_data();
    void addOneMonth();
    void addOneYear_data();
    void addOneYear();
    void steppersAgreeWithCalendar();
    void formatDateForSheet_data();
    void formatDateForSheet();
    void formatDateForSheetRefusesNonNumbers_data();
    void formatDateForSheetRefusesNonNumbers();
};

void TestDateUtil::splitDateNumber_data()
{
    QTest::addColumn<int>("date");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");

    QTest::newRow("full date") << 20240401 << 2024 << 4 << 1;
    QTest::newRow("last date") << 99991231 << 9999 << 12 << 31;
    QTest::newRow("whole year") << 20240000 << 2024 << 0 << 0;
    QTest::newRow("whole month") << 20241200 << 2024 << 12 << 0;
    QTest::newRow("no date") << 0 << 0 << 0 << 0;
    // Era dates use the same packing with a short year: 60401 splits into year 6, month 4, day 1.
    QTest::newRow("era date") << 60401 << 6 << 4 << 1;
}

void TestDateUtil::splitDateNumber()
{
    QFETCH(int, date);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);

    const DateParts p = SplitDateNumber(date);
    QCOMPARE(p.year, year);
    QCOMPARE(p.month, month);
    QCOMPARE(p.day, day);
}

void TestDateUtil::isValidDateNumber_data()
{
    QTest::addColumn<int>("date");
    QTest::addColumn<bool>("valid");

    QTest::newRow("ordinary day") << 20240401 << true;
    // 0 means no date and is valid, as are a whole year or month with zero parts.
    QTest::newRow("no date") << 0 << true;
    QTest::newRow("whole year") << 20240000 << true;
    QTest::newRow("whole month") << 20240200 << true;
    QTest::newRow("last date") << 99991231 << true;
    // 10101 is 1 January of year 1, the smallest full date.
    QTest::newRow("first date") << 10101 << true;
    QTest::newRow("negative") << -20240401 << false;
    // Year 0 is valid only in the number 0 itself; 100 is month 1 of year 0 and is refused.
    QTest::newRow("year 0 with month") << 100 << false;
    QTest::newRow("year 0 with day") << 1 << false;
    // A day needs a month, so day 15 of month 0 is refused.
    QTest::newRow("day without month") << 20240015 << false;
    QTest::newRow("year 10000") << 100000101 << false;
    QTest::newRow("month 13") << 20241301 << false;
    QTest::newRow("month 99") << 20249900 << false;
    QTest::newRow("31 April") << 20240431 << false;
    QTest::newRow("32 January") << 20240132 << false;
    QTest::newRow("29 Feb leap year") << 20240229 << true;
    QTest::newRow("29 Feb common year") << 20230229 << false;
    QTest::newRow("30 Feb leap year") << 20240230 << false;
    // Leap years follow the Gregorian rule: a century is a leap year only when divisible by 400.
    QTest::newRow("29 Feb 1900, century") << 19000229 << false;
    QTest::newRow("29 Feb 2000, 400 years") << 20000229 << true;
    QTest::newRow("29 Feb 2100") << 21000229 << false;
}

void TestDateUtil::isValidDateNumber()
{
    QFETCH(int, date);
    QFETCH(bool, valid);
    QCOMPARE(IsValidDateNumber(date), valid);
}

void TestDateUtil::isValidDateText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    // Text must be exactly eight ASCII digits forming a full date. Unlike numbers, zero parts and
    // year 0000 are refused.
    QTest::newRow("ordinary day") << QStringLiteral("20240401") << true;
    QTest::newRow("29 Feb leap year") << QStringLiteral("20240229") << true;
    QTest::newRow("29 Feb common year") << QStringLiteral("20230229") << false;
    QTest::newRow("first date") << QStringLiteral("00010101") << true;
    QTest::newRow("last date") << QStringLiteral("99991231") << true;
    QTest::newRow("seven digits") << QStringLiteral("2024041") << false;
    QTest::newRow("nine digits") << QStringLiteral("202404010") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("day 00") << QStringLiteral("20240400") << false;
    QTest::newRow("month 00") << QStringLiteral("20240001") << false;
    QTest::newRow("whole year") << QStringLiteral("20240000") << false;
    QTest::newRow("year 0000") << QStringLiteral("00000401") << false;
    QTest::newRow("month 13") << QStringLiteral("20241301") << false;
    QTest::newRow("31 April") << QStringLiteral("20240431") << false;
    QTest::newRow("inner blank") << QStringLiteral("2024 401") << false;
    QTest::newRow("leading blank") << QStringLiteral(" 2024040") << false;
    QTest::newRow("trailing blank") << QStringLiteral("2024040 ") << false;
    QTest::newRow("sign") << QStringLiteral("+2024040") << false;
    QTest::newRow("slashes") << QStringLiteral("24/04/01") << false;
    // Full-width digits are not taken as digits.
    QTest::newRow("full-width digits") << QStringLiteral("２０２４０４０１") << false;
}

void TestDateUtil::isValidDateText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(IsValidDateText(text), valid);
}

void TestDateUtil::eraTableRowsInUse()
{
    // Rows 0 to 5 are in use. The rows after them up to EraCount hold two ideographic spaces and a
    // blank initial and are not in use.
    QCOMPARE(LastEraInUse(), 5);
    for (int era = 0; era <= LastEraInUse(); ++era)
        QVERIFY2(IsEraInUse(era), qPrintable(QString::number(era)));
    for (int era = LastEraInUse() + 1; era < EraCount; ++era) {
        QVERIFY(!IsEraInUse(era));
        QCOMPARE(EraNames[era].name, QStringView(u"\u3000\u3000"));
        QCOMPARE(EraNames[era].initial, QChar(u' '));
    }
    // ToEraDate takes the highest row whose first day has come, so the rows must be in order.
    for (int era = 1; era <= LastEraInUse(); ++era)
        QVERIFY(EraNames[era - 1].firstDay < EraNames[era].firstDay);
}

void TestDateUtil::toEraDate_data()
{
    QTest::addColumn<int>("date");
    QTest::addColumn<int>("era");
    QTest::addColumn<int>("eraDate");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QChar>("initial");

    // The era date is (year - first year of the era + 1) * 10000 + month * 100 + day. Reiwa starts
    // in 2019, so 2024 is its year 6, giving 60401.
    QTest::newRow("1 Apr 2024") << 20240401 << 5 << 60401 << QStringLiteral("令和") << QChar(u'R');
    // Heisei starts in 1989, so 2019 is its year 31, giving 310430.
    QTest::newRow("last day of Heisei") << 20190430 << 4 << 310430 << QStringLiteral("平成") << QChar(u'H');
    QTest::newRow("first day of Reiwa") << 20190501 << 5 << 10501 << QStringLiteral("令和") << QChar(u'R');
    QTest::newRow("last day of Showa") << 19890107 << 3 << 640107 << QStringLiteral("昭和") << QChar(u'S');
    QTest::newRow("first day of Heisei") << 19890108 << 4 << 10108 << QStringLiteral("平成") << QChar(u'H');
    QTest::newRow("last day of Taisho") << 19261224 << 2 << 151224 << QStringLiteral("大正") << QChar(u'T');
    QTest::newRow("first day of Showa") << 19261225 << 3 << 11225 << QStringLiteral("昭和") << QChar(u'S');
    QTest::newRow("last day of Meiji") << 19120729 << 1 << 450729 << QStringLiteral("明治") << QChar(u'M');
    QTest::newRow("first day of Taisho") << 19120730 << 2 << 10730 << QStringLiteral("大正") << QChar(u'T');
    // 1868 is Meiji year 1 from its first day, and so is the whole year 18680000.
    QTest::newRow("first day of 1868") << 18680101 << 1 << 10101 << QStringLiteral("明治") << QChar(u'M');
    QTest::newRow("whole year 1868") << 18680000 << 1 << 10000 << QStringLiteral("明治") << QChar(u'M');
    // Row 0 is the western calendar; dates before Meiji, 0 and negatives come back unchanged.
    QTest::newRow("before Meiji") << 18671231 << 0 << 18671231 << QStringLiteral("西暦") << QChar(u' ');
    QTest::newRow("no date") << 0 << 0 << 0 << QStringLiteral("西暦") << QChar(u' ');
    QTest::newRow("negative") << -20240401 << 0 << -20240401 << QStringLiteral("西暦") << QChar(u' ');
    // A whole year is compared as the number 20190000, which lies before Reiwa's first day, so the
    // year stays in Heisei.
    QTest::newRow("whole year 2019 is Heisei") << 20190000 << 4 << 310000 << QStringLiteral("平成") << QChar(u'H');
    // The number 99999999 is not checked and still falls in Reiwa: 9999 - 2019 + 1 = 7981, giving
    // 79819999. The rows after Reiwa are never chosen.
    QTest::newRow("free rows never match") << 99999999 << 5 << 79819999 << QStringLiteral("令和") << QChar(u'R');
}

void TestDateUtil::toEraDate()
{
    QFETCH(int, date);
    QFETCH(int, era);
    QFETCH(int, eraDate);
    QFETCH(QString, name);
    QFETCH(QChar, initial);

    const EraDate result = ToEraDate(date);
    QCOMPARE(result.era, era);
    QCOMPARE(result.date, eraDate);
    QCOMPARE(EraNames[result.era].name.toString(), name);
    QCOMPARE(EraNames[result.era].initial, initial);
}

void TestDateUtil::previousDay_data()
{
    QTest::addColumn<int>("date");
    QTest::addColumn<int>("expected");

    QTest::newRow("mid month") << 20240415 << 20240414;
    QTest::newRow("1 Mar leap year") << 20240301 << 20240229;
    QTest::newRow("1 Mar common year") << 20230301 << 20230228;
    QTest::newRow("1 Mar 1900") << 19000301 << 19000228;
    QTest::newRow("1 Mar 2000") << 20000301 << 20000229;
    QTest::newRow("1 Jan") << 20240101 << 20231231;
    QTest::newRow("1 May") << 20240501 << 20240430;
    // Day 0 steps back to the last day of the previous month, so 20240300 gives 20240229.
    QTest::newRow("day 0") << 20240300 << 20240229;
    QTest::newRow("day 0 of January") << 20240100 << 20231231;
    // A day past the month's end is first clamped to the last day, then stepped back. 31 April
    // becomes 30 April, then 29 April; day 99 of February 2023 becomes 28, then 27.
    QTest::newRow("day beyond month is clamped first") << 20240431 << 20240429;
    QTest::newRow("day 99") << 20230299 << 20230227;
    // Numbers that are no dates come back unchanged: negatives, 0, year 0, month 0 and month 13.
    QTest::newRow("guard: negative") << -20240301 << -20240301;
    QTest::newRow("guard: no date") << 0 << 0;
    QTest::newRow("guard: year 0") << 301 << 301;
    QTest::newRow("guard: month 0") << 20240015 << 20240015;
    QTest::newRow("guard: month 13") << 20241301 << 20241301;
    // Numbers beyond eight digits are no dates: refused, never stepped into an overflow.
    QTest::newRow("guard: INT_MAX") << std::numeric_limits<int>::max() << std::numeric_limits<int>::max();
    QTest::newRow("guard: nine digits") << 100000101 << 100000101;
    QTest::newRow("guard: 31 Dec of year 214748") << 2147481231 << 2147481231;
    QTest::newRow("guard: INT_MIN") << std::numeric_limits<int>::min() << std::numeric_limits<int>::min();
}

void TestDateUtil::previousDay()
{
    QFETCH(int, date);
    QFETCH(int, expected);
    QCOMPARE(PreviousDay(date), expected);
}

void TestDateUtil::nextDay_data()
{
    QTest::addColumn<int>("date");
    QTest::addColumn<int>("expected");

    QTest::newRow("mid month") << 20240415 << 20240416;
    QTest::newRow("31 Dec") << 20231231 << 20240101;
    QTest::newRow("28 Feb leap year") << 20240228 << 20240229;
    QTest::newRow("29 Feb leap year") << 20240229 << 20240301;
    QTest::newRow("28 Feb common year") << 20230228 << 20230301;
    QTest::newRow("28 Feb 1900") << 19000228 << 19000301;
    QTest::newRow("30 Apr") << 20240430 << 20240501;
    // Day 0 steps to the first day of the month, so 20240400 gives 20240401.
    QTest::newRow("day 0") << 20240400 << 20240401;
    // A day past the month's end steps to the first of the next month, so 30 February 2023 gives 1
    // March.
    QTest::newRow("day beyond month") << 20230230 << 20230301;
    QTest::newRow("guard: negative") << -20231231 << -20231231;
    QTest::newRow("guard: no date") << 0 << 0;
    QTest::newRow("guard: year 0") << 1231 << 1231;
    // A whole year, with month 0, is refused and returned as is.
    QTest::newRow("guard: month 0") << 20240000 << 20240000;
    QTest::newRow("guard: month 13") << 20241301 << 20241301;
    // Numbers beyond eight digits are no dates: refused, never stepped into an overflow.
    QTest::newRow("guard: INT_MAX") << std::numeric_limits<int>::max() << std::numeric_limits<int>::max();
    QTest::newRow("guard: nine digits") << 100000101 << 100000101;
    // The next day of year 214748 would be 2147490101, above INT_MAX 2147483647, which is why
    // numbers beyond eight digits are refused.
    QTest::newRow("guard: 31 Dec of year 214748") << 2147481231 << 2147481231;
    QTest::newRow("guard: INT_MIN") << std::numeric_limits<int>::min() << std::numeric_limits<int>::min();
}

void TestDateUtil::nextDay()
{
    QFETCH(int, date);
    QFETCH(int, expected);
    QCOMPARE(NextDay(date), expected);
}

void TestDateUtil::addOneMonth_data()
{
    QTest::addColumn<int>("date");
    QTest::addColumn<int>("expected");

    QTest::newRow("mid month") << 20240415 << 20240515;
    QTest::newRow("December") << 20241215 << 20250115;
    // The day is clamped to the last day of the new month: 31 January goes to 29 February in 2024
    // and to 28 February in 2023.
    QTest::newRow("31 Jan leap year") << 20240131 << 20240229;
    QTest::newRow("31 Jan common year") << 20230131 << 20230228;
    QTest::newRow("31 Mar") << 20240331 << 20240430;
    QTest::newRow("31 Dec") << 20241231 << 20250131;
    // A whole month stays a whole month, one month on.
    QTest::newRow("whole month") << 20240100 << 20240200;
    QTest::newRow("guard: negative") << -20240131 << -20240131;
    QTest::newRow("guard: no date") << 0 << 0;
    QTest::newRow("guard: year 0") << 131 << 131;
    QTest::newRow("guard: month 0") << 20240000 << 20240000;
    QTest::newRow("guard: month 13") << 20241301 << 20241301;
    // Numbers beyond eight digits are no dates: refused, never stepped into an overflow.
    QTest::newRow("guard: INT_MAX") << std::numeric_limits<int>::max() << std::numeric_limits<int>::max();
    QTest::newRow("guard: nine digits") << 100000101 << 100000101;
    QTest::newRow("guard: 31 Dec of year 214748") << 2147481231 << 2147481231;
    QTest::newRow("guard: INT_MIN") << std::numeric_limits<int>::min() << std::numeric_limits<int>::min();
}

void TestDateUtil::addOneMonth()
{
    QFETCH(int, date);
    QFETCH(int, expected);
    QCOMPARE(AddOneMonth(date), expected);
}

void TestDateUtil::addOneYear_data()
{
    QTest::addColumn<int>("date");
    QTest::addColumn<int>("expected");

    QTest::newRow("ordinary day") << 20230401 << 20240401;
    // Only 29 February needs clamping, to the 28th when the next year is common.
    QTest::newRow("29 Feb to common year") << 20240229 << 20250228;
    QTest::newRow("28 Feb to leap year") << 20230228 << 20240228;
    QTest::newRow("29 Feb 2096 to 2097") << 20960229 << 20970228;
    QTest::newRow("31 Dec") << 20231231 << 20241231;
    QTest::newRow("whole year") << 20240000 << 20250000;
    // Month and day are not checked here: 20241399 just gains 10000.
    QTest::newRow("invalid month not clamped") << 20241399 << 20251399;
    // Year 0 is stepped too. 229 is 29 February of year 0, and year 1 is common, so the result is
    // 10228.
    QTest::newRow("year 0 is stepped") << 229 << 10228;
    // The step may leave eight digits: 99991231 gives 100001231, a number that the guards below
    // refuse as input.
    QTest::newRow("last eight-digit date") << 99991231 << 100001231;
    QTest::newRow("guard: negative") << -20240229 << -20240229;
    QTest::newRow("guard: no date") << 0 << 0;
    // Numbers beyond eight digits are no dates: refused, never stepped into an overflow.
    QTest::newRow("guard: INT_MAX") << std::numeric_limits<int>::max() << std::numeric_limits<int>::max();
    QTest::newRow("guard: nine digits") << 100000101 << 100000101;
    QTest::newRow("guard: 31 Dec of year 214748") << 2147481231 << 2147481231;
    QTest::newRow("guard: INT_MIN") << std::numeric_limits<int>::min() << std::numeric_limits<int>::min();
}

void TestDateUtil::addOneYear()
{
    QFETCH(int, date);
    QFETCH(int, expected);
    QCOMPARE(AddOneYear(date), expected);
}

// Every day of two centuries (1899..2101, across the 1900 and 2000 rules) against QDate.
void TestDateUtil::steppersAgreeWithCalendar()
{
    const QDate last(2101, 12, 31);
    for (QDate d(1899, 1, 1); d <= last; d = d.addDays(1)) {
        const int n = ToNumber(d);
        QVERIFY2(IsValidDateNumber(n), qPrintable(QString::number(n)));
        QVERIFY2(IsValidDateText(QString::number(n)), qPrintable(QString::number(n)));
        QCOMPARE(NextDay(n), ToNumber(d.addDays(1)));
        QCOMPARE(PreviousDay(n), ToNumber(d.addDays(-1)));
        QCOMPARE(PreviousDay(NextDay(n)), n);
        // QDate::addMonths also moves a missing day to the month's last day, so both must agree on
        // the 29th to 31st.
        QCOMPARE(AddOneMonth(n), ToNumber(d.addMonths(1)));
        QCOMPARE(AddOneYear(n), ToNumber(d.addYears(1)));
        // On a month's last day, n + 1 is the day past the end. It must be invalid, yet NextDay
        // must still step it to the first of the next month.
        if (d.day() == d.daysInMonth()) {
            QVERIFY2(!IsValidDateNumber(n + 1), qPrintable(QString::number(n + 1)));
            QCOMPARE(NextDay(n + 1), ToNumber(d.addDays(1)));
        }
    }
}

void TestDateUtil::formatDateForSheet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("eraStyle");
    QTest::addColumn<QString>("expected");

    // Era style 1 writes the era year in two columns; the western style writes the year in four.
    // Month and day take two columns each, right-aligned with blanks.
    QTest::newRow("era year") << QStringLiteral("20240401") << 1 << QStringLiteral(" 6/ 4/ 1");
    QTest::newRow("western year") << QStringLiteral("20240401") << 0 << QStringLiteral("2024/ 4/ 1");
    QTest::newRow("two-digit parts") << QStringLiteral("20241231") << 0 << QStringLiteral("2024/12/31");
    QTest::newRow("last day of Heisei") << QStringLiteral("20190430") << 1 << QStringLiteral("31/ 4/30");
    QTest::newRow("first day of Reiwa") << QStringLiteral("20190501") << 1 << QStringLiteral(" 1/ 5/ 1");
    QTest::newRow("only style 1 means era") << QStringLiteral("20240401") << 2 << QStringLiteral("2024/ 4/ 1");
    // Zero parts become blanks of the same width.
    QTest::newRow("whole year") << QStringLiteral("20240000") << 0 << QStringLiteral("2024/  /  ");
    QTest::newRow("whole month in era") << QStringLiteral("20240400") << 1 << QStringLiteral(" 6/ 4/  ");
    QTest::newRow("zero") << QStringLiteral("0") << 0 << QStringLiteral("    /  /  ");
    // 0 falls in row 0, the western calendar, so even in era style the year field stays four wide.
    QTest::newRow("zero in era style") << QStringLiteral("00000000") << 1 << QStringLiteral("    /  /  ");
    QTest::newRow("before Meiji keeps four digits") << QStringLiteral("18671231") << 1
                                                    << QStringLiteral("1867/12/31");
    // Reiwa year 100 (2118 - 2019 + 1) has three digits, and only the first two are kept, giving
    // 10.
    QTest::newRow("era year 100 is cut") << QStringLiteral("21180401") << 1 << QStringLiteral("10/ 4/ 1");
    // Year 12345 from a nine-digit number keeps its first four digits.
    QTest::newRow("western year 12345 is cut") << QStringLiteral("123450401") << 0 << QStringLiteral("1234/ 4/ 1");
    // Year 24 is padded with blanks to four columns.
    QTest::newRow("short year") << QStringLiteral("00240401") << 0 << QStringLiteral("  24/ 4/ 1");
}

void TestDateUtil::formatDateForSheet()
{
    QFETCH(QString, text);
    QFETCH(int, eraStyle);
    QFETCH(QString, expected);
    QCOMPARE(FormatDateForSheet(text, eraStyle), expected);
}

void TestDateUtil::formatDateForSheetRefusesNonNumbers_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("        ");
    QTest::newRow("letters") << QStringLiteral("abc");
    QTest::newRow("slashes") << QStringLiteral("2024/04/01");
    QTest::newRow("trailing letter") << QStringLiteral("20240401x");
    QTest::newRow("full-width digits") << QStringLiteral("２０２４０４０１");
    // 99999999999 is beyond the range of int, so it is refused like text.
    QTest::newRow("beyond int") << QStringLiteral("99999999999");
}

void TestDateUtil::formatDateForSheetRefusesNonNumbers()
{
    QFETCH(QString, text);
    try {
        FormatDateForSheet(text, 1);
        QFAIL("no error raised");
    } catch (const TsubomiError& e) {
        // The message puts the input between single quotes ahead of a fixed phrase.
        QCOMPARE(e.message(), u'\'' + text + QStringLiteral("' は整数ではありません。"));
    }
}

// Runs the tests without creating a Qt application object.
QTEST_APPLESS_MAIN(TestDateUtil)

#include "tst_dateutil.moc"
