/*
 * Runs the restore window end to end against a real database fixture. Each test gets a fresh
 * organization fixture from init and makes backup copies of its database. It then types a path
 * into the form's edit box and presses the run button. Afterwards it checks the dialog texts
 * recorded by the scripted dialog service, and the database's contents, mode and digest. It also
 * checks that nothing but the database is left in its folder. cleanup then requires that every
 * scripted answer was used, that no unexpected dialog appeared and that busy markers balanced.
 * Some tests start the BACKUP_CHILD helper process to hold the database open, to run the form
 * modally, or to be killed partway through a restore.
 */
#include "backup/BackupCommon.h"
#include "backup/RestoreForm.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/settings/KyotsuUnit.h"
#include "organizations/SchemaUpgrade.h"
#include "support/TestSupport.h"

#include "BackupTestData.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>

#include <sys/stat.h>

using namespace tsubomi;

namespace {

QString oldDatabase(const QString& name)
{
    return QStringLiteral(TSUBOMI_TESTDATA_DIR "/olddb/") + name + QStringLiteral(".FDB");
}

/// Passes everything to the scripted dialogs and notes where the file chooser starts.
class ChooserSpy final : public DialogService
{
public:
    // The spy installs itself when constructed and puts the wrapped service back when destroyed,
    // so it only takes effect within its scope. It must also be destroyed before the wrapped
    // service.
    explicit ChooserSpy(DialogService& inner) : m_inner(inner) { setDialogService(this); }
    ~ChooserSpy() override { setDialogService(&m_inner); }
    // Hold the caption, start location and filter of the last chooseOpenFile call; they stay empty
    // until the first call.
    QString start, filter, caption;

    DialogButton messageDialog(const QString& t, DialogType ty, DialogButtons b, DialogButton d, int h) override
    {
        return m_inner.messageDialog(t, ty, b, d, h);
    }
    void errorBox(const QString& t) override { m_inner.errorBox(t); }
    void messageBox(const QString& t) override { m_inner.messageBox(t); }
    QString chooseFolder(const QString& c, const QString& s) override { return m_inner.chooseFolder(c, s); }
    // Only the open-file chooser is recorded; the answer it returns still comes from the wrapped
    // service's script.
    QString chooseOpenFile(const QString& c, const QString& s, const QString& f) override
    {
        caption = c;
        start = s;
        filter = f;
        return m_inner.chooseOpenFile(c, s, f);
    }
    QString chooseSaveFile(const QString& c, const QString& s, const QString& f) override { return m_inner.chooseSaveFile(c, s, f); }
    bool openInDesktop(const QString& p) override { return m_inner.openInDesktop(p); }
    void beep() override { m_inner.beep(); }
    void beginBusy() override { m_inner.beginBusy(); }
    void endBusy() override { m_inner.endBusy(); }

private:
    DialogService& m_inner;
};

} // namespace

