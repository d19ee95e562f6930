/*
 * Tests the contents of the template and sample databases through Connection and Statement. The
 * source databases are never opened directly: each test opens a copy made by
 * test::makeOrganizationDatabase under one temporary folder. initTestCase prepares the process and
 * makes one template copy that every reservedRows row reads. The helpers return all rows of a
 * query, or the first column of the first row as an int.
 */
#include "foundation/db/Connection.h"
#include "foundation/db/Statement.h"
#include "support/TestSupport.h"

#include <QtTest>

using namespace tsubomi;

class TestSchema : public QObject
{
    Q_OBJECT

private:
    // Holds every copy for the whole run.
    QTemporaryDir m_dir;
    // Path of the single template copy made in initTestCase and shared by reservedRows.
    QString m_template;

    static QVector<Row> rows(Connection& c, const QString& sql)
    {
        Statement s(c, sql);
        return s.query().rows;
    }

    // The outer value(0) gives a default-constructed Row when the query returns no rows, instead
    // of indexing out of range.
    static int count(Connection& c, const QString& sql) { return rows(c, sql).value(0).value(0).toInt(); }

    QString copyOf(const QString& source, const QString& name)
    {
        return test::makeOrganizationDatabase(m_dir.path(), name, source);
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::prepareProcess();
        m_template = copyOf(test::templateDatabase(), QStringLiteral("reserved"));
    }

    void templateHoldsEveryTableAtTheCurrentVersion()
    {
        Connection c;
        c.setDatabase(copyOf(test::templateDatabase(), QStringLiteral("template")));
        // The list is compared exactly and in order, so adding, renaming or dropping a template
        // table must update it.
        QCOMPARE(c.userTables(),
                 (QStringList{"AITE", "BUNRUI", "CYUKAN_KESSAN", "CYUKAN_KESSAN_NENDO", "GENKIN_ZAN", "HYOUJI_KUBUN",
                              "KAIKEI_KUBUN", "KAMOKU", "KANRI", "KESSAN", "KURIKOSI", "MEISAI", "MEISAI_KOUSIN", "NENDO", "SYUSI_KUBUN",
                              "TEKIYO", "W_KESSAN", "W_MEISAI", "W_YOSAN", "YOSAN"}));
        // A new organization has a single KANRI row whose NENDO is still null.
        const auto kanri = rows(c, "select KY, DB_VERSION, NENDO from KANRI");
        QCOMPARE(kanri.size(), 1);
        QCOMPARE(kanri[0][0].toInt(), 1);
        QCOMPARE(kanri[0][1].toString(), QStringLiteral("1.0.3.0"));
        QVERIFY(kanri[0][2].isNull());
        // Nothing year-bound in a new organization.
        for (const char* t : {"MEISAI", "YOSAN", "KESSAN", "NENDO", "W_MEISAI", "W_YOSAN", "W_KESSAN", "KURIKOSI"})
            QCOMPARE(count(c, QStringLiteral("select count(*) from ") + QLatin1String(t)), 0);
    }

    void reservedRows_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("expected");
        QTest::newRow("general account") << "select count(*) from KAIKEI_KUBUN where CD = 0" << 1;
        QTest::newRow("transfer categories") << "select count(*) from BUNRUI where CD in (30, 60) and SAKUJYO_FUKA = 1" << 2;
        QTest::newRow("fixed items") << "select count(*) from KAMOKU where CD in (100, 3000, 6000, 7000, 8000) and SAKUJYO_FUKA = 1" << 5;
        // Integer division ties each transfer KAMOKU to its BUNRUI: 3000 / 100 = 30 and 6000 / 100
        // = 60, the two rows checked just above.
        QTest::newRow("transfer items in transfer categories")
            << "select count(*) from KAMOKU where CD in (3000, 6000) and BUNRUI = CD / 100" << 2;
        QTest::newRow("income/expense sides") << "select count(*) from SYUSI_KUBUN where CD in (1, 2)" << 2;
        QTest::newRow("statement classes")
            << "select count(*) from HYOUJI_KUBUN where (CD = 0 and MEISYO = '集計しない') or (CD = 1 and MEISYO = '集計する')" << 2;
        QTest::newRow("every item in a category")
            << "select count(*) from KAMOKU k where not exists (select 1 from BUNRUI b where b.CD = k.BUNRUI)" << 0;
        // Reads the Firebird system tables to check that IX_AITE_1 on AITE has FURIGANA first and
        // MEISYO second. Each matching segment counts once, so 2 means both are in place.
        QTest::newRow("counterparty index")
            << "select count(*) from rdb$index_segments s join rdb$indices i on i.rdb$index_name = s.rdb$index_name "
               "where i.rdb$index_name = 'IX_AITE_1' and i.rdb$relation_name = 'AITE' and "
               "((s.rdb$field_name = 'FURIGANA' and s.rdb$field_position = 0) or "
               "(s.rdb$field_name = 'MEISYO' and s.rdb$field_position = 1))" << 2;
    }

    void reservedRows()
    {
        QFETCH(QString, sql);
        QFETCH(int, expected);
        Connection c;
        c.setDatabase(m_template);
        QCOMPARE(count(c, sql), expected);
    }

    void sampleLooksLikeARealYear()
    {
        Connection c;
        c.setDatabase(copyOf(test::sampleDatabase(), QStringLiteral("sample")));
        QCOMPARE(rows(c, "select DANTAIMEI, DB_VERSION from KANRI where (KY = 1)")[0][0].toString(),
                 QStringLiteral("○○○○自治会"));
        // Lower bounds rather than exact counts keep these checks passing if the sample gains
        // rows.
        QVERIFY(count(c, "select count(*) from MEISAI") >= 300);
        QVERIFY(count(c, "select count(*) from NENDO") >= 2);
        QVERIFY(count(c, "select count(*) from KAIKEI_KUBUN where CD > 0") >= 1);
        QVERIFY(count(c, "select count(*) from YOSAN") > 0);
        // Transfer pairs: same line number, two divisions, receipt and payment swapped.
        const int pairs = count(c, "select count(*) from MEISAI a join MEISAI b on a.SEQ_NO = b.SEQ_NO "
                                   "and a.KAIKEI_KUBUN < b.KAIKEI_KUBUN");
        // The strict < on KAIKEI_KUBUN counts each pair once. The next query then requires every
        // pair to mirror SYUNYU and SISYUTSU, with coalesce treating null as 0, so a null on one
        // side matches 0 on the other.
        QVERIFY(pairs > 0);
        QCOMPARE(count(c, "select count(*) from MEISAI a join MEISAI b on a.SEQ_NO = b.SEQ_NO "
                          "and a.KAIKEI_KUBUN < b.KAIKEI_KUBUN where coalesce(a.SYUNYU, 0) <> coalesce(b.SISYUTSU, 0) "
                          "or coalesce(a.SISYUTSU, 0) <> coalesce(b.SYUNYU, 0)"),
                 0);
        // Every ledger date lies within its fiscal year.
        QCOMPARE(count(c, "select count(*) from MEISAI m join NENDO n on n.NENDO = m.NENDO "
                          "where m.HIZUKE < n.KISYUBI or m.HIZUKE > n.KIMATSUBI"),
                 0);
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
