/*
 * Drives the SQL runner window, TISqlRunForm, with recording scripts in place of isql and of the
 * terminal, and with the machine's real isql-fb for the Japanese round trip. initTestCase writes a
 * script named isql-fb that records its arguments and ISC_ variables under $RECORD and writes two
 * fixed lines into the file after -o, and an x-terminal-emulator that records the same way and
 * then runs the rest of its arguments with RECORD pointing to an inner folder. init puts both
 * script folders at the front of PATH and creates ScriptedDialogs, which records the dialogs shown
 * and answers those a test expects; cleanup fails the test on any other dialog and restores PATH
 * and the network folder probe. Tests click buttons, then check the recorded arguments, dialog
 * texts, focus, file modes and database checksums.
 */
#include "foundation/db/Connection.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/NetworkFolder.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/ui/PageControl.h"
#include "sql_runner/IsqlRunForm.h"
#include "sql_runner/RegIO.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tsubomi;

namespace {

// Opens its own connection and returns the first column of the first row as text, or an empty
// string when no row comes back.
QString scalar(const QString& database, const QString& sql)
{
    Connection c;
    c.setDatabase(database);
    Statement s(c, sql);
    return s.query().rows.value(0).value(0).toString();
}

// "(missing)" keeps a missing file apart from an empty one in comparisons.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("(missing)");
}

// The executable flag leaves the owner's read, write and execute bits and nothing else.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// "(missing)" makes a deleted file compare unequal to the hash taken before it went.
QByteArray checksum(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "(missing)";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

// The exact text expected when the output names a database; the path is the one typed in the
// field, even when it is a link.
QString databaseRefused(const QString& path)
{
    return "ファイル［" + path + "］はデータベースです。\r\nデータベースに結果を書き込むことはできません。";
}

QString replaceQuestion(const QString& path)
{
    return "ファイル［" + path + "］は既に存在します。\r\n上書きしますか？";
}

} // namespace

// The SQL runner's window with a stand-in isql that records how it was started, and with the real
// isql-fb of the machine.
class TestIsqlRunForm : public QObject
{
    Q_OBJECT

private:
    // Holds the scripts, the record folder and the config and cache folders for all tests.
    QTemporaryDir m_dir;
    // Recreated in init for every test, so expected answers and shown dialogs never carry over.
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
    // PATH as it was before the first test; init and cleanup rebuild from it because some tests
    // replace PATH.
    QByteArray m_path;

    QString bin() const { return m_dir.path() + "/bin"; }
    QString terminalBin() const { return m_dir.path() + "/terminal"; }
    // The window finds this script through PATH, since bin() comes first there.
    QString standIn() const { return bin() + "/isql-fb"; }
    QString record() const { return m_dir.path() + "/record"; }
    // Lies under the XDG_CACHE_HOME set in initTestCase.
    QString work() const { return m_dir.path() + "/cache/tsubomi/Suiren/"; }

    // The arguments the stand-in was started with, one per line, and its ISC_ variables.
    QStringList recordedArguments() const { return readFile(record() + "/args").split('\n', Qt::SkipEmptyParts); }
    QStringList recordedEnvironment() const
    {
        QStringList env = readFile(record() + "/env").split('\n', Qt::SkipEmptyParts);
        // Sorted so that the order in which env prints variables does not matter.
        env.sort();
        return env;
    }

    std::unique_ptr<TISqlRunForm> showForm(const QStringList& args = {})
    {
        auto form = std::make_unique<TISqlRunForm>(args);
        form->show();
        form->activateWindow();
        // A window that does not become active only warns; the focus checks in the tests then fail
        // on their own.
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the window did not become active");
        return form;
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::prepareProcess();
        QVERIFY(m_dir.isValid());
        QDir().mkpath(bin());
        QDir().mkpath(record());
        // The stand-in writes its arguments and its account variables down, and a result with
        // Japanese text into the output file it was given.
        writeFile(standIn(),
                  "#!/bin/sh\n"
                  ": > \"$RECORD/args\"\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$RECORD/args\"; done\n"
                  "env | grep '^ISC_' > \"$RECORD/env\"\n"
                  "out=\n"
                  "while [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then out=$2; fi; shift; done\n"
                  "if [ -n \"$out\" ]; then printf '北町会\\n結果です\\n' > \"$out\"; fi\n",
                  true);
        // The terminal records how it was started and runs what it was given, as a real one does;
        // the program in it records into a folder of its own.
        QDir().mkpath(terminalBin());
        // The program run inside the terminal records here, so record() keeps the terminal's own
        // arguments.
        QDir().mkpath(record() + "/inner");
        writeFile(terminalBin() + "/x-terminal-emulator",
                  "#!/bin/sh\n"
                  ": > \"$RECORD/args\"\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$RECORD/args\"; done\n"
                  "env | grep '^ISC_' > \"$RECORD/env\"\n"
                  "shift\n"
                  "RECORD=$RECORD/inner exec \"$@\"\n",
                  true);
        // Files that nobody makes owner-only come out readable by everybody.
        ::umask(022);
        // Seen by both scripts through the environment the window passes on.
        qputenv("RECORD", QFile::encodeName(record()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + "/config"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path() + "/cache"));
        // Unset so that any ISC_ variable the scripts record came from the runner.
        qunsetenv("ISC_USER");
        qunsetenv("ISC_PASSWORD");
        m_path = qgetenv("PATH");
    }

