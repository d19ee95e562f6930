// The settlement window on a large year: a budget of about 300 lines and a ledger of 10,000 lines in
// 5 divisions. "入力(表示)" of the year (work lines from the saved order, the budget, the ledger's
// sums and each division's carry-over) and "保存" after one remark; the same for an intermediate
// settlement closing on 30 September.
#include "BenchSupport.h"

#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/KyotsuUnit.h"
#include "statements/CyukanKessanNyuryokuForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tsubomi;
using namespace tsubomi::bench;

namespace {

// Five divisions, each with a budget line for every statement item it may carry, and a ledger of
// `lines` lines spread over the divisions and their items across the year.
std::pair<int, int> fillYear(const QString& database, int year, int lines)
{
    // The budget, the cleared settlement rows and the ledger are all written in one transaction
    // that is committed after the last insert.
    Connection c;
    c.setDatabase(database);
    TransactionGuard tx(c);
    addFiveDivisionBudget(c, year, 18);
    // The year's saved settlement rows are deleted so that every run of the bench starts from the
    // same state.
    c.execute(QStringLiteral("delete from KESSAN where NENDO = %1").arg(year));
    // The budget's items of each division, for the ledger lines (not the fixed lines).
    Statement budgetItems(c, QStringLiteral("select KAIKEI_KUBUN, KAMOKU from YOSAN where NENDO = %1 and KAMOKU not in "
                                            "(100, 7000, 8000) order by KAIKEI_KUBUN, KAMOKU").arg(year));
    // items holds (KAIKEI_KUBUN, KAMOKU) pairs ordered by division, then item, without the fixed
    // items 100, 7000 and 8000.
    const QVector<Row> items = budgetItems.query().rows;
    c.execute(QStringLiteral("delete from MEISAI where NENDO = %1").arg(year));
    Statement ins(c, QStringLiteral("insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, AITE, TEKIYO, KAMOKU, SYUNYU, "
                                    "SISYUTSU) values (:SEQ, :KUBUN, :NENDO, :HIZUKE, '緑川商店', '会費の入金', :KAMOKU, :SYUNYU, "
                                    ":SISYUTSU)"));
    for (int i = 0; i < lines; ++i) {
        // Stepping through the items by 7 spreads consecutive lines over divisions and items
        // instead of filling one item at a time.
        const Row& it = items[(i * 7) % items.size()];
        // The month is (i % 12 + 3) % 12 + 1. So i % 12 = 0 gives April, 8 gives December, and 9
        // gives January of year + 1, which covers April to March. The day cycles from 1 to 28.
        const QString date = QStringLiteral("%1%2%3")
                                 .arg(year + (i % 12 >= 9 ? 1 : 0))
                                 .arg((i % 12 + 3) % 12 + 1, 2, 10, QLatin1Char('0'))
                                 .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
        ins.params().setValue(QStringLiteral("SEQ"), 700000 + i);
        ins.params().setValue(QStringLiteral("NENDO"), year);
        ins.params().setValue(QStringLiteral("HIZUKE"), date);
        ins.params().setValue(QStringLiteral("KUBUN"), it.value(0));
        ins.params().setValue(QStringLiteral("KAMOKU"), it.value(1));
        // Every third line is an expense from 800 to 1099 with no income. The other lines are
        // income from 1000 to 1499 with no expense.
        ins.params().setValue(QStringLiteral("SYUNYU"), i % 3 == 0 ? QVariant() : QVariant(1000 + i % 500));
        ins.params().setValue(QStringLiteral("SISYUTSU"), i % 3 == 0 ? QVariant(800 + i % 300) : QVariant());
        ins.execute();
    }
    tx.commit();
    // The counts are read after the commit and returned as (budget lines, ledger lines) for the
    // header line.
    Statement count(c, QStringLiteral("select count(*) from YOSAN where NENDO = %1").arg(year));
    Statement ledger(c, QStringLiteral("select count(*) from MEISAI where NENDO = %1").arg(year));
    return {count.query().rows.value(0).value(0).toInt(), ledger.query().rows.value(0).value(0).toInt()};
}

// Both times are in milliseconds. save stays 0 when the year did not load.
struct Figures {
    double open = 0, save = 0;
};

// The same steps run for both settlement windows. The closing date is set only on the intermediate
// window, through if constexpr, because only that type's branch is compiled with MaskEdit1.
template <typename Form>
Figures run(int year, int round, const QString& closing)
{
    Figures f;
    // The fiscal year is set before the window is constructed.
    CurrentFiscalYear = year;
    auto w = std::make_unique<Form>();
    w->show();
    // Events are processed after show() and before the timer starts, so opening the window is not
    // timed.
    QApplication::processEvents();
    w->Edit1->setText(QString::number(year));
    if constexpr (std::is_same_v<Form, TCyukanKessanNyuryokuForm>) {
        w->MaskEdit1->setText(closing);
    }
    QElapsedTimer t;
    t.start();
    w->NyuryokuBtnEnter();
    QApplication::processEvents();
    f.open = ms(t);
    // If loading fails, the function returns early with save = 0, and that 0 still enters the
    // median.
    if (!w->isEditState()) {
        std::printf("the year did not load\n");
        return f;
    }
    ClientDataSet& income = *w->SyunyuClone;
    // The remark on the first income line is changed to include the round number. This gives each
    // save a real change that differs from the previous run's.
    income.moveTo(1);
    income.edit();
    income.setValue(QStringLiteral("TEKIYO"), QStringLiteral("摘要%1").arg(round));
    income.post();
    QApplication::processEvents();
    t.start();
    w->SaveBtnClick();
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

    const int year = 2025;
    const auto [budgetLines, ledgerLines] = fillYear(database, year, 10000);
    std::printf("budget of %d lines and ledger of %d lines in 5 divisions, year %d\n", budgetLines, ledgerLines, year);
    // The warm-up results are discarded. One run of each window prepares the first queries and
    // fills caches before the measured rounds.
    run<TKessanNyuryokuForm>(year, 0, {}); // warm-up: first queries prepared, caches filled
    run<TCyukanKessanNyuryokuForm>(year, 0, QStringLiteral("0930"));
    std::vector<double> open, save, openMid, saveMid;
    // Seven rounds alternate the two windows. Medians are taken, so a single slow run does not
    // move the result.
    for (int round = 1; round <= 7; ++round) {
        const Figures f = run<TKessanNyuryokuForm>(year, round, {});
        open.push_back(f.open);
        save.push_back(f.save);
        const Figures m = run<TCyukanKessanNyuryokuForm>(year, round, QStringLiteral("0930"));
        openMid.push_back(m.open);
        saveMid.push_back(m.save);
    }
    std::printf("%-44s %9s %9s\n", "", "median ms", "goal ms");
    std::printf("%-44s %9.1f %9d\n", "settlement: open the year (入力(表示))", median(open), 200);
    std::printf("%-44s %9.1f %9d\n", "settlement: save (保存)", median(save), 100);
    std::printf("%-44s %9.1f %9d\n", "intermediate, 09/30: open (入力(表示))", median(openMid), 200);
    std::printf("%-44s %9.1f %9d\n", "intermediate, 09/30: save (保存)", median(saveMid), 100);
    return 0;
}
