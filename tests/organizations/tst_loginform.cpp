/*
 * Tests the login window starting from an empty home folder. HOME points at a fresh temporary
 * folder, so the default database root, root(), and everything the tests create live inside it.
 * Each test registers organizations with addOrganization or installs the sample with BitBtn2, then
 * logs in with BitBtn1 or deletes with BitBtn3. It then checks the resulting folders, file modes,
 * settings entries and database contents. A modal hook stands in for the menu and records what it
 * showed in m_menus, while ScriptedDialogs records each message and answers the ones a test
 * expects.
 */
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/Errors.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/KyotsuUnit.h"
#include "organizations/LoginForm.h"
#include "organizations/MenuForm.h"
#include "ReadOnlyFile.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <sys/stat.h>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace tsubomi;

namespace {

QString scalar(const QString& database, const QString& sql)
{
    // Uses a connection of its own for one query and returns the first column of the first row as
    // text, apart from the window's shared connection.
    Connection c;
    c.setDatabase(database);
    Statement s(c, sql);
    return s.query().rows.value(0).value(0).toString();
}

void exec(const QString& database, const QString& sql)
{
    // Does the same for a statement whose result is not needed.
    Connection c;
    c.setDatabase(database);
    c.execute(sql);
}

} // namespace

class TestLoginForm : public QObject
{
    Q_OBJECT

private:
    // Replaced in each init, and HOME points at it.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<test::TempProgramFolder> m_program;
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
    std::unique_ptr<TDataModule1> m_module;
    // The hook adds one entry per menu it sees.
    QStringList m_menus; // what each menu shown by a login saw: organization / year

    QString root() const { return m_home->path() + QStringLiteral("/TsubomiDB"); }

    std::unique_ptr<TLoginForm> showLogin()
    {
        auto form = std::make_unique<TLoginForm>();
        form->show();
        return form;
    }

    // Builds a database for name under root() from source, registers its path in the settings and
    // returns that path.
    QString addOrganization(const QString& name, const QString& source = test::templateDatabase())
    {
        const QString file = test::makeOrganizationDatabase(root(), name, source);
        WriteConnectionString(name, file);
        return file;
    }

