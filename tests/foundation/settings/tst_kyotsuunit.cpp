/*
 * Tests the settings kept in the per-user settings file. These are the database root folder, the
 * backup folder, the DBList section that maps organization names to connection strings, and the
 * rules for which names and folders count as an organization's. init gives each test fresh program
 * and common folders, points the program folder and XDG_CONFIG_DIRS at them and clears the current
 * login; cleanup resets the program folder and login. The settings file lives in the program
 * folder and is seeded from the common folder's copy. Tests set the global DatabaseRootFolder
 * directly before listing or resolving organizations.
 */
#include "foundation/platform/Errors.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/KyotsuUnit.h"
#include "support/ConnectionStringCases.h"

#include <QtTest>

using namespace tsubomi;

class TestKyotsuUnit : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so init can replace them for each test; the reassignment destroys the
    // previous folder along with its files.
    std::unique_ptr<QTemporaryDir> m_program;
    std::unique_ptr<QTemporaryDir> m_common;

    QString iniPath() const { return m_program->path() + QStringLiteral("/Tsubomi.ini"); }

    // An organization folder counts only with its database file in it, so this creates the folder
    // and an empty file of that name.
    static void touchDatabase(const QString& folder)
    {
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/TSUBOMI.FDB"));
        f.open(QIODevice::WriteOnly);
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        // Parent folders are created first, since the seed file lives several levels under the
        // common folder.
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
        // The seed in seedsFromTheCommonFolderOnce is placed under this folder and found there.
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
        // The seed is made read-only; the copy in the program folder must still be writable.
        QFile::setPermissions(seed, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        QCOMPARE(ReadDatabaseRootFolder(), QStringLiteral("/srv/TsubomiDB"));
        QVERIFY(QFileInfo::exists(iniPath()));
        QVERIFY(QFileInfo(iniPath()).isWritable()); // read-only cleared on the copy
        // The write goes to the copy, so the following read sees it and the seed keeps its old
        // value.
        WriteDatabaseRootFolder(QStringLiteral("/home/x/TsubomiDB"));
        QCOMPARE(ReadDatabaseRootFolder(), QStringLiteral("/home/x/TsubomiDB"));
        QCOMPARE(IniFile(seed).value(QStringLiteral("DbFolder"), QStringLiteral("FdbRootPath")),
                 QStringLiteral("/srv/TsubomiDB"));
    }

    void missingFileGivesDefaults()
    {
        // With no settings file anywhere, the reads give empty strings and create no file.
        QCOMPARE(ReadDatabaseRootFolder(), QString());
        QCOMPARE(ReadBackupFolder(), QString());
        QVERIFY(!QFileInfo::exists(iniPath()));
    }

    void listBuiltFromTheRootKeepsLocalhost()
    {
        const QString root = m_program->path() + QStringLiteral("/DB");
        touchDatabase(root + QStringLiteral("/北町会"));
        QDir().mkpath(root + QStringLiteral("/空のフォルダ")); // no database file: not an organization
        // The localhost: prefix stays in the connection string, while the local database file is
        // given without it.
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
        // An existing [DBList] with no keys is taken as the list as it stands. The folder under
        // the root is therefore not scanned, and its organization stays unknown.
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
        // When the scan finds no organization, no empty [DBList] is written.
        QVERIFY(!IniFile(iniPath()).hasSection(QStringLiteral("DBList")));
    }

    void emptyRootIsRefused()
    {
        QStringList names{QStringLiteral("old")};
        try {
            // An empty root raises the fixed message, and the output list is cleared even though
            // the call fails.
            ListOrganizationFolders(QString(), names);
            QFAIL("listed an empty root");
        } catch (const TsubomiError& e) {
            QCOMPARE(e.message(), QStringLiteral("データベース保存フォルダを指定してください。"));
        }
        QVERIFY(names.isEmpty());
    }

    void connectionStringOfAnUnknownOrganization()
    {
        // An entry with an empty value counts as no database, and the message puts the
        // organization name in front.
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
        // Only a plain path, or a localhost prefix in any case with an optional port after a
        // slash, names a local file, and that file must exist. Another host or a deleted file
        // gives an empty string.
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
        // %1 becomes the temporary program folder, which holds Kita with its database file.
        const QString cs = entry.arg(root);
        WriteConnectionString(QStringLiteral("Kita"), cs);
        QCOMPARE(GetLocalDatabaseFile(QStringLiteral("Kita")), local ? root + QStringLiteral("/Kita/TSUBOMI.FDB") : QString());
    }

    void organizationNamesMatchWithoutCase()
    {
        WriteConnectionString(QStringLiteral("Kita"), QStringLiteral("/a/TSUBOMI.FDB"));
        // KITA is the same key as Kita. The value is replaced and the key keeps its first
        // spelling, so the list has one name, and the lookup in a third case finds the new path.
        WriteConnectionString(QStringLiteral("KITA"), QStringLiteral("/b/TSUBOMI.FDB"));
        QStringList names;
        ReadOrganizationNames(names);
        QCOMPARE(names, QStringList{QStringLiteral("Kita")});
        QCOMPARE(GetConnectionString(QStringLiteral("kita")), QStringLiteral("/b/TSUBOMI.FDB"));
        // Deleting ignores case in both the section and the key.
        DeleteSettingsKey(QStringLiteral("dblist"), QStringLiteral("KiTa"));
        ReadOrganizationNames(names);
        QVERIFY(names.isEmpty());
    }

    void plainOrganizationNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("Japanese") << QStringLiteral("北町会") << true;
        // Names become folder names under the root and keys in the settings file. Path separators,
        // '=', ':', control characters, a leading '[', ';' or '#', blanks at either end and names
        // starting with two dots are refused. Dots or brackets inside, dots at the end and a
        // single leading dot are allowed.
        QTest::newRow("dots inside") << "a.b..c" << true;
        QTest::newRow("leading dot") << ".会" << true;
        QTest::newRow("bracket inside") << "会[旧]" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("one dot") << "." << false;
        QTest::newRow("two dots") << ".." << false;
        QTest::newRow("three dots") << "..." << false; // the engine reads <root>/.../ as <root>/../
        QTest::newRow("four dots") << "...." << false;
        QTest::newRow("two dots in front") << "..x" << false; // <root>/..x/ is <root>/../x/ to the engine
        QTest::newRow("three dots in front") << "...KITA" << false;
        QTest::newRow("two dots behind") << "x.." << true;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("equals") << "a=b" << false;
        QTest::newRow("colon") << "a:b" << false;
        // The full-width colon is an ordinary character here; only the ASCII colon is refused.
        QTest::newRow("full-width colon") << QStringLiteral("会：一") << true;
        QTest::newRow("tab") << "a\tb" << false;
        QTest::newRow("delete") << "a\x7f" << false;
        QTest::newRow("section") << QStringLiteral("[旧]会") << false;
        QTest::newRow("comment") << QStringLiteral(";会") << false;
        QTest::newRow("hash comment") << QStringLiteral("#旧会") << false;
        QTest::newRow("blank in front") << QStringLiteral(" 北町会") << false;
        QTest::newRow("ideographic blank behind") << QStringLiteral("北町会\u3000") << false;
    }

    void plainOrganizationNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(IsPlainOrganizationName(name), plain);
    }

    // Rows with the columns connection and name come from a shared helper.
    void organizationNameOfAConnectionString_data() { test::addConnectionStringRows(); }

    void organizationNameOfAConnectionString()
    {
        QFETCH(QString, connection);
        QFETCH(QString, name);
        QCOMPARE(OrganizationNameOf(connection), name);
    }

    void entriesTheProgramWritesNameTheirOrganization()
    {
        // The connection-settings tool keys what it saves by the rule: an entry the main program
        // wrote must keep its key there, whatever form its root has.
        for (const QString& root : {QStringLiteral("/home/u/TsubomiDB"), QStringLiteral("localhost:/srv/db/"),
                                    QStringLiteral("/"), QStringLiteral("kaikan/3050:/db")}) {
            DatabaseRootFolder = root;
            // Each root form, with or without host, port or trailing slash, must give back the
            // same name from the connection string built for it.
            QCOMPARE(OrganizationNameOf(OrganizationConnectionString(QStringLiteral("北町会"))), QStringLiteral("北町会"));
        }
    }

    void listFromTheRootHoldsOnlyNamesThatReadBack()
    {
        const QString root = m_program->path() + QStringLiteral("/DB");
        const QString outside = m_program->path() + QStringLiteral("/elsewhere");
        // The first five names hold databases but could not be read back as plain keys, so the
        // scan must leave them out.
        for (const QString& name : {QStringLiteral("#旧会"), QStringLiteral(";会"), QStringLiteral("[旧]会"),
                                    QStringLiteral("..."), QStringLiteral(" 空白会"), QStringLiteral("北町会"),
                                    QStringLiteral("南町会")})
            touchDatabase(root + QLatin1Char('/') + name);
        // A link to an organization folder counts as a folder; a link to a file does not.
        touchDatabase(outside + QStringLiteral("/本体"));
        QVERIFY(QFile::link(outside + QStringLiteral("/本体"), root + QStringLiteral("/リンク会")));
        // A link to the database file itself is not a folder, so that name is not listed.
        QVERIFY(QFile::link(outside + QStringLiteral("/本体/TSUBOMI.FDB"), root + QStringLiteral("/ファイル会")));
        DatabaseRootFolder = root;

        QStringList names;
        ReadOrganizationNames(names);
        // Sorted so the check does not depend on the order the folder is read in.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("リンク会"), QStringLiteral("北町会"), QStringLiteral("南町会")}));
        for (const QString& name : names)
            QCOMPARE(GetConnectionString(name), root + QLatin1Char('/') + name + QStringLiteral("/TSUBOMI.FDB"));
    }

    // On a file system that tells case apart there are two folders. Keys ignore case, so only one
    // name is kept; which one is not fixed, so the check uses whichever came back.
    void listFromTheRootKeepsOneOfTwoNamesThatDifferInCase()
    {
        const QString root = m_program->path() + QStringLiteral("/DB");
        touchDatabase(root + QStringLiteral("/abc"));
        touchDatabase(root + QStringLiteral("/ABC"));
        DatabaseRootFolder = root;
        QStringList names;
        ReadOrganizationNames(names);
        QCOMPARE(names.size(), 1);
        QCOMPARE(GetConnectionString(names.first()), root + QLatin1Char('/') + names.first() + QStringLiteral("/TSUBOMI.FDB"));
    }

    void registeredNamesMatchWithoutCase()
    {
        const QString root = m_program->path() + QStringLiteral("/DB");
        DatabaseRootFolder = root;
        touchDatabase(root + QStringLiteral("/Minami"));
        WriteConnectionString(QStringLiteral("Kita"), QStringLiteral("kaikan:/srv/Kita/TSUBOMI.FDB"));
        // The name comes back in the spelling stored in the settings, whatever case was asked.
        QCOMPARE(RegisteredOrganizationName(QStringLiteral("KITA")), QStringLiteral("Kita"));
        QCOMPARE(RegisteredOrganizationName(QStringLiteral("Kita")), QStringLiteral("Kita"));
        // A folder with a database counts even without an entry.
        QCOMPARE(RegisteredOrganizationName(QStringLiteral("minami")), QStringLiteral("Minami"));
        // With no entry and no folder, the result is an empty string.
        QCOMPARE(RegisteredOrganizationName(QStringLiteral("Higashi")), QString());
    }

    void organizationsOwnFolder_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("own");
        // %1 is the database root, %2 a folder outside it.
        QTest::newRow("own folder") << "北町会" << "%1/北町会/TSUBOMI.FDB" << true;
        // An entry is the organization's own only when it names the database file in the
        // same-named folder directly under the root. It must also be on this computer and not
        // reached through a link inside the root.
        QTest::newRow("own folder through localhost") << "北町会" << "localhost:%1/北町会/TSUBOMI.FDB" << true;
        // The path is normalized before comparing, so x/.. cancels out.
        QTest::newRow("own folder spelt with dots") << "北町会" << "%1/./x/../北町会/TSUBOMI.FDB" << true;
        QTest::newRow("file elsewhere") << "victim" << "%2/file" << false;
        QTest::newRow("database elsewhere") << "北町会" << "%2/北町会/TSUBOMI.FDB" << false;
        QTest::newRow("another organization's folder") << "南町会" << "%1/北町会/TSUBOMI.FDB" << false;
        // Keys that leave the root or consist only of dots are refused, even though their paths
        // point at existing files.
        QTest::newRow("key leaving the root") << "../北町会" << "%1/../北町会/TSUBOMI.FDB" << false;
        QTest::newRow("key naming the parent") << ".." << "%1/../TSUBOMI.FDB" << false;
        QTest::newRow("key of dots") << "..." << "%1/.../TSUBOMI.FDB" << false;
        QTest::newRow("linked folder") << "リンク会" << "%1/リンク会/TSUBOMI.FDB" << false;
        QTest::newRow("another computer") << "北町会" << "kaikan:%1/北町会/TSUBOMI.FDB" << false;
        QTest::newRow("no entry") << "東町会" << "" << false;
    }

    void organizationsOwnFolder()
    {
        QFETCH(QString, key);
        QFETCH(QString, entry);
        QFETCH(bool, own);
        const QString root = m_program->path() + QStringLiteral("/DB");
        // outside is spelt through DB/.., so entries using it carry a '..' step and still lie
        // beside the root.
        const QString outside = m_program->path() + QStringLiteral("/DB/../elsewhere");
        touchDatabase(root + QStringLiteral("/北町会"));
        touchDatabase(root + QStringLiteral("/x"));
        touchDatabase(root + QStringLiteral("/..."));
        touchDatabase(outside + QStringLiteral("/北町会"));
        // Decoys one level above the root make the entries that climb out of it point at existing
        // files.
        touchDatabase(m_program->path() + QStringLiteral("/北町会"));
        writeFile(outside + QStringLiteral("/file"), "x");
        writeFile(m_program->path() + QStringLiteral("/TSUBOMI.FDB"), "x");
        QVERIFY(QFile::link(outside + QStringLiteral("/北町会"), root + QStringLiteral("/リンク会")));
        // The root itself may be reached through a link.
        QVERIFY(QFile::link(root, m_program->path() + QStringLiteral("/root-link")));
        // The root is set through the link. The expected value uses the canonical path of the real
        // folder, so the result must resolve the link.
        DatabaseRootFolder = m_program->path() + QStringLiteral("/root-link");
        WriteConnectionString(QStringLiteral("北町会"), QStringLiteral("/placeholder")); // the section exists
        if (!entry.isEmpty())
            WriteConnectionString(key, QString(entry).replace("%1", DatabaseRootFolder).replace("%2", outside));
        const QString expected = QFileInfo(root).canonicalFilePath() + QLatin1Char('/') + key;
        QCOMPARE(GetOwnOrganizationFolder(key), own ? expected : QString());
    }

    void sectionsCanBeListedAndErased()
    {
        WriteDatabaseRootFolder(QStringLiteral("/r"));
        WriteConnectionString(QStringLiteral("A"), QStringLiteral("/a/TSUBOMI.FDB"));
        WriteBackupFolder(QStringLiteral("/backup"));
        QStringList sections;
        ReadSettingsSections(sections);
        QCOMPARE(sections, (QStringList{QStringLiteral("DbFolder"), QStringLiteral("DBList"), QStringLiteral("BkupData")}));
        // Erasing ignores case and leaves the other sections in their order.
        EraseSettingsSection(QStringLiteral("dblist"));
        ReadSettingsSections(sections);
        QCOMPARE(sections, (QStringList{QStringLiteral("DbFolder"), QStringLiteral("BkupData")}));
        QCOMPARE(ReadBackupFolder(), QStringLiteral("/backup"));
    }
};

// Runs the tests with a Qt core application object and no GUI.
QTEST_GUILESS_MAIN(TestKyotsuUnit)
#include "tst_kyotsuunit.moc"
