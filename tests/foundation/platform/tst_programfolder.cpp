/*
 * Tests how the program data folder is chosen and where the settings file is written.
 * chooseProgramDataFolder is checked as a pure function of the program folder, its writability,
 * XDG_DATA_HOME and the home folder. The other tests set the program folder, and sometimes the
 * data folder, through setters that hold process-wide state. cleanup empties these setters and the
 * XDG variables after every test, so no test sees another's choices.
 */
#include "foundation/platform/ProgramFolder.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/KyotsuUnit.h"

#include <QtTest>

#include <sys/stat.h>

using namespace tsubomi;

// Where the program reads its own files and where it writes the installation's.
class TestProgramFolder : public QObject
{
    Q_OBJECT

private:
    // Returns the permission bits, including setuid, setgid and sticky, or -1 when stat fails, so
    // a missing path cannot pass as some mode.
    static int modeOf(const QString& path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

private Q_SLOTS:
    void cleanup()
    {
        setProgramFolder(QString());
        setProgramDataFolder(QString());
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_DIRS");
    }

    void writesBesideTheProgramOnlyWhenItMay_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("xdgDataHome");
        QTest::addColumn<QString>("expected");
        // A writable program folder wins whatever XDG_DATA_HOME says. Otherwise an absolute
        // XDG_DATA_HOME plus tsubomi/ is used, else home plus /.local/share/tsubomi/, always
        // ending in a slash. Example: "data" is relative, so home /home/a gives
        // /home/a/.local/share/tsubomi/.
        QTest::newRow("a build of one's own") << true << "/home/a/.data" << "/opt/tsubomi/";
        QTest::newRow("installed, default data folder") << false << "" << "/home/a/.local/share/tsubomi/";
        QTest::newRow("installed, XDG_DATA_HOME") << false << "/home/a/.data" << "/home/a/.data/tsubomi/";
        QTest::newRow("installed, XDG_DATA_HOME with a slash") << false << "/home/a/.data/" << "/home/a/.data/tsubomi/";
        QTest::newRow("installed, relative XDG_DATA_HOME is ignored") << false << "data" << "/home/a/.local/share/tsubomi/";
    }

    void writesBesideTheProgramOnlyWhenItMay()
    {
        QFETCH(bool, writable);
        QFETCH(QString, xdgDataHome);
        QFETCH(QString, expected);
        QCOMPARE(chooseProgramDataFolder("/opt/tsubomi/", writable, xdgDataHome, "/home/a"), expected);
    }

    void aProgramFolderOfOnesOwnIsTheDataFolder()
    {
        QTemporaryDir program;
        setProgramFolder(program.path());
        QCOMPARE(programDataFolder(), program.path() + "/");
        // The settings file is created in the program folder itself, since that is the data folder
        // here.
        WriteDatabaseRootFolder("/home/a/TsubomiDB");
        QVERIFY(QFileInfo::exists(program.path() + "/Tsubomi.ini"));
    }

    void anUnwritableProgramFolderSendsTheSettingsToTheUsersDataFolder()
    {
        // Root may write anywhere, so the program folder here is one that does not exist: the same
        // answer ("not writable") as a read-only installation gives an ordinary user.
        QTemporaryDir home;
        QTemporaryDir common;
        const QString program = home.path() + "/installed/lib/tsubomi";
        setProgramFolder(program);
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(common.path()));
        const QString data = home.path() + "/data/tsubomi/";
        // The settings are seeded from the common folder into the data folder, not beside the program.
        QDir().mkpath(common.path() + "/Zet/Tsubomi");
        {
            IniFile seed(common.path() + "/Zet/Tsubomi/Tsubomi.ini");
            seed.setValue("DbFolder", "FdbRootPath", "/srv/TsubomiDB");
            seed.save();
        }
        // Under umask 022 new folders would be 0755 and files 0644, so the 0700 and 0600 checks
        // below show the modes are set by the code, not left to the umask.
        const mode_t umaskBefore = ::umask(022);
        QCOMPARE(programDataFolder(), data);
        QCOMPARE(GetSettingsFilePath(), data + "Tsubomi.ini");
        // Nothing is in the data folder yet, so the value is read from the seed under
        // XDG_CONFIG_DIRS.
        QCOMPARE(ReadDatabaseRootFolder(), QStringLiteral("/srv/TsubomiDB"));
        WriteDatabaseRootFolder(home.path() + "/TsubomiDB");
        ::umask(umaskBefore);
        QCOMPARE(ReadDatabaseRootFolder(), home.path() + "/TsubomiDB");
        QCOMPARE(modeOf(data), 0700);
        QCOMPARE(modeOf(data + "Tsubomi.ini"), 0600);
        QVERIFY(!QFileInfo::exists(program));
    }

    void testsMayNameTheDataFolder()
    {
        QTemporaryDir program;
        QTemporaryDir data;
        setProgramFolder(program.path());
        // A named data folder takes precedence, while programFolder still reports its own path
        // with a trailing slash.
        setProgramDataFolder(data.path());
        QCOMPARE(programDataFolder(), data.path() + "/");
        QCOMPARE(GetSettingsFilePath(), data.path() + "/Tsubomi.ini");
        QCOMPARE(programFolder(), program.path() + "/");
    }
};

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
