// The budget window on a budget of about 300 lines in 5 divisions: "入力(表示)" of the year, one line
// posted with the reserve and carry-over lines worked out again, "保存", and last year's budget
// brought into a year without one ("前年度ﾃﾞｰﾀ取り込み").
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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void report(const char* what, const std::vector<Figure>& figures, int goal)
{
    std::vector<double> wall, cpu;
    for (const Figure& f : figures) {
        wall.push_back(f.wall);
        cpu.push_back(f.cpu);
    }
    std::printf("%-44s %9.1f %9.1f %9d\n", what, median(wall), median(cpu), goal);
}

// Every question answered with its default and every message let through, so that nothing waits.
class QuietDialogs final : public DialogService
{
public:
    DialogButton messageDialog(const QString& text, DialogType, DialogButtons, DialogButton defaultButton, int) override
    {
        std::printf("  (dialog: %s)\n", qPrintable(text.left(60)));
        return defaultButton == DialogButton::None ? DialogButton::Yes : defaultButton;
    }
    void errorBox(const QString& text) override { std::printf("  (error: %s)\n", qPrintable(text.left(80))); }
    void messageBox(const QString& text) override { std::printf("  (message: %s)\n", qPrintable(text.left(60))); }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    QString chooseOpenFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(const QString&, const QString&, const QString&) override { return {}; }
    bool openInDesktop(const QString&) override { return true; }
    void beep() override {}
    void beginBusy() override {}
    void endBusy() override {}
};

// Five divisions, each with a budget line for every item of the statements it may carry: about 60
// lines a division.
int fillBudget(const QString& database, int year)
{
    Connection c;
    c.setDatabase(database);
    TransactionGuard tx(c);
    c.execute(QStringLiteral("update KAIKEI_KUBUN set KAISI_NENDO = null"));
    c.execute(QStringLiteral("insert into KAIKEI_KUBUN (CD, MEISYO) values (3, '第三特別会計')"));
    c.execute(QStringLiteral("insert into KAIKEI_KUBUN (CD, MEISYO) values (4, '第四特別会計')"));
    Statement item(c, QStringLiteral("insert into KAMOKU (CD, MEISYO, BUNRUI, JUNJYO, TOKUBETSU_CD) "
                                     "select :CD, :MEISYO, BUNRUI, :JUNJYO, 0 from KAMOKU where CD = :LIKE"));
    for (int i = 0; i < 10; ++i) {
        for (auto [base, like] : {std::pair{1500, 1001}, std::pair{5500, 4001}}) {
            item.params().setValue(QStringLiteral("CD"), base + i);
            item.params().setValue(QStringLiteral("MEISYO"), QStringLiteral("追加科目%1").arg(base + i));
            item.params().setValue(QStringLiteral("JUNJYO"), 50 + i);
            item.params().setValue(QStringLiteral("LIKE"), like);
            item.execute();
        }
    }
    c.execute(QStringLiteral("delete from YOSAN where NENDO = %1").arg(year));
    c.execute(QStringLiteral("insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN, ZENNEN_YOSAN, ZENNEN_KESSAN, TEKIYO) "
                             "select %1, D.CD, K.CD, 99, 1000 + K.CD, 900 + K.CD, 950 + K.CD, '予算の摘要' "
                             "from KAIKEI_KUBUN D, KAMOKU K join BUNRUI B on B.CD = K.BUNRUI "
                             "where B.KESSANSYO_KUBUN = 1 and ((D.CD = 0 and K.CD not in (3000, 6000)) "
                             "or (D.CD > 0 and coalesce(K.TOKUBETSU_CD, 0) <> D.CD))")
                  .arg(year));
    tx.commit();
    Statement count(c, QStringLiteral("select count(*) from YOSAN where NENDO = %1").arg(year));
    return count.query().rows.value(0).value(0).toInt();
}

struct Figures {
    Figure open, post, save, import;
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
        QApplication::processEvents();
        f.post = took(t);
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
    PrepareFirebirdEnvironment();
    QuietDialogs quiet;
    setDialogService(&quiet);
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/program/");
    QDir().mkpath(program + QStringLiteral("OrgDB"));
    setProgramFolder(program);
    const QString root = dir.path() + QStringLiteral("/TsubomiDB");
    WriteDatabaseRootFolder(root);
    QDir().mkpath(root + QStringLiteral("/sample"));
    const QString database = root + QStringLiteral("/sample/TSUBOMI.FDB");
    CopyOneFile(QStringLiteral(TSUBOMI_BUILT_PROGRAM_DIR "/OrgDB/SampleDB/TSUBOMI.FDB"), database, true, true);
    WriteConnectionString(QStringLiteral("sample"), database);
    CurrentOrganizationName = QStringLiteral("sample");
    TDataModule1 module;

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
    std::vector<Figure> open, post, save, import;
    for (int round = 1; round <= 7; ++round) {
        const Figures f = run(year, round);
        open.push_back(f.open);
        post.push_back(f.post);
        save.push_back(f.save);
        import.push_back(f.import);
    }
    std::printf("medians of 7 rounds\n%-44s %9s %9s %9s\n", "", "wall ms", "cpu ms", "goal ms");
    report("open the year", open, 50);
    report("post one line with its recalculation", post, 5);
    report("save", save, 100);
    report("import last year's budget", import, 200);
    setDialogService(nullptr);
    return 0;
}
