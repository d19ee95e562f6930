/*
 * Tests the ledger entry window end to end against the sample database. Loading a year copies its
 * MEISAI lines into W_MEISAI under an owner key (CPU_NAME, JIKOKU); the window edits only that
 * copy, and SaveBtnClick writes the copy back to MEISAI. The Ledger helper hands text to the
 * grid's model as the cell editors do and posts through RunUserAction, which turns a failure into
 * a dialog and a false result. Every check reads MEISAI or W_MEISAI on a separate connection, so
 * each test can tell what exists only in the copy from what a save wrote. The tests cover transfer
 * pairs, checks at save, cancel, filters, pickers, concurrent windows and programs, locks, and the
 * removal of abandoned copies.
 */
#include "foundation/dataset/GuardedOps.h"
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/db/WorkCopyOwner.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/ui/PageControl.h"
#include "ledger/AiteKensakuForm.h"
#include "ledger/KamokuSelectForm.h"
#include "ledger/MeisaiNyuryokuForm.h"
#include "support/TestSupport.h"
#include "workbooks/SpreadsheetApplication.h"
#include "workbooks/xlsx/Workbook.h"
#include "workbooks/xlsx/Worksheet.h"

#include <QtTest>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

using namespace tsubomi;

namespace {

// Drives the ledger window as its user does: text handed to the cells of the current line the way
// the cell editors hand it over.
struct Ledger {
    TMeisaiNyuryokuForm& w;

    ClientDataSet& ds() const { return *w.ClientDataSet1; }
    DataSetModel& model() const { return *w.DBGrid1->dataModel(); }

    // Finds the column showing the field and sets the cell on the cursor's row with EditRole, so
    // the same parsing and refusals apply as in typing. It returns false when the model refuses
    // the text, for example an amount out of range.
    bool type(const QString& field, const QString& text) const
    {
        const int col = w.DBGrid1->columnOfField(field);
        return model().setData(model().index(ds().recNo(), col), text, Qt::EditRole);
    }
    // Chooses an item by its code through LookupKeysRole on the Kamokumei column, as a pick from
    // the list does, instead of typing a name.
    bool pick(int item) const
    {
        const int col = w.DBGrid1->columnOfField(QStringLiteral("Kamokumei"));
        return model().setData(model().index(ds().recNo(), col), QVariantList{item}, DataSetModel::LookupKeysRole);
    }
    /// Types a whole line into the line under the cursor and posts it (as leaving the line does).
    bool line(const QString& mmdd, const QString& text, int item, const QString& receipt, const QString& payment) const
    {
        // The empty line waiting in Insert is reused; a new line is appended only from Browse.
        if (ds().state() == DataSet::State::Browse)
            ds().append();
        // The chain of && stops at the first refused cell. An item of 0 and an empty amount leave
        // their cells untouched. The post then runs as a user action, so a rejected line gives a
        // dialog and false.
        bool ok = type(QStringLiteral("MMDD"), mmdd) && type(QStringLiteral("TEKIYO"), text);
        if (item != 0)
            ok = ok && pick(item);
        if (!receipt.isEmpty())
            ok = ok && type(QStringLiteral("SYUNYU"), receipt);
        if (!payment.isEmpty())
            ok = ok && type(QStringLiteral("SISYUTSU"), payment);
        return ok && RunUserAction([this] { ds().post(); });
    }
    bool goTo(int seqNo) const { return ds().locate({QStringLiteral("SEQ_NO")}, {seqNo}); }
    // Both calls are needed: the tests rely on the pair switching the shown division, and after
    // division(1) the combo reads 防災積立特別会計.
    void division(int d) const
    {
        w.SetKaikeiKubun(d);
        w.KaikeiKubunComboClick();
    }
};

} // namespace