    void select(TLoginForm& form, const QString& name)
    {
        const auto items = form.ListBox1->findItems(name, Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        form.ListBox1->setCurrentItem(items.first());
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        // HOME is set before any form is made, so the default root the window writes resolves to
        // root(), as the first test checks.
        qputenv("HOME", QFile::encodeName(m_home->path()));
        m_program = std::make_unique<test::TempProgramFolder>();
        m_dialogs = std::make_unique<test::ScriptedDialogs>();
        m_module = std::make_unique<TDataModule1>();
        m_menus.clear();
        setModalHook([this](QDialog& d) {
            if (auto* menu = qobject_cast<TMenuForm*>(&d)) {
                // The menu is shown so its fields are filled, read, then closed. Returning
                // Rejected makes the modal call return at once, and the login treats that as the
                // menu having closed.
                menu->show();
                m_menus << menu->Label2->text() + "/" + menu->Edit1->text();
                menu->close();
            }
            return int(QDialog::Rejected);
        });
    }

    void cleanup()
    {
        // The hook captures this, so it is removed before the members go.
        setModalHook({});
        QVERIFY2(m_dialogs->unexpected().isEmpty(), qPrintable(m_dialogs->unexpected().join("|")));
        m_module.reset();
        m_dialogs.reset();
        m_program.reset();
        ClearCurrentLogin();
    }

    void firstStartCreatesTheDefaultRoot()
    {
        // Under umask 022 a new folder would be 0755, yet the root comes out 0700, so the window
        // sets the mode itself. Only the window's creation runs under this umask.
        const mode_t umaskBefore = ::umask(022);
        auto form = showLogin();
        ::umask(umaskBefore);
        QCOMPARE(test::modeOf(root()), 0700);
        QVERIFY(form->isVisible());
        QCOMPARE(ReadDatabaseRootFolder(), root());
        QVERIFY(QFileInfo(root()).isDir());
        // With no organization, login, delete and BitBtn5 stay disabled, while sample install and
        // BitBtn4 stay usable.
        QCOMPARE(form->ListBox1->count(), 0);
        QVERIFY(!form->BitBtn1->isEnabled());
        QVERIFY(!form->BitBtn3->isEnabled());
        QVERIFY(!form->BitBtn5->isEnabled());
        QVERIFY(form->BitBtn2->isEnabled());
        QVERIFY(form->BitBtn4->isEnabled());
        QCOMPARE(form->Panel3->VER_NO->text().left(4), QStringLiteral("Ver-"));
    }

    void promptsSitRightAboveTheirControls()
    {
        auto form = showLogin();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // From the bottom of a prompt's text (a label draws it in its middle) to the top of its control.
        const auto gap = [&](QLabel* label, QWidget* control) {
            // The label centres its text vertically, so the text ends at top + (height + hint
            // height) / 2. For example, a 30 px label with a 16 px hint ends its text 23 px below
            // its top.
            const int textBottom = label->mapTo(form.get(), QPoint(0, 0)).y()
                                   + (label->height() + label->sizeHint().height()) / 2;
            return control->mapTo(form.get(), QPoint(0, 0)).y() - textBottom;
        };
        // Each control must start 0 to 8 px below its prompt's text.
        QVERIFY2(gap(form->Label1, form->ListBox1) >= 0 && gap(form->Label1, form->ListBox1) <= 8,
                 qPrintable(QString::number(gap(form->Label1, form->ListBox1))));
        QVERIFY2(gap(form->Label2, form->Edit1) >= 0 && gap(form->Label2, form->Edit1) <= 8,
                 qPrintable(QString::number(gap(form->Label2, form->Edit1))));
    }

    void configuredRootIsNotCreated()
    {
        WriteDatabaseRootFolder(m_home->path() + "/elsewhere");
        auto form = showLogin();
        // A root taken from the settings is not created on show, unlike the default one.
        QVERIFY(!QFileInfo::exists(m_home->path() + "/elsewhere"));
        QCOMPARE(form->ListBox1->count(), 0);
    }

    void sampleDataInstallsAndLogsIn()
    {
        auto form = showLogin();
        const mode_t umaskBefore = ::umask(022);
        // Installing under umask 022 still gives 0700 and 0600, so the data is private to the
        // user.
        form->BitBtn2->click();
        ::umask(umaskBefore);
        // The organization's data is the user's alone.
        QCOMPARE(test::modeOf(root() + "/○○○○自治会"), 0700);
        QCOMPARE(test::modeOf(root() + "/○○○○自治会/TSUBOMI.FDB"), 0600);
        QCOMPARE(m_dialogs->texts(), QStringList{"サンプルデータを追加しました。"});
        QCOMPARE(form->ListBox1->count(), 1);
        // Only one sample can be installed, so the button closes once it exists.
        QVERIFY(!form->BitBtn2->isEnabled());
        const QString file = root() + "/○○○○自治会/TSUBOMI.FDB";
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(GetConnectionString("○○○○自治会"), file);

        QSignalSpy closed(form.get(), &TLoginForm::closed);
        form->BitBtn1->click();
        // The empty password field matches the sample, and the menu shows the year stored in its
        // KANRI row.
        QCOMPARE(m_menus, QStringList{"○○○○自治会/" + scalar(file, "select NENDO from KANRI")});
        QVERIFY(!form->isVisible()); // the menu closed: the program ends
        // The closed signal fires exactly once.
        QCOMPARE(closed.count(), 1);
    }

    void aMenuThatCannotBeShownEndsTheProgramAfterSayingWhy()
    {
        WriteDatabaseRootFolder(root());
        addOrganization("北町会");
        setModalHook([](QDialog& d) -> int {
            if (qobject_cast<TMenuForm*>(&d))
                throw TsubomiError(QStringLiteral("メニューを表示できません。"));
            return QDialog::Rejected;
        });
        auto form = showLogin();
        QSignalSpy closed(form.get(), &TLoginForm::closed);
        form->BitBtn1->click();
        // The error's text is the message shown. The login window then closes, and the connection
        // is left closed.
        QCOMPARE(m_dialogs->texts(), QStringList{"メニューを表示できません。"});
        QVERIFY(!form->isVisible());
        QCOMPARE(closed.count(), 1);
        QVERIFY(!SharedConnection().isConnected());
    }

    void sampleUnderAServersRootIsOpenToTheServersGroup()
    {
        // A configured root is not created by the window, so the test makes it first.
        QDir().mkpath(root());
        // With a root prefixed "localhost:", the sample's folder and file get group access: 0770
        // and 0660.
        WriteDatabaseRootFolder("localhost:" + root());
        auto form = showLogin();
        const mode_t umaskBefore = ::umask(022);
        form->BitBtn2->click();
        ::umask(umaskBefore);
        QCOMPARE(test::modeOf(root() + "/○○○○自治会"), 0770);
        QCOMPARE(test::modeOf(root() + "/○○○○自治会/TSUBOMI.FDB"), 0660);
    }

    void sampleOverAnOldCopyAsksFirst()
    {
        auto form = showLogin();
        form->BitBtn2->click();
        // The sample's password is changed so the old copy can be told from a new one.
        exec(root() + "/○○○○自治会/TSUBOMI.FDB", "update KANRI set PASS_WD = 'keep'");
        // Removing the settings entry leaves the folder on disk while the list forgets it, so the
        // install button opens again.
        DeleteSettingsKey("DBList", "○○○○自治会");
        form->close();
        form = showLogin();
        QVERIFY(form->BitBtn2->isEnabled());
        m_dialogs->clear();
        m_dialogs->expectDialog(DialogButton::No);
        form->BitBtn2->click();
        QCOMPARE(m_dialogs->shown().first().text,
                 QStringLiteral("指定した保存先には以前のデータが存在します。\r\n\r\n以前のデータを削除しますか？"));
        // The overwrite question defaults to No. Answering No shows the cancel message and leaves
        // both the old data and an empty list.
        QCOMPARE(m_dialogs->shown().first().defaultButton, DialogButton::No);
        QCOMPARE(m_dialogs->shown().last().text, QStringLiteral("処理を中止しました。"));
        QCOMPARE(scalar(root() + "/○○○○自治会/TSUBOMI.FDB", "select PASS_WD from KANRI"), QStringLiteral("keep"));
        QCOMPARE(form->ListBox1->count(), 0);
    }

    void passwordIsComparedExactlyAfterTrimming_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("ok");
        QTest::newRow("none stored, none entered") << "" << "" << true;
        // Both sides are trimmed, then compared with letter case kept.
        QTest::newRow("blanks around") << "abc" << "  abc " << true;
        QTest::newRow("stored with blanks") << " abc " << "abc" << true;
        QTest::newRow("letter case counts") << "abc" << "ABC" << false;
        QTest::newRow("empty entry") << "abc" << "" << false;
        // An empty stored password accepts only an empty entry.
        QTest::newRow("none stored, something entered") << "" << "x" << false;
    }

