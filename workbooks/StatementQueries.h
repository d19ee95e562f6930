/*
 * Holds the SQL texts that the statement modules run against the budget and settlement work
 * tables. Both line queries return the same column list, so one writer can handle either: the
 * budget query renames the previous year's settlement to KESSAN, and the settlement query supplies
 * a null ZENNEN_YOSAN. The totals queries group the same filtered rows by category and count the
 * lines as KENSU. The condition functions fill "{condition}", and their zero-free forms drop lines
 * whose non-null amounts are all 0.
 */
#pragma once

// The query texts of the statement modules. Each carries "{condition}" where the condition on the
// amounts goes; ":TaisyoField" and ":HikakuField" become the layout's amount columns at bind time.

#include <QString>

namespace tsubomi::statementsql {

inline QString budgetLines()
{
    // Lines are sorted by SYUSI_KUBUN, then JUNJYO, then category order and category, then item
    // order and item code, so ties on a display order are broken by the codes.
    return QStringLiteral(
        "select\r\n CPU_NAME,\r\n JIKOKU,\r\n NENDO,\r\n KAIKEI_KUBUN,\r\n KAMOKU,\r\n JUNJYO,\r\n TEKIYO,\r\n"
        " SYUSI_KUBUN,\r\n BUNRUI,\r\n BUNRUI_JUNJYO,\r\n KAMOKU_JUNJYO,\r\n YOSAN,\r\n ZENNEN_KESSAN as KESSAN,\r\n"
        " ZENNEN_YOSAN \r\nfrom W_YOSAN\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\n and\r\n"
        " (KAIKEI_KUBUN = :KAIKEI_KUBUN)\r\n and\r\n {condition}\r\norder by\r\n SYUSI_KUBUN,\r\n JUNJYO,\r\n"
        " BUNRUI_JUNJYO,\r\n BUNRUI,\r\n KAMOKU_JUNJYO,\r\n KAMOKU");
}

inline QString budgetTotals()
{
    // The count is cast to integer and the sums to bigint, so the totals come back as whole
    // numbers; there is one row per BUNRUI, in code order.
    return QStringLiteral(
        "select\r\n BUNRUI,\r\n cast(count(*) as integer) as KENSU,\r\n cast(sum(YOSAN) as bigint) as YOSAN,\r\n"
        " cast(sum(ZENNEN_KESSAN) as bigint) as KESSAN,\r\n cast(sum(ZENNEN_YOSAN) as bigint) as ZENNEN_YOSAN \r\n"
        "from W_YOSAN\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\n and\r\n"
        " (KAIKEI_KUBUN = :KAIKEI_KUBUN)\r\n and\r\n {condition}\r\ngroup by\r\n BUNRUI\r\norder by\r\n BUNRUI");
}

inline QString settlementLines()
{
    return QStringLiteral(
        "select\r\n CPU_NAME,\r\n JIKOKU,\r\n NENDO,\r\n KAIKEI_KUBUN,\r\n KAMOKU,\r\n JUNJYO,\r\n TEKIYO,\r\n"
        " SYUSI_KUBUN,\r\n BUNRUI,\r\n BUNRUI_JUNJYO,\r\n KAMOKU_JUNJYO,\r\n YOSAN,\r\n  KESSAN,\r\n"
        " cast(null as integer) as ZENNEN_YOSAN \r\nfrom W_KESSAN\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n"
        " (JIKOKU = :JIKOKU)\r\n and\r\n (KAIKEI_KUBUN = :KAIKEI_KUBUN)\r\n and\r\n {condition}\r\norder by\r\n"
        " SYUSI_KUBUN,\r\n JUNJYO,\r\n BUNRUI_JUNJYO,\r\n BUNRUI,\r\n KAMOKU_JUNJYO,\r\n KAMOKU");
}

inline QString settlementTotals()
{
    return QStringLiteral(
        "select\r\n BUNRUI,\r\n cast(count(*) as integer) as KENSU,\r\n cast(sum(YOSAN) as bigint) as YOSAN,\r\n"
        " cast(sum(KESSAN) as bigint) as KESSAN\r\nfrom W_KESSAN\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n"
        " (JIKOKU = :JIKOKU)\r\n and\r\n (KAIKEI_KUBUN = :KAIKEI_KUBUN)\r\n and\r\n {condition}\r\ngroup by\r\n"
        " BUNRUI\r\norder by\r\n BUNRUI");
}

/// Lines with either amount (two-amount layouts).
inline QString twoColumn()
{
    // A line passes when either amount is non-null; for example TaisyoField 0 with HikakuField
    // null still passes, which the zero-free form below rejects.
    return QStringLiteral("((:TaisyoField is not null) or (:HikakuField is not null)) ");
}
inline QString twoColumnWithoutZero()
{
    // Amounts 0 and 500 pass through the second branch; amounts 0 and null fail both branches.
    return QStringLiteral(
        "(((:TaisyoField is not null) and (:TaisyoField <> 0)) or ((:HikakuField is not null) and (:HikakuField <> 0))) ");
}
/// Lines with the statement's own amount (one-amount layouts).
inline QString oneColumn()
{
    return QStringLiteral("(:TaisyoField is not null) ");
}
inline QString oneColumnWithoutZero()
{
    // A line whose own amount is null or 0 is dropped.
    return QStringLiteral("((:TaisyoField is not null) and (:TaisyoField <> 0)) ");
}

} // namespace tsubomi::statementsql
