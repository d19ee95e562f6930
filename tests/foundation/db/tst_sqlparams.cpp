/*
 * Checks SQL text handling without any database or application object. parseSql turns named
 * parameters into "?" and reports the distinct names plus, for each "?", the index of its name.
 * Params matches names without regard to case and keeps values when its name list is replaced.
 * splitSqlScript cuts a script into statements at semicolons that are outside literals and
 * comments.
 */
#include "foundation/db/SqlParams.h"
#include "foundation/db/SqlScript.h"

#include <QtTest>

using namespace tsubomi;

class TestSqlParams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the input, the rewritten text, the distinct names in first-seen order, and
    // for each "?" in order the index of its name in names.
    void rewritesNamedParameters_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QVector<int>>("positions");

        QTest::newRow("plain") << "select * from T where A = :A" << "select * from T where A = ?"
                               << QStringList{"A"} << QVector<int>{0};
        // Three spellings of one name give three placeholders, one name kept as first written
        // ("Nendo"), and positions 0, 0, 0.
        QTest::newRow("repeated, any case") << "update T set X = :Nendo where Y = :NENDO or Z = :nendo"
                                            << "update T set X = ? where Y = ? or Z = ?" << QStringList{"Nendo"}
                                            << QVector<int>{0, 0, 0};
        // Line breaks are kept as written, and the two names give positions 0 and 1.
        QTest::newRow("two names") << "delete from W_YOSAN\r\nwhere\r\n (CPU_NAME= :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)"
                                   << "delete from W_YOSAN\r\nwhere\r\n (CPU_NAME= ?)\r\n and\r\n (JIKOKU = ?)"
                                   << QStringList{"CPU_NAME", "JIKOKU"} << QVector<int>{0, 1};
        QTest::newRow("literal") << "select ':A' || :B from T" << "select ':A' || ? from T" << QStringList{"B"}
                                 << QVector<int>{0};
        // The doubled quote stays inside the literal, so ':A' is text and only :B becomes a
        // parameter.
        QTest::newRow("doubled quote") << "select 'it''s :A' from T where B = :B"
                                       << "select 'it''s :A' from T where B = ?" << QStringList{"B"} << QVector<int>{0};
        // A colon inside a double-quoted identifier is not a parameter.
        QTest::newRow("quoted identifier") << "select \"A:B\" from T" << "select \"A:B\" from T" << QStringList{}
                                           << QVector<int>{};
        QTest::newRow("line comment") << "select 1 -- :A\nfrom T where X = :X" << "select 1 -- :A\nfrom T where X = ?"
                                      << QStringList{"X"} << QVector<int>{0};
        QTest::newRow("block comment") << "select /* :A */ 1 from T" << "select /* :A */ 1 from T" << QStringList{}
                                       << QVector<int>{};
        // The trailing ";" and the spaces and newline around it are dropped from the text.
        QTest::newRow("trailing semicolon") << "select 1 from T ;  \n" << "select 1 from T" << QStringList{}
                                            << QVector<int>{};
        // Digits and underscores belong to the name; P_1 and p_1 count as one name, seen twice.
        QTest::newRow("digits and underscores") << "select :P_1, :p_1 from T" << "select ?, ? from T"
                                                << QStringList{"P_1"} << QVector<int>{0, 0};
        // An execute block comes back unchanged, and its :x is not taken for a parameter.
        QTest::newRow("procedural block untouched")
            << "execute block as declare x int; begin x = 1; :x = 2; end" << "execute block as declare x int; begin x = 1; :x = 2; end"
            << QStringList{} << QVector<int>{};
    }

    void rewritesNamedParameters()
    {
        QFETCH(QString, sql);
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QVector<int>, positions);
        const ParsedSql p = parseSql(sql);
        QCOMPARE(p.text, text);
        QCOMPARE(p.names, names);
        QCOMPARE(p.positions, positions);
    }

    void paramsMatchWithoutCaseAndKeepValuesAcrossTextChanges()
    {
        Params p;
        p.setNames({QStringLiteral("Nendo"), QStringLiteral("KAIKEI_KUBUN")});
        p.setValue(QStringLiteral("NENDO"), 2024);
        p.setValue(QStringLiteral("kaikei_kubun"), 1);
        QCOMPARE(p.value(QStringLiteral("nendo")).toInt(), 2024);
        // After the names change, NENDO keeps 2024 though its spelling differs, and the new JIKOKU
        // starts out null.
        p.setNames({QStringLiteral("NENDO"), QStringLiteral("JIKOKU")});
        QCOMPARE(p.value(QStringLiteral("Nendo")).toInt(), 2024);
        QVERIFY(p.value(QStringLiteral("JIKOKU")).isNull());
        // Setting a name that is not in the list throws, rather than adding the name.
        QVERIFY_THROWS_EXCEPTION(std::exception, p.setValue(QStringLiteral("NOPE"), 1));
    }

    void splitsScripts()
    {
        // Semicolons sit in a line comment, a block comment and two literals, one of them with a
        // doubled quote; only the three statement ends may split the script.
        const QString script = QStringLiteral("-- heading; with a semicolon\n"
                                              "create table A (X varchar(5));\n"
                                              "insert into A values ('a;b');\n"
                                              "/* a comment; */\n"
                                              "insert into A values ('c''d;');\n"
                                              "   \n-- trailing comment\n");
        const QStringList parts = splitSqlScript(script);
        // The trailing blank line and comment produce no statement, so three statements are left.
        QCOMPARE(parts.size(), 3);
        // endsWith is used because the heading comment may stay attached to the first statement,
        // and the block comment to the third.
        QVERIFY(parts[0].endsWith(QStringLiteral("create table A (X varchar(5))")));
        QCOMPARE(parts[1], QStringLiteral("insert into A values ('a;b')"));
        QVERIFY(parts[2].endsWith(QStringLiteral("insert into A values ('c''d;')")));
    }
};

QTEST_APPLESS_MAIN(TestSqlParams)
#include "tst_sqlparams.moc"
