/*
 * Tests the file and process helpers on a POSIX system. They cover path trimming and validation,
 * copying with overwrite and permission rules, folder listing, tree deletion, running programs
 * with extra environment entries, exclusive locks, and the modes given to new folders and files.
 * Tests that change the umask or environment variables put them back before they finish.
 */
#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/SystemUtil.h"

#include <QtTest>

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tsubomi;

class TestFileUtil : public QObject
{
    Q_OBJECT

private:
    // Makes any missing parent folders, then writes bytes. A failed open fails the current test
    // and returns from this helper without writing.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The result of open is not checked, so an unreadable or missing file reads as an empty array.
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private Q_SLOTS:
    // Blanks around the path are trimmed, an empty path stays empty either way, and "/" stays "/"
    // either way.
    void delimiters_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("removed");
        QTest::newRow("plain") << "/home/a" << "/home/a/" << "/home/a";
        QTest::newRow("trailing") << "/home/a/" << "/home/a/" << "/home/a";
        QTest::newRow("blanks") << "  /home/a  " << "/home/a/" << "/home/a";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("root") << "/" << "/" << "/";
    }

    void delimiters()
    {
        QFETCH(QString, path);
        QFETCH(QString, added);
        QFETCH(QString, removed);
        QCOMPARE(AddTrailingDelimiter(path), added);
        QCOMPARE(RemoveTrailingDelimiter(path), removed);
    }

    // wild lets "*" and "?" stand in the last part of a path but not in a folder, and "**" is
    // refused. dots lets folder names hold a dot, while a name beginning with a dot is refused
    // even then.
    void pathChecks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("wild");
        QTest::addColumn<bool>("dots");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "/home/a/TSUBOMI.FDB" << false << false << true;
        QTest::newRow("japanese") << "/home/a/北町会/TSUBOMI.FDB" << false << false << true;
        QTest::newRow("empty") << "  " << false << false << false;
        QTest::newRow("ends with delimiter") << "/home/a/" << false << false << false;
        QTest::newRow("ends with dot") << "/home/a." << false << false << false;
        QTest::newRow("comma") << "/home/a,b" << false << false << false;
        QTest::newRow("pipe") << "/home/a|b" << false << false << false;
        QTest::newRow("colon") << "/home/a:b" << false << false << false;
        QTest::newRow("double slash") << "/home//a" << false << false << false;
        QTest::newRow("control char") << QStringLiteral("/home/a\tb") << false << false << false;
        QTest::newRow("dot in folder refused") << "/home/a.b/c" << false << false << false;
        QTest::newRow("dot in folder allowed") << "/home/a.b/c" << false << true << true;
        QTest::newRow("name begins with a dot") << "/home/.c.FDB" << false << true << false;
        QTest::newRow("wildcard refused") << "/home/*.FDB" << false << false << false;
        QTest::newRow("wildcard allowed") << "/home/*.FDB" << true << false << true;
        QTest::newRow("two stars") << "/home/**.FDB" << true << false << false;
        QTest::newRow("star in folder") << "/ho*e/a.FDB" << true << false << false;
        QTest::newRow("question allowed") << "/home/a?.F?B" << true << false << true;
    }

    void pathChecks()
    {
        QFETCH(QString, path);
        QFETCH(bool, wild);
        QFETCH(bool, dots);
        QFETCH(bool, valid);
        QCOMPARE(IsValidPathName(path, wild, dots), valid);
    }

    void folderChecksAndAbsolutePaths()
    {
        // A folder name may end with the delimiter, and the dot rule is the same as for paths.
        QVERIFY(IsValidFolderName(QStringLiteral("/home/a/TsubomiDB"), false));
        QVERIFY(IsValidFolderName(QStringLiteral("/home/a/TsubomiDB/"), false));
        QVERIFY(!IsValidFolderName(QStringLiteral("/home/a.b"), false));
        QVERIFY(IsValidFolderName(QStringLiteral("/home/a.b"), true));
        // A leading blank does not stop a path from counting as absolute; an empty string does not
        // count.
        QVERIFY(IsAbsolutePath(QStringLiteral(" /x")));
        QVERIFY(!IsAbsolutePath(QStringLiteral("x/y")));
        QVERIFY(!IsAbsolutePath(QString()));
    }

    void copyRefusesToOverwriteBeforeTouchingAnything()
    {
        QTemporaryDir dir;
        const QString src = dir.path() + QStringLiteral("/a.FDB");
        const QString dst = dir.path() + QStringLiteral("/b.FDB");
        writeFile(src, "new");
        writeFile(dst, "old");
        try {
            // With overwriting off, the copy must throw before it touches anything, and its
            // message names only the destination's file name.
            CopyOneFile(src, dst, false, false);
            QFAIL("overwrote");
        } catch (const TsubomiError& e) {
            QCOMPARE(e.message(), QStringLiteral("コピー先フォルダーに［b.FDB］が存在します。ファイルコピーを中止しました。"));
        }
        QCOMPARE(readFile(dst), QByteArray("old"));
        CopyOneFile(src, dst, true, false);
        QCOMPARE(readFile(dst), QByteArray("new"));
    }

    void copyFailureNamesTheSourceAndErrorNumber()
    {
        QTemporaryDir dir;
        try {
            CopyOneFile(dir.path() + QStringLiteral("/missing.FDB"), dir.path() + QStringLiteral("/x.FDB"), true, false);
            QFAIL("copied a missing file");
        } catch (const TsubomiError& e) {
            // The message names only the source's file name and the system error number, 2 here
            // for the missing source; no destination file may be left behind.
            QCOMPARE(e.message(), QStringLiteral("ファイル［missing.FDB］のコピー中にエラー(2)が発生しました。"));
        }
        QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/x.FDB")));
    }

    void copyClearsReadOnly()
    {
        QTemporaryDir dir;
        const QString src = dir.path() + QStringLiteral("/a.FDB");
        writeFile(src, "data");
        // The source is made read-only.
        QFile::setPermissions(src, QFile::ReadOwner | QFile::ReadGroup);
        // With the fourth argument false the copy stays read-only; with it true the owner gets
        // write permission.
        CopyOneFile(src, dir.path() + QStringLiteral("/keep.FDB"), false, false);
        QVERIFY(!(QFile::permissions(dir.path() + QStringLiteral("/keep.FDB")) & QFile::WriteOwner));
        CopyOneFile(src, dir.path() + QStringLiteral("/rw.FDB"), false, true);
        QVERIFY(QFile::permissions(dir.path() + QStringLiteral("/rw.FDB")) & QFile::WriteOwner);
    }

    void listsEntriesAndRecurses()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        writeFile(root + QStringLiteral("/a.txt"), "");
        writeFile(root + QStringLiteral("/b.FDB"), "");
        writeFile(root + QStringLiteral("/sub/c.FDB"), "");
        QStringList all;
        // "*.*" matches names without a dot as well, so the folder "sub" is listed along with
        // every file, at both levels.
        ListFolderEntries(root, QStringLiteral("*.*"), all, true, true, faFullMask);
        all.sort();
        QCOMPARE(all, (QStringList{root + QStringLiteral("/a.txt"), root + QStringLiteral("/b.FDB"),
                                   root + QStringLiteral("/sub"), root + QStringLiteral("/sub/c.FDB")}));
        QStringList folders;
        // This call, with faDirectory, is expected to return only the folder "sub".
        ListFolderEntries(root, QStringLiteral("*.*"), folders, false, false, faDirectory);
        QCOMPARE(folders, QStringList{root + QStringLiteral("/sub")});
        QStringList fdb;
        // With faArchive and "*.FDB", only the two database files are expected, one of them from
        // inside "sub".
        ListFolderEntries(root, QStringLiteral("*.FDB"), fdb, true, true, faArchive);
        fdb.sort();
        QCOMPARE(fdb, (QStringList{root + QStringLiteral("/b.FDB"), root + QStringLiteral("/sub/c.FDB")}));
        QStringList none;
        // A folder that does not exist gives an empty list and no exception.
        ListFolderEntries(root + QStringLiteral("/nope"), QStringLiteral("*.*"), none, true, true, faFullMask);
        QVERIFY(none.isEmpty());
    }

    void deletesATreeWithReadOnlyEntriesButNeverFollowsLinks()
    {
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/org");
        writeFile(root + QStringLiteral("/TSUBOMI.FDB"), "x");
        writeFile(root + QStringLiteral("/a/b/c.txt"), "x");
        // A read-only file sits in a folder without write permission, so deletion has to deal with
        // both permissions.
        QFile::setPermissions(root + QStringLiteral("/a/b/c.txt"), QFile::ReadOwner);
        QFile::setPermissions(root + QStringLiteral("/a/b"), QFile::ReadOwner | QFile::ExeOwner);
        const QString outside = dir.path() + QStringLiteral("/outside");
        writeFile(outside + QStringLiteral("/keep.txt"), "keep");
        // A link points out of the tree; deleting the tree must remove the link itself and never
        // what it points at.
        QVERIFY(QFile::link(outside, root + QStringLiteral("/link")));

        DeleteFolderTree(root + QStringLiteral("/"));
        QVERIFY(!QFileInfo::exists(root));
        QCOMPARE(readFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
        // A second call on a folder that is already gone must not throw.
        DeleteFolderTree(root); // a missing folder is no error
    }

    void computerNameAndCommonFolder()
    {
        const QString name = GetComputerNameText();
        QVERIFY(!name.isEmpty());
        // The name must not be empty and must be at most 15 characters long.
        QVERIFY(name.size() <= 15);
        QTemporaryDir dir;
        // The first entry of XDG_CONFIG_DIRS is the one used, and true makes that folder if it is
        // missing. With the variable unset, the XDG default "/etc/xdg" is expected.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.path() + QStringLiteral("/made:/etc/xdg")));
        QCOMPARE(GetCommonAppDataFolder(true), dir.path() + QStringLiteral("/made"));
        QVERIFY(QFileInfo(dir.path() + QStringLiteral("/made")).isDir());
        qunsetenv("XDG_CONFIG_DIRS");
        QCOMPARE(GetCommonAppDataFolder(false), QStringLiteral("/etc/xdg"));
    }

    void runsAProgramWithoutAShell()
    {
        QCOMPARE(RunProgramAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}), 3);
        // An argument is passed as it is, never interpreted by a shell.
        QTemporaryDir dir;
        const QString marker = dir.path() + QStringLiteral("/made");
        // If a shell had parsed the argument, touch would have made the marker; echo only prints
        // it.
        QCOMPARE(RunProgramAndWait(QStringLiteral("/bin/echo"), {QStringLiteral("; touch ") + marker}), 0);
        QVERIFY(!QFileInfo::exists(marker));
        // "sh" is found through PATH. A child that a signal ends reports 128 plus the signal
        // number, so TERM (15) gives 143.
        QCOMPARE(RunProgramAndWait(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("kill -TERM $$")}), 128 + 15);
    }

    void aProgramGetsItsEnvironmentEntries()
    {
        // A secret goes into the started program's environment, replacing what was there, and the
        // rest of the environment comes along.
        QTemporaryDir dir;
        const QString out = dir.path() + QStringLiteral("/env");
        qputenv("ISC_PASSWORD", "inherited");
        qputenv("TSUBOMI_TEST_KEPT", "kept");
        // The script writes to "$0", which after "-c" is out. ISC_PASSWORD must be replaced by the
        // entry, ISC_USER added, and TSUBOMI_TEST_KEPT passed on from this process.
        QCOMPARE(RunProgramAndWait(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), QStringLiteral("env | grep -E '^(ISC_|TSUBOMI_TEST_)' | sort > \"$0\""), out},
                                   {QStringLiteral("ISC_PASSWORD=secret word"), QStringLiteral("ISC_USER=KAIKEI")}),
                 0);
        qunsetenv("ISC_PASSWORD");
        qunsetenv("TSUBOMI_TEST_KEPT");
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()),
                 QStringLiteral("ISC_PASSWORD=secret word\nISC_USER=KAIKEI\nTSUBOMI_TEST_KEPT=kept\n"));
        // A program that does not start is named with its arguments, never with the entries.
        try {
            RunProgramAndWait(QStringLiteral("/no/such/program"), {QStringLiteral("-x")}, {QStringLiteral("ISC_PASSWORD=secret")});
            QFAIL("started");
        } catch (const TsubomiError& e) {
            // The error message may name the program and its arguments but must not contain any
            // entry's text.
            QVERIFY(!e.message().contains(QStringLiteral("secret")));
        }
    }

    // ENOENT is expected both for a path that does not exist and for a name not found on PATH.
    // EACCES is expected for a file that lacks the execute bit.
    void aProgramThatCannotStartNamesTheSystemsErrorNumber_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("error");
        QTest::newRow("missing") << "/no/such/program" << ENOENT;
        QTest::newRow("missing from the path") << "no-such-program-here" << ENOENT;
        QTest::newRow("not executable") << "NOTEXEC" << EACCES;
    }

    void aProgramThatCannotStartNamesTheSystemsErrorNumber()
    {
        QFETCH(QString, program);
        QFETCH(int, error);
        QTemporaryDir dir;
        if (program == "NOTEXEC") {
            program = dir.path() + "/script";
            writeFile(program, "#!/bin/sh\nexit 0\n");
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner);
        }
        try {
            RunProgramAndWait(program, {QStringLiteral("x")});
            QFAIL("started");
        } catch (const TsubomiError& e) {
            // The message holds the program and its arguments separated by a space, then the
            // system error number in brackets.
            QCOMPARE(e.message(), QStringLiteral("プログラム（") + program + QStringLiteral(" x）の実行を失敗しました。［")
                                      + QString::number(error) + QStringLiteral("］"));
        }
    }

    // Each mode is tried once by copying over and once by renaming over; the row for another
    // user's file needs root to chown.
    void copyOverAFileKeepsItsOwnerGroupAndMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("someoneElses");
        QTest::addColumn<bool>("byRename");
        for (bool byRename : {false, true}) {
            const char* how = byRename ? "renamed over: " : "copied over: ";
            QTest::addRow("%sserver's group may write", how) << 0660 << false << byRename;
            QTest::addRow("%severyone may read", how) << 0644 << false << byRename;
            QTest::addRow("%sowner only", how) << 0600 << false << byRename;
            if (::geteuid() == 0)
                QTest::addRow("%sanother user's file", how) << 0660 << true << byRename;
        }
    }

    void copyOverAFileKeepsItsOwnerGroupAndMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, someoneElses);
        QFETCH(bool, byRename);
        QTemporaryDir dir;
        const QString src = dir.path() + "/backup.FDB";
        const QString dst = dir.path() + "/TSUBOMI.FDB";
        writeFile(src, "restored");
        ::chmod(QFile::encodeName(src).constData(), 0600);
        writeFile(dst, "server's");
        const QByteArray d = QFile::encodeName(dst);
        QCOMPARE(::chmod(d.constData(), static_cast<mode_t>(mode)), 0);
        if (someoneElses)
            QCOMPARE(::chown(d.constData(), 1000, 1000), 0);
        struct stat before {};
        QCOMPARE(::stat(d.constData(), &before), 0);

        if (byRename)
            ReplaceFile(src, dst);
        else
            CopyOneFile(src, dst, true, true);

        struct stat after {};
        QCOMPARE(::stat(d.constData(), &after), 0);
        QCOMPARE(readFile(dst), QByteArray("restored"));
        // The replaced file keeps its permission bits, its owner and its group while taking the
        // new contents.
        QCOMPARE(int(after.st_mode & 07777), mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
    }

    void renamingOverAFileIsOneStep()
    {
        QTemporaryDir dir;
        const QString src = dir.path() + "/w_TSUBOMI.FDB";
        const QString dst = dir.path() + "/TSUBOMI.FDB";
        writeFile(src, "restored");
        ::chmod(QFile::encodeName(src).constData(), 0640);
        ReplaceFile(src, dst); // nothing replaced: the file keeps its own mode
        QCOMPARE(readFile(dst), QByteArray("restored"));
        // Only the destination is left in the folder; the source has gone and no temporary file
        // remains.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"TSUBOMI.FDB"});
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dst).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
        try {
            // The third argument stands in for the file name in the message. A failed rename must
            // leave the destination as it was.
            ReplaceFile(dir.path() + "/gone.FDB", dst, "b.FDB");
            QFAIL("renamed a missing file");
        } catch (const TsubomiError& e) {
            QCOMPARE(e.message(), QStringLiteral("ファイル［b.FDB］のコピー中にエラー(2)が発生しました。"));
        }
        QCOMPARE(readFile(dst), QByteArray("restored"));
    }

    void anExclusiveLockProvesNobodyHasTheFile()
    {
        QTemporaryDir dir;
        const QString file = dir.path() + "/TSUBOMI.FDB";
        // A file that does not exist cannot be locked, and error() reports ENOENT.
        ExclusiveFileLock missing(file);
        QVERIFY(!missing.tryLock());
        QCOMPARE(missing.error(), ENOENT);
        writeFile(file, "data");
        {
            // Any other holder, shared or exclusive, as the engines take it.
            QFile other(file);
            QVERIFY(other.open(QIODevice::ReadOnly));
            // flock locks belong to the open file, so this shared lock keeps out an exclusive lock
            // even from the same process; the result is EWOULDBLOCK and the lock is not marked as
            // held.
            QCOMPARE(::flock(other.handle(), LOCK_SH), 0);
            ExclusiveFileLock lock(file);
            QVERIFY(!lock.tryLock());
            QCOMPARE(lock.error(), EWOULDBLOCK);
            QVERIFY(!lock.isLocked());
        }
        ExclusiveFileLock lock(file);
        QVERIFY(lock.tryLock());
        QVERIFY(lock.isLocked());
        QFile other(file);
        QVERIFY(other.open(QIODevice::ReadOnly));
        // While the exclusive lock is held, even a non-blocking shared lock is refused; after
        // unlock() it is granted.
        QCOMPARE(::flock(other.handle(), LOCK_SH | LOCK_NB), -1); // kept out while it is held
        lock.unlock();
        QCOMPARE(::flock(other.handle(), LOCK_SH | LOCK_NB), 0);
    }

    // Without an asked mode a new copy is 0600 whatever the source's mode; an asked mode is
    // applied as given.
    void newCopiesAreOwnerOnlyUnlessAsked_data()
    {
        QTest::addColumn<int>("sourceMode");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("expected");
        QTest::newRow("template readable by all") << 0644 << -1 << 0600;
        QTest::newRow("group may write the source") << 0664 << -1 << 0600;
        QTest::newRow("database under a server's root") << 0644 << 0660 << 0660;
    }

    void newCopiesAreOwnerOnlyUnlessAsked()
    {
        QFETCH(int, sourceMode);
        QFETCH(int, asked);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString src = dir.path() + "/OrgDB.FDB";
        const QString dst = dir.path() + "/new/TSUBOMI.FDB";
        writeFile(src, "template");
        QDir().mkpath(dir.path() + "/new");
        ::chmod(QFile::encodeName(src).constData(), static_cast<mode_t>(sourceMode));
        // With umask 0 nothing masks the mode, so the 0600 results show the copy restricts the
        // mode itself.
        const mode_t umaskBefore = ::umask(0);
        if (asked < 0)
            CopyOneFile(src, dst, false, true);
        else
            CopyOneFile(src, dst, false, true, asked);
        ::umask(umaskBefore);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dst).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), expected);
        // Only the finished copy is in the folder, with no temporary file beside it.
        QVERIFY(QDir(dir.path() + "/new").entryList(QDir::Files).size() == 1); // no half-written copy left
    }

    void foldersAndFilesAreMadeWithTheModeAsked()
    {
        QTemporaryDir dir;
        // Umask 022 would strip group write from 0770, so 0770 on each folder shows the mode is
        // applied to every folder made.
        const mode_t umaskBefore = ::umask(022);
        QVERIFY(MakeFolderPath(dir.path() + "/a/b/c", 0770));
        // A folder that already exists counts as success and keeps its mode of 0770.
        QVERIFY(MakeFolderPath(dir.path() + "/a/b/c", 0700)); // exists: left alone
        ::umask(umaskBefore);
        for (const char* folder : {"/a", "/a/b", "/a/b/c"}) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(dir.path() + folder).constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 07777), 0770);
        }
        writeFile(dir.path() + "/file", "x");
        // A path that runs through a regular file cannot be made, and the call returns false.
        QVERIFY(!MakeFolderPath(dir.path() + "/file/sub", 0700));

        const QString settings = dir.path() + "/Tsubomi.ini";
        QVERIFY(CreateOwnerOnlyFile(settings));
        // The new file is readable and writable by its owner only; on Unix the Owner and User
        // flags name the same bits.
        QCOMPARE(int(QFile::permissions(settings)), int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));
        writeFile(settings, "kept");
        // An existing file is neither truncated nor changed, and the call still returns true.
        QVERIFY(CreateOwnerOnlyFile(settings)); // an existing file stays as it is
        QCOMPARE(readFile(settings), QByteArray("kept"));
    }

    void creationModesFollowTheRoot_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<int>("folder");
        QTest::addColumn<int>("file");
        // A root beginning "localhost:", in any case, gives group access to folders and files; a
        // bare path gives owner-only modes.
        QTest::newRow("embedded") << "/home/a/TsubomiDB" << 0700 << 0600;
        QTest::newRow("localhost") << "localhost:/srv/tsubomi" << 0770 << 0660;
        QTest::newRow("localhost in capitals") << "LocalHost:/srv/tsubomi" << 0770 << 0660;
    }

    void creationModesFollowTheRoot()
    {
        QFETCH(QString, root);
        QFETCH(int, folder);
        QFETCH(int, file);
        const CreationModes modes = CreationModesForRoot(root);
        QCOMPARE(modes.folder, folder);
        QCOMPARE(modes.file, file);
    }
};

QTEST_GUILESS_MAIN(TestFileUtil)
#include "tst_fileutil.moc"
