/*
 * Starts the built Tsubomi binary as a child process in a scratch layout under a QTemporaryDir,
 * with folders for the program, home, runtime and config, and checks it from outside. The tests
 * cover single-instance refusal, clean exits after closing or on signals, and where a read-only
 * installation keeps its settings. A driver string in TSUBOMI_DRIVER tells the loaded plugin which
 * steps to take, and the test reads the lines the plugin prints on stdout. Each run must end with
 * exit code 0, the single-instance lock free again, and a last stdout line of "open databases: 0".
 * initTestCase builds the layout once, and init deletes the settings file so each test starts
 * without settings.
 */
#include "foundation/platform/SingleInstance.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace tsubomi;

// Runs the Tsubomi program itself from a temporary program folder. A small plugin that Qt loads
// into the program (tests/support/driver) presses its buttons and reports what it sees.
class TestProgram : public QObject
{
    Q_OBJECT

private:
    // Holds everything the program writes, its HOME included, for the whole test case.
    QTemporaryDir m_dir;
    QString m_program;
    // Base environment built in initTestCase; each start copies it and adds its own changes.
    QProcessEnvironment m_env;

    QString programFolder() const { return m_dir.path() + "/program/"; }
    QString root() const { return m_dir.path() + "/home/会計データ"; }

    // All locale variables are removed first so the host's values never reach the child; "unset"
    // leaves them all absent, and any other value sets both LANG and LC_ALL. With no driver, no
    // plugin variables are added and the program runs until it is ended from outside.
    void startTsubomi(QProcess& p, const QString& driver = QString(), const QString& locale = "C.UTF-8")
    {
        QProcessEnvironment env = m_env;
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE"})
            env.remove(name);
        if (locale != "unset") {
            env.insert("LANG", locale);
            env.insert("LC_ALL", locale);
        }
        if (!driver.isEmpty()) {
            env.insert("QT_PLUGIN_PATH", TSUBOMI_TEST_PLUGIN_DIR);
            env.insert("QT_QPA_GENERIC_PLUGINS", "tsubomidriver");
            env.insert("TSUBOMI_DRIVER", driver);
        }
        p.setProcessEnvironment(env);
        p.start(m_program, {});
        QVERIFY(p.waitForStarted());
    }

    // Tries the lock name the program takes: if this process can acquire it, no Tsubomi holds it.
    // This only works while this process's XDG_RUNTIME_DIR names the child's runtime folder.
    static bool running()
    {
        SingleInstanceLock probe("Tsubomi1");
        return !probe.tryAcquire();
    }

    // Waits until the program has written the line to stdout; everything read so far goes to seen.
    static bool waitForLine(QProcess& p, const QString& line, QString& seen, int ms = 30000)
    {
        QDeadlineTimer deadline(ms);
        // Requiring the trailing newline means the whole line has arrived; the loop gives up early
        // once the process has exited.
        while (!seen.contains(line + "\n")) {
            if (deadline.hasExpired() || p.state() == QProcess::NotRunning)
                return false;
            // Waits at most 100 ms per round so the deadline and the process state are checked
            // often.
            p.waitForReadyRead(100);
            seen += QString::fromUtf8(p.readAllStandardOutput());
        }
        return true;
    }

    // The settings beside the program name a root with one organization with a Japanese name.
    void writeSettingsWithOrganization()
    {
        // The database is made in a folder named after the organization under root(), and the INI
        // maps that name to the returned file.
        const QString file = test::makeOrganizationDatabase(root(), "北町会");
        QFile ini(programFolder() + "Tsubomi.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Encoded as UTF-8 so the Japanese key and path are written the same whatever locale the
        // program later runs under.
        ini.write(("[DbFolder]\nFdbRootPath=" + root() + "\n[DBList]\n北町会=" + file + "\n").toUtf8());
    }

    void expectCleanEnd(QProcess& p, QString& seen)
    {
        // The rest of stdout is read after the exit so the last line can be checked.
        QVERIFY2(p.waitForFinished(30000), "the program is still running");
        seen += QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!running());
        // The connection was closed before the process ended.
        QVERIFY2(seen.endsWith("open databases: 0\n"), qPrintable(seen));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // program/ holds the copied binary, the OrgDB template database, and the sample database
        // in OrgDB/SampleDB.
        QDir().mkpath(programFolder() + "OrgDB/SampleDB");
        m_program = programFolder() + "Tsubomi";
        QVERIFY(QFile::copy(test::builtProgramFolder() + "Tsubomi", m_program));
        QVERIFY(QFile::copy(test::templateDatabase(), programFolder() + "OrgDB/TSUBOMI.FDB"));
        QVERIFY(QFile::copy(test::sampleDatabase(), programFolder() + "OrgDB/SampleDB/TSUBOMI.FDB"));
        QDir().mkpath(m_dir.path() + "/home");
        QDir().mkpath(m_dir.path() + "/run");
        QDir().mkpath(m_dir.path() + "/xdg");
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("HOME", m_dir.path() + "/home");
        m_env.insert("XDG_RUNTIME_DIR", m_dir.path() + "/run");
        m_env.insert("XDG_CONFIG_DIRS", m_dir.path() + "/xdg");
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        m_env.insert("TSUBOMI_CONSOLE_DIALOGS", "1");
        // FIREBIRD_LOCK is removed so the host's Firebird lock setting does not reach the child.
        m_env.remove("FIREBIRD_LOCK");
        // The test process itself gets the scratch runtime folder too, so running() probes the
        // lock where the child takes it.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path() + "/run"));
    }

