/*
 * Qt tests for the guarded dataset operations: DataSetOpen, DataSetClose, DataSetEdit,
 * DataSetPost, DataSetCancel, DataSetOperation, DataSetFindFirst and DataSetLocate. FlakyDataSet
 * is an in-memory dataset whose open throws a configurable number of times and that counts its
 * opens and posts. test::ScriptedDialogs answers each expected dialog with a preset button and
 * records beeps and shown messages. The tests check the retry and abort paths, that SilentAbort
 * passes through, that operations with unmet preconditions do nothing, and how find and locate
 * match rows.
 */
#include "foundation/dataset/GuardedOps.h"
#include "foundation/platform/Errors.h"
#include "support/TestSupport.h"

#include <QtTest>

using namespace tsubomi;

namespace {

// Rows of (CD, MEISYO) whose open fails a given number of times first.
class FlakyDataSet : public DataSet
{
public:
    // The name passed to DataSet is the prefix of every expected message text in these tests.
    explicit FlakyDataSet(int failures)
        : DataSet(QStringLiteral("ClientDataSet1"))
        , m_failures(failures)
    {
    }
    // Counts every doOpen call, failed ones included, so retry tests can see how many attempts
    // were made.
    int opens = 0;
    // Checked before the failure counter, so a SilentAbort is thrown without using up any of the
    // configured failures.
    bool abortOnOpen = false;

    int recordCount() const override { return m_rows.size(); }
    void edit() override { setState(State::Edit); }
    void post() override
    {
        // Lets tests tell whether a guarded post actually reached the dataset.
        ++posts;
        setState(State::Browse);
    }
    void cancel() override { setState(State::Browse); }
    int posts = 0;

protected:
    QVariant storedValueAt(int row, int field) const override { return m_rows[row][field]; }
    void doOpen() override
    {
        ++opens;
        if (abortOnOpen)
            throw SilentAbort();
        // Post-decrement: with failures 2, calls one and two throw (2 > 0, 1 > 0) and call three
        // sees 0 and succeeds.
        if (m_failures-- > 0)
            throw TsubomiError(QStringLiteral("unavailable database"));
        Field cd;
        cd.name = QStringLiteral("CD");
        Field name;
        name.name = QStringLiteral("MEISYO");
        setFields({cd, name});
        // The MEISYO values differ only in script or letter case, so the Locate checks show that
        // matching is exact.
        m_rows = {{1, QStringLiteral("会費")}, {2, QStringLiteral("Kaihi")}, {10, QStringLiteral("kaihi")}};
    }
    // Only the rows are cleared; the fields set by doOpen stay.
    void doClose() override { m_rows.clear(); }

private:
    int m_failures;
    QVector<QVector<QVariant>> m_rows;
};

} // namespace

