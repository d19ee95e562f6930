/*
 * Runs the database layer against real database files made under a temporary folder. It covers
 * statements with named parameters, transactions seen from a second connection, and error messages
 * that put a Japanese sentence before the engine's text. It also covers server-account file
 * checks, connection-string parsing, the shared data-module connection that follows the current
 * organization, and file validation. initTestCase builds the main database once, with table T,
 * view V and a single row whose ID is 1. init then deletes every other row before each test, so
 * tests can insert IDs 2, 3, 10, 20, 21 and 30 without meeting rows left by earlier tests. Several
 * tests also check that a Connection is no longer connected once nothing uses it.
 */
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/FbApi.h"
#include "foundation/db/SqlScript.h"
#include "foundation/db/Statement.h"
#include "foundation/db/Validation.h"
#include "foundation/settings/KyotsuUnit.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tsubomi;

class TestConnection : public QObject
{
    Q_OBJECT

private:
    // Holds the folder for the whole run; every database these tests make lives below it and goes
    // away with it.
    QTemporaryDir m_dir;
    // Full path of the main database built in initTestCase, shared by most tests.
    QString m_db;

    // Makes the database file at name below m_dir and runs script on it through a fresh
    // connection, then returns the full path. The parent folders are made first because name may
    // reach into folders that do not exist yet.
    QString makeDatabase(const QString& name, const QString& script)
    {
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        Connection::createDatabase(path);
        Connection c;
        c.setDatabase(path);
        runSqlScript(c, script);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::prepareProcess();
        QVERIFY(m_dir.isValid());
        // NAME holds 10 characters in a multi-byte set, so characterLimitsAreChecked can tell
        // characters from bytes. View V lets userTables show that views are left out, and row 1 is
        // the one that init keeps.
        m_db = makeDatabase(QStringLiteral("main/TSUBOMI.FDB"),
                            QStringLiteral("create table T (ID integer not null primary key,\n"
                                           "  NAME varchar(10) character set UNICODE_FSS,\n"
                                           "  HIZUKE varchar(8) character set ASCII,\n"
                                           "  AMOUNT integer);\n"
                                           "create view V as select ID from T;\n"
                                           "insert into T values (1, 'いち', '20240401', 100);\n"));
    }

    void init()
    {
        Connection c;
        c.setDatabase(m_db);
        // Row 1 survives every test; the lock-conflict, duplicate-key and named-parameter tests
        // all rely on it.
        c.execute(QStringLiteral("delete from T where ID <> 1"));
    }

    void valuesTravelBothWays()
    {
        Connection c;
        c.setDatabase(m_db);
        // One prepared statement is executed twice with new values, so the parameter values must
        // be replaceable between executions.
        Statement ins(c, QStringLiteral("insert into T (ID, NAME, HIZUKE, AMOUNT) values (:ID, :NAME, :HIZUKE, :AMOUNT)"));
        ins.params().setValue(QStringLiteral("ID"), 2);
        ins.params().setValue(QStringLiteral("NAME"), QStringLiteral("○○○○自治会"));
        ins.params().setValue(QStringLiteral("HIZUKE"), QStringLiteral("20250331"));
        ins.params().setValue(QStringLiteral("AMOUNT"), -999999999);
        QCOMPARE(ins.execute(), 1);
        ins.params().setValue(QStringLiteral("ID"), QStringLiteral("3")); // text into an integer column
        ins.params().setValue(QStringLiteral("NAME"), QVariant());
        ins.params().setValue(QStringLiteral("HIZUKE"), QVariant());
        ins.params().setValue(QStringLiteral("AMOUNT"), qlonglong(5));
        QCOMPARE(ins.execute(), 1);

        Statement sel(c, QStringLiteral("select ID, NAME, HIZUKE, AMOUNT from T where ID >= :Low order by ID"));
        // The placeholder is written :Low but set as "low", so parameter names match without
        // regard to case.
        sel.params().setValue(QStringLiteral("low"), 2);
        const ResultSet rs = sel.query();
        QCOMPARE(rs.rows.size(), 2);
        // An integer column is expected to come back as a plain int, not as a 64-bit value.
        QCOMPARE(rs.rows[0][0].typeId(), QMetaType::Int);
        QCOMPARE(rs.rows[0][1].toString(), QStringLiteral("○○○○自治会"));
        QCOMPARE(rs.rows[0][2].toString(), QStringLiteral("20250331"));
        QCOMPARE(rs.rows[0][3].toInt(), -999999999);
        QCOMPARE(rs.rows[1][0].toInt(), 3);
        QVERIFY(rs.rows[1][1].isNull());
        QVERIFY(rs.rows[1][2].isNull());
        // charLength reports the declared 10 characters, not the bytes the column may occupy.
        QCOMPARE(rs.columns[1].charLength, 10);
        QCOMPARE(rs.columns[1].name, QStringLiteral("NAME"));
        QCOMPARE(rs.columns[1].relation, QStringLiteral("T"));
    }

