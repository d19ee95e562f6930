#include "foundation/dataset/GuardedOps.h"
#include "foundation/settings/KyotsuUnit.h"
#include "ledger/MeisaiNyuryokuForm.h"
#include "masters/TekiyoMaintForm.h"
#include "statements/KessanNyuryokuForm.h"
#include "statements/YosanNyuryokuForm.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <functional>

using namespace tsubomi;

// A quick typist clicks a cell and types at once. The clicks and keys come from a real X server
// (run under tests/support/with-xvfb.sh), sent by xdotool without a pause between them, so they reach
// the window the way a user's do: in one burst, before any timer of the window has run.
class TestClickThenType : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::OrganizationFixture> m_fx;

    struct Window {
        std::unique_ptr<QWidget> widget;
        DBGrid* grid = nullptr;
    };

    template <class Form>
    static Window loaded(const std::function<DBGrid*(Form&)>& gridOf)
    {
        auto w = std::make_unique<Form>();
        w->show();
        w->Edit1->setText(QString::number(CurrentFiscalYear));
        w->NyuryokuBtnEnter();
        DBGrid* grid = gridOf(*w);
        return {std::move(w), grid};
    }

    template <class Form>
    static Window master()
    {
        auto w = std::make_unique<Form>();
        w->show();
        DBGrid* grid = w->DBGrid1;
        return {std::move(w), grid};
    }

    static Window open(const QString& window)
    {
        if (window == "収支明細入力")
            return loaded<TMeisaiNyuryokuForm>([](TMeisaiNyuryokuForm& w) { return w.DBGrid1; });
        if (window == "予算書入力")
            return loaded<TYosanNyuryokuForm>([](TYosanNyuryokuForm& w) { return w.list(1)->grid; });
        if (window == "決算書入力")
            return loaded<TKessanNyuryokuForm>([](TKessanNyuryokuForm& w) { return w.list(1)->grid; });
        if (window == "摘要")
            return master<TTekiyoMaintForm>();
        return {};
    }

    /// The window opened and active, ready for the user's clicks and keys.
    static Window shown(const QString& window)
    {
        Window w = open(window);
        if (w.grid) {
            w.widget->activateWindow();
            if (!QTest::qWaitForWindowActive(w.widget.get()))
                w.grid = nullptr;
        }
        return w;
    }

    static QStringList column(const DBGrid& grid, int col, int rows)
    {
        QStringList texts;
        for (int r = 0; r < rows; ++r)
            texts << grid.dataModel()->index(r, col).data().toString();
        return texts;
    }

    /// Clicks the middle of a cell and types the keys and Tab (which hands the typed text to the line),
    /// or another key that ends the typing (none: the click alone).
    static bool clickAndType(DBGrid& grid, const QModelIndex& cell, const QString& keys, const QString& last = "Tab")
    {
        grid.scrollTo(cell);
        const QPoint at = grid.viewport()->mapToGlobal(grid.visualRect(cell).center());
        QStringList args{"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"};
        if (!keys.isEmpty() || !last.isEmpty())
            args << "key";
        for (const QChar c : keys)
            args << QString(c); // digits and small letters are their own key names
        if (!last.isEmpty())
            args << last;
        QProcess xdotool;
        xdotool.start("xdotool", args);
        if (!xdotool.waitForStarted())
            return false;
        // The events are handled while xdotool sends them.
        QDeadlineTimer deadline(15000);
        while (xdotool.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
        return xdotool.state() == QProcess::NotRunning && xdotool.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::prepareProcess();
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void init()
    {
        m_fx = std::make_unique<test::OrganizationFixture>(QStringLiteral("○○○○自治会"), test::sampleDatabase());
        CurrentFiscalYear = 2024;
    }

    void cleanup()
    {
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        m_fx.reset();
    }

    void everyKeyReachesTheClickedCell_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("row"); // -1: the last line
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before"); // where the grid's cursor and the focus are when the user clicks
        QTest::addColumn<QString>("keys");
        // The ledger opens with the cursor in the date of the empty line at the end.
        QTest::newRow("ledger, the empty last line's date") << "収支明細入力" << -1 << "MMDD" << "as opened" << "0410";
        QTest::newRow("ledger, the empty last line's description") << "収支明細入力" << -1 << "TEKIYO" << "as opened" << "kaihi";
        QTest::newRow("ledger, a saved line's date") << "収支明細入力" << 3 << "MMDD" << "as opened" << "0915";
        QTest::newRow("ledger, the current cell of a saved line") << "収支明細入力" << 3 << "TEKIYO" << "on the cell" << "kaihi";
        QTest::newRow("budget, another line's amount") << "予算書入力" << 2 << "YOSAN" << "as opened" << "5678";
        QTest::newRow("budget, the current cell") << "予算書入力" << 2 << "YOSAN" << "on the cell" << "5678";
        // The master grids always show the cell editor, but only while they hold the focus.
        QTest::newRow("descriptions, another row") << "摘要" << 1 << "MEISYO" << "as opened" << "abc";
        QTest::newRow("descriptions, the current cell, the focus elsewhere") << "摘要" << 1 << "MEISYO"
                                                                              << "on the cell, focus elsewhere" << "abc";
    }

    void everyKeyReachesTheClickedCell()
    {
        QFETCH(QString, window);
        QFETCH(int, row);
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(QString, keys);
        const Window w = shown(window);
        QVERIFY(w.grid);
        DataSet& ds = *w.grid->dataSource()->dataSet();
        if (row < 0)
            row = ds.recordCount() - 1;
        const int col = w.grid->columnOfField(field);
        QVERIFY(row > 0 && row < ds.recordCount() && col >= 0);
        const QModelIndex cell = w.grid->dataModel()->index(row, col);
        if (before != "as opened") {
            w.grid->setFocus();
            w.grid->setCurrentIndex(cell);
            if (before.endsWith("focus elsewhere"))
                w.grid->leave(false);
            QTest::qWait(50);
        }
        QVERIFY(cell.data(Qt::EditRole).toString() != keys);
        const QStringList above = column(*w.grid, col, row);

        QVERIFY(clickAndType(*w.grid, cell, keys));
        // The clicked line is the one being edited and holds every key; no line above it changed
        // (nor went: an untouched new line is dropped only when the cursor leaves it).
        QTRY_COMPARE(ds.recNo(), row);
        QTRY_COMPARE(cell.data(Qt::EditRole).toString(), keys);
        QVERIFY(ds.state() == DataSet::State::Edit || ds.state() == DataSet::State::Insert);
        QCOMPARE(column(*w.grid, col, row), above);
    }

    // Down or a click on another line leaves a line whose post is refused: the line stays the one
    // being edited, and the cell shown as current (the one highlighted) is the cell the next keys
    // go to, in that line.
    void aRefusedLineKeepsTheHighlightOnIt_data()
    {
        QTest::addColumn<bool>("byClick");
        QTest::newRow("Down") << false;
        QTest::newRow("a click on the line below") << true;
    }

    void aRefusedLineKeepsTheHighlightOnIt()
    {
        QFETCH(bool, byClick);
        const Window w = shown("予算書入力");
        QVERIFY(w.grid);
        auto& ds = static_cast<ClientDataSet&>(*w.grid->dataSource()->dataSet());
        const int col = w.grid->columnOfField("YOSAN");
        // Two incomes at the top of their range: a third would push the reserve past its column.
        for (int row : {1, 2}) {
            ds.moveTo(row);
            QVERIFY(w.grid->dataModel()->setData(w.grid->dataModel()->index(row, col), "999999999", Qt::EditRole));
            QVERIFY(RunUserAction([&] { ds.post(); }));
        }
        const int row = 3;
        if (byClick) {
            QVERIFY(clickAndType(*w.grid, w.grid->dataModel()->index(row, col), "999999999", "Tab"));
            QVERIFY(clickAndType(*w.grid, w.grid->dataModel()->index(row + 1, col), "", ""));
        } else {
            QVERIFY(clickAndType(*w.grid, w.grid->dataModel()->index(row, col), "999999999", "Down"));
        }
        QTRY_COMPARE(m_fx->dialogs.texts().size(), 1);
        QTest::qWait(100);
        QCOMPARE(ds.recNo(), row);
        QCOMPARE(ds.state(), DataSet::State::Edit);
        QCOMPARE(w.grid->currentIndex().row(), row);
        const QModelIndexList selected = w.grid->selectionModel()->selectedIndexes();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), row);
        // The next keys correct the refused line.
        QVERIFY(clickAndType(*w.grid, w.grid->dataModel()->index(row, col), "5", "Tab"));
        QTRY_COMPARE(w.grid->dataModel()->index(row, col).data(Qt::EditRole).toString(), QStringLiteral("5"));
    }

    void aKeyThatNoCellTakesStaysInItsLine()
    {
        // The settlement's amounts are shown only: a key typed there changes nothing and goes
        // nowhere else (a read-only list would search its rows for it instead).
        const Window w = shown("決算書入力");
        QVERIFY(w.grid);
        DataSet& ds = *w.grid->dataSource()->dataSet();
        const int col = w.grid->columnOfField("YOSAN");
        QVERIFY(ds.recordCount() > 3 && col >= 0);
        const QStringList before = column(*w.grid, col, ds.recordCount());

        QVERIFY(clickAndType(*w.grid, w.grid->dataModel()->index(2, col), "1"));
        QTest::qWait(100);
        QCOMPARE(ds.recNo(), 2);
        QCOMPARE(column(*w.grid, col, ds.recordCount()), before);
    }
};

QTEST_MAIN(TestClickThenType)
#include "tst_clickthentype.moc"
