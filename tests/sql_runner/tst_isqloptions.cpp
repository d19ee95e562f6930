/*
 * Tests, without a window, the parts of the SQL runner that deal with isql: ApplyCommandLine turns
 * the runner's arguments into IsqlOptions, BuildIsqlInvocation turns those options into isql's
 * program, arguments and environment, InTerminal wraps an invocation to run in a terminal, and
 * FindIsqlProgram picks an isql from PATH folders and installation folders. describe reduces
 * options to one string so each command-line case compares in one line.
 */
#include "sql_runner/IsqlOptions.h"

#include <QtTest>

using namespace tsubomi;

// The runner's command line and the isql it starts, without a window.
class TestIsqlOptions : public QObject
{
    Q_OBJECT

    // The options as one comparable line: field=value for fields off their start-up value, and the
    // ticked check boxes.
    static QString describe(const IsqlOptions& o)
    {
        // A default-constructed IsqlOptions gives the start-up values; a case with no effect
        // describes as an empty string.
        const IsqlOptions d;
        QStringList parts;
        auto text = [&](const char* name, const QString& v, const QString& dv) {
            if (v != dv)
                parts << QString::fromLatin1(name) + "=" + v;
        };
        text("output", o.outputFile, d.outputFile);
        text("db", o.database, d.database);
        text("user", o.user, d.user);
        text("password", o.password, d.password);
        text("role", o.role, d.role);
        text("dialect", o.dialect, d.dialect);
        text("cache", o.cache, d.cache);
        text("page", o.page, d.page);
        auto flag = [&](const char* name, bool v) {
            if (v)
                parts << QString::fromLatin1(name);
        };
        flag("e", o.echo);
        flag("a", o.ddl);
        flag("n", o.commit);
        flag("nowarnings", o.noWarnings);
        flag("z", o.version);
        // merge and quiet are ticked at start-up, so only their clearing is shown.
        if (!o.merge)
            parts << "no m";
        if (!o.quiet)
            parts << "no q";
        return parts.join(' ');
    }

private Q_SLOTS:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << QStringList{} << "";
        // Only a first argument without a hyphen is taken as the database, and surrounding double
        // quotes are removed.
        QTest::newRow("database first") << QStringList{"/data/北町会/TSUBOMI.FDB"} << "db=/data/北町会/TSUBOMI.FDB";
        QTest::newRow("quoted database") << QStringList{"\"/data/a b/T.FDB\""} << "db=/data/a b/T.FDB";
        QTest::newRow("only the first plain argument") << QStringList{"-e", "/x.fdb"} << "e";
        // Option names such as -db, -U and -output match in any case, and their value may follow
        // as the next argument or be attached.
        QTest::newRow("db and U") << QStringList{"-db", "/data/T.FDB", "-U", "KAIKEI"} << "db=/data/T.FDB user=KAIKEI";
        QTest::newRow("db attached") << QStringList{"-db\"/data/T.FDB\""} << "db=/data/T.FDB";
        QTest::newRow("DB in capitals") << QStringList{"-DB", "/t.fdb"} << "db=/t.fdb";
        QTest::newRow("output") << QStringList{"-output", "/tmp/out.txt"} << "output=/tmp/out.txt";
        QTest::newRow("output attached") << QStringList{"-OUTPUT/tmp/o.txt"} << "output=/tmp/o.txt";
        QTest::newRow("o") << QStringList{"-o", "r.txt"} << "output=r.txt";
        QTest::newRow("password and role") << QStringList{"-p", "secret", "-role", "ADMIN"}
                                           << "password=secret role=ADMIN";
        QTest::newRow("letters attached") << QStringList{"-uKAIKEI", "-pabc", "-s1", "-c256"}
                                          << "user=KAIKEI password=abc dialect=1 cache=256";
        QTest::newRow("sqldialect") << QStringList{"-sqldialect", "1"} << "dialect=1";
        // Letter options take the next argument as their value even when it begins with a hyphen;
        // the word options below do not.
        QTest::newRow("value of a letter option may begin with a hyphen") << QStringList{"-u", "-e"} << "user=-e";
        QTest::newRow("letter option at the end") << QStringList{"-u"} << "user=";
        QTest::newRow("page") << QStringList{"-page", "40"} << "page=40";
        QTest::newRow("page attached") << QStringList{"-page20"} << "page=20";
        // The page length is kept as a number, so "007" becomes 7.
        QTest::newRow("page 007") << QStringList{"-page", "007"} << "page=7";
        QTest::newRow("pagelength") << QStringList{"-pagelength", "60"} << "page=60";
        // Both 1000 and 0 are refused, leaving the page at its start-up value.
        QTest::newRow("page out of range") << QStringList{"-page", "1000", "-page0"} << "";
        QTest::newRow("page not a number") << QStringList{"-page", "abc"} << "";
        // A value with a hyphen is not taken, and the next argument is an option of its own.
        QTest::newRow("page -5 attached") << QStringList{"-page-5", "-e"} << "e";
        // "-5" is not taken as the page and is read as an option of its own, which changes
        // nothing; -q is already ticked.
        QTest::newRow("page then -5") << QStringList{"-page", "-5", "-q"} << "";
        QTest::newRow("page then -e") << QStringList{"-page", "-e"} << "e";
        QTest::newRow("db then -e") << QStringList{"-db", "-e"} << "e";
        QTest::newRow("db attached hyphen") << QStringList{"-db-x"} << "";
        QTest::newRow("page at the end") << QStringList{"-page"} << "";
        QTest::newRow("check boxes") << QStringList{"-e", "-A", "-n", "-z"} << "e a n z";
        // -X ticks the same box as -a.
        QTest::newRow("x is a") << QStringList{"-X"} << "a";
        QTest::newRow("noautoCommit") << QStringList{"-NOAUTOCOMMIT"} << "n";
        QTest::newRow("noauto") << QStringList{"-noauto"} << "n";
        QTest::newRow("merge_stderr") << QStringList{"-merge_stderr"} << "";
        QTest::newRow("nowarnings") << QStringList{"-nowarnings"} << "nowarnings";
        // Unlike most options, -nowarnings is recognized only in lower case.
        QTest::newRow("nowarnings in capitals ticks nothing") << QStringList{"-NOWARNINGS"} << "";
        // A longer word that merely begins with a known letter ticks nothing.
        QTest::newRow("longer letters tick nothing") << QStringList{"-echo", "-quiet"} << "";
        QTest::newRow("a lone hyphen") << QStringList{"-", "-e"} << "e";
        QTest::newRow("unknown letter") << QStringList{"-k", "-e"} << "e";
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        IsqlOptions o;
        ApplyCommandLine(o, args);
        QCOMPARE(describe(o), expected);
    }

    // The command line only ticks boxes; a box already ticked stays ticked.
    void checkBoxesAreNeverCleared()
    {
        IsqlOptions o;
        o.echo = true;
        ApplyCommandLine(o, {"-m", "-q"});
        QVERIFY(o.echo && o.merge && o.quiet);
    }

    // Traced through the pattern: -page and -db refuse the hyphen argument after them, -page-5 is
    // refused, and -u takes "-" as its value, so after the last group the user is "-".
    void parsingEndsOnAnyArguments()
    {
        // Every argument is looked at once: long lists of options that want values end.
        QStringList args;
        for (int i = 0; i < 200; ++i)
            args << "-page" << "-db" << "-page-5" << "-u" << "-";
        IsqlOptions o;
        ApplyCommandLine(o, args);
        QCOMPARE(o.user, QString("-"));
    }

    // Order: database, -i input, -o output, -u user, -m, -q, -s dialect; the user and the password
    // go into ISC_USER and ISC_PASSWORD instead of the arguments.
    void switchesInOrder()
    {
        // The example of an ordinary run: only -m and -q ticked.
        IsqlOptions o;
        o.isql = "/usr/bin/isql-fb";
        o.database = "/data/北町会/TSUBOMI.FDB";
        o.password = "masterkey";
        const IsqlInvocation run = BuildIsqlInvocation(o, "/w/tmp.sql", "/w/result.txt");
        QCOMPARE(run.program, QString("/usr/bin/isql-fb"));
        QCOMPARE(run.arguments, (QStringList{"/data/北町会/TSUBOMI.FDB", "-i", "/w/tmp.sql", "-o", "/w/result.txt", "-u",
                                             "SYSDBA", "-m", "-q", "-s", "3"}));
        QCOMPARE(run.environment, (QStringList{"ISC_USER=SYSDBA", "ISC_PASSWORD=masterkey"}));
    }

    // The user is trimmed and cache and page lose their leading zeros ("050" becomes 50, "007"
    // becomes 7); role, cache, -z and -nowarnings come after the dialect, and the password never
    // appears among the arguments.
    void everySwitch()
    {
        IsqlOptions o;
        o.isql = "/opt/firebird/bin/isql";
        o.database = "localhost:/data/a b/T.FDB";
        o.user = " KAIKEI ";
        o.password = "pw";
        o.role = "R1";
        o.dialect = "1";
        o.cache = "050";
        o.page = "007";
        o.echo = o.ddl = o.commit = o.noWarnings = o.version = true;
        const IsqlInvocation run = BuildIsqlInvocation(o, "/w/tmp.sql", "/w/o.txt");
        QCOMPARE(run.arguments,
                 (QStringList{"localhost:/data/a b/T.FDB", "-e", "-i", "/w/tmp.sql", "-o", "/w/o.txt", "-a", "-u", "KAIKEI",
                              "-page", "7", "-n", "-m", "-q", "-s", "1", "-r", "R1", "-c", "50", "-z", "-nowarnings"}));
        QVERIFY(!run.arguments.contains("pw"));
        QVERIFY(!run.arguments.contains("-p"));
    }

    // Each row gives cache, page and dialect values that produce no switch: empty, all zeros, or
    // blanks.
    void fieldsThatProduceNothing_data()
    {
        QTest::addColumn<QString>("cache");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("dialect");
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("zero") << "0" << "000" << "0";
        QTest::newRow("blank") << " " << "  " << " ";
    }

    void fieldsThatProduceNothing()
    {
        QFETCH(QString, cache);
        QFETCH(QString, page);
        QFETCH(QString, dialect);
        IsqlOptions o;
        o.isql = "/usr/bin/isql-fb";
        o.user = "  ";
        o.cache = cache;
        o.page = page;
        o.dialect = dialect;
        // With no database, no files and a blank user, only -m and -q remain and no ISC_ variable
        // is set.
        const IsqlInvocation run = BuildIsqlInvocation(o, {}, {});
        QCOMPARE(run.arguments, (QStringList{"-m", "-q"}));
        QVERIFY(run.environment.isEmpty());
    }

    void interactiveInATerminal()
    {
        IsqlOptions o;
        o.isql = "/usr/bin/isql-fb";
        o.database = "/t.fdb";
        // The terminal is looked up on the machine, so only its arguments are compared: "-e", the
        // isql path, then isql's own arguments.
        const IsqlInvocation run = InTerminal(BuildIsqlInvocation(o, {}, {}));
        QVERIFY(!run.program.isEmpty());
        QCOMPARE(run.arguments, (QStringList{"-e", "/usr/bin/isql-fb", "/t.fdb", "-u", "SYSDBA", "-m", "-q", "-s", "3"}));
    }

    void findsIsql()
    {
        QTemporaryDir dir;
        const QString odbc = dir.path() + "/odbc";
        const QString debian = dir.path() + "/debian";
        const QString opt = dir.path() + "/opt/firebird";
        for (const QString& d : {odbc, debian, opt + "/bin"})
            QDir().mkpath(d);
        // QVERIFY inside the lambda returns only from the lambda; a failed open still fails the
        // test.
        auto makeProgram = [](const QString& path) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        makeProgram(odbc + "/isql");
        makeProgram(opt + "/bin/isql");
        // ODBC's isql in the PATH is never taken; Firebird's own installation is.
        QCOMPARE(FindIsqlProgram({odbc}, {opt}), opt + "/bin/isql");
        QCOMPARE(FindIsqlProgram({odbc}, {}), QString());
        makeProgram(debian + "/isql-fb");
        // Once isql-fb is found in a PATH folder, it is preferred to the installation folder.
        QCOMPARE(FindIsqlProgram({odbc, debian}, {opt}), debian + "/isql-fb");
    }
};

QTEST_GUILESS_MAIN(TestIsqlOptions)
#include "tst_isqloptions.moc"