    void namedParametersAreRewritten()
    {
        Connection c;
        c.setDatabase(m_db);
        // Repeated name, names differing in case, a ":x" inside a literal and in comments, trailing ";".
        Statement s(c, QStringLiteral("select ID, ':notaparam' as LIT from T -- :nor this\n"
                                      "where /* :nor_this */ ID = :Id and AMOUNT = :amount and ID = :ID;  "));
        // Only one name is kept for :Id and :ID, in the spelling first met. The literal and the
        // two comments add no names, and the trailing ";" with its spaces is accepted.
        QCOMPARE(s.params().names(), (QStringList{QStringLiteral("Id"), QStringLiteral("amount")}));
        // Setting "ID" fills both the :Id and the :ID placeholder, and "AMOUNT" fills :amount; row
        // 1 matches with ID 1 and AMOUNT 100.
        s.params().setValue(QStringLiteral("ID"), 1);
        s.params().setValue(QStringLiteral("AMOUNT"), 100);
        const ResultSet rs = s.query();
        QCOMPARE(rs.rows.size(), 1);
        // The quoted ':notaparam' reaches the engine unchanged and comes back as the column value.
        QCOMPARE(rs.rows[0][1].toString(), QStringLiteral(":notaparam"));
    }

    void autoCommitOutsideTransaction()
    {
        Connection a, b;
        a.setDatabase(m_db);
        b.setDatabase(m_db);
        // keepB keeps b in use for the whole test while a, which has no transaction, inserts. The
        // count through b expects the row to be committed already.
        Connection::Use keepB(b);
        a.execute(QStringLiteral("insert into T (ID) values (10)"));
        Statement count(b, QStringLiteral("select count(*) from T where ID = 10"));
        QCOMPARE(count.query().rows[0][0].toInt(), 1);
    }

    void explicitTransactionCommitsOrRollsBackTogether()
    {
        Connection a, b;
        a.setDatabase(m_db);
        b.setDatabase(m_db);
        {
            // The guard's transaction covers both inserts; leaving the block without commit() is
            // expected to roll both back.
            TransactionGuard tx(a);
            a.execute(QStringLiteral("insert into T (ID) values (20)"));
            a.execute(QStringLiteral("insert into T (ID) values (21)"));
            // Read-committed: another connection does not see the rows before the commit.
            Statement count(b, QStringLiteral("select count(*) from T where ID in (20, 21)"));
            QCOMPARE(count.query().rows[0][0].toInt(), 0);
        } // not committed: rolled back
        Statement count(b, QStringLiteral("select count(*) from T where ID in (20, 21)"));
        // The rows are still absent after the guard is gone, so its destruction without commit()
        // undid them.
        QCOMPARE(count.query().rows[0][0].toInt(), 0);
        {
            TransactionGuard tx(a);
            a.execute(QStringLiteral("insert into T (ID) values (20)"));
            tx.commit();
        }
        // The same count statement, run again after commit(), now sees the single row with ID 20.
        QCOMPARE(count.query().rows[0][0].toInt(), 1);
        QVERIFY(!a.isConnected()); // nothing uses it any more
    }

