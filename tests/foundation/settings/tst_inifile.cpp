/*
 * Exercises IniFile against real files: each test writes bytes into a shared temporary folder,
 * opens them through IniFile, reads or edits sections and keys, saves, and compares the raw bytes
 * on disk with the expected bytes. Lookups ignore case, and the first of duplicate sections or
 * keys wins. A rewrite keeps every other line, its order and the file's line ends, and saving
 * writes UTF-8 with a byte-order mark. Reading chooses between UTF-8 and CP932, new files get
 * owner-only permissions, and a failed save raises and leaves the old file as it was.
 */
#include "foundation/platform/Errors.h"
#include "foundation/settings/IniFile.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tsubomi;

class TestIniFile : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run. QTEST_APPLESS_MAIN builds a single test object, so every test
    // and data row writes here, and the folder goes away with the object.
    QTemporaryDir m_dir;

    // The static counter gives each call its own name (t1.ini, t2.ini and so on) across all tests
    // and data rows, so no test reads another's file. The QFile closes when the function returns,
    // so the bytes are on disk before the caller opens the path.
    QString write(const QByteArray& bytes)
    {
        static int n = 0;
        const QString path = m_dir.path() + QStringLiteral("/t%1.ini").arg(++n);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // Returns the raw bytes, byte-order mark and line ends included, so output is checked without
    // going through IniFile's own decoding.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private Q_SLOTS:
    // Lookups ignore the case of both section and key names.
    void readsSectionsAndKeysWithoutCase()
    {
        IniFile ini(write("[DbFolder]\nFdbRootPath=/home/a/TsubomiDB\n[dblist]\nKita=/x/Kita/TSUBOMI.FDB\n"));
        QCOMPARE(ini.value(QStringLiteral("DBFOLDER"), QStringLiteral("fdbrootpath")), QStringLiteral("/home/a/TsubomiDB"));
        QCOMPARE(ini.value(QStringLiteral("DBList"), QStringLiteral("KITA")), QStringLiteral("/x/Kita/TSUBOMI.FDB"));
        QVERIFY(ini.hasSection(QStringLiteral("DBLIST")));
        // Minami is not in [dblist], so value returns the default given as third argument.
        QCOMPARE(ini.value(QStringLiteral("DBList"), QStringLiteral("Minami"), QStringLiteral("none")), QStringLiteral("none"));
    }

    // Saving must touch only what changed. The edited key keeps its place, and the new key goes
    // right after the last key of its section, before the blank line. The comment lines, the line
    // without '=' and the quoted entry with blanks around '=' come back byte for byte.
    void rewriteKeepsOrderCommentsAndUnknownLines()
    {
        const QByteArray original = "; settings of the association\n"
                                    "[DBList]\n"
                                    "北町会=/db/北町会/TSUBOMI.FDB\n"
                                    "this line means nothing\n"
                                    "南町会 = \"/db/南町会/TSUBOMI.FDB\"\n"
                                    "\n"
                                    "# another comment\n"
                                    "[Other]\n"
                                    "K=V\n";
        const QString path = write(original);
        {
            IniFile ini(path);
            QCOMPARE(ini.keys(QStringLiteral("DBList")), (QStringList{QStringLiteral("北町会"), QStringLiteral("南町会")}));
            // On reading, the quotes and the blanks around '=' are dropped from the value, while
            // the saved line below keeps them.
            QCOMPARE(ini.value(QStringLiteral("DBList"), QStringLiteral("南町会")), QStringLiteral("/db/南町会/TSUBOMI.FDB"));
            // Both calls name the section in another case, yet they still reach [DBList], and the
            // header keeps the spelling it has in the file.
            ini.setValue(QStringLiteral("dblist"), QStringLiteral("東町会"), QStringLiteral("/db/東町会/TSUBOMI.FDB"));
            ini.setValue(QStringLiteral("DBLIST"), QStringLiteral("北町会"), QStringLiteral("/new/北町会/TSUBOMI.FDB"));
            ini.save();
        }
        // The input had no byte-order mark, yet the saved file starts with one.
        QCOMPARE(read(path),
                 "\xEF\xBB\xBF"
                     + QStringLiteral("; settings of the association\n"
                                "[DBList]\n"
                                "北町会=/new/北町会/TSUBOMI.FDB\n"
                                "this line means nothing\n"
                                "南町会 = \"/db/南町会/TSUBOMI.FDB\"\n"
                                "東町会=/db/東町会/TSUBOMI.FDB\n"
                                "\n"
                                "# another comment\n"
                                "[Other]\n"
                                "K=V\n")
                           .toUtf8());
    }

    void removesKeysAndSections()
    {
        const QString path = write("[A]\nx=1\ny=2\n[B]\nz=3\n[C]\n");
        IniFile ini(path);
        // Removal also ignores case. Key x of [A] goes, and [B] goes with its header and all its
        // key lines, while the empty [C] stays.
        ini.removeKey(QStringLiteral("a"), QStringLiteral("X"));
        ini.removeSection(QStringLiteral("b"));
        ini.save();
        QCOMPARE(read(path), QByteArray("\xEF\xBB\xBF[A]\ny=2\n[C]\n"));
        // A fresh IniFile on the saved file sees the remaining sections in file order.
        QCOMPARE(IniFile(path).sections(), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    }

    void emptySectionExists()
    {
        // A header with no keys under it still makes a section.
        IniFile ini(write("[DBList]\n"));
        QVERIFY(ini.hasSection(QStringLiteral("DBList")));
        QVERIFY(ini.keys(QStringLiteral("DBList")).isEmpty());
    }

    void encodingsAndLineEnds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // 北町会 in CP932 is 96 6B 92 AC 89 EF.
        QTest::newRow("utf-8") << QByteArray("[DBList]\n\xE5\x8C\x97\xE7\x94\xBA\xE4\xBC\x9A=/d\n");
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF[DBList]\n\xE5\x8C\x97\xE7\x94\xBA\xE4\xBC\x9A=/d\n");
        // CRLF input must come back with CRLF; the expected bytes are built from the line end
        // found in the input.
        QTest::newRow("crlf") << QByteArray("[DBList]\r\n\xE5\x8C\x97\xE7\x94\xBA\xE4\xBC\x9A=/d\r\n");
        // The same name in CP932 must read the same and is written back as UTF-8.
        QTest::newRow("cp932 crlf") << QByteArray("[DBList]\r\n\x96\x6B\x92\xAC\x89\xEF=/d\r\n");
        // Without a final newline the saved file still ends its last line, so the same expected
        // bytes hold.
        QTest::newRow("no final newline") << QByteArray("[DBList]\n\xE5\x8C\x97\xE7\x94\xBA\xE4\xBC\x9A=/d");
    }

    void encodingsAndLineEnds()
    {
        QFETCH(QByteArray, bytes);
        const QString path = write(bytes);
        IniFile ini(path);
        QCOMPARE(ini.keys(QStringLiteral("DBList")), QStringList{QStringLiteral("北町会")});
        QCOMPARE(ini.value(QStringLiteral("DBList"), QStringLiteral("北町会")), QStringLiteral("/d"));
        ini.setValue(QStringLiteral("DBList"), QStringLiteral("南町会"), QStringLiteral("/e"));
        ini.save();
        // Written back as UTF-8 with a byte-order mark, with the file's own line ends.
        const QByteArray eol = bytes.contains("\r\n") ? "\r\n" : "\n";
        QCOMPARE(read(path), "\xEF\xBB\xBF[DBList]" + eol + "北町会=/d" + eol + "南町会=/e" + eol);
    }

    void readingChoosesJapaneseOverAccentedLatin_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QByteArray bom("\xEF\xBB\xBF");
        QTest::newRow("UTF-8") << QByteArray("北町会") << "北町会";
        QTest::newRow("UTF-8 with the mark") << bom + "北町会" << "北町会";
        QTest::newRow("UTF-8 of ○ and kanji") << QByteArray("○○○○自治会") << "○○○○自治会";
        QTest::newRow("UTF-8 half-width kana") << QByteArray("ﾃｽﾄ会") << "ﾃｽﾄ会";
        QTest::newRow("ASCII") << QByteArray("Kita=/db/Kita") << "Kita=/db/Kita";
        // 北町会 in CP932 is no UTF-8 at all.
        QTest::newRow("CP932 only") << QByteArray("\x96\x6B\x92\xAC\x89\xEF") << "北町会";
        // These CP932 texts are also valid UTF-8, of accented Latin or Cyrillic letters.
        QTest::newRow("ﾃｽﾃｽ, or ýý") << QByteArray("\xC3\xBD\xC3\xBD") << "ﾃｽﾃｽ";
        QTest::newRow("ﾃｽ=ﾃｩ, or ý=é") << QByteArray("\xC3\xBD=\xC3\xA9") << "ﾃｽ=ﾃｩ";
        QTest::newRow("ﾐｽ, or н") << QByteArray("\xD0\xBD") << "ﾐｽ";
        QTest::newRow("ﾛｰﾏｽ in a key, or Arabic and Greek") << QByteArray("[DBList]\n\xDB\xB0\xCF\xBD=/d\n") << "[DBList]\nﾛｰﾏｽ=/d\n";
        // Without the mark, bytes valid both as UTF-8 and as CP932 are read as CP932, even for a
        // Latin word.
        QTest::newRow("accented Latin without the mark reads as CP932") << QByteArray("Caf\xC3\xA9") << "Cafﾃｩ";
        // The writer's mark settles it.
        QTest::newRow("accented Latin with the mark") << bom + "Caf\xC3\xA9" << "Café";
        QTest::newRow("ýý with the mark") << bom + "\xC3\xBD\xC3\xBD" << "ýý";
    }

    void readingChoosesJapaneseOverAccentedLatin()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // decode is static and works on bytes alone, so the choice of encoding is checked without
        // a file.
        QCOMPARE(IniFile::decode(bytes), text);
    }

    void whatIsWrittenIsReadBackAsWritten_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("ýý") << "ýý";
        QTest::newRow("Café") << "Café";
        QTest::newRow("ﾃｽﾃｽ") << "ﾃｽﾃｽ";
        QTest::newRow("○○○○自治会") << "○○○○自治会";
    }

    // Keys that bare UTF-8 would turn into CP932 on reading still round-trip, since save writes
    // the byte-order mark that settles the decoding.
    void whatIsWrittenIsReadBackAsWritten()
    {
        QFETCH(QString, key);
        const QString path = m_dir.path() + "/roundtrip.ini";
        // Every row uses the same path, so the previous row's file is deleted. IniFile then starts
        // from a missing file, which save creates.
        QFile::remove(path);
        {
            IniFile ini(path);
            ini.setValue("DBList", key, "/db/" + key + "/TSUBOMI.FDB");
            ini.save();
        }
        QCOMPARE(IniFile(path).keys("DBList"), QStringList{key});
        QCOMPARE(IniFile(path).value("DBList", key), "/db/" + key + "/TSUBOMI.FDB");
    }

    void newFilesAreOwnerOnlyAndOldOnesKeepTheirMode()
    {
        const QString path = m_dir.path() + "/fresh.ini";
        QFile::remove(path);
        // With umask 022, a file created with default permissions would be 0644, so reading 0600
        // shows that save sets owner-only itself. The 0x0777 mask keeps the user, group and other
        // flags of QFile::Permissions.
        const mode_t umaskBefore = ::umask(022);
        IniFile ini(path);
        ini.setValue("DbFolder", "FdbRootPath", "/home/a/TsubomiDB");
        ini.save();
        QCOMPARE(int(QFile::permissions(path) & 0x0777), 0x0600);
        // The file is widened to 0644 by hand; the second save must keep that mode rather than
        // reset it to 0600.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        ini.setValue("DbFolder", "FdbRootPath", "/srv/TsubomiDB");
        ini.save();
        ::umask(umaskBefore);
        QCOMPARE(int(QFile::permissions(path) & 0x0777), 0x0644);
        QCOMPARE(IniFile(path).value("DbFolder", "FdbRootPath"), QStringLiteral("/srv/TsubomiDB"));
    }

    void duplicateKeysAndSectionsCountAtTheirFirstPlace()
    {
        // Keys x and X are the same key, and [A] and [a] are the same section. Only the first of
        // each counts, so x reads 1, [a] adds nothing and y is hidden.
        const QString path = write("[A]\nx=1\nX=2\n[a]\nx=3\ny=4\n");
        IniFile ini(path);
        QCOMPARE(ini.value("A", "x"), QStringLiteral("1"));
        QCOMPARE(ini.keys("a"), QStringList{"x"});
        QVERIFY(!ini.hasKey("A", "y"));
        QCOMPARE(ini.sections(), QStringList{"A"});
        // Removing the first x uncovers the later X=2, and removing [A] uncovers the [a] section
        // with y=4.
        ini.removeKey("A", "x");
        QCOMPARE(ini.value("A", "x"), QStringLiteral("2"));
        ini.removeSection("A");
        QCOMPARE(ini.value("A", "y"), QStringLiteral("4"));
    }

    void manyKeysKeepTheirOrder()
    {
        // bench/bench_settings measures the time; here only what comes out.
        QByteArray bytes = "[DBList]\n";
        // 5000 keys in one section check that key order survives. They also check that a lookup
        // near the end, with the section name in another case, still finds its value.
        for (int i = 0; i < 5000; ++i)
            bytes += "団体" + QByteArray::number(i) + "=/db/" + QByteArray::number(i) + "\n";
        IniFile ini(write(bytes));
        const QStringList keys = ini.keys("DBList");
        QCOMPARE(keys.size(), 5000);
        QCOMPARE(keys.first(), QStringLiteral("団体0"));
        QCOMPARE(keys.last(), QStringLiteral("団体4999"));
        QCOMPARE(ini.value("dblist", "団体4321"), QStringLiteral("/db/4321"));
    }

    void malformedLinesAreKeptAndIgnored()
    {
        // The text before any section, the header without a closing bracket, the key without a
        // name and the lone bracket are neither sections nor keys, yet save writes all of them
        // back unchanged.
        const QString path = write("garbage before any section\n[broken\n=novalue\n[S]\nk=v\n]\n");
        IniFile ini(path);
        QCOMPARE(ini.sections(), QStringList{QStringLiteral("S")});
        QCOMPARE(ini.keys(QStringLiteral("S")), QStringList{QStringLiteral("k")});
        ini.setValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("w"));
        ini.save();
        QCOMPARE(read(path), QByteArray("\xEF\xBB\xBFgarbage before any section\n[broken\n=novalue\n[S]\nk=w\n]\n"));
    }

    void unwritableFileRaisesAndKeepsTheFile()
    {
        // A path under a regular file cannot be written, not even by root.
        const QString blocker = write("[A]\nx=1\n");
        // The path runs through a regular file, so creating the settings file fails.
        const QString path = blocker + QStringLiteral("/Tsubomi.ini");
        IniFile ini(path);
        ini.setValue(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
        try {
            ini.save();
            QFAIL("saved under a file");
        } catch (const TsubomiError& e) {
            // The error message names the path that could not be written.
            QVERIFY(e.message().contains(path));
        }
        QCOMPARE(read(blocker), QByteArray("[A]\nx=1\n"));
        // Root ignores file permissions, so the read-only check runs only for other users. The
        // read-only file must also survive the failed save unchanged.
        if (::geteuid() != 0) {
            QFile::setPermissions(blocker, QFile::ReadOwner);
            IniFile ro(blocker);
            ro.setValue(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
            QVERIFY_THROWS_EXCEPTION(TsubomiError, ro.save());
            QCOMPARE(read(blocker), QByteArray("[A]\nx=1\n"));
        }
    }
};

// Runs the tests without creating a Qt application object.
QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