    void passwordIsComparedExactlyAfterTrimming()
    {
        QFETCH(QString, stored);
        QFETCH(QString, entered);
        QFETCH(bool, ok);
        WriteDatabaseRootFolder(root());
        const QString file = addOrganization("北町会");
        // NENDO is fixed at 2024 so the expected menu text is known.
        exec(file, "update KANRI set PASS_WD = '" + stored + "', NENDO = 2024 where KY = 1");
        auto form = showLogin();
        form->Edit1->setText(entered);
        form->BitBtn1->click();
        if (ok) {
            QCOMPARE(m_menus, QStringList{"北町会/2024"});
            QVERIFY(m_dialogs->texts().isEmpty());
        } else {
            QVERIFY(m_menus.isEmpty());
            QCOMPARE(m_dialogs->texts(), QStringList{"パスワードが正しくありません。"});
            QVERIFY(form->isVisible());
        }
        // The shared connection is closed after either outcome, a menu or a refusal.
        QVERIFY(!SharedConnection().isConnected());
    }

    void oldDatabaseIsUpgradedBeforeThePasswordCheck()
    {
        WriteDatabaseRootFolder(root());
        const QString file = addOrganization("北町会", TSUBOMI_TESTDATA_DIR "/olddb/v1.0.2.8.FDB");
        exec(file, "update KANRI set PASS_WD = 'secret'");
        auto form = showLogin();
        form->Edit1->setText("wrong");
        form->BitBtn1->click();
        QCOMPARE(m_dialogs->texts(), QStringList{"パスワードが正しくありません。"});
        QCOMPARE(scalar(file, "select DB_VERSION from KANRI"), QStringLiteral("1.0.3.0"));
    }

