/*
 * Tests the single-instance mark. SingleInstanceLock locks a named file, CheckAlreadyRunning takes
 * the mark for this process or shows a dialog, and ReleaseRunningMark gives the mark up.
 * initTestCase points XDG_RUNTIME_DIR at a private temporary folder, so lock files land there.
 * NoRuntimeFolder instead removes that variable for one test and aims XDG_CACHE_HOME and TMPDIR
 * into a scratch base, putting the variables back when it goes out of scope. Dialogs are caught by
 * test::ScriptedDialogs so their kind and text can be compared. Tests that need another user's
 * process are skipped unless they run as root.
 */
#include "foundation/platform/SingleInstance.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tsubomi;

class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the folder named by XDG_RUNTIME_DIR stays in place
    // across every test.
    QTemporaryDir m_runtime;

    // As a login without a desktop, cron or su leave it: no XDG_RUNTIME_DIR; the user's cache folder
    // and the shared temporary folder in `base`.
    struct NoRuntimeFolder {
        explicit NoRuntimeFolder(const QString& base)
            : shared(test::makeSharedFolder(base))
            , cache(base + "/home/.cache")
        {
            qunsetenv("XDG_RUNTIME_DIR");
            qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
            qputenv("TMPDIR", QFile::encodeName(shared));
        }
        ~NoRuntimeFolder()
        {
            qputenv("XDG_RUNTIME_DIR", saved);
            qunsetenv("XDG_CACHE_HOME");
            qunsetenv("TMPDIR");
        }
        // Member initializers run before the constructor body, so this reads the variable before
        // the body unsets it.
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        const QString shared;
        const QString cache;
    };

    // Uses lstat so a symbolic link reports its own owner, not its target's; gives uid_t(-1) when
    // the path is missing.
    static uid_t ownerOf(const QString& path)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
    }

