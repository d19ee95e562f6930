// A client data set of 10,000 ledger-shaped rows: fetch into memory; with the rows shown in an
// offscreen grid and four sorted, filtered clones shown in grids of their own: post edited rows,
// edit cells, walk every row with the controls detached, switch a clone's filter; write back 1,000
// changed rows; peak memory.
#include "foundation/dataset/ClientDataSet.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/Connection.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/ui/DBGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

using namespace tsubomi;

namespace {
// Seconds with the fraction kept, for the fetch and write-back figures, whose goals are given in
// seconds.
double seconds(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

double milliseconds(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Peak resident memory of the process (VmHWM), in MB.
double peakMegabytes()
{
    // Read from Linux's /proc/self/status; where that file cannot be opened, the figure is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The line reads like "VmHWM:   81234 kB": the first field after the label is the value in
        // kB, so 81234 gives about 79.3 MB. With no such line the result is 0.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // When no platform is set, the offscreen one is used, so the grids can be shown without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrepareFirebirdEnvironment();
    QTemporaryDir dir;
    const QString db = dir.path() + QStringLiteral("/TSUBOMI.FDB");
    // The bench writes its 10,000 rows into a copy in a temporary folder, never into the built
    // file.
    CopyOneFile(QStringLiteral(TSUBOMI_BUILT_PROGRAM_DIR "/OrgDB/TSUBOMI.FDB"), db, true, true);
    Connection c;
    c.setDatabase(db);
    Connection::Use keep(c);
    {
        // All 10,000 inserts run in one transaction, committed once at the end.
        TransactionGuard tx(c);
        Statement ins(c, QStringLiteral("insert into W_MEISAI (CPU_NAME, JIKOKU, SEQ_NO, NENDO, KAIKEI_KUBUN, HIZUKE, MMDD,"
                                        " AITE, TEKIYO, KAMOKU, SYUNYU, SISYUTSU) values ('PC1', '20260401090000', :SEQ,"
                                        " 2026, :KUBUN, :HIZUKE, :MMDD, :AITE, '町内会費', :KAMOKU, :SYUNYU, null)"));
        for (int i = 0; i < 10000; ++i) {
            // Months run 4 to 15, so month 13 and later belong to the next calendar year: row i =
            // 10 gives month 14, which becomes the date 20270211.
            const int month = 4 + i % 12;
            const QString hizuke = QStringLiteral("%1%2%3").arg(month > 12 ? 2027 : 2026).arg((month - 1) % 12 + 1, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            ins.params().setValue(QStringLiteral("SEQ"), i + 1);
            // KAIKEI_KUBUN cycles 0, 1, 2, KAMOKU 1000 to 1019 and AITE over 150 names, so the
            // sorts and filters meet many equal values.
            ins.params().setValue(QStringLiteral("KUBUN"), i % 3);
            ins.params().setValue(QStringLiteral("HIZUKE"), hizuke);
            // The date without its year, e.g. 0211.
            ins.params().setValue(QStringLiteral("MMDD"), hizuke.mid(4));
            ins.params().setValue(QStringLiteral("AITE"), QStringLiteral("会員%1").arg(i % 150));
            ins.params().setValue(QStringLiteral("KAMOKU"), 1000 + i % 20);
            ins.params().setValue(QStringLiteral("SYUNYU"), 1000 + i);
            ins.execute();
        }
        tx.commit();
    }

    // Both parameters match the single batch inserted above, so the data set holds all 10,000 rows
    // in SEQ_NO order.
    QueryDataSet q(QStringLiteral("SQLDataSet1"),
                   c, QStringLiteral("select * from W_MEISAI where CPU_NAME = :CPU_NAME and JIKOKU = :JIKOKU order by SEQ_NO"));
    q.params().setValue(QStringLiteral("CPU_NAME"), QStringLiteral("PC1"));
    q.params().setValue(QStringLiteral("JIKOKU"), QStringLiteral("20260401090000"));
    DataSetProvider p(QStringLiteral("DataSetProvider1"), q);
    ClientDataSet ds(QStringLiteral("ClientDataSet1"));
    ds.setProvider(&p);

    // Starts high so the first round always replaces it.
    double fetch = 1e9;
    for (int i = 0; i < 3; ++i) {
        ds.close();
        QElapsedTimer t;
        t.start();
        ds.open();
        // Each round closes and reopens through the provider; keeping the fastest of three leaves
        // disk and cache swings out of the figure.
        fetch = std::min(fetch, seconds(t));
    }
    std::printf("fetch 10,000 rows into a client data set: %.3f s (goal under 0.1 s)\n", fetch);

    // The rows in a grid, and four clones, each sorted and filtered, in grids of their own.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    DataSource baseSource;
    baseSource.setDataSet(&ds);
    auto* baseGrid = new DBGrid(&window);
    const QVector<GridColumn> columns{{QStringLiteral("HIZUKE")}, {QStringLiteral("AITE")}, {QStringLiteral("TEKIYO")},
                                      {QStringLiteral("KAMOKU")}, {QStringLiteral("SYUNYU")}, {QStringLiteral("SISYUTSU")}};
    baseGrid->setDataSource(&baseSource);
    baseGrid->setColumns(columns);
    layout->addWidget(baseGrid);
    // Field indexes are looked up once here and captured by value in the filter lambdas below.
    const int kubun = ds.requireField(QStringLiteral("KAIKEI_KUBUN"));
    const int kamoku = ds.requireField(QStringLiteral("KAMOKU"));
    // The four clones sort by these field lists; two of them carry a second field.
    const QString orders[4] = {QStringLiteral("HIZUKE;SEQ_NO"), QStringLiteral("KAMOKU;HIZUKE"), QStringLiteral("AITE"),
                               QStringLiteral("SYUNYU")};
    std::vector<std::unique_ptr<ClientDataSet>> clones;
    std::vector<std::unique_ptr<DataSource>> sources;
    for (int i = 0; i < 4; ++i) {
        auto clone = std::make_unique<ClientDataSet>(QStringLiteral("Clone%1").arg(i));
        clone->cloneCursor(ds);
        clone->setIndexFieldNames(orders[i]);
        // Clone i hides division i % 3, so clone 3 hides division 0 just as clone 0 does. The
        // filter reads the store by row number, not through the cursor.
        clone->setFilter([kubun, i](const DataSet& d, int row) {
            return static_cast<const ClientDataSet&>(d).storeValue(row, kubun).toInt() != i % 3;
        });
        auto source = std::make_unique<DataSource>();
        source->setDataSet(clone.get());
        auto* grid = new DBGrid(&window);
        grid->setDataSource(source.get());
        grid->setColumns(columns);
        layout->addWidget(grid);
        // Kept in vectors so they outlive the loop; the grids, parented to the window, go on
        // pointing at them.
        clones.push_back(std::move(clone));
        sources.push_back(std::move(source));
    }
    window.resize(1024, 768);
    window.show();
    // One pass of the event loop lets the grids lay out and paint before any timing starts.
    QApplication::processEvents();

    // Posting an edited row: its amount and its item change, so it moves in two clones' order.
    const int syunyu = ds.requireField(QStringLiteral("SYUNYU"));
    // BENCH_POSTS sets the number of posts; unset, zero or negative keeps 200.
    const int posts = qEnvironmentVariableIntValue("BENCH_POSTS") > 0 ? qEnvironmentVariableIntValue("BENCH_POSTS") : 200;
    double postTotal = 0, postWorst = 0, postSync = 0;
    for (int i = 0; i < posts; ++i) {
        // Stepping by 37 spreads the edits over the set: posts 0, 1, 2 land on rows 0, 37, 74.
        ds.moveTo((i * 37) % ds.recordCount());
        ds.edit();
        ds.setValue(syunyu, 7000 + i);
        // (i * 7) % 20 visits each of the codes 1000–1019 once in every 20 posts, because 7 and 20
        // share no factor.
        ds.setValue(kamoku, 1000 + (i * 7) % 20);
        QElapsedTimer t;
        t.start();
        ds.post();
        // postSync stops before the event loop runs and the total after it, so with BENCH_DETAIL
        // the difference is what the grids' updates cost.
        postSync += milliseconds(t);
        QApplication::processEvents();
        const double ms = milliseconds(t);
        postTotal += ms;
        postWorst = std::max(postWorst, ms);
    }
    std::printf("post one edited row (10,000 rows in a grid, 4 sorted, filtered clones in grids): %.2f ms on average,"
                " %.2f ms at worst (goal under 2 ms)\n",
                postTotal / posts, postWorst);
    if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
        std::printf("  of which the post itself %.2f ms\n", postSync / posts);

    // Cell edits typed into the grid.
    DataSetModel& model = *baseGrid->dataModel();
    ds.moveTo(5000);
    QElapsedTimer edits;
    edits.start();
    for (int i = 0; i < 100; ++i) {
        // Even edits put a number into column 4 (SYUNYU), odd ones text into column 2 (TEKIYO),
        // following the column list above.
        const int column = i % 2 == 0 ? 4 : 2;
        model.setData(model.index(5000, column), i % 2 == 0 ? QString::number(100 + i) : QStringLiteral("摘要%1").arg(i),
                      Qt::EditRole);
        QApplication::processEvents();
    }
    std::printf("100 cell edits in the grid: %.1f ms (goal under 50 ms)\n", milliseconds(edits));
    // Discards whatever edit the cell changes left on the current row, so the walk starts from a
    // browsing state.
    ds.cancel();

    // Walking every row with the controls detached.
    QElapsedTimer walk;
    walk.start();
    qint64 sum = 0;
    {
        // The guard lasts only for the loop; the processEvents after the block is still inside the
        // timing, so the grids catching up is counted.
        DetachControls quiet(ds);
        // The sum is printed, so every value read has a use.
        for (ds.first(); !ds.eof(); ds.next())
            sum += ds.value(syunyu).toLongLong();
    }
    QApplication::processEvents();
    std::printf("walk 10,000 bound rows with the controls detached: %.1f ms (goal under 20 ms), sum %lld\n",
                milliseconds(walk), sum);

    // Switching the filter of a clone shown in a grid.
    ClientDataSet& clone = *clones[1];
    // With BENCH_DETAIL, the same filters are first timed with the clone's source disabled, which
    // separates the filter's own cost from its grid's.
    if (qEnvironmentVariableIsSet("BENCH_DETAIL")) {
        sources[1]->setEnabled(false);
        for (int division = 0; division < 3; ++division) {
            QElapsedTimer t;
            t.start();
            clone.setFilter([kubun, division](const DataSet& d, int row) {
                return static_cast<const ClientDataSet&>(d).storeValue(row, kubun).toInt() == division;
            });
            std::printf("  filter without grid %.2f ms\n", milliseconds(t));
        }
        sources[1]->setEnabled(true);
    }
    double filter = 0;
    for (int division = 0; division < 3; ++division) {
        QElapsedTimer t;
        t.start();
        // The clone now keeps a single division, where its first filter hid one.
        clone.setFilter([kubun, division](const DataSet& d, int row) {
            return static_cast<const ClientDataSet&>(d).storeValue(row, kubun).toInt() == division;
        });
        if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
            std::printf("  filter alone %.2f ms\n", milliseconds(t));
        QApplication::processEvents();
        // The slowest of the three switches is reported, repaint included.
        filter = std::max(filter, milliseconds(t));
    }
    std::printf("switch a sorted clone's filter in its grid (slowest of 3): %.2f ms (goal under 5 ms), %d rows shown\n",
                filter, clone.recordCount());

    // Every tenth row (0, 10, … 9990) is changed and posted before the timer starts, so only the
    // write-back is measured.
    for (int i = 0; i < 1000; ++i) {
        ds.moveTo(i * 10);
        ds.edit();
        ds.setValue(syunyu, 5000 + i);
        ds.post();
    }
    QElapsedTimer t;
    t.start();
    // The value returned is printed as the number of rows that failed.
    const int errors = ds.applyUpdates(0);
    std::printf("write back 1,000 changed rows: %.3f s (goal under 0.5 s), %d failed\n", seconds(t), errors);
    std::printf("peak memory: %.0f MB (goal under 80 MB)\n", peakMegabytes());
    return 0;
}
