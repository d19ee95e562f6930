#include "foundation/platform/SingleInstance.h"
#include "support/TestSupport.h"

#include <QtTest>

using namespace tsubomi;

class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_runtime;

private Q_SLOTS:
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path())); }

    void secondHolderIsRefusedUntilTheFirstLetsGo()
    {
        SingleInstanceLock first(QStringLiteral("Tsubomi1"));
        QVERIFY(first.tryAcquire());
        QCOMPARE(SingleInstanceLock::lockFilePath(QStringLiteral("Tsubomi1")), m_runtime.path() + QStringLiteral("/Tsubomi1"));

        test::ScriptedDialogs dialogs;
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
        ReleaseRunningMark();
        QVERIFY(other.tryAcquire());
        QCOMPARE(dialogs.shown().size(), 1);
    }

    void markDiesWithTheProcess()
    {
        // A holder that ends without releasing (a crash) leaves no stale mark.
        QProcess child;
        child.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("exec flock -n -o \"$0\" sleep 30"),
                     SingleInstanceLock::lockFilePath(QStringLiteral("Crash1"))});
        QVERIFY(child.waitForStarted());
        const auto heldElsewhere = [] {
            SingleInstanceLock probe(QStringLiteral("Crash1"));
            return !probe.tryAcquire();
        };
        QTRY_VERIFY(heldElsewhere());
        SingleInstanceLock lock(QStringLiteral("Crash1"));
        child.kill();
        child.waitForFinished();
        QVERIFY(lock.tryAcquire());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