private Q_SLOTS:
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path())); }

    void secondHolderIsRefusedUntilTheFirstLetsGo()
    {
        SingleInstanceLock first(QStringLiteral("Tsubomi1"));
        QVERIFY(first.tryAcquire());
        // With XDG_RUNTIME_DIR set, the lock file is the runtime folder plus the bare name.
        QCOMPARE(SingleInstanceLock::lockFilePath(QStringLiteral("Tsubomi1")), m_runtime.path() + QStringLiteral("/Tsubomi1"));

        test::ScriptedDialogs dialogs;
        // While first holds the name, the check returns false and shows exactly one message naming
        // the program twice.
        QVERIFY(!CheckAlreadyRunning(QStringLiteral("ツボミ"), QStringLiteral("Tsubomi1")));
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown().first().kind, QStringLiteral("message"));
        QCOMPARE(dialogs.shown().first().text,
                 QStringLiteral("「ツボミ」または「ツボミ」の動作に影響を与えるプログラムが実行中です。"));

        first.release();
        QVERIFY(CheckAlreadyRunning(QStringLiteral("ツボミ"), QStringLiteral("Tsubomi1")));
        // Now this process holds the mark: another holder is refused.
        SingleInstanceLock other(QStringLiteral("Tsubomi1"));
        QVERIFY(!other.tryAcquire());
        // This frees the mark CheckAlreadyRunning took, not first's lock. The dialog count still
        // at 1 afterwards shows that the successful check showed nothing.
        ReleaseRunningMark();
        QVERIFY(other.tryAcquire());
        QCOMPARE(dialogs.shown().size(), 1);
    }

    void markDiesWithTheProcess()
    {
        // A holder that ends without releasing (a crash) leaves no stale mark.
        QProcess child;
        // exec replaces the shell with flock, so killing the child kills the lock holder. $0 is
        // the path passed after the script, -n fails at once rather than waiting, and -o keeps the
        // lock out of sleep.
        child.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("exec flock -n -o \"$0\" sleep 30"),
                     SingleInstanceLock::lockFilePath(QStringLiteral("Crash1"))});
        QVERIFY(child.waitForStarted());
        const auto heldElsewhere = [] {
            SingleInstanceLock probe(QStringLiteral("Crash1"));
            return !probe.tryAcquire();
        };
        // waitForStarted only means the process began, so this polls until the child really holds
        // the lock; each probe is a new lock dropped straight away.
        QTRY_VERIFY(heldElsewhere());
        SingleInstanceLock lock(QStringLiteral("Crash1"));
        child.kill();
        child.waitForFinished();
        // Once the holder is killed the lock can be taken at once, with no leftover file to remove
        // first.
        QVERIFY(lock.tryAcquire());
    }

    void aMarkAnotherUserHoldsInTheSharedFolderStopsNobody()
    {
        // User nobody made the mark's file in the shared temporary folder and holds it: once that
        // kept everyone else's programs from starting.
        if (::geteuid() != 0)
            QSKIP("another user's process needs root");
        QTemporaryDir base;
        NoRuntimeFolder env(base.path());
        QProcess holder;
        // The helper starts a process as nobody that locks a file with the mark's name in the
        // shared folder.
        QVERIFY(test::holdAsNobody(holder, env.shared + "/Tsubomi1"));

        test::ScriptedDialogs dialogs;
        QVERIFY(CheckAlreadyRunning(QStringLiteral("ツボミ"), QStringLiteral("Tsubomi1")));
        QVERIFY(dialogs.shown().isEmpty());
        const QString file = SingleInstanceLock::lockFilePath(QStringLiteral("Tsubomi1"));
        // With no runtime folder, the mark goes to a tsubomi folder under the user's cache, out of
        // the shared folder's reach.
        QVERIFY2(file.startsWith(env.cache + "/tsubomi/"), qPrintable(file));
        QVERIFY(test::lockedElsewhere(file));
        // The folder and the mark are the user's alone.
        const QString folder = QFileInfo(file).path();
        QCOMPARE(test::modeOf(folder), 0700);
        QCOMPARE(ownerOf(folder), ::geteuid());
        QCOMPARE(test::modeOf(file), 0600);
        // The same user's second program is still refused.
        QVERIFY(!CheckAlreadyRunning(QStringLiteral("動作環境の設定"), QStringLiteral("Tsubomi1")));
        QCOMPARE(dialogs.texts(),
                 QStringList{"「動作環境の設定」または「動作環境の設定」の動作に影響を与えるプログラムが実行中です。"});
        ReleaseRunningMark();
        holder.kill();
        holder.waitForFinished();
    }

    void theUsersOwnFolderIsChecked_data()
    {
        QTest::addColumn<QString>("found"); // what is at the folder's place beforehand
        QTest::addColumn<bool>("refused");
        // Only a missing folder, which the code then makes, or the user's own 0700 folder is
        // accepted. Wider modes, another owner, or a symbolic link are refused, even a link to the
        // user's own 0700 folder.
        QTest::newRow("nothing: made") << "" << false;
        QTest::newRow("the user's folder, 0700") << "0700" << false;
        QTest::newRow("a folder others may read, 0755") << "0755" << true;
        QTest::newRow("a folder others may write in, 0777") << "0777" << true;
        QTest::newRow("another user's folder, 0700") << "nobody" << true;
        QTest::newRow("a symbolic link to the user's folder") << "link" << true;
    }

    void theUsersOwnFolderIsChecked()
    {
        QFETCH(QString, found);
        QFETCH(bool, refused);
        if (found == "nobody" && ::geteuid() != 0)
            QSKIP("another user's folder needs root");
        QTemporaryDir base;
        NoRuntimeFolder env(base.path());
        const QString file = SingleInstanceLock::lockFilePath(QStringLiteral("Tsubomi1"));
        const QString folder = QFileInfo(file).path();
        const QByteArray f = QFile::encodeName(folder);
        // The parent is made first so that rows differ only in what sits at the final folder's
        // place.
        QDir().mkpath(env.cache + "/tsubomi");
        if (found == "link") {
            QDir().mkpath(base.path() + "/own");
            ::chmod(QFile::encodeName(base.path() + "/own").constData(), 0700);
            QVERIFY(QFile::link(base.path() + "/own", folder));
        } else if (!found.isEmpty()) {
            QVERIFY(QDir().mkpath(folder));
            // The column is read as octal, so "0755" gives 0755; the nobody row uses 0700 so that
            // only the owner differs.
            QCOMPARE(::chmod(f.constData(), found == "nobody" ? 0700 : found.toInt(nullptr, 8)), 0);
            if (found == "nobody")
                QCOMPARE(::chown(f.constData(), 65534, 65534), 0);
        }

        test::ScriptedDialogs dialogs;
        QCOMPARE(CheckAlreadyRunning(QStringLiteral("ツボミ"), QStringLiteral("Tsubomi1")), !refused);
        if (refused) {
            // Nothing is kept in it, and the user is told which folder to mend.
            QCOMPARE(dialogs.shown().size(), 1);
            QCOMPARE(dialogs.shown()[0].kind, QString("error"));
            QCOMPARE(dialogs.shown()[0].text, "フォルダ［" + folder + "］がこのユーザー専用（所有者が本人、属性が700）でないため、起動できません。");
            QVERIFY(!QFileInfo::exists(file));
            // Nothing may have been created through the link in its target either.
            QVERIFY(!QFileInfo::exists(base.path() + "/own/Tsubomi1"));
        } else {
            QVERIFY(dialogs.shown().isEmpty());
            QCOMPARE(test::modeOf(folder), 0700);
            QCOMPARE(ownerOf(folder), ::geteuid());
            QVERIFY(test::lockedElsewhere(file));
            ReleaseRunningMark();
        }
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
