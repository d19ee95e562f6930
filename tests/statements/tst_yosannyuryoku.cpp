/*
 * Exercises the budget entry window against a fresh sample database in every test. Each test opens
 * the window for a year, drives its lists through the Lines helper as a user would, then checks
 * three things: the window's state, the dialogs it raised, and rows read back through a separate
 * connection. The lists edit a work table, W_YOSAN, whose rows carry the window's owner name in
 * CPU_NAME. After SaveBtnClick, YOSAN holds what that work table holds and KURIKOSI holds the
 * edited balances. The fixture records every dialog, and cleanup fails a test when it reports any
 * unexpected one.
 */
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/db/WorkCopyOwner.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/KyotsuUnit.h"
#include "ledger/MeisaiNyuryokuForm.h"
#include "statements/YosanNyuryokuForm.h"
#include "support/TestSupport.h"

#include <QtTest>
#include <QLineEdit>
#include <QPushButton>

using namespace tsubomi;

namespace {

// Drives one list of the budget screen as its user does: text handed to the cells of its current
// line, a name picked in the item column's drop-down.
struct Lines {
    // The window whose lists are driven; only a reference is held, so the window must outlive the
    // helper.
    TYosanNyuryokuForm& w;
    int number;

    TStatementFormBase::List& list() const { return *w.list(number); }
    ClientDataSet& ds() const { return *list().view; }
    DataSetModel& model() const { return *list().grid->dataModel(); }
    // Writes through the grid's model into the column bound to field on the current record, as
    // typing would; returns false when the model refuses the text, and nothing is posted here.
    bool type(const QString& field, const QString& text) const
    {
        const int col = list().grid->columnOfField(field);
        return model().setData(model().index(ds().recNo(), col), text, Qt::EditRole);
    }
    // Chooses an item by key through the lookup role of the item-name column, the way the
    // drop-down sets it, rather than writing KAMOKU directly.
    bool pick(int item) const
    {
        const int col = list().grid->columnOfField(QStringLiteral("Kamokumei"));
        return model().setData(model().index(ds().recNo(), col), QVariantList{item}, DataSetModel::LookupKeysRole);
    }
    // Moves to the first record whose KAMOKU equals item; false when the list has no such line.
    bool goTo(int item) const { return ds().locate({QStringLiteral("KAMOKU")}, {item}); }
    // Returns false when the post is refused, which the tests expecting refusals rely on.
    bool post() const { return RunUserAction([this] { ds().post(); }); }
    /// Types an amount into the line of an item and posts it.
    bool set(int item, const QString& field, const QString& text) const { return goTo(item) && type(field, text) && post(); }
    // Scans records in order and reads field from the first line of the item; an item not in the
    // list gives a null QVariant.
    QVariant value(int item, const char* field) const
    {
        for (int r = 0; r < ds().recordCount(); ++r) {
            if (ds().valueAt(r, QStringLiteral("KAMOKU")).toInt() == item)
                return ds().valueAt(r, QLatin1String(field));
        }
        return {};
    }
    // Item codes in record order, so a QCOMPARE against a list also checks the order.
    QList<int> items() const
    {
        QList<int> out;
        for (int r = 0; r < ds().recordCount(); ++r)
            out << ds().valueAt(r, QStringLiteral("KAMOKU")).toInt();
        return out;
    }
};

// Reads an amount from one of the window's totals through the form's own static reader.
qint64 total(const TStatementFormBase::Total* t, const char* field)
{
    return TYosanNyuryokuForm::amount(*t, field);
}

} // namespace