class TestMeisaiNyuryoku : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::OrganizationFixture> m_fx;

    // A fresh connection per call, so only committed data is seen.
    QVector<Row> rows(const QString& sql)
    {
        Connection c(QStringLiteral("Check"));
        c.setDatabase(m_fx->file);
        Statement s(c, sql);
        return s.query().rows;
    }
    // The first column of the first row as a 64-bit number. An empty result yields 0.
    qint64 scalar(const QString& sql) { return rows(sql).value(0).value(0).toLongLong(); }
    void exec(const QStringList& statements)
    {
        Connection c(QStringLiteral("Setup"));
        c.setDatabase(m_fx->file);
        for (const QString& sql : statements)
            c.execute(sql);
    }
    // One pipe-joined text per MEISAI line of the year, with NULLs as "null". Ordering by SEQ_NO
    // and then KAIKEI_KUBUN fixes the order of a transfer's two lines. Comparing two snapshots
    // shows whether a save wrote anything.
    QStringList ledgerOf(int year)
    {
        QStringList out;
        for (const Row& r : rows(QStringLiteral("select SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, AITE, TEKIYO, KAMOKU, SYUNYU, "
                                                "SISYUTSU from MEISAI where NENDO = %1 order by SEQ_NO, KAIKEI_KUBUN")
                                     .arg(year))) {
            QStringList cells;
            for (const QVariant& v : r)
                cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Typing the year and running NyuryokuBtnEnter loads it. The window is returned even when
    // loading is refused, so tests check isEditState themselves.
    std::unique_ptr<TMeisaiNyuryokuForm> open(int year)
    {
        auto w = std::make_unique<TMeisaiNyuryokuForm>();
        w->show();
        w->Edit1->setText(QString::number(year));
        w->NyuryokuBtnEnter();
        return w;
    }
    // The work copies of this process's windows (their owner names carry "~" and the attachment).
    QString workCopy() { return QStringLiteral("(CPU_NAME like '%~%')"); }
    /// The balance brought forward into a division, worked out apart from the window: the budget of
    /// item 100 and the carry-over of the items outside the statements, payments subtracted.
    qint64 carryOver(int year, int division)
    {
        // A budget on item 100 counts as it stands. Each carry-over is added when its item's group
        // has SYUSI_KUBUN 1 and subtracted otherwise. A missing budget or carry-over counts as 0
        // through coalesce. The query selects from RDB$DATABASE, Firebird's one-row table, to
        // return a single value.
        return scalar(QStringLiteral(
                          "select coalesce((select sum(YOSAN) from YOSAN where NENDO = %1 and KAIKEI_KUBUN = %2 and KAMOKU = 100), 0)"
                          " + coalesce((select sum(case when B.SYUSI_KUBUN = 1 then K.KURIKOSI else -K.KURIKOSI end)"
                          " from KURIKOSI K join KAMOKU A on A.CD = K.KAMOKU join BUNRUI B on B.CD = A.BUNRUI"
                          " where K.NENDO = %1 and K.KAIKEI_KUBUN = %2), 0) from RDB$DATABASE")
                          .arg(year)
                          .arg(division));
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        m_fx = std::make_unique<test::OrganizationFixture>(QStringLiteral("○○○○自治会"), test::sampleDatabase());
        // Tests that open 2025 or 2030 set CurrentFiscalYear again themselves before open.
        CurrentFiscalYear = 2024;
    }

    void cleanup()
    {
        // The hook is cleared so one test's scripted dialog answers never reach the next test.
        setModalHook({});
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        m_fx.reset();
    }

    // Loading 2024 gives 180 records in the general account, counting the empty line waiting at
    // the end. The copy holds 182 lines across all divisions. The typed receipt is written to the
    // copy with the date expanded to 20240410. The counterparty is trimmed at both ends but keeps
    // its inner full-width space. "3,000" becomes 3000 and KOUSIN_FLAG becomes 2. MEISAI has
    // nothing until the save.
    void theRoadOfOneReceipt()
    {
        const qint64 highest = scalar("select max(SEQ_NO) from MEISAI");
        auto w = open(2024);
        QVERIFY(w->isEditState());
        Ledger g{*w};
        QCOMPARE(w->KaikeiKubunCombo->currentText(), QStringLiteral("一般会計"));
        QCOMPARE(w->KURIKOSI->text(), formatNumber(carryOver(2024, 0), "#,##0;-#,##0;#"));
        // The year's lines and the empty line waiting at the end, the cursor in its date.
        QCOMPARE(g.ds().recordCount(), 180);
        QCOMPARE(g.ds().state(), DataSet::State::Insert);
        QCOMPARE(w->DBGrid1->selectedField(), QStringLiteral("MMDD"));
        QCOMPARE(scalar("select count(*) from W_MEISAI where " + workCopy()), 182); // every division

        QVERIFY(g.type("MMDD", "0410"));
        QVERIFY(g.type("AITE", "  田中　一郎  "));
        QVERIFY(g.type("TEKIYO", "四月分 会費"));
        QVERIFY(g.pick(1001));
        QVERIFY(g.type("SYUNYU", "3,000"));
        QVERIFY(RunUserAction([&] { g.ds().post(); }));
        const int seqNo = g.ds().value("SEQ_NO").toInt();
        // New numbers are taken above the highest SEQ_NO of all years, not just the loaded one.
        QVERIFY(seqNo > highest); // above every number of every year
        const Row written = rows(QStringLiteral("select HIZUKE, MMDD, AITE, KAMOKU, SYUNYU, SISYUTSU, KOUSIN_FLAG from "
                                                "W_MEISAI where SEQ_NO = %1").arg(seqNo)).value(0);
        QCOMPARE(written.value(0).toString(), QStringLiteral("20240410"));
        QCOMPARE(written.value(1).toString(), QStringLiteral("0410"));
        QCOMPARE(written.value(2).toString(), QStringLiteral("田中　一郎"));
        QCOMPARE(written.value(3).toInt(), 1001);
        QCOMPARE(written.value(4).toInt(), 3000);
        QVERIFY(written.value(5).isNull());
        QCOMPARE(written.value(6).toInt(), 2);
        QCOMPARE(g.model().index(g.ds().recNo(), 0).data().toString(), QStringLiteral("04/10"));
        QCOMPARE(g.model().index(g.ds().recNo(), 3).data().toString(), QStringLiteral("収入 自治会費"));
        // The balance is the carry-over plus the copy's receipts minus payments in division 0.
        const qint64 balance = carryOver(2024, 0) + scalar("select sum(SYUNYU) - sum(SISYUTSU) from W_MEISAI where KAIKEI_KUBUN = 0 and " + workCopy());
        QCOMPARE(w->ZANDAKA->text(), formatNumber(balance, "#,##0;-#,##0"));
        QCOMPARE(scalar("select count(*) from MEISAI where SEQ_NO = " + QString::number(seqNo)), 0);

        w->SaveBtnClick();
        QVERIFY(!w->isEditState());
        QCOMPARE(m_fx->dialogs.texts(), QStringList{});
        QCOMPARE(rows(QStringLiteral("select NENDO, HIZUKE, KAMOKU, SYUNYU from MEISAI where SEQ_NO = %1").arg(seqNo)).value(0),
                 (Row{2024, QStringLiteral("20240410"), 1001, 3000}));
        // The work copy stays until the window loads again or closes.
        QVERIFY(scalar("select count(*) from W_MEISAI where " + workCopy()) > 0);
        // Destroying the window removes its copy, and since no other copy exists here, W_MEISAI
        // ends empty.
        w.reset();
        QCOMPARE(scalar("select count(*) from W_MEISAI"), 0);
    }

    void aTransferIsWrittenWithItsMirror()
    {
        auto w = open(2024);
        Ledger g{*w};
        // A payment on 6001 in the general account is a receipt on 3000 in account 1.
        QVERIFY(g.line("0520", "防災積立金 繰入", 6001, {}, "50000"));
        const int seqNo = g.ds().value("SEQ_NO").toInt();
        // Lists both lines sharing the SEQ_NO, by division, with -1 standing for a NULL amount.
        // This way "0:6001:-1:50000" reads as a payment of 50000 on 6001 in division 0.
        auto pair = [&] {
            QStringList out;
            for (const Row& r : rows(QStringLiteral("select KAIKEI_KUBUN, KAMOKU, coalesce(SYUNYU, -1), coalesce(SISYUTSU, -1) "
                                                    "from W_MEISAI where SEQ_NO = %1 order by KAIKEI_KUBUN").arg(seqNo)))
                out << QStringLiteral("%1:%2:%3:%4").arg(r[0].toInt()).arg(r[1].toInt()).arg(r[2].toLongLong()).arg(r[3].toLongLong());
            return out;
        };
        QCOMPARE(pair(), (QStringList{"0:6001:-1:50000", "1:3000:50000:-1"}));

        // Edited from the mirror's side, both lines change.
        g.division(1);
        QCOMPARE(w->KaikeiKubunCombo->currentText(), QStringLiteral("防災積立特別会計"));
        QVERIFY(g.goTo(seqNo));
        // Changing the mirror's receipt to 60000 rewrites the general account's payment to 60000
        // as well, and deleting from the mirror removes both lines without a question.
        QVERIFY(g.type("SYUNYU", "60000"));
        QVERIFY(RunUserAction([&] { g.ds().post(); }));
        QCOMPARE(pair(), (QStringList{"0:6001:-1:60000", "1:3000:60000:-1"}));
        // Deleted from the mirror's side, both go.
        QVERIFY(g.goTo(seqNo));
        w->GyoSakujyoBtnClick();
        QCOMPARE(pair(), QStringList{});
        QVERIFY(m_fx->dialogs.texts().isEmpty());
    }

    void aPairWhoseCounterItemIsGoneIsNotLost()
    {
        // Item 6001 receives account 1's transfers; without it, rewriting the pair from account 1
        // would remove the general account's line and write none back.
        exec({"delete from KAMOKU where CD = 6001"});
        auto w = open(2024);
        Ledger g{*w};
        g.division(1);
        QVERIFY(g.goTo(28));
        QVERIFY(g.type("TEKIYO", "書き換え"));
        // The post fails with the message below. The line stays in Edit, and both lines of SEQ_NO
        // 28 remain in the copy.
        QVERIFY(!RunUserAction([&] { g.ds().post(); }));
        QCOMPARE(m_fx->dialogs.texts().value(0),
                 QStringLiteral("振替先の会計区分に対応する科目(集計項目)が登録されていないため、振替の明細を更新できません。"));
        QCOMPARE(g.ds().state(), DataSet::State::Edit);
        QCOMPARE(scalar("select count(*) from W_MEISAI where SEQ_NO = 28"), 2);
    }

    void checksBeforeSaving_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("division");
        QTest::addColumn<QString>("mmdd");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("receipt");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        QTest::newRow("no date") << 2024 << 0 << "" << 1001 << "100" << "" << "日付を入力してください。" << "MMDD";
        QTest::newRow("no such day") << 2024 << 0 << "0231" << 1001 << "100" << "" << "日付が正しくありません。" << "MMDD";
        QTest::newRow("29 February of a common year") << 2025 << 0 << "0229" << 1001 << "100" << ""
                                                       << "日付が正しくありません。" << "MMDD";
        QTest::newRow("outside the period") << 2024 << 0 << "1001" << 1001 << "100" << ""
                                            << "日付が会計期間の範囲外です。" << "MMDD";
        QTest::newRow("unknown item") << 2024 << 0 << "0501" << 9999 << "100" << ""
                                      << "科目(集計項目)が登録されていません。" << "Kamokumei";
        QTest::newRow("account's own transfer item") << 2024 << 1 << "0501" << 3001 << "100" << ""
                                                     << "この科目(集計項目)は入力できません。" << "Kamokumei";
        QTest::newRow("aggregate item in the general account") << 2024 << 0 << "0501" << 3000 << "100" << ""
                                                               << "この科目(集計項目)は入力できません。" << "Kamokumei";
        QTest::newRow("amount without item") << 2024 << 0 << "0501" << 0 << "100" << ""
                                             << "金額を入力したときは科目(集計項目)を入力してください。" << "Kamokumei";
        QTest::newRow("both amounts, one of them 0") << 2024 << 0 << "0501" << 4001 << "0" << "500"
                                                     << "収入と支出の両方に金額が入力されています。" << "SYUNYU";
    }

    void checksBeforeSaving()
    {
        QFETCH(int, year);
        QFETCH(int, division);
        QFETCH(QString, mmdd);
        QFETCH(int, item);
        QFETCH(QString, receipt);
        QFETCH(QString, payment);
        QFETCH(QString, message);
        QFETCH(QString, field);
        exec({"update NENDO set KIMATSUBI = '20240930' where NENDO = 2024"});
        const QStringList before = ledgerOf(year);
        auto w = open(year);
        Ledger g{*w};
        g.division(division);
        g.ds().append();
        QVERIFY(g.type("TEKIYO", "検査"));
        if (!mmdd.isEmpty())
            QVERIFY(g.type("MMDD", mmdd));
        if (item != 0) {
            // The selector lists every item, so any code can reach a line.
            g.ds().setValue("KAMOKU", item);
        }
        if (!receipt.isEmpty())
            QVERIFY(g.type("SYUNYU", receipt));
        if (!payment.isEmpty())
            QVERIFY(g.type("SISYUTSU", payment));
        // The post succeeds: none of these errors stops a line from reaching the copy, and the
        // checks run at save.
        QVERIFY(RunUserAction([&] { g.ds().post(); }));
        const int seqNo = g.ds().value("SEQ_NO").toInt();
        // Shown in the general account with a filter that hides the line: the check finds it all
        // the same and shows it.
        g.division(0);
        w->MaskEdit1->setText("0401");
        w->MaskEdit2->setText("0401");
        w->ApplyViewFilter();
        // Earlier dialogs are cleared so that only the save's message is compared.
        m_fx->dialogs.clear();

        w->SaveBtnClick();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{message});
        QVERIFY(w->isEditState());
        QCOMPARE(w->GetKaikeiKubun(), division);
        QCOMPARE(g.ds().value("SEQ_NO").toInt(), seqNo);
        QCOMPARE(w->DBGrid1->selectedField(), field);
        QCOMPARE(w->DBGrid1->currentIndex().row(), g.ds().recNo());
        QVERIFY(w->MaskEdit1->text().remove('/').trimmed().isEmpty()); // the filter was lifted
        QCOMPARE(ledgerOf(year), before);
    }

    void aLoadAndSaveWithoutChangesKeepsTheLedger()
    {
        const QStringList before = ledgerOf(2024);
        // 182 lines in 2024 across all divisions. Saving an unchanged copy must rewrite them
        // exactly, and must leave 2025's 175 lines alone.
        QCOMPARE(before.size(), 182);
        auto w = open(2024);
        w->SaveBtnClick();
        QVERIFY(!w->isEditState());
        QCOMPARE(ledgerOf(2024), before);
        QCOMPARE(ledgerOf(2025).size(), 175); // other years untouched
    }

    void cancelLeavesTheLedgerAsItWas()
    {
        const QStringList before = ledgerOf(2024);
        auto w = open(2024);
        Ledger g{*w};
        QVERIFY(g.line("0601", "取り消す行", 4001, {}, "1200"));
        QVERIFY(g.goTo(1));
        w->GyoSakujyoBtnClick();
        w->CancelBtnClick();
        QVERIFY(!w->isEditState());
        QCOMPARE(ledgerOf(2024), before);
        // Loading again drops the abandoned copy and starts from the saved lines.
        w->NyuryokuBtnEnter();
        QCOMPARE(scalar("select count(*) from W_MEISAI"), 182);
    }

    void linesAreEnteredAsTheUserTypes()
    {
        auto w = open(2024);
        Ledger g{*w};
        const int lines = g.ds().recordCount();
        // Leaving the empty line drops it; a line emptied again is dropped when posted.
        QVERIFY(g.type("TEKIYO", "あとで消す"));
        QVERIFY(g.type("TEKIYO", ""));
        QVERIFY(RunUserAction([&] { g.ds().post(); }));
        QCOMPARE(g.ds().recordCount(), lines - 1);
        QCOMPARE(scalar("select count(*) from W_MEISAI"), 182);
        // Two new lines get consecutive numbers.
        QVERIFY(g.line("0601", "一行目", 4001, {}, "100"));
        const int first = g.ds().value("SEQ_NO").toInt();
        QVERIFY(g.line("0602", "二行目", 4001, {}, "200"));
        QCOMPARE(g.ds().value("SEQ_NO").toInt(), first + 1);
        // Texts are trimmed and cut to their columns; amounts out of range are refused.
        g.ds().append();
        // A 60-character description is cut to 50. An amount of 1000000000 and "12a" are refused,
        // each with a dialog, while an empty amount is accepted and stored as NULL.
        QVERIFY(g.type("TEKIYO", QString(60, QChar(0x3042))));
        QCOMPARE(g.ds().value("TEKIYO").toString().size(), 50);
        QVERIFY(!g.type("SYUNYU", "1000000000"));
        QVERIFY(!g.type("SYUNYU", "12a"));
        QVERIFY(g.type("SYUNYU", ""));
        QVERIFY(g.ds().value("SYUNYU").isNull());
        // 行ｷｬﾝｾﾙ discards only the line's unposted edits.
        w->GyoCancelBtnClick();
        QCOMPARE(g.ds().state(), DataSet::State::Browse);
        QVERIFY(g.goTo(first));
        QVERIFY(g.type("TEKIYO", "変更しない"));
        w->GyoCancelBtnClick();
        QCOMPARE(g.ds().value("TEKIYO").toString(), QStringLiteral("一行目"));
        QCOMPARE(m_fx->dialogs.texts().size(), 2); // the two refused amounts
    }

    void leavingTheGridPostsOrCancels_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("posted");
        // Moving focus to the filter box posts the edited line. Moving to any of the three buttons
        // cancels it, so the button's action works on the line as it was.
        QTest::newRow("to the filter box") << "MaskEdit1" << true;
        QTest::newRow("to 行ｷｬﾝｾﾙ") << "GyoCancelBtn" << false;
        QTest::newRow("to キャンセル") << "CancelBtn" << false;
        QTest::newRow("to 行削除") << "GyoSakujyoBtn" << false;
    }

    void leavingTheGridPostsOrCancels()
    {
        QFETCH(QString, target);
        QFETCH(bool, posted);
        auto w = open(2024);
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        Ledger g{*w};
        w->DBGrid1->setFocus();
        QVERIFY(g.goTo(1));
        QVERIFY(g.type("TEKIYO", "出て行く行"));
        QVERIFY(w->findChild<QWidget*>(target)->isEnabled());
        w->findChild<QWidget*>(target)->setFocus(Qt::MouseFocusReason);
        QCOMPARE(g.ds().state(), DataSet::State::Browse);
        QCOMPARE(scalar("select count(*) from W_MEISAI where TEKIYO = '出て行く行'"), posted ? 1 : 0);
        QCOMPARE(g.ds().value("TEKIYO").toString(), posted ? QStringLiteral("出て行く行") : QStringLiteral("事務用品購入（ファイル・ボールペン）"));
    }

    void theViewFilter_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // from, to and item are the inputs; first and last bound the expected dates. An end
        // earlier than the start gives the whole year. Equal dates give one day. Empty dates with
        // an item give the whole period for that item.
        QTest::newRow("May to March") << "0501" << "0331" << 0 << "20240501" << "20250331";
        QTest::newRow("end before start: every date") << "0601" << "0501" << 0 << "20240401" << "20250331";
        QTest::newRow("one day") << "0707" << "0707" << 0 << "20240707" << "20240707";
        QTest::newRow("one item") << "" << "" << 1301 << "20240401" << "20250331";
    }

    void theViewFilter()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, item);
        QFETCH(QString, first);
        QFETCH(QString, last);
        auto w = open(2024);
        Ledger g{*w};
        w->MaskEdit1->setText(from);
        w->MaskEdit2->setText(to);
        w->setFilterItem(item);
        w->ApplyViewFilter();
        QCOMPARE(g.ds().state(), DataSet::State::Insert); // the empty line waits at the end
        // One record is the waiting empty line. Because the copy was just loaded, the visible
        // count must equal MEISAI's count under the same conditions.
        const int shown = g.ds().recordCount() - 1;
        const QString itemCondition = item == 0 ? QString() : QStringLiteral(" and KAMOKU = %1").arg(item);
        QCOMPARE(shown, int(scalar(QStringLiteral("select count(*) from MEISAI where NENDO = 2024 and KAIKEI_KUBUN = 0 and "
                                                  "HIZUKE between '%1' and '%2'%3").arg(first, last, itemCondition))));
        QVERIFY(shown > 0);
        for (int r = 0; r < shown; ++r) {
            const QString date = g.ds().valueAt(r, "HIZUKE").toString();
            QVERIFY(date >= first && date <= last);
            if (item != 0)
                QCOMPARE(g.ds().valueAt(r, "KAMOKU").toInt(), item);
        }
        // The balance covers every line of the division all the same.
        const qint64 balance = carryOver(2024, 0)
                             + scalar("select sum(SYUNYU) - sum(SISYUTSU) from MEISAI where NENDO = 2024 and KAIKEI_KUBUN = 0");
        QCOMPARE(w->ZANDAKA->text(), formatNumber(balance, "#,##0;-#,##0"));
        // The selector's "選択無し(空白)" removes the item condition.
        setModalHook([](QDialog& d) {
            static_cast<TKamokuSelectForm&>(d).BitBtn2Click();
            return d.result();
        });
        w->KamokuKensakuBtnClick();
        QVERIFY(w->filterItem().isNull());
        QCOMPARE(w->KamokuCombo->currentText(), QString());
    }

    void thePickersFillTheLine()
    {
        exec({"insert into AITE (MEISYO, FURIGANA) values ('緑川商店', 'みどりかわしょうてん')"});
        auto w = open(2024);
        Ledger g{*w};
        // One hook serves both pickers. For the selector it clicks the first row of list 0, item
        // 1001. For the counterparty search it clicks the row of 緑川商店. The dialog's result goes
        // back to the window.
        setModalHook([](QDialog& d) {
            if (auto* s = qobject_cast<TKamokuSelectForm*>(&d)) {
                s->DBGrid1CellClick(0, 0); // the first receipt item of the year
            } else if (auto* a = qobject_cast<TAiteKensakuForm*>(&d)) {
                const ClientDataSet& list = *a->ClientDataSet1;
                for (int r = 0; r < list.recordCount(); ++r) {
                    if (list.valueAt(r, "MEISYO").toString() == QStringLiteral("緑川商店"))
                        a->DBGrid1CellClick(r);
                }
            }
            return d.result();
        });
        Q_EMIT w->DBGrid1->editButtonClicked("Kamokumei");
        // Picking fills the cell without posting, so the waiting line stays in Insert.
        QCOMPARE(g.ds().state(), DataSet::State::Insert);
        QCOMPARE(g.ds().value("KAMOKU").toInt(), 1001);
        Q_EMIT w->DBGrid1->editButtonClicked("AITE");
        QCOMPARE(g.ds().value("AITE").toString(), QStringLiteral("緑川商店"));
        // "選択無し(空白)" stores no item.
        setModalHook([](QDialog& d) {
            static_cast<TKamokuSelectForm&>(d).BitBtn2Click();
            return d.result();
        });
        Q_EMIT w->DBGrid1->editButtonClicked("Kamokumei");
        QVERIFY(g.ds().value("KAMOKU").isNull());
    }

    // Both windows load 2024; the second saves first. The first window's save then asks whether to
    // replace. No keeps its copy and leaves MEISAI as the second saved it. Yes replaces the year,
    // so the second window's line is gone and only the first's remains.
    void aYearSavedMeanwhileIsNotReplacedWithoutAsking()
    {
        auto first = open(2024);
        auto second = open(2024);
        QVERIFY(Ledger{*second}.line("0801", "後から保存", 4001, {}, "700"));
        second->SaveBtnClick();
        QVERIFY(!second->isEditState());
        const QStringList saved = ledgerOf(2024);

        Ledger g{*first};
        QVERIFY(g.line("0802", "先に開いた側", 4001, {}, "900"));
        m_fx->dialogs.expectDialog(DialogButton::No);
        first->SaveBtnClick();
        QCOMPARE(m_fx->dialogs.shown().size(), 1);
        QVERIFY(m_fx->dialogs.texts().first().contains("置き換えてもよろしいですか"));
        QVERIFY(first->isEditState()); // the copy is kept
        QCOMPARE(ledgerOf(2024), saved);
        m_fx->dialogs.expectDialog(DialogButton::Yes);
        first->SaveBtnClick();
        QVERIFY(!first->isEditState());
        QCOMPARE(scalar("select count(*) from MEISAI where TEKIYO = '後から保存'"), 0);
        QCOMPARE(scalar("select count(*) from MEISAI where TEKIYO = '先に開いた側'"), 1);
    }

    void twoYearsTypedAtOnceBothSave()
    {
        // Two copies of different years each type a new line: their numbers differ, so both saves
        // succeed (MEISAI's key spans every year).
        auto a = open(2024);
        // Opening a window for a year requires CurrentFiscalYear to be set to it first.
        CurrentFiscalYear = 2025;
        auto b = open(2025);
        QVERIFY(Ledger{*a}.line("0901", "二〇二四年度", 4001, {}, "100"));
        QVERIFY(Ledger{*b}.line("0901", "二〇二五年度", 4001, {}, "100"));
        a->SaveBtnClick();
        b->SaveBtnClick();
        QVERIFY(!a->isEditState());
        QVERIFY(!b->isEditState());
        QVERIFY(m_fx->dialogs.texts().isEmpty());
        QCOMPARE(scalar("select count(distinct SEQ_NO) from MEISAI where TEKIYO like '二〇二%'"), 2);
    }

    void aSaveThatMeetsALockKeepsTheCopy_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<QString>("failed");
        // Another program saving the year holds its save count; another writing a line, the line.
        QTest::newRow("the year's save") << "select KOUSIN_NO from MEISAI_KOUSIN where NENDO = 2024 with lock"
                                         << "KousinLockSQLのオープンを失敗しました";
        QTest::newRow("a line") << "update MEISAI set TEKIYO = TEKIYO where SEQ_NO = 1"
                                << "MeisaiDelteSQLのクエリーの実行を失敗しました";
    }

    void aSaveThatMeetsALockKeepsTheCopy()
    {
        QFETCH(QString, lock);
        QFETCH(QString, failed);
        // A KOUSIN_NO of 3 is set for 2024, so the successful save at the end must leave 4.
        exec({"insert into MEISAI_KOUSIN (NENDO, KOUSIN_NO) values (2024, 3)"});
        auto w = open(2024);
        QVERIFY(Ledger{*w}.line("1001", "ロック中", 4001, {}, "100"));
        const QStringList before = ledgerOf(2024);
        {
            // The other connection keeps its transaction open with the row lock taken by the
            // statement, until the block ends.
            Connection other(QStringLiteral("Other"));
            other.setDatabase(m_fx->file);
            TransactionGuard held(other);
            Statement s(other, lock);
            s.query();
            // The statement meets the lock at once: 再試行 or 中止; 中止 ends the save.
            m_fx->dialogs.expectDialog(DialogButton::Abort);
            w->SaveBtnClick();
            // Two dialogs: the failed statement's retry box, answered Abort, then the final
            // failure message. The window keeps its copy and stays in editing.
            QCOMPARE(m_fx->dialogs.texts().size(), 2);
            QVERIFY2(m_fx->dialogs.texts().first().startsWith(failed),
                     qPrintable(m_fx->dialogs.texts().first()));
            QCOMPARE(m_fx->dialogs.texts().last(), QStringLiteral("更新を失敗しました。"));
            QVERIFY(w->isEditState());
        }
        QCOMPARE(ledgerOf(2024), before);
        w->SaveBtnClick();
        QVERIFY(!w->isEditState());
        QCOMPARE(scalar("select count(*) from MEISAI where TEKIYO = 'ロック中'"), 1);
        QCOMPARE(scalar("select KOUSIN_NO from MEISAI_KOUSIN where NENDO = 2024"), 4);
    }

    // Another computer's save changes what the counts and sums do not show: a description, a date,
    // an item, an amount moved from one line to another. The later save asks, and "いいえ" leaves
    // the other computer's lines as they were saved.
    void aChangeSavedElsewhereIsNotOverwrittenUnasked_data()
    {
        QTest::addColumn<QStringList>("change");
        QTest::newRow("description") << QStringList{"update W_MEISAI set TEKIYO = '別のPCで修正' where SEQ_NO = 1"};
        QTest::newRow("date") << QStringList{"update W_MEISAI set HIZUKE = '20240407', MMDD = '0407' where SEQ_NO = 1"};
        QTest::newRow("item") << QStringList{"update W_MEISAI set KAMOKU = 4002 where SEQ_NO = 1"};
        QTest::newRow("amount moved") << QStringList{"update W_MEISAI set SISYUTSU = SISYUTSU - 100 where SEQ_NO = 1",
                                                     "update W_MEISAI set SISYUTSU = SISYUTSU + 100 where SEQ_NO = 3"};
    }

    void aChangeSavedElsewhereIsNotOverwrittenUnasked()
    {
        QFETCH(QStringList, change);
        auto w = open(2024);
        QVERIFY(Ledger{*w}.line("0501", "こちらの入力", 4001, {}, "500"));
        {
            // The other computer: a program of its own on the same database, its own copy.
            Connection other(QStringLiteral("OtherComputer"));
            other.setDatabase(m_fx->file);
            Connection::Use attached(other);
            MeisaiWorkCopy copy(other);
            const QString owner = WorkCopyOwner::make(other);
            QVERIFY(owner != w->CpuName);
            copy.setKey(owner, QStringLiteral("20240601090000"), 2024);
            copy.load();
            for (const QString& sql : change)
                QCOMPARE(other.execute(sql + QStringLiteral(" and CPU_NAME = '%1'").arg(owner)), 1);
            TransactionGuard tx(other);
            copy.save();
            tx.commit();
            copy.drop();
        }
        const QStringList saved = ledgerOf(2024);
        m_fx->dialogs.expectDialog(DialogButton::No);
        w->SaveBtnClick();
        // A single question, answered No, keeps this window's copy and its line out of MEISAI.
        QCOMPARE(m_fx->dialogs.texts().size(), 1);
        QVERIFY(m_fx->dialogs.texts().first().contains("置き換えてもよろしいですか"));
        QVERIFY(w->isEditState());
        QCOMPARE(ledgerOf(2024), saved);
        QCOMPARE(scalar("select count(*) from MEISAI where TEKIYO = 'こちらの入力'"), 0);
    }

    // Another program taking the copy for abandoned removes its rows behind the window's back: the
    // save refuses rather than put the rest in place of the year.
    void aCopyThatLostLinesIsNotSaved()
    {
        auto w = open(2024);
        QVERIFY(Ledger{*w}.line("0502", "あとの一行", 4001, {}, "500"));
        // Removing this window's copy lines with SEQ_NO below 100 leaves the new line in place.
        // The save must notice the loss and refuse with lostRowsMessage after the failure line and
        // an empty line.
        exec({QStringLiteral("delete from W_MEISAI where CPU_NAME = '%1' and SEQ_NO < 100").arg(w->CpuName)});
        const QStringList before = ledgerOf(2024);
        w->SaveBtnClick();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{QStringLiteral("更新を失敗しました。\r\n\r\n") + WorkCopyOwner::lostRowsMessage()});
        QVERIFY(w->isEditState());
        QCOMPARE(ledgerOf(2024), before);
    }

    // A line whose write to the copy fails stays in editing; "保存" then writes it first or stops.
    void aSaveNeverLeavesALineUnwritten()
    {
        auto w = open(2024);
        Ledger g{*w};
        QVERIFY(g.goTo(1));
        const QStringList before = ledgerOf(2024);
        {
            Connection other(QStringLiteral("Other"));
            other.setDatabase(m_fx->file);
            TransactionGuard held(other);
            // Another connection's open update locks row 1 of this window's copy, so writing the
            // edited line to the copy fails. Abort leaves the line in Edit. The save tries that
            // write first, meets the lock again, is answered Abort and stops. Once the lock is
            // released, the save writes the line.
            other.execute(QStringLiteral("update W_MEISAI set TEKIYO = TEKIYO where CPU_NAME = '%1' and SEQ_NO = 1").arg(w->CpuName));
            QVERIFY(g.type("TEKIYO", "書き換えた摘要"));
            m_fx->dialogs.expectDialog(DialogButton::Abort);
            QVERIFY(!RunUserAction([&] { DataSetPost(g.ds()); }));
            QCOMPARE(g.ds().state(), DataSet::State::Edit);
            m_fx->dialogs.expectDialog(DialogButton::Abort);
            w->SaveBtnClick();
            QVERIFY(w->isEditState());
            QCOMPARE(ledgerOf(2024), before);
        }
        w->SaveBtnClick();
        QVERIFY(!w->isEditState());
        QCOMPARE(scalar("select count(*) from MEISAI where SEQ_NO = 1 and TEKIYO = '書き換えた摘要'"), 1);
    }

    void balancesAreSummedIn64Bits()
    {
        // Three receipts of 999999999 in division 2 of 2025 sum to 2999999997, which is more than
        // 2147483647. The casts to bigint keep the expected sum itself from overflowing.
        exec({"insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SYUNYU) values (9001, 2, 2025, '20250501', 3002, 999999999)",
              "insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SYUNYU) values (9002, 2, 2025, '20250502', 3002, 999999999)",
              "insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SYUNYU) values (9003, 2, 2025, '20250503', 3002, 999999999)"});
        CurrentFiscalYear = 2025;
        auto w = open(2025);
        Ledger{*w}.division(2);
        const qint64 expected = w->carryOverShown()
                              + scalar("select sum(cast(coalesce(SYUNYU, 0) as bigint) - cast(coalesce(SISYUTSU, 0) as bigint)) "
                                       "from MEISAI where NENDO = 2025 and KAIKEI_KUBUN = 2");
        QVERIFY(expected > 2147483647LL);
        QCOMPARE(w->ZANDAKA->text(), formatNumber(expected, "#,##0;-#,##0"));
    }

    // A copy is removed only when its owner is proven gone, never for its age: a window loaded two
    // days ago (the clock moved) keeps its copy while another computer opens the ledger, and so
    // does an earlier release's copy while another program is attached.
    void aCopyInUseSurvivesAnotherComputersOpen()
    {
        const QDateTime twoDaysAgo = QDateTime::currentDateTime().addDays(-2);
        // The clock reads two days earlier only while loading, so JIKOKU carries the old time.
        SetClock([twoDaysAgo] { return twoDaysAgo; });
        auto w = open(2024);
        SetClock({});
        QCOMPARE(w->Jikoku, twoDaysAgo.toString("yyyyMMddHHmmss"));
        QVERIFY(Ledger{*w}.line("0503", "週明けの入力", 4001, {}, "500"));
        exec({"insert into W_MEISAI (CPU_NAME, JIKOKU, SEQ_NO, KAIKEI_KUBUN) values ('OTHERPC', '20240101000000', 1, 0)"});
        {
            Connection other(QStringLiteral("OtherComputer"));
            other.setDatabase(m_fx->file);
            // OTHERPC names no attachment, and this process is still attached. removeAbandoned
            // therefore removes nothing: neither the old window's copy, 182 lines plus its new
            // one, nor the OTHERPC row.
            QCOMPARE(WorkCopyOwner::removeAbandoned(other, QStringLiteral("W_MEISAI")), 0);
        }
        QCOMPARE(scalar(QStringLiteral("select count(*) from W_MEISAI where CPU_NAME = '%1'").arg(w->CpuName)), 183);
        QCOMPARE(scalar("select count(*) from W_MEISAI where CPU_NAME = 'OTHERPC'"), 1);
        w->SaveBtnClick();
        QVERIFY(!w->isEditState());
        QCOMPARE(m_fx->dialogs.texts(), QStringList{});
        QCOMPARE(scalar("select count(*) from MEISAI where NENDO = 2024"), 183);
    }

    // Two windows loading in the same second never share a key (nor two programs of one computer:
    // the key carries the attachment).
    void windowsLoadingInOneSecondKeepTheirOwnCopies()
    {
        auto a = open(2024);
        auto b = open(2024);
        // Two windows opened at once get different CpuName values, each at most 20 characters.
        // Both carry this program's attachment, while another connection's key carries a different
        // one. A plain computer name gives -1.
        QVERIFY(a->CpuName != b->CpuName);
        QVERIFY(a->CpuName.size() <= 20);
        Connection other(QStringLiteral("OtherProgram"));
        other.setDatabase(m_fx->file);
        const QString elsewhere = WorkCopyOwner::make(other);
        QVERIFY(elsewhere != a->CpuName && elsewhere != b->CpuName);
        QVERIFY(WorkCopyOwner::attachmentOf(elsewhere) != WorkCopyOwner::attachmentOf(a->CpuName));
        QCOMPARE(WorkCopyOwner::attachmentOf(a->CpuName), WorkCopyOwner::attachmentOf(b->CpuName));
        QCOMPARE(WorkCopyOwner::attachmentOf(GetComputerNameText()), -1);

        QVERIFY(Ledger{*a}.line("0504", "Ａの入力", 4001, {}, "500"));
        auto rowsOf = [&](const TMeisaiNyuryokuForm& w) {
            return scalar(QStringLiteral("select count(*) from W_MEISAI where CPU_NAME = '%1' and JIKOKU = '%2'").arg(w.CpuName, w.Jikoku));
        };
        // Only a has the extra line. Closing a removes its 183 rows and leaves b's 182. b saves
        // the year without a's unsaved line.
        QCOMPARE(rowsOf(*a), 183);
        QCOMPARE(rowsOf(*b), 182);
        a.reset();
        QCOMPARE(rowsOf(*b), 182);
        b->SaveBtnClick();
        QCOMPARE(scalar("select count(*) from MEISAI where NENDO = 2024"), 182);
    }

    // A program killed in the middle of editing leaves its copy; the next open of the ledger removes
    // it, with an earlier release's leftover, once nobody else is attached.
    void aWindowKilledMidEditLeavesNoWorkRows()
    {
        // With the 182 lines the child copies, the one line it writes and this OTHERPC row,
        // W_MEISAI holds 184 after the kill.
        exec({"insert into W_MEISAI (CPU_NAME, JIKOKU, SEQ_NO, KAIKEI_KUBUN) values ('OTHERPC', '20240101000000', 1, 0)"});
        QProcess child;
        child.start(QStringLiteral(LEDGER_CHILD), {m_fx->file});
        // Waiting up to 60 seconds for "loaded" ensures the child's copy is written before it is
        // killed.
        QVERIFY(child.waitForReadyRead(60000));
        QCOMPARE(child.readAll().trimmed(), QByteArray("loaded"));
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(scalar("select count(*) from W_MEISAI"), 184);
        // Once the killed program is gone, opening the ledger removes both leftovers. Only this
        // window's 182 lines remain, under one CPU_NAME.
        auto w = open(2024);
        QVERIFY(w->isEditState());
        QCOMPARE(scalar("select count(distinct CPU_NAME) from W_MEISAI"), 1);
        QCOMPARE(scalar(QStringLiteral("select count(*) from W_MEISAI where CPU_NAME = '%1'").arg(w->CpuName)), 182);
    }

    // The books read the work rows: the line still being typed is posted first and shows in them,
    // unsaved; a line that cannot be posted keeps the book from being made.
    void theBooksShowTheLineBeingTyped()
    {
        m_fx->program.addBookTemplates();
        QTemporaryDir books;
        setBookOutputFolder(books.path());
        exec({"delete from KAMOKU where CD = 6001"}); // for the line that cannot be posted, below
        auto w = open(2024);
        Ledger g{*w};
        QVERIFY(w->ExcelBtn->isEnabled());
        QVERIFY(w->TsukibetsuSyukeiBtn->isEnabled());
        QVERIFY(g.type("MMDD", "0410"));
        QVERIFY(g.type("TEKIYO", "四月分 臨時会費"));
        QVERIFY(g.pick(1001));
        QVERIFY(g.type("SYUNYU", "3,000"));
        // April, the one item: the book holds its one division's sheet.
        w->MaskEdit1->setText("0401");
        w->MaskEdit2->setText("0430");
        w->setFilterItem(1001);
        // The unposted typed line is posted before the book is made. April and item 1001 give one
        // sheet holding that line and not another item's. MEISAI still lacks the line.
        w->ExcelBtnClick();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{});
        QCOMPARE(m_fx->dialogs.openedFiles.size(), 1);
        QCOMPARE(scalar("select count(*) from MEISAI where TEKIYO = '四月分 臨時会費'"), 0);
        auto book = xlsx::Workbook::load(m_fx->dialogs.openedFiles.front());
        QCOMPARE(book->sheetCount(), 1);
        xlsx::Worksheet& sheet = book->sheet(1); // counted from 1, as the spreadsheet programs do
        QCOMPARE(sheet.name(), QStringLiteral("一般会計"));
        QStringList texts;
        for (int r = 1; r <= sheet.lastRow(); ++r)
            for (int c = 1; c <= sheet.lastColumn(); ++c)
                if (sheet.value(r, c).kind() == xlsx::CellValue::Kind::Text)
                    texts << sheet.value(r, c).toText();
        QVERIFY(texts.contains("四月分 臨時会費"));
        QVERIFY(!texts.contains("コピー用紙")); // another item

        w->TsukibetsuSyukeiBtnClick();
        QCOMPARE(m_fx->dialogs.openedFiles.size(), 2);

        // A line that cannot be posted (its pair's counter item 6001 is gone): its message, no book.
        w->MaskEdit1->clear();
        w->MaskEdit2->clear();
        w->setFilterItem(QVariant());
        w->ApplyViewFilter();
        g.division(1);
        QVERIFY(g.goTo(28));
        QVERIFY(g.type("TEKIYO", "書き換え"));
        m_fx->dialogs.expectDialog(DialogButton::Abort);
        m_fx->dialogs.expectDialog(DialogButton::Abort);
        w->ExcelBtnClick();
        w->TsukibetsuSyukeiBtnClick();
        QCOMPARE(m_fx->dialogs.openedFiles.size(), 2);
        QCOMPARE(m_fx->dialogs.texts().size(), 2);
        QVERIFY(m_fx->dialogs.texts().value(1).endsWith(
            QStringLiteral("振替先の会計区分に対応する科目(集計項目)が登録されていないため、振替の明細を更新できません。")));
        QCOMPARE(g.ds().state(), DataSet::State::Edit);
        setBookOutputFolder(QString());
    }

    // A database of an earlier release gets the years' save counts at login; until then the ledger
    // loads no year it could not save safely.
    void aDatabaseWithoutSaveCountsLoadsNoYear()
    {
        // Without MEISAI_KOUSIN the load is refused with a single message, and the window does not
        // enter editing.
        exec({"drop table MEISAI_KOUSIN"});
        auto w = open(2024);
        QVERIFY(!w->isEditState());
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"この団体のデータベースには、収支明細の保存に必要な表(MEISAI_KOUSIN)がありません。"
                                                    "\r\nツボミを終了して、ログインし直してください。"});
    }

    void aYearWithoutItsFiscalYearRowIsRefused()
    {
        // No 2030 NENDO row exists in the sample data, so loading is refused.
        CurrentFiscalYear = 2030;
        auto w = open(2030);
        QVERIFY(!w->isEditState());
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"2030年度の基礎データが設定されていません。"});
    }
};

QTEST_MAIN(TestMeisaiNyuryoku)
#include "tst_meisainyuryoku.moc"
