// The budget window on a budget of about 300 lines in 5 divisions: "入力(表示)" of the year, one line
// posted with the reserve and carry-over lines worked out again, "保存", and last year's budget
// brought into a year without one ("前年度ﾃﾞｰﾀ取り込み").
#include "BenchSupport.h"

#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/KyotsuUnit.h"
#include "statements/YosanNyuryokuForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

using namespace tsubomi;
using namespace tsubomi::bench;

namespace {

// Wall time and the process's CPU time (the embedded engine works inside the process): on a busy
// machine the wall time waits for a core, the CPU time does not.
class Timer
{
public:
    void start()
    {
        m_wall.start();
        m_cpu = cpuNow();
    }
    double wallMs() const { return static_cast<double>(m_wall.nsecsElapsed()) / 1e6; }
    double cpuMs() const { return (cpuNow() - m_cpu) / 1e6; }

private:
    static double cpuNow()
    {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
    }
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

struct Figure {
    double wall = 0, cpu = 0;
};

Figure took(const Timer& t)
{
    return {t.wallMs(), t.cpuMs()};
}

std::vector<double> wallOf(const std::vector<Figure>& v)
{
    std::vector<double> out;
    for (const Figure& f : v)
        out.push_back(f.wall);
    return out;
}

std::vector<double> cpuOf(const std::vector<Figure>& v)
{
    std::vector<double> out;
    for (const Figure& f : v)
        out.push_back(f.cpu);
    return out;
}

void report(const char* what, const std::vector<Figure>& figures, int goal)
{
    std::printf("%-44s %9.1f %9.1f %9d\n", what, median(wallOf(figures)), median(cpuOf(figures)), goal);
}

// Five divisions, each with a budget line for every item of the statements it may carry: about 60
// lines a division.
int fillBudget(const QString& database, int year)
{
    Connection c;
    c.setDatabase(database);
    TransactionGuard tx(c);
    addFiveDivisionBudget(c, year, 10);
    tx.commit();
    Statement count(c, QStringLiteral("select count(*) from YOSAN where NENDO = %1").arg(year));
    return count.query().rows.value(0).value(0).toInt();
}

struct Figures {
    Figure open, post, paint, save, import;
};

std::unique_ptr<TYosanNyuryokuForm> openYear(int year, Figure* elapsed)
{
    CurrentFiscalYear = year;
    auto w = std::make_unique<TYosanNyuryokuForm>();
    w->show();
    QApplication::processEvents();
    w->Edit1->setText(QString::number(year));
    Timer t;
    t.start();
    w->NyuryokuBtnEnter();
    QApplication::processEvents();
    *elapsed = took(t);
    return w;
}

Figures run(int year, int round)
{
    Figures f;
    {
        auto w = openYear(year, &f.open);
        if (!w->isEditState()) {
            std::printf("the year did not load\n");
            return f;
        }
        // One income line changed: the totals, the reserve and next year's carry-over follow.
        ClientDataSet& income = *w->SyunyuClone;
        income.moveTo(1);
        income.edit();
        income.setValue(QStringLiteral("YOSAN"), 2000 + round);
        Timer t;
        t.start();
        income.post();
        f.post = took(t);
        t.start();
        QApplication::processEvents();
        f.paint = took(t);
        t.start();
        w->SaveBtnClick();
        QApplication::processEvents();
        f.save = took(t);
    }
    {
        Figure ignored;
        auto w = openYear(year + 1, &ignored);
        Timer t;
        t.start();
        w->InportBtnClick();
        QApplication::processEvents();
        f.import = took(t);
        w->CancelBtnClick();
    }
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SampleOrganization sample;
    const QString& database = sample.database;

    const int year = 2025;
    const int lines = fillBudget(database, year);
    // Next year without a budget, for the import.
    {
        Connection c;
        c.setDatabase(database);
        c.execute(QStringLiteral("delete from YOSAN where NENDO = %1").arg(year + 1));
        c.execute(QStringLiteral("delete from KURIKOSI where NENDO = %1").arg(year + 1));
    }
    std::printf("budget of %d lines in 5 divisions, year %d; import into %d\n", lines, year, year + 1);
    run(year, 0); // warm-up: first queries prepared, caches filled
    std::vector<Figure> open, post, paint, save, import;
    for (int round = 1; round <= 7; ++round) {
        const Figures f = run(year, round);
        open.push_back(f.open);
        post.push_back(f.post);
        paint.push_back(f.paint);
        save.push_back(f.save);
        import.push_back(f.import);
    }
    std::printf("medians of 7 rounds\n%-44s %9s %9s %9s\n", "", "wall ms", "cpu ms", "goal ms");
    report("open the year", open, 50);
    report("post one line with its recalculation", post, 5);
    std::printf("%-44s %9.1f %9.1f\n", "  then repainting the lists and totals", median(wallOf(paint)), median(cpuOf(paint)));
    report("save", save, 100);
    report("import last year's budget", import, 200);
    return 0;
}
