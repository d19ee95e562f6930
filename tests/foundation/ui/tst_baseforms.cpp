/*
 * GUI tests for the base form classes and the Qt dialog service: keyboard navigation in
 * TzetBaseForm, how TTsubomiBaseForm reports an InitForm failure, the fiscal-year header of
 * TTsubomiBaseForm1 with its spinner and digit-only field, how QtDialogService answers a closed
 * message box and judges the desktop opener, and the version footer. Helper forms in the anonymous
 * namespace add their widgets to the layouts the base classes supply. Tests that send keys or
 * clicks first wait for the window to become active, because QTest key events follow the focus.
 * Some tests change process-wide state, the current login globals or PATH, and restore it before
 * they end.
 */
#include "foundation/platform/Errors.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/ui/BaseForms.h"
#include "foundation/ui/QtDialogService.h"
#include "support/TestSupport.h"

#include <QtTest>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

using namespace tsubomi;

// These declarations let DialogButton and DialogButtons serve as QTest column types read back with
// QFETCH.
Q_DECLARE_METATYPE(tsubomi::DialogButton)
Q_DECLARE_METATYPE(tsubomi::DialogButtons)

namespace {

// A window with one control of each kind, in tab order.
class KeysForm : public TzetBaseForm
{
public:
    // Each widget is created without a parent and added to the client layout, so the order of the
    // add calls below sets their order in the form.
    KeysForm()
    {
        auto add = [this](QWidget* w, const char* name) {
            w->setObjectName(QLatin1String(name));
            clientLayout()->addWidget(w);
            return w;
        };
        e1 = static_cast<QLineEdit*>(add(new QLineEdit, "e1"));
        memo = static_cast<QPlainTextEdit*>(add(new QPlainTextEdit, "memo"));
        button = static_cast<QPushButton*>(add(new QPushButton(QStringLiteral("押す")), "button"));
        // Turning auto-default off keeps the button from acting as a default button, so clicks
        // counts only presses aimed at the button itself.
        button->setAutoDefault(false);
        check = static_cast<QCheckBox*>(add(new QCheckBox(QStringLiteral("確認")), "check"));
        // The disabled and the hidden field sit between check and e2 so the arrow tests can prove
        // both kinds are skipped.
        disabled = static_cast<QLineEdit*>(add(new QLineEdit, "disabled"));
        disabled->setEnabled(false);
        hidden = static_cast<QLineEdit*>(add(new QLineEdit, "hidden"));
        e2 = static_cast<QLineEdit*>(add(new QLineEdit, "e2"));
        combo = static_cast<QComboBox*>(add(new QComboBox, "combo"));
        combo->addItems({QStringLiteral("収入"), QStringLiteral("支出")});
        lookup = static_cast<QComboBox*>(add(new QComboBox, "lookup"));
        lookup->addItems({QStringLiteral("一般会計"), QStringLiteral("特別会計")});
        // Marked as a lookup combo, this one keeps the arrow keys for stepping through its
        // entries, unlike combo.
        markLookupCombo(lookup);
        grid = static_cast<QTableWidget*>(add(new QTableWidget(2, 3), "grid"));
        last = static_cast<QLineEdit*>(add(new QLineEdit, "last"));
        // clicks lets the Enter and Esc tests see whether the button fired and how often.
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
    }
    void hideHidden() { hidden->hide(); }

    QLineEdit *e1, *disabled, *hidden, *e2, *last;
    QPlainTextEdit* memo;
    QPushButton* button;
    QCheckBox* check;
    QComboBox *combo, *lookup;
    QTableWidget* grid;
    int clicks = 0;
};

class FailingForm : public TTsubomiBaseForm
{
public:
    explicit FailingForm(bool silent) : m_silent(silent) {}
    // Throws on every call; runs lets the test check that the failure does not make the form retry
    // InitForm.
    void InitForm() override
    {
        ++runs;
        if (m_silent)
            throw SilentAbort();
        throw TsubomiError(QStringLiteral("年度データがありません。"));
    }
    int runs = 0;

private:
    bool m_silent;
};

class YearForm : public TTsubomiBaseForm1
{
public:
    // The after field is the first control past the year header, the focus target once the spinner
    // or the year field is left.
    YearForm()
    {
        auto* l = new QHBoxLayout(body());
        after = new QLineEdit(body());
        after->setObjectName(QStringLiteral("after"));
        l->addWidget(after);
    }
    QLineEdit* after;
};

void press(QWidget* w, Qt::Key key)
{
    QTest::keyClick(w, key);
}

} // namespace

class TestBaseForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enterAndArrowsMoveBetweenControls()
    {
        KeysForm form;
        form.show();
        // The field is hidden after show() so it is truly invisible when the keys are sent.
        form.hideHidden();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        form.e1->setFocus();
        // Enter in a line edit moves on to the next control, here the memo.
        press(form.e1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form.memo);

        // A memo keeps Enter for a new line and the arrows for itself.
        QTest::keyClicks(form.memo, QStringLiteral("a"));
        press(form.memo, Qt::Key_Return);
        press(form.memo, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), form.memo);
        QCOMPARE(form.memo->toPlainText(), QStringLiteral("a\n"));

        // Enter on a button presses it and leaves the focus there.
        form.button->setFocus();
        press(form.button, Qt::Key_Return);
        QCOMPARE(form.clicks, 1);
        QCOMPARE(QApplication::focusWidget(), form.button);

        // A check box moves on; disabled and hidden controls are skipped.
        form.check->setFocus();
        // From the check box, Down passes over the disabled and the hidden fields to e2, and Up
        // comes back past them.
        press(form.check, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), form.e2);
        press(form.e2, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), form.check);

        // A plain drop-down does not step through its entries with the arrows; a lookup one does.
        form.combo->setFocus();
        // Down on a plain combo leaves its index at 0 and moves focus on to lookup.
        press(form.combo, Qt::Key_Down);
        QCOMPARE(form.combo->currentIndex(), 0);
        QCOMPARE(QApplication::focusWidget(), form.lookup);
        press(form.lookup, Qt::Key_Down);
        QCOMPARE(form.lookup->currentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), form.lookup);

        // Enter in a grid moves to the next cell, as Tab does.
        form.grid->setFocus();
        form.grid->setCurrentCell(0, 0);
        // Enter moves the grid from cell (0,0) to column 1 and keeps focus inside the grid.
        press(form.grid, Qt::Key_Return);
        QCOMPARE(form.grid->currentColumn(), 1);
        QCOMPARE(QApplication::focusWidget(), form.grid);

        // Esc never closes a window by itself.
        form.e1->setFocus();
        press(form.e1, Qt::Key_Escape);
        QVERIFY(form.isVisible());
    }

    void escapeButtonTakesEsc()
    {
        KeysForm form;
        // After setEscapeButton, Esc anywhere in the form clicks that button.
        form.setEscapeButton(form.button);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.e1->setFocus();
        press(form.e1, Qt::Key_Escape);
        QCOMPARE(form.clicks, 1);
    }

    void initFormFailureIsShownOnceAndClosesTheWindow_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("error") << false << QStringList{"年度データがありません。"};
        QTest::newRow("silent abort") << true << QStringList{};
    }

    // Either an error or a silent abort from InitForm must close the window after one run; only
    // the error shows a message, of the error kind.
    void initFormFailureIsShownOnceAndClosesTheWindow()
    {
        QFETCH(bool, silent);
        QFETCH(QStringList, messages);
        // The scripted dialogs record what the form shows, so the test can compare the texts and
        // kinds.
        test::ScriptedDialogs dialogs;
        FailingForm form(silent);
        form.show();
        // QTRY_VERIFY polls because the window closes only after show() has returned.
        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(form.runs, 1);
        QCOMPARE(dialogs.texts(), messages);
        if (!silent)
            QCOMPARE(dialogs.shown().first().kind, QStringLiteral("error"));
    }

    void yearHeaderShowsTheCurrentLogin()
    {
        // A fiscal year of 0 makes the header fall back to the current calendar year; the
        // organization name fills Label2.
        CurrentFiscalYear = 0;
        CurrentOrganizationName = QStringLiteral("○○○○自治会");
        YearForm form;
        form.show();
        QCOMPARE(form.GetFiscalYear(), QDate::currentDate().year());
        QCOMPARE(form.Label2->text(), QStringLiteral("○○○○自治会"));
        QCOMPARE(form.Label1->text(), QStringLiteral("会計年度"));
        // A nonzero current year is shown as is in the year field of a newly made form.
        CurrentFiscalYear = 2025;
        YearForm second;
        second.show();
        QCOMPARE(second.Edit1->text(), QStringLiteral("2025"));
        // Clearing the login keeps these globals from leaking into later tests.
        ClearCurrentLogin();
    }

    // The spinner keeps the year between 1 and 9999; up from an empty field gives 1, while down
    // from empty leaves it empty.
    void yearSpinnerStaysWithinBounds_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("result");
        QTest::newRow("up") << "2024" << 1 << "2025";
        QTest::newRow("down") << "2024" << -1 << "2023";
        QTest::newRow("up at 9999") << "9999" << 1 << "9999";
        QTest::newRow("down at 1") << "1" << -1 << "1";
        QTest::newRow("up from empty") << "" << 1 << "1";
        QTest::newRow("down from empty") << "" << -1 << "";
    }

    void yearSpinnerStaysWithinBounds()
    {
        QFETCH(QString, start);
        QFETCH(int, delta);
        QFETCH(QString, result);
        YearForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Edit1->setText(start);
        form.Edit1->setFocus();
        QToolButton* button = delta > 0 ? form.SpinButton1->upButton() : form.SpinButton1->downButton();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(form.Edit1->text(), result);
        // After a spinner click, focus has moved past the spinner to the after field.
        QCOMPARE(QApplication::focusWidget(), form.after); // focus moves on past the spinner
    }

    void yearFieldTakesDigitsOnly()
    {
        YearForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Edit1->clear();
        form.Edit1->setFocus();
        // The letter, minus and point are dropped, leaving 2026.
        QTest::keyClicks(form.Edit1, QStringLiteral("2a0-2.6"));
        QCOMPARE(form.Edit1->text(), QStringLiteral("2026"));
        QTest::keyClicks(form.Edit1, QStringLiteral("7"));
        QCOMPARE(form.Edit1->text(), QStringLiteral("2026")); // four digits at most
        press(form.Edit1, Qt::Key_Backspace);
        QCOMPARE(form.Edit1->text(), QStringLiteral("202"));
        // GetFiscalYear reads the field as a number, so "202" gives 202 and an empty field gives
        // 0.
        QCOMPARE(form.GetFiscalYear(), 202);
        form.Edit1->clear();
        QCOMPARE(form.GetFiscalYear(), 0);
        // Enter in the year field moves on.
        press(form.Edit1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form.after);
    }

    void closingAQuestionWithoutAnAnswer_data()
    {
        QTest::addColumn<DialogButtons>("buttons");
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<DialogButton>("answer");
        const DialogButtons retry = DialogButton::Abort | DialogButton::Retry;
        const DialogButtons yesNo = DialogButton::Yes | DialogButton::No;
        // Only an explicit 中止 gives an operation up: Esc and the close box try it again.
        QTest::newRow("retry question, Esc") << retry << true << DialogButton::Retry;
        QTest::newRow("retry question, close box") << retry << false << DialogButton::Retry;
        QTest::newRow("yes/no question, Esc") << yesNo << true << DialogButton::No;
    }

    void closingAQuestionWithoutAnAnswer()
    {
        QFETCH(DialogButtons, buttons);
        QFETCH(bool, byEscape);
        QFETCH(DialogButton, answer);
        QtDialogService real;
        // The zero-delay timer fires once messageDialog's modal loop is running, since that call
        // blocks until the box is closed.
        QTimer::singleShot(0, [byEscape] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            if (byEscape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
        });
        QCOMPARE(real.messageDialog("失敗しました", DialogType::Error, buttons, DialogButton::Retry, 0), answer);
    }

    // Each script is the body of a fake xdg-open; the expected result shows how its exit status,
    // or its absence, decides openInDesktop's answer.
    void openingAFileTakesTheOpenersVerdict_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("opened");
        QTest::newRow("a program took it") << "exit 0" << true;
        QTest::newRow("no program for the type") << "echo 'no method available' >&2; exit 3" << false;
        // An opener still running after the call counts as opened, so openInDesktop does not wait
        // for it to exit.
        QTest::newRow("the program runs in the foreground") << "sleep 5" << true;
        QTest::newRow("no opener at all") << "" << false;
    }

    void openingAFileTakesTheOpenersVerdict()
    {
        QFETCH(QString, script);
        QFETCH(bool, opened);
        QTemporaryDir bin;
        const QString log = bin.filePath("args");
        if (!script.isEmpty()) {
            QFile opener(bin.filePath("xdg-open"));
            QVERIFY(opener.open(QIODevice::WriteOnly));
            // The fake opener first writes its first argument to the log file, then runs the row's
            // script.
            opener.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\n%2\n").arg(log, script).toUtf8());
            opener.close();
            opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        // With no script, PATH holds only the empty temporary directory, so no xdg-open can be
        // found.
        qputenv("PATH", bin.path().toLocal8Bit() + (script.isEmpty() ? QByteArray() : ":" + path));
        QtDialogService real;
        const bool result = real.openInDesktop(QStringLiteral("/tmp/予算書１.xltx"));
        // PATH is restored before the comparison so a failing check cannot leave it changed for
        // later tests.
        qputenv("PATH", path);
        QCOMPARE(result, opened);
        if (!script.isEmpty()) {
            QFile args(log);
            QVERIFY(args.open(QIODevice::ReadOnly));
            // The opener must have received the file path as a file URL.
            QCOMPARE(QString::fromUtf8(args.readAll()).trimmed(), QUrl::fromLocalFile("/tmp/予算書１.xltx").toString());
        }
    }

    void footerShowsTheVersion()
    {
        VersionFooter footer;
        // The version label must begin with "Ver-1." and the other label must not be empty.
        QVERIFY(footer.VER_NO->text().startsWith(QStringLiteral("Ver-1.")));
        QVERIFY(!footer.Cyosakuken->text().isEmpty());
    }
};

// Builds main() with a full QApplication, which the widgets and dialogs above need.
QTEST_MAIN(TestBaseForms)
#include "tst_baseforms.moc"