class TestRestore : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by useOrganization for every test. cleanup destroys it after its dialog checks.
    std::unique_ptr<test::OrganizationFixture> m_fx;
    QString m_backups;
    // Counts calls to the form's endProgram hook, so a test can see the program being ended
    // without the test process exiting.
    int m_ended = 0;
    // The success message. Tests compare it with the recorded dialog texts, and with helper output
    // after a newline is appended.
    const QString m_done = "バックアップデータの復元を終了しました。";

    std::unique_ptr<TRestoreForm> openWindow()
    {
        auto form = std::make_unique<TRestoreForm>();
        // Replacing endProgram with a counter keeps the test process alive when the form ends the
        // program.
        form->endProgram = [this] { ++m_ended; };
        // Showing the form reads the organization's connection, which may already show dialogs, as
        // the remote-database test relies on.
        form->show(); // runs InitForm
        return form;
    }

    /// A backup of the organization as it is now, stamped with a year of its own.
    QString makeBackup(const QString& name, int year, const QString& organization = "北町会")
    {
        const QString file = m_backups + "/" + name;
        // The copy is taken at call time, so ledger lines added later exist only in the fixture
        // database. Relabelling the copy's year lets a test tell by NENDO which database is in
        // place after a restore.
        CopyOneFile(m_fx->file, file, true, true);
        test::labelDatabase(file, organization, year);
        return file;
    }

    QStringList leftInTheOrganizationFolder() const
    {
        // Lists regular and hidden files beside the database. Tests expect only TSUBOMI.FDB, so
        // any working copy, partial copy or kept file left by a restore shows up as a difference.
        return QDir(QFileInfo(m_fx->file).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    }

    void restore(TRestoreForm& form, const QString& backup)
    {
        // The surrounding spaces check that the form trims the typed path before using it.
        form.Edit1->setText(" " + backup + " ");
        form.JikkouBtnClick();
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void useOrganization(const QString& name)
    {
        // The old fixture is torn down before the new one is made, so two fixtures never exist at
        // once.
        m_fx.reset();
        m_fx = std::make_unique<test::OrganizationFixture>(name);
        // Year 2026 differs from the years given to backups, so a restored backup is told apart
        // from the database it replaced.
        test::labelDatabase(m_fx->file, name, 2026);
        m_backups = m_fx->program.path() + "backups";
        QDir().mkpath(m_backups);
    }

    void init()
    {
        useOrganization("北町会");
        m_ended = 0;
    }

    void cleanup()
    {
        // Runs after every test, so a dialog shown but not expected by the script fails even tests
        // that never read the dialog texts.
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        QCOMPARE(m_fx->dialogs.unusedAnswers(), 0);
        QCOMPARE(m_fx->dialogs.busyDepth(), 0);
        m_fx.reset();
    }

    void controlsCaptionsAndHints()
    {
        auto form = openWindow();
        QCOMPARE(form->windowTitle(), QStringLiteral("バックアップデータの復元"));
        QCOMPARE(form->Label1->text(), QStringLiteral("パソコン内のデータをバックアップした時点に復元します。"));
        QCOMPARE(form->Label2->text(), QStringLiteral("北町会"));
        QCOMPARE(form->LabelFolder->text(), QStringLiteral("バックアップファイル"));
        QCOMPARE(form->Edit1->toolTip(), QStringLiteral("復元するファイルを指定します。"));
        QCOMPARE(form->BitBtn1->toolTip(), QStringLiteral("バックアップファイルを検索します。"));
        QCOMPARE(form->JikkouBtn->text(), QStringLiteral("実 行(&R)"));
        QCOMPARE(form->JikkouBtn->toolTip(), QStringLiteral("データの復元を実行します。"));
        QCOMPARE(form->CloseBtn->toolTip(), QStringLiteral("ウインドウを閉じます。"));
        QCOMPARE(form->SQLDataSet1->sql(), QStringLiteral("select * from KANRI where (KY = 1)"));
        QCOMPARE(form->FdbPath, m_fx->file);
        QVERIFY(form->JikkouBtn->isEnabled());
        // Opening the window must leave the shared connection closed; otherwise the database file
        // could not be replaced.
        QVERIFY(!SharedConnection().isConnected());
    }

    void aRestoreRemovesWhatWasAddedAfterTheBackup()
    {
        test::addLedgerLines(m_fx->file, 1, 3);
        const QString backup = makeBackup("北町会20260501.FDB", 2026);
        test::addLedgerLines(m_fx->file, 4, 5);
        test::labelDatabase(m_fx->file, "北町会", 2027);
        // The database's owner, group and mode are the database's, not the backup's.
        QCOMPARE(::chmod(QFile::encodeName(m_fx->file).constData(), 0640), 0);
        // Leaving the backup readable only by its owner, and comparing its digest afterwards,
        // shows the restore only reads the chosen file.
        QFile::setPermissions(backup, QFile::ReadOwner);
        const QByteArray backupDigest = test::fileDigest(backup);

        auto form = openWindow();
        restore(*form, backup);
        QCOMPARE(m_fx->dialogs.texts(), QStringList{m_done});
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(m_ended, 0);
        QCOMPARE(test::readFrom(m_fx->file, "select count(*) from MEISAI"), QStringList{"3"});
        QCOMPARE(test::readFrom(m_fx->file, "select NENDO from KANRI"), QStringList{"2026"});
        // The database keeps the mode set before the restore rather than taking the backup's
        // owner-read-only mode.
        QCOMPARE(test::modeOf(m_fx->file), 0640);
        QCOMPARE(test::fileDigest(backup), backupDigest);
        QCOMPARE(leftInTheOrganizationFolder(), QStringList{"TSUBOMI.FDB"});
        QVERIFY(!SharedConnection().isConnected());
    }

    void aDatabaseReachedThroughALinkIsReplacedWhereItIs()
    {
        const QString backup = makeBackup("b.FDB", 2020);
        const QString link = m_fx->program.path() + "link.FDB";
        QVERIFY(QFile::link(m_fx->file, link));
        // The organization's connection names a symbolic link. The restore must write through the
        // link to its target, which then holds the backup's year, 2020.
        WriteConnectionString("北町会", link);
        auto form = openWindow();
        restore(*form, backup);
        QCOMPARE(m_fx->dialogs.texts(), QStringList{m_done});
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(test::readFrom(m_fx->file, "select NENDO from KANRI"), QStringList{"2020"});
        QCOMPARE(leftInTheOrganizationFolder(), QStringList{"TSUBOMI.FDB"});
    }

    void anotherOrganizationsBackupLeavesTheDatabaseAsItWas_data()
    {
        QTest::addColumn<QString>("organization");
        // Each row labels the backup with a name other than the fixture's organization; the last
        // row also has its name cleared to null.
        QTest::newRow("another organization") << "南町会";
        QTest::newRow("the name before a rename") << "旧北町会";
        QTest::newRow("no name") << "";
    }

    void anotherOrganizationsBackupLeavesTheDatabaseAsItWas()
    {
        QFETCH(QString, organization);
        const QString backup = makeBackup("other.FDB", 2020, organization);
        // An empty name alone is not enough, so the backup's column is set to null to show that a
        // backup with no organization is refused too.
        if (organization.isEmpty())
            test::runOn(backup, {"update KANRI set DANTAIMEI = null"});
        const QByteArray digest = test::fileDigest(m_fx->file);
        auto form = openWindow();
        restore(*form, backup);
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"指定したファイルは別の団体のものです。"});
        // The refusal is shown as an error box, and the window stays open for another choice.
        QCOMPARE(m_fx->dialogs.shown().first().kind, QStringLiteral("error"));
        QVERIFY(form->isVisible());
        QCOMPARE(test::fileDigest(m_fx->file), digest);
        QCOMPARE(leftInTheOrganizationFolder(), QStringList{"TSUBOMI.FDB"});
        QCOMPARE(m_ended, 0);
    }

    void aFileThatIsNoDatabaseLeavesTheDatabaseAsItWas()
    {
        const QString backup = m_backups + "/broken.FDB";
        QFile f(backup);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 64 KiB of one repeated byte cannot be opened as a database.
        f.write(QByteArray(64 * 1024, 'x'));
        f.close();
        const QByteArray digest = test::fileDigest(m_fx->file);
        auto form = openWindow();
        restore(*form, backup);
        // The message names the file the user chose, not the working copy it was checked as.
        QCOMPARE(m_fx->dialogs.texts().size(), 1);
        QVERIFY2(m_fx->dialogs.texts().first().startsWith("バックアップファイル［" + backup + "］はデータベースとして開けません。\r\n\r\n"),
                 qPrintable(m_fx->dialogs.texts().first()));
        // The check is made on a working copy whose name starts with w_, but that name must not
        // appear in what the user reads.
        QVERIFY(!m_fx->dialogs.texts().first().contains("w_TSUBOMI"));
        QCOMPARE(test::fileDigest(m_fx->file), digest);
        QCOMPARE(leftInTheOrganizationFolder(), QStringList{"TSUBOMI.FDB"});
    }

    void wrongFileNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // In these rows, <b> stands for the backup folder and <w> for the working copy path. A
        // whitespace-only entry counts as nothing typed.
        QTest::newRow("nothing") << "  " << "バックアップファイルを入力してください。";
        QTest::newRow("missing file") << "<b>/none.FDB" << "バックアップファイルが見つかりません。";
        QTest::newRow("a folder") << "<b>" << "バックアップファイルが見つかりません。";
        QTest::newRow("the working copy a killed run left") << "<w>" << "バックアップファイルが正しくありません。";
    }

    void wrongFileNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        const QString work = WorkingCopyFile(m_fx->file);
        // Leaves a working copy beside the database as a killed run would. One row shows it cannot
        // be chosen as a backup; the other rows show it does not change their messages.
        CopyOneFile(m_fx->file, work, true, true);
        const QByteArray digest = test::fileDigest(m_fx->file);
        auto form = openWindow();
        restore(*form, typed.replace("<b>", m_backups).replace("<w>", work));
        QCOMPARE(m_fx->dialogs.texts(), QStringList{message});
        // After each rejection, focus returns to the edit box so the user can correct the path.
        QCOMPARE(form->focusWidget(), form->Edit1);
        QCOMPARE(test::fileDigest(m_fx->file), digest);
    }

    void refusedWhileTheDatabaseIsInUse()
    {
        const QString backup = makeBackup("b.FDB", 2020);
        auto form = openWindow();
        QProcess holder;
        // In hold mode the helper opens the database and writes output once it has it.
        // waitForReadyRead makes the restore run only while it is held.
        holder.start(QStringLiteral(BACKUP_CHILD), {"hold", m_fx->program.path(), m_fx->file});
        QVERIFY(holder.waitForReadyRead(30000));
        restore(*form, backup);
        // Closing the helper's input lets it release the database and end, after the restore has
        // already been refused.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"他のパソコンまたはプログラムがデータベースを使用中のため、\r\nリストアできません。\r\n"
                                                    "使用を終えてから、もう一度実行してください。"});
        QCOMPARE(test::readFrom(m_fx->file, "select NENDO from KANRI"), QStringList{"2026"});
        QCOMPARE(leftInTheOrganizationFolder(), QStringList{"TSUBOMI.FDB"});
    }

    void aNewerBackupReplacesNothing_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("9.0.0.0") << "9.0.0.0";
        QTest::newRow("newer than the schema, compared as numbers") << "1.0.10.0";
        QTest::newRow("newer than the schema, older than the program") << "1.0.4.0";
    }

    void aNewerBackupReplacesNothing()
    {
        // Put in place, a database newer than the program would lock every later login out.
        QFETCH(QString, version);
        const QString backup = makeBackup("newer.FDB", 2030);
        // Only DB_VERSION is changed; the backup is otherwise a valid copy for this organization,
        // so the version check alone has to refuse it.
        test::runOn(backup, {"update KANRI set DB_VERSION = '" + version + "'"});
        const QByteArray digest = test::fileDigest(m_fx->file);
        auto form = openWindow();
        restore(*form, backup);
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"指定したファイルのデータベースのバージョンレベルが現在のプログラムより新しいため、"
                                                    "復元できません。\r\nプログラムを最新バージョンにアップデートしてください。"});
        // Exactly one beep accompanies the refusal, and the window stays open.
        QCOMPARE(m_fx->dialogs.beeps(), 1);
        QCOMPARE(m_ended, 0);
        QVERIFY(form->isVisible());
        QCOMPARE(test::fileDigest(m_fx->file), digest);
        QCOMPARE(leftInTheOrganizationFolder(), QStringList{"TSUBOMI.FDB"});
    }

    // A backup with one page of a table zeroed opens and reads its management row, but the
    // engine's validation of the whole copy finds the page: the database stays as it was.
    void aDamagedBackupReplacesNothing()
    {
        const QString backup = makeBackup("damaged.FDB", 2020);
        QVERIFY(test::zeroFirstDataPage(backup, "KAMOKU"));
        // Reading NENDO still works on the damaged backup, so only the check over the whole copy
        // can find the zeroed page.
        QCOMPARE(test::readFrom(backup, "select NENDO from KANRI"), QStringList{"2020"});
        const QByteArray digest = test::fileDigest(m_fx->file);
        auto form = openWindow();
        restore(*form, backup);
        QCOMPARE(m_fx->dialogs.texts().size(), 1);
        QVERIFY2(m_fx->dialogs.texts().first().startsWith("バックアップファイル［" + backup + "］は壊れているため、復元できません。"),
                 qPrintable(m_fx->dialogs.texts().first()));
        QCOMPARE(test::fileDigest(m_fx->file), digest);
        QCOMPARE(leftInTheOrganizationFolder(), QStringList{"TSUBOMI.FDB"});
        QVERIFY(form->isVisible());
    }

    // The running program's own end after a restored database that cannot be brought up to date:
    // the window and every loop around it return, and the user is told where the replaced
    // database was kept.
    void aFailedUpgradeEndsTheRunningProgram()
    {
        useOrganization("北町防犯パトロール隊");
        const QString backup = m_backups + "/failing.FDB";
        CopyOneFile(oldDatabase("failing_1021"), backup, true, true);
        m_fx->module.reset(); // the child attaches the database
        QProcess child;
        // In modal mode the helper runs the form for the named organization and prints each dialog
        // text and how it ended. A clean end through EndProgram shows as exit code 0 on the last
        // line.
        child.start(QStringLiteral(BACKUP_CHILD), {"modal", m_fx->program.path(), "北町防犯パトロール隊", backup});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(out.contains("データベースのアップデートを失敗しました (中間決算テーブル作成)"), qPrintable(out));
        // The kept file is named with the database's canonical path plus the .before-restore
        // suffix. Anything after that suffix is not fixed here.
        QVERIFY2(out.contains("復元する前のデータベースは［" + QFileInfo(m_fx->file).canonicalFilePath() + ".before-restore"),
                 qPrintable(out));
        QVERIFY2(out.endsWith("ended 0 by EndProgram\n"), qPrintable(out));
    }

    void anOlderBackupIsUpgradedAtOnce_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("organization");
        // The first fixture predates the version column, so the upgrade must work without reading
        // one.
        QTest::newRow("1.0.0.0, no version column") << "v1.0.0.0" << "ひばりが丘子ども会育成会";
        QTest::newRow("1.0.2.8") << "v1.0.2.8" << "みずほ台読書サークル";
    }

    void anOlderBackupIsUpgradedAtOnce()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, organization);
        useOrganization(organization);
        const QString backup = m_backups + "/old.FDB";
        CopyOneFile(oldDatabase(fixture), backup, true, true);
        // The ledger descriptions are read from the backup before the restore, ordered by SEQ_NO
        // then KAIKEI_KUBUN. They must come through the upgrade unchanged.
        const QStringList lines = test::readFrom(backup, "select TEKIYO from MEISAI order by SEQ_NO, KAIKEI_KUBUN");
        auto form = openWindow();
        restore(*form, backup);
        QCOMPARE(m_fx->dialogs.texts(), QStringList{m_done});
        QCOMPARE(m_ended, 0);
        QCOMPARE(test::readFrom(m_fx->file, "select DB_VERSION from KANRI"), QStringList{SchemaUpgrade::kCurrentVersion});
        QCOMPARE(test::readFrom(m_fx->file, "select TEKIYO from MEISAI order by SEQ_NO, KAIKEI_KUBUN"), lines);
        // No unfinished-upgrade copy may remain registered, or the next login would put an older
        // copy back.
        QVERIFY(SchemaUpgrade::UnfinishedUpgradeCopy(m_fx->file).isEmpty());
        QVERIFY(!SharedConnection().isConnected());
    }

    void aFailedUpgradeOfTheBackupEndsTheProgram()
    {
        useOrganization("北町防犯パトロール隊");
        const QString backup = m_backups + "/failing.FDB";
        // This fixture's upgrade fails at one step. The test expects two messages: the failure,
        // and where the replaced database was kept.
        CopyOneFile(oldDatabase("failing_1021"), backup, true, true);
        auto form = openWindow();
        const QByteArray before = test::fileDigest(m_fx->file);
        restore(*form, backup);
        QCOMPARE(m_fx->dialogs.texts().size(), 2);
        QVERIFY2(m_fx->dialogs.texts().first().startsWith("データベースのアップデートを失敗しました (中間決算テーブル作成)\r\n"),
                 qPrintable(m_fx->dialogs.texts().first()));
        // The replaced database is kept, and the user is told where.
        const QStringList kept = QDir(QFileInfo(m_fx->file).absolutePath()).entryList({"TSUBOMI.FDB.before-restore*"});
        // Exactly one file with the before-restore prefix may exist. Its suffix is not fixed, so
        // it is found by pattern.
        QCOMPARE(kept.size(), 1);
        // The canonical folder is used because the message names the resolved location of the kept
        // file.
        const QString replaced = QFileInfo(m_fx->file).canonicalPath() + "/" + kept.first();
        QCOMPARE(m_fx->dialogs.texts().last(), "復元する前のデータベースは［" + replaced + "］に残してあります。");
        // The kept file is byte for byte the database as it was before the restore.
        QCOMPARE(test::fileDigest(replaced), before);
        // A failed upgrade ends the program through endProgram once and hides the window.
        QCOMPARE(m_ended, 1);
        QVERIFY(!form->isVisible());
        // The restored backup as it was; the next login tries its upgrade again.
        QCOMPARE(test::readFrom(m_fx->file, "select DB_VERSION from KANRI"), QStringList{"1.0.2.1"});
        QVERIFY(SchemaUpgrade::UnfinishedUpgradeCopy(m_fx->file).isEmpty());
    }

    void theMarkOfAnUnfinishedUpgradeGoesWithTheReplacedFile()
    {
        // Left in place, the mark would put the replaced file's old copy over the restored one at
        // the next login.
        const QString copy = programDataFolder() + "北町会20260101000000.FDB";
        // Sets up what an interrupted upgrade leaves: a copy in the program data folder and a
        // .upgrading mark holding the database's canonical path. The QCOMPARE confirms the mark is
        // found before the restore.
        CopyOneFile(m_fx->file, copy, true, true);
        QFile mark(copy + ".upgrading");
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.write(QFileInfo(m_fx->file).canonicalFilePath().toUtf8() + "\n");
        mark.close();
        QCOMPARE(SchemaUpgrade::UnfinishedUpgradeCopy(m_fx->file), copy);
        auto form = openWindow();
        restore(*form, makeBackup("b.FDB", 2020));
        QCOMPARE(m_fx->dialogs.texts(), QStringList{m_done});
        // After a successful restore the mark no longer points at the database, so the restored
        // data stays in place.
        QVERIFY(SchemaUpgrade::UnfinishedUpgradeCopy(m_fx->file).isEmpty());
        QCOMPARE(test::readFrom(m_fx->file, "select NENDO from KANRI"), QStringList{"2020"});
    }

    void whatAKilledRestoreLeftIsRemoved()
    {
        const QString folder = QFileInfo(m_fx->file).absolutePath();
        // One name matches a working copy and one a partial copy; the restore must clear both
        // before finishing.
        for (const char* name : {"w_TSUBOMI.FDB", "w_TSUBOMI.FDB.part99999"}) {
            QFile f(folder + "/" + QString(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("left behind");
        }
        auto form = openWindow();
        restore(*form, makeBackup("b.FDB", 2020));
        QCOMPARE(m_fx->dialogs.texts(), QStringList{m_done});
        QCOMPARE(leftInTheOrganizationFolder(), QStringList{"TSUBOMI.FDB"});
    }

    void theChooserStartsAtTheTypedFileOrTheBackupFolder()
    {
        const QString backup = makeBackup("b.FDB", 2020);
        ChooserSpy spy(m_fx->dialogs);
        auto form = openWindow();
        // First case: the scripted answer has spaces around it, and nothing is typed and no backup
        // folder is saved. The chooser starts at the home folder, and the answer is trimmed into
        // the edit box with focus returned there.
        m_fx->dialogs.expectFolder(" " + backup + " ");
        form->BitBtn1Click();
        QCOMPARE(spy.caption, QStringLiteral("バックアップファイルの検索"));
        QCOMPARE(spy.filter, QStringLiteral("バックアップファイル (*.FDB *.fdb)"));
        QCOMPARE(spy.start, QDir::homePath());
        QCOMPARE(form->Edit1->text(), backup);
        QCOMPARE(form->focusWidget(), form->Edit1);

        // Second case: the edit box holds an existing backup, so the chooser starts at that file.
        m_fx->dialogs.expectFolder(backup);
        form->BitBtn1Click();
        QCOMPARE(spy.start, backup);

        // Third case: the typed file does not exist but a backup folder is saved, so the chooser
        // starts there. The empty answer, like a cancel, leaves the typed text untouched.
        WriteBackupFolder(m_backups);
        form->Edit1->setText(m_backups + "/none.FDB");
        m_fx->dialogs.expectFolder(QString());
        form->BitBtn1Click();
        QCOMPARE(spy.start, m_backups);
        QCOMPARE(form->Edit1->text(), m_backups + "/none.FDB");
        QCOMPARE(form->focusWidget(), form->Edit1);
    }

    void aDatabaseOnAnotherComputerCannotBeRestored()
    {
        // A host other than the local one makes the window warn once with a beep on opening and
        // disable the run button.
        WriteConnectionString("北町会", "otherhost:/srv/tsubomi/北町会/TSUBOMI.FDB");
        auto form = openWindow();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"他のコンピュータのデータベースへは\r\nこのコンピュータでリストアすることはできません。"});
        QCOMPARE(m_fx->dialogs.beeps(), 1);
        QVERIFY(!form->JikkouBtn->isEnabled());
    }

    void workingCopyConnectionString_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expected");
        const QString w = "/db/北町会/w_TSUBOMI.FDB";
        // The working copy keeps a localhost prefix, in any case and with a port, but another
        // server's prefix is dropped, leaving the bare path.
        QTest::newRow("bare path") << "/db/北町会/TSUBOMI.FDB" << w;
        QTest::newRow("localhost") << "localhost:/db/北町会/TSUBOMI.FDB" << "localhost:" + w;
        QTest::newRow("localhost, any case, with a port") << "LocalHost/3051:/db/北町会/TSUBOMI.FDB" << "LocalHost/3051:" + w;
        QTest::newRow("another server") << "server:/db/北町会/TSUBOMI.FDB" << w;
    }

    void workingCopyConnectionString()
    {
        QFETCH(QString, entry);
        QFETCH(QString, expected);
        QCOMPARE(WorkingCopyFile("/db/北町会/TSUBOMI.FDB"), QStringLiteral("/db/北町会/w_TSUBOMI.FDB"));
        QCOMPARE(TRestoreForm::WorkingCopyConnectionString(entry, WorkingCopyFile("/db/北町会/TSUBOMI.FDB")), expected);
    }

    void aKilledRestoreLeavesTheOldOrTheRestoredDatabase()
    {
        // A power cut or a logout may end a restore anywhere: in the copy, in the check, in the
        // replacement. The database must then open as it was or as restored, never damaged; the
        // next restore clears what the killed one left.
        m_fx->module.reset(); // the children attach the database
        // The database holds 2 lines and the backup 10002, so after any kill the line count shows
        // which database is in place.
        test::addLedgerLines(m_fx->file, 1, 2);
        const QString backup = makeBackup("b.FDB", 2020);
        // Big enough that copying it takes a while: a copy that is not one step would be caught.
        test::addManyLedgerLines(backup, 100, 10000);
        const QString original = m_backups + "/original.FDB";
        CopyOneFile(m_fx->file, original, true, true);

        // With -1 the lambda waits for the restore and returns its output. Otherwise it kills the
        // helper if it has not finished within killAfter ms and returns "killed"; a run that ends
        // in time returns its output.
        auto run = [this, &backup](int killAfter) {
            QProcess p;
            p.start(QStringLiteral(BACKUP_CHILD), {"restore", m_fx->program.path(), "北町会", backup});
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
        // A first full restore is timed; its duration sets the range of kill delays.
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(run(-1), m_done + "\n");
        const int full = int(timer.elapsed());
        // The seed is logged so a failing sequence of delays can be drawn again.
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("one restore takes %d ms; kill delays drawn with seed %u", full, seed);
        QRandomGenerator random(seed);

        int killed = 0;
        QSet<QString> seen;
        for (int trial = 0; trial < 20; ++trial) {
            // Every trial starts from the original database, with year 2026 and 2 lines.
            CopyOneFile(original, m_fx->file, true, true);
            // Half of the kills fall late, where the database is replaced.
            const int delay = trial % 2 ? int(random.bounded(full + full / 4)) : full / 2 + int(random.bounded(full / 2));
            if (run(delay) == "killed")
                ++killed;
            QStringList year, lines;
            try {
                year = test::readFrom(m_fx->file, "select NENDO from KANRI");
                lines = test::readFrom(m_fx->file, "select count(*) from MEISAI");
            } catch (const std::exception& e) {
                QFAIL(qPrintable(QStringLiteral("trial %1: the database does not open: %2").arg(trial).arg(messageOf(e))));
            }
            // Either database is accepted, but the line count must match its year: 2 for 2026,
            // 10002 for 2020. A mix would mean a half-replaced file.
            QVERIFY2(year == QStringList{"2026"} || year == QStringList{"2020"}, qPrintable(year.join(',')));
            QCOMPARE(lines, QStringList{year.first() == "2026" ? "2" : "10002"});
            seen << year.first();
            QVERIFY(SchemaUpgrade::UnfinishedUpgradeCopy(m_fx->file).isEmpty());
            // The next restore runs, and leaves nothing behind.
            QCOMPARE(run(-1), m_done + "\n");
            QCOMPARE(test::readFrom(m_fx->file, "select count(*) from MEISAI"), QStringList{"10002"});
            QCOMPARE(leftInTheOrganizationFolder(), QStringList{"TSUBOMI.FDB"});
        }
        qInfo("%d of 20 restores killed; databases found: %s", killed, qPrintable(QStringList(seen.values()).join(',')));
        // At least one kill must land before a restore ends; otherwise the trials only tested
        // completed restores.
        QVERIFY(killed > 0);
    }
};

QTEST_MAIN(TestRestore)
#include "tst_restore.moc"
