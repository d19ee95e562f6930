/*
 * Table-driven Qt tests check two ledger rules. The first is PlanMirror, which decides from the
 * item table, an item code and a division whether a line needs a mirrored line elsewhere, and
 * which division and item that line gets. The second is TMeisaiNyuryokuForm::MonthDayToDate, which
 * turns a typed month and day into a full date relative to a start date. Each _data slot fills
 * rows that the slot of the same name fetches, and every PlanMirror call reads the one table
 * m_items.
 */
#include "ledger/MeisaiNyuryokuForm.h"
#include "ledger/TransferRule.h"

#include <QtTest>

using namespace tsubomi;

// Registers the enum with Qt's meta-type system; without it the addColumn and QFETCH calls on
// MirrorPlan::Need would not compile.
Q_DECLARE_METATYPE(tsubomi::MirrorPlan::Need)

class TestTransferRule : public QObject
{
    Q_OBJECT

private:
    // The blank entry, ordinary items, the aggregate transfer items and the transfer items of the
    // general account for special accounts 1 and 2.
    const QVector<LedgerItem> m_items{
        {0, 0, 0},    {1001, 1, 0}, {4001, 2, 0}, {3000, 1, 0}, {3001, 1, 1},
        {3002, 1, 2}, {6000, 2, 0}, {6001, 2, 1}, {6002, 2, 2},
    };

private Q_SLOTS:
    void mirrorLines_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("division");
        QTest::addColumn<MirrorPlan::Need>("need");
        QTest::addColumn<int>("mirrorDivision");
        QTest::addColumn<int>("mirrorItem");
        // Code 0 and the code 9999 absent from m_items both yield no plan, the same as an ordinary
        // item.
        QTest::newRow("no item") << 0 << 0 << MirrorPlan::None << 0 << 0;
        QTest::newRow("unknown item") << 9999 << 0 << MirrorPlan::None << 0 << 0;
        QTest::newRow("ordinary item") << 1001 << 0 << MirrorPlan::None << 0 << 0;
        // Division 0 is the general account: paying with 6001 mirrors into account 1 as a receipt
        // on the aggregate item 3000.
        QTest::newRow("general: payment to account 1") << 6001 << 0 << MirrorPlan::Mirror << 1 << 3000;
        QTest::newRow("general: receipt from account 2") << 3002 << 0 << MirrorPlan::Mirror << 2 << 6000;
        // Going the other way, a special account's aggregate item mirrors into the general account
        // under the item that names that special account.
        QTest::newRow("special: receipt on 30xx") << 3000 << 1 << MirrorPlan::Mirror << 0 << 6001;
        QTest::newRow("special: payment on 60xx") << 6000 << 1 << MirrorPlan::Mirror << 0 << 3001;
        // Account 1 using account 2's payment item mirrors straight into division 2, as a receipt
        // naming account 1.
        QTest::newRow("special: another account's item") << 6002 << 1 << MirrorPlan::Mirror << 2 << 3001;
        QTest::newRow("special: ordinary item") << 4001 << 1 << MirrorPlan::None << 0 << 0;
        // Item 3001 names account 1 itself: a mirror would be the line again.
        QTest::newRow("special: its own transfer item") << 3001 << 1 << MirrorPlan::None << 0 << 0;
    }

    void mirrorLines()
    {
        QFETCH(int, item);
        QFETCH(int, division);
        QFETCH(MirrorPlan::Need, need);
        QFETCH(int, mirrorDivision);
        QFETCH(int, mirrorItem);
        const MirrorPlan plan = PlanMirror(m_items, item, division);
        QCOMPARE(plan.need, need);
        // Division and item are compared only for a Mirror plan, because the other rows leave them
        // at 0 as filler.
        if (need == MirrorPlan::Mirror) {
            QCOMPARE(plan.division, mirrorDivision);
            QCOMPARE(plan.item, mirrorItem);
        }
    }

    void aTransferWithoutACounterItemIsNamed()
    {
        // Account 3 has no general-account item transferring to it.
        const MirrorPlan plan = PlanMirror(m_items, 3000, 3);
        QCOMPARE(plan.need, MirrorPlan::CounterItemMissing);
        QCOMPARE(plan.division, 0);
    }

    void monthAndDayGiveTheDate_data()
    {
        QTest::addColumn<QString>("kisyubi");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("date");
        // With the start date 20240401, the typed 0315 falls before April 1, so it belongs to the
        // following year, 2025.
        QTest::newRow("before the start: next year") << "20240401" << "0315" << "20250315";
        QTest::newRow("the first day") << "20240401" << "0401" << "20240401";
        QTest::newRow("year end") << "20240401" << "1231" << "20241231";
        // The day before a mid-month start already counts as next year, so the comparison uses the
        // day and not only the month.
        QTest::newRow("mid-month start, day before") << "20241221" << "1220" << "20251220";
        QTest::newRow("mid-month start, that day") << "20241221" << "1221" << "20241221";
        QTest::newRow("mid-month start, new year") << "20241221" << "0105" << "20250105";
        // Input made only of blanks gives an empty date, not a year with blanks appended.
        QTest::newRow("empty") << "20240401" << "  " << "";
        // A half-typed date keeps its blank: it can only fail the date check, never become a date.
        QTest::newRow("blank inside") << "20240401" << "04 1" << "202404 1";
        // Non-digits are not rejected here; they come back with a year prefixed.
        QTest::newRow("not digits") << "20240401" << "ab" << "2025ab";
    }

    void monthAndDayGiveTheDate()
    {
        QFETCH(QString, kisyubi);
        QFETCH(QString, typed);
        QFETCH(QString, date);
        QCOMPARE(TMeisaiNyuryokuForm::MonthDayToDate(kisyubi, typed), date);
    }
};

// Runs the tests under a QCoreApplication without a GUI; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestTransferRule)
#include "tst_transferrule.moc"
