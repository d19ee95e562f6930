/*
 * Qt Test cases drive the interim settlement entry form, TCyukanKessanNyuryokuForm, against a
 * fresh organization database fixture for each test. The helpers read and write the fixture file
 * through their own connections, outside the form. open() sets the fiscal year, types the closing
 * date as a user would and presses enter. Each test then checks the edit state, the dialog texts,
 * the loaded lines and the rows that were saved. cleanup clears the statement hook and fails the
 * test on any dialog that no test expected.
 */
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/KyotsuUnit.h"
#include "statements/CyukanKessanNyuryokuForm.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QtTest>

using namespace tsubomi;

class TestCyukanKessanNyuryoku : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::OrganizationFixture> m_fx;

    // Each call opens its own "Check" connection on the fixture file and returns every row, so the
    // tests see only what has reached the database.
    QVector<Row> rows(const QString& sql)
    {
        Connection c(QStringLiteral("Check"));
        c.setDatabase(m_fx->file);
        Statement s(c, sql);
        return s.query().rows;
    }
    // QVector::value gives a default Row when the query returns no rows, instead of failing on
    // index 0.
    qint64 scalar(const QString& sql) { return rows(sql).value(0).value(0).toLongLong(); }
    // Each row becomes its cells joined by "|", with SQL null written as "null", so a result can
    // be compared to a literal such as "20260930|simple|null|40".
    QStringList table(const QString& sql)
    {
        QStringList out;
        for (const Row& r : rows(sql)) {
            QStringList cells;
            for (const QVariant& v : r)
                cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Runs the statements in order on a separate "Setup" connection, to seed or change the fixture
    // before or while the form is open.
    void exec(const QStringList& statements)
    {
        Connection c(QStringLiteral("Setup"));
        c.setDatabase(m_fx->file);
        for (const QString& sql : statements)
            c.execute(sql);
    }
    /// Types the month and day into the closing-date field as a user does, from its first position.
    static void typeClosingDate(TCyukanKessanNyuryokuForm& w, const QString& keys)
    {
        // Focus, clear and home come first so typing always starts at the first position of the
        // mask, which lets a test retype a date on the same form.
        w.MaskEdit1->setFocus();
        w.MaskEdit1->clear();
        w.MaskEdit1->home(false);
        // Keys are sent one at a time so a right arrow can skip a position without writing to it;
        // ">930" leaves the first month digit as it was.
        for (QChar c : keys) { // ">" stands for the right arrow
            if (c == QLatin1Char('>'))
                QTest::keyClick(w.MaskEdit1, Qt::Key_Right);
            else
                QTest::keyClicks(w.MaskEdit1, QString(c));
        }
    }
    // CurrentFiscalYear is set before the form is built. The form comes back whether or not the
    // entry was accepted, so callers check isEditState.
    std::unique_ptr<TCyukanKessanNyuryokuForm> open(int year, const QString& monthDay)
    {
        CurrentFiscalYear = year;
        auto w = std::make_unique<TCyukanKessanNyuryokuForm>();
        w->show();
        w->Edit1->setText(QString::number(year));
        typeClosingDate(*w, monthDay);
        w->NyuryokuBtnEnter();
        return w;
    }
    // The work copies of this process's windows (their owner names carry "~" and the attachment).
    QString workCopy() { return QStringLiteral("(CPU_NAME like '%~%')"); }
    // Scans the view of the given list for the row whose KAMOKU equals item and returns that row's
    // field, or -1 when no row has the item.
    qint64 lineValue(TCyukanKessanNyuryokuForm& w, int list, int item, const char* field)
    {
        ClientDataSet& v = *w.list(list)->view;
        for (int r = 0; r < v.recordCount(); ++r) {
            if (v.valueAt(r, QStringLiteral("KAMOKU")).toInt() == item)
                return v.valueAt(r, QLatin1String(field)).toLongLong();
        }
        return -1;
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    // A new fixture for each test. The 2021 year and one budget line are added here; the tests for
    // 2026 use the rows already in the sample database.
    void init()
    {
        m_fx = std::make_unique<test::OrganizationFixture>(QStringLiteral("○○○○自治会"), test::sampleDatabase());
        // Fiscal year 2021, 1 April 2021 to 31 March 2022, with a budget.
        exec({"insert into NENDO (NENDO, KI, KISYUBI, KIMATSUBI, DANTAIMEI, NENGO_KUBUN) "
              "values (2021, 35, '20210401', '20220331', '○○○○自治会', 1)",
              "insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, YOSAN) values (2021, 0, 100, 1000)"});
    }

    void cleanup()
    {
        // Clears the hook set by the statement test so it cannot reach later tests.
        TKessanNyuryokuForm::setStatementSelection(nullptr);
        // Any dialog not announced through expectDialog fails the test, and its texts appear in
        // the message.
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        m_fx.reset();
    }

    // Columns are: the keys typed, the year-end date, the expected yyyymmdd closing date and the
    // expected error text. A month before April belongs to the next calendar year: "0115" in a
    // year ending 20220331 gives 20220115. When the year instead ends 20211231, that same date is
    // past the year end and is rejected.
    void theClosingDateIsAStepOfTheYear_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("lastDay");
        QTest::addColumn<QString>("closing");
        QTest::addColumn<QString>("message");
        QTest::newRow("the first day") << "0401" << "20220331" << "20210401" << "";
        QTest::newRow("December") << "1231" << "20220331" << "20211231" << "";
        QTest::newRow("January rolls over") << "0115" << "20220331" << "20220115" << "";
        QTest::newRow("the last day") << "0331" << "20220331" << "20220331" << "";
        // A blank or a skipped first month digit still reads as September, giving 20210930.
        QTest::newRow("a blank month digit") << " 930" << "20220331" << "20210930" << "";
        QTest::newRow("a skipped month digit") << ">930" << "20220331" << "20210930" << "";
        QTest::newRow("no such day") << "0230" << "20220331" << "" << "締日が正しくありません。";
        QTest::newRow("blank") << "" << "20220331" << "" << "締日を入力してください。";
        QTest::newRow("after a short year's end") << "0115" << "20211231" << "" << "期末日以後の締日は入力できません。";
    }

    void theClosingDateIsAStepOfTheYear()
    {
        QFETCH(QString, keys);
        QFETCH(QString, lastDay);
        QFETCH(QString, closing);
        QFETCH(QString, message);
        // The year end is changed before the form opens, so each row loads its own year length.
        exec({"update NENDO set KIMATSUBI = '" + lastDay + "' where NENDO = 2021"});
        auto w = open(2021, keys);
        // The form enters edit state exactly when no error is expected.
        QCOMPARE(w->isEditState(), message.isEmpty());
        if (message.isEmpty()) {
            QVERIFY(m_fx->dialogs.texts().isEmpty());
            // An accepted date is held by the form and in the header's SIMEBI, and the date field
            // is locked.
            QCOMPARE(w->closingDate(), closing);
            QCOMPARE(w->NendoClientDS->value("SIMEBI").toString(), closing);
            QVERIFY(!w->MaskEdit1->isEnabled());
        } else {
            // Exactly one error dialog appears, and focus returns to the date field so the user
            // can retype it.
            QCOMPARE(m_fx->dialogs.texts(), QStringList{message});
            QCOMPARE(m_fx->dialogs.shown().value(0).kind, QStringLiteral("error"));
            QCOMPARE(w->focusWidget(), w->MaskEdit1);
            QVERIFY(w->MaskEdit1->isEnabled());
        }
    }

    void aYearIsNeededFirst()
    {
        auto w = open(2021, "0930");
        // Cancel leaves the edit state from the first open, so the year field is checked again.
        w->CancelBtnClick();
        w->Edit1->clear();
        w->NyuryokuBtnEnter();
        w->Edit1->setText("2030");
        w->NyuryokuBtnEnter();
        QCOMPARE(m_fx->dialogs.texts(),
                 (QStringList{"会計年度を指定してください。", "2030年度の基礎データが設定されていません。"}));
        w->Edit1->setText("2020");
        // Year 2020 now has a NENDO row but no YOSAN row, which gives the third message. It sits
        // at index 2 because dialog texts build up over the test.
        exec({"insert into NENDO (NENDO, KISYUBI, KIMATSUBI) values (2020, '20200401', '20210331')"});
        w->NyuryokuBtnEnter();
        QCOMPARE(m_fx->dialogs.texts().value(2), QStringLiteral("2020年度の予算データが登録されていません。"));
        QVERIFY(!w->isEditState());
    }

    // The ledger line must equal income minus spending from MEISAI up to 20260930. Being below the
    // whole-year income shows that later entries are left out, while the budget stays the
    // full-year 547200.
    void theLedgerIsCountedUpToTheClosingDate()
    {
        const QString upTo = "20260930";
        auto w = open(2026, "0930");
        QVERIFY(w->isEditState());
        QCOMPARE(w->closingDate(), upTo);
        // Income up to the closing date, budget for the whole year.
        QCOMPARE(lineValue(*w, 1, 1001, "KESSAN"),
                 scalar("select sum(SYUNYU) - coalesce(sum(SISYUTSU), 0) from MEISAI where NENDO = 2026 and KAIKEI_KUBUN = 0 "
                        "and KAMOKU = 1001 and HIZUKE <= '" + upTo + "'"));
        QVERIFY(lineValue(*w, 1, 1001, "KESSAN")
                < scalar("select sum(SYUNYU) from MEISAI where NENDO = 2026 and KAIKEI_KUBUN = 0 and KAMOKU = 1001"));
        QCOMPARE(lineValue(*w, 1, 1001, "YOSAN"), 547200);
        // The next-year line is the balance carried to the next month.
        const qint64 income = TKessanNyuryokuForm::amount(*w->GokeiClientDS1, "KESSAN");
        const qint64 spent = TKessanNyuryokuForm::amount(*w->SyokeiClientDS, "KESSAN");
        QCOMPARE(lineValue(*w, 4, 8000, "KESSAN"), income - spent);
        QCOMPARE(TKessanNyuryokuForm::amount(*w->GokeiClientDS2, "KESSAN"), income);
        QCOMPARE(w->list(4)->grid->dataModel()->index(0, 0).data().toString(), QStringLiteral("次月繰越金"));
        // The first load of a closing date: the texts of that date.
        ClientDataSet& header = *w->NendoClientDS;
        // Header texts come from the closing date in Reiwa years with full-width digits (2026 is
        // Reiwa 8). The audit date is a blank template.
        QCOMPARE(header.value("KESSAN_COMMENT").toString(), QStringLiteral("上記の通り令和８年９月３０日現在の中間収支決算を報告します。"));
        QCOMPARE(header.value("KESSAN_HIZUKE").toString(), QStringLiteral("令和 ８ 年 ９ 月 ３０ 日"));
        QCOMPARE(header.value("KANSA_HIZUKE").toString(), QStringLiteral("        年    月    日"));
        QCOMPARE(header.value("KESSAN_SYOMEI_KUBUN3").toInt(), 1);
        QCOMPARE(header.value("YOSAN_COMMENT").toString(), QStringLiteral("上記の通り令和８年度の収支予算を提案します。"));
    }

    void eachClosingDateKeepsItsOwnRemarks()
    {
        // A year-end remark for item 1001 is seeded so the test can show the interim lines do not
        // load it.
        exec({"update NENDO set KESSANSYO_SYOKICHI = 'simple' where NENDO = 2026",
              "insert into KESSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, TEKIYO) values (2026, 0, 1001, 1, '年度末')"});
        auto w = open(2026, "0930");
        ClientDataSet& income = *w->list(1)->view;
        // The lambda locates item 1001 again each time before editing, since the cursor may have
        // moved.
        auto remark = [&](const QString& text) {
            QVERIFY(income.locate({"KAMOKU"}, {1001}));
            income.edit();
            income.setText("TEKIYO", text);
            income.post();
        };
        QVERIFY(income.locate({"KAMOKU"}, {1001}));
        QVERIFY(income.value("TEKIYO").isNull()); // not the year-end settlement's
        remark("九月末");
        // Saving leaves edit state, which is what lets a new date be typed.
        w->SaveBtnClick();
        QVERIFY(!w->isEditState());
        // A later change of the year's row does not reach a saved header.
        exec({"update NENDO set KESSANSYO_SYOKICHI = 'detailed' where NENDO = 2026"});
        typeClosingDate(*w, "1231");
        w->NyuryokuBtnEnter();
        QVERIFY(w->isEditState());
        remark("十二月末");
        w->NendoClientDS->edit();
        w->NendoClientDS->setText("KESSAN_BIKOU", "十二月の備考");
        w->NendoClientDS->post();
        w->SaveBtnClick();
        QCOMPARE(table("select SIMEBI, TEKIYO from CYUKAN_KESSAN where NENDO = 2026 and KAMOKU = 1001 order by 1"),
                 (QStringList{"20260930|九月末", "20261231|十二月末"}));
        QCOMPARE(table("select SIMEBI, KESSANSYO_SYOKICHI, KESSAN_BIKOU, KI from CYUKAN_KESSAN_NENDO order by 1"),
                 (QStringList{"20260930|simple|null|40", "20261231|detailed|十二月の備考|40"}));
        // Both closing dates saved the same number of lines.
        QCOMPARE(scalar("select count(*) from CYUKAN_KESSAN where SIMEBI = '20260930'"),
                 scalar("select count(*) from CYUKAN_KESSAN where SIMEBI = '20261231'"));
        // Back to September: its own remark.
        typeClosingDate(*w, "0930");
        w->NyuryokuBtnEnter();
        QVERIFY(income.locate({"KAMOKU"}, {1001}));
        QCOMPARE(income.value("TEKIYO").toString(), QStringLiteral("九月末"));
        // Deleting September leaves December and the year-end settlement.
        m_fx->dialogs.expectDialog(DialogButton::Yes);
        w->DeleteBtnClick();
        QCOMPARE(table("select distinct SIMEBI from CYUKAN_KESSAN"), QStringList{"20261231"});
        QCOMPARE(table("select SIMEBI from CYUKAN_KESSAN_NENDO"), QStringList{"20261231"});
        QCOMPARE(table("select TEKIYO from KESSAN where NENDO = 2026"), QStringList{"年度末"});
        w->close();
        // Closing the form leaves the W_KESSAN work table empty.
        QCOMPARE(scalar("select count(*) from W_KESSAN"), 0);
    }

    void deletingAClosingDateNeverSavedLeavesNoHeader()
    {
        // The date is deleted before any save, so no header and no lines may be written.
        auto w = open(2026, "0630");
        m_fx->dialogs.expectDialog(DialogButton::Yes);
        w->DeleteBtnClick();
        QVERIFY(!w->isEditState());
        QCOMPARE(scalar("select count(*) from CYUKAN_KESSAN_NENDO"), 0);
        QCOMPARE(scalar("select count(*) from CYUKAN_KESSAN"), 0);
    }

    void theStatementGetsTheClosingDateEvenWithTheDateBlanked()
    {
        auto w = open(2026, "0930");
        QString handed;
        // The hook records the date string the form hands to the statement instead of building
        // one.
        TKessanNyuryokuForm::setStatementSelection([&](TKessanNyuryokuForm&, const QString& simebi) { handed = simebi; });
        w->ExcelBtnClick();
        // The handed date is the compact form of the header's date, with its spaces removed.
        QCOMPARE(handed, QStringLiteral("令和８年９月３０日"));
        ClientDataSet& header = *w->NendoClientDS;
        header.edit();
        header.setText("KESSAN_HIZUKE", "令和 ８ 年 １０ 月 １ 日");
        w->ExcelBtnClick();
        QCOMPARE(handed, QStringLiteral("令和８年１０月１日"));
        // Blanked, the statement would read as the year's end: the closing date stands in.
        header.edit();
        header.setText("KESSAN_HIZUKE", "   ");
        w->ExcelBtnClick();
        // A header date of only spaces is stored as null, and the closing date is handed in its
        // place.
        QVERIFY(header.value("KESSAN_HIZUKE").isNull());
        QCOMPARE(handed, QStringLiteral("令和８年９月３０日"));
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because this Q_OBJECT class is defined in
// a .cpp file.
QTEST_MAIN(TestCyukanKessanNyuryoku)
#include "tst_cyukankessannyuryoku.moc"
