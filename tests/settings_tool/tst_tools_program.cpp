/*
 * Starts the built Tsubomi, Hibana and Suiren from a private copy of the program folder and checks
 * how they exclude each other through the lock named "Tsubomi1". initTestCase fills that folder
 * and builds m_env, which points HOME and the XDG folders into the temporary directory and selects
 * the offscreen platform; every start() uses it unless a test passes its own copy. A program
 * counts as up only once /proc shows it catches SIGTERM, SIGINT and SIGHUP, and each test ends its
 * programs by a signal and expects exit code 0. init deletes Tsubomi.ini before each test, so the
 * checks that nothing was written start from no file.
 */
#include "foundation/platform/SingleInstance.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace tsubomi;

// Runs Hibana and Suiren themselves, copied with Tsubomi from the built program folder into a
// program folder of the test's own.
class TestToolsProgram : public QObject
{
    Q_OBJECT

private:
    // Holds the program folder, home, run and xdg folders; the whole tree goes when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    // Filled once in initTestCase; tests that need a different environment copy it rather than
    // change it.
    QProcessEnvironment m_env;

    QString programFolder() const { return m_dir.path() + "/program/"; }

    // Tries to take the same lock the programs take: a failed tryAcquire means some other process
    // holds it.
    static bool running()
    {
        SingleInstanceLock probe("Tsubomi1");
        return !probe.tryAcquire();
    }

    void start(QProcess& p, const QString& program, const QStringList& args = {})
    {
        // Uses the shared environment; the overload below lets a test pass a changed copy.
        start(p, program, m_env, args);
    }

    void start(QProcess& p, const QString& program, const QProcessEnvironment& env, const QStringList& args = {})
    {
        p.setProcessEnvironment(env);
        p.start(programFolder() + program, args);
        // QVERIFY inside a helper returns only from the helper: the failure is recorded, but the
        // calling test goes on.
        QVERIFY(p.waitForStarted());
    }

