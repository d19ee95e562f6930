/*
 * Drives the settlement-entry window the way a user would and checks the results in the fixture
 * database. Each test builds a year with `addYear2027` or `smallYear`, then `open` loads it. It
 * then types into a list through the `Lines` helper, or presses the window's buttons. The
 * assertions go through fresh connections: `rows`, `scalar` and `table` read the real `KESSAN` and
 * `NENDO` tables and the per-process `W_KESSAN` work table. `cleanup` removes the
 * statement-selection hook and fails the test if any dialog appeared that it did not expect.
 */
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/KyotsuUnit.h"
#include "statements/KessanNyuryokuForm.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

using namespace tsubomi;

namespace {

// One list of the settlement screen, driven as its user does: text handed to the cells of the
// current line.
struct Lines {
    // The window is held by reference, so a `Lines` must not outlive the form it was built from.
    TKessanNyuryokuForm& w;
    int number;

    // Lists are numbered as the window numbers them; these tests use 1 for income, 2 for
    // expenditure and 4 for the next-year line.
    TStatementFormBase::List& list() const { return *w.list(number); }
    ClientDataSet& ds() const { return *list().view; }
    DataSetModel& model() const { return *list().grid->dataModel(); }
    bool type(const QString& field, const QString& text) const
    {
        // Looks the column up by field name, so the helper keeps working if the grid's columns are
        // reordered.
        const int col = list().grid->columnOfField(field);
        // Edits the cell in the record the dataset is on, so `goTo` must come first; the value
        // stays unposted until `post`.
        return model().setData(model().index(ds().recNo(), col), text, Qt::EditRole);
    }
    // Finds the line by its item code in the `KAMOKU` field and makes it current; returns false
    // when no line has that code.
    bool goTo(int item) const { return ds().locate({QStringLiteral("KAMOKU")}, {item}); }
    // Posting runs as a user action, so a refused post shows up as false here instead of escaping
    // as an exception.
    bool post() const { return RunUserAction([this] { ds().post(); }); }
    // Each step short-circuits: nothing is typed if the item is not found, and nothing is posted
    // if the edit was refused.
    bool set(int item, const QString& field, const QString& text) const { return goTo(item) && type(field, text) && post(); }
    // Scans every record and returns the field of the first line with that item code.
    QVariant value(int item, const char* field) const
    {
        for (int r = 0; r < ds().recordCount(); ++r) {
            if (ds().valueAt(r, QStringLiteral("KAMOKU")).toInt() == item)
                return ds().valueAt(r, QLatin1String(field));
        }
        // An absent item gives an invalid QVariant, which `isNull()` also reports.
        return {};
    }
    QList<int> items() const
    {
        QList<int> out;
        for (int r = 0; r < ds().recordCount(); ++r)
            out << ds().valueAt(r, QStringLiteral("KAMOKU")).toInt();
        return out;
    }
};

// Reads a list's total through the form's own helper, so the test sums the way the screen does.
qint64 total(const TStatementFormBase::Total* t, const char* field)
{
    return TKessanNyuryokuForm::amount(*t, field);
}

} // namespace

