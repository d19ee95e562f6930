#include "foundation/platform/Errors.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/KyotsuUnit.h"

#include <QtTest>

using namespace tsubomi;

class TestKyotsuUnit : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_program;
    std::unique_ptr<QTemporaryDir> m_common;

    QString iniPath() const { return m_program->path() + QStringLiteral("/Tsubomi.ini"); }

    static void touchDatabase(const QString& folder)
    {
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/TSUBOMI.FDB"));
        f.open(QIODevice::WriteOnly);
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }

private Q_SLOTS:
    void init()
    {
        m_program = std::make_unique<QTemporaryDir>();
        m_common = std::make_unique<QTemporaryDir>();
        setProgramFolder(m_program->path());
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_common->path()));
        ClearCurrentLogin();
    }

    void cleanup()
    {
        setProgramFolder(QString());
        ClearCurrentLogin();
    }

    void seedsFromTheCommonFolderOnce()
    {
        const QString seed = m_common->path() + QStringLiteral("/Zet/Tsubomi/Tsubomi.ini");
        writeFile(seed, "[DbFolder]\nFdbRootPath=/srv/TsubomiDB\n");
        QFile::setPermissions(seed, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        QCOMPARE(ReadDatabaseRootFolder(), QStringLiteral("/srv/TsubomiDB"));
        QVERIFY(QFileInfo::exists(iniPath()));
        QVERIFY(QFileInfo(iniPath()).isWritable()); // read-only cleared on the copy
        WriteDatabaseRootFolder(QStringLiteral("/home/x/TsubomiDB"));
        QCOMPARE(ReadDatabaseRootFolder(), QStringLiteral("/home/x/TsubomiDB"));
        QCOMPARE(IniFile(seed).value(QStringLiteral("DbFolder"), QStringLiteral("FdbRootPath")),
                 QStringLiteral("/srv/TsubomiDB"));
    }

    void missingFileGivesDefaults()
    {
        QCOMPARE(ReadDatabaseRootFolder(), QString());
        QCOMPARE(ReadBackupFolder(), QString());
        QVERIFY(!QFileInfo::exists(iniPath()));
    }

    void listBuiltFromTheRootKeepsLocalhost()
    {
        const QString root = m_program->path() + QStringLiteral("/DB");
        touchDatabase(root + QStringLiteral("/北町会"));
        QDir().mkpath(root + QStringLiteral("/空のフォルダ")); // no database file: not an organization
        DatabaseRootFolder = QStringLiteral("localhost:") + root;

        QStringList names;
        ReadOrganizationNames(names);
        QCOMPARE(names, QStringList{QStringLiteral("北町会")});
        QCOMPARE(GetConnectionString(QStringLiteral("北町会")),
                 QStringLiteral("localhost:") + root + QStringLiteral("/北町会/TSUBOMI.FDB"));
        QCOMPARE(GetLocalDatabaseFile(QStringLiteral("北町会")), root + QStringLiteral("/北町会/TSUBOMI.FDB"));
    }

    void emptyListIsNotRebuilt()
    {
        const QString root = m_program->path() + QStringLiteral("/DB");
        touchDatabase(root + QStringLiteral("/北町会"));
        DatabaseRootFolder = root;
        writeFile(iniPath(), "[DBList]\n");
        QStringList names;
        ReadOrganizationNames(names);
        QVERIFY(names.isEmpty());
        QVERIFY_THROWS_EXCEPTION(TsubomiError, GetConnectionString(QStringLiteral("北町会")));
    }

    void noOrganizationFoundLeavesTheSectionMissing()
    {
        DatabaseRootFolder = m_program->path() + QStringLiteral("/missing");
        QStringList names;
        ReadOrganizationNames(names);
        QVERIFY(names.isEmpty());
        QVERIFY(!IniFile(iniPath()).hasSection(QStringLiteral("DBList")));
    }

    void emptyRootIsRefused()
    {
        QStringList names{QStringLiteral("old")};
        try {
            ListOrganizationFolders(QString(), names);
            QFAIL("listed an empty root");
        } catch (const TsubomiError& e) {
            QCOMPARE(e.message(), QStringLiteral("データベース保存フォルダを指定してください。"));
        }
        QVERIFY(names.isEmpty());
    }

    void connectionStringOfAnUnknownOrganization()
    {
        writeFile(iniPath(), "[DBList]\n北町会=\n");
        try {
            GetConnectionString(QStringLiteral("北町会"));
            QFAIL("no error for an empty entry");
        } catch (const TsubomiError& e) {
            QCOMPARE(e.message(), QStringLiteral("北町会 のデータベースが見つかりません。"));
        }
    }

    void localDatabaseFile_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("local");
        QTest::newRow("plain path") << "%1/Kita/TSUBOMI.FDB" << true;
        QTest::newRow("localhost") << "localhost:%1/Kita/TSUBOMI.FDB" << true;
        QTest::newRow("localhost any case with port") << "LocalHost/3050:%1/Kita/TSUBOMI.FDB" << true;
        QTest::newRow("other server") << "kaikan:%1/Kita/TSUBOMI.FDB" << false;
        QTest::newRow("deleted file") << "%1/Gone/TSUBOMI.FDB" << false;
    }

    void localDatabaseFile()
    {
        QFETCH(QString, entry);
        QFETCH(bool, local);
        const QString root = m_program->path();
        touchDatabase(root + QStringLiteral("/Kita"));
        const QString cs = entry.arg(root);
        WriteConnectionString(QStringLiteral("Kita"), cs);
        QCOMPARE(GetLocalDatabaseFile(QStringLiteral("Kita")), local ? root + QStringLiteral("/Kita/TSUBOMI.FDB") : QString());
    }

    void organizationNamesMatchWithoutCase()
    {
        WriteConnectionString(QStringLiteral("Kita"), QStringLiteral("/a/TSUBOMI.FDB"));
        WriteConnectionString(QStringLiteral("KITA"), QStringLiteral("/b/TSUBOMI.FDB"));
        QStringList names;
        ReadOrganizationNames(names);
        QCOMPARE(names, QStringList{QStringLiteral("Kita")});
        QCOMPARE(GetConnectionString(QStringLiteral("kita")), QStringLiteral("/b/TSUBOMI.FDB"));
        DeleteSettingsKey(QStringLiteral("dblist"), QStringLiteral("KiTa"));
        ReadOrganizationNames(names);
        QVERIFY(names.isEmpty());
    }

    void sectionsCanBeListedAndErased()
    {
        WriteDatabaseRootFolder(QStringLiteral("/r"));
        WriteConnectionString(QStringLiteral("A"), QStringLiteral("/a/TSUBOMI.FDB"));
        WriteBackupFolder(QStringLiteral("/backup"));
        QStringList sections;
        ReadSettingsSections(sections);
        QCOMPARE(sections, (QStringList{QStringLiteral("DbFolder"), QStringLiteral("DBList"), QStringLiteral("BkupData")}));
        EraseSettingsSection(QStringLiteral("dblist"));
        ReadSettingsSections(sections);
        QCOMPARE(sections, (QStringList{QStringLiteral("DbFolder"), QStringLiteral("BkupData")}));
        QCOMPARE(ReadBackupFolder(), QStringLiteral("/backup"));
    }
};

QTEST_GUILESS_MAIN(TestKyotsuUnit)
#include "tst_kyotsuunit.moc"