    void init() { QFile::remove(programFolder() + "Tsubomi.ini"); }

    void firstStartAndSecondStartRefused()
    {
        QProcess first;
        startTsubomi(first);
        // Polls until the child holds the lock, for up to 15 s.
        QTRY_VERIFY_WITH_TIMEOUT(running(), 15000);
        // The first start wrote the default root into the settings beside the program and made it.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_dir.path() + "/home/TsubomiDB").isDir(), 15000);
        QFile ini(programFolder() + "Tsubomi.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(ini.readAll()).contains("FdbRootPath=" + m_dir.path() + "/home/TsubomiDB"));

        QProcess second;
        // The second start must end by itself with exit code 0 and the refusal text on stderr,
        // while the first keeps running.
        startTsubomi(second);
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(QString::fromUtf8(second.readAllStandardError())
                    .contains("「ツボミ」または「ツボミ」の動作に影響を与えるプログラムが実行中です。"));
        QCOMPARE(first.state(), QProcess::Running);

        // terminate sends SIGTERM, which the program must handle like a normal close and exit with
        // 0.
        first.terminate();
        QVERIFY(first.waitForFinished(15000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        // Once it ended, the program starts again.
        QVERIFY(!running());
    }

    // Each row gives a driver script of comma-separated steps for the plugin, and the locale to
    // start under.
    void closingTheMenuEndsTheProgram_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("locale");
        QTest::newRow("閉じる(C)") << "login,close" << "C.UTF-8";
        QTest::newRow("close box") << "login,closebox" << "C.UTF-8";
        // Opens the window behind BitBtn31, closes it, and then closes the menu.
        QTest::newRow("after a work window") << "login,open:BitBtn31,closewindow,close" << "C.UTF-8";
        // The organization's folder has a Japanese name: every locale must reach it.
        QTest::newRow("LANG=C") << "login,close" << "C";
        QTest::newRow("no locale set") << "login,close" << "unset";
        QTest::newRow("a locale the machine lacks") << "login,close" << "ja_JP.eucJP";
    }

    void closingTheMenuEndsTheProgram()
    {
        QFETCH(QString, driver);
        QFETCH(QString, locale);
        writeSettingsWithOrganization();
        QProcess p;
        startTsubomi(p, driver, locale);
        QString seen;
        // On timeout the failure message carries all the stdout seen plus stderr, to show where
        // the run stopped.
        QVERIFY2(waitForLine(p, "menu shown", seen), qPrintable(seen + p.readAllStandardError()));
        expectCleanEnd(p, seen);
    }

    void aSignalDuringARetryQuestionEndsTheProgram()
    {
        // The organization's file is gone: the login's open fails and asks 再試行 or 中止 in a real
        // message box. Leaving the event loop answers it without a button; then nobody is asked
        // again, or the retry would go round for ever.
        writeSettingsWithOrganization();
        QFile::remove(root() + "/北町会/TSUBOMI.FDB");
        QProcess p;
        QProcessEnvironment env = m_env;
        // startTsubomi always keeps TSUBOMI_CONSOLE_DIALOGS, so this start is built by hand
        // without it to get a real message box instead of console dialogs.
        env.remove("TSUBOMI_CONSOLE_DIALOGS");
        env.insert("QT_PLUGIN_PATH", TSUBOMI_TEST_PLUGIN_DIR);
        env.insert("QT_QPA_GENERIC_PLUGINS", "tsubomidriver");
        env.insert("TSUBOMI_DRIVER", "login,wait");
        p.setProcessEnvironment(env);
        p.start(m_program, {});
        QVERIFY(p.waitForStarted());
        QString seen;
        QVERIFY2(waitForLine(p, "message shown", seen), qPrintable(seen + p.readAllStandardError()));
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        expectCleanEnd(p, seen);
        QVERIFY2(!seen.contains("menu shown"), qPrintable(seen));
    }

    void anOrdinaryUserRunsAReadOnlyInstallation()
    {
        // As an installation made by root: the user may read the program folder but not write it,
        // so the settings live in the user's data folder. Run as uid 1000 when the tests run as root.
        const bool asRoot = ::geteuid() == 0;
        const uid_t uid = asRoot ? 1000 : ::geteuid();
        const gid_t gid = asRoot ? 1000 : ::getegid();
        QTemporaryDir base;
        // Opened to 0755 so that a uid other than the test's can reach the installation inside.
        QVERIFY(::chmod(QFile::encodeName(base.path()).constData(), 0755) == 0);
        const QString installed = base.path() + "/inst/lib/tsubomi/";
        QDir().mkpath(installed + "OrgDB/SampleDB");
        QVERIFY(QFile::copy(m_program, installed + "Tsubomi"));
        QVERIFY(QFile::copy(test::templateDatabase(), installed + "OrgDB/TSUBOMI.FDB"));
        QVERIFY(QFile::copy(test::sampleDatabase(), installed + "OrgDB/SampleDB/TSUBOMI.FDB"));
        for (const QString& f : {installed + "OrgDB/TSUBOMI.FDB", installed + "OrgDB/SampleDB/TSUBOMI.FDB"})
            ::chmod(QFile::encodeName(f).constData(), 0644);
        ::chmod(QFile::encodeName(installed + "Tsubomi").constData(), 0755);
        // After the copies, every folder of the installation becomes read and execute only, so the
        // program cannot write its settings beside itself.
        for (const QString& d : {installed + "OrgDB/SampleDB", installed + "OrgDB", installed, base.path() + "/inst/lib",
                                 base.path() + "/inst"})
            ::chmod(QFile::encodeName(d).constData(), 0555);
        const QString home = base.path() + "/home";
        const QString run = base.path() + "/run";
        // HOME and the runtime folder are private to the user who runs the program and owned by
        // that user, so it can create its data folder and lock there.
        for (const QString& d : {home, run}) {
            QDir().mkpath(d);
            ::chmod(QFile::encodeName(d).constData(), 0700);
            QVERIFY(::chown(QFile::encodeName(d).constData(), uid, gid) == 0);
        }

        QProcessEnvironment env = m_env;
        env.insert("HOME", home);
        env.insert("XDG_RUNTIME_DIR", run);
        // Without XDG_DATA_HOME, the data folder falls back to HOME/.local/share, which the checks
        // below expect.
        env.remove("XDG_DATA_HOME");
        env.remove("XDG_CONFIG_HOME");
        env.insert("LANG", "C");
        env.insert("LC_ALL", "C");
        env.insert("QT_PLUGIN_PATH", TSUBOMI_TEST_PLUGIN_DIR);
        env.insert("QT_QPA_GENERIC_PLUGINS", "tsubomidriver");
        env.insert("TSUBOMI_DRIVER", "sample,login,close");
        QProcess p;
        p.setProcessEnvironment(env);
        if (asRoot)
            p.start("setpriv", {"--reuid=1000", "--regid=1000", "--clear-groups", installed + "Tsubomi"});
        else
            p.start(installed + "Tsubomi", {});
        QVERIFY(p.waitForStarted());
        // The test's own runtime folder is swapped for the child's during the wait and put back
        // afterwards.
        const QByteArray savedRun = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run)); // where running() looks for the lock
        QString seen;
        const bool menu = waitForLine(p, "menu shown", seen);
        QVERIFY2(menu, qPrintable(seen + p.readAllStandardError()));
        expectCleanEnd(p, seen);
        qputenv("XDG_RUNTIME_DIR", savedRun);

        // The settings and the sample database must belong to the running uid alone, with the
        // folder at 0700 and the files at 0600, and nothing may be written beside the program.
        const QString data = home + "/.local/share/tsubomi/";
        QVERIFY(!QFileInfo::exists(installed + "Tsubomi.ini"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(data).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0700);
        QCOMPARE(::stat(QFile::encodeName(data + "Tsubomi.ini").constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
        QCOMPARE(st.st_uid, uid);
        const QString sample = home + "/TsubomiDB/○○○○自治会/TSUBOMI.FDB";
        QCOMPARE(::stat(QFile::encodeName(sample).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
        QCOMPARE(st.st_uid, uid);
    }

    void signalsEndTheProgramAsACloseWould_data()
    {
        // Three signals crossed with three places: the login window, the menu and an open work
        // window, giving nine rows. shown is the stdout line that marks the program has reached
        // that place.
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("shown");
        for (const auto& [sig, name] : {std::pair{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}) {
            QTest::addRow("%s at the login window", name) << sig << "wait" << "login shown";
            QTest::addRow("%s at the menu", name) << sig << "login,wait" << "menu shown";
            QTest::addRow("%s in a work window", name) << sig << "login,open:BitBtn31,wait" << "window shown";
        }
    }

    void signalsEndTheProgramAsACloseWould()
    {
        QFETCH(int, signal);
        QFETCH(QString, driver);
        QFETCH(QString, shown);
        writeSettingsWithOrganization();
        QProcess p;
        startTsubomi(p, driver);
        QString seen;
        QVERIFY2(waitForLine(p, shown, seen), qPrintable(seen + p.readAllStandardError()));
        // Checks the lock is held just before the signal, so the !running() check in
        // expectCleanEnd proves the lock was released.
        QVERIFY(running());
        ::kill(static_cast<pid_t>(p.processId()), signal);
        expectCleanEnd(p, seen);
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
