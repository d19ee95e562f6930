/*
 * Checks the budget and settlement statement-selection windows. These cover how a chosen list row
 * maps to a statement class, how the list files are read, how the choice is stored per year in
 * `NENDO`, and what is handed to the workbook module that runs. `init` adds years 2027 and 2028
 * and copies in the shipped list files. `Recording` replaces module creation, so a run is logged
 * instead of a book being written, and it can be told to fail. `kinds` reads the kind names shown
 * in the window's list.
 */
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/ProgramFolder.h"
#include "statements/StatementSelectForms.h"
#include "support/TestSupport.h"
#include "workbooks/ExlYosansyoModule.h"
#include "workbooks/StatementModules.h"

#include <QCheckBox>
#include <QFile>
#include <QTableWidget>
#include <QtTest>

using namespace tsubomi;

namespace {

// The run of a module is recorded instead of writing a book.
struct Run {
    // The module row is one above the selected grid row: selecting grid row 16 gives row 17.
    int row = 0;
    int nendo = 0;
    QString jikoku, kind, simebi;
    // The default of true is overwritten by each recorded run.
    bool zeroPrint = true;
};

// Wraps either selection window and keeps its constructors, so tests use it in place of the real
// window.
template <class Base>
class Recording : public Base
{
public:
    using Base::Base;
    QVector<Run> runs;
    bool fail = false;

protected:
    // Each run gets a fresh module that keeps a pointer back to this window, so its log lives only
    // as long as the window.
    std::unique_ptr<TExlYosansyoModule> CreateModule(int row) override
    {
        struct M : TExlYosansyoModule {
            Recording* owner;
            int row;
            void Execute() override
            {
                // The log entry is appended before the failure is thrown, so a failed run is still
                // recorded.
                owner->runs.append({row, Nendo, Jikoku, Templatemei, CyukanSimebi, ZeroPrint()});
                // The thrown error must reach the window as a dialog;
                // `runHandsOverTheChoiceAndStaysOpen` checks its text.
                if (owner->fail)
                    throw TsubomiError(QStringLiteral("失敗しました。"));
            }
        };
        auto m = std::make_unique<M>();
        m->owner = this;
        m->row = row;
        return m;
    }
};

} // namespace