    void unfinishedUpgradeIsUndoneBeforeTheFirstRead()
    {
        // The upgrade was killed inside a step: the safety copy is marked as its own, and the file
        // it left does not even open.
        WriteDatabaseRootFolder(root());
        const QString file = addOrganization("北町会", TSUBOMI_TESTDATA_DIR "/olddb/v1.0.2.8.FDB");
        // The copy is named after the organization plus a 14-digit time stamp and sits in the
        // program folder.
        const QString copy = m_program->path() + "北町会20240401093000.FDB";
        QVERIFY(QFile::copy(file, copy));
        QFile mark(copy + ".upgrading");
        QVERIFY(mark.open(QIODevice::WriteOnly));
        // The mark beside the copy holds the canonical path of the database it belongs to,
        // followed by a newline.
        mark.write(QFileInfo(file).canonicalFilePath().toUtf8() + "\n");
        mark.close();
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        // Zeroing the first 64 KiB (65536 bytes) leaves a file that does not open.
        damaged.write(QByteArray(64 * 1024, '\0'));
        damaged.close();

        auto form = showLogin();
        form->BitBtn1->click();
        // The login succeeds on the restored copy, upgraded again, showing its year 2021, and the
        // mark is removed.
        QCOMPARE(m_menus, QStringList{"北町会/2021"});
        QCOMPARE(scalar(file, "select DB_VERSION from KANRI"), QStringLiteral("1.0.3.0"));
        QVERIFY(!QFileInfo::exists(mark.fileName()));
    }

    void newerDatabaseEndsTheProgram()
    {
        WriteDatabaseRootFolder(root());
        addOrganization("北町会", TSUBOMI_TESTDATA_DIR "/olddb/newer.FDB");
        auto form = showLogin();
        form->BitBtn1->click();
        // Only one message is shown, and it starts with the version-too-new sentence.
        QCOMPARE(m_dialogs->shown().size(), 1);
        QVERIFY(m_dialogs->texts().first().startsWith("データベースのバージョンレベルが現在のプログラムより新しいです。"));
        // The window closes after the message, so the check polls.
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(m_menus.isEmpty());
    }

    void organizationWithoutEntryOffersRetry()
    {
        WriteDatabaseRootFolder(root());
        addOrganization("北町会");
        auto form = showLogin();
        // The form was built while the entry existed, so the name stays in its list. The key is
        // then deleted and an empty DBList section written back, leaving a listed name with no
        // entry behind it.
        DeleteSettingsKey("DBList", "北町会");
        IniFile ini(GetSettingsFilePath());
        ini.addSection("DBList");
        ini.save();
        // The retry question is answered with Abort. The message joins the open failure with the
        // missing-database line, and the window stays open.
        m_dialogs->expectDialog(DialogButton::Abort);
        form->BitBtn1->click();
        QCOMPARE(m_dialogs->texts(),
                 QStringList{"SQLDataSet1のオープンを失敗しました\r\n\r\n北町会 のデータベースが見つかりません。"});
        QVERIFY(form->isVisible());
    }