class TestGuardedOps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two Retry answers against two failures give a third, successful open. Each failure beeps
    // once and shows an Abort|Retry error that defaults to Retry.
    void retriesUntilTheOperationSucceeds()
    {
        test::ScriptedDialogs dialogs;
        dialogs.expectDialog(DialogButton::Retry);
        dialogs.expectDialog(DialogButton::Retry);
        FlakyDataSet ds(2);
        DataSetOpen(ds);
        QVERIFY(ds.isActive());
        QCOMPARE(ds.opens, 3);
        QCOMPARE(dialogs.beeps(), 2);
        QCOMPARE(dialogs.shown().size(), 2);
        const auto& shown = dialogs.shown().first();
        QCOMPARE(shown.text, QStringLiteral("ClientDataSet1のオープンを失敗しました\r\n\r\nunavailable database"));
        QCOMPARE(shown.type, DialogType::Error);
        QCOMPARE(shown.buttons, DialogButton::Abort | DialogButton::Retry);
        QCOMPARE(shown.defaultButton, DialogButton::Retry);
    }

    // Answering Abort at the first failure stops the retries and turns the error into SilentAbort,
    // so only one open is attempted.
    void abortEndsSilentlyAfterOneMessage()
    {
        test::ScriptedDialogs dialogs;
        dialogs.expectDialog(DialogButton::Abort);
        FlakyDataSet ds(5);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, DataSetOpen(ds));
        QCOMPARE(ds.opens, 1);
        QCOMPARE(dialogs.shown().size(), 1);
        QVERIFY(dialogs.unexpected().isEmpty());
    }

    // A SilentAbort thrown inside the open is not treated as a failure: it propagates and no
    // dialog is shown.
    void silentAbortPassesThroughWithoutADialog()
    {
        test::ScriptedDialogs dialogs;
        FlakyDataSet ds(0);
        ds.abortOnOpen = true;
        QVERIFY_THROWS_EXCEPTION(SilentAbort, DataSetOpen(ds));
        QVERIFY(dialogs.shown().isEmpty());
    }

    // The order matters: close on a closed set, then post and cancel while browsing, must all be
    // skipped. A second edit while already editing is also skipped, so only one post reaches the
    // dataset.
    void preconditionsMakeOperationsDoNothing()
    {
        test::ScriptedDialogs dialogs;
        FlakyDataSet ds(0);
        DataSetClose(ds); // closed already
        DataSetOpen(ds);
        DataSetPost(ds); // browsing: nothing to post
        DataSetCancel(ds);
        QCOMPARE(ds.posts, 0);
        DataSetEdit(ds);
        QCOMPARE(ds.state(), DataSet::State::Edit);
        DataSetEdit(ds); // already editing
        DataSetPost(ds);
        QCOMPARE(ds.posts, 1);
        QVERIFY(dialogs.shown().isEmpty());
    }

    // Codes 0 and 31 lie outside the defined range, and their messages include the raw code.
    // dsExecSQL and dsAppend are defined codes that this dataset refuses.
    void undefinedAndImpossibleOperationsGoThroughTheDialog_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("below range") << 0 << "ClientDataSet1の操作(0)を失敗しました\r\n\r\nClientDataSet1で未定義の操作を実行しました";
        QTest::newRow("above range") << 31 << "ClientDataSet1の操作(31)を失敗しました\r\n\r\nClientDataSet1で未定義の操作を実行しました";
        QTest::newRow("exec on a table") << int(dsExecSQL) << "ClientDataSet1のクエリーの実行を失敗しました\r\n\r\nこの操作はできません";
        QTest::newRow("append unsupported") << int(dsAppend) << "ClientDataSet1のレコード追加を失敗しました\r\n\r\nこの操作はできません";
    }

    void undefinedAndImpossibleOperationsGoThroughTheDialog()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        test::ScriptedDialogs dialogs;
        dialogs.expectDialog(DialogButton::Abort);
        FlakyDataSet ds(0);
        DataSetOpen(ds);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, DataSetOperation(ds, code));
        QCOMPARE(dialogs.texts(), QStringList{message});
    }

    void findFirstAndLocate()
    {
        test::ScriptedDialogs dialogs;
        FlakyDataSet ds(0);
        DataSetOpen(ds);
        // The first row with CD above 5 is the third row (CD 10), and the test expects recNo 2 for
        // it.
        ds.findFilter = [](const DataSet& d) { return d.value(QStringLiteral("CD")).toInt() > 5; };
        QVERIFY(DataSetFindFirst(ds));
        QCOMPARE(ds.recNo(), 2);
        ds.findFilter = [](const DataSet& d) { return d.value(QStringLiteral("CD")).toInt() > 50; };
        QVERIFY(!DataSetFindFirst(ds));
        // When nothing matches, the call returns false and the cursor stays where it was.
        QCOMPARE(ds.recNo(), 2); // cursor kept

        // Exact matches only: no case folding, no partial match.
        QVERIFY(DataSetLocate(ds, QStringLiteral("MEISYO"), {QStringLiteral("Kaihi")}));
        QCOMPARE(ds.recNo(), 1);
        QVERIFY(!DataSetLocate(ds, QStringLiteral("MEISYO"), {QStringLiteral("KAIHI")}));
        QVERIFY(!DataSetLocate(ds, QStringLiteral("MEISYO"), {QStringLiteral("Kai")}));
        // The field list is separated by semicolons and paired with the values by position, and
        // every pair must match.
        QVERIFY(DataSetLocate(ds, QStringLiteral("CD;MEISYO"), {10, QStringLiteral("kaihi")}));
        QCOMPARE(ds.recNo(), 2);
        QVERIFY(!DataSetLocate(ds, QStringLiteral("CD;MEISYO"), {1, QStringLiteral("kaihi")}));

        dialogs.expectDialog(DialogButton::Abort);
        // An unknown field name is an error that goes through the dialog; answering Abort gives
        // SilentAbort.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, DataSetLocate(ds, QStringLiteral("NOPE"), {1}));
        QVERIFY(dialogs.texts().first().startsWith(QStringLiteral("ClientDataSet1の読み込み(Locate)を失敗しました\r\n\r\n")));
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestGuardedOps)
#include "tst_guardedops.moc"
