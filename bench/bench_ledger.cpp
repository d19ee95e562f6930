// The ledger window on a typical year (1,000 lines) and a large one (10,000 lines in two
// divisions): "入力(表示)" to an editable grid, posting one line with its mirror (median of five), "保存", each the median of three rounds; beside each
// figure, the same database work done with plain statements; and the process's peak memory.
#include "BenchSupport.h"

#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/KyotsuUnit.h"
#include "ledger/MeisaiNyuryokuForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace tsubomi;
using namespace tsubomi::bench;

namespace {

// VmHWM is given in kB on Linux; dividing by 1024 gives MB. The result is 0 when the file cannot
// be opened or has no such line.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// A year of `lines` lines: every tenth in account 1 as the mirror of a general-account transfer.
void fillYear(const QString& database, int year, int lines)
{
    Connection c;
    c.setDatabase(database);
    TransactionGuard tx(c);
    // Deleting the year first makes every call rebuild the same data, so each round in main starts
    // alike.
    c.execute(QStringLiteral("delete from MEISAI where NENDO = %1").arg(year));
    Statement ins(c, QStringLiteral("insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, AITE, TEKIYO, KAMOKU, SYUNYU, "
                                    "SISYUTSU) values (:SEQ, :KUBUN, :NENDO, :HIZUKE, '緑川商店', '会費の入金', :KAMOKU, :SYUNYU, "
                                    ":SISYUTSU)"));
    for (int i = 0; i < lines; ++i) {
        const bool transfer = i % 10 == 0;
        // i % 12 walks April to March: 0 gives month 04, 8 gives 12 and 9 gives 01 of the next
        // year, with days 1–28. In 2024, i = 9 gives 20250110.
        const QString date = QStringLiteral("%1%2%3")
                                 .arg(year + (i % 12 >= 9 ? 1 : 0))
                                 .arg((i % 12 + 3) % 12 + 1, 2, 10, QLatin1Char('0'))
                                 .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
        // 2024 uses 500000–500999 and 2025 uses 600000–609999, so the two cases never share a
        // SEQ_NO.
        ins.params().setValue(QStringLiteral("SEQ"), 500000 + (year - 2024) * 100000 + i); // the key spans every year
        ins.params().setValue(QStringLiteral("NENDO"), year);
        ins.params().setValue(QStringLiteral("HIZUKE"), date);
        ins.params().setValue(QStringLiteral("KUBUN"), 0);
        // Every tenth line is a 5000 expenditure under 6001, the rest income of 1000 + i under
        // 1001, all in division 0.
        ins.params().setValue(QStringLiteral("KAMOKU"), transfer ? 6001 : 1001);
        ins.params().setValue(QStringLiteral("SYUNYU"), transfer ? QVariant() : QVariant(1000 + i));
        ins.params().setValue(QStringLiteral("SISYUTSU"), transfer ? QVariant(5000) : QVariant());
        ins.execute();
        // The mirror keeps the SEQ_NO, NENDO and HIZUKE of its line and goes into division 1 as
        // 5000 income under 3000. So 1,000 lines make 1,100 rows.
        if (transfer) {
            ins.params().setValue(QStringLiteral("KUBUN"), 1);
            ins.params().setValue(QStringLiteral("KAMOKU"), 3000);
            ins.params().setValue(QStringLiteral("SYUNYU"), 5000);
            ins.params().setValue(QStringLiteral("SISYUTSU"), QVariant());
            ins.execute();
        }
    }
    tx.commit();
}

struct RawFigures {
    double load = 0, post = 0, save = 0;
};

// The same database work as the window, with plain statements on a connection of their own.
RawFigures rawWork(const QString& database, int year)
{
    RawFigures f;
    Connection c(QStringLiteral("Raw"));
    c.setDatabase(database);
    Connection::Use keep(c);
    // The plain rows are tagged CPU_NAME 'RAW' with a fixed JIKOKU, which keeps them apart from
    // the window's work rows and lets one delete clear them.
    const QString key = QStringLiteral("(CPU_NAME = 'RAW') and (JIKOKU = '20260101000000')");
    QElapsedTimer t;
    t.start();
    // Load: copies the year into the work table, with MMDD taken as characters 5–8 of HIZUKE, then
    // reads division 0's lines and totals.
    c.execute(QStringLiteral("insert into W_MEISAI (CPU_NAME, JIKOKU, SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, MMDD, AITE, TEKIYO, "
                             "KAMOKU, SYUNYU, SISYUTSU) select 'RAW', '20260101000000', SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, "
                             "substring(HIZUKE from 5 for 4), AITE, TEKIYO, KAMOKU, SYUNYU, SISYUTSU from MEISAI where NENDO = %1")
                  .arg(year));
    Statement lines(c, QStringLiteral("select * from W_MEISAI where ") + key + QStringLiteral(" and KAIKEI_KUBUN = 0 order by HIZUKE, SEQ_NO"));
    const int shown = lines.query().rows.size();
    Statement totals(c, QStringLiteral("select sum(SYUNYU), sum(SISYUTSU) from W_MEISAI where ") + key + QStringLiteral(" and KAIKEI_KUBUN = 0"));
    totals.query();
    f.load = ms(t);
    Q_UNUSED(shown);

    t.start();
    {
        TransactionGuard tx(c);
        // The results of both max reads go unused; only their time is counted.
        Statement(c, QStringLiteral("select max(SEQ_NO) from MEISAI")).query();
        Statement(c, QStringLiteral("select max(SEQ_NO) from W_MEISAI")).query();
        // A fixed SEQ_NO per year, deleted first, lets the pair be inserted without clashing with
        // an earlier one.
        const int seq = 900000 + year;
        c.execute(QStringLiteral("delete from W_MEISAI where ") + key + QStringLiteral(" and SEQ_NO = %1").arg(seq));
        // The date is built in SQL: for 2024 it is 20240520.
        c.execute(QStringLiteral("insert into W_MEISAI (CPU_NAME, JIKOKU, SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SISYUTSU) "
                                 "values ('RAW', '20260101000000', %2, 0, %1, '%1' || '0520', 6001, 5000)").arg(year).arg(seq));
        c.execute(QStringLiteral("insert into W_MEISAI (CPU_NAME, JIKOKU, SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SYUNYU) "
                                 "values ('RAW', '20260101000000', %2, 1, %1, '%1' || '0520', 3000, 5000)").arg(year).arg(seq));
        tx.commit();
    }
    // The totals are read again, so the post figure includes the refreshed sums.
    totals.query();
    f.post = ms(t);

    t.start();
    {
        TransactionGuard tx(c);
        // Save swaps the whole year in MEISAI for the work rows, the new pair included, in one
        // transaction.
        c.execute(QStringLiteral("delete from MEISAI where NENDO = %1").arg(year));
        c.execute(QStringLiteral("insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, AITE, TEKIYO, KAMOKU, SYUNYU, SISYUTSU) "
                                 "select SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, AITE, TEKIYO, KAMOKU, SYUNYU, SISYUTSU from W_MEISAI where ")
                  + key);
        tx.commit();
    }
    f.save = ms(t);
    // Runs after the save figure is taken, so clearing the RAW rows is not timed.
    c.execute(QStringLiteral("delete from W_MEISAI where ") + key);
    return f;
}

struct WindowFigures {
    double load = 0, post = 0, paint = 0, save = 0;
};

WindowFigures windowWork(int year)
{
    WindowFigures f;
    // Set before the window is built.
    CurrentFiscalYear = year;
    TMeisaiNyuryokuForm w;
    w.show();
    QApplication::processEvents();
    // The year typed into Edit1 and NyuryokuBtnEnter act as the 入力(表示) button would; the
    // processEvents inside the timing counts the grid's first paint.
    w.Edit1->setText(QString::number(year));
    QElapsedTimer t;
    t.start();
    w.NyuryokuBtnEnter();
    QApplication::processEvents();
    f.load = ms(t);
    // Without an editable grid nothing below can run, so the figures stay 0.
    if (!w.isEditState()) {
        std::printf("the year did not load\n");
        return f;
    }
    // New lines with their mirrors, each typed into a new line and posted (the median of five:
    // one post is a few milliseconds, and a single one swings with the disk).
    ClientDataSet& ds = *w.ClientDataSet1;
    std::vector<double> posts, paints;
    for (int i = 0; i < 5; ++i) {
        // No append on the first pass: it types into the row that is current after loading.
        if (i > 0)
            ds.append();
        ds.setText(QStringLiteral("MMDD"), QStringLiteral("0520"));
        ds.setText(QStringLiteral("TEKIYO"), QStringLiteral("防災積立金 繰入"));
        ds.setValue(QStringLiteral("KAMOKU"), 6001);
        ds.setText(QStringLiteral("SISYUTSU"), QString::number(5000 + i));
        t.start();
        // Only the post is timed here; the repaint after it is timed separately.
        ds.post();
        posts.push_back(ms(t));
        t.start();
        QApplication::processEvents();
        paints.push_back(ms(t));
    }
    // With five values, median returns the third smallest.
    f.post = median(posts);
    f.paint = median(paints);
    t.start();
    w.SaveBtnClick();
    QApplication::processEvents();
    f.save = ms(t);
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

    // The large case fills division 0 only, with its mirrors in division 1: 10,000 lines make
    // 11,000 rows.
    const struct {
        int year;
        int lines;
        const char* name;
        double loadGoal, postGoal, saveGoal;
    } cases[] = {
        {2024, 1000, "typical year, 1,000 lines", 50, 20, 100},
        {2025, 10000, "large year, 10,000 lines in two divisions", 300, 20, 350},
    };
    for (const auto& c : cases) {
        // Three rounds of each, the medians printed: a save's commit swings with the disk.
        std::vector<double> load, post, paint, save, rawLoad, rawPost, rawSave;
        for (int round = 0; round < 3; ++round) {
            fillYear(database, c.year, c.lines);
            // Closed before and after the window, so each window opens the shared connection
            // afresh.
            SharedConnection().close();
            const WindowFigures f = windowWork(c.year);
            SharedConnection().close();
            load.push_back(f.load);
            post.push_back(f.post);
            paint.push_back(f.paint);
            save.push_back(f.save);
            // Refilled before the plain run, so both start from the same generated lines and not
            // from what the window saved.
            fillYear(database, c.year, c.lines);
            const RawFigures g = rawWork(database, c.year);
            rawLoad.push_back(g.load);
            rawPost.push_back(g.post);
            rawSave.push_back(g.save);
        }
        // Each figure is the middle of its three rounds.
        const WindowFigures w{median(load), median(post), median(paint), median(save)};
        const RawFigures r{median(rawLoad), median(rawPost), median(rawSave)};
        std::printf("%s:\n", c.name);
        std::printf("  入力(表示) to an editable grid: %7.1f ms (goal under %.0f ms; plain statements %.1f ms)\n", w.load,
                    c.loadGoal, r.load);
        std::printf("  posting one line with its mirror: %6.1f ms (goal under %.0f ms; plain statements %.1f ms)\n", w.post,
                    c.postGoal, r.post);
        std::printf("    then repainting the grid and balances: %5.1f ms\n", w.paint);
        std::printf("  保存: %32.1f ms (goal under %.0f ms; plain statements %.1f ms)\n", w.save, c.saveGoal, r.save);
    }
    // The peak covers the whole process, both cases included.
    std::printf("peak memory of the process: %.0f MB (goal under 200 MB)\n", peakMegabytes());
    return 0;
}
