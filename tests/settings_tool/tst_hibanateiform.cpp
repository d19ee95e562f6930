/*
 * Drives the connection-settings window through its life. Each test writes a settings file into a
 * fresh temporary program folder, opens the form with showForm(), works its root-folder box, grid
 * and buttons, then checks the grid rows, the dialogs shown and the file's bytes. Messages and
 * folder choices go through ScriptedDialogs, which records each text and start path and answers
 * the folder requests queued with expectFolder(). cleanup() fails the test if an unexpected dialog
 * appeared. The grid's rows live in ClientDataSet1, so rows() and setRows() read and replace them
 * directly. Comparing iniBytes() before and after an action proves that refusals and Cancel leave
 * the file untouched, byte for byte.
 */
#include "foundation/dataset/ClientDataSet.h"
#include "foundation/platform/NetworkFolder.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/ui/DBGrid.h"
#include "settings_tool/HibanateiForm.h"
#include "support/ConnectionStringCases.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace tsubomi;

// The connection-settings window on a settings file in a temporary program folder.
class TestHibanateiForm : public QObject
{
    Q_OBJECT

private:
    // Fresh for each test; it holds Tsubomi.ini and the DB root folder.
    std::unique_ptr<test::TempProgramFolder> m_program;
    // Created after the program folder in init() and destroyed before it in cleanup().
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;

    QString iniPath() const { return m_program->path() + "Tsubomi.ini"; }
    QString root() const { return m_program->path() + "DB"; }

    // Truncates so each test starts from exactly the given text. QVERIFY inside a void helper only
    // returns from the helper: a failed open is recorded, and the test body goes on.
    void writeIni(const QString& text)
    {
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    QByteArray iniBytes() const
    {
        QFile f(iniPath());
        // A missing file reads as a marker text. Before/after comparisons still work when there is
        // no file, and a file that appears shows up as a difference.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    std::unique_ptr<THibanateiForm> showForm()
    {
        auto form = std::make_unique<THibanateiForm>();
        form->show();
        form->activateWindow();
        // Waits only while the form is visible, because a form whose opening fails hides itself. A
        // missed activation only warns, so the test's own checks decide the result.
        if (form->isVisible() && !QTest::qWaitForWindowActive(form.get()))
            qWarning("the window did not become active");
        return form;
    }

    static QStringList rows(THibanateiForm& form)
    {
        QStringList list;
        ClientDataSet& ds = *form.ClientDataSet1;
        // Reads DbPath by record index, in the data set's order, which is the order the grid
        // shows.
        for (int r = 0; r < ds.recordCount(); ++r)
            list << ds.valueAt(r, "DbPath").toString();
        return list;
    }

    static void setRows(THibanateiForm& form, const QStringList& values)
    {
        ClientDataSet& ds = *form.ClientDataSet1;
        // Deletes the first record until none are left, then appends and posts each value. The
        // list order becomes the row order, and an empty list leaves no rows.
        while (!ds.isEmpty()) {
            ds.first();
            ds.deleteRecord();
        }
        for (const QString& v : values) {
            ds.append();
            ds.setValue("DbPath", v);
            ds.post();
        }
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        m_program = std::make_unique<test::TempProgramFolder>();
        m_dialogs = std::make_unique<test::ScriptedDialogs>();
        QDir().mkpath(root());
        // Cleared so that a root set by an earlier test cannot carry into this one.
        DatabaseRootFolder.clear();
    }

    void cleanup()
    {
        // Runs after the test body, so any dialog the script did not expect fails the test, with
        // all their texts joined into the message.
        QVERIFY2(m_dialogs->unexpected().isEmpty(), qPrintable(m_dialogs->unexpected().join(" | ")));
        m_dialogs.reset();
        m_program.reset();
        // Removes the probe that rootFolderCheck installs, so later tests run without it.
        setNetworkFolderProbe(nullptr);
        ClearCurrentLogin();
    }

    void windowShowsAllItsControls()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(screen.size(), QSize(1024, 768));
        writeIni("[DbFolder]\nFdbRootPath=" + root() + "\n[DBList]\n北町会=" + root() + "/北町会/TSUBOMI.FDB\n");
        auto form = showForm();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->windowTitle(), QString("ツボミ 動作環境の設定"));
        QVERIFY(form->width() <= 1024 && form->height() <= 768);
        for (auto* area : form->findChildren<QScrollArea*>()) {
            // Unlike the window-size test, this one does not skip hidden scroll areas.
            if (area->window() == form.get() && !area->inherits("QAbstractItemView"))
                QVERIFY(!area->verticalScrollBar()->isVisible() && !area->horizontalScrollBar()->isVisible());
        }
        for (QWidget* c : form->findChildren<QWidget*>()) {
            if (c->window() != form.get() || !c->isVisibleTo(form.get()))
                continue;
            const QRect r(c->mapTo(form.get(), QPoint(0, 0)), c->size());
            QVERIFY2(form->rect().contains(r), qPrintable(c->objectName() + " is cut off"));
        }
        // The window opens with the root folder's box focused.
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
    }

