#include "foundation/platform/SingleInstance.h"
#include "support/TestSupport.h"

#include <QtTest>

using namespace tsubomi;

// Runs the Tsubomi program itself from a temporary program folder.
class TestProgram : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_program;
    QProcessEnvironment m_env;

    void startTsubomi(QProcess& p)
    {
        p.setProcessEnvironment(m_env);
        p.start(m_program, {});
        QVERIFY(p.waitForStarted());
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString folder = m_dir.path() + "/program/";
        QDir().mkpath(folder + "OrgDB/SampleDB");
        m_program = folder + "Tsubomi";
        QVERIFY(QFile::copy(test::builtProgramFolder() + "Tsubomi", m_program));
        QVERIFY(QFile::copy(test::templateDatabase(), folder + "OrgDB/TSUBOMI.FDB"));
        QVERIFY(QFile::copy(test::sampleDatabase(), folder + "OrgDB/SampleDB/TSUBOMI.FDB"));
        QDir().mkpath(m_dir.path() + "/home");
        QDir().mkpath(m_dir.path() + "/run");
        QDir().mkpath(m_dir.path() + "/xdg");
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("HOME", m_dir.path() + "/home");
        m_env.insert("XDG_RUNTIME_DIR", m_dir.path() + "/run");
        m_env.insert("XDG_CONFIG_DIRS", m_dir.path() + "/xdg");
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        m_env.insert("TSUBOMI_CONSOLE_DIALOGS", "1");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path() + "/run"));
    }

    void firstStartAndSecondStartRefused()
    {
        QProcess first;
        startTsubomi(first);
        const auto running = [] {
            SingleInstanceLock probe("Tsubomi1");
            return !probe.tryAcquire();
        };
        QTRY_VERIFY_WITH_TIMEOUT(running(), 15000);
        // The first start wrote the default root into the settings beside the program and made it.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_dir.path() + "/home/TsubomiDB").isDir(), 15000);
        QFile ini(m_dir.path() + "/program/Tsubomi.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(ini.readAll()).contains("FdbRootPath=" + m_dir.path() + "/home/TsubomiDB"));

        QProcess second;
        startTsubomi(second);
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(QString::fromUtf8(second.readAllStandardError())
                    .contains("「ツボミ」または「ツボミ」の動作に影響を与えるプログラムが実行中です。"));
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(15000));
        // Once it ended, the program starts again.
        QVERIFY(!running());
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
