/*
 * Exercises the backup and restore windows end to end through their fields and their 実行 handlers.
 * Each test gets a new organization fixture with its database labelled, a backup folder outside
 * the program folder, and scripted dialogs that must all be used and closed by the end. Results
 * are read back from the files written: their names, modes and digests, their KANRI row, and the
 * backup folder the program remembers. Some tests start the backup_child program to hold the
 * database from a second process, or to run backups and restores and kill them. Others mount a
 * small disk or make a folder read-only, and they skip when the machine does not allow it.
 */
#include "backup/BackupCommon.h"
#include "backup/BackupForm.h"
#include "backup/BackupWindows.h"
#include "backup/RestoreForm.h"
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/settings/KyotsuUnit.h"
#include "organizations/MenuForm.h"
#include "support/TestSupport.h"

#include "BackupTestData.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QStorageInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QElapsedTimer>

#include <cerrno>
#include <sys/mount.h>
#include <QtTest>

#include <unistd.h>

using namespace tsubomi;

namespace {

/// Makes a folder unwritable for the life of the object, for root too (the immutable flag).
class ReadOnlyFolder
{
public:
    // Mode 0500 leaves the owner able to read and list the folder but not write to it. Root
    // ignores modes, so when the effective user id is 0 the immutable flag is set with chattr as
    // well, and m_immutable records whether that command exited with 0.
    explicit ReadOnlyFolder(const QString& path)
        : m_path(path)
    {
        ::chmod(QFile::encodeName(m_path).constData(), 0500);
        if (::geteuid() == 0)
            m_immutable = QProcess::execute("chattr", {"+i", m_path}) == 0;
    }
    // Clears the immutable flag before restoring mode 0700, because chmod on an immutable folder
    // fails; the temporary directory can then delete the folder.
    ~ReadOnlyFolder()
    {
        if (m_immutable)
            QProcess::execute("chattr", {"-i", m_path});
        ::chmod(QFile::encodeName(m_path).constData(), 0700);
    }
    // True when the folder is really unwritable. A non-root user is stopped by the mode alone,
    // while root is stopped only when chattr succeeded; the tests that use this skip when it is
    // false.
    bool holds() const { return ::geteuid() != 0 || m_immutable; }

private:
    QString m_path;
    // Set only when chattr +i succeeded, so the destructor runs chattr -i only for a flag this
    // object set.
    bool m_immutable = false;
};

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

private:
    // Rebuilt in init and reset in cleanup, so every test function starts with a new organization
    // database and a fresh set of scripted dialog answers.
    std::unique_ptr<test::OrganizationFixture> m_fx;
    // Backups go outside the program folder because wrongFoldersAndNames shows that the program
    // folder and any folder inside it are refused.
    std::unique_ptr<QTemporaryDir> m_outside; // outside the program folder
    QString m_folder; // where the backups go

    // Showing the window is what runs InitForm, which fills in the organization name, the database
    // path and any remembered folder; the caller owns the returned form.
    std::unique_ptr<TBackupForm> openWindow()
    {
        auto form = std::make_unique<TBackupForm>();
        form->show(); // runs InitForm
        return form;
    }

    // Hidden files are listed too, so a leftover dot-file in the target would make the comparisons
    // fail.
    QStringList backupsIn(const QString& folder) const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    // Year 2026 and the organization name go into KANRI so that a backup copy can be recognized by
    // reading it. The backup folder exists from the start, so tests that need a missing folder use
    // a subfolder of it.
    void init()
    {
        m_fx = std::make_unique<test::OrganizationFixture>("北町会");
        test::labelDatabase(m_fx->file, "北町会", 2026);
        m_outside = std::make_unique<QTemporaryDir>();
        m_folder = m_outside->path() + "/バックアップ";
        QDir().mkpath(m_folder);
    }

    // Fails the test that caused it when a dialog appeared without a scripted answer, when an
    // answer was left unused, or when a busy indicator was never closed; this check runs before
    // the fixture and its database are released.
    void cleanup()
    {
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        QCOMPARE(m_fx->dialogs.unusedAnswers(), 0);
        QCOMPARE(m_fx->dialogs.busyDepth(), 0);
        m_fx.reset();
    }

