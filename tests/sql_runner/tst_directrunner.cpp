/*
 * Tests the direct run of SQL text: SplitDirectStatements, which cuts text into statements,
 * ChangesDatabase, which decides whether a statement is executed, and RunDirectStatements on a
 * real database. init makes a fresh organization database with table T before each test and
 * cleanup deletes the file, so no test sees another's rows. run executes through a connection
 * named SQLConnection1 and returns the printed lines, and rows reads the stored result back
 * through a separate connection. The expected output lists each statement, then "実行 OK" or "SKIP",
 * then a 38-hyphen separator, and at the end a count of executed statements.
 */
#include "foundation/db/Connection.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/Errors.h"
#include "sql_runner/DirectRunner.h"
#include "support/TestSupport.h"

#include <QtTest>

using namespace tsubomi;

// The direct run: its line rule, its keyword test, and statements executed on a real database.
class TestDirectRunner : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_db;

    // The connection lives only for this call; a test may point m_db elsewhere before calling it,
    // as aConnectFailureEndsTheRun does.
    QStringList run(const QString& text)
    {
        Connection c(QStringLiteral("SQLConnection1"));
        c.setDatabase(m_db);
        // The lambda is called for each statement the runner decides to execute and runs its text
        // unchanged.
        return RunDirectStatements(text, [&](const QString& sql) { ExecuteStatementAsTyped(c, sql); }).lines;
    }

    // Reads through a connection of its own opened after run's connection is gone, so only what
    // the run left in the database is seen.
    QVector<Row> rows(const QString& sql)
    {
        Connection c;
        c.setDatabase(m_db);
        Statement s(c, sql);
        return s.query().rows;
    }

    // The line printed after each statement that did not fail.
    static QString separator() { return QString(38, '-'); }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        m_db = test::makeOrganizationDatabase(m_dir.path(), "北町会");
        Connection c;
        c.setDatabase(m_db);
        // NAME uses UNICODE_FSS so that Japanese text can be stored and read back.
        c.execute("create table T (ID integer, NAME varchar(20) character set UNICODE_FSS)");
    }

    void cleanup() { QFile::remove(m_db); }

    void lineRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("statements");
        // A statement ends at a line whose last non-blank character is ";"; trailing blanks, CR LF
        // and empty lines are dropped, and a final statement without ";" is still returned.
        QTest::newRow("one per line") << "select 1 from rdb$database;\nselect 2 from rdb$database;"
                                      << QStringList{"select 1 from rdb$database;", "select 2 from rdb$database;"};
        QTest::newRow("over lines, blanks and empty lines dropped")
            << "insert into T\r\n\r\n   values (1, 'a')  \t\r\n;\r\n\r\n"
            << QStringList{"insert into T\n   values (1, 'a')\n;"};
        // The ";" in the middle of the line does not end the statement, so both halves travel as
        // one.
        QTest::newRow("a ; inside a line does not end it") << "insert into T values (1, ';'); select 1\nfrom rdb$database;"
                                                           << QStringList{"insert into T values (1, ';'); select 1\nfrom rdb$database;"};
        QTest::newRow("the last statement without ;") << "delete from T;\nupdate T set ID = 2"
                                                      << QStringList{"delete from T;", "update T set ID = 2"};
        // Text with nothing but blanks yields no statements at all.
        QTest::newRow("blank text") << " \n\t\n" << QStringList{};
        // The trailing control character is dropped along with the blank text.
        QTest::newRow("control characters at the end") << "commit;\x1a\n" << QStringList{"commit;"};
    }

    void lineRule()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, statements);
        QCOMPARE(SplitDirectStatements(text), statements);
    }

    // The test is a case-insensitive search for insert, update, delete, create, alter or drop
    // anywhere in the text, so a literal or a column name such as CREATED_AT is enough; full-width
    // letters do not match, and select and commit alone are skipped.
    void keywordTest_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("executed");
        QTest::newRow("select") << "select * from KANRI;" << false;
        QTest::newRow("commit") << "COMMIT;" << false;
        QTest::newRow("insert in lower case") << "insert into T values (1, 'a');" << true;
        QTest::newRow("Update") << "Update T set ID = 1;" << true;
        QTest::newRow("delete") << "delete from T;" << true;
        QTest::newRow("create") << "create index X on T (ID);" << true;
        QTest::newRow("alter") << "alter table T add X integer;" << true;
        QTest::newRow("drop") << "drop table T;" << true;
        QTest::newRow("inside a literal") << "select 'drop' from rdb$database;" << true;
        QTest::newRow("inside a name") << "select CREATED_AT from T;" << true;
        QTest::newRow("full-width letters") << "select 'ｉｎｓｅｒｔ' from rdb$database;" << false;
    }

    void keywordTest()
    {
        QFETCH(QString, statement);
        QFETCH(bool, executed);
        QCOMPARE(ChangesDatabase(statement), executed);
    }

    // Four statements: the select is listed as SKIP and not counted, so the count is 3; the update
    // spans two lines and is printed line by line.
    void statementsAreExecutedAsTyped()
    {
        const QStringList lines = run("insert into T values (1, 'abc Def');\n"
                                      "update T set NAME = '北町会 kaikei' where ID = 1\n"
                                      ";\n"
                                      "select * from T;\n"
                                      "insert into T values (2, 'x')");
        QCOMPARE(lines, (QStringList{"insert into T values (1, 'abc Def');", "実行 OK", separator(),
                                     "update T set NAME = '北町会 kaikei' where ID = 1", ";", "実行 OK", separator(),
                                     "select * from T;", "SKIP", separator(), "insert into T values (2, 'x')", "実行 OK",
                                     separator(), "実行SQL件数 = 3"}));
        const QVector<Row> stored = rows("select ID, NAME from T order by ID");
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0][1].toString(), QString("北町会 kaikei"));
        QCOMPARE(stored[1][1].toString(), QString("x"));
    }

    void aSingleSelectIsListedAndSkipped()
    {
        QCOMPARE(run("select * from KANRI;"),
                 (QStringList{"select * from KANRI;", "SKIP", separator(), "実行SQL件数 = 0"}));
    }

    // The keyword inside the literal is enough to execute the select; it is counted but prints no
    // rows.
    void aQueryWithAKeywordRuns()
    {
        QCOMPARE(run("select 'DELETE' from rdb$database;"),
                 (QStringList{"select 'DELETE' from rdb$database;", "実行 OK", separator(), "実行SQL件数 = 1"}));
    }

    // The second insert fails on the conversion; after its text only the error follows: no
    // separator, no third statement and no count line.
    void theFirstFailureEndsTheRun()
    {
        const QStringList lines = run("insert into T values (1, 'first');\n"
                                      "insert into T values ('not a number', 'second');\n"
                                      "insert into T values (3, 'third');\n");
        QCOMPARE(lines.mid(0, 4), (QStringList{"insert into T values (1, 'first');", "実行 OK", separator(),
                                               "insert into T values ('not a number', 'second');"}));
        // The message text depends on the engine, so only its conversion error part is checked.
        QVERIFY(lines.size() > 4);
        const QString message = lines.mid(4).join('\n');
        QVERIFY2(message.contains("conversion error"), qPrintable(message));
        QVERIFY(!message.contains(separator()) && !message.contains("third") && !message.contains("実行SQL件数"));
        // What ran before the failure stays committed.
        const QVector<Row> stored = rows("select NAME from T");
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0][0].toString(), QString("first"));
    }

    void parameterMarksAreNotRewritten()
    {
        // The program's own statements take ":Name" parameters; the runner hands the text over
        // unchanged: the engine reads ":NAME" itself (as a column), where the program would have
        // asked for a value.
        const QStringList lines = run("update T set NAME = :NAME where ID = 1;");
        QCOMPARE(lines.first(), QString("update T set NAME = :NAME where ID = 1;"));
        QVERIFY2(lines.mid(1).join('\n').contains("Column unknown"), qPrintable(lines.join('\n')));
    }

    // The table created by the first statement is already usable by the insert that follows in the
    // same run.
    void ddlRunsAndCommits()
    {
        QCOMPARE(run("create table U (ID integer);\ninsert into U values (7);").last(), QString("実行SQL件数 = 2"));
        // value() returns defaults when no row comes back, so a missing row fails the comparison
        // with 0 instead of crashing.
        QCOMPARE(rows("select ID from U").value(0).value(0).toInt(), 7);
    }

    // The folder in the path does not exist: the first statement is printed, then an error, and
    // nothing is reported as executed.
    void aConnectFailureEndsTheRun()
    {
        m_db = m_dir.path() + "/無い/TSUBOMI.FDB";
        const QStringList lines = run("delete from T;\ndelete from T;");
        QCOMPARE(lines.first(), QString("delete from T;"));
        QVERIFY(lines.size() > 1);
        QVERIFY(!lines.join('\n').contains("実行 OK"));
    }
};

QTEST_GUILESS_MAIN(TestDirectRunner)
#include "tst_directrunner.moc"