    void startsFromTheSettingsFile()
    {
        // Three entries in file order: a host with a path, a path under the root, and a host with
        // a port. The rows must keep this order exactly.
        writeIni("[DbFolder]\nFdbRootPath=" + root() + "\n[DBList]\n南町会=localhost:/srv/db/南町会/TSUBOMI.FDB\n"
                 "北町会=" + root() + "/北町会/TSUBOMI.FDB\nkaikan=kaikan/3050:/db/kaikan/TSUBOMI.FDB\n");
        auto form = showForm();
        QCOMPARE(form->Edit1->text(), root());
        QCOMPARE(rows(*form), (QStringList{"localhost:/srv/db/南町会/TSUBOMI.FDB", root() + "/北町会/TSUBOMI.FDB",
                                           "kaikan/3050:/db/kaikan/TSUBOMI.FDB"}));
        // The first row is current when the window opens.
        QCOMPARE(form->ClientDataSet1->recNo(), 0);
    }

    void withoutSettingsTheRootIsTheDefault()
    {
        auto form = showForm();
        // With no settings file the root defaults to TsubomiDB in the home folder, and opening the
        // window must not create the file.
        QCOMPARE(form->Edit1->text(), QDir::homePath() + "/TsubomiDB");
        QVERIFY(!QFileInfo::exists(iniPath()));
    }

    void aMissingListIsBuiltFromTheRootWithoutWriting()
    {
        // Two organization databases and one empty folder under the root. The list built from the
        // root has only the two databases, so the empty folder gives no row.
        test::makeOrganizationDatabase(root(), "北町会");
        test::makeOrganizationDatabase(root(), "南町会");
        QDir().mkpath(root() + "/空のフォルダ");
        writeIni("[DbFolder]\nFdbRootPath=" + root() + "\n[BkupData]\nBkupPath=/tmp\n");
        const QByteArray before = iniBytes();
        auto form = showForm();
        QStringList list = rows(*form);
        // Sorted, because the order in which the folders are found is not fixed.
        list.sort();
        QCOMPARE(list, (QStringList{root() + "/北町会/TSUBOMI.FDB", root() + "/南町会/TSUBOMI.FDB"}));
        // The built list is only shown, never written. Cancel below writes nothing either.
        QCOMPARE(iniBytes(), before);
        form->CancelBtn->click();
        QVERIFY(!form->isVisible());
        QCOMPARE(iniBytes(), before);
    }

    // A connection string of n characters that the keyboard can type.
    static QString pathOfLength(int n)
    {
        const QString tail = "/kaikan/TSUBOMI.FDB";
        // Pads between a leading slash and the tail so the total is exactly n, in ASCII that
        // keyClicks can type. The tail is 19 characters, so n = 100 gives 1 + 80 + 19.
        return "/" + QString(n - 1 - tail.size(), 'd') + tail;
    }