class TestKessanNyuryoku : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::OrganizationFixture> m_fx;

    // Opens its own connection on the fixture file for each query, so the read sees what the
    // window has committed.
    QVector<Row> rows(const QString& sql)
    {
        Connection c(QStringLiteral("Check"));
        c.setDatabase(m_fx->file);
        Statement s(c, sql);
        return s.query().rows;
    }
    // Takes the first cell of the first row; an empty result becomes 0 because the missing value
    // converts to 0.
    qint64 scalar(const QString& sql) { return rows(sql).value(0).value(0).toLongLong(); }
    void exec(const QStringList& statements)
    {
        Connection c(QStringLiteral("Setup"));
        c.setDatabase(m_fx->file);
        for (const QString& sql : statements)
            c.execute(sql);
    }
    // Renders each row as cells joined by '|', with SQL null spelled "null", so whole result sets
    // compare as string lists.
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
    std::unique_ptr<TKessanNyuryokuForm> open(int year)
    {
        // The global fiscal year is set before the form is built, then the year is typed and Enter
        // is pressed, which loads the lists.
        CurrentFiscalYear = year;
        auto w = std::make_unique<TKessanNyuryokuForm>();
        w->show();
        w->Edit1->setText(QString::number(year));
        w->NyuryokuBtnEnter();
        return w;
    }
    // The work copies of this process's windows (their owner names carry "~" and the attachment).
    QString workCopy() { return QStringLiteral("(CPU_NAME like '%~%')"); }
    /// Fiscal year 2027 (1 April 2027 to 31 March 2028), its settlement texts never set.
    void addYear2027(int nengo = 1, const QString& kaikei2 = "鈴木　一郎", const QString& kansa2 = "小林　由美")
    {
        // A null name is written as SQL null; any other text is written as a quoted literal.
        exec({QStringLiteral("insert into NENDO (NENDO, KI, KISYUBI, KIMATSUBI, DANTAIMEI, NENGO_KUBUN, KAIKEI2, KANSA2) "
                             "values (2027, 41, '20270401', '20280331', '○○○○自治会', %1, %2, %3)")
                  .arg(nengo)
                  .arg(kaikei2.isNull() ? "null" : "'" + kaikei2 + "'")
                  .arg(kansa2.isNull() ? "null" : "'" + kansa2 + "'")});
    }
    /// A small year: income 120,000 (50,000 brought forward, 60,000 of fees, 10,000 of gifts that
    /// the budget has no line for), expenditure 90,000 (92,000 spent, 2,000 net refunded on postage);
    /// a deposit outside the statements; account 1 with only its opening balance.
    void smallYear()
    {
        // Only division 0 gets most lines. Division 1 gets item 100 with a budget of 1,000 and no
        // ledger. Item 3002 has neither budget amount nor ledger lines, 8000 is the next-year
        // line, and the 9001 ledger line is the deposit.
        addYear2027();
        exec({"insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN, TEKIYO) values (2027, 0, 100, 99, 50000, '予算の摘要')",
              "insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN) values (2027, 0, 1001, 99, 80000)",
              "insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN) values (2027, 0, 4001, 99, 60000)",
              "insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN) values (2027, 0, 4002, 99, 10000)",
              "insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN) values (2027, 0, 3002, 99, null)",
              "insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN) values (2027, 0, 7000, 99, 60000)",
              "insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN) values (2027, 0, 8000, 99, null)",
              "insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN) values (2027, 1, 100, 99, 1000)",
              "insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SYUNYU, SISYUTSU) values "
              "(900001, 0, 2027, '20270410', 1001, 60000, null)",
              "insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SYUNYU, SISYUTSU) values "
              "(900002, 0, 2027, '20270420', 1302, 10000, null)",
              "insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SYUNYU, SISYUTSU) values "
              "(900003, 0, 2027, '20270501', 4001, null, 91500)",
              "insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SYUNYU, SISYUTSU) values "
              "(900004, 0, 2027, '20270502', 4001, null, 500)",
              "insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SYUNYU, SISYUTSU) values "
              "(900005, 0, 2027, '20270601', 4002, null, 1000)",
              "insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SYUNYU, SISYUTSU) values "
              "(900006, 0, 2027, '20270602', 4002, 3000, null)",
              "insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SYUNYU, SISYUTSU) values "
              "(900007, 0, 2027, '20270603', 9001, 7000, null)"});
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        m_fx = std::make_unique<test::OrganizationFixture>(QStringLiteral("○○○○自治会"), test::sampleDatabase());
    }

    void cleanup()
    {
        // The hook set in `printingStartsFromThePostedOrder` captures that test's locals by
        // reference, so it is removed before they are gone.
        TKessanNyuryokuForm::setStatementSelection(nullptr);
        // Any dialog that was not expected fails the test, and the message lists the dialog texts.
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        m_fx.reset();
    }

    void theSettlementComesFromTheBudgetAndTheLedger()
    {
        smallYear();
        auto w = open(2027);
        QVERIFY(w->isEditState());
        QVERIFY(m_fx->dialogs.texts().isEmpty());
        Lines income{*w, 1};
        Lines expense{*w, 2};
        Lines nextYear{*w, 4};
        // Item 100 without ledger lines: its budget is its actual.
        QCOMPARE(income.value(100, "KESSAN").toLongLong(), 50000);
        QCOMPARE(income.value(1001, "YOSAN").toLongLong(), 80000);
        QCOMPARE(income.value(1001, "KESSAN").toLongLong(), 60000);
        // A ledger item without a budget line: listed with an empty budget.
        QVERIFY(income.value(1302, "YOSAN").isNull());
        QCOMPARE(income.value(1302, "KESSAN").toLongLong(), 10000);
        QCOMPARE(expense.value(4001, "KESSAN").toLongLong(), 92000); // a null amount counts as 0
        QCOMPARE(expense.value(4002, "KESSAN").toLongLong(), -2000); // the refund is above the payment
        QVERIFY(income.value(3002, "KESSAN").isNull());
        QVERIFY(expense.items().contains(7000));                       // the reserve is an expenditure line
        QCOMPARE(nextYear.items(), QList<int>{8000});
        QCOMPARE(nextYear.value(8000, "KESSAN").toLongLong(), 30000);
        // Income total: 50,000 (item 100) + 60,000 (1001) + 10,000 (1302) = 120,000; item 3002
        // adds nothing.
        QCOMPARE(total(w->GokeiClientDS1, "KESSAN"), 120000);
        // Expenditure subtotal: 92,000 (4001, 91,500 + 500) − 2,000 (4002, payment 1,000 and
        // refund 3,000) = 90,000.
        QCOMPARE(total(w->SyokeiClientDS, "KESSAN"), 90000);
        // The expenditure side with the next-year line must balance income: 90,000 + 30,000 =
        // 120,000.
        QCOMPARE(total(w->GokeiClientDS2, "KESSAN"), 120000);
        // Income budgets: 50,000 + 80,000 = 130,000; the null budgets of 1302 and 3002 count as
        // nothing.
        QCOMPARE(total(w->GokeiClientDS1, "YOSAN"), 130000);
        // The grid's third column shows the negative actual with a thousands separator and a
        // leading minus sign.
        QCOMPARE(w->list(2)->grid->dataModel()->index(expense.items().indexOf(4002), 2).data().toString(),
                 QStringLiteral("-2,000"));
        // Budget remarks are not taken over; new lines come with order 99.
        QVERIFY(income.value(100, "TEKIYO").isNull());
        QCOMPARE(income.value(1302, "JUNJYO").toInt(), 99);
        // Account 1: its opening balance goes on to next year.
        w->SetKaikeiKubun(1);
        w->KaikeiKubunComboClick();
        // Division 1 has no ledger lines, so its next-year amount is its item-100 budget of 1,000.
        QCOMPARE(nextYear.value(8000, "KESSAN").toLongLong(), 1000);
        QVERIFY(nextYear.value(8000, "YOSAN").isNull());
        // After the switch to division 1, the add-line button is not shown.
        QVERIFY(!w->GyoTsuikaBtn->isVisibleTo(w.get()));
    }

    void theLedgerReplacesTheOpeningBalanceAndDepositsStayOut()
    {
        smallYear();
        // A ledger line on item 100 of 48,000, dated the year's first day.
        exec({"insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SYUNYU, SISYUTSU) values "
              "(900010, 0, 2027, '20270401', 100, 48000, null)"});
        auto w = open(2027);
        // The ledger sum of 48,000 replaces the budget of 50,000 as the actual.
        QCOMPARE(Lines({*w, 1}).value(100, "KESSAN").toLongLong(), 48000);
        // Income becomes 48,000 + 60,000 + 10,000 = 118,000; less 90,000 of spending, that leaves
        // 28,000.
        QCOMPARE(Lines({*w, 4}).value(8000, "KESSAN").toLongLong(), 28000);
        // The 7,000 of item 9001 is neither listed nor counted in the totals above.
        QVERIFY(!Lines({*w, 1}).items().contains(9001));
    }

    void aLedgerItemOutsideTheItemListStopsTheLoad()
    {
        smallYear();
        // A statement category's item that the item list cannot name.
        exec({"insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN) values (2027, 0, 1999, 99, 5)"});
        // Item 1999 has a budget line but is not in the item list, so the window stays out of edit
        // state and shows one message naming the code.
        auto w = open(2027);
        QVERIFY(!w->isEditState());
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"科目コード[1999]が登録されていません。"});
    }

    // The ledger adds up past what the work table's 32-bit amount column holds: the load stops with
    // a Japanese message naming the line and the limit (no half-written settlement).
    void anActualBeyondTheColumnStopsTheLoad_data()
    {
        // The message is the start of the one dialog text; the test checks its ending separately.
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("message");
        QTest::newRow("an item's actual") << 1001 << "会計区分[0] 科目コード[1001]の決算額 3,000,059,997 円";
        // Three payments well within range each, and an income item only just as big: the next-year
        // line is income minus spending.
        QTest::newRow("the next-year line") << 4001 << "会計区分[0] 科目コード[8000]の決算額 -2,999,969,997 円";
    }

    void anActualBeyondTheColumnStopsTheLoad()
    {
        QFETCH(int, item);
        QFETCH(QString, message);
        smallYear();
        QStringList big;
        // Three ledger lines of 999,999,999 each. For income they all go to 1001: 60,000 +
        // 2,999,999,997 = 3,000,059,997. For spending they go to 4001, 4002 and 4003, each below
        // 2,147,483,647, and 120,000 − (90,000 + 2,999,999,997) = −2,999,969,997.
        for (int i = 0; i < 3; ++i) {
            const bool income = item == 1001;
            big << QStringLiteral("insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SYUNYU, SISYUTSU) values "
                                  "(%1, 0, 2027, '20270701', %2, %3, %4)")
                       .arg(900100 + i)
                       .arg(item == 1001 ? 1001 : (i == 0 ? 4001 : i == 1 ? 4002 : 4003))
                       .arg(income ? "999999999" : "null", income ? "null" : "999999999");
        }
        exec(big);
        auto w = open(2027);
        // The refused load leaves the form outside edit state and shows exactly one dialog.
        QVERIFY(!w->isEditState());
        QCOMPARE(m_fx->dialogs.texts().size(), 1);
        QVERIFY2(m_fx->dialogs.texts().first().startsWith(message), qPrintable(m_fx->dialogs.texts().first()));
        QVERIFY(m_fx->dialogs.texts().first().endsWith("を超えています。"));
        // Destroying the form must leave no work rows behind, not even from the aborted load.
        w.reset();
        QCOMPARE(scalar("select count(*) from W_KESSAN"), 0);
    }

    void remarksAndOrderOfEveryDivisionAreSaved()
    {
        smallYear();
        // A saved settlement line for item 4001, so the load takes its remark and order 3 over the
        // budget's order of 99.
        exec({"insert into KESSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, TEKIYO) values (2027, 0, 4001, 3, '前回の摘要')"});
        auto w = open(2027);
        Lines income{*w, 1};
        Lines expense{*w, 2};
        QCOMPARE(expense.value(4001, "TEKIYO").toString(), QStringLiteral("前回の摘要"));
        QCOMPARE(expense.value(4001, "JUNJYO").toInt(), 3);
        // A leading full-width blank and a trailing ASCII blank are both trimmed away on saving;
        // see the expected "0|1001|1|..." row below.
        QVERIFY(income.set(1001, "TEKIYO", "　１５０世帯 "));
        QVERIFY(income.set(1001, "JUNJYO", "1"));
        // Amounts and the item are shown only; remark and order take entries.
        for (const char* f : {"Kamokumei", "YOSAN", "KESSAN", "TEKIYO", "JUNJYO"}) {
            // Only remark and order may be edited; the item name and both amounts are read-only in
            // the model's flags.
            const int col = income.list().grid->columnOfField(QLatin1String(f));
            const bool editable = income.model().flags(income.model().index(0, col)) & Qt::ItemIsEditable;
            QCOMPARE(editable, QByteArray(f) == "TEKIYO" || QByteArray(f) == "JUNJYO");
        }
        w->SetKaikeiKubun(1);
        w->KaikeiKubunComboClick();
        QVERIFY(income.set(100, "TEKIYO", "前年度より"));
        QVERIFY(Lines({*w, 4}).set(8000, "TEKIYO", "次年度へ"));
        // Meanwhile the statement selection stores its choice in the year's row.
        exec({"update NENDO set KESSANSYO_SYOKICHI = 'simple', KESSAN_ZERO_PRINT = 0 where NENDO = 2027"});
        // Saving ends the edit state and writes every division, not only the division on screen.
        w->SaveBtnClick();
        QVERIFY(!w->isEditState());
        // Every work line of this process becomes one saved line.
        QCOMPARE(scalar("select count(*) from KESSAN where NENDO = 2027"),
                 scalar("select count(*) from W_KESSAN where " + workCopy()));
        QCOMPARE(table("select KAIKEI_KUBUN, KAMOKU, JUNJYO, TEKIYO from KESSAN where NENDO = 2027 and TEKIYO is not null "
                       "order by 1, 2"),
                 (QStringList{"0|1001|1|１５０世帯", "0|4001|3|前回の摘要", "1|100|99|前年度より", "1|8000|99|次年度へ"}));
        // Each division has its own next-year line, so item 8000 is saved twice.
        QVERIFY(scalar("select count(*) from KESSAN where NENDO = 2027 and KAMOKU = 8000") == 2);
        // The signature texts filled at the load are saved; what the other window wrote stays.
        QCOMPARE(table("select KESSAN_COMMENT, KESSANSYO_SYOKICHI, KESSAN_ZERO_PRINT from NENDO where NENDO = 2027"),
                 QStringList{"上記の通り令和９年度の収支決算を報告します。|simple|0"});
        // The next load shows the saved order: 1001 first.
        w->NyuryokuBtnEnter();
        // The saved order of 1 for item 1001 puts it ahead of the items ordered 99.
        QCOMPARE(income.items().value(0), 1001);
    }

    void signatureTextsOfAFirstLoad_data()
    {
        QTest::addColumn<int>("nengo");
        QTest::addColumn<QString>("kaikei2");
        QTest::addColumn<QString>("kansa2");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("boxes");
        QTest::newRow("era, both second names")
            << 1 << "鈴木　一郎" << "小林　由美"
            << QStringList{"上記の通り令和９年度の収支決算を報告します。", "令和 １０ 年 ３ 月 ３１ 日", "○○○○自治会",
                           "会計監査の結果、上記の通り相違ないことを報告します。", "令和 １０ 年    月    日"}
            << QList<int>{1, 1, 1, 1, 1};
        // The second accounting name is a null QString and the second auditor name is a full-width
        // blank. Both leave their signature box at 0, and the dates use western years.
        QTest::newRow("western, no second names")
            << 0 << QString() << "　"
            << QStringList{"上記の通り２０２７年度の収支決算を報告します。", " ２０２８ 年 ３ 月 ３１ 日", "○○○○自治会",
                           "会計監査の結果、上記の通り相違ないことを報告します。", " ２０２８ 年    月    日"}
            << QList<int>{1, 1, 0, 1, 0};
    }

    void signatureTextsOfAFirstLoad()
    {
        QFETCH(int, nengo);
        QFETCH(QString, kaikei2);
        QFETCH(QString, kansa2);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, boxes);
        addYear2027(nengo, kaikei2, kansa2);
        // A single budget line is enough for the load to start editing.
        exec({"insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, YOSAN) values (2027, 0, 100, 1)"});
        auto w = open(2027);
        QVERIFY(w->isEditState());
        ClientDataSet& row = *w->NendoClientDS;
        QStringList shown;
        for (const char* f : {"KESSAN_COMMENT", "KESSAN_HIZUKE", "KESSAN_SYOMEI", "KANSA_COMMENT", "KANSA_HIZUKE"})
            shown << row.value(QLatin1String(f)).toString();
        QCOMPARE(shown, texts);
        QList<int> ticked;
        for (const char* f : {"KESSAN_SYOMEI_KUBUN1", "KESSAN_SYOMEI_KUBUN2", "KESSAN_SYOMEI_KUBUN3", "KANSA_SYOMEI_KUBUN1",
                              "KANSA_SYOMEI_KUBUN2"})
            ticked << row.value(QLatin1String(f)).toInt();
        QCOMPARE(ticked, boxes);
        // The third settlement signature box on screen follows the stored value.
        QCOMPARE(w->findChild<QCheckBox*>("KESSAN_SYOMEI_KUBUN3")->isChecked(), boxes[2] == 1);
        // Texts typed later lose their outer blanks and are cut to the column.
        w->PageControl1->setCurrentIndex(2);
        row.edit();
        // One leading blank and 61 characters: trimming leaves 61, and the column keeps the first
        // 60.
        row.setText("KESSAN_BIKOU", " " + QString(61, QChar(0x3042)));
        row.post();
        QCOMPARE(row.value("KESSAN_BIKOU").toString(), QString(60, QChar(0x3042)));
    }

    void laterLoadsKeepTheTextsTheUserLeft()
    {
        // Year 2025 already has settlement texts, so the load keeps them instead of filling in
        // defaults.
        auto w = open(2025); // texts set in the sample
        QCOMPARE(w->NendoClientDS->value("KESSAN_HIZUKE").toString(), QStringLiteral("令和 ８ 年 ３ 月 ３１ 日"));
        QCOMPARE(w->NendoClientDS->value("KANSA_HIZUKE").toString(), QStringLiteral("令和 ８ 年 ４ 月 １１ 日"));
    }

    void onlyLinesWithoutAmountsCanBeDeleted()
    {
        smallYear();
        auto w = open(2027);
        Lines income{*w, 1};
        Lines expense{*w, 2};
        w->PageControl1->setCurrentIndex(1);
        // Item 4002 has actuals, so the deletion below is refused with a message.
        QVERIFY(expense.goTo(4002));
        w->GyoSakujyoBtnClick();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"金額のある行は削除できません。"});
        QVERIFY(expense.items().contains(4002));
        // The transfer line has neither budget nor actual.
        w->PageControl1->setCurrentIndex(0);
        // Item 3002 has a null budget and no ledger, so it may go; its work row goes too.
        QVERIFY(income.goTo(3002));
        w->GyoSakujyoBtnClick();
        QVERIFY(!income.items().contains(3002));
        QCOMPARE(scalar("select count(*) from W_KESSAN where KAMOKU = 3002 and " + workCopy()), 0);
        // The next-year line is never deleted, without a word.
        Lines nextYear{*w, 4};
        // Deleting the next-year line returns false without a dialog; the count of 1 below is
        // still the earlier message.
        QVERIFY(!RunUserAction([&] { nextYear.ds().deleteRecord(); }));
        QCOMPARE(nextYear.items(), QList<int>{8000});
        QCOMPARE(m_fx->dialogs.texts().size(), 1);
        w->SaveBtnClick();
        // A deleted line is not saved; reloading rebuilds it from the budget, which still lists
        // it.
        QCOMPARE(scalar("select count(*) from KESSAN where NENDO = 2027 and KAMOKU = 3002"), 0);
        // The budget still has it: the next load brings it back.
        w->NyuryokuBtnEnter();
        QVERIFY(income.items().contains(3002));
    }

    void aYearWithoutABudgetIsRefused()
    {
        addYear2027();
        auto w = open(2027);
        QVERIFY(!w->isEditState());
        // Year 2027 exists but has no budget rows, so the load is refused with this message.
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"2027年度の予算データが登録されていません。"});
        // Year 2030 has no year row at all, which gives a different message; it is the second
        // dialog text.
        w->Edit1->setText("2030");
        w->NyuryokuBtnEnter();
        QCOMPARE(m_fx->dialogs.texts().value(1), QStringLiteral("2030年度の基礎データが設定されていません。"));
        w->close();
        // The refused loads leave the work table empty once the window is closed.
        QCOMPARE(scalar("select count(*) from W_KESSAN"), 0);
    }

    void closingTheWindowEmptiesTheWorkTable()
    {
        auto w = open(2026);
        QVERIFY(w->isEditState());
        QVERIFY(scalar("select count(*) from W_KESSAN where " + workCopy()) > 0);
        // Closing the window removes this process's work rows.
        w->close();
        QCOMPARE(scalar("select count(*) from W_KESSAN"), 0);
        w = open(2026);
        // Destroying an open window without closing it must clear the rows as well.
        w.reset();
        QCOMPARE(scalar("select count(*) from W_KESSAN"), 0);
    }

    void deletingRemovesEveryDivisionsLines()
    {
        smallYear();
        auto w = open(2027);
        // The first save writes both divisions, which lets the delete below prove that it removes
        // all of them.
        w->SaveBtnClick();
        QVERIFY(scalar("select count(*) from KESSAN where NENDO = 2027 and KAIKEI_KUBUN = 1") > 0);
        w->NyuryokuBtnEnter();
        // Deleting asks for confirmation; the fixture answers Yes.
        m_fx->dialogs.expectDialog(DialogButton::Yes);
        w->DeleteBtnClick();
        QVERIFY(!w->isEditState());
        QVERIFY(w->SakujyoFlag);
        QCOMPARE(scalar("select count(*) from KESSAN where NENDO = 2027"), 0);
        // Lines of other years stay untouched.
        QVERIFY(scalar("select count(*) from KESSAN where NENDO = 2024") > 0);
        // The year row itself stays, with the signature flag set at the load.
        QCOMPARE(table("select KESSAN_SYOMEI_KUBUN1 from NENDO where NENDO = 2027"), QStringList{"1"});
        // The next save clears the flag and writes the lines again.
        w->NyuryokuBtnEnter();
        w->SaveBtnClick();
        // The save after a delete clears the delete flag.
        QVERIFY(!w->SakujyoFlag);
        QVERIFY(scalar("select count(*) from KESSAN where NENDO = 2027") > 0);
    }

    void theLaterOfTwoSavesWins()
    {
        smallYear();
        auto first = open(2027);
        QTest::qWait(1000); // another load stamp
        auto second = open(2027);
        QVERIFY(Lines({*first, 1}).set(1001, "TEKIYO", "一つ目"));
        QVERIFY(Lines({*second, 1}).set(1001, "TEKIYO", "二つ目"));
        // The window opened first saves last, so its remark is the one kept.
        second->SaveBtnClick();
        first->SaveBtnClick();
        QCOMPARE(table("select TEKIYO from KESSAN where NENDO = 2027 and KAMOKU = 1001"), QStringList{"一つ目"});
    }

    void printingStartsFromThePostedOrder()
    {
        smallYear();
        auto w = open(2027);
        QStringList atPrint;
        QString closing = "unset";
        // Replaces the statement selection with a callback that reads the work table as it stands
        // when printing begins.
        TKessanNyuryokuForm::setStatementSelection([&](TKessanNyuryokuForm& screen, const QString& simebi) {
            atPrint = table("select KAMOKU, JUNJYO from W_KESSAN where KAIKEI_KUBUN = 0 and KAMOKU = 1302 and JIKOKU = '"
                            + screen.Jikoku + "' and " + workCopy());
            closing = simebi;
        });
        Lines income{*w, 1};
        QVERIFY(income.goTo(1302));
        // The order is typed into the line for item 1302 and left unposted; the Excel button must
        // post it before the callback reads the table.
        QVERIFY(income.type("JUNJYO", "2")); // typed, not yet posted
        w->ExcelBtnClick();
        QCOMPARE(atPrint, QStringList{"1302|2"});
        // A full-year settlement hands over an empty closing date.
        QCOMPARE(closing, QString());
        // The Excel button is enabled again once printing returns.
        QVERIFY(w->ExcelBtn->isEnabled());
    }
};

QTEST_MAIN(TestKessanNyuryoku)
#include "tst_kessannyuryoku.moc"