    void deleteAsksAndRemovesTheOrganizationsFolder()
    {
        auto form = showLogin();
        form->BitBtn2->click();
        m_dialogs->clear();
        m_dialogs->expectDialog(DialogButton::No);
        // The first delete is answered No: a warning names the organization, and the folder stays.
        form->BitBtn3->click();
        QCOMPARE(m_dialogs->shown().first().text,
                 QStringLiteral("[○○○○自治会]を削除します。\r\n削除した団体のデータは復活することができません。\r\n\r\n"
                                "削除してもよろしいですか？"));
        QCOMPARE(m_dialogs->shown().first().type, DialogType::Warning);
        QVERIFY(QFileInfo::exists(root() + "/○○○○自治会"));

        // A mark of an unfinished upgrade of the deleted database goes with it: a later database at
        // the same place must not get the old copy put over it.
        const QString copy = m_program->path() + "○○○○自治会20240401093000.FDB";
        // The mark holds this database's canonical path, so it belongs to the organization being
        // deleted.
        QVERIFY(QFile::copy(root() + "/○○○○自治会/TSUBOMI.FDB", copy));
        QFile mark(copy + ".upgrading");
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.write(QFileInfo(root() + "/○○○○自治会/TSUBOMI.FDB").canonicalFilePath().toUtf8() + "\n");
        mark.close();
        m_dialogs->expectDialog(DialogButton::Yes);
        form->BitBtn3->click();
        QVERIFY(!QFileInfo::exists(root() + "/○○○○自治会"));
        QVERIFY(!QFileInfo::exists(mark.fileName()));
        // The folder and the mark go, but the copy itself stays in the program folder.
        QVERIFY(QFileInfo::exists(copy));
        QCOMPARE(form->ListBox1->count(), 0);
        // With the sample gone, its install button opens again.
        QVERIFY(form->BitBtn2->isEnabled());
        QStringList names;
        ReadOrganizationNames(names);
        QVERIFY(names.isEmpty());
    }

    void deleteLeavesWhatIsNotTheOrganizationsOwn()
    {
        WriteDatabaseRootFolder(root());
        // Another computer's database: only the entry goes.
        WriteConnectionString("会館", "kaikan:/srv/TsubomiDB/会館/TSUBOMI.FDB");
        auto form = showLogin();
        select(*form, "会館");
        m_dialogs->expectDialog(DialogButton::Yes);
        form->BitBtn3->click();
        QCOMPARE(form->ListBox1->count(), 0);
        QVERIFY(m_dialogs->texts().size() == 1);
    }

