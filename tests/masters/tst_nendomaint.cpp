/*
 * Tests the fiscal-year maintenance window TNendoMaintForm with Qt Test, first through its static
 * date and text helpers using data-driven rows, then as a live window backed by a temporary
 * organization database. init() gives each test function a fresh program folder, scripted dialogs
 * and data module. cleanup() fails the test if any dialog appeared that was not expected, or if a
 * scripted answer was never used. Window tests call useDatabase before openForm or loadForm,
 * because the connection string must be written before the form is created. They then drive the
 * form with clicks and simulated key or input-method events, and read the result back through a
 * separate Connection using storedRow or count.
 */
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/Errors.h"
#include "foundation/settings/KyotsuUnit.h"
#include "masters/MasterWindows.h"
#include "masters/NendoMaintForm.h"
#include "organizations/MenuForm.h"
#include "support/TestSupport.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace tsubomi;

namespace
{

// Counts both a null and an invalid QVariant as null, so a column read as NULL and a key missing
// from a QVariantMap are treated alike.
bool isNull(const QVariant& v)
{
    return v.isNull() || !v.isValid();
}

// Lays out a value for comparisons: null as "<null>", everything else as its text.
QString shown(const QVariant& v)
{
    // Used inside QCOMPARE so that a failure prints which side was null, and so that NULL never
    // compares equal to an empty string.
    return isNull(v) ? QStringLiteral("<null>") : v.toString();
}

} // namespace

// Each private slot is one Qt Test case, run in declaration order with init() and cleanup() around
// it; a slot ending in "_data" supplies the rows for the slot of the same name.
class TestNendoMaint : public QObject
{
    Q_OBJECT

private:
    // Owns the temporary folder that holds every database made during one test; it is reset last
    // in cleanup so that the module is gone before its files are.
    std::unique_ptr<test::TempProgramFolder> m_program;
    // Records every message box the form shows and hands out the answers queued with expectDialog;
    // cleanup checks both lists.
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
    std::unique_ptr<TDataModule1> m_module;
    // Path of the database in use, set by useDatabase or directly by a test that needs a different
    // organization name.
    QString m_file;

    // The organization name matches the one init() stores in CurrentOrganizationName, so the form
    // finds this database as the current organization's.
    void useDatabase(const QString& source)
    {
        m_file = test::makeOrganizationDatabase(m_program->path() + "DB", "北町会", source);
        WriteConnectionString("北町会", m_file);
    }

    // Opens its own Connection on each call, so setup SQL runs beside the form and does not go
    // through its data set.
    void exec(const QString& sql)
    {
        Connection c;
        c.setDatabase(m_file);
        c.execute(sql);
    }

    // Returns the first column of the first row as an int; because of the value() calls, an empty
    // result yields 0 instead of failing.
    int count(const QString& sql)
    {
        Connection c;
        c.setDatabase(m_file);
        Statement s(c, sql);
        return s.query().rows.value(0).value(0).toInt();
    }

    /// The stored NENDO row of a year, column name -> value; empty when the year has none.
    QVariantMap storedRow(int year)
    {
        Connection c;
        c.setDatabase(m_file);
        Statement s(c, "select * from NENDO where NENDO = :N");
        s.params().setValue("N", year);
        const ResultSet r = s.query();
        QVariantMap map;
        if (r.rows.isEmpty())
            return map;
        for (int i = 0; i < r.columns.size(); ++i)
            map[r.columns[i].name.trimmed()] = r.rows[0].value(i);
        return map;
    }

    // Reads the current record of the form's data set, which holds edits that have not been saved
    // yet.
    QVariant inMemory(TNendoMaintForm& form, const QString& field) { return form.ClientDataSet1->value(field); }

    // CurrentFiscalYear is set before the form is constructed, so the form opens on that year.
    std::unique_ptr<TNendoMaintForm> openForm(int year)
    {
        CurrentFiscalYear = year;
        auto form = std::make_unique<TNendoMaintForm>();
        form->show();
        // Waits until the window is active, so that focus checks and key clicks reach it; a
        // timeout only warns and the test goes on.
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("window not active");
        return form;
    }

    // Clicking NyuryokuBtn puts the form into edit state and loads the year's stored row, if there
    // is one (see controlsAndStates).
    std::unique_ptr<TNendoMaintForm> loadForm(int year)
    {
        auto form = openForm(year);
        form->NyuryokuBtn->click();
        return form;
    }