    void aLongEntryIsShownAndSavedAsItIs()
    {
        // The main program uses an entry of any length; the window once refused to open over one
        // beyond 100 characters, and its cell editor would have cut it.
        const QString longValue = root() + "/" + QString(150, QChar(0x3042)) + "/西町会/TSUBOMI.FDB";
        writeIni("[DbFolder]\nFdbRootPath=" + root() + "\n[DBList]\n西町会=" + longValue + "\n北町会=" + root()
                 + "/北町会/TSUBOMI.FDB\n");
        auto form = showForm();
        QVERIFY(!form->initFailed());
        QVERIFY(m_dialogs->texts().isEmpty());
        QCOMPARE(rows(*form), (QStringList{longValue, root() + "/北町会/TSUBOMI.FDB"}));
        // The grid's model must show the whole string, not a shortened one.
        QCOMPARE(form->DBGrid1->model()->index(0, 0).data().toString(), longValue);

        form->DBGrid1->setFocus();
        form->DBGrid1->selectField("DbPath");
        // F2 opens the cell editor. It must hold the whole value, and Return must accept it
        // unchanged even though it is over the typing limit.
        QTest::keyClick(form->DBGrid1, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->text(), longValue);
        QTest::keyClick(editor, Qt::Key_Return);
        form->OkBtn->click();
        QCOMPARE(m_dialogs->texts(), QStringList{"動作環境の設定を正常に終了しました。"});
        // The long value is saved under its folder's name exactly as it was read.
        QCOMPARE(IniFile(iniPath()).value("DBList", "西町会"), longValue);
    }

    void typedTextIsHeldToTheLimit_data()
    {
        QTest::addColumn<QString>("before"); // the row's value; empty: a new row
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        // The limit is 100 characters of typed text, even for a row that already holds a longer
        // value. Shortening a 150-character row to 149 is still refused, while shortening it to
        // 100 is taken.
        QTest::newRow("new row, 100 characters") << "" << pathOfLength(100) << true;
        QTest::newRow("new row, 101 characters") << "" << pathOfLength(101) << false;
        QTest::newRow("long row, shortened to 149") << pathOfLength(150) << pathOfLength(149) << false;
        QTest::newRow("long row, shortened to 100") << pathOfLength(150) << pathOfLength(100) << true;
    }

