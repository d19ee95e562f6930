#include "foundation/platform/Errors.h"
#include "foundation/settings/IniFile.h"

#include <QtTest>

#include <unistd.h>

using namespace tsubomi;

class TestIniFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString write(const QByteArray& bytes)
    {
        static int n = 0;
        const QString path = m_dir.path() + QStringLiteral("/t%1.ini").arg(++n);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    static QByteArray read(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private Q_SLOTS:
    void readsSectionsAndKeysWithoutCase()
    {
        IniFile ini(write("[DbFolder]\nFdbRootPath=/home/a/TsubomiDB\n[dblist]\nKita=/x/Kita/TSUBOMI.FDB\n"));
        QCOMPARE(ini.value(QStringLiteral("DBFOLDER"), QStringLiteral("fdbrootpath")), QStringLiteral("/home/a/TsubomiDB"));
        QCOMPARE(ini.value(QStringLiteral("DBList"), QStringLiteral("KITA")), QStringLiteral("/x/Kita/TSUBOMI.FDB"));
        QVERIFY(ini.hasSection(QStringLiteral("DBLIST")));
        QCOMPARE(ini.value(QStringLiteral("DBList"), QStringLiteral("Minami"), QStringLiteral("none")), QStringLiteral("none"));
    }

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
            QCOMPARE(ini.value(QStringLiteral("DBList"), QStringLiteral("南町会")), QStringLiteral("/db/南町会/TSUBOMI.FDB"));
            ini.setValue(QStringLiteral("dblist"), QStringLiteral("東町会"), QStringLiteral("/db/東町会/TSUBOMI.FDB"));
            ini.setValue(QStringLiteral("DBLIST"), QStringLiteral("北町会"), QStringLiteral("/new/北町会/TSUBOMI.FDB"));
            ini.save();
        }
        QCOMPARE(QString::fromUtf8(read(path)),
                 QStringLiteral("; settings of the association\n"
                                "[DBList]\n"
                                "北町会=/new/北町会/TSUBOMI.FDB\n"
                                "this line means nothing\n"
                                "南町会 = \"/db/南町会/TSUBOMI.FDB\"\n"
                                "東町会=/db/東町会/TSUBOMI.FDB\n"
                                "\n"
                                "# another comment\n"
                                "[Other]\n"
                                "K=V\n"));
    }

    void removesKeysAndSections()
    {
        const QString path = write("[A]\nx=1\ny=2\n[B]\nz=3\n[C]\n");
        IniFile ini(path);
        ini.removeKey(QStringLiteral("a"), QStringLiteral("X"));
        ini.removeSection(QStringLiteral("b"));
        ini.save();
        QCOMPARE(read(path), QByteArray("[A]\ny=2\n[C]\n"));
        QCOMPARE(IniFile(path).sections(), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    }

    void emptySectionExists()
    {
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
        QTest::newRow("crlf") << QByteArray("[DBList]\r\n\xE5\x8C\x97\xE7\x94\xBA\xE4\xBC\x9A=/d\r\n");
        QTest::newRow("cp932 crlf") << QByteArray("[DBList]\r\n\x96\x6B\x92\xAC\x89\xEF=/d\r\n");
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
        // Written back as UTF-8 without a byte-order mark, with the file's own line ends.
        const QByteArray out = read(path);
        QVERIFY(!out.startsWith("\xEF\xBB\xBF"));
        const QByteArray eol = bytes.contains("\r\n") ? "\r\n" : "\n";
        QCOMPARE(out, "[DBList]" + eol + "北町会=/d" + eol + "南町会=/e" + eol);
    }

    void malformedLinesAreKeptAndIgnored()
    {
        const QString path = write("garbage before any section\n[broken\n=novalue\n[S]\nk=v\n]\n");
        IniFile ini(path);
        QCOMPARE(ini.sections(), QStringList{QStringLiteral("S")});
        QCOMPARE(ini.keys(QStringLiteral("S")), QStringList{QStringLiteral("k")});
        ini.setValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("w"));
        ini.save();
        QCOMPARE(read(path), QByteArray("garbage before any section\n[broken\n=novalue\n[S]\nk=w\n]\n"));
    }

    void unwritableFileRaisesAndKeepsTheFile()
    {
        // A path under a regular file cannot be written, not even by root.
        const QString blocker = write("[A]\nx=1\n");
        const QString path = blocker + QStringLiteral("/Tsubomi.ini");
        IniFile ini(path);
        ini.setValue(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
        try {
            ini.save();
            QFAIL("saved under a file");
        } catch (const TsubomiError& e) {
            QVERIFY(e.message().contains(path));
        }
        QCOMPARE(read(blocker), QByteArray("[A]\nx=1\n"));
        if (::geteuid() != 0) {
            QFile::setPermissions(blocker, QFile::ReadOwner);
            IniFile ro(blocker);
            ro.setValue(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
            QVERIFY_THROWS_EXCEPTION(TsubomiError, ro.save());
            QCOMPARE(read(blocker), QByteArray("[A]\nx=1\n"));
        }
    }
};

QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
