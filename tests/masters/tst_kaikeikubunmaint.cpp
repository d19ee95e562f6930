/*
 * Tests the accounting-division master window (TKaikeiKubunMaintForm) on the sample organization,
 * through GridDriver. It checks KAIKEI_KUBUN with queries on a separate connection and, for year
 * ranges, through the division list the ledger entry window offers. Each test gets a fresh fixture
 * built from the sample database, with fiscal year 2024. cleanup clears the modal hook, undoes
 * menu registrations and fails on unexpected dialogs. Rows are written when left, so tests type
 * into a row, click another and compare stored rows, dataset state and recorded dialog texts.
 */
#include "GridDriver.h"

#include "foundation/db/DataModule.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/ui/PageControl.h"
#include "ledger/MeisaiNyuryokuForm.h"
#include "masters/KaikeiKubunMaintForm.h"
#include "masters/MasterWindows.h"
#include "organizations/MenuForm.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

using namespace tsubomi;
using test::GridDriver;

class TestKaikeiKubunMaint : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::OrganizationFixture> m_fx;

    std::unique_ptr<TKaikeiKubunMaintForm> openWindow()
    {
        // Owned by the test and destroyed when the test function returns.
        auto w = std::make_unique<TKaikeiKubunMaintForm>();
        w->show();
        return w;
    }

    // One division as stored: code, name, start and end year.
    QString stored(int code)
    {
        // Null years print as "null": division 0 after its rename reads "0|本会計|null|null". An
        // empty string means no row has this code.
        const auto rows = test::query(
            m_fx->file,
            QStringLiteral("select CD, MEISYO, KAISI_NENDO, SYURYO_NENDO from KAIKEI_KUBUN where CD = %1").arg(code));
        if (rows.isEmpty())
            return QString();
        QStringList values;
        for (const QVariant& v : rows.first())
            values << (v.isNull() ? QStringLiteral("null") : v.toString());
        return values.join(QLatin1Char('|'));
    }

    // The sample holds 3 divisions, so an unchanged 3 means nothing was inserted or deleted.
    int divisionCount() { return test::query(m_fx->file, "select count(*) from KAIKEI_KUBUN").first().first().toInt(); }

    static void typeAll(GridDriver& g, const QStringList& typed)
    {
        // Splits each entry at its first '='. A refusal fails with the entry in the message.
        for (const QString& t : typed)
            QVERIFY2(g.type(t.section('=', 0, 0), t.section('=', 1)), qPrintable(t));
    }

    /// The divisions the ledger offers in a year.
    QStringList ledgerDivisions(int year)
    {
        // Puts the year into Edit1 and runs NyuryokuBtnEnter so that the combo is filled for that
        // year, then reads its items in order.
        TMeisaiNyuryokuForm ledger;
        ledger.show();
        ledger.Edit1->setText(QString::number(year));
        ledger.NyuryokuBtnEnter();
        QStringList names;
        for (int i = 0; i < ledger.KaikeiKubunCombo->count(); ++i)
            names << ledger.KaikeiKubunCombo->itemText(i);
        ledger.close();
        return names;
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        // The sample organization: divisions 0 to 2, the second from 2025 on; years 2024 to 2026.
        m_fx = std::make_unique<test::OrganizationFixture>(QStringLiteral("○○○○自治会"), test::sampleDatabase());
        // Set before any window opens.
        CurrentFiscalYear = 2024;
    }

    void cleanup()
    {
        setModalHook({});
        for (int tag : {30, 31, 32, 33, 34, 35, 36})
            TMenuForm::unregisterWindow(tag);
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        m_fx.reset();
    }

    void theMenuOpensTheMasterWindows_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::newRow("divisions") << 34 << "会計区分" << "会計区分設定";
        QTest::newRow("descriptions") << 35 << "摘    要" << "摘要設定";
        QTest::newRow("counterparties") << 36 << "入金先／支払先" << "入金先／支払先 設定";
        QTest::newRow("password") << 30 << "パスワード" << "パスワードの設定";
    }

    void theMenuOpensTheMasterWindows()
    {
        QFETCH(int, tag);
        QFETCH(QString, button);
        QFETCH(QString, caption);
        RegisterMasterWindows();
        QString shown;
        bool open = false;
        // Shows each dialog and records its title and whether it is visible, then closes it and
        // returns Rejected.
        setModalHook([&](QDialog& d) {
            d.show();
            shown = d.windowTitle();
            open = d.isVisible();
            d.close();
            return int(QDialog::Rejected);
        });
        TMenuForm menu;
        menu.show();
        QPushButton* b = menu.buttonForTag(tag);
        QCOMPARE(b->text(), button);
        QVERIFY(b->isEnabled());
        b->click();
        QCOMPARE(shown, caption);
        // The window was still visible after show, so it did not close itself while opening.
        QVERIFY(open); // it did not close itself on opening
        QVERIFY(m_fx->dialogs.shown().isEmpty());
    }

    void theGridShowsEveryDivision()
    {
        auto w = openWindow();
        GridDriver g(*w);
        QCOMPARE(g.titles(), (QStringList{"コード", "会計区分", "適用開始年度", "適用終了年度"}));
        QCOMPARE(g.shown("CD"), (QStringList{"0", "1", "2"}));
        QCOMPARE(g.shown("MEISYO"), (QStringList{"一般会計", "防災積立特別会計", "会館修繕積立特別会計"}));
        // Divisions 0 and 1 have no start year and show an empty cell, while 2 shows 2025.
        QCOMPARE(g.shown("KAISI_NENDO"), (QStringList{"", "", "2025"}));
        QVERIFY(w->CloseBtn->toolTip() == "ウインドウを閉じます。");
    }

    void aDivisionIsOfferedOnlyInItsYears()
    {
        {
            auto w = openWindow();
            GridDriver g(*w);
            g.goTo(2);
            w->TsuikaBtn->click();
            QCOMPARE(w->DBGrid1->selectedField(), QStringLiteral("CD"));
            // The name is stored trimmed of its leading blank and trailing full-width blank.
            typeAll(g, {"CD=3", "MEISYO= 子供会特別会計\u3000", "KAISI_NENDO=2024", "SYURYO_NENDO=2025"});
            g.goTo(0);
            QVERIFY2(m_fx->dialogs.shown().isEmpty(), qPrintable(m_fx->dialogs.texts().join("|")));
            QCOMPARE(stored(3), QStringLiteral("3|子供会特別会計|2024|2025"));
        }
        // In 2024 the new division 3 (2024 to 2025) is offered and 2 (from 2025) is not. In 2026
        // it is the other way round.
        QCOMPARE(ledgerDivisions(2024), (QStringList{"一般会計", "防災積立特別会計", "子供会特別会計"}));
        QCOMPARE(ledgerDivisions(2026), (QStringList{"一般会計", "防災積立特別会計", "会館修繕積立特別会計"}));
    }

    void anEndYearTypedAsZeroMeansNoEnd_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // "0", full-width "０" and an empty cell are all stored as a null end year. Only a real
        // year is stored.
        QTest::newRow("0") << "0" << "2|会館修繕積立特別会計|2025|null";
        QTest::newRow("full-width 0") << "０" << "2|会館修繕積立特別会計|2025|null";
        QTest::newRow("empty") << "" << "2|会館修繕積立特別会計|2025|null";
        QTest::newRow("a year") << "2030" << "2|会館修繕積立特別会計|2025|2030";
    }

    void anEndYearTypedAsZeroMeansNoEnd()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        auto w = openWindow();
        GridDriver g(*w);
        g.goTo(2);
        // Typing 2026 first modifies the row, so it is written even in the cases that store null.
        QVERIFY(g.type("SYURYO_NENDO", "2026"));
        QVERIFY(g.type("SYURYO_NENDO", typed));
        g.goTo(0);
        QVERIFY2(m_fx->dialogs.shown().isEmpty(), qPrintable(m_fx->dialogs.texts().join("|")));
        QCOMPARE(this->stored(2), stored);
    }

    void theGeneralAccountCanBeRenamedButNotRecodedOrDeleted()
    {
        auto w = openWindow();
        GridDriver g(*w);
        g.goTo(0);
        // A new code for division 0 is refused while typing, but a new name is accepted. Its
        // message appears once, and the rename is written when the row is left.
        QVERIFY(!g.type("CD", "5"));
        QVERIFY(g.type("MEISYO", "本会計"));
        QCOMPARE(g.ds().value("CD").toInt(), 0);
        g.goTo(1);
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"一般会計のコードは変更できません。"});
        QCOMPARE(stored(0), QStringLiteral("0|本会計|null|null"));

        m_fx->dialogs.clear();
        g.goTo(0);
        // Deleting division 0 is refused, and all 3 rows remain.
        w->SakujyoBtn->click();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"一般会計は削除できません。"});
        QCOMPARE(stored(0), QStringLiteral("0|本会計|null|null"));
        QCOMPARE(g.ds().recordCount(), 3);
    }

    void checksBeforePosting_data()
    {
        // -1 means a new row inserted at division 2. Any other value is the code of an existing
        // row.
        QTest::addColumn<int>("row"); // -1: a new row
        QTest::addColumn<QStringList>("typed"); // field=text, in order
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("column");

        QTest::newRow("no code") << -1 << QStringList{"MEISYO=子供会"} << "コードを入力してください。"
                                 << "CD";
        QTest::newRow("code 0") << -1 << QStringList{"CD=0", "MEISYO=子供会"} << "コードを入力してください。"
                                << "CD";
        // A code that is not a number, 0, or missing gives the same message. Changing division 1
        // to 0 gives it as well.
        QTest::newRow("code that is no number")
            << -1 << QStringList{"CD=abc", "MEISYO=子供会"} << "コードを入力してください。"
            << "CD";
        QTest::newRow("a special account changed to 0") << 1 << QStringList{"CD=0"} << "コードを入力してください。"
                                                         << "CD";
        QTest::newRow("no name") << -1 << QStringList{"CD=3", "MEISYO=\u3000 "} << "会計区分を入力してください。"
                                 << "MEISYO";
        QTest::newRow("name cleared") << 1 << QStringList{"MEISYO="} << "会計区分を入力してください。"
                                      << "MEISYO";
        // An end year before the start year selects the start-year column.
        QTest::newRow("end before start")
            << -1 << QStringList{"CD=3", "MEISYO=子供会", "KAISI_NENDO=2025", "SYURYO_NENDO=2024"}
            << "開始年度と終了年度の関係が正しくありません。"
            << "KAISI_NENDO";
        QTest::newRow("code taken") << -1 << QStringList{"CD=2", "MEISYO=子供会"} << "コードが重複しています。"
                                    << "CD";
        QTest::newRow("code changed to a taken one") << 1 << QStringList{"CD=2"} << "コードが重複しています。"
                                                     << "CD";
    }

    void checksBeforePosting()
    {
        QFETCH(int, row);
        QFETCH(QStringList, typed);
        QFETCH(QString, message);
        QFETCH(QString, column);
        auto w = openWindow();
        GridDriver g(*w);
        const QString before = row >= 0 ? stored(row) : QString();
        g.goTo(row >= 0 ? row : 2);
        if (row < 0)
            w->TsuikaBtn->click();
        typeAll(g, typed);
        const int here = g.ds().recNo();
        // Clicks row 0, or row 1 when the edited row is row 0, in the end-year column, so the
        // click always leaves the edited row.
        g.click(here == 0 ? 1 : 0, "SYURYO_NENDO");

        QCOMPARE(m_fx->dialogs.texts(), QStringList{message});
        QVERIFY(g.editing());
        QCOMPARE(g.ds().recNo(), here);
        QCOMPARE(w->DBGrid1->selectedField(), column);
        QCOMPARE(divisionCount(), 3);
        // Only an existing row has a stored version to compare.
        if (row >= 0)
            QCOMPARE(stored(row), before);
        // Cancel leaves the edit with nothing pending.
        w->CancelBtn->click();
        QVERIFY(!g.editing());
        QVERIFY(!g.ds().hasChanges());
    }

    void codesOutOfRangeAreRefusedWhileTyping()
    {
        auto w = openWindow();
        GridDriver g(*w);
        g.goTo(1);
        // Codes are limited to 0 to 99 and start years to 0 to 9999. Each refusal shows its
        // message, and the code stays 1.
        QVERIFY(!g.type("CD", "100"));
        QVERIFY(!g.type("KAISI_NENDO", "10000"));
        QCOMPARE(m_fx->dialogs.texts(), (QStringList{"コードには0から99までの値を入力してください。",
                                                     "適用開始年度には0から9999までの値を入力してください。"}));
        QCOMPARE(g.ds().value("CD").toInt(), 1);
    }

    void aBlankNewRowDisappearsSilently()
    {
        auto w = openWindow();
        GridDriver g(*w);
        g.goTo(1);
        w->TsuikaBtn->click();
        // Every value ends at its default (the code cleared, a blank name, zero years), so the
        // modified row is dropped without a message.
        typeAll(g, {"CD=4", "CD=", "MEISYO=\u3000", "KAISI_NENDO=0", "SYURYO_NENDO=0"});
        QVERIFY(g.ds().isModified());
        g.goTo(2);
        QCOMPARE(g.ds().recordCount(), 3);
        QCOMPARE(g.ds().value("CD").toInt(), 2);
        QVERIFY(m_fx->dialogs.shown().isEmpty());
    }

    void aFreeDivisionCanBeRecodedAndDeleted()
    {
        // Division 5 is used by no other table in this test.
        test::execute(m_fx->file, {"insert into KAIKEI_KUBUN (CD, MEISYO) values (5, '旧会館特別会計')"});
        auto w = openWindow();
        GridDriver g(*w);
        g.goTo(5);
        // A full-width 7 is accepted as 7. The stored row moves from 5 to 7, and the Delete button
        // then deletes it without asking.
        QVERIFY(g.type("CD", "７"));
        g.goTo(0);
        QVERIFY2(m_fx->dialogs.shown().isEmpty(), qPrintable(m_fx->dialogs.texts().join("|")));
        QCOMPARE(stored(5), QString());
        QCOMPARE(stored(7), QStringLiteral("7|旧会館特別会計|null|null"));
        g.goTo(7);
        w->SakujyoBtn->click();
        QVERIFY(m_fx->dialogs.shown().isEmpty());
        QCOMPARE(stored(7), QString());
        QCOMPARE(g.rowOf(7), -1);
    }

    void aDivisionInUseIsNeitherDeletedNorRecoded_data()
    {
        // Each case adds rows that use division 5 in one table. The last case uses two tables, and
        // the refusal names the ledger data.
        QTest::addColumn<QStringList>("rows"); // what uses division 5
        QTest::addColumn<QString>("name");     // as the refusal names it

        QTest::newRow("transfer item")
            << QStringList{"insert into KAMOKU (CD, MEISYO, BUNRUI, JUNJYO, SAKUJYO_FUKA, TOKUBETSU_CD) "
                           "values (3005, '旧会館繰入金', 30, 5, 0, 5)"}
            << "科目(集計項目)データ";
        QTest::newRow("ledger line") << QStringList{"insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, "
                                                    "SYUNYU) values (90001, 5, 2020, '20200501', 1001, 1000)"}
                                     << "収支明細データ";
        QTest::newRow("carry-over") << QStringList{"insert into KURIKOSI (NENDO, KAIKEI_KUBUN, KAMOKU, KURIKOSI) "
                                                   "values (2020, 5, 9001, 500)"}
                                    << "集計対象外科目繰越データ";
        QTest::newRow("settlement") << QStringList{"insert into KESSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO) "
                                                   "values (2019, 5, 1001, 1)"}
                                    << "決算データ";
        QTest::newRow("intermediate settlement")
            << QStringList{"insert into CYUKAN_KESSAN (NENDO, SIMEBI, KAIKEI_KUBUN, KAMOKU, JUNJYO) "
                           "values (2020, '20200930', 5, 1001, 1)"}
            << "中間決算データ";
        QTest::newRow("budget") << QStringList{"insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN) "
                                               "values (2020, 5, 1001, 1, 5000)"}
                                << "予算データ";
        QTest::newRow("budget and ledger: the ledger is named")
            << QStringList{"insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN) values (2020, 5, 1001, 1, 5000)",
                           "insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SYUNYU) "
                           "values (90001, 5, 2020, '20200501', 1001, 1000)"}
            << "収支明細データ";
    }

    void aDivisionInUseIsNeitherDeletedNorRecoded()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, name);
        // Division 5 and the rows that use it are written before the window opens, so the window
        // loads them.
        test::execute(m_fx->file, QStringList{"insert into KAIKEI_KUBUN (CD, MEISYO) values (5, '旧会館特別会計')"} + rows);
        // The same prefix starts both refusals: the delete ends in "削除できません" and the recode in
        // "コードを変更できません".
        const QString inUse = "この会計区分は" + name + "で使用中のため";
        auto w = openWindow();
        GridDriver g(*w);
        g.goTo(5);
        w->SakujyoBtn->click();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{inUse + "削除できません"});
        QCOMPARE(g.ds().value("CD").toInt(), 5);
        QCOMPARE(stored(5), QStringLiteral("5|旧会館特別会計|null|null"));

        // A new code would orphan the same rows: the refusal says that the code cannot change.
        m_fx->dialogs.clear();
        // The new code is accepted while typing. The usage check runs when the row is left, keeps
        // the edit open with the code column selected, and writes neither 5 nor 6.
        QVERIFY(g.type("CD", "6"));
        g.goTo(0);
        QCOMPARE(m_fx->dialogs.texts(), QStringList{inUse + "コードを変更できません"});
        QVERIFY(g.editing());
        QCOMPARE(w->DBGrid1->selectedField(), QStringLiteral("CD"));
        QCOMPARE(stored(5), QStringLiteral("5|旧会館特別会計|null|null"));
        QCOMPARE(stored(6), QString());
        // None of the usage queries is left open after the check.
        for (QueryDataSet* q : {w->KamokuCkSQL.get(), w->MeisaiCkSQL.get(), w->KurikosiCkSQL.get(),
                                w->KessanCkSQL.get(), w->CyukanKessanCkSQL.get(), w->YosanCkSQL.get()})
            QVERIFY2(!q->isActive(), qPrintable(q->name()));

        // Its name and years can still be changed.
        w->CancelBtn->click();
        m_fx->dialogs.clear();
        typeAll(g, {"MEISYO=旧会館会計", "SYURYO_NENDO=2020"});
        g.goTo(0);
        QVERIFY(m_fx->dialogs.shown().isEmpty());
        QCOMPARE(stored(5), QStringLiteral("5|旧会館会計|null|2020"));
    }
};

// Defines main for this test object. The moc include is needed for the Q_OBJECT class declared in
// this file.
QTEST_MAIN(TestKaikeiKubunMaint)
#include "tst_kaikeikubunmaint.moc"