    // Types into a box as a user does, then leaves it with Enter (which stores the text).
    void type(DBEdit* box, const QString& keys)
    {
        // selectAll makes the typed keys replace whatever the box showed, including the mask text.
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, keys);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // Kanji cannot be produced with QTest::keyClicks, so this sends a QInputMethodEvent carrying a
    // commit string, as an input method does when composition ends; it only makes sense on boxes
    // that have input methods enabled.
    void typeJapanese(DBEdit* box, const QString& text)
    {
        box->setFocus();
        box->selectAll();
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(box, &e);
        QTest::keyClick(box, Qt::Key_Return);
    }

private Q_SLOTS:
    // Runs once, before the first test function.
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        m_program = std::make_unique<test::TempProgramFolder>();
        m_dialogs = std::make_unique<test::ScriptedDialogs>();
        m_module = std::make_unique<TDataModule1>();
        // Must equal the name used by useDatabase; copiedTextsAreCutToTheirColumns overrides it
        // for its own database.
        CurrentOrganizationName = "北町会";
    }

    void cleanup()
    {
        // Clears the modal hook that theMenuOpensTheWindow installs, and drops window tag 31,
        // which RegisterMasterWindows registers, so neither leaks into later tests.
        setModalHook({});
        TMenuForm::unregisterWindow(31);
        // Fails on any dialog that appeared without being expected, listing their texts.
        QVERIFY2(m_dialogs->unexpected().isEmpty(), qPrintable(m_dialogs->unexpected().join("|")));
        QCOMPARE(m_dialogs->unusedAnswers(), 0);
        // Resets in the reverse order of creation, so the data module is released before the
        // folder holding its database.
        m_module.reset();
        m_dialogs.reset();
        m_program.reset();
        ClearCurrentLogin();
    }

    // --- Pure date and text steps -----------------------------------------------------------

    void periodEnd_data()
    {
        // Rows show the rule: go one year forward from the first day, then back one day, with 29
        // February moving to 28 February first. So 20200229 gives 20210228, minus one day,
        // 20210227. Years below 1000 are zero-padded to eight digits.
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("April year") << 20230401 << "20240331";
        QTest::newRow("calendar year") << 20240101 << "20241231";
        QTest::newRow("29 February") << 20200229 << "20210227";
        QTest::newRow("ends on 29 February") << 20230301 << "20240229";
        QTest::newRow("ends on 28 February") << 20240301 << "20250228";
        QTest::newRow("early year keeps 8 digits") << 9990101 << "09991231";
    }

    void periodEnd()
    {
        QFETCH(int, first);
        QFETCH(QString, last);
        // PeriodEndFor takes the first day as an int in yyyymmdd form and returns the last day as
        // text.
        QCOMPARE(TNendoMaintForm::PeriodEndFor(first), last);
    }

    void dateLines_data()
    {
        // "full" picks FullDateLine over YearOnlyDateLine; westernYear is only passed to the
        // year-only form.
        QTest::addColumn<bool>("full");
        QTest::addColumn<int>("date");
        QTest::addColumn<int>("nengoKubun");
        QTest::addColumn<int>("westernYear");
        QTest::addColumn<QString>("line");
        // Era style (1) writes the era name followed by full-width numbers without leading zeros.
        // The year-only form leaves four blanks where the month and day go.
        QTest::newRow("year only, era") << false << 20230401 << 1 << 2023 << "令和 ５ 年    月    日";
        // 20190401 is still the last era year, while 20190501 is year 1 of the next era, so the
        // era is chosen from the full date, not the year alone.
        QTest::newRow("year only, last era year") << false << 20190401 << 1 << 2019 << "平成 ３１ 年    月    日";
        QTest::newRow("year only, first day of era") << false << 20190501 << 1 << 2019 << "令和 １ 年    月    日";
        // In western style the year-only line prints westernYear, not the year of the date, and a
        // blank takes the place of the era name.
        QTest::newRow("year only, western uses the given year")
            << false << 20180401 << 0 << 2019 << " ２０１９ 年    月    日";
        QTest::newRow("full, era") << true << 20240331 << 1 << 0 << "令和 ６ 年 ３ 月 ３１ 日";
        QTest::newRow("full, western") << true << 20240331 << 0 << 0 << " ２０２４ 年 ３ 月 ３１ 日";
        QTest::newRow("full, era year 10") << true << 20280331 << 1 << 0 << "令和 １０ 年 ３ 月 ３１ 日";
        QTest::newRow("full, no leading zeros") << true << 20241105 << 1 << 0 << "令和 ６ 年 １１ 月 ５ 日";
    }

    void dateLines()
    {
        QFETCH(bool, full);
        QFETCH(int, date);
        QFETCH(int, nengoKubun);
        QFETCH(int, westernYear);
        QFETCH(QString, line);
        QCOMPARE(full ? TNendoMaintForm::FullDateLine(date, nengoKubun)
                      : TNendoMaintForm::YearOnlyDateLine(date, nengoKubun, westernYear),
            line);
    }

    void renewYearLabel_data()
    {
        // RenewYearLabel(year, text, nengoKubun, kisyubi) raises the year named in a label by one,
        // but only when the text names that year in the chosen style and 年 follows, possibly after
        // blanks.
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("nengoKubun");
        QTest::addColumn<QString>("kisyubi");
        QTest::addColumn<QString>("result");

        // Worked example: year 2018 in era style, with the new first day on 0401, is written as
        // 平成３０. That matches the text, so it becomes the next year, 2019, written for 20190401 as
        // 平成３１.
        QTest::newRow("era") << 2018 << "平成３０年度予算" << 1 << "20190401"
                             << "平成３１年度予算";
        QTest::newRow("era changes") << 2019 << "平成３１年度予算" << 1 << "20200401"
                                     << "令和２年度予算";
        QTest::newRow("era, no 年") << 2018 << "平成３０度予算" << 1 << "20190401"
                                    << "平成３０度予算";
        QTest::newRow("era, another year") << 2018 << "平成２９年度予算" << 1 << "20190401"
                                           << "平成２９年度予算";
        QTest::newRow("era, another era") << 2023 << "平成５年度予算" << 1 << "20240401"
                                          << "平成５年度予算";
        // Blanks between the era name and the number are dropped, blanks between the number and 年
        // are kept, and the new number is always written in full-width digits.
        QTest::newRow("era, blanks before 年 stay") << 2023 << "令和　５　年度" << 1 << "20240401"
                                                    << "令和６　年度";
        QTest::newRow("era, half-width digits and blanks") << 2023 << "上記の通り令和5 年度の予算" << 1 << "20240401"
                                                           << "上記の通り令和６ 年度の予算";
        // Only the first number in the text is examined; here it is followed by 回, so nothing
        // changes even though a matching year comes later.
        QTest::newRow("era, year digit met before the era") << 2023 << "第５回 令和５年度" << 1 << "20240401"
                                                            << "第５回 令和５年度";
        QTest::newRow("era, other text between") << 2023 << "令和の５年度" << 1 << "20240401"
                                                 << "令和の５年度";
        QTest::newRow("era, only the first year is advanced") << 2023 << "令和５年度と令和５年" << 1 << "20240401"
                                                              << "令和６年度と令和５年";
        // The month and day of the new first day choose the era of the previous year.
        QTest::newRow("era, May start") << 2019 << "令和１年度" << 1 << "20200501"
                                        << "令和２年度";
        // With no first day, year 2019 is read as of 1 January, which falls in the earlier era, so
        // 令和１ does not match and the text stays as it is.
        QTest::newRow("era, no first day counts as 1 January") << 2019 << "令和１年度" << 1 << ""
                                                               << "令和１年度";
        // A first day that cannot be read, or whose month and day fall below 0101, is treated the
        // same as 1 January. Here 平成３１ does match and advances into the new era.
        QTest::newRow("era, unreadable first day") << 2019 << "平成３１年度" << 1 << "2020ab"
                                                   << "令和２年度";
        QTest::newRow("era, first day below 0101") << 2019 << "平成３１年度" << 1 << "20200010"
                                                   << "令和２年度";
        // Any style other than 0 behaves as era style in these rows.
        QTest::newRow("era 2") << 2023 << "令和５年度" << 2 << "20240401"
                               << "令和６年度";

        // Western style matches the four-digit year, in either width, and writes the result in
        // full-width digits.
        QTest::newRow("western") << 2023 << "２０２３年度予算" << 0 << "20240401"
                                 << "２０２４年度予算";
        QTest::newRow("western, half-width") << 2023 << "2023年度予算" << 0 << "20240401"
                                             << "２０２４年度予算";
        QTest::newRow("western, blanks before 年 stay") << 2023 << "２０２３　年度" << 0 << "20240401"
                                                        << "２０２４　年度";
        QTest::newRow("western, 年 first") << 2023 << "年度２０２３" << 0 << "20240401"
                                           << "年度２０２３";
        QTest::newRow("western, other year") << 2023 << "２０２２年度" << 0 << "20240401"
                                             << "２０２２年度";
        QTest::newRow("western, text between") << 2023 << "２０２３度年" << 0 << "20240401"
                                               << "２０２３度年";
        QTest::newRow("western, no 年") << 2023 << "２０２３度" << 0 << "20240401"
                                        << "２０２３度";
        // In western style an era-written year is not recognized, so the text is left alone.
        QTest::newRow("western, era text") << 2023 << "令和５年度" << 0 << "20240401"
                                           << "令和５年度";
        // A voiced half-width kana is one character in the full-width form: the replacement must
        // still land on the year in the original text.
        QTest::newRow("half-width kana before the year") << 2023 << "ｶﾞｯｺｳ 2023年度" << 0 << "20240401"
                                                         << "ｶﾞｯｺｳ ２０２４年度";
        QTest::newRow("half-width kana before the era") << 2023 << "ﾊﾞｻﾞｰ令和5年" << 1 << "20240401"
                                                        << "ﾊﾞｻﾞｰ令和６年";
        // Empty text stays empty.
        QTest::newRow("empty") << 2023 << "" << 1 << "20240401"
                               << "";
    }

    void renewYearLabel()
    {
        QFETCH(int, year);
        QFETCH(QString, text);
        QFETCH(int, nengoKubun);
        QFETCH(QString, kisyubi);
        QFETCH(QString, result);
        QCOMPARE(TNendoMaintForm::RenewYearLabel(year, text, nengoKubun, kisyubi), result);
    }

    // --- The window -------------------------------------------------------------------------

    void controlsAndStates()
    {
        // The sample database holds a 2025 row; before 入力 is clicked the form shows nothing, and
        // import and the option group are disabled.
        useDatabase(test::sampleDatabase());
        auto form = openForm(2025);
        QCOMPARE(form->windowTitle(), QStringLiteral("年度別基礎データ設定"));
        QVERIFY(!form->InportBtn->isEnabled());
        QVERIFY(!form->GroupBox1->isEnabled());
        // KISYUBI shows only its mask separators while no year is loaded, so the slashes are
        // removed before checking that it is blank.
        QVERIFY(form->KISYUBI->text().remove('/').trimmed().isEmpty());

        // Every box can be found by its label.
        QStringList unlabelled;
        const auto labels = form->findChildren<QLabel*>();
        // A box counts as labelled if some QLabel has it as buddy, or if the box has an accessible
        // name.
        for (DBEdit* box : form->findChildren<DBEdit*>()) {
            const bool hasBuddy
                = std::any_of(labels.begin(), labels.end(), [box](QLabel* l) { return l->buddy() == box; });
            if (!hasBuddy && box->accessibleName().isEmpty())
                unlabelled << box->objectName();
        }
        QVERIFY2(unlabelled.isEmpty(), qPrintable(unlabelled.join(",")));
        // Date, number and phone boxes turn input methods off, so digits never go through
        // composition; the name and address boxes keep them on.
        for (DBEdit* box : { form->KI, form->KISYUBI, form->KIMATSUBI, form->YUBIN, form->TEL, form->FAX })
            QVERIFY2(!box->testAttribute(Qt::WA_InputMethodEnabled), qPrintable(box->objectName()));
        for (DBEdit* box : { form->JYUSYO, form->DAIHYOSYA, form->KANSA2 })
            QVERIFY2(box->testAttribute(Qt::WA_InputMethodEnabled), qPrintable(box->objectName()));

        // After 入力 the stored row is shown through the boxes' masks and formats, and focus starts
        // on KI.
        form->NyuryokuBtn->click();
        QVERIFY(form->isEditState());
        QVERIFY(form->InportBtn->isEnabled());
        QVERIFY(form->DeleteBtn->isEnabled());
        QCOMPARE(form->KISYUBI->text(), QStringLiteral("2025/04/01"));
        QCOMPARE(form->KIMATSUBI->text(), QStringLiteral("2026/03/31"));
        QCOMPARE(form->KI->text(), QStringLiteral("39"));
        QCOMPARE(form->YUBIN->text(), QStringLiteral("123-4567"));
        QCOMPARE(form->DAIHYOSYA->text(), QStringLiteral("山田　太郎"));
        QCOMPARE(form->DBRadioGroup1->buttons()->checkedButton()->text(), QStringLiteral("和暦で表示"));
        QCOMPARE(QApplication::focusWidget(), form->KI);

        // Enter walks the boxes in this order.
        QStringList order;
        // nextFocusableAfter gives the next widget that Enter moves to. A radio button is recorded
        // under its group's name, and the walk ends when it wraps back to a name already seen or
        // returns null.
        for (QWidget* w = form->KI; w; w = form->nextFocusableAfter(w)) {
            const QString name = qobject_cast<QRadioButton*>(w) ? w->parentWidget()->objectName() : w->objectName();
            if (!order.isEmpty() && order.last() == name)
                continue; // the other button of the radio group
            if (order.contains(name))
                break;
            order << name;
        }
        QCOMPARE(order,
            QStringList({ "KI", "KISYUBI", "KIMATSUBI", "YUBIN", "JYUSYO", "TEL", "FAX", "YAKUSYOKU", "DAIHYOSYA",
                "KAIKEI_YAKUSYOKU", "KAIKEI1", "KAIKEI2", "KANSA_YAKUSYOKU", "KANSA1", "KANSA2", "DBRadioGroup1",
                "InportBtn" }));

        // Cancel leaves edit state without asking anything, as the empty dialog list shows.
        form->CancelBtn->click();
        QVERIFY(!form->isEditState());
        QVERIFY(!form->InportBtn->isEnabled());
        QVERIFY(m_dialogs->shown().isEmpty());
    }

    void typingTheFirstDayFillsTheLastDay()
    {
        // The template database has no 2024 row, so delete is disabled and the data set stays
        // empty until a value is entered.
        useDatabase(test::templateDatabase());
        auto form = loadForm(2024);
        QVERIFY(form->isEditState());
        QVERIFY(!form->DeleteBtn->isEnabled());
        QCOMPARE(form->ClientDataSet1->recordCount(), 0); // no row until the user types

        // Leaving KISYUBI with Enter creates the row and fills the last day using the PeriodEndFor
        // rule.
        type(form->KISYUBI, "20240101");
        QCOMPARE(inMemory(*form, "KISYUBI").toString(), QStringLiteral("20240101"));
        QCOMPARE(form->KIMATSUBI->text(), QStringLiteral("2024/12/31"));

        // A corrected last day survives typing the same first day again.
        type(form->KIMATSUBI, "20241130");
        type(form->KISYUBI, "20240101");
        QCOMPARE(inMemory(*form, "KIMATSUBI").toString(), QStringLiteral("20241130"));

        // The first day changed, so the last day is worked out again: 20200229 gives 20210227.
        type(form->KISYUBI, "20200229");
        QCOMPARE(inMemory(*form, "KIMATSUBI").toString(), QStringLiteral("20210227"));

        // An incomplete first day is stored as typed and leaves the last day alone.
        type(form->KISYUBI, "202004");
        QCOMPARE(inMemory(*form, "KISYUBI").toString(), QStringLiteral("202004"));
        QCOMPARE(inMemory(*form, "KIMATSUBI").toString(), QStringLiteral("20210227"));
        type(form->KISYUBI, "20200401");
        QCOMPARE(inMemory(*form, "KIMATSUBI").toString(), QStringLiteral("20210331"));

        typeJapanese(form->DAIHYOSYA, "山田　太郎");
        // A cleared postal code holds nothing, not its hyphen.
        type(form->YUBIN, "7654321");
        QCOMPARE(inMemory(*form, "YUBIN").toString(), QStringLiteral("765-4321"));
        form->YUBIN->setFocus();
        form->YUBIN->selectAll();
        // Backspace over the selected text clears the box; the check below shows the field becomes
        // null, not just the mask hyphen.
        QTest::keyClick(form->YUBIN, Qt::Key_Backspace);
        QTest::keyClick(form->YUBIN, Qt::Key_Return);
        QVERIFY(isNull(inMemory(*form, "YUBIN")));
        type(form->YUBIN, "1234567");
        form->SaveBtn->click();
        QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->texts().join("|")));
        QVERIFY(!form->isEditState());

        const QVariantMap row = storedRow(2024);
        QCOMPARE(row.value("KISYUBI").toString(), QStringLiteral("20200401"));
        QCOMPARE(row.value("KIMATSUBI").toString(), QStringLiteral("20210331"));
        QCOMPARE(row.value("DAIHYOSYA").toString(), QStringLiteral("山田　太郎"));
        QCOMPARE(row.value("YUBIN").toString(), QStringLiteral("123-4567"));
        // Defaults of a new row.
        QCOMPARE(row.value("DANTAIMEI").toString(), QStringLiteral("北町会"));
        QCOMPARE(row.value("NENGO_KUBUN").toInt(), 1);
        QCOMPARE(row.value("YOSAN_ZERO_PRINT").toInt(), 1);
        QCOMPARE(row.value("KESSAN_ZERO_PRINT").toInt(), 1);
        QVERIFY(isNull(row.value("KI")));
        QVERIFY(isNull(row.value("KESSAN_SYOMEI_KUBUN1")));
        // No budget yet: the budget statement takes the officers.
        QCOMPARE(row.value("YOSAN_DAIHYOSYA").toString(), QStringLiteral("山田　太郎"));
        QVERIFY(isNull(row.value("YOSAN_KAIKEI1")));
    }

    void choosingTheYearStyleStartsTheRow()
    {
        useDatabase(test::templateDatabase());
        auto form = loadForm(2024);
        // Button 0 is the western choice. Clicking it on a year without a row starts an insert
        // carrying NENDO and the defaults, the same as typing into a box does.
        form->DBRadioGroup1->buttons()->button(0)->click();
        QCOMPARE(form->ClientDataSet1->state(), DataSet::State::Insert);
        QCOMPARE(inMemory(*form, "NENGO_KUBUN").toInt(), 0);
        QCOMPARE(inMemory(*form, "NENDO").toInt(), 2024);
        QCOMPARE(inMemory(*form, "YOSAN_ZERO_PRINT").toInt(), 1);
        // The period number is refused out of its range.
        QVERIFY_THROWS_EXCEPTION(TsubomiError, form->ClientDataSet1->setText("KI", "-1"));
        form->ClientDataSet1->setText("KI", "99");
        QCOMPARE(inMemory(*form, "KI").toInt(), 99);
    }

    void savingChecksTheDates_data()
    {
        // When "touch" is set, the dates and a name are written into the data set before saving;
        // otherwise the empty new year is saved as it is.
        QTest::addColumn<bool>("touch");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // Checks run in this order: first day present, first day a real eight-digit date, last day
        // present, last day a real date, then first day strictly before last day. Focus goes to
        // the box named in the last column.
        QTest::newRow("untouched new year") << false << ""
                                            << ""
                                            << "期首日付を入力してください。"
                                            << "KISYUBI";
        QTest::newRow("no first day") << true << ""
                                      << "20240331"
                                      << "期首日付を入力してください。"
                                      << "KISYUBI";
        QTest::newRow("invalid first day") << true << "20230230"
                                           << "20240331"
                                           << "期首日付が正しくありません。"
                                           << "KISYUBI";
        QTest::newRow("short first day") << true << "2023041"
                                         << "20240331"
                                         << "期首日付が正しくありません。"
                                         << "KISYUBI";
        QTest::newRow("no last day") << true << "20230401"
                                     << ""
                                     << "期末日付を入力してください。"
                                     << "KIMATSUBI";
        QTest::newRow("invalid last day") << true << "20230401"
                                          << "20240431"
                                          << "期末日付が正しくありません。"
                                          << "KIMATSUBI";
        QTest::newRow("last day = first day") << true << "20230401"
                                              << "20230401"
                                              << "期首日付と期末日付の関係が正しくありません。"
                                              << "KISYUBI";
        QTest::newRow("last day before first day") << true << "20230401"
                                                   << "20230331"
                                                   << "期首日付と期末日付の関係が正しくありません。"
                                                   << "KISYUBI";
    }

    void savingChecksTheDates()
    {
        QFETCH(bool, touch);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        useDatabase(test::templateDatabase());
        auto form = loadForm(2023);
        // Values are written straight into the data set instead of being typed, so these dates do
        // not go through the boxes.
        ClientDataSet& cds = *form->ClientDataSet1;
        if (touch) {
            cds.edit();
            cds.setValue("KISYUBI", first.isEmpty() ? QVariant() : QVariant(first));
            cds.setValue("KIMATSUBI", last.isEmpty() ? QVariant() : QVariant(last));
            cds.setValue("DAIHYOSYA", "山田　太郎");
        }
        form->SaveBtn->click();
        QCOMPARE(m_dialogs->texts(), QStringList { message });
        QCOMPARE(m_dialogs->shown().first().kind, QStringLiteral("error"));
        QVERIFY(form->isEditState());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // A refused save writes nothing to the database, and the form stays in edit state for
        // correction.
        QVERIFY(storedRow(2023).isEmpty());

        // The row stays in memory; once the dates are right, saving writes it.
        m_dialogs->clear();
        cds.edit();
        cds.setText("KISYUBI", "20230401");
        cds.setValue("KIMATSUBI", "20240331");
        form->SaveBtn->click();
        QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->texts().join("|")));
        const QVariantMap row = storedRow(2023);
        QCOMPARE(row.value("KIMATSUBI").toString(), QStringLiteral("20240331"));
        // DAIHYOSYA was only set when "touch" is set, so the untouched case saves it as NULL.
        QCOMPARE(shown(row.value("DAIHYOSYA")), touch ? QStringLiteral("山田　太郎") : QStringLiteral("<null>"));
    }

    void budgetOfficersFollowUntilABudgetExists_data()
    {
        QTest::addColumn<bool>("budget");
        QTest::newRow("year with a budget") << true;
        QTest::newRow("year without a budget") << false;
    }

    void budgetOfficersFollowUntilABudgetExists()
    {
        // The sample database has budget lines for 2025; deleting them shows the case where no
        // budget exists.
        QFETCH(bool, budget);
        useDatabase(test::sampleDatabase());
        if (!budget)
            exec("delete from YOSAN where NENDO = 2025");
        auto form = loadForm(2025);
        typeJapanese(form->DAIHYOSYA, "木村　一");
        typeJapanese(form->KAIKEI2, "吉田　二郎");
        form->SaveBtn->click();
        QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->texts().join("|")));

        const QVariantMap row = storedRow(2025);
        QCOMPARE(row.value("DAIHYOSYA").toString(), QStringLiteral("木村　一"));
        QCOMPARE(row.value("KAIKEI2").toString(), QStringLiteral("吉田　二郎"));
        const QStringList officers = { "YAKUSYOKU", "DAIHYOSYA", "KAIKEI_YAKUSYOKU", "KAIKEI1", "KAIKEI2" };
        // Officer values stored in the sample 2025 row, which the YOSAN_ columns keep while a
        // budget exists; without a budget they follow the newly saved officers.
        const QStringList before = { "会長", "山田　太郎", "会計", "佐藤　花子", "鈴木　一郎" };
        for (int i = 0; i < officers.size(); ++i) {
            const QString expected = budget ? before[i] : row.value(officers[i]).toString();
            QCOMPARE(row.value("YOSAN_" + officers[i]).toString(), expected);
        }
    }

    void copyIntoANewYear()
    {
        useDatabase(test::sampleDatabase());
        // Columns of the previous year that must be copied as they are, or must not be read.
        exec("update NENDO set YOSANSYO_SYOKICHI = 'A4横', KESSAN_SYOMEI_KUBUN2 = 0, FAX = '0123-45-0000',"
             " YOSAN_YAKUSYOKU = '旧会長', YOSAN_BIKOU = '前年の備考', KESSAN_BIKOU = '前年の決算備考' where NENDO = "
             "2026");
        auto form = loadForm(2027);
        // SinkiFlag is set because 2027 has no stored row.
        QVERIFY(form->SinkiFlag);
        // Import fills the data set from 2026 without writing anything. It leaves the set in
        // Browse state, focus on KI, and delete still disabled.
        form->InportBtn->click();
        QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->texts().join("|")));
        QCOMPARE(QApplication::focusWidget(), form->KI);
        QCOMPARE(form->ClientDataSet1->state(), DataSet::State::Browse);
        QCOMPARE(form->KISYUBI->text(), QStringLiteral("2027/04/01"));
        QVERIFY(!form->DeleteBtn->isEnabled());
        QVERIFY(storedRow(2027).isEmpty()); // nothing written before 保存

        form->SaveBtn->click();
        QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->texts().join("|")));
        // KI is 2026's 40 plus one. KISYUBI is the day after 2026's last day, and KIMATSUBI
        // follows from the PeriodEndFor rule. DANTAIMEI comes from the previous row, the two
        // SYOMEI columns from the current organization name, and the YOSAN_ officers from the
        // copied officers.
        const QVariantMap expected = {
            { "NENDO", 2027 },
            { "KI", 41 },
            { "KISYUBI", "20270401" },
            { "KIMATSUBI", "20280331" },
            { "DANTAIMEI", "○○○○自治会" },
            { "YAKUSYOKU", "会長" },
            { "DAIHYOSYA", "伊藤　誠" },
            { "YUBIN", "123-4567" },
            { "JYUSYO", "緑川市さくら町二丁目３番１号" },
            { "TEL", "0123-45-6789" },
            { "FAX", "0123-45-0000" },
            { "KAIKEI_YAKUSYOKU", "会計" },
            { "KAIKEI1", "渡辺　美咲" },
            { "KAIKEI2", "鈴木　一郎" },
            { "KANSA_YAKUSYOKU", "会計監査" },
            { "KANSA1", "中村　修" },
            { "KANSA2", "小林　由美" },
            { "NENGO_KUBUN", 1 },
            { "YOSAN_COMMENT", "上記の通り令和９年度の収支予算を提案します。" },
            { "YOSAN_HIZUKE", "令和 ９ 年    月    日" },
            { "YOSAN_SYOMEI", "北町会" },
            { "YOSAN_COMMENT_KUBUN", 1 },
            { "KESSAN_COMMENT", QVariant() },
            { "KESSAN_HIZUKE", "令和 １０ 年 ３ 月 ３１ 日" },
            { "KESSAN_SYOMEI", "北町会" },
            { "KESSAN_SYOMEI_KUBUN1", QVariant() },
            { "KESSAN_SYOMEI_KUBUN2", 0 },
            { "KESSAN_SYOMEI_KUBUN3", QVariant() },
            { "KANSA_COMMENT", QVariant() },
            { "KANSA_HIZUKE", "令和 １０ 年    月    日" },
            { "KANSA_SYOMEI_KUBUN1", QVariant() },
            { "KANSA_SYOMEI_KUBUN2", QVariant() },
            { "YOSAN_BIKOU", QVariant() },
            { "KESSAN_BIKOU", QVariant() },
            { "YOSANSYO_SYOKICHI", "A4横" },
            { "KESSANSYO_SYOKICHI", QVariant() },
            { "YOSAN_YAKUSYOKU", "会長" },
            { "YOSAN_DAIHYOSYA", "伊藤　誠" },
            { "YOSAN_KAIKEI_YAKUSYOKU", "会計" },
            { "YOSAN_KAIKEI1", "渡辺　美咲" },
            { "YOSAN_KAIKEI2", "鈴木　一郎" },
            { "YOSAN_ZERO_PRINT", 1 },
            { "KESSAN_ZERO_PRINT", 1 },
        };
        const QVariantMap row = storedRow(2027);
        // Comparing the key lists first makes the test fail on any NENDO column not listed here.
        QCOMPARE(row.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(it.key() + "=" + shown(row.value(it.key())), it.key() + "=" + shown(it.value()));
    }

    void copyIntoAnExistingYearKeepsItsRemarks()
    {
        useDatabase(test::sampleDatabase());
        // Remarks are placed on the 2026 row, the row that the copy from 2025 will overwrite.
        exec("update NENDO set YOSAN_BIKOU = '今年の予算備考', KESSAN_BIKOU = '今年の決算備考' where NENDO = 2026");

        // Cancelling drops the copy.
        {
            auto form = loadForm(2026);
            form->InportBtn->click();
            QCOMPARE(inMemory(*form, "DAIHYOSYA").toString(), QStringLiteral("山田　太郎"));
            form->CancelBtn->click();
            // The stored 2026 row still has its own officer, so canceling discarded the imported
            // values.
            QCOMPARE(storedRow(2026).value("DAIHYOSYA").toString(), QStringLiteral("伊藤　誠"));
        }

        auto form = loadForm(2026);
        form->InportBtn->click();
        form->SaveBtn->click();
        QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->texts().join("|")));
        const QVariantMap row = storedRow(2026);
        // Officers and KI come from 2025 (39 plus one). The BIKOU columns keep this year's stored
        // text, and the row count stays at 3 because the existing row is updated in place.
        QCOMPARE(row.value("KI").toInt(), 40);
        QCOMPARE(row.value("DAIHYOSYA").toString(), QStringLiteral("山田　太郎"));
        QCOMPARE(row.value("KAIKEI1").toString(), QStringLiteral("佐藤　花子"));
        QCOMPARE(row.value("YOSAN_DAIHYOSYA").toString(), QStringLiteral("山田　太郎"));
        QCOMPARE(
            row.value("KESSAN_COMMENT").toString(), QStringLiteral("上記の通り令和８年度の収支決算を報告します。"));
        QCOMPARE(row.value("YOSAN_BIKOU").toString(), QStringLiteral("今年の予算備考"));
        QCOMPARE(row.value("KESSAN_BIKOU").toString(), QStringLiteral("今年の決算備考"));
        QCOMPARE(row.value("KANSA_COMMENT").toString(),
            QStringLiteral("会計監査の結果、上記の通り相違ないことを報告します。"));
        QCOMPARE(count("select count(*) from NENDO"), 3);
    }

    void copyAdvancesTextsAndDateLines_data()
    {
        // "null" in any string column is inserted as bare SQL text, so it becomes NULL in the
        // previous year's row.
        QTest::addColumn<QString>("style"); // NENGO_KUBUN of the previous year, "null" for none
        QTest::addColumn<QString>("previousEnd");
        QTest::addColumn<QString>("previousKi");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("ki");
        QTest::addColumn<QString>("firstDay");
        QTest::addColumn<QString>("newComment");
        QTest::addColumn<QString>("yosanHizuke");
        QTest::addColumn<QString>("kessanHizuke");
        QTest::addColumn<QString>("kansaHizuke");

        // Worked row: 2018 ended on 20190331, so the new first day is 20190401, which falls in the
        // old era's year 31. The settlement line uses the last day, 20200331, which falls in the
        // new era's year 2.
        QTest::newRow("era, year before the new era") << "1"
                                                      << "20190331"
                                                      << "5"
                                                      << "平成３０年度予算"
                                                      << "6"
                                                      << "20190401"
                                                      << "平成３１年度予算"
                                                      << "平成 ３１ 年    月    日"
                                                      << "令和 ２ 年 ３ 月 ３１ 日"
                                                      << "令和 ２ 年    月    日";
        QTest::newRow("era, comment without 年") << "1"
                                                 << "20190331"
                                                 << "null"
                                                 << "平成３０度予算"
                                                 << "null"
                                                 << "20190401"
                                                 << "平成３０度予算"
                                                 << "平成 ３１ 年    月    日"
                                                 << "令和 ２ 年 ３ 月 ３１ 日"
                                                 << "令和 ２ 年    月    日";
        QTest::newRow("era, comment of another year") << "1"
                                                      << "20190331"
                                                      << "0"
                                                      << "平成２９年度予算"
                                                      << "1"
                                                      << "20190401"
                                                      << "平成２９年度予算"
                                                      << "平成 ３１ 年    月    日"
                                                      << "令和 ２ 年 ３ 月 ３１ 日"
                                                      << "令和 ２ 年    月    日";
        // A year named by its last day's year: the budget's date line shows the fiscal year, the
        // audit's the year of its own date.
        QTest::newRow("western") << "0"
                                 << "20180331"
                                 << "5"
                                 << "2018年度予算"
                                 << "6"
                                 << "20180401"
                                 << "２０１９年度予算"
                                 << " ２０１９ 年    月    日"
                                 << " ２０１９ 年 ３ 月 ３１ 日"
                                 << " ２０１９ 年    月    日";
        QTest::newRow("no style counts as western") << "null"
                                                    << "20190331"
                                                    << "5"
                                                    << "２０１８年度予算"
                                                    << "6"
                                                    << "20190401"
                                                    << "２０１９年度予算"
                                                    << " ２０１９ 年    月    日"
                                                    << " ２０２０ 年 ３ 月 ３１ 日"
                                                    << " ２０２０ 年    月    日";
        QTest::newRow("calendar year") << "1"
                                       << "20231231"
                                       << "5"
                                       << "令和５年予算"
                                       << "6"
                                       << "20240101"
                                       << "令和６年予算"
                                       << "令和 ６ 年    月    日"
                                       << "令和 ６ 年 １２ 月 ３１ 日"
                                       << "令和 ７ 年    月    日";
    }

    void copyAdvancesTextsAndDateLines()
    {
        QFETCH(QString, style);
        QFETCH(QString, previousEnd);
        QFETCH(QString, previousKi);
        QFETCH(QString, comment);
        QFETCH(QString, ki);
        QFETCH(QString, firstDay);
        QFETCH(QString, newComment);
        QFETCH(QString, yosanHizuke);
        QFETCH(QString, kessanHizuke);
        QFETCH(QString, kansaHizuke);
        useDatabase(test::templateDatabase());
        // Only the calendar-year row ends on 31 December; every other row's previous year is 2018.
        const int previousYear = previousEnd.endsWith("1231") ? 2023 : 2018;
        // KISYUBI is stored as zeros, so every date the copy derives must come from KIMATSUBI. The
        // comment fills both YOSAN_COMMENT and KANSA_COMMENT, since the second arg call replaces
        // every %5.
        exec(QString("insert into NENDO (NENDO, KI, KISYUBI, KIMATSUBI, NENGO_KUBUN, YOSAN_COMMENT, KANSA_COMMENT)"
                     " values (%1, %2, '00000000', '%3', %4, '%5', '%5')")
                 .arg(previousYear)
                 .arg(previousKi, previousEnd, style, comment));

        auto form = loadForm(previousYear + 1);
        form->InportBtn->click();
        QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->texts().join("|")));
        // KI goes up by one (5 to 6, 0 to 1), and a null KI stays null.
        QCOMPARE(shown(inMemory(*form, "KI")), ki == "null" ? QStringLiteral("<null>") : ki);
        QCOMPARE(inMemory(*form, "KISYUBI").toString(), firstDay);
        QCOMPARE(inMemory(*form, "YOSAN_COMMENT").toString(), newComment);
        QCOMPARE(inMemory(*form, "KANSA_COMMENT").toString(), newComment);
        // KESSAN_COMMENT is left null when copying from a previous year that has no settlement
        // comment.
        QVERIFY(isNull(inMemory(*form, "KESSAN_COMMENT")));
        QCOMPARE(inMemory(*form, "YOSAN_HIZUKE").toString(), yosanHizuke);
        QCOMPARE(inMemory(*form, "KESSAN_HIZUKE").toString(), kessanHizuke);
        QCOMPARE(inMemory(*form, "KANSA_HIZUKE").toString(), kansaHizuke);
        // A null style is copied as null, although the date lines are still written in western
        // form.
        QCOMPARE(shown(inMemory(*form, "NENGO_KUBUN")), style == "null" ? QStringLiteral("<null>") : style);
    }

    void copiedTextsAreCutToTheirColumns()
    {
        // An organization name longer than the signature columns, a comment that grows by a digit.
        const QString name = QString(28, QChar(u'東')) + "町内会";
        // The organization name differs from the one used elsewhere, so the database and
        // connection string are made here instead of through useDatabase.
        m_file = test::makeOrganizationDatabase(m_program->path() + "DB", name, test::templateDatabase());
        WriteConnectionString(name, m_file);
        CurrentOrganizationName = name;
        // 5 + 55 = 60 characters. Advancing ９ to １０ adds one, so the last character has to be cut:
        // 6 + 54 = 60 are saved.
        const QString comment = "令和９年度" + QString(55, QChar(u'予'));
        exec("insert into NENDO (NENDO, KIMATSUBI, NENGO_KUBUN, YOSAN_COMMENT) values (2027, '20280331', 1, '" + comment
            + "')");

        auto form = loadForm(2028);
        form->InportBtn->click();
        form->SaveBtn->click();
        QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->texts().join("|")));
        const QVariantMap row = storedRow(2028);
        QCOMPARE(row.value("YOSAN_SYOMEI").toString(), name.left(30));
        QCOMPARE(row.value("KESSAN_SYOMEI").toString(), name.left(30));
        QCOMPARE(row.value("YOSAN_COMMENT").toString(), QString("令和１０年度" + QString(54, QChar(u'予'))));
    }

    void copyWithoutAPreviousYear_data()
    {
        // 2030 has no row and 2029 has none either; 2024 has a row, but 2023 has none.
        QTest::addColumn<int>("year");
        QTest::newRow("new year") << 2030;
        QTest::newRow("year with a row") << 2024;
    }

    void copyWithoutAPreviousYear()
    {
        QFETCH(int, year);
        useDatabase(test::sampleDatabase());
        auto form = loadForm(year);
        const int rows = form->ClientDataSet1->recordCount();
        const QVariant daihyosya = inMemory(*form, "DAIHYOSYA");
        // Focus starts elsewhere, to show that the failed import moves it to KI.
        form->KIMATSUBI->setFocus();
        form->InportBtn->click();
        QCOMPARE(m_dialogs->texts(), QStringList { "前年度データは登録されていません。" });
        QCOMPARE(m_dialogs->shown().first().kind, QStringLiteral("error"));
        // A failed import leaves the record count, the state and the values unchanged, and the
        // form stays in edit state.
        QCOMPARE(form->ClientDataSet1->recordCount(), rows);
        QCOMPARE(form->ClientDataSet1->state(), DataSet::State::Browse);
        QCOMPARE(shown(inMemory(*form, "DAIHYOSYA")), shown(daihyosya));
        QCOMPARE(QApplication::focusWidget(), form->KI);
        QVERIFY(form->isEditState());
    }

    void deleteRemovesOnlyTheYearsRow()
    {
        useDatabase(test::sampleDatabase());
        // The budget lines are counted first, to show that deleting the year leaves them alone.
        const int budgetLines = count("select count(*) from YOSAN where NENDO = 2026");
        auto form = loadForm(2026);
        // Answering No keeps the row and leaves the form editable.
        m_dialogs->expectDialog(DialogButton::No);
        form->DeleteBtn->click();
        QVERIFY(form->isEditState());
        QVERIFY(!storedRow(2026).isEmpty());

        // Answering Yes removes only 2026's NENDO row and ends edit state; both prompts carry the
        // same text, trailing blank included.
        m_dialogs->expectDialog(DialogButton::Yes);
        form->DeleteBtn->click();
        QVERIFY(!form->isEditState());
        QVERIFY(!form->InportBtn->isEnabled());
        QVERIFY(storedRow(2026).isEmpty());
        QCOMPARE(count("select count(*) from NENDO"), 2);
        QCOMPARE(count("select count(*) from YOSAN where NENDO = 2026"), budgetLines);
        QCOMPARE(m_dialogs->texts(),
            QStringList(
                { "表示中のデータを削除してもよろしいですか? ", "表示中のデータを削除してもよろしいですか? " }));
    }

    void theMenuOpensTheWindow()
    {
        useDatabase(test::templateDatabase());
        // Registers the master windows with the menu, including tag 31, which cleanup removes
        // again.
        RegisterMasterWindows();
        QString opened;
        // The hook takes the place of running a modal dialog. It records the title when the dialog
        // is a TNendoMaintForm and returns Rejected, so the test never blocks.
        setModalHook([&](QDialog& d) {
            if (qobject_cast<TNendoMaintForm*>(&d))
                opened = d.windowTitle();
            return int(QDialog::Rejected);
        });
        TMenuForm menu;
        menu.show();
        menu.buttonForTag(31)->click();
        QCOMPARE(opened, QStringLiteral("年度別基礎データ設定"));
    }
};

// Creates the application object and runs every private slot; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestNendoMaint)
#include "tst_nendomaint.moc"