    void bothWindowsShowAllTheirControls_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("TBackupForm") << false;
        QTest::newRow("TRestoreForm") << true;
    }

    // At 1024x768 each window must fit the screen, show no scroll bars on its scroll areas, and
    // keep every control that is visible within it entirely inside its own rectangle. Widgets that
    // belong to other windows are skipped.
    void bothWindowsShowAllTheirControls()
    {
        // ctest gives this program a 1024x768 screen.
        QFETCH(bool, restore);
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1024, 768));
        std::unique_ptr<QWidget> w;
        if (restore)
            w = std::make_unique<TRestoreForm>();
        else
            w = std::make_unique<TBackupForm>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(w->width() <= 1024 && w->height() <= 768);
        for (auto* area : w->findChildren<QScrollArea*>()) {
            if (!area->inherits("QAbstractItemView"))
                QVERIFY(!area->verticalScrollBar()->isVisible() && !area->horizontalScrollBar()->isVisible());
        }
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (c->window() != w.get() || !c->isVisibleTo(w.get()))
                continue;
            const QRect r(c->mapTo(w.get(), QPoint(0, 0)), c->size());
            QVERIFY2(w->rect().contains(r), qPrintable(c->objectName() + " is cut off"));
        }
    }

    // The modal hook records each dialog's class and title and returns Rejected, so no window
    // waits for input. The menu is destroyed in its own scope before the hook and the
    // registrations for tags 51 and 52 are removed, so later tests see none of them.
    void theMenuOpensBothWindows()
    {
        RegisterBackupWindows();
        QStringList opened;
        setModalHook([&opened](QDialog& d) {
            opened << QString(d.metaObject()->className()) + " " + d.windowTitle();
            return int(QDialog::Rejected);
        });
        {
            TMenuForm menu;
            QCOMPARE(menu.buttonForTag(51)->text(), QStringLiteral("バックアップ"));
            QCOMPARE(menu.buttonForTag(52)->text(), QStringLiteral("リストア"));
            menu.buttonForTag(51)->click();
            menu.buttonForTag(52)->click();
        }
        setModalHook({});
        TMenuForm::unregisterWindow(51);
        TMenuForm::unregisterWindow(52);
        QCOMPARE(opened, (QStringList{"tsubomi::TBackupForm データのバックアップ", "tsubomi::TRestoreForm バックアップデータの復元"}));
    }

    // Besides captions and tooltips, this checks that the buttons take focus only by click, that
    // FdbPath is the fixture's database, and that opening the window leaves the shared connection
    // unconnected.
    void controlsCaptionsAndHints()
    {
        auto form = openWindow();
        QCOMPARE(form->windowTitle(), QStringLiteral("データのバックアップ"));
        QCOMPARE(form->Label1->text(), QStringLiteral("パソコン内のデータをバックアップします。"));
        QCOMPARE(form->Label2->text(), QStringLiteral("北町会"));
        QCOMPARE(form->LabelFolder->text(), QStringLiteral("バックアップ先フォルダ"));
        QCOMPARE(form->Edit1->toolTip(), QStringLiteral("バックアップ先フォルダを指定します。"));
        QCOMPARE(form->BitBtn1->text(), QStringLiteral("参照"));
        QCOMPARE(form->BitBtn1->toolTip(), QStringLiteral("バックアップ先フォルダを検索します。"));
        QCOMPARE(form->LabelFilemei->text(),
                 QStringLiteral("バックアップ先ファイル名 (指定無しの時は団体名と日付時刻の組み合わせでファイル名を自動作成します)"));
        QCOMPARE(form->Edit2->toolTip(), QStringLiteral("バックアップファイルの名前を指定します。"));
        QCOMPARE(form->JikkouBtn->text(), QStringLiteral("実 行(&R)"));
        QCOMPARE(form->JikkouBtn->toolTip(), QStringLiteral("バックアップを実行します。"));
        QCOMPARE(form->CloseBtn->toolTip(), QStringLiteral("ウインドウを閉じます。"));
        for (QPushButton* b : {form->BitBtn1, form->JikkouBtn, form->CloseBtn})
            QCOMPARE(b->focusPolicy(), Qt::ClickFocus);
        QCOMPARE(form->FdbPath, m_fx->file);
        QVERIFY(form->JikkouBtn->isEnabled());
        QVERIFY(!SharedConnection().isConnected());
    }

    // The folder field's surrounding spaces and trailing slash are dropped. An empty name becomes
    // the organization name plus a yyyyMMddHHmmss stamp. mid(3) skips the three characters of 北町会,
    // so the stamp must lie between the times taken before and after the run. The copy gets mode
    // 0600, nothing is left beside the database, and the next window offers the folder again with
    // an empty name.
    void anEmptyNameMakesOrganizationAndTimeAndTheFolderIsOfferedAgain()
    {
        QVERIFY(ReadBackupFolder().isEmpty());
        auto form = openWindow();
        QVERIFY(form->Edit1->text().isEmpty());
        form->Edit1->setText("  " + m_folder + "/  ");
        const QString before = QDateTime::currentDateTime().toString("yyyyMMddHHmmss");
        form->JikkouBtnClick();
        const QString after = QDateTime::currentDateTime().toString("yyyyMMddHHmmss");

        QCOMPARE(m_fx->dialogs.texts(), QStringList{"データのバックアップを終了しました。"});
        QCOMPARE(form->result(), int(QDialog::Accepted));
        const QString name = form->Edit2->text();
        QVERIFY2(QRegularExpression("^北町会\\d{14}$").match(name).hasMatch(), qPrintable(name));
        QVERIFY(name.mid(3) >= before && name.mid(3) <= after);
        const QString backup = m_folder + "/" + name + ".FDB";
        QCOMPARE(backupsIn(m_folder), QStringList{name + ".FDB"});
        QCOMPARE(test::readFrom(backup, "select DANTAIMEI from KANRI"), QStringList{"北町会"});
        QCOMPARE(test::modeOf(backup), 0600);
        QCOMPARE(ReadBackupFolder(), m_folder);
        QCOMPARE(QDir(QFileInfo(m_fx->file).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"TSUBOMI.FDB"});

        m_fx->dialogs.clear();
        auto again = openWindow();
        QCOMPARE(again->Edit1->text(), m_folder);
        QVERIFY(again->Edit2->text().isEmpty());
    }

    // The typed name " 月末.FDB " is trimmed and still gets .FDB appended, giving 月末.FDB.FDB. The
    // earlier file at 0440 is replaced, and its mode ends as 0640: the owner write bit is added
    // and the group read bit kept.
    void aTypedNameGetsTheExtensionAndReplacesAnEarlierBackup()
    {
        const QString backup = m_folder + "/月末.FDB.FDB";
        QFile old(backup);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier backup");
        old.close();
        QFile::setPermissions(backup, QFile::ReadOwner | QFile::ReadGroup);
        auto form = openWindow();
        form->Edit1->setText(m_folder);
        form->Edit2->setText(" 月末.FDB ");
        form->JikkouBtnClick();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"データのバックアップを終了しました。"});
        QCOMPARE(test::readFrom(backup, "select DANTAIMEI from KANRI"), QStringList{"北町会"});
        // The earlier file's mode stays, made writable again for the next backup.
        QCOMPARE(test::modeOf(backup), 0640);
        QCOMPARE(backupsIn(m_folder), QStringList{"月末.FDB.FDB"});
    }

    // Only one folder answer is scripted. The second click therefore counts as an unexpected
    // chooser dialog, recorded under its title and treated as cancelled, and the test clears it so
    // that cleanup passes.
    void theChooserPutsTheFolderIntoTheField()
    {
        auto form = openWindow();
        m_fx->dialogs.expectFolder(" " + m_folder + " ");
        form->BitBtn1Click();
        QCOMPARE(form->Edit1->text(), m_folder);
        form->BitBtn1Click(); // cancelled: the field keeps its folder
        QCOMPARE(form->Edit1->text(), m_folder);
        QCOMPARE(m_fx->dialogs.unexpected(), QStringList{"バックアップフォルダの選択"});
        m_fx->dialogs.clear();
    }

    // Folders are written with <p> and <o>, which the test replaces with the program folder's path
    // (it ends in a slash) and the outside temporary folder. Folder errors should focus Edit1 and
    // name errors Edit2.
    void wrongFoldersAndNames_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString folderMissing = "バックアップ先フォルダを入力してください。";
        const QString folderWrong = "バックアップ先フォルダが正しくありません。";
        const QString nameWrong = "バックアップ先ファイル名が正しくありません。";
        // A folder of spaces only counts as no folder at all.
        QTest::newRow("no folder") << "   " << "" << folderMissing << "Edit1";
        QTest::newRow("relative folder") << "backup" << "" << folderWrong << "Edit1";
        QTest::newRow("dot in a folder name") << "<p>a.b" << "" << folderWrong << "Edit1";
        QTest::newRow("wildcard in the folder") << "<p>a*" << "" << folderWrong << "Edit1";
        QTest::newRow("folder is a file") << "<p>afile" << "" << folderWrong << "Edit1";
        QTest::newRow("name with a folder") << "<p>" << "a/b" << nameWrong << "Edit2";
        QTest::newRow("name naming a server") << "<p>" << "srv:x" << nameWrong << "Edit2";
        QTest::newRow("name with a line break") << "<p>" << "a\nb" << nameWrong << "Edit2";
        // One hundred characters is over the length allowed for a name.
        QTest::newRow("name too long") << "<p>" << QString(100, QChar(0x3042)) << nameWrong << "Edit2";
        // The organization's database, and its w_ working copy, are refused as targets in the
        // organization's own folder.
        QTest::newRow("the organization's own database")
            << "<p>DB/北町会" << "TSUBOMI" << "バックアップ先に団体のデータベースファイルは指定できません。" << "Edit2";
        QTest::newRow("the database's working copy")
            << "<p>DB/北町会/" << "w_TSUBOMI" << "バックアップ先に団体のデータベースファイルは指定できません。" << "Edit2";
        // The template every new organization is made from, and the program folder around it.
        const QString programFolder = "プログラムのフォルダーにはバックアップできません。";
        const QString programDatabase = "バックアップ先にプログラムのデータベースファイルは指定できません。";
        QTest::newRow("the template") << "<p>OrgDB" << "TSUBOMI" << programDatabase << "Edit2";
        // Symlinks made by the test point at the template and at the program folder; they must be
        // refused just as the real paths are.
        QTest::newRow("the template through a link") << "<o>" << "template" << programDatabase << "Edit2";
        QTest::newRow("the program folder") << "<p>" << "b" << programFolder << "Edit1";
        QTest::newRow("a folder in it") << "<p>OrgDB/SampleDB" << "b" << programFolder << "Edit1";
        QTest::newRow("the program folder through a link") << "<o>/program" << "b" << programFolder << "Edit1";
    }

    // Each refusal shows exactly one error dialog, focuses the expected field and keeps the window
    // open. It leaves the organization database and the template byte for byte unchanged and
    // remembers no folder.
    void wrongFoldersAndNames()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // This is the plain file that the "folder is a file" row names as its folder.
        QFile file(m_fx->program.path() + "afile");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::link(m_fx->program.path() + "OrgDB/TSUBOMI.FDB", m_outside->path() + "/template.FDB"));
        QVERIFY(QFile::link(m_fx->program.path(), m_outside->path() + "/program"));
        const QByteArray digest = test::fileDigest(m_fx->file);
        const QByteArray templateDigest = test::fileDigest(m_fx->program.path() + "OrgDB/TSUBOMI.FDB");
        auto form = openWindow();
        form->Edit1->setText(QString(folder).replace("<p>", m_fx->program.path()).replace("<o>", m_outside->path()));
        form->Edit2->setText(name);
        form->JikkouBtnClick();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{message});
        QCOMPARE(m_fx->dialogs.shown().first().kind, QStringLiteral("error"));
        QCOMPARE(form->focusWidget() ? form->focusWidget()->objectName() : QString(), focus);
        QVERIFY(form->isVisible());
        QCOMPARE(test::fileDigest(m_fx->file), digest);
        QCOMPARE(test::fileDigest(m_fx->program.path() + "OrgDB/TSUBOMI.FDB"), templateDigest);
        QVERIFY(ReadBackupFolder().isEmpty());
    }

    // Answering No creates no folder and fills in no name. Answering Yes creates both nested
    // levels with mode 0700, writes one backup there and remembers the new folder.
    void aMissingFolderIsMadeOnlyWhenTheUserSaysSo()
    {
        const QString folder = m_folder + "/新しい/フォルダ";
        auto form = openWindow();
        form->Edit1->setText(folder);
        m_fx->dialogs.expectDialog(DialogButton::No);
        form->JikkouBtnClick();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"バックアップ先フォルダが見つかりません。\r\nフォルダを新しく作成しますか？"});
        QCOMPARE(m_fx->dialogs.shown().first().type, DialogType::Confirmation);
        QCOMPARE(m_fx->dialogs.shown().first().buttons, DialogButton::Yes | DialogButton::No);
        QVERIFY(!QFileInfo::exists(m_folder + "/新しい"));
        QVERIFY(form->Edit2->text().isEmpty());

        m_fx->dialogs.clear();
        m_fx->dialogs.expectDialog(DialogButton::Yes);
        form->JikkouBtnClick();
        QCOMPARE(m_fx->dialogs.texts().last(), QStringLiteral("データのバックアップを終了しました。"));
        QCOMPARE(test::modeOf(folder), 0700);
        QCOMPARE(backupsIn(folder).size(), 1);
        QCOMPARE(ReadBackupFolder(), folder);
    }

    // The user agrees to create sub, but creating it inside the read-only folder fails, and that
    // failure is the last message shown.
    void aFolderThatCannotBeMadeIsSaid()
    {
        ReadOnlyFolder readOnly(m_folder);
        if (!readOnly.holds())
            QSKIP("the file system keeps no immutable flag for root");
        auto form = openWindow();
        form->Edit1->setText(m_folder + "/sub");
        m_fx->dialogs.expectDialog(DialogButton::Yes);
        form->JikkouBtnClick();
        QCOMPARE(m_fx->dialogs.texts().last(), QStringLiteral("バックアップ先フォルダの作成を失敗しました"));
    }

    // Copying into the read-only folder fails with error 13 (permission denied) for a plain user,
    // or error 1 (operation not permitted) when the immutable flag stops root. No file is left,
    // the window is not accepted, and no folder is remembered.
    void aReadOnlyTargetGivesTheCopyErrorAndNoSuccess()
    {
        ReadOnlyFolder readOnly(m_folder);
        if (!readOnly.holds())
            QSKIP("the file system keeps no immutable flag for root");
        auto form = openWindow();
        form->Edit1->setText(m_folder);
        form->Edit2->setText("x");
        form->JikkouBtnClick();
        QCOMPARE(m_fx->dialogs.texts().size(), 1);
        QVERIFY2(QRegularExpression("^ファイル［TSUBOMI\\.FDB］のコピー中にエラー\\((13|1)\\)が発生しました。$")
                     .match(m_fx->dialogs.texts().first())
                     .hasMatch(),
                 qPrintable(m_fx->dialogs.texts().first()));
        QCOMPARE(m_fx->dialogs.shown().first().kind, QStringLiteral("error"));
        QVERIFY(form->result() != QDialog::Accepted);
        QVERIFY(backupsIn(m_folder).isEmpty());
        QVERIFY(ReadBackupFolder().isEmpty()); // the folder is remembered only after a good copy
    }

    // A second connection in this process and a child process holding the database both get the
    // same refusal.
    void refusedWhileASecondConnectionHoldsTheDatabase()
    {
        auto form = openWindow();
        form->Edit1->setText(m_folder);
        const QString refusal = "他のパソコンまたはプログラムがデータベースを使用中のため、\r\nバックアップできません。\r\n"
                                "使用を終えてから、もう一度実行してください。";
        {
            // Another attachment in this program ...
            Connection second;
            second.setDatabase(m_fx->file);
            second.setKeepConnection(true);
            second.open();
            form->Edit2->setText("a");
            form->JikkouBtnClick();
            QCOMPARE(m_fx->dialogs.texts(), QStringList{refusal});
        }
        {
            // ... and in another program.
            QProcess holder;
            // The child prints "held" only after it has opened its connection, so waiting for that
            // output makes sure the backup is tried while the database is held. Closing the
            // child's stdin ends its read loop, and the child then closes and exits.
            holder.start(QStringLiteral(BACKUP_CHILD), {"hold", m_fx->program.path(), m_fx->file});
            QVERIFY(holder.waitForReadyRead(30000));
            QCOMPARE(holder.readAllStandardOutput(), QByteArray("held\n"));
            m_fx->dialogs.clear();
            form->Edit2->setText("b");
            form->JikkouBtnClick();
            QCOMPARE(m_fx->dialogs.texts(), QStringList{refusal});
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished(30000));
        }
        // Name a was never written. After both holders have gone, the retry with name b succeeds.
        QVERIFY(backupsIn(m_folder).isEmpty());
        QVERIFY(ReadBackupFolder().isEmpty());
        // Once the other attachment has gone the backup runs.
        m_fx->dialogs.clear();
        form->JikkouBtnClick();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"データのバックアップを終了しました。"});
        QCOMPARE(backupsIn(m_folder), QStringList{"b.FDB"});
    }

    // Overwriting the database with 64 KiB of 'x' leaves a file the backup can copy but not open.
    // The message starts with fixed text followed by details.
    void aCopyThatDoesNotOpenIsNoBackup()
    {
        // A damaged database: the copy is made, but it does not open, and an earlier backup of the
        // same name stays as it was.
        const QString earlier = m_folder + "/x.FDB";
        QVERIFY(QFile::copy(m_fx->file, earlier));
        const QByteArray earlierDigest = test::fileDigest(earlier);
        QFile db(m_fx->file);
        QVERIFY(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
        db.write(QByteArray(64 * 1024, 'x'));
        db.close();
        auto form = openWindow();
        form->Edit1->setText(m_folder);
        form->Edit2->setText("x");
        form->JikkouBtnClick();
        QCOMPARE(m_fx->dialogs.texts().size(), 1);
        QVERIFY2(m_fx->dialogs.texts().first().startsWith("バックアップファイルの確認中にエラーが発生しました。\r\nバックアップを中止しました。\r\n"),
                 qPrintable(m_fx->dialogs.texts().first()));
        QCOMPARE(backupsIn(m_folder), QStringList{"x.FDB"});
        // The earlier x.FDB keeps its digest, so the failed copy never replaced it, and nothing
        // extra is left in the target or beside the database.
        QCOMPARE(test::fileDigest(earlier), earlierDigest);
        QVERIFY(ReadBackupFolder().isEmpty());
        QCOMPARE(QDir(QFileInfo(m_fx->file).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"TSUBOMI.FDB"});
    }

    void whatAKilledBackupLeftBesideTheDatabaseIsRemoved()
    {
        const QString folder = QFileInfo(m_fx->file).absolutePath();
        // A working copy and a .part file are planted beside the database; a successful backup
        // removes both, leaving only TSUBOMI.FDB.
        for (const char* name : {"w_TSUBOMI.FDB", "w_TSUBOMI.FDB.part4242"}) {
            QFile f(folder + "/" + QString(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("left behind");
        }
        auto form = openWindow();
        form->Edit1->setText(m_folder);
        form->JikkouBtnClick();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"データのバックアップを終了しました。"});
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"TSUBOMI.FDB"});
    }

    // The database's own disk has less room than the database: the backup needs room only in its
    // target, where it is written, checked and named.
    void aBackupNeedsRoomOnlyInItsTarget()
    {
        const QString disk = m_outside->path() + "/disk";
        QVERIFY(QDir().mkpath(disk));
        const qint64 size = QFileInfo(m_fx->file).size();
        const QByteArray options = "size=" + QByteArray::number(size + size / 2) + ",mode=0700";
        // Mounting needs privilege, so EPERM skips the test; any other error fails it and reports
        // errno.
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, options.constData()) != 0) {
            if (errno == EPERM)
                QSKIP("this machine lets no test mount a small disk");
            QFAIL(qPrintable(QStringLiteral("mount: %1").arg(errno)));
        }
        // The destructor detaches the mount on every way out, including a failing QVERIFY.
        // MNT_DETACH unmounts lazily even if a file on the disk is still open.
        struct Unmount {
            QString at;
            ~Unmount() { ::umount2(QFile::encodeName(at).constData(), MNT_DETACH); }
        } unmount{disk};
        const QString database = disk + "/TSUBOMI.FDB";
        CopyOneFile(m_fx->file, database, true, true);
        // Points the organization at the copy on the small disk, so the backup reads its database
        // from there.
        WriteConnectionString("北町会", database);
        QVERIFY(QStorageInfo(disk).bytesAvailable() < size);

        auto form = openWindow();
        form->Edit1->setText(m_folder);
        form->Edit2->setText("b");
        form->JikkouBtnClick();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"データのバックアップを終了しました。"});
        // The backup must match the database byte for byte and leave nothing else on the small
        // disk.
        QCOMPARE(test::fileDigest(m_folder + "/b.FDB"), test::fileDigest(database));
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{"TSUBOMI.FDB"});
    }

    // Backups and restores killed at any moment leave nothing that the next start does not remove:
    // no half-written copy, no staged backup, no working copy, and the database a restore replaced
    // once the restored one opens.
    void killedRunsLeaveNothingTheNextStartKeeps()
    {
        // Releases this process's data module so that it holds no attachment to the database while
        // the children back it up and restore it.
        m_fx->module.reset(); // the children attach the database
        // Ten thousand ledger lines, numbered from 100, make each copy take long enough to be
        // killed partway through.
        test::addManyLedgerLines(m_fx->file, 100, 10000); // big enough that a copy takes a while
        const QString backup = m_outside->path() + "/restore-me.FDB";
        CopyOneFile(m_fx->file, backup, true, true);
        // Year 2020 tells the restore source apart from the live database, which is labelled 2026.
        test::labelDatabase(backup, "北町会", 2020);
        WriteBackupFolder(m_folder);
        // With killAfter at -1, the run goes to its end and returns the child's output. Otherwise
        // the child gets killAfter milliseconds; if it has not finished by then it is killed and
        // "killed" is returned, and a child that finished in time still returns its output.
        auto run = [this](const QStringList& args, int killAfter) {
            QProcess p;
            p.start(QStringLiteral(BACKUP_CHILD), QStringList{args.first(), m_fx->program.path(), "北町会"} + args.mid(1));
            if (!p.waitForStarted())
                return QString("not started");
            if (killAfter >= 0 && !p.waitForFinished(killAfter)) {
                p.kill();
                p.waitForFinished(-1);
                return QString("killed");
            }
            p.waitForFinished(-1);
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        // The seed is logged so that the same kill delays can be drawn again with it.
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("kill delays drawn with seed %u", seed);
        QRandomGenerator random(seed);
        // Each job first runs uncut to measure one full run. Ten runs are then killed after random
        // delays below 1.25 times that: for example, a full run of 800 ms gives delays from 0 to
        // 999 ms, so some runs finish and others die. At least one run must be killed.
        for (const QStringList& job : {QStringList{"backup", m_folder}, QStringList{"restore", backup}}) {
            QElapsedTimer timer;
            timer.start();
            QVERIFY(!run(job, -1).contains("killed"));
            const int full = int(timer.elapsed());
            int killed = 0;
            for (int trial = 0; trial < 10; ++trial)
                killed += run(job, int(random.bounded(full + full / 4))) == "killed";
            qInfo("%s: one run takes %d ms, %d of 10 killed", qPrintable(job.first()), full, killed);
            QVERIFY(killed > 0);
        }

        const QString databaseFolder = QFileInfo(m_fx->file).absolutePath();
        qInfo("left before the start: %s | %s", qPrintable(QDir(databaseFolder).entryList(QDir::Files | QDir::Hidden).join(' ')),
              qPrintable(backupsIn(m_folder).join(' ')));
        // Acts as the next start. Afterwards only TSUBOMI.FDB is left beside the database, and
        // only b.FDB from the uncut backup is left in the target, still holding all 10000 lines.
        RemoveLeftoversOfEndedRuns();
        QCOMPARE(QDir(databaseFolder).entryList(QDir::Files | QDir::Hidden), QStringList{"TSUBOMI.FDB"});
        QCOMPARE(backupsIn(m_folder), QStringList{"b.FDB"});
        QCOMPARE(test::readFrom(m_folder + "/b.FDB", "select count(*) from MEISAI"), QStringList{"10000"});
    }

    // For a connection string naming another host, opening the window shows the message with one
    // beep, disables 実行 and leaves FdbPath empty, so no backup can start.
    void aDatabaseOnAnotherComputerCannotBeBackedUp()
    {
        WriteConnectionString("北町会", "otherhost:/srv/tsubomi/北町会/TSUBOMI.FDB");
        auto form = openWindow();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"他のコンピュータのデータベースは\r\nこのコンピュータでバックアップできません。"});
        QCOMPARE(m_fx->dialogs.beeps(), 1);
        QVERIFY(!form->JikkouBtn->isEnabled());
        QVERIFY(form->FdbPath.isEmpty());
    }
};

// Creates the application object the widgets need and runs every private slot in turn, each one
// wrapped by init and cleanup.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