class TestStatementSelect : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::OrganizationFixture> m_fx;

    void exec(const QStringList& statements)
    {
        Connection c(QStringLiteral("Setup"));
        c.setDatabase(m_fx->file);
        for (const QString& sql : statements)
            c.execute(sql);
    }
    QStringList table(const QString& sql)
    {
        Connection c(QStringLiteral("Check"));
        c.setDatabase(m_fx->file);
        Statement s(c, sql);
        QStringList out;
        for (const Row& r : s.query().rows) {
            QStringList cells;
            for (const QVariant& v : r)
                cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            out << cells.join('|');
        }
        return out;
    }
    // Replaces the list file in the program folder with these exact bytes, so each test controls
    // the encoding and content.
    void writeList(const QString& name, const QByteArray& bytes)
    {
        QFile f(programFolder() + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void installShippedLists()
    {
        for (const char* name : {"YosansyoList.txt", "KessansyoList.txt"}) {
            QFile::remove(programFolder() + QLatin1String(name));
            // The old file is removed first because `QFile::copy` does not overwrite an existing
            // file.
            QVERIFY(QFile::copy(test::builtProgramFolder() + QLatin1String(name), programFolder() + QLatin1String(name)));
        }
    }
    template <class W>
    std::unique_ptr<W> open(int year)
    {
        auto w = std::make_unique<W>();
        // Year and load stamp are set before the window is shown.
        w->Nendo = year;
        w->Jikoku = QStringLiteral("20270401120000");
        w->show();
        return w;
    }
    // Column 0 holds the kind names; column 1 holds their descriptions.
    static QStringList kinds(const TYosansyoSelectForm& w)
    {
        QStringList out;
        for (int r = 0; r < w.ValueListEditor1->rowCount(); ++r)
            out << w.ValueListEditor1->item(r, 0)->text();
        return out;
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        m_fx = std::make_unique<test::OrganizationFixture>(QStringLiteral("○○○○自治会"), test::sampleDatabase());
        exec({"insert into NENDO (NENDO, KI, KISYUBI, KIMATSUBI, DANTAIMEI) values (2027, 1, '20270401', '20280331', '○○○○自治会')",
              "insert into NENDO (NENDO, KI, KISYUBI, KIMATSUBI, DANTAIMEI) values (2028, 2, '20280401', '20290331', '○○○○自治会')"});
        installShippedLists();
    }

    void cleanup()
    {
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        m_fx.reset();
    }

    void theRowChoosesTheClass_data()
    {
        QTest::addColumn<bool>("budget");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("cls");
        using C = StatementClass;
        // The rows sit at the edges of each range: 1 alone, 2 to 5, 6 and 7, 8 to 15, then 16 and
        // beyond back to the general class.
        const QVector<QPair<int, C>> budget = {{1, C::Yosansyo1}, {2, C::Yosansyo},  {5, C::Yosansyo},
                                               {6, C::Yosansyo5}, {7, C::Yosansyo5}, {8, C::Yosansyo7},
                                               {15, C::Yosansyo7}, {16, C::Yosansyo}, {40, C::Yosansyo}};
        for (const auto& [row, cls] : budget)
            QTest::addRow("budget %d", row) << true << row << int(cls);
        // Settlement ranges: 1 alone, 2 and 3, 4 and 5, 6 to 9, then 10 and beyond back to the
        // general class.
        const QVector<QPair<int, C>> settlement = {{1, C::Kessansyo1}, {2, C::Kessansyo},  {3, C::Kessansyo},
                                                   {4, C::Kessansyo3}, {5, C::Kessansyo3}, {6, C::Kessansyo5},
                                                   {9, C::Kessansyo5}, {10, C::Kessansyo}, {16, C::Kessansyo}};
        for (const auto& [row, cls] : settlement)
            QTest::addRow("settlement %d", row) << false << row << int(cls);
    }
    void theRowChoosesTheClass()
    {
        QFETCH(bool, budget);
        QFETCH(int, row);
        QFETCH(int, cls);
        QCOMPARE(int(budget ? BudgetStatementClass(row) : SettlementStatementClass(row)), cls);
    }

    // The shipped files must list the kinds in the order the row-to-class mapping expects.
    void theShippedListsFollowTheClassOrder()
    {
        auto b = open<TYosansyoSelectForm>(2027);
        QCOMPARE(b->windowTitle(), QString("予算書出力"));
        QStringList expected{"簡易予算書"};
        for (const char* n : {"１", "２", "３", "４", "５", "６", "７", "８", "９", "１０", "１１", "１２", "１３", "１４"})
            expected << QString("予算書") + QString::fromUtf8(n);
        QCOMPARE(kinds(*b), expected);
        auto k = open<TKessansyoSelectForm>(2027);
        QCOMPARE(k->windowTitle(), QString("決算書出力"));
        QCOMPARE(kinds(*k), QStringList({"簡易決算書", "決算書１", "決算書２", "決算書３", "決算書４", "決算書５",
                                         "決算書６", "決算書７", "決算書８"}));
    }

    void listEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Two entries with CRLF line ends and a blank last line, which must not become an empty
        // kind.
        const QString text = QStringLiteral("簡易予算書=一行ずつ\r\n予算書１=ｶﾅと漢字\r\n\r\n");
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QTest::newRow("UTF-8") << text.toUtf8();
        QTest::newRow("CP932") << QByteArray("\x8A\xC8\x88\xD5\x97\x5C\x8E\x5A\x8F\x91\x3D\x88\xEA\x8D\x73\x82\xB8\x82\xC2\x0D"
                                             "\x0A\x97\x5C\x8E\x5A\x8F\x91\x82\x50\x3D\xB6\xC5\x82\xC6\x8A\xBF\x8E\x9A\x0D\x0A\x0D\x0A");
    }
    void listEncodings()
    {
        QFETCH(QByteArray, bytes);
        writeList("YosansyoList.txt", bytes);
        auto w = open<TYosansyoSelectForm>(2027);
        QCOMPARE(kinds(*w), QStringList({"簡易予算書", "予算書１"}));
        // Half-width kana in a description must survive every encoding.
        QCOMPARE(w->ValueListEditor1->item(1, 1)->text(), QString("ｶﾅと漢字"));
    }

    void aMissingListClosesTheWindow()
    {
        QVERIFY(QFile::remove(programFolder() + "KessansyoList.txt"));
        auto w = open<TKessansyoSelectForm>(2027);
        QVERIFY(w->initFailed());
        // The window closes itself after the failed start, so the check waits for it.
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(m_fx->dialogs.texts().size(), 1);
        QVERIFY(m_fx->dialogs.texts().first().contains("KessansyoList.txt"));
        // The expected dialog is cleared so that `cleanup` does not count it as unexpected.
        m_fx->dialogs.clear();
    }

    void defaultsAreReadForTheYear_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ticked");
        // A year row with nothing stored selects the first kind and leaves the zero-print box
        // ticked.
        QTest::newRow("never stored") << QString() << "簡易予算書" << true;
        QTest::newRow("stored, zeros printed") << "YOSANSYO_SYOKICHI = '予算書６', YOSAN_ZERO_PRINT = 1" << "予算書６" << false;
        QTest::newRow("stored, zeros left out") << "YOSANSYO_SYOKICHI = '予算書１４', YOSAN_ZERO_PRINT = 0" << "予算書１４" << true;
        // A stored kind missing from the list falls back to the first kind, but its zero flag
        // still unticks the box.
        QTest::newRow("kind gone from the list") << "YOSANSYO_SYOKICHI = '予算書９９', YOSAN_ZERO_PRINT = 1" << "簡易予算書" << false;
        // The budget window reads only its own columns; settlement values stored for the year are
        // ignored.
        QTest::newRow("settlement's own columns") << "KESSANSYO_SYOKICHI = '予算書３', KESSAN_ZERO_PRINT = 1" << "簡易予算書" << true;
    }
    void defaultsAreReadForTheYear()
    {
        QFETCH(QString, setup);
        QFETCH(QString, kind);
        QFETCH(bool, ticked);
        if (!setup.isEmpty())
            exec({"update NENDO set " + setup + " where NENDO = 2027"});
        auto w = open<TYosansyoSelectForm>(2027);
        QCOMPARE(w->selectedKind(), kind);
        QCOMPARE(w->CheckBox1->isChecked(), ticked);
    }

    void aYearWithoutRowStartsAtRowOneUnticked()
    {
        auto w = open<TKessansyoSelectForm>(2031);
        // With no year row at all, the window starts at row 1 with the box unticked, unlike the
        // year row with nothing stored.
        QCOMPARE(w->selectedRow(), 1);
        QVERIFY(!w->CheckBox1->isChecked());
    }

    void savingStoresOnlyThatYear()
    {
        {
            auto w = open<TKessansyoSelectForm>(2027);
            // Grid row 4 is the fifth entry of the settlement list, the fourth numbered statement.
            w->ValueListEditor1->selectRow(4);
            w->CheckBox1->setChecked(true);
            w->BitBtn2Click();
            // Saving keeps the window open.
            QVERIFY(w->isVisible());
        }
        // Ticked means zeros are left out, so 0 is stored; the next year and the budget column
        // stay null.
        QCOMPARE(table("select NENDO, KESSANSYO_SYOKICHI, KESSAN_ZERO_PRINT, YOSANSYO_SYOKICHI from NENDO "
                       "where NENDO in (2027, 2028) order by NENDO"),
                 QStringList({"2027|決算書４|0|null", "2028|null|null|null"}));
        auto again = open<TKessansyoSelectForm>(2027);
        QCOMPARE(again->selectedKind(), QString("決算書４"));
        QVERIFY(again->CheckBox1->isChecked());
        again->CheckBox1->setChecked(false);
        again->BitBtn2Click();
        // Unticking stores 1, the inverse of the box.
        QCOMPARE(table("select KESSAN_ZERO_PRINT from NENDO where NENDO = 2027"), QStringList{"1"});
        QVERIFY(m_fx->dialogs.texts().isEmpty()); // no message on success
    }

    void runHandsOverTheChoiceAndStaysOpen()
    {
        // Seventeen kinds with LF line ends, so the last one sits at grid row 16.
        QByteArray list;
        for (int r = 1; r <= 17; ++r)
            list += "種別" + QByteArray::number(r) + "=説明\n";
        writeList("YosansyoList.txt", list);
        Recording<TYosansyoSelectForm> w;
        w.Nendo = 2027;
        w.Jikoku = "20270401120000";
        w.show();
        w.ValueListEditor1->selectRow(16);
        w.CheckBox1->setChecked(true);
        // A ticked box hands over zero printing as off.
        w.BitBtn1Click();
        w.ValueListEditor1->selectRow(0);
        w.CheckBox1->setChecked(false);
        // The second run throws, which shows one dialog and leaves the window open.
        w.fail = true;
        w.BitBtn1Click();
        QVERIFY(w.isVisible());
        QCOMPARE(w.runs.size(), 2);
        QCOMPARE(w.runs[0].row, 17);
        QCOMPARE(w.runs[0].kind, QString("種別17"));
        QCOMPARE(w.runs[0].nendo, 2027);
        QCOMPARE(w.runs[0].jikoku, QString("20270401120000"));
        QVERIFY(!w.runs[0].zeroPrint);
        QCOMPARE(w.runs[1].row, 1);
        QVERIFY(w.runs[1].zeroPrint);
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"失敗しました。"});
        m_fx->dialogs.clear();
    }

    void theSettlementPassesItsClosingDate()
    {
        Recording<TKessansyoSelectForm> w;
        w.Nendo = 2027;
        // An intermediate closing date is passed through to the module unchanged.
        w.CyukanSimebi = "令和9年9月30日";
        w.show();
        // Nothing was selected, so the first kind runs.
        w.BitBtn1Click();
        QCOMPARE(w.runs.size(), 1);
        QCOMPARE(w.runs[0].simebi, QString("令和9年9月30日"));
        QCOMPARE(w.runs[0].kind, QString("簡易決算書"));
    }

    void kindNamesStayInsideTheTemplateFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("slash") << "../予算書１";
        QTest::newRow("sub folder") << "a/予算書１";
        QTest::newRow("dots") << "..";
        QTest::newRow("empty") << "";
    }
    void kindNamesStayInsideTheTemplateFolder()
    {
        QFETCH(QString, kind);
        // `Execute` must reject each of these names with the exact message; `QFAIL` catches a run
        // that returns normally.
        TExlYosansyoModule m;
        m.Templatemei = kind;
        try {
            m.Execute();
            QFAIL("ran");
        } catch (const TsubomiError& e) {
            QCOMPARE(e.message(), "帳票種別[" + kind + "]が正しくありません。");
        }
    }

    void thePeriodText_data()
    {
        QTest::addColumn<int>("era");
        QTest::addColumn<QString>("simebi");
        QTest::addColumn<QString>("text");
        QTest::newRow("western") << 0 << QString() << "2020年4月1日～2021年3月31日";
        QTest::newRow("era") << 1 << QString() << "令和2年4月1日～令和3年3月31日";
        QTest::newRow("intermediate") << 1 << "令和２年９月３０日" << "令和2年4月1日～令和2年9月30日";
    }
    void thePeriodText()
    {
        QFETCH(int, era);
        QFETCH(QString, simebi);
        QFETCH(QString, text);
        // Dates are given as yyyymmdd integers and era 0 means western years. A closing date
        // replaces the end date, and its full-width digits come out as ASCII.
        QCOMPARE(TExlYosansyoModule::PeriodText(20200401, 20210331, era, simebi), text);
    }
};

QTEST_MAIN(TestStatementSelect)
#include "tst_statementselect.moc"
