// Every statement kind for the sample organization's year: the budget kinds from the budget
// window's lines of 2025 (three divisions), the settlement kinds from the settlement window's lines
// of 2024. Each kind is timed from the module's start to the saved book (median of five runs), then
// all kinds in a row.
#include "BenchSupport.h"

#include "foundation/platform/ProgramFolder.h"
#include "foundation/settings/KyotsuUnit.h"
#include "statements/KessanNyuryokuForm.h"
#include "statements/YosanNyuryokuForm.h"
#include "workbooks/SpreadsheetApplication.h"
#include "workbooks/StatementModules.h"
#include "workbooks/templates/BookTemplates.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tsubomi;
using namespace tsubomi::bench;

namespace {

struct Kind {
    QString name;
    StatementClass cls;
};

double runKind(const Kind& k, int year, const TTsubomiBaseForm2& screen, DataSet* nendo)
{
    QElapsedTimer t;
    t.start();
    std::unique_ptr<TExlYosansyoModule> m = CreateStatementModule(k.cls);
    m->Nendo = year;
    m->Jikoku = screen.Jikoku;
    m->CpuName = screen.CpuName;
    m->NendoDS = nendo;
    m->Templatemei = k.name;
    m->setZeroPrint(true);
    m->Execute();
    const double elapsed = ms(t);
    if (m->shownBook().isEmpty() || QFileInfo(m->shownBook()).size() < 1000) {
        std::fprintf(stderr, "%s: no book made\n", k.name.toUtf8().constData());
        std::exit(1);
    }
    return elapsed;
}

/// Times every kind of one list against a window's lines; returns the all-in-a-row time.
double timeKinds(const std::vector<Kind>& kinds, int year, const TTsubomiBaseForm2& screen, DataSet* nendo, double& worst)
{
    for (const Kind& k : kinds) {
        std::vector<double> times;
        for (int i = 0; i < 5; ++i)
            times.push_back(runKind(k, year, screen, nendo));
        const double m = median(times);
        worst = std::max(worst, m);
        std::printf("  %-16s %7.1f ms\n", k.name.toUtf8().constData(), m);
    }
    QElapsedTimer all;
    all.start();
    for (const Kind& k : kinds)
        runKind(k, year, screen, nendo);
    return ms(all);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SampleOrganization sample;
    QTemporaryDir books;
    setBookOutputFolder(books.path());
    QDir(programFolder()).mkpath(QStringLiteral("Template"));
    const QDir templates(QStringLiteral(TSUBOMI_BUILT_PROGRAM_DIR "/Template"));
    for (const QString& f : templates.entryList(QDir::Files))
        QFile::copy(templates.filePath(f), programFolder() + QStringLiteral("Template/") + f);

    // The list files name the budget kinds first, then the settlement kinds.
    const QStringList names = templates::statementKinds();
    std::vector<Kind> budgetKinds;
    for (int row = 1; row <= 15; ++row)
        budgetKinds.push_back({names[row - 1], BudgetStatementClass(row)});
    std::vector<Kind> settlementKinds;
    for (int row = 1; row <= 9; ++row)
        settlementKinds.push_back({names[15 + row - 1], SettlementStatementClass(row)});

    double worst = 0;
    double all = 0;
    {
        CurrentFiscalYear = 2025;
        TYosanNyuryokuForm w;
        w.show();
        w.Edit1->setText(QStringLiteral("2025"));
        w.NyuryokuBtnEnter();
        std::printf("budget statements of 2025 (3 divisions), each from start to saved book (goal < 200 ms):\n");
        all += timeKinds(budgetKinds, 2025, w, w.NendoClientDS.get(), worst);
        w.CancelBtnClick();
    }
    {
        CurrentFiscalYear = 2024;
        TKessanNyuryokuForm w;
        w.show();
        w.Edit1->setText(QStringLiteral("2024"));
        w.NyuryokuBtnEnter();
        std::printf("settlement statements of 2024 (2 divisions):\n");
        all += timeKinds(settlementKinds, 2024, w, w.NendoClientDS.get(), worst);
        w.CancelBtnClick();
    }
    std::printf("slowest kind %.1f ms (goal < 200 ms); all %zu kinds in a row %.0f ms (goal < 3000 ms)\n", worst,
                budgetKinds.size() + settlementKinds.size(), all);
    setBookOutputFolder(QString());
    return 0;
}