    void lockConflictFailsAtOnce()
    {
        Connection a, b;
        a.setDatabase(m_db);
        b.setDatabase(m_db);
        // tx keeps a's update of row 1 open and uncommitted, so b's update of the same row must
        // fail straight away. If it waited for the lock instead, this test would hang.
        TransactionGuard tx(a);
        a.execute(QStringLiteral("update T set AMOUNT = 1 where ID = 1"));
        try {
            b.execute(QStringLiteral("update T set AMOUNT = 2 where ID = 1"));
            QFAIL("the second update should have met the lock");
        } catch (const DbError& e) {
            QVERIFY2(e.isLockConflict(), qPrintable(e.message()));
            // A Japanese sentence first, the engine's own text after it.
            QVERIFY2(e.message().startsWith(QStringLiteral("他の利用者が同じデータを更新中のため、処理できませんでした。")),
                     qPrintable(e.message()));
            // The sentence and the engine's text are expected to be joined by "\r\n".
            QVERIFY2(e.message().contains(QStringLiteral("\r\ndeadlock")), qPrintable(e.message()));
        }
    }

    // Each row gives the engine's text, its status codes and the sentence expected in front; an
    // empty sentence means the text comes back alone. The read-only row and the table-privilege
    // row share a status code but expect different results, so the choice also depends on the
    // text.
    void usersReadAJapaneseSentenceBeforeTheEnginesText_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QVector<long>>("codes");
        QTest::addColumn<QString>("sentence");
        const QString lock = QStringLiteral("他の利用者が同じデータを更新中のため、処理できませんでした。"
                                            "しばらく待ってからやり直してください。");
        const QString readOnly = QStringLiteral("データベースファイルに書き込めません。"
                                                "ファイルが読み取り専用か、書き込みが許可されていません。");
        const QString server = QStringLiteral("データベースサーバーに接続できません。"
                                              "サーバーが動いているか、接続先を確かめてください。");
        QTest::newRow("lock conflict")
            << "deadlock\n-update conflicts with concurrent update\n-concurrent transaction number is 5"
            << QVector<long>{335544336, 335544451, 335544878} << lock;
        QTest::newRow("update conflict alone") << "update conflicts with concurrent update"
                                               << QVector<long>{335544451} << lock;
        QTest::newRow("lock conflict on no wait") << "lock conflict on no wait transaction"
                                                  << QVector<long>{335544345} << lock;
        QTest::newRow("read-only file") << "no permission for read-write access to database /db/TSUBOMI.FDB"
                                        << QVector<long>{335544352} << readOnly;
        QTest::newRow("table privilege is not a file matter")
            << "no permission for SELECT access to TABLE KANRI" << QVector<long>{335544352} << QString();
        QTest::newRow("server refuses connections")
            << "Unable to complete network request to host \"localhost\".\n-Failed to establish a connection."
            << QVector<long>{335544721, 335544734} << server;
        QTest::newRow("unknown host")
            << "Unable to complete network request to host \"kaikan\".\n-Failed to locate host machine."
            << QVector<long>{335544721, 335544704, 335544706} << server;
        QTest::newRow("anything else") << "Dynamic SQL Error" << QVector<long>{335544569} << QString();
    }

    void usersReadAJapaneseSentenceBeforeTheEnginesText()
    {
        QFETCH(QString, engine);
        QFETCH(QVector<long>, codes);
        QFETCH(QString, sentence);
        // For an empty sentence the expected value is just the engine's text; otherwise it is
        // sentence, "\r\n", then the engine's text.
        const QString expected = sentence.isEmpty() ? engine : sentence + QStringLiteral("\r\n") + engine;
        QCOMPARE(DescribeDatabaseFailure(engine, codes), expected);
    }

    void japaneseFileNamesWorkInEveryLocale()
    {
        // ctest runs this program a second time under the C locale.
        const QString path = m_dir.path() + QStringLiteral("/会計データ/北町会/TSUBOMI.FDB");
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Removing any leftover file means createDatabase always starts on a path where no file
        // exists.
        QFile::remove(path);
        Connection::createDatabase(path);
        Connection c;
        c.setDatabase(path);
        c.execute(QStringLiteral("create table T (ID integer)"));
        QCOMPARE(c.userTables(), QStringList{QStringLiteral("T")});
        QVERIFY(QFileInfo::exists(path));
        // The engine's messages name such a file readably too.
        Connection missing;
        // This folder is never made, so open() must fail, and the Japanese folder name must appear
        // readably in the engine's message.
        missing.setDatabase(m_dir.path() + QStringLiteral("/会計データ/南町会/TSUBOMI.FDB"));
        try {
            missing.open();
            QFAIL("opened a missing file");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("南町会")), qPrintable(e.message()));
        }
    }

    // Each row pairs a file mode with whether another user owns the file and the refusal text
    // expected; an empty refusal means the file is accepted. Only modes 0600 and 0400 pass, and
    // any group or other bit, write included, gets the same refusal.
    void serverAccountFileMustBeTheUsersOwn_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("someoneElses");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("owner only") << 0600 << false << QString();
        QTest::newRow("owner read only") << 0400 << false << QString();
        QTest::newRow("group may read") << 0640 << false << "は他のユーザーからも読めるため、使用しません。";
        QTest::newRow("everyone may read") << 0644 << false << "は他のユーザーからも読めるため、使用しません。";
        QTest::newRow("group may write") << 0620 << false << "は他のユーザーからも読めるため、使用しません。";
        // Giving the file to another user with chown needs root, so this row exists only when the
        // tests run as root.
        if (::geteuid() == 0)
            QTest::newRow("someone else's") << 0600 << true << "は他のユーザーが所有しているため、使用しません。";
    }

    void serverAccountFileMustBeTheUsersOwn()
    {
        QFETCH(int, mode);
        QFETCH(bool, someoneElses);
        QFETCH(QString, refusal);
        QTemporaryDir config;
        // The old value is kept for restoring at the end. Pointing XDG_CONFIG_HOME at a fresh
        // folder makes fromInstallation read the file written just below.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const QString file = config.path() + QStringLiteral("/tsubomi/server-account");
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("user=SYSDBA\npassword=himitsu\n");
        f.close();
        QVERIFY(::chmod(QFile::encodeName(file).constData(), static_cast<mode_t>(mode)) == 0);
        if (someoneElses)
            QVERIFY(::chown(QFile::encodeName(file).constData(), 1000, 1000) == 0);

        // The account is read before open(), so the refusal and password fields reflect the file
        // as it is now.
        const ServerAccount account = ServerAccount::fromInstallation();
        Connection c;
        c.setDatabase(m_db);
        if (refusal.isEmpty()) {
            QVERIFY(account.refusal.isEmpty());
            QCOMPARE(account.password, QStringLiteral("himitsu"));
            c.open();
            QVERIFY(c.isConnected());
        } else {
            // On a refusal the account's password stays empty.
            QVERIFY(account.password.isEmpty()); // not even read
            QVERIFY_THROWS_EXCEPTION(TsubomiError, c.open());
            // open() runs a second time only to catch the error and compare its text: the file
            // path in brackets, then the refusal, then, for permission cases only, a sentence
            // asking for a new password and chmod 600.
            try {
                c.open();
            } catch (const TsubomiError& e) {
                QCOMPARE(e.message(), QStringLiteral("サーバーアカウントのファイル［") + file + QStringLiteral("］") + refusal
                                          + (someoneElses ? QString()
                                                          : QStringLiteral("パスワードを変更し、所有者だけが読み書きできるようにしてください（chmod 600）。")));
            }
            // A refused account must leave the connection closed.
            QVERIFY(!c.isConnected());
        }
        c.close();
        // Puts the saved value back; a variable that was not set before is removed, because
        // qputenv would leave it set but empty.
        qputenv("XDG_CONFIG_HOME", saved);
        if (saved.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
    }

    void failuresCarryTheDatabaseMessage_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("fragment");
        // Each fragment must appear in the engine's message, compared without regard to case.
        QTest::newRow("unknown table") << "select * from NO_SUCH_TABLE" << "NO_SUCH_TABLE";
        // Row 1, kept by init, makes this insert break the primary key.
        QTest::newRow("duplicate key") << "insert into T (ID) values (1)" << "PRIMARY";
        QTest::newRow("syntax") << "selec 1 from rdb$database" << "Token unknown";
    }

    void failuresCarryTheDatabaseMessage()
    {
        QFETCH(QString, sql);
        QFETCH(QString, fragment);
        Connection c;
        c.setDatabase(m_db);
        try {
            c.execute(sql);
            QFAIL("no failure");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(fragment, Qt::CaseInsensitive), qPrintable(e.message()));
        }
        // A failed execute must not leave the connection open.
        QVERIFY(!c.isConnected());
    }

    void characterLimitsAreChecked()
    {
        Connection c;
        c.setDatabase(m_db);
        Statement ins(c, QStringLiteral("insert into T (ID, NAME) values (30, :NAME)"));
        // Ten characters fit, even when each takes three bytes.
        ins.params().setValue(QStringLiteral("NAME"), QStringLiteral("あいうえおかきくけこ"));
        QCOMPARE(ins.execute(), 1);
        c.execute(QStringLiteral("delete from T where ID = 30"));
        // Eleven one-byte characters fit the column's bytes but not its characters.
        ins.params().setValue(QStringLiteral("NAME"), QStringLiteral("ABCDEFGHIJK"));
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ins.execute());
        ins.params().setValue(QStringLiteral("NAME"), QStringLiteral("あいうえおかきくけこさ"));
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ins.execute());
        Statement count(c, QStringLiteral("select count(*) from T where ID = 30"));
        // Neither refused insert may have left a row with ID 30.
        QCOMPARE(count.query().rows[0][0].toInt(), 0);
    }

    void userTablesLeaveOutViewsAndSystemTables()
    {
        Connection c;
        c.setDatabase(m_db);
        // Only T is listed; view V and the engine's own tables are not.
        QCOMPARE(c.userTables(), QStringList{QStringLiteral("T")});
    }

    void unreachableDatabasesFail_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("missing file") << m_dir.path() + QStringLiteral("/nowhere/TSUBOMI.FDB");
        // Port 1 on the loopback address has nothing listening, so this attempt goes through the
        // server path and fails.
        QTest::newRow("no server listening") << QStringLiteral("127.0.0.1/1:/srv/TSUBOMI.FDB");
    }

    void unreachableDatabasesFail()
    {
        QFETCH(QString, where);
        Connection c;
        c.setDatabase(where);
        try {
            c.open();
            QFAIL("connected");
        } catch (const DbError& e) {
            QVERIFY(!e.message().isEmpty());
            // Only the server string contains ':', so only that case must begin with the sentence
            // about the server.
            if (where.contains(QLatin1Char(':')))
                QVERIFY2(e.message().startsWith(QStringLiteral("データベースサーバーに接続できません。")), qPrintable(e.message()));
        }
        QVERIFY(!c.isConnected());
    }

    // A string with a host before ':' counts as a server, whether the host is localhost, a name,
    // or a name with "/port". A bare path counts as embedded even when it has Japanese folder
    // names.
    void connectionStringsChooseEmbeddedOrServer_data()
    {
        QTest::addColumn<QString>("cs");
        QTest::addColumn<bool>("server");
        QTest::newRow("bare path") << "/home/a/TsubomiDB/x/TSUBOMI.FDB" << false;
        QTest::newRow("localhost") << "localhost:/home/a/TSUBOMI.FDB" << true;
        QTest::newRow("server") << "kaikan:/srv/TSUBOMI.FDB" << true;
        QTest::newRow("server and port") << "kaikan/3051:/srv/TSUBOMI.FDB" << true;
        QTest::newRow("japanese path") << "/home/a/○○会/TSUBOMI.FDB" << false;
    }

    void connectionStringsChooseEmbeddedOrServer()
    {
        QFETCH(QString, cs);
        QFETCH(bool, server);
        QCOMPARE(Connection::isServerString(cs), server);
    }

    void sharedConnectionFollowsTheCurrentOrganization()
    {
        test::TempProgramFolder program;
        test::ScriptedDialogs dialogs;
        const QString a = makeDatabase(QStringLiteral("root/北町会/TSUBOMI.FDB"),
                                       QStringLiteral("create table MARK (NAME varchar(10));\n"
                                                      "insert into MARK values ('北町会');"));
        const QString b = makeDatabase(QStringLiteral("root/南町会/TSUBOMI.FDB"),
                                       QStringLiteral("create table MARK (NAME varchar(10));\n"
                                                      "insert into MARK values ('南町会');"));
        // Each organization name is given the connection string of its own file, and the shared
        // connection picks one by CurrentOrganizationName.
        WriteConnectionString(QStringLiteral("北町会"), a);
        WriteConnectionString(QStringLiteral("南町会"), b);

        TDataModule1 module;
        // The data set opens through module.SQLConnection1, so the organization chosen decides
        // which file it reads.
        QueryDataSet q(QStringLiteral("MarkSQL"), module.SQLConnection1, QStringLiteral("select NAME from MARK"));

        // Before any organization is chosen the connect fails with the settings' message.
        CurrentOrganizationName.clear();
        try {
            q.open();
            QFAIL("opened without an organization");
        } catch (const TsubomiError& e) {
            // With no organization chosen, the name in front of the message is empty, so the text
            // begins with a space.
            QCOMPARE(e.message(), QStringLiteral(" のデータベースが見つかりません。"));
        }

        CurrentOrganizationName = QStringLiteral("北町会");
        q.open();
        QVERIFY(module.SQLConnection1.isConnected());
        // The field is looked up as "name" though the column is NAME, so field names match without
        // regard to case.
        QCOMPARE(q.value(QStringLiteral("name")).toString(), QStringLiteral("北町会"));
        q.close();
        QVERIFY(!module.SQLConnection1.isConnected()); // last data set closed: the file is free

        CurrentOrganizationName = QStringLiteral("南町会");
        // The same data set, opened again after the name changes, reads the other organization's
        // file.
        q.open();
        QCOMPARE(q.value(QStringLiteral("NAME")).toString(), QStringLiteral("南町会"));
        q.close();
        // The global name is cleared so tests that run later start with no organization.
        CurrentOrganizationName.clear();
        QVERIFY(dialogs.unexpected().isEmpty());
    }

    // The engine's validation of a whole file: a sound copy reports nothing; what it reports is an
    // error unless every count it gives is a warning.
    void validationOfAWholeFile()
    {
        const QString file = m_dir.path() + "/validated.FDB";
        QVERIFY(QFile::copy(test::templateDatabase(), file));
        // A fresh copy of the template is expected to yield an empty list, and a missing file is
        // expected to throw DbError.
        QCOMPARE(ValidateDatabaseFile(file, ServerAccount::fromInstallation()), QStringList{});
        QVERIFY_THROWS_EXCEPTION(DbError, ValidateDatabaseFile(m_dir.path() + "/none.FDB", ServerAccount::fromInstallation()));
    }

    // A list of findings counts as errors unless every count in it belongs to a warning or is
    // zero. A line without any count is an error.
    void validationFindings_data()
    {
        QTest::addColumn<QStringList>("findings");
        QTest::addColumn<bool>("errors");
        QTest::newRow("nothing found") << QStringList{} << false;
        // The data page error count of 1 makes the whole list an error, though a warning line is
        // also present.
        QTest::newRow("an error") << QStringList{"Summary of validation errors", "- Number of data page errors : 1",
                                                 "- Number of database page warnings : 1"} << true;
        QTest::newRow("warnings alone") << QStringList{"Summary of validation errors", "- Number of database page warnings : 2"}
                                        << false;
        QTest::newRow("a count of no errors") << QStringList{"- Number of record level errors : 0"} << false;
        QTest::newRow("words without a count") << QStringList{"internal error"} << true;
    }

    void validationFindings()
    {
        QFETCH(QStringList, findings);
        QFETCH(bool, errors);
        QCOMPARE(ValidationFoundErrors(findings), errors);
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
