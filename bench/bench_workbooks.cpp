// Times the books from Execute to the saved file: the detail book of one division with 10,000
// lines and with a typical year's 1,000, and the monthly totals of 100 items. The same cells of
// the 10,000-line book are also written from scratch by libxlsxwriter, when the bench was built
// with it (bench/run-workbooks.sh installs it), measured in the same run.
//
//     build/bench/bench_workbooks [--keep FOLDER]   (FOLDER receives a copy of each book)
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/KyotsuUnit.h"
#include "workbooks/ExlSyusiMeisaiModule.h"
#include "workbooks/ExlTsukibetsuSyukeiModule.h"
#include "workbooks/SpreadsheetApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#ifdef HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace tsubomi;

namespace {

/// Opens nothing: the bench measures up to the saved file.
class KeepBooks final : public DialogService
{
public:
    // Each question is printed to stderr and answered Cancel, so no run waits for input.
    DialogButton messageDialog(const QString& text, DialogType, DialogButtons, DialogButton, int) override
    {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return DialogButton::Cancel;
    }
    void errorBox(const QString& text) override { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }
    void messageBox(const QString&) override {}
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    QString chooseOpenFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(const QString&, const QString&, const QString&) override { return {}; }
    // Instead of opening the book, the path is recorded. main reads it for the copy and the file
    // size.
    bool openInDesktop(const QString& path) override
    {
        last = path;
        return true;
    }
    void beep() override {}
    void beginBusy() override {}
    void endBusy() override {}
    // This holds the path of the most recent book passed to openInDesktop, and it is empty until
    // the first one.
    QString last;
};

// The run is executed `runs` times, and the smallest time in seconds is returned. The 1e9 start is
// always replaced when runs > 0.
double best(int runs, const std::function<void()>& run)
{
    double b = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        b = std::min(b, static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    return b;
}

// Descriptions cycle through 8 entries and counterparties through 6, one of which is empty.
const char* const kTexts[] = {"自治会費", "事務用品", "回覧板用紙", "集会所清掃用品", "防犯灯電気料（４月分）",
                              "夏祭り景品", "敬老会記念品", "会議茶菓子"};
const char* const kAite[] = {"山田　太郎", "佐藤商店", "緑川市", "", "さくら電器", "第１班"};

// count lines are inserted under one JIKOKU for this computer's name, with items taken in turn
// from `items`, in a single transaction on the shared connection.
void insertLines(const QString& jikoku, int count, const std::vector<int>& items)
{
    Statement insert(SharedConnection(),
                     QStringLiteral("insert into W_MEISAI (CPU_NAME, JIKOKU, SEQ_NO, NENDO, KAIKEI_KUBUN, HIZUKE, MMDD, "
                                    "AITE, TEKIYO, KAMOKU, SYUNYU, SISYUTSU, KOUSIN_FLAG) values (:CPU_NAME, :JIKOKU, "
                                    ":SEQ_NO, 2024, 0, :HIZUKE, :MMDD, :AITE, :TEKIYO, :KAMOKU, :SYUNYU, :SISYUTSU, 0)"));
    SharedConnection().startTransaction();
    for (int i = 0; i < count; ++i) {
        // The lines are spread evenly over a 360-day year starting in April. With count 10000, i =
        // 5000 gives day 180, month (3 + 6) % 12 + 1 = 10, day 1 of 2024. i = 9999 gives day 359,
        // month 3, day 30, which is capped to 28, in 2025.
        const int dayOfYear = i * 360 / count;
        const int month = (3 + dayOfYear / 30) % 12 + 1;
        const int day = dayOfYear % 30 + 1 > 28 ? 28 : dayOfYear % 30 + 1;
        const int year = month >= 4 ? 2024 : 2025;
        const QString date = QStringLiteral("%1%2%3").arg(year).arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
        const int item = items[static_cast<size_t>(i) % items.size()];
        // Item codes below 4000 are booked as income and the others as expense.
        const bool income = item < 4000;
        Params& p = insert.params();
        p.setValue(QStringLiteral("CPU_NAME"), GetComputerNameText());
        p.setValue(QStringLiteral("JIKOKU"), jikoku);
        p.setValue(QStringLiteral("SEQ_NO"), i + 1);
        p.setValue(QStringLiteral("HIZUKE"), date);
        // MMDD is the last four characters of the eight-character date.
        p.setValue(QStringLiteral("MMDD"), date.mid(4));
        p.setValue(QStringLiteral("AITE"), QString::fromUtf8(kAite[i % 6]));
        p.setValue(QStringLiteral("TEKIYO"), QString::fromUtf8(kTexts[i % 8]));
        p.setValue(QStringLiteral("KAMOKU"), item);
        // Income amounts run from 1000 to 5999 and expense amounts from 100 to 3099, each leaving
        // the other column null.
        p.setValue(QStringLiteral("SYUNYU"), income ? QVariant(1000 + i % 5000) : QVariant());
        p.setValue(QStringLiteral("SISYUTSU"), income ? QVariant() : QVariant(100 + i % 3000));
        insert.execute();
    }
    SharedConnection().commit();
}

#ifdef HAVE_XLSXWRITER
/// The cells of the detail book of `lines` lines, from scratch, with the same kinds of values.
void writeWithLibxlsxwriter(const QString& path, int lines)
{
    // The path is converted with QFile::encodeName, so non-ASCII folder names reach the library in
    // the local file-name encoding.
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "一般会計");
    lxw_format* amount = workbook_add_format(wb);
    format_set_num_format(amount, "#,##0;-#,##0");
    worksheet_write_string(ws, 1, 0, "令和6年度 北町会 収支明細書", nullptr);
    const char* headings[] = {"日　付", "入金先／支払先", "摘　　要", "科　　目", "収入金額", "支出金額", "差引残高"};
    for (int c = 0; c < 7; ++c)
        worksheet_write_string(ws, 3, static_cast<lxw_col_t>(c), headings[c], nullptr);
    worksheet_write_string(ws, 4, 0, " 6/ 3/31", nullptr);
    worksheet_write_string(ws, 4, 2, "前年度繰越金", nullptr);
    worksheet_write_number(ws, 4, 6, 457646, amount);
    for (int i = 0; i < lines; ++i) {
        const lxw_row_t r = static_cast<lxw_row_t>(5 + i);
        const std::string row = std::to_string(r + 1);
        const std::string above = std::to_string(r);
        if (i % 3 == 0)
            worksheet_write_string(ws, r, 0, " 6/ 4/ 1", nullptr);
        worksheet_write_string(ws, r, 1, kAite[i % 6], nullptr);
        worksheet_write_string(ws, r, 2, kTexts[i % 8], nullptr);
        worksheet_write_string(ws, r, 3, "事務用品費", nullptr);
        if (i % 4 == 0)
            worksheet_write_number(ws, r, 4, 1000 + i % 5000, amount);
        else
            worksheet_write_number(ws, r, 5, 100 + i % 3000, amount);
        // Column G shows H's value unless G4 is empty or the row has no values in A to F.
        worksheet_write_formula(ws, r, 6, ("=IF(OR($G$4=\"\",COUNTA($A" + row + ":$F" + row + ")=0),\"\",H" + row + ")").c_str(), amount);
        // H is a running balance built from the row above. For the first line (r = 5, sheet row 6)
        // the formula is =H5+(N(E6)-N(F6))*$B$1, and N() counts an empty E or F cell as 0.
        worksheet_write_formula(ws, r, 7, ("=H" + above + "+(N(E" + row + ")-N(F" + row + "))*$B$1").c_str(), amount);
    }
    // workbook_close writes the file and frees the workbook.
    workbook_close(wb);
}
#endif

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString keep;
    // A copy folder is taken only when exactly --keep and a folder are given.
    if (argc == 3 && QByteArray(argv[1]) == "--keep")
        keep = QString::fromLocal8Bit(argv[2]);
    PrepareFirebirdEnvironment();
    // The opener lives for all of main. It is unset at the end before it is destroyed.
    KeepBooks opener;
    setDialogService(&opener);

    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/program/");
    const QString built = QStringLiteral(TSUBOMI_BUILT_PROGRAM_DIR "/");
    QDir().mkpath(program + QStringLiteral("Template"));
    // The templates are copied from the built program folder into the temporary program folder,
    // which is then set as the program folder.
    for (const QString& f : QDir(built + QStringLiteral("Template")).entryList(QDir::Files))
        CopyOneFile(built + QStringLiteral("Template/") + f, program + QStringLiteral("Template/") + f, true, true);
    setProgramFolder(program);
    setBookOutputFolder(dir.path() + QStringLiteral("/books"));
    const QString root = dir.path() + QStringLiteral("/TsubomiDB");
    WriteDatabaseRootFolder(root);
    QDir().mkpath(root + QStringLiteral("/北町会"));
    const QString db = root + QStringLiteral("/北町会/TSUBOMI.FDB");
    // The sample database is copied under the organization 北町会, registered, and made the current
    // organization, so the modules read it.
    CopyOneFile(built + QStringLiteral("OrgDB/SampleDB/TSUBOMI.FDB"), db, true, true);
    WriteConnectionString(QStringLiteral("北町会"), db);
    CurrentOrganizationName = QStringLiteral("北町会");

