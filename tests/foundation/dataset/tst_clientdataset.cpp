#include "foundation/dataset/ClientDataSet.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/Connection.h"
#include "foundation/db/FbApi.h"
#include "foundation/db/SqlScript.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/Errors.h"
#include "support/TestSupport.h"

#include <QtTest>

using namespace tsubomi;

namespace {

Field field(const char* name, FieldType type, int size = 0, bool required = false)
{
    Field f;
    f.name = QLatin1String(name);
    f.type = type;
    f.size = size;
    f.required = required;
    return f;
}

QStringList column(DataSet& ds, const QString& name)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.displayTextAt(r, ds.requireField(name));
    return out;
}

void addRow(ClientDataSet& ds, int cd, const QString& name)
{
    ds.append();
    ds.setValue("CD", cd);
    ds.setValue("MEISYO", name);
    ds.post();
}

} // namespace

class TestClientDataSet : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_db;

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
        m_db = m_dir.path() + "/T.FDB";
        Connection::createDatabase(m_db);
        Connection c;
        c.setDatabase(m_db);
        runSqlScript(c, "create table ITEM (CD integer not null primary key, MEISYO varchar(10) character set UNICODE_FSS,"
                        " AMOUNT integer);\n");
    }

    void init()
    {
        Connection c;
        c.setDatabase(m_db);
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
        amount.minValue = -999999999;
        amount.maxValue = 999999999;
        Field name = field("MEISYO", FieldType::String, 5);
        name.displayLabel = "名称";
        ds.createDataSet({field("CD", FieldType::Integer, 0, true), name, amount});
        QCOMPARE(ds.state(), DataSet::State::Browse);
        QVERIFY(ds.isEmpty());

        ds.append();
        QCOMPARE(ds.state(), DataSet::State::Insert);
        QCOMPARE(ds.recordCount(), 1);
        ds.setText("AMOUNT", "-1234567");
        QCOMPARE(ds.displayText(ds.requireField("AMOUNT")), QStringLiteral("-1,234,567"));
        QCOMPARE(ds.editText(ds.requireField("AMOUNT")), QStringLiteral("-1234567"));
        // A required field left empty refuses the post and the row stays in editing.
        try {
            ds.post();
            QFAIL("posted without CD");
        } catch (const TsubomiError& e) {
            QCOMPARE(e.message(), QStringLiteral("CDを入力してください。"));
        }
        QCOMPARE(ds.state(), DataSet::State::Insert);
        ds.setValue("CD", 1);
        ds.post();
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(ds.value("AMOUNT").toInt(), -1234567);

        ds.edit();
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ds.setText("AMOUNT", "1000000000")); // out of range
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ds.setText("AMOUNT", "12a"));
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ds.setValue("MEISYO", "あいうえおか")); // six characters
        ds.setValue("MEISYO", "あいうえお");
        ds.setText("AMOUNT", "");
        QVERIFY(ds.value("AMOUNT").isNull());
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
    }

    void zeroShownBlankAndFormats()
    {
        QFETCH(QString, pattern);
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(formatNumber(value, pattern), text);
        ClientDataSet ds("ds");
        Field f = field("N", FieldType::Integer);
        f.blankZero = true;
        f.displayFormat = pattern;
        ds.createDataSet({f});
        ds.append();
        ds.setValue("N", value);
        ds.post();
        QCOMPARE(ds.displayText(0), value == 0 ? QString() : text);
    }

    void eventsRunInOrder()
    {
        ClientDataSet ds("ds");
        ds.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        QStringList calls;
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
        ds.fieldDef("MEISYO").onSetText = [&](DataSet& d, const QString& t) { d.setValue("MEISYO", t.trimmed()); };

        ds.append();
        QVERIFY(!ds.isModified()); // defaults are not the user's changes
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ds.post());
        ds.setText("MEISYO", "  会費 ");
        QCOMPARE(ds.value("MEISYO").toString(), QStringLiteral("会費"));
        QVERIFY(ds.isModified());
        ds.post();
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ds.deleteRecord());
        QCOMPARE(ds.recordCount(), 1);
        ds.append();
        ds.cancel();
        QCOMPARE(ds.recordCount(), 1);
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
        clone.cloneCursor(ds);
        clone.setIndexFieldNames("CD");
        QCOMPARE(column(clone, "CD"), (QStringList{"1", "2", "3"}));
        QCOMPARE(column(ds, "CD"), (QStringList{"3", "1", "2"}));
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
        QVERIFY(ds.locate({"CD"}, {3}));
        QCOMPARE(ds.value("MEISYO").toString(), QStringLiteral("変更"));

        // The row being inserted or edited through one cursor is not seen by the other until it is
        // posted, so a duplicate check through the clone finds only other rows.
        ds.append();
        ds.setValue("CD", 2);
        QCOMPARE(clone.recordCount(), 2);
        QVERIFY(clone.locate({"CD"}, {2}));
        ds.setValue("CD", 4);
        ds.post();
        QCOMPARE(column(clone, "CD"), (QStringList{"2", "3", "4"}));
        ds.edit();
        ds.setValue("CD", 9);
        QVERIFY(clone.locate({"CD"}, {4}));
        QVERIFY(!clone.locate({"CD"}, {9}));
        ds.cancel();

        // Deleting through the source takes the row from the clone too.
        QVERIFY(ds.locate({"CD"}, {2}));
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
        lookup.lookupDataSet = &kubun;
        lookup.keyFields = "SYUSI_KUBUN";
        lookup.lookupKeyFields = "CD";
        lookup.lookupResultField = "MEISYO";
        Field twice;
        twice.name = "TWICE";
        twice.kind = FieldKind::Calculated;
        twice.type = FieldType::Integer;
        twice.compute = [](const DataSet& d, int row) { return d.valueAt(row, "SYUSI_KUBUN").toInt() * 2; };
        ds.createDataSet({field("CD", FieldType::Integer), field("SYUSI_KUBUN", FieldType::Integer)});
        ds.addField(lookup);
        ds.addField(twice);
        ds.append();
        ds.setValue("CD", 10);
        ds.setValue("SyusiKubunmei", "支出"); // picking the name stores its code
        QCOMPARE(ds.value("SYUSI_KUBUN").toInt(), 2);
        ds.post();
        QCOMPARE(ds.value("SyusiKubunmei").toString(), QStringLiteral("支出"));
        QCOMPARE(ds.value("TWICE").toInt(), 4);
        ds.edit();
        ds.setValue("SYUSI_KUBUN", 3);
        QVERIFY(ds.value("SyusiKubunmei").isNull());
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
        QVERIFY(!c.isConnected()); // fetched and let go
        QCOMPARE(ds.recordCount(), 3);
        QCOMPARE(ds.fields()[1].size, 10);

        ds.moveTo(0);
        ds.edit();
        ds.setValue("MEISYO", "年会費");
        ds.post();
        ds.moveTo(1);
        ds.deleteRecord();
        addRow(ds, 4, "補助金");
        // A key changed in memory is written by its old value.
        QVERIFY(ds.locate({"CD"}, {3}));
        ds.edit();
        ds.setValue("CD", 30);
        ds.post();
        QCOMPARE(ds.changeCount(), 4);
        QCOMPARE(ds.applyUpdates(0), 0);
        QCOMPARE(ds.changeCount(), 0);
        QVERIFY(!c.isConnected());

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
        addRow(ds, 1, "重複"); // the key exists in the table
        addRow(ds, 6, "後");
        QCOMPARE(ds.applyUpdates(0), 1);
        QCOMPARE(reported.size(), 1);
        QVERIFY(reported.first().startsWith("0:"));
        QVERIFY(reported.first().contains("PRIMARY", Qt::CaseInsensitive));
        // Nothing of the pass reached the database; every change is still pending.
        QCOMPARE(ds.changeCount(), 3);
        QCOMPARE(count("select count(*) from ITEM where CD in (5, 6)"), 0);

        // Correct the rejected row and write again.
        QVERIFY(ds.locate({"CD"}, {1}));
        while (ds.value("MEISYO").toString() != "重複")
            ds.next();
        ds.edit();
        ds.setValue("CD", 7);
        ds.post();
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
            other.execute("update ITEM set AMOUNT = AMOUNT where CD = 1");
            QCOMPARE(ds.applyUpdates(0), 1);
            QVERIFY(!reason.isEmpty());
            QCOMPARE(ds.changeCount(), 1);
        } // the other transaction ends
        QCOMPARE(ds.applyUpdates(0), 0);
        QCOMPARE(count("select AMOUNT from ITEM where CD = 1"), 1500);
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

QTEST_GUILESS_MAIN(TestClientDataSet)
#include "tst_clientdataset.moc"