    void typedTextIsHeldToTheLimit()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        writeIni("[DbFolder]\nFdbRootPath=" + root() + "\n[DBList]\nkaikan=" + (before.isEmpty() ? "/a/kaikan/TSUBOMI.FDB" : before)
                 + "\n");
        auto form = showForm();
        form->DBGrid1->setFocus();
        form->DBGrid1->selectField("DbPath");
        // Down on the last row opens a new row, which is row 1. That is why the check below reads
        // value(1).
        if (before.isEmpty())
            QTest::keyClick(form->DBGrid1, Qt::Key_Down); // a new row past the last
        QTest::keyClick(form->DBGrid1, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && form->DBGrid1->owns(editor));
        // Ctrl+A selects the editor's text so the typing replaces it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        if (taken)
            QVERIFY(m_dialogs->texts().isEmpty());
        else
            QCOMPARE(m_dialogs->texts(), QStringList{"データベース接続設定は100文字以内で入力してください。"});
        // On refusal the row keeps its earlier text. For a new row that is the empty string, which
        // value() also returns if the row is gone.
        QCOMPARE(rows(*form).value(before.isEmpty() ? 1 : 0), taken ? typed : before);
    }

    void anEntryWithoutValueStopsTheWindow()
    {
        // The organization's entry has no value, so the form fails to open: initFailed() is true,
        // one message is shown, and QTRY_VERIFY waits for the window to hide.
        writeIni("[DbFolder]\nFdbRootPath=" + root() + "\n[DBList]\n北町会=\n");
        auto form = showForm();
        QVERIFY(form->initFailed());
        QCOMPARE(m_dialogs->texts(), QStringList{"北町会 のデータベースが見つかりません。"});
        QTRY_VERIFY(!form->isVisible());
    }

    void okWritesTheRootAndTheListInTheGridsOrder()
    {
        // A comment line, an old root, an old entry and a BkupData section. OK must replace the
        // root and the list but keep the comment and BkupData as they are.
        writeIni("; kept\n[DbFolder]\nFdbRootPath=/old\n[DBList]\n古い団体=/old/古い団体/TSUBOMI.FDB\n"
                 "[BkupData]\nBkupPath=/backup\n");
        auto form = showForm();
        // Surrounding spaces and a trailing slash are removed before the root is saved.
        form->Edit1->setText("  " + root() + "/  ");
        // Blank and space-only rows are dropped. Each kept row is keyed by the folder holding its
        // file, so srv:C:\Data\Kaikan\TSUBOMI.FDB gives Kaikan. The old entry is not kept.
        setRows(*form, {"localhost:/data/会計/TSUBOMI.FDB", "   ", root() + "/北町会/TSUBOMI.FDB",
                        "srv:C:\\Data\\Kaikan\\TSUBOMI.FDB", ""});
        form->OkBtn->click();
        QCOMPARE(m_dialogs->texts(), QStringList{"動作環境の設定を正常に終了しました。"});
        QVERIFY(!form->isVisible());

        const IniFile ini(iniPath());
        QCOMPARE(ini.value("DbFolder", "FdbRootPath"), root());
        QCOMPARE(ini.keys("DBList"), (QStringList{"会計", "北町会", "Kaikan"}));
        QCOMPARE(ini.value("DBList", "会計"), QString("localhost:/data/会計/TSUBOMI.FDB"));
        QCOMPARE(ini.value("DBList", "北町会"), root() + "/北町会/TSUBOMI.FDB");
        QCOMPARE(ini.value("DBList", "Kaikan"), QString("srv:C:\\Data\\Kaikan\\TSUBOMI.FDB"));
        QCOMPARE(ini.value("BkupData", "BkupPath"), QString("/backup"));
        QVERIFY(QString::fromUtf8(iniBytes()).contains("; kept"));
        // The main program reads the same list.
        QStringList names;
        // Reading the file back as the main program does gives the same names, in grid order.
        ReadOrganizationNames(names);
        QCOMPARE(names, (QStringList{"会計", "北町会", "Kaikan"}));
    }

    void anEmptyGridLeavesNoList()
    {
        writeIni("[DbFolder]\nFdbRootPath=" + root() + "\n[DBList]\nA=/a/A/TSUBOMI.FDB\n");
        auto form = showForm();
        setRows(*form, {});
        form->OkBtn->click();
        QVERIFY(!form->isVisible());
        // With no rows, the DBList section is removed entirely rather than left empty.
        QVERIFY(!IniFile(iniPath()).hasSection("DBList"));
    }

    void rowsThatWouldLoseAnOrganizationAreRefused_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("row");
        // Each row gives the message expected and the record the form moves to. For a clash, that
        // is the later of the two rows. For a row that yields no name, it is that row.
        QTest::newRow("same folder name") << QStringList{"/a/会計/TSUBOMI.FDB", "/b/x/TSUBOMI.FDB", "localhost:/c/会計/TSUBOMI.FDB"}
                                          << "［/a/会計/TSUBOMI.FDB］と［localhost:/c/会計/TSUBOMI.FDB］は同じ団体名（会計）になります。\r\n"
                                             "データベースを別々の名前のフォルダに置いてください。"
                                          << 2;
        // Names are compared without regard to case, and the message uses the later row's name.
        QTest::newRow("names differing in case") << QStringList{"/a/Kai/TSUBOMI.FDB", "/b/KAI/TSUBOMI.FDB"}
                                                 << "［/a/Kai/TSUBOMI.FDB］と［/b/KAI/TSUBOMI.FDB］は同じ団体名（KAI）になります。\r\n"
                                                    "データベースを別々の名前のフォルダに置いてください。"
                                                 << 1;
        QTest::newRow("no folder") << QStringList{"/a/A/TSUBOMI.FDB", "TSUBOMI.FDB"}
                                   << "［TSUBOMI.FDB］からは団体名（データベースを置いたフォルダの名前）を決められません。" << 1;
        QTest::newRow("file in the root of a server") << QStringList{"localhost:/TSUBOMI.FDB"}
                                                      << "［localhost:/TSUBOMI.FDB］からは団体名（データベースを置いたフォルダの名前）を決められません。"
                                                      << 0;
        // A folder name containing = cannot be a key in the settings file, so it is refused like a
        // path with no folder.
        QTest::newRow("a name the settings file cannot keep") << QStringList{"/a/x=y/TSUBOMI.FDB"}
                                                              << "［/a/x=y/TSUBOMI.FDB］からは団体名（データベースを置いたフォルダの名前）を決められません。"
                                                              << 0;
    }

    void rowsThatWouldLoseAnOrganizationAreRefused()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, message);
        QFETCH(int, row);
        writeIni("[DbFolder]\nFdbRootPath=" + root() + "\n[DBList]\nA=/a/A/TSUBOMI.FDB\n");
        const QByteArray before = iniBytes();
        auto form = showForm();
        setRows(*form, values);
        form->OkBtn->click();
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QVERIFY(form->isVisible());
        QCOMPARE(form->ClientDataSet1->recNo(), row);
        // After a refusal, focus returns to the grid, on the row at fault.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->DBGrid1));
        QCOMPARE(iniBytes(), before);
    }

    // Rows come from the shared connection-string cases. Each gives a connection string and the
    // organization it names, with an empty name where it names none.
    void okKeysEachEntryByTheOrganizationItNames_data() { test::addConnectionStringRows(); }

    void okKeysEachEntryByTheOrganizationItNames()
    {
        // The tool saves under the name the rule gives, and the main program reads that organization
        // back; a string that names none is refused, never saved under a name made up from its
        // server part ("localhost").
        QFETCH(QString, connection);
        QFETCH(QString, name);
        writeIni("[DbFolder]\nFdbRootPath=" + root() + "\n[DBList]\nA=/a/A/TSUBOMI.FDB\n");
        const QByteArray before = iniBytes();
        auto form = showForm();
        setRows(*form, {connection});
        form->OkBtn->click();
        if (name.isEmpty()) {
            QCOMPARE(m_dialogs->texts(),
                     QStringList{"［" + connection + "］からは団体名（データベースを置いたフォルダの名前）を決められません。"});
            QCOMPARE(iniBytes(), before);
            return;
        }
        QCOMPARE(m_dialogs->texts(), QStringList{"動作環境の設定を正常に終了しました。"});
        QStringList names;
        ReadOrganizationNames(names);
        QCOMPARE(names, QStringList{name});
        // The main program finds the saved string under that organization, unchanged.
        QCOMPARE(GetConnectionString(name), connection);
    }

    void rootFolderCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // shown is the box's text after the refusal: space-only input becomes empty, a trailing
        // slash is removed, and any other input stays as typed.
        QTest::newRow("empty") << "   " << "標準データベース保存フォルダを入力してください。" << "";
        QTest::newRow("relative") << "TsubomiDB" << "標準データベース保存フォルダが正しくありません。" << "TsubomiDB";
        QTest::newRow("server in front") << "localhost:/srv/db" << "標準データベース保存フォルダが正しくありません。"
                                         << "localhost:/srv/db";
        QTest::newRow("dot in a folder name") << "/home/u/.tsubomi" << "標準データベース保存フォルダが正しくありません。"
                                              << "/home/u/.tsubomi";
        QTest::newRow("network") << "/net/share/db" << "標準データベース保存フォルダにはネットワークフォルダを設定しないでください。"
                                 << "/net/share/db";
        QTest::newRow("missing, trailing slash removed") << "/no/such/folder/"
                                                         << "標準データベース保存フォルダ［/no/such/folder］が見つかりません。"
                                                         << "/no/such/folder";
    }

    void rootFolderCheck()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // Any path under /net/ counts as a network folder for this test.
        setNetworkFolderProbe([](const QString& p) { return p.startsWith("/net/"); });
        writeIni("[DbFolder]\nFdbRootPath=" + root() + "\n[DBList]\nA=/a/A/TSUBOMI.FDB\n");
        const QByteArray before = iniBytes();
        auto form = showForm();
        form->Edit1->setText(typed);
        form->OkBtn->click();
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(form->Edit1->text(), shown);
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
        QVERIFY(form->isVisible());
        QCOMPARE(iniBytes(), before);
    }

    void aRootWithATrailingSlashIsSavedWithout()
    {
        writeIni("[DbFolder]\nFdbRootPath=/old\n[DBList]\nA=/a/A/TSUBOMI.FDB\n");
        auto form = showForm();
        form->Edit1->setText(root() + "/");
        form->OkBtn->click();
        // The trailing slash is dropped in the saved root as well as in the box.
        QCOMPARE(IniFile(iniPath()).value("DbFolder", "FdbRootPath"), root());
    }

    void cancelLeavesTheFileAsItWas()
    {
        // CRLF line endings. Cancel must leave every byte, the line endings included, even after
        // both the root and the rows were changed.
        writeIni("[DbFolder]\r\nFdbRootPath=" + root() + "\r\n[DBList]\r\nA=/a/A/TSUBOMI.FDB\r\nB=/b/B/TSUBOMI.FDB\r\n");
        const QByteArray before = iniBytes();
        auto form = showForm();
        form->Edit1->setText("/elsewhere");
        setRows(*form, {"/c/C/TSUBOMI.FDB"});
        form->CancelBtn->click();
        QVERIFY(!form->isVisible());
        QCOMPARE(iniBytes(), before);
        QVERIFY(m_dialogs->texts().isEmpty());
    }

    void browsingForTheRootFolder()
    {
        writeIni("[DbFolder]\nFdbRootPath=" + root() + "\n");
        auto form = showForm();
        m_dialogs->expectFolder("/srv/tsubomi");
        // The browse button opens at the current root. The chosen folder goes into Edit1, and
        // focus returns there.
        form->BitBtn2->click();
        QCOMPARE(m_dialogs->startPaths, QStringList{root()});
        QCOMPARE(form->Edit1->text(), QString("/srv/tsubomi"));
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
    }

    void theEllipsisOpensInTheRowsFolder_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("bare path") << "";
        QTest::newRow("localhost") << "localhost:";
        // Whatever the server prefix, the folder dialog must start at the bare file path.
        QTest::newRow("LOCALHOST with port") << "LOCALHOST/3050:";
    }

    void theEllipsisOpensInTheRowsFolder()
    {
        QFETCH(QString, prefix);
        const QString file = test::makeOrganizationDatabase(root(), "A");
        const QString chosen = test::makeOrganizationDatabase(root(), "B");
        writeIni("[DbFolder]\nFdbRootPath=" + root() + "\n[DBList]\nA=" + prefix + file + "\n");
        auto form = showForm();
        m_dialogs->expectFolder(chosen);
        form->DBGrid1EditButtonClick();
        // The dialog opens at the row's file, without the prefix. Once posted, the row becomes
        // exactly the path the dialog returned, with no prefix.
        QCOMPARE(m_dialogs->startPaths, QStringList{file});
        form->ClientDataSet1->post();
        QCOMPARE(rows(*form), QStringList{chosen});
    }

    void ctrlEnterPressesTheEllipsis()
    {
        // The "…" button of a cell takes no focus; from the keyboard Ctrl+Enter presses it, on the
        // cell and in the cell's editor.
        const QString file = test::makeOrganizationDatabase(root(), "A");
        const QString chosen = test::makeOrganizationDatabase(root(), "B");
        writeIni("[DbFolder]\nFdbRootPath=" + root() + "\n[DBList]\nA=" + file + "\n");
        auto form = showForm();
        form->DBGrid1->setFocus();
        form->DBGrid1->selectField("DbPath");
        // An empty answer is a cancelled dialog, so this first press only records the start path
        // and changes nothing.
        m_dialogs->expectFolder(QString());
        QTest::keyClick(form->DBGrid1, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_dialogs->startPaths, QStringList{file});
        QTest::keyClick(form->DBGrid1, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && editor != form->DBGrid1 && form->DBGrid1->owns(editor));
        m_dialogs->expectFolder(chosen);
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        // startPaths accumulates, so the editor's press opened at the same file as the cell's
        // press.
        QCOMPARE(m_dialogs->startPaths, (QStringList{file, file}));
        form->ClientDataSet1->post();
        QCOMPARE(rows(*form), QStringList{chosen});
    }

    void ctrlTabLeavesTheGridFromACellEditor()
    {
        // The editor is closed once, by the grid it belongs to.
        QTest::failOnWarning(QRegularExpression("does not belong to this view"));
        writeIni("[DbFolder]\nFdbRootPath=" + root() + "\n[DBList]\nA=/a/A/TSUBOMI.FDB\n");
        auto form = showForm();
        form->DBGrid1->setFocus();
        // Down goes to a new row, and typing '/' opens that cell's editor with '/' already in it.
        QTest::keyClick(form->DBGrid1, Qt::Key_Down); // a new row past the last
        QTest::keyClick(form->DBGrid1, '/'); // typing opens the cell's editor
        QTest::keyClicks(QApplication::focusWidget(), "b/B/TSUBOMI.FDB");
        QVERIFY(form->DBGrid1->owns(QApplication::focusWidget()));
        // Ctrl+Tab leaves the grid from the editor. The typed row is committed as a second record,
        // and focus moves to TestBtn1. Shift+Tab from there goes back to the grid.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->TestBtn1));
        QCOMPARE(form->ClientDataSet1->recordCount(), 2);
        QCOMPARE(form->ClientDataSet1->value("DbPath").toString(), QString("/b/B/TSUBOMI.FDB"));
        QTest::keyClick(form->TestBtn1, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->DBGrid1));
    }

    void theEllipsisOpensInTheRootWithoutAFile()
    {
        // The root carries a localhost: prefix and the row's file does not exist. The dialog
        // starts at the root with the prefix dropped and a slash added, and cancelling leaves the
        // row unchanged.
        writeIni("[DbFolder]\nFdbRootPath=localhost:" + root() + "\n[DBList]\nA=/no/such/A/TSUBOMI.FDB\n");
        auto form = showForm();
        m_dialogs->expectFolder(QString()); // cancelled
        form->DBGrid1EditButtonClick();
        QCOMPARE(m_dialogs->startPaths, QStringList{root() + "/"});
        QCOMPARE(rows(*form), QStringList{"/no/such/A/TSUBOMI.FDB"});
    }

    void connectionTest()
    {
        const QString file = test::makeOrganizationDatabase(root(), "北町会");
        // The space after = is not part of the path that the test reports.
        writeIni("[DbFolder]\nFdbRootPath=" + root() + "\n[DBList]\n北町会= " + file + "\n");
        auto form = showForm();
        form->TestBtn1->click();
        QCOMPARE(m_dialogs->texts(), QStringList{file + "\r\n\r\n接続テスト ＯＫ"});
        // The test connection is closed again afterwards, and focus goes back to the grid.
        QVERIFY(!form->SQLConnection1.isConnected());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->DBGrid1));

        m_dialogs->clear();
        const QString missing = root() + "/無い団体/TSUBOMI.FDB";
        setRows(*form, {missing});
        form->TestBtn1->click();
        // A missing database gives exactly one dialog, of the error kind.
        QCOMPARE(m_dialogs->shown().size(), 1);
        QCOMPARE(m_dialogs->shown()[0].kind, QString("error"));
        const QString text = m_dialogs->shown()[0].text;
        // Only the start of the failure text is fixed. The rest varies, so it only has to be
        // present.
        const QString head = missing + "\r\n\r\n接続を失敗しました。\r\n\r\n";
        QVERIFY2(text.startsWith(head) && text.size() > head.size(), qPrintable(text));
        QVERIFY(!form->SQLConnection1.isConnected());
    }
};

QTEST_MAIN(TestHibanateiForm)
#include "tst_hibanateiform.moc"