    void init()
    {
        // Rebuilt for each test because aStartFailureNeverShowsThePassword and searchingForIsql
        // replace PATH.
        qputenv("PATH", QFile::encodeName(bin()) + ":" + QFile::encodeName(terminalBin()) + ":" + m_path);
        m_dialogs = std::make_unique<test::ScriptedDialogs>();
        // Removing the remembered settings makes each window start from its start-up values.
        QFile::remove(RegistryFilePath());
        QFile::remove(record() + "/args");
    }

    void cleanup()
    {
        // Fails on any dialog that no expectation of the test accounted for.
        QVERIFY2(m_dialogs->unexpected().isEmpty(), qPrintable(m_dialogs->unexpected().join(" | ")));
        m_dialogs.reset();
        setNetworkFolderProbe(nullptr);
        qputenv("PATH", m_path);
    }

    void windowShowsAllItsControls()
    {
        // The checks hold only on a 1024×768 screen: the window must fit, show no scroll bar and
        // cut off no visible control.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1024, 768));
        auto form = showForm();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->windowTitle(), QString("SQL文の実行"));
        QVERIFY(form->width() <= 1024 && form->height() <= 768);
        for (auto* area : form->findChildren<QScrollArea*>()) {
            if (area->window() == form.get())
                QVERIFY(!area->verticalScrollBar()->isVisible() && !area->horizontalScrollBar()->isVisible());
        }
        for (QWidget* c : form->findChildren<QWidget*>()) {
            if (c->window() != form.get() || !c->isVisibleTo(form.get()))
                continue;
            const QRect r(c->mapTo(form.get(), QPoint(0, 0)), c->size());
            QVERIFY2(form->rect().contains(r), qPrintable(c->objectName() + " is cut off"));
        }
    }

    // With nothing remembered, the isql location comes from PATH; merge and quiet start ticked.
    void startUpValues()
    {
        auto form = showForm();
        // Nothing remembered: isql-fb from the PATH.
        QCOMPARE(form->Edit1->text(), standIn());
        QCOMPARE(form->EditUser->text(), QString("SYSDBA"));
        QCOMPARE(form->EditDialect->text(), QString("3"));
        for (QLineEdit* e : {form->EditOutputFile, form->EditDB, form->EditPassword, form->EditRole, form->EditCash,
                             form->EditPage})
            QVERIFY(e->text().isEmpty());
        QVERIFY(form->CheckMerge->isChecked() && form->CheckQuiet->isChecked());
        QVERIFY(!form->CheckEcho->isChecked() && !form->CheckVersion->isChecked());
        QCOMPARE(form->PageControl1->currentIndex(), 0);
        QCOMPARE(form->DefaultOutputFile, work() + "result.txt");
        QCOMPARE(form->EditPassword->echoMode(), QLineEdit::Password);
    }

    // SpeedButton1 puts back the values from the command line, undoing both the typed changes and
    // the ticks.
    void theCommandLineFillsTheFieldsAndCancelPutsThemBack()
    {
        auto form = showForm({"-db", "/data/北町会/TSUBOMI.FDB", "-U", "KAIKEI", "-output", "/tmp/o.txt", "-e"});
        QCOMPARE(form->EditDB->text(), QString("/data/北町会/TSUBOMI.FDB"));
        QCOMPARE(form->EditUser->text(), QString("KAIKEI"));
        QCOMPARE(form->EditOutputFile->text(), QString("/tmp/o.txt"));
        QVERIFY(form->CheckEcho->isChecked());
        form->EditDB->setText("/other.fdb");
        form->EditRole->setText("R");
        form->CheckEcho->setChecked(false);
        form->CheckVersion->setChecked(true);
        form->SpeedButton1->click();
        QCOMPARE(form->EditDB->text(), QString("/data/北町会/TSUBOMI.FDB"));
        QVERIFY(form->EditRole->text().isEmpty());
        QVERIFY(form->CheckEcho->isChecked());
        QVERIFY(!form->CheckVersion->isChecked());
    }

    // Only digits are accepted: of "a0-.7" just "07" remains.
    void numberFieldsTakeDigitsOnly()
    {
        auto form = showForm();
        form->EditPage->setFocus();
        QTest::keyClicks(form->EditPage, "a0-.7");
        QCOMPARE(form->EditPage->text(), QString("07"));
        form->EditDialect->clear();
        QTest::keyClicks(form->EditDialect, "x1");
        QCOMPARE(form->EditDialect->text(), QString("1"));
    }

    // The password reaches isql only through ISC_PASSWORD; the SQL text goes to tmp.sql in a work
    // folder with mode 0700, the result is shown on the second page, and focus returns to Edit1.
    void sqlRunPassesTheSwitchesInOrderWithoutThePassword()
    {
        auto form = showForm();
        form->EditDB->setText("/data/北町会/TSUBOMI.FDB");
        form->EditPassword->setText("masterkey");
        form->Memo1->setPlainText("select * from KANRI;\nselect '北町会' from rdb$database;");
        form->BitBtn3->click();
        QVERIFY2(m_dialogs->texts().isEmpty(), qPrintable(m_dialogs->texts().join(" | ")));
        QCOMPARE(recordedArguments(), (QStringList{"/data/北町会/TSUBOMI.FDB", "-i", work() + "tmp.sql", "-o",
                                                   work() + "result.txt", "-u", "SYSDBA", "-m", "-q", "-s", "3"}));
        QCOMPARE(recordedEnvironment(), (QStringList{"ISC_PASSWORD=masterkey", "ISC_USER=SYSDBA"}));
        // The SQL text went to the work folder of the user's own.
        QCOMPARE(readFile(work() + "tmp.sql"), QString("select * from KANRI;\nselect '北町会' from rdb$database;\n"));
        QCOMPARE(test::modeOf(work()), 0700);
        // The result is shown.
        QCOMPARE(form->Memo2->toPlainText(), QString("北町会\n結果です\n"));
        QCOMPARE(form->PageControl1->currentIndex(), 1);
        QVERIFY(form->isEnabled());
        QCOMPARE(m_dialogs->busyDepth(), 0);
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
    }

    // Cache "0" adds no -c and an empty password adds no ISC_PASSWORD; the chosen output file
    // replaces the default result.txt.
    void aPageLengthOf007IsPassedAs7()
    {
        auto form = showForm();
        form->EditPage->setText("007");
        form->EditCash->setText("0");
        form->EditOutputFile->setText(m_dir.path() + "/out.txt");
        form->CheckEcho->setChecked(true);
        form->CheckNoWorning->setChecked(true);
        form->Memo1->setPlainText("select 1 from rdb$database;");
        form->BitBtn3->click();
        QCOMPARE(recordedArguments(), (QStringList{"-e", "-i", work() + "tmp.sql", "-o", m_dir.path() + "/out.txt", "-u",
                                                   "SYSDBA", "-page", "7", "-m", "-q", "-s", "3", "-nowarnings"}));
        QCOMPARE(recordedEnvironment(), QStringList{"ISC_USER=SYSDBA"});
        QCOMPARE(form->Memo2->toPlainText(), QString("北町会\n結果です\n"));
    }

    // The recorded arguments are the terminal's: "-e", then isql and its arguments, with no -i or
    // -o because no output file was set; the old result text is cleared and the first page stays
    // shown.
    void interactiveIsqlRunsInATerminal()
    {
        auto form = showForm();
        form->EditDB->setText("/t.fdb");
        form->EditPassword->setText("pw");
        form->Memo2->setPlainText("old");
        form->BitBtn4->click();
        QVERIFY(m_dialogs->texts().isEmpty());
        QCOMPARE(recordedArguments(), (QStringList{"-e", standIn(), "/t.fdb", "-u", "SYSDBA", "-m", "-q", "-s", "3"}));
        QCOMPARE(recordedEnvironment(), (QStringList{"ISC_PASSWORD=pw", "ISC_USER=SYSDBA"}));
        // Without an output file nothing is read back.
        QVERIFY(form->Memo2->toPlainText().isEmpty());
        QCOMPARE(form->PageControl1->currentIndex(), 0);
    }

    // With only bin() on PATH no terminal is found; the message must name xterm and the isql path
    // but never the password.
    void aStartFailureNeverShowsThePassword()
    {
        // No terminal on this PATH at all.
        qputenv("PATH", QFile::encodeName(bin()));
        auto form = showForm();
        form->EditPassword->setText("himitsu");
        form->BitBtn9->click();
        QCOMPARE(m_dialogs->shown().size(), 1);
        const QString text = m_dialogs->shown()[0].text;
        QVERIFY2(text.startsWith("プログラム（xterm -e " + standIn()) && text.endsWith("）の実行を失敗しました。［2］"),
                 qPrintable(text));
        QVERIFY(!text.contains("himitsu"));
        QVERIFY(form->isEnabled());
    }

    // Each row breaks one check and names the single message expected and the control that must
    // then have the focus.
    void checksBeforeIsqlRuns_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("dialect");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString sql = "select 1 from rdb$database;";
        QTest::newRow("no location") << " " << "" << "3" << sql << "「ISQL.exe」の位置指定を入力してください。" << "Edit1";
        QTest::newRow("relative location") << "isql-fb" << "" << "3" << sql << "「ISQL.exe」の位置指定が正しくありません。"
                                           << "Edit1";
        QTest::newRow("network location") << "/net/fb/bin/isql" << "" << "3" << sql
                                          << "「ISQL.exe」の位置指定にはネットワークフォルダを設定しないでください。" << "Edit1";
        QTest::newRow("missing isql") << "/no/such/isql-fb" << "" << "3" << sql
                                      << "「ISQL.exe」の位置指定［/no/such/isql-fb］が見つかりません。" << "Edit1";
        QTest::newRow("output with a wildcard") << "" << "/tmp/*.txt" << "3" << sql << "出力ファイルが正しくありません。"
                                                << "EditOutputFile";
        QTest::newRow("output in a missing folder") << "" << "/no/such/folder/out.txt" << "3" << sql
                                                    << "出力ファイルが正しくありません。" << "EditOutputFile";
        QTest::newRow("dialect 4") << "" << "" << "4" << sql << "ダイアレクトが正しくありません。" << "EditDialect";
        QTest::newRow("no SQL") << "" << "" << "" << " \n\t" << "SQL文を入力して下さい。" << "Memo1";
    }

    void checksBeforeIsqlRuns()
    {
        QFETCH(QString, location);
        QFETCH(QString, output);
        QFETCH(QString, dialect);
        QFETCH(QString, sql);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // Treats any path under /net/ as a network folder for the check of the isql location.
        setNetworkFolderProbe([](const QString& p) { return p.startsWith("/net/"); });
        auto form = showForm();
        // An empty location keeps the start-up value, the recording script, so that the check
        // under test is the one that fails.
        if (!location.isEmpty())
            form->Edit1->setText(location);
        form->EditOutputFile->setText(output);
        form->EditDialect->setText(dialect);
        form->Memo1->setPlainText(sql);
        form->BitBtn3->click();
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QVERIFY(!QFileInfo::exists(record() + "/args"));
        QVERIFY(form->isEnabled());
        QCOMPARE(m_dialogs->busyDepth(), 0);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    }

    // A folder with content at the output path cannot be deleted as a file, so nothing is run.
    void anOldOutputThatCannotBeDeleted()
    {
        const QString output = m_dir.path() + "/busy.txt";
        QDir().mkpath(output + "/inside"); // a folder with something in it cannot be removed as a file
        auto form = showForm();
        form->EditOutputFile->setText(output);
        form->Memo1->setPlainText("select 1 from rdb$database;");
        form->BitBtn3->click();
        QCOMPARE(m_dialogs->texts(), QStringList{output + "の削除を失敗しました。"});
        QVERIFY(!QFileInfo::exists(record() + "/args"));
        QVERIFY(form->isEnabled());
    }

    // Named as the output file, whether by mistake or through a link, no database is deleted or
    // written, and the user is told why: the database of the field itself, a registered
    // organization (here one whose file has lost its header, reached by another hard link), the
    // program's template, and any file that begins with a database header.
    void aDatabaseIsNeverTheOutputFile_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("target");
        QTest::newRow("SQL実行, the database of the field") << "BitBtn3" << "field";
        QTest::newRow("ISQL起動, the database of the field") << "BitBtn4" << "field";
        QTest::newRow("ISQL起動 of the result page, registered, another name") << "BitBtn9" << "registered";
        QTest::newRow("SQL実行, the template") << "BitBtn3" << "template";
        QTest::newRow("ISQL起動, a database header through a link") << "BitBtn4" << "header";
    }

    // Each case ends with the database file's checksum unchanged, the refusal naming the output as
    // typed, no isql started and focus on the output field.
    void aDatabaseIsNeverTheOutputFile()
    {
        QFETCH(QString, button);
        QFETCH(QString, target);
        test::TempProgramFolder program;
        QTemporaryDir dir;
        const QString db = test::makeOrganizationDatabase(dir.path(), "北町会");
        QString output;
        QString file; // what the output names in the end
        if (target == "field") {
            output = file = db;
        } else if (target == "registered") {
            file = dir.path() + "/南町会/TSUBOMI.FDB";
            QDir().mkpath(dir.path() + "/南町会");
            writeFile(file, "not a header: the first page was lost");
            // Registers the headerless file under another organization, so only the registration
            // can mark it as a database.
            WriteConnectionString("南町会", "localhost:" + file);
            output = dir.path() + "/another-name.txt";
            // A hard link: another name for the same file, unlike the symbolic links of the other
            // cases.
            QVERIFY(::link(QFile::encodeName(file), QFile::encodeName(output)) == 0);
        } else if (target == "template") {
            output = file = program.path() + "OrgDB/TSUBOMI.FDB";
        } else {
            QFile fdb(db);
            QVERIFY(fdb.open(QIODevice::ReadOnly));
            file = dir.path() + "/copied-page.bin";
            // Copies the first 64 bytes of a real database, so the file begins like one.
            writeFile(file, fdb.read(64) + "and nothing more");
            output = dir.path() + "/link.txt";
            QVERIFY(QFile::link(file, output));
        }
        const QByteArray before = checksum(file);
        auto form = showForm();
        form->EditDB->setText(db);
        form->EditOutputFile->setText(output);
        form->Memo1->setPlainText("select 1 from rdb$database;");
        form->findChild<QPushButton*>(button)->click();
        QCOMPARE(checksum(file), before);
        QCOMPARE(m_dialogs->texts(), QStringList{databaseRefused(output)});
        QVERIFY(!QFileInfo::exists(record() + "/args"));
        QCOMPARE(QApplication::focusWidget(), form->EditOutputFile);
        QVERIFY(form->isEnabled());
    }

    // An existing file that the runner did not write is overwritten only after "はい"; "いいえ"
    // runs nothing. Overwritten, it keeps its mode (and a link stays a link), and the runner's own
    // output is then replaced again without a question.
    void anExistingFileIsReplacedOnlyAfterYes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("SQL実行, いいえ") << "BitBtn3" << false << false;
        QTest::newRow("SQL実行, はい") << "BitBtn3" << true << false;
        QTest::newRow("ISQL起動, はい, through a link") << "BitBtn4" << true << true;
        QTest::newRow("ISQL起動 of the result page, いいえ") << "BitBtn9" << false << false;
    }

    // The question must be a confirmation with Yes and No and No as default; after Yes the file
    // keeps mode 0640, a link stays a link, and a second run replaces the runner's own output
    // without asking.
    void anExistingFileIsReplacedOnlyAfterYes()
    {
        QFETCH(QString, button);
        QFETCH(bool, yes);
        QFETCH(bool, throughLink);
        QTemporaryDir dir;
        const QString file = dir.path() + "/報告.txt";
        writeFile(file, "前の内容\n");
        QVERIFY(::chmod(QFile::encodeName(file), 0640) == 0);
        const QString output = throughLink ? dir.path() + "/link.txt" : file;
        if (throughLink)
            QVERIFY(QFile::link(file, output));
        // Removed so the No case can show that not even the SQL text was written.
        QFile::remove(work() + "tmp.sql");
        auto form = showForm();
        form->EditDB->setText("/data/北町会/TSUBOMI.FDB");
        form->EditOutputFile->setText(output);
        form->Memo1->setPlainText("select 1 from rdb$database;");
        auto* run = form->findChild<QPushButton*>(button);
        m_dialogs->expectDialog(yes ? DialogButton::Yes : DialogButton::No);
        run->click();
        QCOMPARE(m_dialogs->texts(), QStringList{replaceQuestion(output)});
        const auto& asked = m_dialogs->shown()[0];
        QCOMPARE(asked.type, DialogType::Confirmation);
        QCOMPARE(asked.buttons, DialogButton::Yes | DialogButton::No);
        QCOMPARE(asked.defaultButton, DialogButton::No);
        if (!yes) {
            QCOMPARE(readFile(file), QString("前の内容\n"));
            QVERIFY(!QFileInfo::exists(record() + "/args"));
            QVERIFY(!QFileInfo::exists(work() + "tmp.sql"));
            QCOMPARE(QApplication::focusWidget(), form->EditOutputFile);
            return;
        }
        QCOMPARE(readFile(file), QString("北町会\n結果です\n"));
        QCOMPARE(test::modeOf(file), 0640);
        QCOMPARE(QFileInfo(output).isSymLink(), throughLink);
        QCOMPARE(form->Memo2->toPlainText(), QString("北町会\n結果です\n"));
        m_dialogs->clear();
        run->click();
        QVERIFY2(m_dialogs->texts().isEmpty(), qPrintable(m_dialogs->texts().join(" | ")));
    }

    // Files found at 0644 and new output files must all end up 0600, although the umask of 022
    // alone would leave new files at 0644.
    void workFilesAndNewOutputFilesAreOwnerOnly()
    {
        // Left readable by everybody by an earlier version.
        QVERIFY(QDir().mkpath(work()));
        for (const QString name : {"tmp.sql", "result.txt"}) {
            writeFile(work() + name, "old");
            QVERIFY(::chmod(QFile::encodeName(work() + name), 0644) == 0);
        }
        QTemporaryDir dir;
        auto form = showForm();
        form->EditDB->setText("/data/北町会/TSUBOMI.FDB");
        form->Memo1->setPlainText("select 1 from rdb$database;");
        form->BitBtn3->click();
        form->EditOutputFile->setText(dir.path() + "/新しい結果.txt");
        form->BitBtn3->click();
        form->EditOutputFile->setText(dir.path() + "/対話の結果.txt");
        form->BitBtn4->click();
        QVERIFY2(m_dialogs->texts().isEmpty(), qPrintable(m_dialogs->texts().join(" | ")));
        for (const QString& path : {work() + "tmp.sql", work() + "result.txt", dir.path() + "/新しい結果.txt",
                                    dir.path() + "/対話の結果.txt"})
            QVERIFY2(test::modeOf(path) == 0600, qPrintable(path + " " + QString::number(test::modeOf(path), 8)));
        QCOMPARE(readFile(dir.path() + "/対話の結果.txt"), QString("北町会\n結果です\n"));
    }

    // Each row sets LC_ALL for the real isql-fb; the last names a locale the machine does not
    // have.
    void japaneseTextRoundTripsThroughTheRealIsql_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::newRow("UTF-8 locale") << QByteArray("C.UTF-8");
        // isql then reads the path and the text as UTF-8 all the same.
        QTest::newRow("C locale") << QByteArray("C");
        QTest::newRow("a locale the machine lacks") << QByteArray("xx_YY.EUC");
    }

    void japaneseTextRoundTripsThroughTheRealIsql()
    {
        QFETCH(QByteArray, locale);
        const bool wasSet = qEnvironmentVariableIsSet("LC_ALL");
        const QByteArray before = qgetenv("LC_ALL");
        qputenv("LC_ALL", locale);
        // Puts LC_ALL back, or unsets it, however the test ends.
        const auto restore = qScopeGuard([&] { wasSet ? qputenv("LC_ALL", before) : qunsetenv("LC_ALL"); });
        // Only /usr/bin and /usr/local/bin are searched, not the PATH, which starts with the
        // recording script.
        const QString isql = QStandardPaths::findExecutable("isql-fb", {"/usr/bin", "/usr/local/bin"});
        QVERIFY2(!isql.isEmpty(), "isql-fb (firebird3.0-utils) is missing");
        QTemporaryDir dir;
        const QString db = test::makeOrganizationDatabase(dir.path(), "北町会");
        auto form = showForm();
        form->Edit1->setText(isql);
        form->EditDB->setText(db);
        // The update is committed by the text itself, so a new connection can read the value back
        // afterwards.
        form->Memo1->setPlainText("update KANRI set DANTAIMEI = '北町会　会計（テスト）' where KY = 1;\n"
                                  "commit;\n"
                                  "select DANTAIMEI from KANRI where KY = 1;\n");
        form->BitBtn3->click();
        QVERIFY2(m_dialogs->texts().isEmpty(), qPrintable(m_dialogs->texts().join(" | ")));
        QVERIFY2(form->Memo2->toPlainText().contains("北町会　会計（テスト）"), qPrintable(form->Memo2->toPlainText()));
        QCOMPARE(scalar(db, "select DANTAIMEI from KANRI where KY = 1").trimmed(), QString("北町会　会計（テスト）"));
    }

    // BitBtn10 runs the statements directly: the run stops at the missing table, the third
    // statement never runs, the connection is closed, and the first update stays in the database.
    void directRunFailingOnTheSecondStatement()
    {
        QTemporaryDir dir;
        const QString db = test::makeOrganizationDatabase(dir.path(), "北町会");
        auto form = showForm();
        form->EditDB->setText(db);
        form->Memo1->setPlainText("update KANRI set DANTAIMEI = '南町会' where KY = 1;\n"
                                  "insert into NO_SUCH_TABLE values (1);\n"
                                  "update KANRI set DANTAIMEI = '東町会' where KY = 1;\n");
        form->BitBtn10->click();
        QVERIFY(m_dialogs->texts().isEmpty());
        const QStringList lines = form->Memo2->toPlainText().split('\n');
        QCOMPARE(lines.mid(0, 4), (QStringList{"update KANRI set DANTAIMEI = '南町会' where KY = 1;", "実行 OK",
                                               QString(38, '-'), "insert into NO_SUCH_TABLE values (1);"}));
        QVERIFY(lines.size() > 4);
        QVERIFY2(lines.mid(4).join('\n').contains("NO_SUCH_TABLE"), qPrintable(lines.join('\n')));
        QVERIFY(!form->Memo2->toPlainText().contains("東町会"));
        QVERIFY(!form->Memo2->toPlainText().contains("実行SQL件数"));
        QCOMPARE(form->PageControl1->currentIndex(), 1);
        QVERIFY(form->isEnabled());
        QVERIFY(!form->SQLConnection1.isConnected());
        QCOMPARE(scalar(db, "select DANTAIMEI from KANRI where KY = 1").trimmed(), QString("南町会"));
    }

    // The database is checked before the text; each failure puts focus on the field to fill in.
    void directRunNeedsADatabaseAndText()
    {
        auto form = showForm();
        form->Memo1->setPlainText("select 1 from rdb$database;");
        form->BitBtn10->click();
        QCOMPARE(m_dialogs->texts(), QStringList{"データベースを指定してください。"});
        QCOMPARE(QApplication::focusWidget(), form->EditDB);
        m_dialogs->clear();
        form->EditDB->setText("/x.fdb");
        form->Memo1->setPlainText("  ");
        form->BitBtn10->click();
        QCOMPARE(m_dialogs->texts(), QStringList{"SQL文を入力して下さい。"});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->Memo1));
    }

    // Closing asks only when the location was changed; after Yes a missing program is reported and
    // the window stays open.
    void closingAsksToRememberAChangedLocation()
    {
        const QString other = bin() + "/isql-other";
        writeFile(other, "#!/bin/sh\n", true);
        {
            auto form = showForm();
            // Unchanged: no question.
            QVERIFY(form->close());
        }
        {
            auto form = showForm();
            form->Edit1->setText(bin() + "/missing-isql");
            m_dialogs->expectDialog(DialogButton::Yes);
            QVERIFY(!form->close());
            QVERIFY(form->isVisible());
            QCOMPARE(m_dialogs->texts(), (QStringList{"「ISQL.exe」の位置指定を保存しますか？",
                                                      "「ISQL.exe」の位置指定［" + bin() + "/missing-isql］が見つかりません。"}));
            QCOMPARE(m_dialogs->shown()[0].type, DialogType::Confirmation);
            m_dialogs->clear();
            form->Edit1->setText(other);
            m_dialogs->expectDialog(DialogButton::Yes);
            QVERIFY(form->close());
        }
        // Saved under SOFTWARE\Zet, key ISqlExe, in a file with mode 0600.
        QCOMPARE(IniFile(RegistryFilePath()).value("SOFTWARE\\Zet", "ISqlExe"), other);
        QCOMPARE(test::modeOf(RegistryFilePath()), 0600);
        {
            // The remembered location comes back; answering No keeps it.
            auto form = showForm();
            QCOMPARE(form->Edit1->text(), other);
            form->Edit1->setText(standIn());
            // Answering No closes the window but keeps the location saved earlier.
            m_dialogs->expectDialog(DialogButton::No);
            QVERIFY(form->close());
        }
        QCOMPARE(IniFile(RegistryFilePath()).value("SOFTWARE\\Zet", "ISqlExe"), other);
    }

    // The search finds the recording script through PATH and says so; with a PATH that holds no
    // isql, the field is empty unless the machine has an installation under /opt/firebird.
    void searchingForIsql()
    {
        auto form = showForm();
        form->Edit1->setText("/somewhere/else");
        form->BitBtn2->click();
        QCOMPARE(form->Edit1->text(), standIn());
        QCOMPARE(m_dialogs->texts(), QStringList{"ISQL.exe が見つかりました。"});
        QVERIFY(!form->Label2->isVisible());
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
        m_dialogs->clear();
        qputenv("PATH", QFile::encodeName(m_dir.path()));
        form->BitBtn2->click();
        // Either outcome is accepted because the machine may or may not have a Firebird
        // installation.
        QVERIFY(form->Edit1->text().isEmpty() || form->Edit1->text().startsWith("/opt/firebird/"));
        if (form->Edit1->text().isEmpty())
            QCOMPARE(m_dialogs->texts(), QStringList{"ISQL.exe が見つかりません。"});
    }

    // The dialog starts at the field's file, or at the home folder when the field is empty or
    // names a database on a server.
    void browsing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("start");
        QTest::newRow("isql") << "BitBtn1" << "Edit1" << "/usr/bin/isql-fb" << "/usr/bin/isql-fb";
        QTest::newRow("output, no name") << "BitBtn6" << "EditOutputFile" << "" << QDir::homePath() + "/";
        QTest::newRow("database") << "BitBtn7" << "EditDB" << "/data/北町会/TSUBOMI.FDB" << "/data/北町会/TSUBOMI.FDB";
        QTest::newRow("database on a server") << "BitBtn7" << "EditDB" << "localhost:/d/T.FDB" << QDir::homePath() + "/";
    }

    void browsing()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, start);
        auto form = showForm();
        auto* edit = form->findChild<QLineEdit*>(field);
        edit->setText(text);
        // Queues the path the next file dialog returns and records the start path it was given.
        m_dialogs->expectFolder("/chosen/file");
        form->findChild<QPushButton*>(button)->click();
        QCOMPARE(m_dialogs->startPaths, QStringList{start});
        QCOMPARE(edit->text(), QString("/chosen/file"));
        QCOMPARE(QApplication::focusWidget(), edit);
    }

    // A Shift_JIS file with CR LF line ends loads as Unicode text with plain line ends.
    void loadingSqlWrittenOnWindows()
    {
        const QString file = m_dir.path() + "/古い.sql";
        QStringEncoder cp932("Shift_JIS");
        QVERIFY(cp932.isValid());
        writeFile(file, QByteArray(cp932.encode(QString("select '北町会' from rdb$database;\r\n"))));
        auto form = showForm();
        m_dialogs->expectFolder(file);
        form->BitBtn5->click();
        QCOMPARE(form->Memo1->toPlainText(), QString("select '北町会' from rdb$database;\n"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->Memo1));
    }

    // The missing folder is created, ".txt" is added, a final newline is written and the file gets
    // mode 0600.
    void savingTheResult()
    {
        auto form = showForm();
        form->Memo2->setPlainText("北町会\n結果");
        const QString target = m_dir.path() + "/new folder/結果";
        m_dialogs->expectFolder(target);
        form->BitBtn8->click();
        QVERIFY(m_dialogs->texts().isEmpty());
        QCOMPARE(readFile(target + ".txt"), QString("北町会\n結果\n"));
        QCOMPARE(test::modeOf(target + ".txt"), 0600);
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
    }

    // The save dialog asks about the name it returns; a name the runner completes with ".txt" is
    // asked about here, and a database is never written, whatever the answer.
    void savingTheResultOverAnExistingFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("yes");
        QTest::newRow("completed name, いいえ") << "completed" << false;
        QTest::newRow("completed name, はい") << "completed" << true;
        QTest::newRow("the template through a link") << "template" << true;
    }

    // For the completed name the runner asks itself, since the dialog only asked about the name
    // without ".txt"; the link to the template is refused without a question.
    void savingTheResultOverAnExistingFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, yes);
        test::TempProgramFolder program;
        QTemporaryDir dir;
        QString chosen = dir.path() + "/メモ";
        QString file = chosen + ".txt";
        QString shown = file;
        if (kind == "completed") {
            writeFile(file, "前の内容\n");
            m_dialogs->expectDialog(yes ? DialogButton::Yes : DialogButton::No);
        } else {
            file = program.path() + "OrgDB/TSUBOMI.FDB";
            chosen = shown = dir.path() + "/結果.FDB";
            // The chosen name is a link to the template, so only the file behind it reveals a
            // database.
            QVERIFY(QFile::link(file, chosen));
        }
        const QByteArray before = checksum(file);
        auto form = showForm();
        form->Memo2->setPlainText("北町会\n結果");
        m_dialogs->expectFolder(chosen);
        form->BitBtn8->click();
        if (kind == "template") {
            QCOMPARE(checksum(file), before);
            QCOMPARE(m_dialogs->texts(), QStringList{databaseRefused(shown)});
            return;
        }
        QCOMPARE(m_dialogs->texts(), QStringList{replaceQuestion(shown)});
        QCOMPARE(readFile(file), yes ? QString("北町会\n結果\n") : QString("前の内容\n"));
    }
};

// QTEST_MAIN gives a QApplication, which the window needs.
QTEST_MAIN(TestIsqlRunForm)
#include "tst_isqlrunform.moc"
