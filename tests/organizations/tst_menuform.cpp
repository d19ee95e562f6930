/*
 * Drives the menu window in-process against a fresh organization fixture per test, checking the
 * stored working year, which buttons are enabled, and how opening a registered window minimizes
 * and then restores the menu. init builds the fixture and sets CurrentFiscalYear to 2025 before
 * any menu exists. cleanup clears the process-wide modal hook and the factory under tag 31, then
 * fails the test if the fixture's dialog recorder saw a dialog it did not expect. Stored values
 * are read back through a separate Connection rather than through the menu.
 */
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/Errors.h"
#include "foundation/settings/KyotsuUnit.h"
#include "organizations/MenuForm.h"
#include "support/TestSupport.h"

#include <QtTest>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace tsubomi;

class TestMenuForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::OrganizationFixture> m_fx;

    // Opens its own Connection to the fixture's file and returns the first column of the first row
    // as text, so a null year compares equal to QString().
    QString storedYear()
    {
        Connection c;
        c.setDatabase(m_fx->file);
        Statement s(c, "select NENDO from KANRI where KY = 1");
        return s.query().rows.value(0).value(0).toString();
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        m_fx = std::make_unique<test::OrganizationFixture>("北町会");
        // Set after the fixture so every test starts from the same program-wide year, which the
        // menu shows in Edit1.
        CurrentFiscalYear = 2025;
    }

    void cleanup()
    {
        // The modal hook and the tag 31 factory are process-wide, so both are reset before the
        // next test builds its own menu.
        setModalHook({});
        TMenuForm::unregisterWindow(31);
        // Any dialog recorded as unexpected fails the test, with the texts joined by | in the
        // failure message.
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        m_fx.reset();
    }

    void showsTheLoginAndStoresTheWorkingYear()
    {
        TMenuForm menu;
        menu.show();
        QCOMPARE(menu.windowTitle(), QStringLiteral("ツボミ"));
        QCOMPARE(menu.Label2->text(), QStringLiteral("北町会"));
        QCOMPARE(menu.Edit1->text(), QStringLiteral("2025"));
        menu.Edit1->setText("2030");
        menu.NendoUpdateBtn->click();
        QCOMPARE(storedYear(), QStringLiteral("2030"));
        QCOMPARE(CurrentFiscalYear, 2025); // the working year of the program is not changed by storing
        // An empty field is not refused: it is stored as 0, and no dialog is shown.
        menu.Edit1->clear();
        menu.NendoUpdateBtn->click();
        QCOMPARE(storedYear(), QStringLiteral("0"));
        QVERIFY(m_fx->dialogs.shown().isEmpty());
        // After the click has finished, the shared connection is no longer open.
        QVERIFY(!SharedConnection().isConnected());
    }

    void buttonsOpenOnlyRegisteredWindows()
    {
        // Only tag 31 has a factory, so only its button is enabled; unregistered buttons still
        // carry their captions, as tag 35 shows.
        TMenuForm::registerWindow(31, [](QWidget* parent) {
            auto w = std::make_unique<TTsubomiBaseForm1>(parent);
            w->setWindowTitle("年度別基礎データ設定");
            return w;
        });
        TMenuForm menu;
        QVERIFY(menu.buttonForTag(31)->isEnabled());
        QVERIFY(!menu.buttonForTag(1)->isEnabled());
        QVERIFY(!menu.buttonForTag(52)->isEnabled());
        QCOMPARE(menu.buttonForTag(35)->text(), QStringLiteral("摘    要"));
    }

    void openingAWindowMinimizesTheMenuAndBringsItBack()
    {
        // These locals are captured by reference and filled inside the hook, which runs during the
        // click while the window is modal; menuPtr is set once the menu exists.
        int shownYear = 0;
        bool minimized = false;
        TMenuForm* menuPtr = nullptr;
        TMenuForm::registerWindow(31, [](QWidget* parent) {
            auto w = std::make_unique<TTsubomiBaseForm1>(parent);
            w->setWindowTitle("年度別基礎データ設定");
            return w;
        });
        // Replaces the modal run: it shows the window, samples its year and the menu's minimized
        // state, then closes it and answers Rejected so the click returns.
        setModalHook([&](QDialog& d) {
            auto& w = static_cast<TTsubomiBaseForm1&>(d);
            w.show();
            shownYear = w.GetFiscalYear();
            minimized = menuPtr->isMinimized();
            w.close();
            return int(QDialog::Rejected);
        });
        TMenuForm menu;
        menuPtr = &menu;
        menu.show();
        menu.Edit1->setText("2027");
        menu.buttonForTag(31)->click();
        QCOMPARE(shownYear, 2027); // opened on the year shown in the menu
        QVERIFY(minimized);
        QVERIFY(!menu.isMinimized());
        // Opening the window moves the program-wide year from 2025 to 2027, taken from Edit1, but
        // writes nothing to the database.
        QCOMPARE(CurrentFiscalYear, 2027);
        QCOMPARE(storedYear(), QString()); // not stored without 会計年度保存
    }

    void aFailingWindowStillBringsTheMenuBack()
    {
        // The factory throws instead of returning a window; its message must appear as the only
        // dialog, and the menu must end up visible and not minimized.
        TMenuForm::registerWindow(31, [](QWidget*) -> std::unique_ptr<QDialog> {
            throw TsubomiError("年度データを開けません。");
        });
        TMenuForm menu;
        menu.show();
        menu.buttonForTag(31)->click();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"年度データを開けません。"});
        QVERIFY(!menu.isMinimized());
        QVERIFY(menu.isVisible());
    }
};

QTEST_MAIN(TestMenuForm)
#include "tst_menuform.moc"
