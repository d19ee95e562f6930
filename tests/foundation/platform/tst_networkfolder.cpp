/*
 * Checks the network folder test in two ways. A data table maps file system type numbers to the
 * network or local answer expected from IsNetworkFileSystemType. Path checks run
 * IsOnNetworkFileSystem on real local folders and then under a probe set with
 * setNetworkFolderProbe. The probe is process-wide state, so the last test puts nullptr back.
 */
#include "foundation/platform/NetworkFolder.h"

#include <QtTest>

using namespace tsubomi;

// Folders on network file systems, which the tools refuse for databases and programs.
class TestNetworkFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileSystemTypes_data()
    {
        // Each row pairs a type number with whether it must count as a network one; the local rows
        // guard against refusing ordinary disks.
        QTest::addColumn<qlonglong>("type");
        QTest::addColumn<bool>("network");
        QTest::newRow("NFS") << qlonglong(0x6969) << true;
        QTest::newRow("SMB") << qlonglong(0x517B) << true;
        QTest::newRow("CIFS") << qlonglong(0xFF534D42) << true;
        QTest::newRow("SMB2") << qlonglong(0xFE534D42) << true;
        QTest::newRow("FUSE (sshfs)") << qlonglong(0x65735546) << true;
        QTest::newRow("ext4") << qlonglong(0xEF53) << false;
        QTest::newRow("tmpfs") << qlonglong(0x01021994) << false;
        QTest::newRow("xfs") << qlonglong(0x58465342) << false;
        QTest::newRow("btrfs") << qlonglong(0x9123683E) << false;
    }

    void fileSystemTypes()
    {
        QFETCH(qlonglong, type);
        QFETCH(bool, network);
        // The column is qlonglong so values above 0x7FFFFFFF, such as the CIFS row's, keep their
        // sign before the cast to long.
        QCOMPARE(IsNetworkFileSystemType(static_cast<long>(type)), network);
    }

    void localFolders()
    {
        QTemporaryDir dir;
        QVERIFY(!IsOnNetworkFileSystem(dir.path()));
        // A folder still to be made is judged by the folder it would be made in.
        QVERIFY(!IsOnNetworkFileSystem(dir.path() + "/not/yet/made"));
        QVERIFY(!IsOnNetworkFileSystem("/"));
    }

    void testsMayNameNetworkFolders()
    {
        // Under this probe only paths beginning with /net/ count as network, so /tmp must come out
        // local.
        setNetworkFolderProbe([](const QString& p) { return p.startsWith("/net/"); });
        QVERIFY(IsOnNetworkFileSystem("/net/share"));
        QVERIFY(!IsOnNetworkFileSystem("/tmp"));
        setNetworkFolderProbe(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestNetworkFolder)
#include "tst_networkfolder.moc"
