/*
 * Tests the password-setting window against a real organization database. Each test builds a fresh
 * fixture, writes or leaves the KANRI row with KY = 1, opens the window and plays the user's keys,
 * then reads the stored password back with SQL or through a real login. The window first opens
 * only the current-password box. A correct entry opens the two new-password boxes and the set
 * button, and setting closes the window with Accepted. The fixture records every dialog, so tests
 * compare their texts, and cleanup fails any test that showed a dialog it did not expect.
 */
#include "GridDriver.h"

#include "foundation/db/DataModule.h"
#include "foundation/settings/KyotsuUnit.h"
#include "masters/PassWdMaintForm.h"
#include "organizations/LoginForm.h"
#include "organizations/MenuForm.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace tsubomi;

class TestPassWdMaint : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and dropped in cleanup, so every test starts from its own database and its
    // own dialog record.
    std::unique_ptr<test::OrganizationFixture> m_fx;

    void storePassword(const QString& password)
    {
        // Overwrites PASS_WD of the KANRI row with KY = 1, the row every check below reads back.
        test::execute(m_fx->file, {"update KANRI set PASS_WD = '" + password + "' where KY = 1"});
    }
    // Takes the first column of the first row. A NULL comes back as a null QVariant whose
    // toString() is empty, so the checks below cannot tell NULL from an empty string.
    QVariant storedPassword() { return test::query(m_fx->file, "select PASS_WD from KANRI where KY = 1").value(0).value(0); }

    std::unique_ptr<TPassWdMaintForm> openWindow()
    {
        auto w = std::make_unique<TPassWdMaintForm>();
        w->show();
        // Only warns: a window that never gets focus shows up as a failed focus comparison in the
        // test itself.
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("the window did not become active");
        return w;
    }

    /// Types into the focused box and leaves it with Enter, as the user does.
    static void typeAndEnter(QLineEdit* box, const QString& text)
    {
        // Fails the test when focus is elsewhere, so each call also proves where the previous
        // Enter left the focus.
        QCOMPARE(QApplication::focusWidget(), box);
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    static bool asking(const TPassWdMaintForm& w)
    {
        // True only in the first phase: the current-password box is open, and both new boxes and
        // the set button are closed.
        return w.Edit1->isEnabled() && !w.Edit2->isEnabled() && !w.Edit3->isEnabled() && !w.BitBtn2->isEnabled();
    }

    /// Logs in to the organization with a password; whether the menu opened.
    bool logIn(const QString& password)
    {
        bool opened = false;
        // The hook sees each modal dialog the login opens. Answering Rejected keeps a real menu
        // from running, and the result only records whether the dialog was the menu.
        setModalHook([&](QDialog& d) {
            opened = qobject_cast<TMenuForm*>(&d) != nullptr;
            return int(QDialog::Rejected);
        });
        TLoginForm login;
        login.show();
        login.ListBox1->setCurrentItem(login.ListBox1->findItems("北町会", Qt::MatchExactly).value(0));
        login.Edit1->setText(password);
        login.BitBtn1->click();
        // The hook captures the local flag by reference, so it is removed before the flag goes out
        // of scope.
        setModalHook({});
        return opened;
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        m_fx = std::make_unique<test::OrganizationFixture>("北町会");
        // Points the database root at the "DB" folder inside the fixture's program folder.
        WriteDatabaseRootFolder(m_fx->program.path() + "DB");
    }

    void cleanup()
    {
        setModalHook({});
        // Checked before the fixture is reset, since its record of unexpected dialogs goes with
        // it.
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        m_fx.reset();
    }

    void theWindowAsksForTheCurrentPasswordFirst()
    {
        auto w = openWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("パスワードの設定"));
        // With no close button in the title bar, BitBtn1 is the only way out.
        QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(w->Label2->text(), QStringLiteral("変更前のパスワードを入力してください。"));
        QCOMPARE(w->Label3->text(), QStringLiteral("新しいパスワードを２回入力してください。"));
        QCOMPARE(w->BitBtn2->text(), QStringLiteral("設  定"));
        QCOMPARE(w->BitBtn2->toolTip(), QStringLiteral("新しいパスワードの設定を実行します。"));
        QCOMPARE(w->BitBtn1->toolTip(), QStringLiteral("ウインドウを閉じます。"));
        // ClickFocus keeps the close button out of Tab order, so Enter in the last box reaches
        // BitBtn2, as the set test checks.
        QCOMPARE(w->BitBtn1->focusPolicy(), Qt::ClickFocus);
        for (QLineEdit* e : {w->Edit1, w->Edit2, w->Edit3}) {
            QCOMPARE(e->maxLength(), 10);
            QCOMPARE(e->echoMode(), QLineEdit::Password);
            // The boxes take raw keys, with no input method composing text.
            QVERIFY(!e->testAttribute(Qt::WA_InputMethodEnabled));
            QVERIFY(e->text().isEmpty());
        }
        QVERIFY(asking(*w));
        QCOMPARE(QApplication::focusWidget(), w->Edit1);
        // Merely opening the window leaves the shared connection closed.
        QVERIFY(!SharedConnection().isConnected());
    }

    void withoutAPasswordAnEmptyEntryOpensTheNewBoxes()
    {
        auto w = openWindow();
        typeAndEnter(w->Edit1, QString());
        QVERIFY(m_fx->dialogs.shown().isEmpty());
        QVERIFY(!w->Edit1->isEnabled() && !w->Panel1->isEnabled());
        QVERIFY(w->Edit2->isEnabled() && w->Edit3->isEnabled() && w->BitBtn2->isEnabled());
        QCOMPARE(QApplication::focusWidget(), w->Edit2);
    }

    void aWrongCurrentPasswordKeepsTheNewBoxesClosed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("another") << "abc";
        QTest::newRow("letter case") << "SECRET";
        QTest::newRow("a trailing blank") << "secret ";
        // With "secret" stored, an empty entry is as wrong as any other.
        QTest::newRow("empty") << "";
    }

    void aWrongCurrentPasswordKeepsTheNewBoxesClosed()
    {
        QFETCH(QString, typed);
        storePassword("secret");
        auto w = openWindow();
        typeAndEnter(w->Edit1, typed);
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"パスワードが正しくありません。"});
        QVERIFY(asking(*w));
        QCOMPARE(QApplication::focusWidget(), w->Edit1);
        // Tab checks it too, as often as the user likes.
        QTest::keyClick(w->Edit1, Qt::Key_Tab);
        // Each time focus leaves the box the entry is checked again, so the message count grows
        // from 1 to 2.
        QCOMPARE(m_fx->dialogs.texts().size(), 2);
        QVERIFY(asking(*w));
        w->Edit1->setText("secret");
        QTest::keyClick(w->Edit1, Qt::Key_Tab);
        // The right text typed over the wrong one passes on Tab with no new message, and focus
        // moves to the first new box.
        QCOMPARE(m_fx->dialogs.texts().size(), 2);
        QCOMPARE(QApplication::focusWidget(), w->Edit2);
    }

    void aNewPasswordSetHereIsTheOneTheNextLoginAsksFor()
    {
        storePassword("secret");
        auto w = openWindow();
        typeAndEnter(w->Edit1, "secret");
        typeAndEnter(w->Edit2, "Neu2");
        typeAndEnter(w->Edit3, "Neu2");
        // Enter in the second new box passes focus to the set button, and Enter on the button sets
        // the password.
        QCOMPARE(QApplication::focusWidget(), w->BitBtn2);
        QTest::keyClick(w->BitBtn2, Qt::Key_Return);
        QVERIFY(m_fx->dialogs.shown().isEmpty());
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QVERIFY(!w->isVisible());
        QCOMPARE(storedPassword().toString(), QStringLiteral("Neu2"));
        w.reset();

        // The old password is refused at the login with the usual message. It is the only message
        // so far, since setting the password showed none.
        QVERIFY(!logIn("secret"));
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"パスワードが正しくありません。"});
        QVERIFY(logIn("Neu2"));
    }

    void newPasswordsAreStoredAsTheLoginReadsThem_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("stored");
        QTest::newRow("blanks around") << " abc " << "abc\u3000" << "abc";
        // Blanks alone trim to empty, which equals the empty second box and stores no password.
        QTest::newRow("blanks only: no password") << "   " << "" << "";
        QTest::newRow("empty: no password") << "" << "" << "";
    }

    void newPasswordsAreStoredAsTheLoginReadsThem()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, stored);
        storePassword("secret");
        auto w = openWindow();
        typeAndEnter(w->Edit1, "secret");
        w->Edit2->setText(first);
        w->Edit3->setText(second);
        // click() sets the password without the Enter path, so focus order plays no part here.
        w->BitBtn2->click();
        QVERIFY(m_fx->dialogs.shown().isEmpty());
        QCOMPARE(storedPassword().toString(), stored);
        w.reset();
        // And this window accepts it as the current one next time.
        w = openWindow();
        // A reopened window on the same database accepts the stored, trimmed text as the current
        // password, the empty one included.
        typeAndEnter(w->Edit1, stored);
        QVERIFY(m_fx->dialogs.shown().isEmpty());
        QVERIFY(w->Edit2->isEnabled());
    }

    void twoDifferentEntriesWriteNothing()
    {
        storePassword("secret");
        auto w = openWindow();
        typeAndEnter(w->Edit1, "secret");
        w->Edit2->setText("abc");
        w->Edit3->setText("abd");
        w->BitBtn2->click();
        // Unequal new entries give the same message as a wrong current password.
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"パスワードが正しくありません。"});
        QCOMPARE(storedPassword().toString(), QStringLiteral("secret"));
        QVERIFY(w->isVisible());
        // Nothing is cleared: both texts stay and focus goes back to the first new box.
        QCOMPARE(QApplication::focusWidget(), w->Edit2);
        QCOMPARE(w->Edit2->text(), QStringLiteral("abc"));
        QCOMPARE(w->Edit3->text(), QStringLiteral("abd"));
        // The close button leaves without writing.
        w->BitBtn1->click();
        QVERIFY(!w->isVisible());
        QCOMPARE(storedPassword().toString(), QStringLiteral("secret"));
    }

    void withoutTheManagementRowTheWindowCloses()
    {
        // With no KANRI row at all, the window has no password to compare with.
        test::execute(m_fx->file, {"delete from KANRI"});
        auto w = openWindow();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"登録パスワードが見つかりません。"});
        // QTRY_VERIFY polls the event loop, so a close that comes after show() has returned still
        // counts.
        QTRY_VERIFY(!w->isVisible());
    }
};

QTEST_MAIN(TestPassWdMaint)
#include "tst_passwdmaint.moc"
