/*
 * Tests the in-memory data set: field rules and formats, the order of its event hooks, clones that
 * share rows but keep their own cursor, filter, order and fields, looked-up and computed fields,
 * observer notices, and the writing of pending changes back through a provider to a database
 * table. initTestCase creates the database file and its ITEM table once. init resets the table to
 * three rows (1 会費 1000, 2 寄付 2000, 3 雑収入 300) before each test, so every test that opens through
 * a provider starts from those rows. The helpers build fields, read a column's display texts in
 * the cursor's current order, append and post rows, and record what a data set tells its
 * observers. count() reads results back through a connection of its own.
 */
#include "foundation/dataset/ClientDataSet.h"
#include "foundation/dataset/GuardedOps.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/Connection.h"
#include "foundation/db/FbApi.h"
#include "foundation/db/SqlScript.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/Errors.h"
#include "support/TestSupport.h"

#include <QtTest>
#include <QRandomGenerator>

using namespace tsubomi;

namespace {

// Only name, type, size and required are set; formats, labels, ranges and every other member keep
// the defaults of Field.
Field field(const char* name, FieldType type, int size = 0, bool required = false)
{
    Field f;
    f.name = QLatin1String(name);
    f.type = type;
    f.size = size;
    f.required = required;
    return f;
}

// Reads display texts in the cursor's current order and through its filter, so comparing two
// columns checks both order and filtering; integers come back as text, such as "1".
QStringList column(DataSet& ds, const QString& name)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.displayTextAt(r, ds.requireField(name));
    return out;
}

// Append, set and post in one step; if the post throws, the row stays in editing and the exception
// reaches the caller.
void addRow(ClientDataSet& ds, int cd, const QString& name)
{
    ds.append();
    ds.setValue("CD", cd);
    ds.setValue("MEISYO", name);
    ds.post();
}

// Records what a data set tells the controls that show it.
class Recorder : public DataSet::Observer
{
public:
    // Registers itself at once and removes itself in its destructor, so the recorder must not
    // outlive its data set. In each test it is declared after the data set, so it is destroyed
    // first.
    explicit Recorder(DataSet& ds)
        : m_ds(ds)
    {
        ds.addObserver(this);
    }
    ~Recorder() override { m_ds.removeObserver(this); }
    // Only the kind of each notice is kept, in the order the notices arrive.
    void dataSetChanged(DataSet&, const Notice& n) override { notices << n.change; }
    int count(Change c) const { return static_cast<int>(notices.count(c)); }
    QVector<Change> notices;

private:
    DataSet& m_ds;
};

bool keepsEven(const DataSet& d, int row)
{
    // Reads store column 0 directly, which is CD in every data set this filter is used on; the row
    // stays in the view when its code is even.
    return static_cast<const ClientDataSet&>(d).storeValue(row, 0).toInt() % 2 == 0;
}

void openThrough(DataSetProvider& p, ClientDataSet& ds)
{
    // The provider must be set before open, because open fetches the rows through it.
    ds.setProvider(&p);
    ds.open();
}

} // namespace