    void deleteFollowsNoEntryOutOfTheRoot_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("entry");
        // Entries written by hand; %1 is the database root, %2 a folder beside it.
        QTest::newRow("file outside") << "victim" << "%2/notes.txt";
        // A database outside the root.
        QTest::newRow("database in a shared folder") << "西町会" << "%2/shared/TSUBOMI.FDB";
        // A key that climbs out of the root through "..".
        QTest::newRow("key leaving the root") << "../x" << "%1/../x/TSUBOMI.FDB";
        // An entry pointing at the root's parent itself.
        QTest::newRow("key naming the root's parent") << ".." << "%1/../TSUBOMI.FDB";
        // A key that points at another organization's database.
        QTest::newRow("another organization's folder") << "別名" << "%1/北町会/TSUBOMI.FDB";
        // A folder inside the root that is a link to a folder outside it.
        QTest::newRow("folder linked from the root") << "リンク会" << "%1/リンク会/TSUBOMI.FDB";
    }

    void deleteFollowsNoEntryOutOfTheRoot()
    {
        QFETCH(QString, key);
        QFETCH(QString, entry);
        const QString outside = m_home->path() + "/outside";
        WriteDatabaseRootFolder(root());
        addOrganization("北町会");
        // These set up targets for every case: databases beside the root, one named x in the home
        // folder for "../x", and one directly in the home folder for "..".
        test::makeOrganizationDatabase(outside, "shared");
        test::makeOrganizationDatabase(outside, "本体");
        test::makeOrganizationDatabase(m_home->path(), "x");
        QVERIFY(QFile::copy(test::templateDatabase(), m_home->path() + "/TSUBOMI.FDB"));
        // The link from the root to outside/本体, the target of the last case.
        QVERIFY(QFile::link(outside + "/本体", root() + "/リンク会"));
        for (const QString& name : {QStringLiteral("/notes.txt"), QStringLiteral("/shared/minutes.txt")}) {
            QFile f(outside + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        WriteConnectionString(key, QString(entry).replace("%1", root()).replace("%2", outside));
        const auto everything = [this] {
            QStringList files;
            // Lists every entry under the home folder, system entries included, sorted so that two
            // calls compare by content.
            QDirIterator it(m_home->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            files.sort();
            return files;
        };
        const QStringList before = everything();

        auto form = showLogin();
        select(*form, key);
        m_dialogs->expectDialog(DialogButton::Yes);
        form->BitBtn3->click();
        // Only the question is shown.
        QCOMPARE(m_dialogs->texts().size(), 1);
        // Only the entry went.
        QStringList names;
        ReadOrganizationNames(names);
        QCOMPARE(names, QStringList{"北町会"});
        // Every file and folder under the home folder is as it was, 北町会's database included.
        QCOMPARE(everything(), before);
    }

    void deleteWithAReadOnlySettingsFileKeepsTheDatabase()
    {
        WriteDatabaseRootFolder(root());
        const QString file = addOrganization("北町会");
        auto form = showLogin();
        // The settings file is made unwritable after the window has already read it.
        test::ReadOnlyFile readOnly(GetSettingsFilePath());
        if (!readOnly.holds())
            QSKIP("the file system keeps no immutable flag for root");
        m_dialogs->expectDialog(DialogButton::Yes);
        form->BitBtn3->click();
        // Two messages appear: the question, then the settings-file error. The database, its entry
        // and the list entry all stay.
        QCOMPARE(m_dialogs->texts().size(), 2);
        QVERIFY(m_dialogs->texts().last().startsWith("設定ファイル［"));
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(GetConnectionString("北町会"), file);
        QCOMPARE(form->ListBox1->count(), 1);
    }

    void failedSampleInstallLeavesNothing()
    {
        WriteDatabaseRootFolder(root());
        QDir().mkpath(root());
        auto form = showLogin();
        test::ReadOnlyFile readOnly(GetSettingsFilePath());
        if (!readOnly.holds())
            QSKIP("the file system keeps no immutable flag for root");
        form->BitBtn2->click();
        // The install fails on the settings file. The root is left empty, with nothing of the
        // sample remaining, and the button stays enabled.
        QCOMPARE(m_dialogs->texts().size(), 1);
        QVERIFY(m_dialogs->texts().first().startsWith("設定ファイル［"));
        QCOMPARE(QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
        QCOMPARE(form->ListBox1->count(), 0);
        QVERIFY(form->BitBtn2->isEnabled());
    }

    void sampleEntryKeepsLocalhost()
    {
        WriteDatabaseRootFolder("localhost:" + root());
        QDir().mkpath(root());
        auto form = showLogin();
        form->BitBtn2->click();
        QCOMPARE(m_dialogs->texts(), QStringList{"サンプルデータを追加しました。"});
        // The settings entry keeps the root's "localhost:" prefix, while the file itself is made
        // under the plain path.
        QCOMPARE(GetConnectionString("○○○○自治会"), "localhost:" + root() + "/○○○○自治会/TSUBOMI.FDB");
        QVERIFY(QFileInfo::exists(root() + "/○○○○自治会/TSUBOMI.FDB"));
    }

    void sampleIsNotWrittenThroughALink()
    {
        WriteDatabaseRootFolder(root());
        const QString outside = m_home->path() + "/outside";
        QDir().mkpath(outside);
        QDir().mkpath(root());
        // The sample's folder name already exists as a link to a folder outside the root.
        QVERIFY(QFile::link(outside, root() + "/○○○○自治会"));
        auto form = showLogin();
        form->BitBtn2->click();
        // The install is refused as a failed folder creation, and nothing is written into the
        // link's target.
        QCOMPARE(m_dialogs->texts(), QStringList{"フォルダ［" + root() + "/○○○○自治会］の作成を失敗しました"});
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
        QCOMPARE(form->ListBox1->count(), 0);
    }

    void enterMovesFromTheListToThePasswordToTheButton()
    {
        WriteDatabaseRootFolder(root());
        addOrganization("北町会");
        auto form = showLogin();
        // Key-focus checks need the window to be active first.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->ListBox1->setFocus();
        QTest::keyClick(form->ListBox1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
        QTest::keyClick(form->Edit1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form->BitBtn1);
        QTest::keyClick(form->BitBtn1, Qt::Key_Return);
        // For a database made from the template, whose NENDO this test does not set, the menu
        // shows the current calendar year.
        QCOMPARE(m_menus, QStringList{"北町会/" + QString::number(QDate::currentDate().year())});
    }
};

QTEST_MAIN(TestLoginForm)
#include "tst_loginform.moc"