    // Whether the process has put its own handlers on SIGTERM, SIGINT and SIGHUP: the programs do so just before they
    // show their window, and a signal then ends them the way closing the window does.
    static bool catchesSignals(const QProcess& p)
    {
        // Reading fails once the process has gone, so the QTRY loops that call this keep polling
        // until they time out.
        QFile status(QString("/proc/%1/status").arg(p.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:")) {
                // Skips the 7 characters of "SigCgt:" and parses the rest as a hexadecimal mask in
                // which bit n-1 stands for signal n; SIGTERM, signal 15, is bit 14, which is
                // 0x4000.
                const qulonglong caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
                for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
                    if (((caught >> (signo - 1)) & 1) == 0)
                        return false;
                }
                return true;
            }
        }
        return false;
    }

    // NormalExit with code 0 means the program's own handler ended it; a process killed by the
    // signal's default action reports CrashExit instead.
    static void expectCleanEnd(QProcess& p)
    {
        QVERIFY2(p.waitForFinished(30000), "the program is still running");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // mkpath also makes OrgDB, so both database copies below have a folder to land in.
        QDir().mkpath(programFolder() + "OrgDB/SampleDB");
        for (const char* program : {"Tsubomi", "Hibana", "Suiren"}) {
            // The programs are built beside Tsubomi in the program folder.
            QVERIFY2(QFile::copy(test::builtProgramFolder() + program, programFolder() + program), program);
        }
        QVERIFY(QFile::copy(test::templateDatabase(), programFolder() + "OrgDB/TSUBOMI.FDB"));
        QVERIFY(QFile::copy(test::sampleDatabase(), programFolder() + "OrgDB/SampleDB/TSUBOMI.FDB"));
        // These folders must exist because the environment below points HOME and the XDG variables
        // at them.
        for (const char* d : {"/home", "/run", "/xdg"})
            QDir().mkpath(m_dir.path() + d);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("HOME", m_dir.path() + "/home");
        m_env.insert("XDG_RUNTIME_DIR", m_dir.path() + "/run");
        m_env.insert("XDG_CONFIG_DIRS", m_dir.path() + "/xdg");
        // With XDG_CACHE_HOME unset the cache defaults to $HOME/.cache, which puts it inside the
        // temporary home that withoutARuntimeFolderTheMarkIsTheUsersOwn inspects.
        m_env.remove("XDG_CONFIG_HOME");
        m_env.remove("XDG_CACHE_HOME");
        // Lets the programs open their windows without a display.
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        // The refusal messages are then read from standard error, as the tests below do.
        m_env.insert("TSUBOMI_CONSOLE_DIALOGS", "1");
        m_env.remove("FIREBIRD_LOCK");
        // Sets the same runtime folder in this process, so the probe in running() looks for the
        // lock where the started programs put it.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path() + "/run"));
    }

    void init() { QFile::remove(programFolder() + "Tsubomi.ini"); }

    // Hibana holds the lock; Tsubomi must report the refusal, exit with 0 and leave Hibana
    // running.
    void tsubomiRefusesToStartWhileHibanaRuns()
    {
        QProcess hibana;
        start(hibana, "Hibana");
        // Waiting for the signal handlers puts the probe after Hibana has taken the lock.
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignals(hibana), 15000);
        QVERIFY(running());

        QProcess tsubomi;
        start(tsubomi, "Tsubomi");
        QVERIFY(tsubomi.waitForFinished(15000));
        QCOMPARE(tsubomi.exitCode(), 0);
        QVERIFY(QString::fromUtf8(tsubomi.readAllStandardError())
                    .contains("「ツボミ」または「ツボミ」の動作に影響を与えるプログラムが実行中です。"));
        QCOMPARE(hibana.state(), QProcess::Running);

        // On Unix QProcess::terminate sends SIGTERM.
        hibana.terminate();
        expectCleanEnd(hibana);
        QVERIFY(!running());
        // Nothing was written by a window that was not confirmed.
        QVERIFY(!QFileInfo::exists(programFolder() + "Tsubomi.ini"));
    }

    // The reverse case, then a second Hibana against a first; only the start of the message is
    // compared for the second.
    void hibanaRefusesToStartWhileTsubomiRuns()
    {
        QProcess tsubomi;
        start(tsubomi, "Tsubomi");
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignals(tsubomi), 15000);

        QProcess hibana;
        start(hibana, "Hibana");
        QVERIFY(hibana.waitForFinished(15000));
        QCOMPARE(hibana.exitCode(), 0);
        QVERIFY(QString::fromUtf8(hibana.readAllStandardError())
                    .contains("「動作環境の設定」または「動作環境の設定」の動作に影響を与えるプログラムが実行中です。"));

        // A second Hibana is refused by the first in the same way.
        tsubomi.terminate();
        expectCleanEnd(tsubomi);
        QProcess first;
        start(first, "Hibana");
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignals(first), 15000);
        QProcess second;
        start(second, "Hibana");
        QVERIFY(second.waitForFinished(15000));
        QVERIFY(QString::fromUtf8(second.readAllStandardError()).contains("「動作環境の設定」または「動作環境の設定」"));
        first.terminate();
        expectCleanEnd(first);
    }

    void withoutARuntimeFolderTheMarkIsTheUsersOwn()
    {
        // A login without a desktop, cron or su leave no XDG_RUNTIME_DIR. The mark once went to the
        // shared temporary folder then, where user nobody had made and held it: neither program
        // started for anyone else. Now the user's programs still exclude each other, in a folder of
        // the user's own.
        QTemporaryDir base;
        // The shared folder stands in for the system temporary folder through TMPDIR below.
        const QString shared = test::makeSharedFolder(base.path());
        QProcess holder;
        // Only root can have a process hold the mark as nobody; run as another user, the test
        // still checks that the mark lands in the user's own folder.
        if (::geteuid() == 0)
            QVERIFY(test::holdAsNobody(holder, shared + "/Tsubomi1"));
        QProcessEnvironment env = m_env;
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", shared);

        QProcess first;
        start(first, "Tsubomi", env);
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignals(first), 15000);
        // Both programs, each naming itself in the message, must be refused by the first Tsubomi.
        for (const auto& [program, title] : {std::pair{"Tsubomi", "ツボミ"}, {"Hibana", "動作環境の設定"}}) {
            QProcess second;
            start(second, program, env);
            QVERIFY(second.waitForFinished(15000));
            QCOMPARE(second.exitCode(), 0);
            const QString t = QString::fromUtf8(title);
            QVERIFY2(QString::fromUtf8(second.readAllStandardError())
                         .contains("「" + t + "」または「" + t + "」の動作に影響を与えるプログラムが実行中です。"),
                     program);
        }
        QCOMPARE(first.state(), QProcess::Running);
        // Exactly one hidden runtime-* folder is expected under the cache of the temporary home.
        const QFileInfoList folders =
            QDir(m_dir.path() + "/home/.cache/tsubomi").entryInfoList({"runtime-*"}, QDir::Dirs | QDir::Hidden);
        QCOMPARE(folders.size(), 1);
        // lstat does not follow a link, so the mode and owner checked are those of the folder
        // entry itself.
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(folders[0].filePath()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0700);
        QCOMPARE(st.st_uid, ::geteuid());
        // The mark is held while the first Tsubomi runs and released once it has ended cleanly.
        QVERIFY(test::lockedElsewhere(folders[0].filePath() + "/Tsubomi1"));
        first.terminate();
        expectCleanEnd(first);
        QVERIFY(!test::lockedElsewhere(folders[0].filePath() + "/Tsubomi1"));
    }

    // One row per signal that the programs catch.
    void signalsEndHibana_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void signalsEndHibana()
    {
        QFETCH(int, signal);
        QProcess hibana;
        start(hibana, "Hibana");
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignals(hibana), 15000);
        ::kill(static_cast<pid_t>(hibana.processId()), signal);
        expectCleanEnd(hibana);
        QVERIFY(!running());
    }

    // Suiren takes no part in the exclusion: it starts and keeps running while Hibana holds the
    // lock; its -db names a file that is never created.
    void suirenRunsBesideTheOthersAndEndsOnASignal()
    {
        QProcess hibana;
        start(hibana, "Hibana");
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignals(hibana), 15000);
        QProcess suiren;
        start(suiren, "Suiren", {"-db", m_dir.path() + "/x.fdb"});
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignals(suiren), 15000);
        QCOMPARE(suiren.state(), QProcess::Running);
        suiren.terminate();
        expectCleanEnd(suiren);
        hibana.terminate();
        expectCleanEnd(hibana);
        // Suiren keeps no settings beside the program.
        QVERIFY(!QFileInfo::exists(programFolder() + "Tsubomi.ini"));
    }
};

// The test process itself needs no GUI; the programs it starts open their own windows.
QTEST_GUILESS_MAIN(TestToolsProgram)
#include "tst_tools_program.moc"