    TDataModule1 module;
    // The ledger window that runs the books holds the connection open with its data sets.
    auto ledgerWindow = std::make_unique<Connection::Use>(SharedConnection());
    {
        // One division in the year, so that the book is that of one division.
        Statement s(SharedConnection(), QStringLiteral("update KAIKEI_KUBUN set SYURYO_NENDO = 2023 where CD <> 0"));
        // Every division except CD 0 is ended in 2023, which leaves only division 0 in 2024, the
        // division all inserted lines use.
        s.execute();
    }
    // Each data set has its own JIKOKU: 10,000 detail lines, 1,000 detail lines, and the monthly
    // lines below.
    insertLines(QStringLiteral("20240101000001"), 10000, {1001, 4001, 4002, 4201, 1101, 4601});
    insertLines(QStringLiteral("20240101000002"), 1000, {1001, 4001, 4002, 4201, 1101, 4601});
    // 100 items: 50 of income and 50 of expense, each booked in every month.
    std::vector<int> items;
    {
        Statement add(SharedConnection(), QStringLiteral("insert into KAMOKU (CD, MEISYO, BUNRUI, JUNJYO, SAKUJYO_FUKA, "
                                                         "TOKUBETSU_CD) values (:CD, :MEISYO, :BUNRUI, :JUNJYO, 0, 0)"));
        for (int i = 0; i < 100; ++i) {
            // Codes 1500 to 1549 are income (BUNRUI 12) and codes 4850 to 4899 are expense (BUNRUI
            // 42), which agrees with insertLines' rule that codes below 4000 are income.
            const int cd = i < 50 ? 1500 + i : 4800 + i;
            add.params().setValue(QStringLiteral("CD"), cd);
            add.params().setValue(QStringLiteral("MEISYO"), QStringLiteral("集計項目%1").arg(i + 1));
            add.params().setValue(QStringLiteral("BUNRUI"), i < 50 ? 12 : 42);
            add.params().setValue(QStringLiteral("JUNJYO"), i % 99);
            add.execute();
            items.push_back(cd);
        }
    }
    // With 2,400 lines over 100 items, each item gets 24 lines. They fall 100 lines apart, which
    // is 15 days apart, so each item has two lines in every month.
    insertLines(QStringLiteral("20240101000003"), 2400, items);

