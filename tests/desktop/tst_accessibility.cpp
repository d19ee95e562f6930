/*
 * Builds each window of the desktop programs from a table of factories and checks, through Qt's
 * accessibility layer, that every input control has a name and reads its hint as its description,
 * and that every button without text has an accessible name. windows() pairs a row name with a
 * factory, and the data function turns each entry into one test row that carries only its index.
 * init gives each row a fresh organization fixture and sets the fiscal year before the factory
 * runs; cleanup drops the fixture after the window is gone. The test walks the shown window's
 * widgets, skips those of other top-level windows and the inner parts of input controls, and
 * reports every offender in one message per kind of failure.
 */
#include "backup/BackupForm.h"
#include "backup/RestoreForm.h"
#include "foundation/settings/KyotsuUnit.h"
#include "ledger/AiteKensakuForm.h"
#include "ledger/KamokuSelectForm.h"
#include "ledger/MeisaiNyuryokuForm.h"
#include "ledger/TekiyoTourokuForm.h"
#include "masters/BunruiMaintForm.h"
#include "masters/KaikeiKubunMaintForm.h"
#include "masters/KamokuMaintForm.h"
#include "masters/NendoMaintForm.h"
#include "masters/PassWdMaintForm.h"
#include "masters/TekiyoMaintForm.h"
#include "organizations/DantaiTourokuForm.h"
#include "organizations/LoginForm.h"
#include "organizations/MenuForm.h"
#include "settings_tool/HibanateiForm.h"
#include "sql_runner/IsqlRunForm.h"
#include "statements/CyukanKessanNyuryokuForm.h"
#include "statements/KessanNyuryokuForm.h"
#include "statements/YosanNyuryokuForm.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QtTest>

#include <functional>

using namespace tsubomi;

