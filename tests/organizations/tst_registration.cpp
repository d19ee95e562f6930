/*
 * Registers and renames organizations through TDantaiTourokuForm and TDantaimeiHenkouForm as a
 * user would, with the forms' dialogs answered by ScriptedDialogs. Each test gets a temporary
 * program folder, a TDataModule1, and a root folder TsubomiDB inside that folder, written to
 * DatabaseRootFolder and to the settings. Results are checked on disk, in the DBList entries of
 * the settings file, and in the KANRI row of each organization's database, read through scalar.
 * Several tests make the settings file unwritable with test::ReadOnlyFile, so the write of the
 * entry fails, and then check what was undone. cleanup fails the test on any unexpected dialog and
 * clears the current login.
 */
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/KyotsuUnit.h"
#include "organizations/DantaiTourokuForm.h"
#include "organizations/LoginForm.h"
#include "organizations/SchemaUpgrade.h"
#include "support/TestSupport.h"

#include "ReadOnlyFile.h"

#include <QtTest>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace tsubomi;

namespace {

// Opens its own Connection for each call, apart from TDataModule1, and returns the first column of
// the first row as text.
QString scalar(const QString& database, const QString& sql)
{
    Connection c;
    c.setDatabase(database);
    Statement s(c, sql);
    return s.query().rows.value(0).value(0).toString();
}

} // namespace