class TestYosanNyuryoku : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and dropped in cleanup, so no test sees another's data or dialogs.
    std::unique_ptr<test::OrganizationFixture> m_fx;

    // Opens its own connection on the fixture's file for each query, so results show what reached
    // the database, not what the window holds.
    QVector<Row> rows(const QString& sql)
    {
        Connection c(QStringLiteral("Check"));
        c.setDatabase(m_fx->file);
        Statement s(c, sql);
        return s.query().rows;
    }
    // First cell of the first row as a 64-bit integer; used for counts and sums.
    qint64 scalar(const QString& sql) { return rows(sql).value(0).value(0).toLongLong(); }
    // Runs the statements in order on a fresh connection outside any window, to shape data before
    // or while a window is open.
    void exec(const QStringList& statements)
    {
        Connection c(QStringLiteral("Setup"));
        c.setDatabase(m_fx->file);
        for (const QString& sql : statements)
            c.execute(sql);
    }
    // Renders each row as its cells joined by '|', null cells as "null", so whole result sets
    // compare as string lists; a row 1001, 100000 becomes "1001|100000".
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
    // Sets CurrentFiscalYear before the window is built, then types the year into Edit1 and
    // presses enter, which the tests expect to leave the window in edit state.
    std::unique_ptr<TYosanNyuryokuForm> open(int year)
    {
        CurrentFiscalYear = year;
        auto w = std::make_unique<TYosanNyuryokuForm>();
        w->show();
        w->Edit1->setText(QString::number(year));
        w->NyuryokuBtnEnter();
        return w;
    }
    /// A fiscal year 2027 without any budget (its row copied from 2026, the budget texts unset).
    void addYear2027()
    {
        // KI is one more than 2026's and the period strings are fixed; the organisation name and
        // era style are copied from 2026.
        exec({"insert into NENDO (NENDO, KI, KISYUBI, KIMATSUBI, DANTAIMEI, NENGO_KUBUN) "
              "select 2027, KI + 1, '20270401', '20280331', DANTAIMEI, NENGO_KUBUN from NENDO where NENDO = 2026"});
    }
    // The work copies of this process's windows (their owner names carry "~" and the attachment).
    QString workCopy() { return QStringLiteral("(CPU_NAME like '%~%')"); }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        m_fx = std::make_unique<test::OrganizationFixture>(QStringLiteral("○○○○自治会"), test::sampleDatabase());
    }

    void cleanup()
    {
        // Fails the test, listing them, when the fixture recorded any unexpected dialog.
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        m_fx.reset();
    }

    void aNewYearStartsFromTheItemsValidInIt()
    {
        addYear2027();
        exec({"update KAMOKU set SYURYO_NENDO = 2026 where CD = 4005", // ended
              "update KAMOKU set SYURYO_NENDO = 0 where CD = 4001",    // 0 is no end
              "update KAMOKU set KAISI_NENDO = 2028 where CD = 1203"}); // not yet
        auto w = open(2027);
        QVERIFY(w->isEditState());
        Lines income{*w, 1};
        Lines expense{*w, 2};
        // Item 3000 is absent from the general division's income, though division 1 shows it
        // below.
        QVERIFY(income.items().contains(100));
        QVERIFY(income.items().contains(1001));
        QVERIFY(!income.items().contains(1203));
        QVERIFY(!income.items().contains(3000));
        QVERIFY(expense.items().contains(4001));
        QVERIFY(!expense.items().contains(4005));
        QCOMPARE(Lines({*w, 3}).items(), QList<int>{7000});
        QCOMPARE(Lines({*w, 4}).items(), QList<int>{8000});
        // Seeded lines start with a null amount, not zero.
        QVERIFY(income.value(1001, "YOSAN").isNull());
        // A special division: its carry-in, the transfer items, the reserve and the carry-forward.
        w->SetKaikeiKubun(1);
        // The division set above takes effect only on KaikeiKubunComboClick, which switches the
        // lists to division 1.
        w->KaikeiKubunComboClick();
        QCOMPARE(income.items(), (QList<int>{100, 3000}));
        QCOMPARE(expense.items(), QList<int>{6000});
        // The division's work rows exist as soon as it is shown: five for this window's copy.
        QCOMPARE(scalar("select count(*) from W_YOSAN where KAIKEI_KUBUN = 1 and " + workCopy()), 5);
        // The first load of a year fills its budget texts (era style here).
        QCOMPARE(w->NendoClientDS->value("YOSAN_COMMENT").toString(), QStringLiteral("上記の通り令和９年度の収支予算を提案します。"));
        QVERIFY(w->NendoClientDS->value("YOSAN_HIZUKE").toString().startsWith(QStringLiteral("令和 ９ 年    月    日")));
        QCOMPARE(w->NendoClientDS->value("YOSAN_SYOMEI").toString(), QStringLiteral("○○○○自治会"));
    }

    void theReserveBalancesTheBudget()
    {
        addYear2027();
        auto w = open(2027);
        Lines income{*w, 1};
        Lines expense{*w, 2};
        Lines nextYear{*w, 4};
        // Only three amounts: the other seeded lines stay empty.
        QVERIFY(income.set(1001, "YOSAN", "100000"));
        QVERIFY(expense.set(4001, "YOSAN", "60000"));
        QVERIFY(nextYear.set(8000, "YOSAN", "10000"));
        // Reserve = income − spending − next-year line: 100000 − 60000 − 10000 = 30000, though
        // only three amounts were typed.
        QCOMPARE(Lines({*w, 3}).value(7000, "YOSAN").toLongLong(), 30000);
        // Both totals are 100000, so the sides balance: 60000 + 30000 + 10000 against 100000.
        QCOMPARE(total(w->GokeiClientDS2, "YOSAN"), 100000);
        QCOMPARE(total(w->GokeiClientDS1, "YOSAN"), 100000);
        // Last year's actuals: the next-year line's 前年度決算額 is income minus the other spending.
        QVERIFY(income.set(1001, "ZENNEN_KESSAN", "80000"));
        QVERIFY(expense.set(4001, "ZENNEN_KESSAN", "50000"));
        // 80000 − 50000 = 30000, computed without typing into the next-year line.
        QCOMPARE(nextYear.value(8000, "ZENNEN_KESSAN").toLongLong(), 30000);
        // The reserve's own 前年度決算額 counts in 支出小計, and the carry-forward follows at once.
        QVERIFY(Lines({*w, 3}).set(7000, "ZENNEN_KESSAN", "5000"));
        // 80000 − 50000 − 5000 = 25000, recomputed on the reserve's post with no other edit.
        QCOMPARE(nextYear.value(8000, "ZENNEN_KESSAN").toLongLong(), 25000);
        // Spending above income gives a negative reserve, shown as such.
        QVERIFY(expense.set(4001, "YOSAN", "200000"));
        // 100000 − 200000 − 10000 = −110000.
        QCOMPARE(Lines({*w, 3}).value(7000, "YOSAN").toLongLong(), -110000);
        // The reserve grid shows it with thousands separators and a leading minus.
        QCOMPARE(w->list(3)->grid->dataModel()->index(0, 1).data().toString(), QStringLiteral("-110,000"));
        // A negative reserve raises no message.
        QVERIFY(m_fx->dialogs.texts().isEmpty());

        w->SaveBtnClick();
        QVERIFY(!w->isEditState());
        // Only lines with an amount are listed here; the other seeded lines are saved with a null
        // YOSAN.
        QCOMPARE(table("select KAMOKU, YOSAN from YOSAN where NENDO = 2027 and KAIKEI_KUBUN = 0 and YOSAN is not null "
                       "order by KAMOKU"),
                 (QStringList{"1001|100000", "4001|200000", "7000|-110000", "8000|10000"}));
        // Every work row of division 0 is saved, not only the filled ones.
        QCOMPARE(scalar("select count(*) from YOSAN where NENDO = 2027 and KAIKEI_KUBUN = 0"),
                 scalar("select count(*) from W_YOSAN where KAIKEI_KUBUN = 0 and " + workCopy()));
    }

    // The reserve and the next-year line's 前年度決算額 are computed and written to the work table's
    // 32-bit columns: each amount is within its own range, but the third of three is refused when
    // typed if it would push a computed line past its column, and what is saved is what is shown.
    void computedLinesStayWithinTheirColumns_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QList<int>>("items");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("line");
        const QList<int> incomes{1001, 1002, 1101};
        const QList<int> spending{4001, 4002, 4003};
        // Each row gives the list to type in, three items of it, the amount column, and the
        // computed line named in the refusal.
        QTest::newRow("income: the reserve above") << 1 << incomes << "YOSAN" << "予備費";
        QTest::newRow("spending: the reserve below") << 2 << spending << "YOSAN" << "予備費";
        QTest::newRow("last year's budget") << 1 << incomes << "ZENNEN_YOSAN" << "予備費";
        QTest::newRow("last year's actuals") << 2 << spending << "ZENNEN_KESSAN" << "次年度繰越金の前年度決算額";
    }

    void computedLinesStayWithinTheirColumns()
    {
        QFETCH(int, list);
        QFETCH(QList<int>, items);
        QFETCH(QString, field);
        QFETCH(QString, line);
        addYear2027();
        auto w = open(2027);
        Lines lines{*w, list};
        // Two amounts of 999999999 sum to 1999999998, inside the limit of 2147483647. A third
        // makes 2999999997, pushing the named computed line out of range, or for spending its
        // negative below −2147483648, so that post is refused.
        QVERIFY(lines.set(items[0], field, "999999999"));
        QVERIFY(lines.set(items[1], field, "999999999"));
        QVERIFY(!lines.set(items[2], field, "999999999"));
        QCOMPARE(m_fx->dialogs.texts(),
                 QStringList{"この金額では、計算される" + line + "が-2,147,483,648～2,147,483,647円の範囲を超えるため、入力できません。"});
        QCOMPARE(lines.ds().state(), DataSet::State::Edit); // the line stays as typed, to be corrected
        // Correcting the still-edited line to 99 gives 1999999998 + 99 = 2000000097, which posts.
        QVERIFY(lines.type(field, "99"));
        QVERIFY(lines.post());

        w->SaveBtnClick();
        QVERIFY(!w->isEditState());
        // Saving raises no further message.
        QCOMPARE(m_fx->dialogs.texts().size(), 1);
        // Saved as shown: the lines and the computed ones, which balance the budget.
        QCOMPARE(table("select KAMOKU, coalesce(YOSAN, 0), coalesce(ZENNEN_YOSAN, 0), coalesce(ZENNEN_KESSAN, 0) from YOSAN "
                       "where NENDO = 2027 and KAIKEI_KUBUN = 0 order by KAMOKU"),
                 table("select KAMOKU, coalesce(YOSAN, 0), coalesce(ZENNEN_YOSAN, 0), coalesce(ZENNEN_KESSAN, 0) from W_YOSAN "
                       "where KAIKEI_KUBUN = 0 and " + workCopy() + " order by KAMOKU"));
        // The saved reserve equals one total minus the other and minus the saved next-year line,
        // the same balance the window showed.
        QCOMPARE(scalar("select sum(case when KAMOKU = 7000 then YOSAN else 0 end) from YOSAN where NENDO = 2027 and KAIKEI_KUBUN = 0"),
                 total(w->GokeiClientDS1, "YOSAN") - total(w->SyokeiClientDS1, "YOSAN")
                     - scalar("select coalesce(sum(YOSAN), 0) from YOSAN where NENDO = 2027 and KAIKEI_KUBUN = 0 and KAMOKU = 8000"));
    }

    // A line whose write to the work table failed is written at "保存" (with the lines computed from
    // it), or "保存" stops with the error and keeps everything.
    void aSaveNeverLeavesALineUnwritten()
    {
        addYear2027();
        auto w = open(2027);
        Lines income{*w, 1};
        {
            Connection other(QStringLiteral("Other"));
            other.setDatabase(m_fx->file);
            TransactionGuard held(other);
            // Another connection updates the window's own work row for 1001 inside an open
            // transaction, so the window's write of that row fails while this block lasts.
            other.execute(QStringLiteral("update W_YOSAN set TEKIYO = TEKIYO where KAMOKU = 1001 and CPU_NAME = '%1'").arg(w->CpuName));
            QVERIFY(!income.set(1001, "YOSAN", "120000"));
            QCOMPARE(m_fx->dialogs.texts().size(), 1);
            // The failed write is reported as a message beginning with the update-failure text and
            // a line break.
            QVERIFY(m_fx->dialogs.texts().first().startsWith("更新を失敗しました。\r\n"));
            // The line is posted in the window, not written: "保存" stops and keeps everything.
            w->SaveBtnClick();
            QVERIFY(w->isEditState());
            QCOMPARE(m_fx->dialogs.texts().size(), 2);
            QVERIFY(m_fx->dialogs.texts().last().startsWith("更新を失敗しました。\r\n"));
            QCOMPARE(scalar("select count(*) from YOSAN where NENDO = 2027"), 0);
        }
        // With the block closed and the other connection gone, the same save writes the pending
        // line with its reserve: 120000 income and nothing spent gives 120000.
        w->SaveBtnClick();
        QVERIFY(!w->isEditState());
        QCOMPARE(m_fx->dialogs.texts().size(), 2);
        QCOMPARE(table("select KAMOKU, YOSAN from YOSAN where NENDO = 2027 and KAIKEI_KUBUN = 0 and YOSAN is not null order by KAMOKU"),
                 (QStringList{"1001|120000", "7000|120000"}));
    }

    // Work lines of a program that has ended go when the window opens; the lines of one still
    // attached stay. A copy that lost lines behind the window's back is not saved.
    void workCopiesOfOthers()
    {
        addYear2027();
        Connection live(QStringLiteral("StillAttached"));
        live.setDatabase(m_fx->file);
        Connection::Use attached(live);
        // Two owner names: one made from a connection kept in use through the test, one from a
        // connection destroyed when its block ends.
        const QString alive = WorkCopyOwner::make(live);
        QString gone;
        {
            Connection ended(QStringLiteral("Ended"));
            ended.setDatabase(m_fx->file);
            gone = WorkCopyOwner::make(ended);
        }
        // One work row per owner for 2027, as if other windows had left them behind.
        for (const QString& owner : {alive, gone})
            exec({QStringLiteral("insert into W_YOSAN (CPU_NAME, JIKOKU, NENDO, KAIKEI_KUBUN, KAMOKU) "
                                 "values ('%1', '20270401000000', 2027, 0, 1001)").arg(owner)});
        auto w = open(2027);
        QCOMPARE(scalar(QStringLiteral("select count(*) from W_YOSAN where CPU_NAME = '%1'").arg(alive)), 1);
        QCOMPARE(scalar(QStringLiteral("select count(*) from W_YOSAN where CPU_NAME = '%1'").arg(gone)), 0);

        QVERIFY(Lines({*w, 1}).set(1001, "YOSAN", "5000"));
        // Removes a row of the window's own copy behind its back; the save must detect it, stop
        // with the lost-rows message, and write nothing.
        exec({QStringLiteral("delete from W_YOSAN where CPU_NAME = '%1' and KAMOKU = 1002").arg(w->CpuName)});
        w->SaveBtnClick();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"更新を失敗しました。\r\n\r\n" + WorkCopyOwner::lostRowsMessage()});
        QVERIFY(w->isEditState());
        QCOMPARE(scalar("select count(*) from YOSAN where NENDO = 2027"), 0);
    }

    void linesAreCheckedBeforeTheyArePosted_data()
    {
        QTest::addColumn<int>("division");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("message");
        // An empty message means the post must succeed; otherwise it must fail with exactly that
        // message.
        QTest::newRow("no item") << 0 << 0 << "科目(集計項目)を入力してください。";
        QTest::newRow("an item outside the list") << 0 << 9001 << "科目(集計項目)が登録されていません。";
        QTest::newRow("the account's own transfer item") << 1 << 1001 << "";
        QTest::newRow("an item already in the division") << 0 << 1002 << "科目(集計項目)が重複しています。";
        QTest::newRow("a free item") << 0 << 1203 << "";
    }

    void linesAreCheckedBeforeTheyArePosted()
    {
        QFETCH(int, division);
        QFETCH(int, item);
        QFETCH(QString, message);
        // Removes 1203 from 2026 so that it is free for the "a free item" row.
        exec({"delete from YOSAN where NENDO = 2026 and KAMOKU = 1203"});
        auto w = open(2026);
        w->SetKaikeiKubun(division);
        w->KaikeiKubunComboClick();
        Lines income{*w, 1};
        // A new line with a remark, then the item set straight into KAMOKU when the row gives one.
        income.ds().append();
        QVERIFY(income.type("TEKIYO", "追加した行"));
        if (item != 0)
            income.ds().setValue("KAMOKU", item);
        const bool posted = income.post();
        QCOMPARE(posted, message.isEmpty());
        if (!posted) {
            QCOMPARE(m_fx->dialogs.texts(), QStringList{message});
            // A refused line stays in insert state with the item-name column selected for
            // correction.
            QCOMPARE(income.ds().state(), DataSet::State::Insert);
            QCOMPARE(income.list().grid->selectedField(), QStringLiteral("Kamokumei"));
        }
    }

    void theTransferItemOfTheShownAccountIsRefused()
    {
        auto w = open(2026);
        w->SetKaikeiKubun(1);
        w->KaikeiKubunComboClick();
        Lines income{*w, 1};
        income.ds().append();
        income.ds().setValue("KAMOKU", 3001); // the general account's transfer item for account 1
        QVERIFY(!income.post());
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"この科目(集計項目)は入力できません。"});
    }

    void changingOnlyAmountsIsNeverADuplicate()
    {
        exec({"delete from YOSAN where NENDO = 2026 and KAMOKU = 1203"});
        auto w = open(2026);
        Lines income{*w, 1};
        QVERIFY(income.set(1002, "YOSAN", "3000"));
        QVERIFY(income.set(1002, "TEKIYO", "新入会員"));
        // A line moved to a free item is taken; to an item in use, refused.
        QVERIFY(income.goTo(1002));
        QVERIFY(income.pick(1203));
        QVERIFY(income.post());
        QVERIFY(income.items().contains(1203));
        QVERIFY(!income.items().contains(1002));
        QVERIFY(income.goTo(1001));
        QVERIFY(income.pick(1203));
        // 1203 is now held by the moved line, so 1001 cannot take it.
        QVERIFY(!income.post());
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"科目(集計項目)が重複しています。"});
    }

    void untouchedNewLinesGoAndRemarkOnlyLinesAreRefused()
    {
        auto w = open(2026);
        Lines income{*w, 1};
        const int lines = income.ds().recordCount();
        income.ds().append();
        QVERIFY(income.post()); // untouched: dropped without a word
        QCOMPARE(income.ds().recordCount(), lines);
        income.ds().append();
        QVERIFY(income.type("TEKIYO", "備考だけ"));
        // A remark alone is not enough: the item is still required.
        QVERIFY(!income.post());
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"科目(集計項目)を入力してください。"});
        // Remarks are trimmed and cut to 30 characters.
        income.ds().cancel();
        // Leading ideographic and plain spaces are trimmed, then the 31 remaining characters are
        // cut to 30.
        QVERIFY(income.set(1001, "TEKIYO", "　 " + QString(31, QChar(0x3042))));
        QCOMPARE(income.value(1001, "TEKIYO").toString(), QString(30, QChar(0x3042)));
    }

    void depositBalancesMakeTheLedgersOpeningBalance()
    {
        auto w = open(2026);
        // List 5 holds the balances kept out of the statement, edited here as a plain data set
        // rather than through the grid.
        TStatementFormBase::List& excluded = *w->list(5);
        ClientDataSet& balances = *excluded.view;
        QVERIFY(balances.locate({"KAMOKU"}, {9001}));
        balances.edit();
        balances.setText("KURIKOSI", "10000");
        balances.post();
        const qint64 opening = Lines({*w, 1}).value(100, "YOSAN").toLongLong();
        const qint64 before = w->FTaisyogaiKurikosi;
        QCOMPARE(w->TaisyogaiTotal->text(), formatNumber(before, "#,##0;-#,##0"));
        QCOMPARE(w->DBText1->text(), formatNumber(opening, "#,##0;-#,##0"));
        QCOMPARE(w->OpeningBalance->text(), formatNumber(before + opening, "#,##0;-#,##0"));
        w->SaveBtnClick();
        QVERIFY(!w->isEditState());
        QCOMPARE(scalar("select KURIKOSI from KURIKOSI where NENDO = 2026 and KAIKEI_KUBUN = 0 and KAMOKU = 9001"), 10000);
        // The budget window is closed before the ledger opens for the same year.
        w.reset();
        // The ledger starts the year from ③.
        TMeisaiNyuryokuForm ledger;
        ledger.show();
        ledger.Edit1->setText("2026");
        ledger.NyuryokuBtnEnter();
        // The ledger's opening balance is the same sum, shown with a format that has a third
        // section, for zero.
        QCOMPARE(ledger.KURIKOSI->text(), formatNumber(before + opening, "#,##0;-#,##0;#"));
    }

    void deletingEmptiesTheYearInEveryDivision()
    {
        auto w = open(2025);
        // The delete asks for confirmation, answered Yes here.
        m_fx->dialogs.expectDialog(DialogButton::Yes);
        w->DeleteBtnClick();
        QVERIFY(!w->isEditState());
        // Both tables lose 2025 in every division, while 2026 keeps its rows.
        QCOMPARE(scalar("select count(*) from YOSAN where NENDO = 2025"), 0);
        QCOMPARE(scalar("select count(*) from KURIKOSI where NENDO = 2025"), 0);
        QVERIFY(scalar("select count(*) from YOSAN where NENDO = 2026") > 0);
    }

    void theImportIsRepeatableAndCancelledWithTheRest()
    {
        addYear2027();
        // Snapshots of the saved tables, compared after the cancel.
        const QStringList budgets = table("select NENDO, KAIKEI_KUBUN, KAMOKU, YOSAN from YOSAN order by 1, 2, 3");
        const QStringList balances = table("select * from KURIKOSI order by 1, 2, 3");
        auto w = open(2027);
        const QString work = "select KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN, ZENNEN_YOSAN, ZENNEN_KESSAN from W_YOSAN where "
                           + workCopy() + " order by 1, 2";
        w->InportBtnClick();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"前年度データの取り込みを終了しました。"});
        const QStringList once = table(work);
        // A second import replaces rather than adds: the work rows match the first import's.
        w->InportBtnClick();
        QCOMPARE(table(work), once);
        // Last year's closing balance opens this year, in every division.
        const qint64 closing = scalar("select sum(case when B.SYUSI_KUBUN = 1 then 1 else -1 end * coalesce(W.ZENNEN_KESSAN, 0))"
                                      " from W_YOSAN W join KAMOKU K on K.CD = W.KAMOKU join BUNRUI B on B.CD = K.BUNRUI"
                                      " where W.KAIKEI_KUBUN = 0 and W.KAMOKU <> 8000 and " + workCopy());
        QCOMPARE(Lines({*w, 1}).value(100, "YOSAN").toLongLong(), closing);
        QCOMPARE(Lines({*w, 4}).value(8000, "ZENNEN_KESSAN").toLongLong(), closing);
        // The reserve is the plain difference of this year's budget.
        QCOMPARE(Lines({*w, 3}).value(7000, "YOSAN").toLongLong(),
                 scalar("select sum(case when SYUSI_KUBUN = 1 then 1 else -1 end * coalesce(YOSAN, 0)) from W_YOSAN where "
                        "KAIKEI_KUBUN = 0 and KAMOKU <> 7000 and " + workCopy()));
        // Cancel discards the import: YOSAN and KURIKOSI equal the snapshots.
        w->CancelBtnClick();
        QCOMPARE(table("select NENDO, KAIKEI_KUBUN, KAMOKU, YOSAN from YOSAN order by 1, 2, 3"), budgets);
        QCOMPARE(table("select * from KURIKOSI order by 1, 2, 3"), balances);
    }

    void aFailedImportChangesNothing()
    {
        // Last year's budget holds an item that is no statement item: the import stops.
        exec({"insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, YOSAN) values (2025, 0, 9001, 500)"});
        auto w = open(2026);
        // An unsaved balance of 777 shows whether the failed import touches other window data.
        ClientDataSet& balances = *w->list(5)->view;
        QVERIFY(balances.locate({"KAMOKU"}, {9001}));
        balances.edit();
        balances.setText("KURIKOSI", "777");
        balances.post();
        const QString work = "select * from W_YOSAN where " + workCopy() + " order by KAIKEI_KUBUN, KAMOKU";
        const QStringList before = table(work);
        w->InportBtnClick();
        // The message names the offending item code.
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"前年データの取り込みを失敗しました。\r\n\r\n科目コード[9001]が登録されていません。"});
        // The work rows, the edited balance and the edit state all survive the failure.
        QCOMPARE(table(work), before);
        QVERIFY(balances.locate({"KAMOKU"}, {9001}));
        QCOMPARE(balances.value("KURIKOSI").toInt(), 777);
        QVERIFY(w->isEditState());
    }

    void aPageChangeWaitsForALineThatCannotBePosted()
    {
        auto w = open(2026);
        Lines income{*w, 1};
        income.ds().append();
        // A line with a remark and no item cannot post.
        QVERIFY(income.type("TEKIYO", "科目なし"));
        // The failure dialog is answered Abort, which keeps the current page.
        m_fx->dialogs.expectDialog(DialogButton::Abort);
        QVERIFY(!w->PageControl1->requestPage(1));
        QCOMPARE(w->PageControl1->currentIndex(), 0);
        QCOMPARE(m_fx->dialogs.texts(),
                 QStringList{"SyunyuCloneの更新を失敗しました\r\n\r\n科目(集計項目)を入力してください。"});
        income.ds().cancel();
        // Once the line is cancelled, the page change goes through.
        QVERIFY(w->PageControl1->requestPage(1));
    }
};

// Builds the test executable's main around this class.
QTEST_MAIN(TestYosanNyuryoku)
#include "tst_yosannyuryoku.moc"