namespace {

/// A year-bound entry screen with its year loaded, so that what it builds for the year is there too.
template <class Form>
std::unique_ptr<QWidget> loaded()
{
    auto w = std::make_unique<Form>();
    w->show();
    // CurrentFiscalYear must already be set when this runs (init sets 2024), so the factory is
    // only usable inside a test row; NyuryokuBtnEnter then builds what the window shows for that
    // year.
    w->Edit1->setText(QString::number(CurrentFiscalYear));
    w->NyuryokuBtnEnter();
    return w;
}

// Builds the window without showing it; the test shows it and waits until it is exposed.
template <class Form>
std::unique_ptr<QWidget> plain()
{
    return std::make_unique<Form>();
}

/// Every window of the three programs. A new window joins by a line here.
const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>>& windows()
{
    // A function-local static, built on the first call, so the data function and every test row
    // index into the same list; an entry's position is its row's index.
    static const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> list = {
        {"TLoginForm", plain<TLoginForm>},
        {"TMenuForm", plain<TMenuForm>},
        {"TDantaiTourokuForm", plain<TDantaiTourokuForm>},
        {"TDantaimeiHenkouForm",
         [] {
             auto w = std::make_unique<TDantaimeiHenkouForm>();
             // The old name given here is the same as the organization name the fixture creates in
             // init.
             w->setOldDantaimei(QStringLiteral("○○○○自治会"));
             // Converted to the base pointer type that each factory in the table returns.
             return std::unique_ptr<QWidget>(std::move(w));
         }},
        {"TNendoMaintForm", loaded<TNendoMaintForm>},
        {"TBunruiMaintForm", plain<TBunruiMaintForm>},
        {"TKamokuMaintForm", plain<TKamokuMaintForm>},
        {"TKaikeiKubunMaintForm", plain<TKaikeiKubunMaintForm>},
        {"TTekiyoMaintForm", plain<TTekiyoMaintForm>},
        {"TAiteMaintForm", plain<TAiteMaintForm>},
        {"TPassWdMaintForm", plain<TPassWdMaintForm>},
        {"TMeisaiNyuryokuForm", loaded<TMeisaiNyuryokuForm>},
        {"TKamokuSelectForm", [] { return std::unique_ptr<QWidget>(std::make_unique<TKamokuSelectForm>(nullptr, CurrentFiscalYear)); }},
        {"TAiteKensakuForm", plain<TAiteKensakuForm>},
        {"TTekiyoKensakuForm", plain<TTekiyoKensakuForm>},
        {"TTekiyoTourokuForm", plain<TTekiyoTourokuForm>},
        {"TAiteTourokuForm", plain<TAiteTourokuForm>},
        {"TYosanNyuryokuForm", loaded<TYosanNyuryokuForm>},
        {"TKessanNyuryokuForm", loaded<TKessanNyuryokuForm>},
        {"TCyukanKessanNyuryokuForm", plain<TCyukanKessanNyuryokuForm>},
        {"TBackupForm", plain<TBackupForm>},
        {"TRestoreForm", plain<TRestoreForm>},
        {"THibanateiForm", plain<THibanateiForm>},
        {"TISqlRunForm", plain<TISqlRunForm>},
    };
    return list;
}

// The widget kinds that must be named through a label or their own name; QAbstractItemView covers
// lists, tables and trees, and QAbstractSpinBox covers spin boxes and date edits. Other buttons
// are checked separately and need only text or an accessible name.
bool isInputControl(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QCheckBox*>(w)
        || qobject_cast<const QRadioButton*>(w) || qobject_cast<const QAbstractItemView*>(w)
        || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

/// Parts of a control (a combo box's edit, a grid's cell editor and headers) are read with it.
bool insideInputControl(const QWidget* w, const QWidget* window)
{
    // Walks the ancestors up to, but not including, the window, so the window itself never makes a
    // child count as a part; a widget whose chain never meets the window stops at the top, where
    // the parent is null.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (isInputControl(p))
            return true;
    return false;
}

/// The label whose buddy the control is, beside it, where the accessibility layer looks for it.
const QLabel* buddyLabel(const QWidget* w)
{
    // Only labels that are direct children of the control's own parent are searched, so a buddy
    // label placed in another container is not found and the control then needs its own accessible
    // name.
    if (w->parentWidget())
        for (const QLabel* label : w->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            if (label->buddy() == w)
                return label;
    return nullptr;
}

// For example, a QLineEdit with object name Edit1 is described as QLineEdit "Edit1"; without an
// object name, only the class name is given.
QString describe(const QWidget* w)
{
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(w->objectName());
    return text;
}

} // namespace

// Every input control can be found by its label, with its hint as its description, and every
// button without text by its name, over the accessibility layer that screen readers use.
class TestAccessibility : public QObject
{
    Q_OBJECT

private:
    // Recreated for every row, so each window opens on its own copy of the sample database.
    std::unique_ptr<test::OrganizationFixture> m_org;
    // The directory that holds the config and cache folders used by the test run in place of the
    // user's.
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        test::prepareProcess();
        QVERIFY(m_home.isValid());
        // Set once before any window is built; Qt's standard locations on Unix read these
        // variables, so whatever settings the windows write stays inside the temporary directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + "/config"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.path() + "/cache"));
    }

    void init()
    {
        m_org = std::make_unique<test::OrganizationFixture>(QStringLiteral("○○○○自治会"), test::sampleDatabase());
        // Points the database root at the fixture's program folder before the window's factory
        // runs.
        WriteDatabaseRootFolder(m_org->program.path() + "DB");
        CurrentFiscalYear = 2024;
    }

    // The window of the row is destroyed at the end of the test function, so it is always gone
    // before the fixture it used.
    void cleanup() { m_org.reset(); }

    void everyControlHasAName_data()
    {
        QTest::addColumn<int>("index");
        // The row names come from the table, so a failing window is reported under its class name.
        for (std::size_t i = 0; i < windows().size(); ++i)
            QTest::newRow(windows()[i].first) << int(i);
    }

    void everyControlHasAName()
    {
        QFETCH(int, index);
        std::unique_ptr<QWidget> window = windows()[std::size_t(index)].second();
        QVERIFY(window);
        window->show();
        // Fails the row if the window is never mapped, before any of its controls are checked.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        QStringList unnamed;
        QStringList undescribed;
        // findChildren searches the whole tree; widgets whose window() is another top-level window
        // (a popup or child dialog) are skipped, and so are the parts of an input control, which
        // are read together with it.
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->window() != window.get() || insideInputControl(w, window.get()))
                continue;
            if (isInputControl(w)) {
                // Named by its own accessible name, a label, or (a check or radio box) its text; and
                // the accessibility layer must really read that name.
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
                const QLabel* label = buddyLabel(w);
                // A check box or radio button may be named by its own text; any other input needs
                // an accessible name or a non-blank buddy label.
                const bool named = !w->accessibleName().isEmpty() || (label && !label->text().trimmed().isEmpty())
                                || ((qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
                                    && !static_cast<QAbstractButton*>(w)->text().isEmpty());
                // Its hint (its own tooltip or its label's; a group's hint is read with the group)
                // is its description.
                const QString hint = !w->toolTip().isEmpty() ? w->toolTip() : label ? label->toolTip() : QString();
                // A control with a name source still fails if it has no interface or if the
                // interface returns a blank name. The description is checked only once the name
                // passes, so each control is reported at most once.
                if (!named || !iface || iface->text(QAccessible::Name).trimmed().isEmpty())
                    unnamed << describe(w);
                else if (!hint.isEmpty() && iface->text(QAccessible::Description).isEmpty())
                    undescribed << describe(w) + QStringLiteral(": ") + hint;
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                // A tooltip does not count as a name here; only visible text, once trimmed, or an
                // accessible name does.
                if (button->text().trimmed().isEmpty() && button->accessibleName().isEmpty())
                    unnamed << describe(w);
            }
        }
        // All the offenders of the window are collected first, so one run lists every unnamed
        // control instead of stopping at the first.
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("without a name: ") + unnamed.join(QStringLiteral("; "))));
        QVERIFY2(undescribed.isEmpty(),
                 qPrintable(QStringLiteral("hint not read as the description: ") + undescribed.join(QStringLiteral("; "))));
        // Closed while the fixture still exists, before the unique_ptr destroys the window.
        window->close();
    }
};

// QTEST_MAIN creates the application object that the widgets need.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