class TestRegistration : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempProgramFolder> m_program;
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
    std::unique_ptr<TDataModule1> m_module;
    QString m_root;

    // Each organization has a folder named after it under the root, holding TSUBOMI.FDB.
    QString fileOf(const QString& name) const { return m_root + "/" + name + "/TSUBOMI.FDB"; }

    // Registers through the window as a user would; returns whether it ended with OK.
    bool registerName(const QString& name)
    {
        // The name goes into Edit2 and BitBtn1 submits it; any dialog it raises is answered from
        // m_dialogs.
        TDantaiTourokuForm form;
        form.show();
        form.Edit2->setText(name);
        form.BitBtn1->click();
        return form.result() == QDialog::Accepted;
    }

    // enabled reports whether BitBtn1 was usable right after show, before any text is typed; the
    // button is clicked only if it is still enabled, so a disabled form returns false without a
    // click.
    bool rename(const QString& oldName, const QString& newName, const QString& kana, bool* enabled = nullptr)
    {
        TDantaimeiHenkouForm form;
        form.setOldDantaimei(oldName);
        form.show();
        if (enabled)
            *enabled = form.BitBtn1->isEnabled();
        form.Edit2->setText(newName);
        form.Edit1->setText(kana);
        if (form.BitBtn1->isEnabled())
            form.BitBtn1->click();
        return form.result() == QDialog::Accepted;
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    // The root is set both in memory and in the settings, so the forms and GetConnectionString
    // agree on it; the folder itself is not created here.
    void init()
    {
        m_program = std::make_unique<test::TempProgramFolder>();
        m_dialogs = std::make_unique<test::ScriptedDialogs>();
        m_module = std::make_unique<TDataModule1>();
        m_root = m_program->path() + "TsubomiDB";
        DatabaseRootFolder = m_root;
        WriteDatabaseRootFolder(m_root);
    }

    void cleanup()
    {
        setModalHook({});
        QVERIFY2(m_dialogs->unexpected().isEmpty(), qPrintable(m_dialogs->unexpected().join("|")));
        m_module.reset();
        m_dialogs.reset();
        m_program.reset();
        // Registration sets the current organization, as the CurrentOrganizationName checks show,
        // so it is cleared before the next test.
        ClearCurrentLogin();
    }

    void registersAFolderDatabaseAndEntry()
    {
        // Leading and trailing spaces are trimmed, so the folder, the entry and the KANRI name all
        // come out as the bare name.
        QVERIFY(registerName("  東町会 "));
        QCOMPARE(m_dialogs->texts(), QStringList{"団体の登録を正常に終了しました。"});
        QCOMPARE(GetConnectionString("東町会"), fileOf("東町会"));
        QCOMPARE(scalar(fileOf("東町会"), "select DANTAIMEI from KANRI where KY = 1"), QStringLiteral("東町会"));
        QCOMPARE(CurrentOrganizationName, QStringLiteral("東町会"));
        // The organization's data is the user's alone.
        QCOMPARE(test::modeOf(m_root + "/東町会"), 0700);
        QCOMPARE(test::modeOf(fileOf("東町会")), 0600);
    }

    void loginListShowsARegisteredOrganization()
    {
        TLoginForm login;
        login.show();
        // Plays the registration form that the login's BitBtn4 opens modally and returns its
        // result as the answer; afterwards the list holds the new name, selected.
        setModalHook([](QDialog& d) {
            auto& form = static_cast<TDantaiTourokuForm&>(d);
            form.show();
            form.Edit2->setText("東町会");
            form.BitBtn1->click();
            return form.result();
        });
        login.BitBtn4->click();
        QCOMPARE(login.ListBox1->count(), 1);
        QCOMPARE(login.ListBox1->currentItem()->text(), QStringLiteral("東町会"));
    }

    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // Each row must be refused with exactly one message, before any folder or DBList section
        // exists.
        QTest::newRow("empty") << "   " << "団体名を入力してください。";
        QTest::newRow("parent folder") << ".." << "団体名が正しくありません。";
        QTest::newRow("three dots") << "..." << "団体名が正しくありません。";
        QTest::newRow("dots only") << " .... " << "団体名が正しくありません。";
        QTest::newRow("two dots in front") << "..北町会" << "団体名が正しくありません。";
        QTest::newRow("path") << "../outside" << "団体名が正しくありません。";
        QTest::newRow("slash") << "北/南" << "団体名が正しくありません。";
        // The last four rows contain "=", ":" or a control character, which the test names tie to
        // a settings key, a server separator, and a control character.
        QTest::newRow("settings key") << "a=b" << "団体名が正しくありません。";
        QTest::newRow("server separator") << "会:1" << "団体名が正しくありません。";
        QTest::newRow("control character") << QStringLiteral("北\t南") << "団体名が正しくありません。";
    }

    void refusedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QVERIFY(!registerName(name));
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        // Only OrgDB remains in the program folder, so not even the root folder was created.
        QCOMPARE(QDir(m_program->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"OrgDB"});
        QVERIFY(!IniFile(GetSettingsFilePath()).hasSection("DBList"));
    }

    void existingDatabaseIsKeptUnlessConfirmed()
    {
        QVERIFY(registerName("東町会"));
        Connection c;
        c.setDatabase(fileOf("東町会"));
        c.execute("update KANRI set PASS_WD = 'keep'");
        m_dialogs->clear();
        // Queues a No for the coming question, whose default button must also be No; the old
        // password proves the database was kept.
        m_dialogs->expectDialog(DialogButton::No);
        QVERIFY(!registerName("東町会"));
        QCOMPARE(m_dialogs->shown().first().text,
                 QStringLiteral("東町会は登録済みです。\r\n\r\n以前のデータを削除しますか？\r\n\r\n警告 削除すると復活することは出来ません！"));
        QCOMPARE(m_dialogs->shown().first().defaultButton, DialogButton::No);
        QCOMPARE(m_dialogs->texts().last(), QStringLiteral("処理を中止しました。"));
        QCOMPARE(scalar(fileOf("東町会"), "select PASS_WD from KANRI"), QStringLiteral("keep"));

        // A Yes replaces the data, so PASS_WD is empty again, read through coalesce.
        m_dialogs->expectDialog(DialogButton::Yes);
        QVERIFY(registerName("東町会"));
        QCOMPARE(scalar(fileOf("東町会"), "select coalesce(PASS_WD, '') from KANRI"), QString());
    }

    void registrationIsNotWrittenThroughALink_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("folder outside the root") << "%1/../outside";
        QTest::newRow("another organization's folder") << "%1/南町会";
        QTest::newRow("missing folder") << "%1/../nowhere";
    }

    // root/北町会 is made a link to a folder outside the root, to another organization's folder, or
    // to nothing; in every case the registration must refuse to write through it.
    void registrationIsNotWrittenThroughALink()
    {
        QFETCH(QString, target);
        QVERIFY(registerName("南町会"));
        QDir().mkpath(m_root + "/../outside");
        QVERIFY(QFile::link(QString(target).replace("%1", m_root), m_root + "/北町会"));
        // Records before the attempt that 南町会's file exists, so the last check proves that file
        // was there all along and kept its name.
        const QByteArray south = QFile(fileOf("南町会")).exists() ? QByteArray("there") : QByteArray();
        m_dialogs->clear();
        QVERIFY(!registerName("北町会"));
        // The only message names the link's path as the folder that could not be made.
        QCOMPARE(m_dialogs->texts(), QStringList{"フォルダ［" + m_root + "/北町会］の作成を失敗しました"});
        QVERIFY(!QFileInfo::exists(m_root + "/../outside/TSUBOMI.FDB"));
        QVERIFY(!QFileInfo::exists(m_root + "/../nowhere"));
        QVERIFY(!IniFile(GetSettingsFilePath()).hasKey("DBList", "北町会"));
        QCOMPARE(scalar(fileOf("南町会"), "select DANTAIMEI from KANRI"), QStringLiteral("南町会"));
        QVERIFY(!south.isEmpty());
    }

    void namesDifferingInLetterCaseAreOneOrganization()
    {
        QVERIFY(registerName("Kita"));
        Connection c;
        c.setDatabase(fileOf("Kita"));
        c.execute("update KANRI set PASS_WD = 'keep'");
        c.close();
        m_dialogs->clear();
        m_dialogs->expectDialog(DialogButton::No);
        // KITA matches Kita only in letter case, so the question uses the stored spelling and no
        // KITA folder appears.
        QVERIFY(!registerName("KITA"));
        QCOMPARE(m_dialogs->shown().first().text,
                 QStringLiteral("Kitaは登録済みです。\r\n\r\n以前のデータを削除しますか？\r\n\r\n警告 削除すると復活することは出来ません！"));
        QVERIFY(!QFileInfo::exists(m_root + "/KITA"));
        QCOMPARE(GetConnectionString("Kita"), fileOf("Kita"));
        QCOMPARE(scalar(fileOf("Kita"), "select PASS_WD from KANRI"), QStringLiteral("keep"));

        // Yes replaces that organization's data, in its own folder and entry.
        m_dialogs->expectDialog(DialogButton::Yes);
        QVERIFY(registerName("kita"));
        QVERIFY(!QFileInfo::exists(m_root + "/kita"));
        QStringList names;
        ReadOrganizationNames(names);
        QCOMPARE(names, QStringList{"Kita"});
        QCOMPARE(GetConnectionString("Kita"), fileOf("Kita"));
        // After the Yes, the password is empty and DANTAIMEI keeps the stored spelling Kita, not
        // kita.
        QCOMPARE(scalar(fileOf("Kita"), "select coalesce(PASS_WD, '') || '/' || DANTAIMEI from KANRI"), QStringLiteral("/Kita"));
        QCOMPARE(CurrentOrganizationName, QStringLiteral("Kita"));
    }

    void renameToAnotherOrganizationsNameInOtherLetterCaseIsRefused()
    {
        QVERIFY(registerName("Kita"));
        QVERIFY(registerName("南町会"));
        m_dialogs->clear();
        // The new name matches Kita only in letter case, so the rename is refused with the stored
        // spelling in the message, and neither entry changes.
        QVERIFY(!rename("南町会", "KITA", "きた"));
        QCOMPARE(m_dialogs->texts(), QStringList{"Kitaは登録済みです。"});
        QCOMPARE(GetConnectionString("Kita"), fileOf("Kita"));
        QCOMPARE(GetConnectionString("南町会"), fileOf("南町会"));
        QVERIFY(!QFileInfo::exists(m_root + "/KITA"));
    }

    void registrationEntryKeepsLocalhost()
    {
        // With a server prefix on the root, the entry keeps "localhost:" while the file is still
        // made under m_root.
        DatabaseRootFolder = "localhost:" + m_root;
        QVERIFY(registerName("東町会"));
        QCOMPARE(GetConnectionString("東町会"), "localhost:" + fileOf("東町会"));
        QCOMPARE(scalar(fileOf("東町会"), "select DANTAIMEI from KANRI"), QStringLiteral("東町会"));
        // A server's group opens the databases of its root.
        QCOMPARE(test::modeOf(m_root + "/東町会"), 0770);
        QCOMPARE(test::modeOf(fileOf("東町会")), 0660);
    }

    void failedRegistrationKeepsTheOldDataAndEntry()
    {
        QVERIFY(registerName("東町会"));
        Connection c;
        c.setDatabase(fileOf("東町会"));
        c.execute("update KANRI set PASS_WD = 'keep'");
        c.close();
        // Makes the settings file unwritable so that writing the entry fails after the database
        // work.
        test::ReadOnlyFile readOnly(GetSettingsFilePath());
        // Where the flag cannot be set, the test is skipped rather than run with a writable file.
        if (!readOnly.holds())
            QSKIP("the file system keeps no immutable flag for root");
        m_dialogs->clear();
        m_dialogs->expectDialog(DialogButton::Yes);
        // Even after the Yes, the failed write leaves the old password, no extra file in the
        // folder, and the old entry.
        QVERIFY(!registerName("東町会"));
        QVERIFY(m_dialogs->texts().last().startsWith("設定ファイル［"));
        QCOMPARE(scalar(fileOf("東町会"), "select PASS_WD from KANRI"), QStringLiteral("keep"));
        QCOMPARE(QDir(m_root + "/東町会").entryList(QDir::Files), QStringList{"TSUBOMI.FDB"});
        QCOMPARE(GetConnectionString("東町会"), fileOf("東町会"));
    }

    void failedRegistrationOfANewNameLeavesNothing()
    {
        // Writes one entry so the settings file exists before it is made unwritable.
        WriteConnectionString("南町会", fileOf("南町会")); // the settings file exists
        test::ReadOnlyFile readOnly(GetSettingsFilePath());
        if (!readOnly.holds())
            QSKIP("the file system keeps no immutable flag for root");
        QVERIFY(!registerName("東町会"));
        QVERIFY(m_dialogs->texts().last().startsWith("設定ファイル［"));
        // The new organization's folder is gone again once the entry could not be written.
        QVERIFY(!QFileInfo::exists(m_root + "/東町会"));
    }

    void failedRegistrationLeavesNothing()
    {
        const QString name = QString(31, QChar(0x6771)); // one more character than KANRI.DANTAIMEI holds
        // The failure comes from the database write, so exactly one dialog appears and neither a
        // folder nor an entry is left.
        QVERIFY(!registerName(name));
        QCOMPARE(m_dialogs->shown().size(), 1);
        QVERIFY(!QFileInfo::exists(m_root + "/" + name));
        QVERIFY(!IniFile(GetSettingsFilePath()).hasKey("DBList", name));
    }

    void renameMovesTheFolderAndRewritesTheEntry()
    {
        QVERIFY(registerName("北町会"));
        QVERIFY(registerName("南町会"));
        m_dialogs->clear();
        // The rename moves the folder, rewrites the name and reading in KANRI, replaces the DBList
        // entry, and makes the new name current.
        QVERIFY(rename("北町会", "北町内会", "キタチョウナイカイ"));
        QCOMPARE(m_dialogs->texts(), QStringList{"団体名の変更を終了しました。"});
        QVERIFY(!QFileInfo::exists(m_root + "/北町会"));
        QCOMPARE(scalar(fileOf("北町内会"), "select DANTAIMEI || '/' || DANTAI_KANA from KANRI"),
                 QStringLiteral("北町内会/キタチョウナイカイ"));
        QStringList names;
        ReadOrganizationNames(names);
        QCOMPARE(names, (QStringList{"南町会", "北町内会"})); // the renamed one goes last
        QCOMPARE(GetConnectionString("北町内会"), fileOf("北町内会"));
        QCOMPARE(CurrentOrganizationName, QStringLiteral("北町内会"));
    }

    void renameChangingOnlyLetterCaseKeepsTheEntry()
    {
        QVERIFY(registerName("kita"));
        // A change of letter case alone is allowed: the single entry and the folder take the new
        // spelling.
        QVERIFY(rename("kita", "KITA", "きた"));
        QCOMPARE(GetConnectionString("KITA"), fileOf("KITA"));
        QStringList names;
        ReadOrganizationNames(names);
        QCOMPARE(names, QStringList{"KITA"});
    }

    void renameInputErrors_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("kana");
        QTest::addColumn<QString>("message");
        // The input checks come first; the last row passes them and fails in the database, which
        // gives the general failure message.
        QTest::newRow("empty") << " " << "きた" << "新団体名を入力してください。";
        QTest::newRow("same") << "北町会" << "きた" << "新旧団体名が同じです。";
        QTest::newRow("no reading") << "北町内会" << " " << "フリガナを入力してください。";
        QTest::newRow("path") << "../北町内会" << "きた" << "新団体名が正しくありません。";
        QTest::newRow("too long for the database") << QString(31, QChar(0x5317)) << "きた" << "団体名変更を失敗しました。";
    }

    void renameInputErrors()
    {
        QFETCH(QString, newName);
        QFETCH(QString, kana);
        QFETCH(QString, message);
        QVERIFY(registerName("北町会"));
        m_dialogs->clear();
        QVERIFY(!rename("北町会", newName, kana));
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        // After each refusal the file, the entry and the KANRI name are as before.
        QVERIFY(QFileInfo::exists(fileOf("北町会")));
        QCOMPARE(GetConnectionString("北町会"), fileOf("北町会"));
        QCOMPARE(scalar(fileOf("北町会"), "select DANTAIMEI from KANRI"), QStringLiteral("北町会"));
    }

    void renameWithAReadOnlySettingsFileUndoesItsSteps()
    {
        QVERIFY(registerName("北町会"));
        Connection c;
        c.setDatabase(fileOf("北町会"));
        c.execute("update KANRI set DANTAI_KANA = 'キタ'");
        c.close();
        test::ReadOnlyFile readOnly(GetSettingsFilePath());
        if (!readOnly.holds())
            QSKIP("the file system keeps no immutable flag for root");
        m_dialogs->clear();
        QVERIFY(!rename("北町会", "北町内会", "キタチョウナイカイ"));
        // There is exactly one message, about the settings file, and the folder move and the KANRI
        // update are undone.
        QCOMPARE(m_dialogs->texts().size(), 1);
        QVERIFY(m_dialogs->texts().first().startsWith("設定ファイル［"));
        // The folder is back and the database has its old name: the organization opens as before.
        QVERIFY(!QFileInfo::exists(m_root + "/北町内会"));
        QCOMPARE(GetConnectionString("北町会"), fileOf("北町会"));
        QCOMPARE(scalar(fileOf("北町会"), "select DANTAIMEI || '/' || DANTAI_KANA from KANRI"), QStringLiteral("北町会/キタ"));
    }

    void renameCarriesTheMarkOfAnUnfinishedUpgrade()
    {
        QVERIFY(registerName("北町会"));
        // A copy of the database plus a .upgrading mark holding the original's canonical path and
        // a newline; after the rename, UnfinishedUpgradeCopy for the new path must still return
        // that copy.
        const QString copy = m_program->path() + "北町会20240401093000.FDB";
        QVERIFY(QFile::copy(fileOf("北町会"), copy));
        QFile mark(copy + ".upgrading");
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.write(QFileInfo(fileOf("北町会")).canonicalFilePath().toUtf8() + "\n");
        mark.close();
        QVERIFY(rename("北町会", "北町内会", "きた"));
        QCOMPARE(SchemaUpgrade::UnfinishedUpgradeCopy(fileOf("北町内会")), copy);
    }

    void renameOfAKeyWrittenByHandMovesNothing()
    {
        // "../x" points at a folder beside the root: the rename must not move folders out there.
        const QString beside = m_program->path() + "x";
        // The root must exist so that root/../x resolves to the organization made beside it.
        QDir().mkpath(m_root);
        test::makeOrganizationDatabase(m_program->path(), "x");
        WriteConnectionString("../x", m_root + "/../x/TSUBOMI.FDB");
        // A hand-written key containing ".." is refused with the general message, x stays in
        // place, and y is created neither under the root nor beside it.
        QVERIFY(!rename("../x", "y", "わい"));
        QCOMPARE(m_dialogs->texts(), QStringList{"団体名変更を失敗しました。"});
        QVERIFY(QFileInfo::exists(beside + "/TSUBOMI.FDB"));
        QVERIFY(!QFileInfo::exists(m_root + "/y"));
        QVERIFY(!QFileInfo::exists(m_program->path() + "y"));
    }

    void renameOfAnotherComputersDatabaseIsRefused()
    {
        // The entry names a file on another computer, so the form disables BitBtn1 on show,
        // explains why, and beeps once.
        WriteConnectionString("会館", "kaikan:/srv/TsubomiDB/会館/TSUBOMI.FDB");
        bool enabled = true;
        QVERIFY(!rename("会館", "新会館", "かいかん", &enabled));
        QVERIFY(!enabled);
        QCOMPARE(m_dialogs->texts(), QStringList{"他のコンピュータのデータを参照しているため\r\n"
                                                 "このコンピュータで団体名変更は実行できません。"});
        QCOMPARE(m_dialogs->beeps(), 1);
    }

    void renameWhileAnotherProgramHoldsTheDatabase()
    {
        QVERIFY(registerName("北町会"));
        m_dialogs->clear();
        QProcess isql;
        // isql-fb, the Firebird command-line tool, attaches to the file and keeps it open until it
        // reads quit.
        isql.start("isql-fb", {"-q", fileOf("北町会")});
        QVERIFY(isql.waitForStarted());
        isql.write("select 'ATTACHED' from KANRI;\n");
        // Wait until the other program has the file and answered from it.
        QByteArray output;
        // Collects stdout until the query's answer appears, or stops early if isql has ended; the
        // next check then shows its stderr.
        QTRY_VERIFY_WITH_TIMEOUT((output += isql.readAllStandardOutput()).contains("ATTACHED")
                                     || isql.state() == QProcess::NotRunning,
                                 15000);
        QVERIFY2(isql.state() == QProcess::Running, isql.readAllStandardError().constData());
        // With the file held by another program, the rename fails and nothing is moved.
        QVERIFY(!rename("北町会", "北町内会", "きた"));
        QCOMPARE(m_dialogs->texts(), QStringList{"団体名変更を失敗しました。"});
        QVERIFY(QFileInfo::exists(fileOf("北町会")));
        QVERIFY(!QFileInfo::exists(m_root + "/北町内会"));
        isql.write("quit;\n");
        isql.closeWriteChannel();
        QVERIFY(isql.waitForFinished(15000));
        // Once isql has detached, the database still carries its old name.
        QCOMPARE(scalar(fileOf("北町会"), "select DANTAIMEI from KANRI"), QStringLiteral("北町会"));
    }
};

QTEST_MAIN(TestRegistration)
#include "tst_registration.moc"