    // detail builds a run for one JIKOKU. The inner lambda keeps its own copy of the pointer, so
    // it stays valid after detail returns.
    auto detail = [&](const char* jikoku) {
        return [&, jikoku] {
            TExlSyusiMeisaiModule m;
            m.Nendo = 2024;
            m.Jikoku = QString::fromLatin1(jikoku);
            m.Execute();
        };
    };
    // The last book is copied only when --keep was given. The old copy is removed first because
    // QFile::copy does not overwrite an existing file.
    auto keepLast = [&](const QString& name) {
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            QFile::remove(keep + u'/' + name);
            QFile::copy(opener.last, keep + u'/' + name);
        }
    };

    const double t10000 = best(5, detail("20240101000001"));
    keepLast(QStringLiteral("detail-10000.xltx"));
    // opener.last is the book from the fifth and final run, and its size is printed at the end.
    const qint64 size10000 = QFileInfo(opener.last).size();
    std::printf("detail book, one division, 10,000 lines (best of 5): %.3f s (goal under 0.33 s)\n", t10000);
    const double t1000 = best(10, detail("20240101000002"));
    keepLast(QStringLiteral("detail-1000.xltx"));
    std::printf("detail book, one division, 1,000 lines (best of 10): %.3f s (goal under 0.1 s)\n", t1000);
    // The monthly totals module reads the 2,400 lines stored under …0003.
    const double tMonthly = best(10, [] {
        TExlTsukibetsuSyukeiModule m;
        m.Nendo = 2024;
        m.Jikoku = QStringLiteral("20240101000003");
        m.Execute();
    });
    keepLast(QStringLiteral("monthly-100.xltx"));
    std::printf("monthly totals, 100 items (best of 10): %.3f s (goal under 0.1 s)\n", tMonthly);

#ifdef HAVE_XLSXWRITER
    const QString scratch = dir.path() + QStringLiteral("/scratch.xlsx");
    const double tWriter = best(5, [&] { writeWithLibxlsxwriter(scratch, 10000); });
    // The ratio divides our 10,000-line time by the from-scratch time. For example, 0.30 s against
    // 0.12 s prints 2.50.
    std::printf("libxlsxwriter, the same 10,000 lines from scratch (best of 5): %.3f s; ours is %.2f times that "
                "(goal at most 3)\n",
                tWriter, t10000 / tWriter);
#else
    std::printf("libxlsxwriter: not built in (bench/run-workbooks.sh installs libxlsxwriter-dev and runs this bench)\n");
#endif
    std::printf("size of the 10,000-line book: %lld bytes\n", static_cast<long long>(size10000));

    // Without a window holding the connection, each run attaches to the database itself.
    ledgerWindow.reset();
    // With ledgerWindow released, no Use holds the connection, and the 1,000-line book is timed
    // again.
    const double cold = best(5, detail("20240101000002"));
    std::printf("detail book, 1,000 lines, attaching to the database in the run (best of 5): %.3f s\n", cold);
    // The dialog service is cleared while opener still exists, before main returns.
    setDialogService(nullptr);
    return 0;
}