class TestClientDataSet : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_db;

    // Uses a new connection for each call, separate from the test's own. It returns the first
    // column of the first row as an int, and 0 when the query returns no rows.
    int count(const QString& sql)
    {
        Connection c;
        c.setDatabase(m_db);
        Statement s(c, sql);
        return s.query().rows.value(0).value(0).toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::prepareProcess();
        // Created once per run in the temporary directory; each test's data is reset by init
        // rather than by recreating the file.
        m_db = m_dir.path() + "/T.FDB";
        Connection::createDatabase(m_db);
        Connection c;
        c.setDatabase(m_db);
        // MEISYO is varchar(10), which the provider must carry over as the field size of 10.
        runSqlScript(c, "create table ITEM (CD integer not null primary key, MEISYO varchar(10) character set UNICODE_FSS,"
                        " AMOUNT integer);\n");
    }

    void init()
    {
        Connection c;
        c.setDatabase(m_db);
        // Emptied and refilled before every test, so key 4, 5, 6, 7, 8, 9 or 30 written by one
        // test never meets another.
        c.execute("delete from ITEM");
        c.execute("insert into ITEM values (1, '会費', 1000)");
        c.execute("insert into ITEM values (2, '寄付', 2000)");
        c.execute("insert into ITEM values (3, '雑収入', 300)");
    }

    void editingAnInMemoryTable()
    {
        ClientDataSet ds("ClientDataSet1");
        Field amount = field("AMOUNT", FieldType::Integer);
        amount.displayFormat = "#,##0;-#,##0";
        amount.editFormat = "0;-0";
        amount.displayLabel = "金額";
        // Together with the maximum, the range is ±999999999, so 1000000000 later is one past the
        // top.
        amount.minValue = -999999999;
        amount.maxValue = 999999999;
        Field name = field("MEISYO", FieldType::String, 5);
        name.displayLabel = "名称";
        // CD is created as required, so a post without it is refused.
        ds.createDataSet({field("CD", FieldType::Integer, 0, true), name, amount});
        QCOMPARE(ds.state(), DataSet::State::Browse);
        QVERIFY(ds.isEmpty());

        ds.append();
        QCOMPARE(ds.state(), DataSet::State::Insert);
        QCOMPARE(ds.recordCount(), 1);
        // Parsed with the edit format; the display format then groups it as "-1,234,567".
        ds.setText("AMOUNT", "-1234567");
        QCOMPARE(ds.displayText(ds.requireField("AMOUNT")), QStringLiteral("-1,234,567"));
        QCOMPARE(ds.editText(ds.requireField("AMOUNT")), QStringLiteral("-1234567"));
        // A required field left empty refuses the post and the row stays in editing.
        try {
            ds.post();
            QFAIL("posted without CD");
        } catch (const TsubomiError& e) {
            // The message is built from the field name CD, because this field has no display
            // label.
            QCOMPARE(e.message(), QStringLiteral("CDを入力してください。"));
        }
        QCOMPARE(ds.state(), DataSet::State::Insert);
        ds.setValue("CD", 1);
        ds.post();
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(ds.value("AMOUNT").toInt(), -1234567);

        ds.edit();
        // Each refused setText or setValue throws without ending the editing, so the next
        // statements still run on the same row.
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ds.setText("AMOUNT", "1000000000")); // out of range
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ds.setText("AMOUNT", "12a"));
        // The size of 5 counts characters, not bytes: five kana fit, six are refused.
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ds.setValue("MEISYO", "あいうえおか")); // six characters
        ds.setValue("MEISYO", "あいうえお");
        // Empty text stores null, not zero.
        ds.setText("AMOUNT", "");
        QVERIFY(ds.value("AMOUNT").isNull());
        // cancel puts back the row as last posted: the amount returns to -1234567, and MEISYO
        // returns to null because it was never posted.
        ds.cancel();
        QCOMPARE(ds.value("AMOUNT").toInt(), -1234567); // cancel restores the row
        QVERIFY(ds.value("MEISYO").isNull());
    }

    void zeroShownBlankAndFormats_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouped") << "#,##0;-#,##0" << 1234567 << "1,234,567";
        QTest::newRow("grouped negative") << "#,##0;-#,##0" << -1000 << "-1,000";
        QTest::newRow("zero") << "#,##0;-#,##0" << 0 << "0";
        QTest::newRow("plain negative") << "0;-0" << -5 << "-5";
        QTest::newRow("small") << "#,##0" << 999 << "999";
        // A zero section shows zero as it says: "#" shows a digit only when it counts.
        QTest::newRow("zero section") << "#,##0;-#,##0;#" << 0 << "";
        QTest::newRow("zero section, positive") << "#,##0;-#,##0;#" << 1500 << "1,500";
        QTest::newRow("zero section, negative") << "#,##0;-#,##0;#" << -1500 << "-1,500";
        QTest::newRow("zero section text") << "#,##0;-#,##0;ゼロ" << 0 << "ゼロ";
        QTest::newRow("optional digits only") << "#,###" << 0 << "";
        QTest::newRow("padded") << "000" << 7 << "007";
    }

    void zeroShownBlankAndFormats()
    {
        QFETCH(QString, pattern);
        QFETCH(int, value);
        QFETCH(QString, text);
        // formatNumber alone is checked against the expected text first, and then through a field
        // that also has blankZero.
        QCOMPARE(formatNumber(value, pattern), text);
        ClientDataSet ds("ds");
        Field f = field("N", FieldType::Integer);
        f.blankZero = true;
        f.displayFormat = pattern;
        ds.createDataSet({f});
        ds.append();
        ds.setValue("N", value);
        ds.post();
        // blankZero blanks zero whatever the pattern; every other value shows just as formatNumber
        // gives it.
        QCOMPARE(ds.displayText(0), value == 0 ? QString() : text);
    }

    void eventsRunInOrder()
    {
        ClientDataSet ds("ds");
        ds.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        QStringList calls;
        // Runs on append, before afterInsert; its CD of 99 is what makes the delete below refused.
        ds.onNewRecord = [&](ClientDataSet& d) {
            calls << "new";
            d.setValue("CD", 99);
        };
        ds.afterInsert = [&](ClientDataSet&) { calls << "afterInsert"; };
        ds.beforePost = [&](ClientDataSet& d) {
            calls << "beforePost";
            if (d.value("MEISYO").isNull())
                throw TsubomiError("名称を入力してください。");
        };
        ds.afterPost = [&](ClientDataSet&) { calls << "afterPost"; };
        ds.afterCancel = [&](ClientDataSet&) { calls << "afterCancel"; };
        ds.beforeDelete = [&](ClientDataSet& d) {
            calls << "beforeDelete";
            if (d.value("CD").toInt() == 99)
                throw TsubomiError("この行は削除できません。");
        };
        ds.afterDelete = [&](ClientDataSet&) { calls << "afterDelete"; };
        ds.defineField("MEISYO").onChange = [&](DataSet&) { calls << "change"; };
        ds.fieldDef("MEISYO").onChange = ds.defineField("MEISYO").onChange;
        // Routes setText through trimming, so "  会費 " is stored as "会費" and its setValue fires the
        // change handler.
        ds.fieldDef("MEISYO").onSetText = [&](DataSet& d, const QString& t) { d.setValue("MEISYO", t.trimmed()); };

        ds.append();
        // Values set by onNewRecord do not mark the row as modified.
        QVERIFY(!ds.isModified()); // defaults are not the user's changes
        // Refused by beforePost, since MEISYO is still null; the row stays in insert.
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ds.post());
        ds.setText("MEISYO", "  会費 ");
        QCOMPARE(ds.value("MEISYO").toString(), QStringLiteral("会費"));
        QVERIFY(ds.isModified());
        ds.post();
        // beforeDelete throws for CD 99, so afterDelete never runs and the row stays.
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ds.deleteRecord());
        QCOMPARE(ds.recordCount(), 1);
        ds.append();
        ds.cancel();
        QCOMPARE(ds.recordCount(), 1);
        // append gives new and afterInsert, the refused post gives beforePost, setText gives
        // change, the post gives beforePost and afterPost, the refused delete gives beforeDelete,
        // and append and cancel give new, afterInsert and afterCancel.
        QCOMPARE(calls, (QStringList{"new", "afterInsert", "beforePost", "change", "beforePost", "afterPost",
                                     "beforeDelete", "new", "afterInsert", "afterCancel"}));
    }

    void clonesShareRowsWithTheirOwnCursorFilterAndOrder()
    {
        ClientDataSet ds("ClientDataSet1");
        ds.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        addRow(ds, 3, "c");
        addRow(ds, 1, "a");
        addRow(ds, 2, "b");
        ClientDataSet clone("CloneDS");
        // The clone shares the source's rows; its order, set next, applies to the clone only.
        clone.cloneCursor(ds);
        clone.setIndexFieldNames("CD");
        QCOMPARE(column(clone, "CD"), (QStringList{"1", "2", "3"}));
        QCOMPARE(column(ds, "CD"), (QStringList{"3", "1", "2"}));
        // The filter keeps codes 2 and above, so the sorted clone shows 2 and 3.
        clone.setFilter([](const DataSet& d, int row) {
            return static_cast<const ClientDataSet&>(d).storeValue(row, 0).toInt() >= 2;
        });
        QCOMPARE(column(clone, "CD"), (QStringList{"2", "3"}));

        // Moving one cursor leaves the other where it was.
        ds.moveTo(1);
        clone.moveTo(1);
        QCOMPARE(ds.value("CD").toInt(), 1);
        QCOMPARE(clone.value("CD").toInt(), 3);

        // A change through either cursor is a change of the shared rows.
        clone.edit();
        clone.setValue("MEISYO", "変更");
        clone.post();
        // The source finds its row with CD 3 holding the name written through the clone.
        QVERIFY(ds.locate({"CD"}, {3}));
        QCOMPARE(ds.value("MEISYO").toString(), QStringLiteral("変更"));

        // The row being inserted or edited through one cursor is not seen by the other until it is
        // posted, so a duplicate check through the clone finds only other rows.
        ds.append();
        ds.setValue("CD", 2);
        // The pending CD 2 in the source is not seen: the clone still has two rows, and its locate
        // of 2 finds the posted row 2.
        QCOMPARE(clone.recordCount(), 2);
        QVERIFY(clone.locate({"CD"}, {2}));
        ds.setValue("CD", 4);
        ds.post();
        // Once posted, CD 4 passes the clone's filter and sorts after 3.
        QCOMPARE(column(clone, "CD"), (QStringList{"2", "3", "4"}));
        ds.edit();
        ds.setValue("CD", 9);
        QVERIFY(clone.locate({"CD"}, {4}));
        // The edit to 9 is not seen until a post, and the cancel drops it.
        QVERIFY(!clone.locate({"CD"}, {9}));
        ds.cancel();

        // Deleting through the source takes the row from the clone too.
        QVERIFY(ds.locate({"CD"}, {2}));
        // The source's delete of CD 2 leaves the clone with 3 and 4.
        ds.deleteRecord();
        QCOMPARE(column(clone, "CD"), (QStringList{"3", "4"}));
    }

    void lookedUpAndComputedFields()
    {
        ClientDataSet kubun("SyusiKubunSQL");
        kubun.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 4)});
        addRow(kubun, 1, "収入");
        addRow(kubun, 2, "支出");

        ClientDataSet ds("ClientDataSet1");
        Field lookup;
        lookup.name = "SyusiKubunmei";
        lookup.kind = FieldKind::Lookup;
        lookup.type = FieldType::String;
        // Maps this data set's SYUSI_KUBUN to kubun's CD and shows kubun's MEISYO for it.
        lookup.lookupDataSet = &kubun;
        lookup.keyFields = "SYUSI_KUBUN";
        lookup.lookupKeyFields = "CD";
        lookup.lookupResultField = "MEISYO";
        Field twice;
        twice.name = "TWICE";
        twice.kind = FieldKind::Calculated;
        twice.type = FieldType::Integer;
        // Computed from another field of the same row, so it follows that field's value.
        twice.compute = [](const DataSet& d, int row) { return d.valueAt(row, "SYUSI_KUBUN").toInt() * 2; };
        ds.createDataSet({field("CD", FieldType::Integer), field("SYUSI_KUBUN", FieldType::Integer)});
        ds.addField(lookup);
        ds.addField(twice);
        ds.append();
        ds.setValue("CD", 10);
        // Writing the looked-up name finds 支出 in kubun and stores its code, 2, in the key field.
        ds.setValue("SyusiKubunmei", "支出"); // picking the name stores its code
        QCOMPARE(ds.value("SYUSI_KUBUN").toInt(), 2);
        ds.post();
        QCOMPARE(ds.value("SyusiKubunmei").toString(), QStringLiteral("支出"));
        // Computed as 2 × 2 = 4 from the stored code.
        QCOMPARE(ds.value("TWICE").toInt(), 4);
        ds.edit();
        ds.setValue("SYUSI_KUBUN", 3);
        // Code 3 has no match in kubun, so the looked-up value is null.
        QVERIFY(ds.value("SyusiKubunmei").isNull());
        // A name with no match in kubun is refused rather than stored.
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ds.setValue("SyusiKubunmei", "振替"));
        ds.cancel();
    }

    void changesAreWrittenBackByKey()
    {
        Connection c;
        c.setDatabase(m_db);
        QueryDataSet q("SQLDataSet1", c, "select * from ITEM order by CD");
        DataSetProvider p("DataSetProvider1", q);
        ClientDataSet ds("ClientDataSet1");
        ds.setProvider(&p);
        ds.open();
        // open fetches every row and lets the connection go; writing back connects again.
        QVERIFY(!c.isConnected()); // fetched and let go
        QCOMPARE(ds.recordCount(), 3);
        QCOMPARE(ds.fields()[1].size, 10);

        ds.moveTo(0);
        ds.edit();
        ds.setValue("MEISYO", "年会費");
        ds.post();
        ds.moveTo(1);
        // In key order, row 1 is CD 2, which is deleted.
        ds.deleteRecord();
        addRow(ds, 4, "補助金");
        // A key changed in memory is written by its old value.
        QVERIFY(ds.locate({"CD"}, {3}));
        ds.edit();
        ds.setValue("CD", 30);
        ds.post();
        // Four changes are pending: the edit of 1, the delete of 2, the insert of 4 and the key
        // change of 3.
        QCOMPARE(ds.changeCount(), 4);
        // applyUpdates returns the count of rejected changes, 0 here, and a successful pass
        // empties the change log.
        QCOMPARE(ds.applyUpdates(0), 0);
        QCOMPARE(ds.changeCount(), 0);
        QVERIFY(!c.isConnected());

        // One string lists the table's rows in key order, so a single comparison checks every
        // write.
        QueryDataSet check("check", c, "select list(CD || ':' || MEISYO, ',') from (select CD, MEISYO from ITEM order by CD)");
        check.open();
        QCOMPARE(check.value(0).toString(), QStringLiteral("1:年会費,4:補助金,30:雑収入"));
    }

    void aRejectedRowStaysPendingAndIsReported()
    {
        Connection c;
        c.setDatabase(m_db);
        QueryDataSet q("SQLDataSet1", c, "select * from ITEM order by CD");
        DataSetProvider p("DataSetProvider1", q);
        ClientDataSet ds("ClientDataSet1");
        ds.setProvider(&p);
        QStringList reported;
        ds.onReconcileError = [&](ClientDataSet&, const TsubomiError& e, ClientDataSet::UpdateKind kind) {
            reported << QString::number(int(kind)) + ":" + e.message();
            return ClientDataSet::ReconcileAction::Abort;
        };
        ds.open();
        addRow(ds, 5, "新規");
        // Key 1 is already in the table, so this insert breaks the primary key.
        addRow(ds, 1, "重複"); // the key exists in the table
        addRow(ds, 6, "後");
        QCOMPARE(ds.applyUpdates(0), 1);
        QCOMPARE(reported.size(), 1);
        // The number of the update kind reported for this rejected insert is 0.
        QVERIFY(reported.first().startsWith("0:"));
        QVERIFY(reported.first().contains("PRIMARY", Qt::CaseInsensitive));
        // Nothing of the pass reached the database; every change is still pending.
        QCOMPARE(ds.changeCount(), 3);
        QCOMPARE(count("select count(*) from ITEM where CD in (5, 6)"), 0);

        // Correct the rejected row and write again.
        QVERIFY(ds.locate({"CD"}, {1}));
        // locate may stop on the fetched row 1 first, so the cursor walks on to the row named 重複.
        while (ds.value("MEISYO").toString() != "重複")
            ds.next();
        ds.edit();
        ds.setValue("CD", 7);
        ds.post();
        // With the new key 7, the three pending inserts are written in one pass.
        QCOMPARE(ds.applyUpdates(0), 0);
        QCOMPARE(count("select count(*) from ITEM where CD in (5, 6, 7)"), 3);
    }

    void cancelUpdatesRestoresEveryPendingRow()
    {
        Connection c;
        c.setDatabase(m_db);
        QueryDataSet q("SQLDataSet1", c, "select * from ITEM order by CD");
        DataSetProvider p("DataSetProvider1", q);
        ClientDataSet ds("ClientDataSet1");
        ds.setProvider(&p);
        ds.open();
        ds.edit();
        ds.setValue("MEISYO", "x");
        ds.post();
        ds.moveTo(2);
        ds.deleteRecord();
        addRow(ds, 9, "y");
        // Undoes the edit of row 0, the delete of row 2 (雑収入) and the insert of 9 together.
        ds.cancelUpdates();
        QCOMPARE(column(ds, "MEISYO"), (QStringList{"会費", "寄付", "雑収入"}));
        QCOMPARE(ds.changeCount(), 0);
    }

    void aLockedRowFailsAtOnceAndWritesLater()
    {
        Connection c, other;
        c.setDatabase(m_db);
        other.setDatabase(m_db);
        QueryDataSet q("SQLDataSet1", c, "select * from ITEM order by CD");
        DataSetProvider p("DataSetProvider1", q);
        ClientDataSet ds("ClientDataSet1");
        ds.setProvider(&p);
        QString reason;
        ds.onReconcileError = [&](ClientDataSet&, const TsubomiError& e, ClientDataSet::UpdateKind) {
            reason = e.message();
            return ClientDataSet::ReconcileAction::Abort;
        };
        ds.open();
        ds.edit();
        ds.setValue("AMOUNT", 1500);
        ds.post();
        {
            TransactionGuard holder(other);
            // The other transaction holds an uncommitted update of row 1, which locks that row
            // against this write.
            other.execute("update ITEM set AMOUNT = AMOUNT where CD = 1");
            // The write of the locked row fails without waiting for the other transaction, and its
            // change stays pending.
            QCOMPARE(ds.applyUpdates(0), 1);
            QVERIFY(!reason.isEmpty());
            QCOMPARE(ds.changeCount(), 1);
        } // the other transaction ends
        // Once the other transaction is over, the same pending change writes 1500.
        QCOMPARE(ds.applyUpdates(0), 0);
        QCOMPARE(count("select AMOUNT from ITEM where CD = 1"), 1500);
    }

    void anEmptiedAmountStaysNull()
    {
        // Amounts shown with zero blank still tell an emptied amount (null) from a typed 0.
        ClientDataSet ds("ClientDataSet1");
        Field amount = field("SYUNYU", FieldType::Integer);
        // The third section, "#", shows zero blank; the edit format still shows it as "0".
        amount.displayFormat = "#,##0;-#,##0;#";
        amount.editFormat = "0;-0";
        ds.createDataSet({field("SEQ_NO", FieldType::Integer), amount});
        const int f = ds.requireField("SYUNYU");
        ds.append();
        ds.setText(f, "0");
        QCOMPARE(ds.value(f), QVariant(0));
        QCOMPARE(ds.displayText(f), QString());
        QCOMPARE(ds.editText(f), QStringLiteral("0"));
        ds.setText(f, "");
        QVERIFY(ds.value(f).isNull());
        // Full-width digits, comma and minus are read as their ASCII forms: "１，２００" is stored as
        // 1200 and "－５" as -5.
        ds.setText(f, QStringLiteral("１，２００")); // full-width digits as an input method leaves them
        QCOMPARE(ds.value(f), QVariant(1200));
        ds.setText(f, QStringLiteral("－５"));
        QCOMPARE(ds.value(f), QVariant(-5));
    }

    void writtenChangesCountOnlyOnceTheirTransactionCommits()
    {
        Connection c;
        c.setDatabase(m_db);
        QueryDataSet q("SQLDataSet1", c, "select * from ITEM order by CD");
        DataSetProvider p("DataSetProvider1", q);
        ClientDataSet ds("ClientDataSet1");
        openThrough(p, ds);
        ds.edit();
        ds.setValue("AMOUNT", 1111);
        ds.post();
        ds.moveTo(1);
        ds.deleteRecord();
        addRow(ds, 4, "補助金");
        // Three changes are pending: the edit of 1, the delete of 2 and the insert of 4.
        QCOMPARE(ds.changeCount(), 3);
        {
            // A save whose later step fails: the write-back went through, the transaction did not.
            // A second write-back inside the same transaction writes nothing again.
            TransactionGuard save(c);
            // Written inside a transaction that is not committed: the change log counts 0 although
            // nothing is final yet.
            QCOMPARE(ds.applyUpdates(0), 0);
            ds.moveTo(0);
            ds.edit();
            ds.setValue("AMOUNT", 1222);
            ds.post();
            // Inside the same transaction, only the new edit of row 1 is written; the insert of 4
            // is not sent a second time.
            QCOMPARE(ds.applyUpdates(0), 0); // the insert of 4 is not repeated
            QCOMPARE(ds.changeCount(), 0);
        }
        // The transaction ended without commit, so the three changes are pending again, with row
        // 1's edit now holding 1222.
        QCOMPARE(ds.changeCount(), 3);
        QCOMPARE(count("select count(*) from ITEM"), 3);
        // The table is untouched: still three rows, and CD 1 still holds 1000.
        QCOMPARE(count("select AMOUNT from ITEM where CD = 1"), 1000);
        // The next save writes everything.
        {
            TransactionGuard save(c);
            QCOMPARE(ds.applyUpdates(0), 0);
            save.commit();
        }
        QCOMPARE(ds.changeCount(), 0);
        QCOMPARE(count("select AMOUNT from ITEM where CD = 1"), 1222);
        // Row 2 is gone and row 4 is there, so one of the two codes is counted.
        QCOMPARE(count("select count(*) from ITEM where CD in (2, 4)"), 1);
        QCOMPARE(column(ds, "CD"), (QStringList{"1", "3", "4"}));
        // And nothing is written twice.
        QCOMPARE(ds.applyUpdates(0), 0);
    }

    void mergingTheChangeLogWritesNothing()
    {
        Connection c;
        c.setDatabase(m_db);
        QueryDataSet q("SQLDataSet1", c, "select * from ITEM order by CD");
        DataSetProvider p("DataSetProvider1", q);
        ClientDataSet ds("ClientDataSet1");
        openThrough(p, ds);
        ds.edit();
        ds.setValue("MEISYO", "年会費");
        ds.post();
        ds.moveTo(2);
        ds.deleteRecord();
        addRow(ds, 8, "雑費");
        // Accepts the changes in memory only: the log empties, the rows keep the changes, and the
        // table is not written.
        ds.mergeChangeLog();
        QCOMPARE(ds.changeCount(), 0);
        QCOMPARE(column(ds, "MEISYO"), (QStringList{"年会費", "寄付", "雑費"}));
        QCOMPARE(ds.applyUpdates(0), 0);
        // applyUpdates had nothing to write, so the table still holds the name 会費.
        QCOMPARE(count("select count(*) from ITEM where MEISYO = '会費'"), 1);
    }

    void thePostErrorHookRollsBackTheWindowsOwnTransaction()
    {
        // The row is written in a transaction of the window's own before the in-memory post; when
        // that post fails, the hook rolls the transaction back and the row stays in editing.
        Connection c;
        c.setDatabase(m_db);
        ClientDataSet ds("ClientDataSet1");
        ds.createDataSet({field("CD", FieldType::Integer, 0, true), field("MEISYO", FieldType::String, 10, true)});
        // Starts a transaction and writes the row before the in-memory post checks the required
        // fields.
        ds.beforePost = [&](ClientDataSet& d) {
            c.startTransaction();
            Statement ins(c, "insert into ITEM (CD, MEISYO) values (:CD, :MEISYO)");
            ins.params().setValue("CD", d.value("CD"));
            ins.params().setValue("MEISYO", d.value("MEISYO"));
            ins.execute();
        };
        ds.afterPost = [&](ClientDataSet&) { c.commit(); };
        QStringList errors;
        // Receives the refused post's message, rolls back the transaction that beforePost started,
        // and returns Fail, so post still throws.
        ds.onPostError = [&](ClientDataSet&, const TsubomiError& e) {
            errors << e.message();
            c.rollback();
            return ClientDataSet::ErrorAction::Fail;
        };
        ds.append();
        ds.setValue("CD", 10);
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ds.post()); // MEISYO is required
        QCOMPARE(errors, QStringList{"MEISYOを入力してください。"});
        QVERIFY(!c.inTransaction());
        QCOMPARE(ds.state(), DataSet::State::Insert);
        // Nothing of the refused post is left: no transaction, the row is still in insert, and the
        // table has no CD 10.
        QCOMPARE(count("select count(*) from ITEM where CD = 10"), 0);
        ds.setValue("MEISYO", "会場費");
        // beforePost runs again in a new transaction, and afterPost commits it; the error hook is
        // not called a second time.
        ds.post();
        QCOMPARE(count("select count(*) from ITEM where CD = 10"), 1);
        QCOMPARE(errors.size(), 1);
    }

    void aRetryRepeatsTheFailedWriteOnTheSameRow_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("delete") << true;
        QTest::newRow("post") << false;
    }

    void aRetryRepeatsTheFailedWriteOnTheSameRow()
    {
        // Each posted or deleted row is written at once; the first write meets another user's
        // lock, which is gone when the user answers 再試行.
        QFETCH(bool, deleting);
        test::ScriptedDialogs dialogs;
        Connection c, other;
        c.setDatabase(m_db);
        other.setDatabase(m_db);
        QueryDataSet q("SQLDataSet1", c, "select * from ITEM order by CD");
        DataSetProvider p("DataSetProvider1", q);
        ClientDataSet ds("ClientDataSet1");
        openThrough(p, ds);
        auto lock = std::make_unique<TransactionGuard>(other);
        // In key order, row 1 is CD 2, and it is this row that the other connection locks.
        other.execute("update ITEM set AMOUNT = AMOUNT where CD = 2");
        int writes = 0;
        auto writeBack = [&](ClientDataSet& d) {
            ++writes;
            // The first write of the locked row is rejected and counted, so the hook releases the
            // lock and throws. The dialog, answered with 再試行, runs the hook again, and that second
            // write succeeds.
            if (d.applyUpdates(0) > 0) {
                lock.reset(); // the other user is done
                throw TsubomiError("更新を失敗しました。");
            }
        };
        ds.afterDelete = writeBack;
        ds.afterPost = writeBack;
        ds.onReconcileError = [](ClientDataSet&, const TsubomiError&, ClientDataSet::UpdateKind) {
            return ClientDataSet::ReconcileAction::Abort;
        };
        ds.moveTo(1);
        dialogs.expectDialog(DialogButton::Retry);
        if (deleting) {
            DataSetDelete(ds);
        } else {
            ds.edit();
            ds.setValue("AMOUNT", 2500);
            DataSetPost(ds);
        }
        QCOMPARE(dialogs.texts().size(), 1);
        // One refused write and one repeated write, with a single dialog between them.
        QCOMPARE(writes, 2);
        QCOMPARE(ds.changeCount(), 0);
        if (deleting) {
            QCOMPARE(column(ds, "CD"), (QStringList{"1", "3"}));
            QCOMPARE(count("select count(*) from ITEM where CD in (1, 3)"), 2);
            QCOMPARE(count("select count(*) from ITEM"), 2);
        } else {
            QCOMPARE(count("select AMOUNT from ITEM where CD = 2"), 2500);
        }
        // After the repeated write succeeds, no step is left marked as interrupted.
        QVERIFY(!ds.hasInterruptedStep());
    }

    void aLaterOperationForgetsTheFailedStep()
    {
        test::ScriptedDialogs dialogs;
        ClientDataSet ds("ClientDataSet1");
        ds.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        addRow(ds, 1, "a");
        addRow(ds, 2, "b");
        addRow(ds, 3, "c");
        bool fail = true;
        ds.afterDelete = [&](ClientDataSet&) {
            // std::exchange returns the old flag and clears it, so the hook throws only on its
            // first call after fail is set.
            if (std::exchange(fail, false))
                throw TsubomiError("書き込めません。");
        };
        ds.moveTo(0);
        dialogs.expectDialog(DialogButton::Retry);
        DataSetDelete(ds);
        // The retried delete of CD 1 runs the hook again, which no longer throws, and the row is
        // gone.
        QCOMPARE(column(ds, "CD"), (QStringList{"2", "3"}));
        // A later operation forgets the failed step: its own retry is its own.
        fail = true;
        ds.moveTo(0);
        dialogs.expectDialog(DialogButton::Abort);
        // The second failure is answered with Abort, which raises SilentAbort; the deleted row CD
        // 2 is still gone from memory, leaving only 3.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, DataSetDelete(ds));
        QCOMPARE(column(ds, "CD"), (QStringList{"3"}));
        ds.moveTo(0);
        QVERIFY(!ds.hasInterruptedStep());
    }

    void aCloneKeepsItsOwnFieldsAndFollowsTheReopenedSource()
    {
        ClientDataSet names("BunruiSQL"), otherNames("KamokuSQL");
        names.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        otherNames.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        addRow(names, 1, "分類一");
        addRow(otherNames, 1, "科目一");
        Field lookup;
        lookup.name = "Meisyomei";
        lookup.kind = FieldKind::Lookup;
        lookup.type = FieldType::String;
        lookup.keyFields = "CD";
        lookup.lookupKeyFields = "CD";
        lookup.lookupResultField = "MEISYO";

        Connection c;
        c.setDatabase(m_db);
        QueryDataSet q("SQLDataSet1", c, "select * from ITEM order by CD");
        DataSetProvider p("DataSetProvider1", q);
        ClientDataSet ds("ClientDataSet1");
        lookup.lookupDataSet = &names;
        // The field is added to the source while its lookup data set is names; changing lookup
        // afterwards does not change the source's field, as the source still shows 分類一.
        ds.addField(lookup);
        openThrough(p, ds);

        ClientDataSet clone("KamokuClone");
        lookup.lookupDataSet = &otherNames;
        clone.addField(lookup);
        Field doubled;
        doubled.name = "DOUBLED";
        doubled.kind = FieldKind::Calculated;
        doubled.type = FieldType::Integer;
        doubled.compute = [](const DataSet& d, int row) { return d.valueAt(row, "AMOUNT").toInt() * 2; };
        clone.addField(doubled);
        // Fields and formats defined on the clone before cloneCursor are kept as the clone's own.
        clone.defineField("AMOUNT").displayFormat = "#,##0";
        clone.cloneCursor(ds);
        QCOMPARE(ds.value("Meisyomei").toString(), QStringLiteral("分類一"));
        QCOMPARE(clone.value("Meisyomei").toString(), QStringLiteral("科目一"));
        QCOMPARE(clone.value("DOUBLED").toInt(), 2000);
        QCOMPARE(clone.displayText(clone.requireField("AMOUNT")), QStringLiteral("1,000"));
        // The clone's computed field is not added to the source.
        QCOMPARE(ds.fieldIndex("DOUBLED"), -1);

        // Closed with its source, the clone refuses use; reopened, it shows the new rows.
        c.execute("insert into ITEM values (4, '補助金', 4000)");
        ds.close();
        QVERIFY(!clone.isActive());
        // While its source is closed, the clone is inactive and refuses to move.
        QVERIFY_THROWS_EXCEPTION(TsubomiError, clone.next());
        ds.open();
        QVERIFY(clone.isActive());
        // Reopening the source fetches four rows, and the clone follows without being cloned
        // again.
        QCOMPARE(column(clone, "CD"), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(clone.value("Meisyomei").toString(), QStringLiteral("科目一"));
        QVERIFY(clone.locate({"CD"}, {4}));
        // Computed from the fetched amount: 4000 × 2 = 8000.
        QCOMPARE(clone.value("DOUBLED").toInt(), 8000);
        // Still the same rows: a change through the clone is a change of the source.
        clone.edit();
        clone.setValue("AMOUNT", 4500);
        clone.post();
        QVERIFY(ds.locate({"CD"}, {4}));
        QCOMPARE(ds.value("AMOUNT").toInt(), 4500);
    }

    void cursorsFollowEachOthersChangesRowByRow()
    {
        ClientDataSet ds("ClientDataSet1");
        ds.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        for (int i = 1; i <= 6; ++i)
            addRow(ds, i * 10, QString("r%1").arg(i));
        ClientDataSet sorted("SortedClone");
        sorted.cloneCursor(ds);
        // Ordered by name: r1 to r6, which is CD 10 to 60.
        sorted.setIndexFieldNames("MEISYO");
        QVERIFY(sorted.locate({"CD"}, {30}));
        Recorder seen(sorted);
        using C = DataSet::Observer::Change;

        // A row whose key changes moves; the cursor stays on its own row.
        QVERIFY(ds.locate({"CD"}, {10}));
        ds.edit();
        ds.setValue("MEISYO", "r9");
        ds.post();
        // The new name r9 sorts last, so CD 10 moves to the end while the cursor stays on CD 30.
        QCOMPARE(column(sorted, "CD"), (QStringList{"20", "30", "40", "50", "60", "10"}));
        QCOMPARE(sorted.value("CD").toInt(), 30);
        QCOMPARE(seen.count(C::RowMoved), 1);
        // Each change is sent as one row notice, never as a reset of all rows or of the layout.
        QCOMPARE(seen.count(C::Rows) + seen.count(C::Layout), 0);

        // A row added elsewhere appears in its place.
        addRow(ds, 70, "r35");
        // The name r35 sorts between r3 and r4.
        QCOMPARE(column(sorted, "CD"), (QStringList{"20", "30", "70", "40", "50", "60", "10"}));
        QCOMPARE(seen.count(C::RowInserted), 1);
        QCOMPARE(sorted.value("CD").toInt(), 30);

        // The row under the cursor goes: the cursor moves to the row that followed it.
        QVERIFY(ds.locate({"CD"}, {30}));
        ds.deleteRecord();
        // CD 30, under the sorted cursor, is deleted, and that cursor moves to the row that
        // followed it, CD 70.
        QCOMPARE(sorted.value("CD").toInt(), 70);
        QCOMPARE(seen.count(C::RowRemoved), 1);
        QCOMPARE(seen.count(C::Rows) + seen.count(C::Layout), 0);

        // The row being edited through one cursor is deleted through another.
        QVERIFY(sorted.locate({"CD"}, {40}));
        sorted.edit();
        sorted.setValue("MEISYO", "x");
        QVERIFY(ds.locate({"CD"}, {40}));
        ds.deleteRecord();
        // The edit through the sorted cursor is dropped once its row is deleted elsewhere, and
        // that cursor returns to browsing.
        QCOMPARE(sorted.state(), DataSet::State::Browse);
        QVERIFY(!sorted.locate({"CD"}, {40}));
    }

    void viewsStayInStepWithTheirFilterAndOrder()
    {
        // Random posts, inserts, deletes and cancels through four cursors; after each step every
        // view equals a view made afresh with the same filter and order.
        ClientDataSet ds("ClientDataSet1");
        ds.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        for (int i = 0; i < 20; ++i)
            addRow(ds, i, QString("n%1").arg(i % 7));
        ClientDataSet byName("ByName"), even("Even"), evenByName("EvenByName");
        byName.cloneCursor(ds);
        byName.setIndexFieldNames("MEISYO");
        even.cloneCursor(ds);
        even.setFilter(keepsEven);
        evenByName.cloneCursor(ds);
        evenByName.setIndexFieldNames("MEISYO;CD");
        evenByName.setFilter(keepsEven);
        ClientDataSet* cursors[] = {&ds, &byName, &even, &evenByName};
        // A fixed seed repeats the same 400 steps on every run.
        QRandomGenerator rng(20261215);
        int nextCode = 100;
        for (int step = 0; step < 400; ++step) {
            ClientDataSet& d = *cursors[rng.bounded(4)];
            if (d.isEmpty()) {
                // An empty view gets an even code and the name n0, so that the new row shows in
                // every view, including the filtered ones.
                d.append();
                d.setValue("CD", nextCode++ * 2);
                d.setValue("MEISYO", "n0");
                d.post();
                continue;
            }
            d.moveTo(rng.bounded(d.recordCount()));
            // Five outcomes: 0 and 1 edit, 2 inserts or appends, 3 deletes, and 4 moves to the
            // next row.
            switch (rng.bounded(5)) {
            case 0:
            case 1:
                d.edit();
                if (rng.bounded(2))
                    d.setValue("CD", static_cast<int>(rng.bounded(60)));
                d.setValue("MEISYO", QString("n%1").arg(rng.bounded(9)));
                // One edit in six is cancelled rather than posted.
                if (rng.bounded(6) == 0)
                    d.cancel();
                else
                    d.post();
                break;
            case 2:
                rng.bounded(2) ? d.insert() : d.append();
                d.setValue("CD", nextCode++);
                d.setValue("MEISYO", QString("n%1").arg(rng.bounded(9)));
                d.post();
                break;
            case 3: d.deleteRecord(); break;
            default: d.next(); break;
            }
            // Each view is compared with a fresh clone built with the same filter and order, and
            // its cursor must lie inside its rows whenever it has any.
            for (ClientDataSet* v : cursors) {
                ClientDataSet fresh("Fresh");
                fresh.cloneCursor(ds);
                if (v == &even || v == &evenByName)
                    fresh.setFilter(keepsEven);
                if (v == &byName)
                    fresh.setIndexFieldNames("MEISYO");
                if (v == &evenByName)
                    fresh.setIndexFieldNames("MEISYO;CD");
                QCOMPARE(column(*v, "CD"), column(fresh, "CD"));
                QVERIFY(v->recordCount() == 0 || (v->recNo() >= 0 && v->recNo() < v->recordCount()));
            }
        }
    }

    void findingAndDetachedWalksMoveTheCursorOnce()
    {
        ClientDataSet ds("ClientDataSet1");
        ds.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        for (int i = 1; i <= 50; ++i)
            addRow(ds, i, QString("r%1").arg(i));
        ds.first();
        // The recorder starts after first(), so that move is not counted.
        Recorder seen(ds);
        using C = DataSet::Observer::Change;
        ds.findFilter = [](const DataSet& d) { return d.value("CD").toInt() == 40; };
        QVERIFY(ds.findFirst());
        QCOMPARE(ds.value("CD").toInt(), 40);
        // findFirst jumps straight to CD 40 with a single cursor notice.
        QCOMPARE(seen.count(C::Cursor), 1);
        ds.findFilter = [](const DataSet& d) { return d.value("CD").toInt() == 99; };
        QVERIFY(!ds.findFirst());
        // A failed search leaves the cursor on 40 and sends nothing.
        QCOMPARE(ds.value("CD").toInt(), 40);
        QCOMPARE(seen.count(C::Cursor), 1);

        seen.notices.clear();
        int sum = 0;
        {
            // While detached, the walk sends no notices; when the guard ends, one Cursor notice
            // follows.
            DetachControls quiet(ds);
            for (ds.first(); !ds.eof(); ds.next())
                sum += ds.value("CD").toInt();
            QVERIFY(seen.notices.isEmpty());
        }
        // The walk visits each of the 50 rows once: 1 + 2 + … + 50 = 1275.
        QCOMPARE(sum, 50 * 51 / 2);
        QCOMPARE(seen.notices, QVector<C>{C::Cursor});
        seen.notices.clear();
        {
            DetachControls quiet(ds);
            ds.first();
            ds.deleteRecord();
        }
        // A delete while detached is reported as one Rows notice when the guard ends.
        QCOMPARE(seen.notices, QVector<C>{C::Rows});
    }

    void aRowDeletedElsewhereIsAConflict()
    {
        Connection c;
        c.setDatabase(m_db);
        QueryDataSet q("SQLDataSet1", c, "select * from ITEM order by CD");
        DataSetProvider p("DataSetProvider1", q);
        ClientDataSet ds("ClientDataSet1");
        ds.setProvider(&p);
        ds.open();
        // The row is deleted in the table after the fetch, and the in-memory edit of CD 1 then
        // finds nothing to update.
        c.execute("delete from ITEM where CD = 1");
        ds.edit();
        ds.setValue("MEISYO", "変更");
        ds.post();
        QString reason;
        ds.onReconcileError = [&](ClientDataSet&, const TsubomiError& e, ClientDataSet::UpdateKind) {
            reason = e.message();
            return ClientDataSet::ReconcileAction::Abort;
        };
        QCOMPARE(ds.applyUpdates(0), 1);
        QCOMPARE(reason, QStringLiteral("レコードが見つからないか、他のユーザーによって変更されています。"));
    }
};

// Runs with a core application object only, since no widgets are built.
QTEST_GUILESS_MAIN(TestClientDataSet)
#include "tst_clientdataset.moc"
