/*
 * Supplies what the window benches share: millisecond timing and a median, a dialog service that
 * prints each message and answers at once, and a sample organization set up in a temporary folder.
 * SampleOrganization's constructor sets the program folder, the database root and the connection
 * string before it makes the data module. Its destructor undoes these in reverse, releasing the
 * module while the dialog service and program folder are still set. addFiveDivisionBudget never
 * commits, so its changes belong to whatever transaction the caller holds on the connection.
 */
#include "BenchSupport.h"

#include "foundation/db/Statement.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/KyotsuUnit.h"

#include <QDir>

#include <algorithm>
#include <cstdio>

namespace tsubomi::bench {

double ms(const QElapsedTimer& t)
{
    // nsecsElapsed gives nanoseconds; dividing by 1e6 keeps the fraction, so 2,500,000 ns reads as
    // 2.5 ms.
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Takes the vector by value so sorting leaves the caller's figures untouched. For an even count it
// returns the upper middle value, not a mean: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives v[2] =
// 3. An empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

DialogButton QuietDialogs::messageDialog(const QString& text, DialogType, DialogButtons, DialogButton defaultButton, int)
{
    std::printf("  (dialog: %s)\n", qPrintable(text.left(60)));
    // A question that names no default is answered Yes, so code that asks for confirmation goes on
    // instead of stopping.
    return defaultButton == DialogButton::None ? DialogButton::Yes : defaultButton;
}

void QuietDialogs::errorBox(const QString& text)
{
    std::printf("  (error: %s)\n", qPrintable(text.left(80)));
}

void QuietDialogs::messageBox(const QString& text)
{
    std::printf("  (message: %s)\n", qPrintable(text.left(60)));
}

SampleOrganization::SampleOrganization()
{
    PrepareFirebirdEnvironment();
    // Installed before anything else so that a message raised during setup is printed rather than
    // waiting for a click.
    setDialogService(&m_quiet);
    const QString program = m_dir.path() + QStringLiteral("/program/");
    QDir().mkpath(program + QStringLiteral("OrgDB"));
    setProgramFolder(program);
    const QString root = m_dir.path() + QStringLiteral("/TsubomiDB");
    WriteDatabaseRootFolder(root);
    QDir().mkpath(root + QStringLiteral("/sample"));
    // The copy lives under the temporary root as sample/TSUBOMI.FDB, and the organization "sample"
    // is connected straight to that file.
    database = root + QStringLiteral("/sample/TSUBOMI.FDB");
    CopyOneFile(QStringLiteral(TSUBOMI_BUILT_PROGRAM_DIR "/OrgDB/SampleDB/TSUBOMI.FDB"), database, true, true);
    WriteConnectionString(QStringLiteral("sample"), database);
    CurrentOrganizationName = QStringLiteral("sample");
    // Made last, once the current organization and its connection string exist.
    m_module = std::make_unique<TDataModule1>();
}

SampleOrganization::~SampleOrganization()
{
    // The module goes first, while the dialog service and program folder it was made under are
    // still in place.
    m_module.reset();
    setDialogService(nullptr);
    setProgramFolder(QString());
}

void addFiveDivisionBudget(Connection& c, int year, int extraItemsPerSide)
{
    c.execute(QStringLiteral("update KAIKEI_KUBUN set KAISI_NENDO = null"));
    c.execute(QStringLiteral("insert into KAIKEI_KUBUN (CD, MEISYO) values (3, '第三特別会計')"));
    c.execute(QStringLiteral("insert into KAIKEI_KUBUN (CD, MEISYO) values (4, '第四特別会計')"));
    // One prepared insert serves every new item; each takes its BUNRUI from the existing item
    // named by :LIKE.
    Statement item(c, QStringLiteral("insert into KAMOKU (CD, MEISYO, BUNRUI, JUNJYO, TOKUBETSU_CD) "
                                     "select :CD, :MEISYO, BUNRUI, :JUNJYO, 0 from KAMOKU where CD = :LIKE"));
    for (int i = 0; i < extraItemsPerSide; ++i) {
        // Each pass adds one item on each side: with extraItemsPerSide 10, codes 1500–1509 copy
        // 1001 and 5500–5509 copy 4001, with JUNJYO 50–59.
        for (auto [base, like] : {std::pair{1500, 1001}, std::pair{5500, 4001}}) {
            item.params().setValue(QStringLiteral("CD"), base + i);
            item.params().setValue(QStringLiteral("MEISYO"), QStringLiteral("追加科目%1").arg(base + i));
            item.params().setValue(QStringLiteral("JUNJYO"), 50 + i);
            item.params().setValue(QStringLiteral("LIKE"), like);
            item.execute();
        }
    }
    // The general account never carries the transfer totals 3000 and 6000, a special account never
    // an item that transfers to itself.
    c.execute(QStringLiteral("delete from YOSAN where NENDO = %1").arg(year));
    // Pairs every division with every item whose BUNRUI has KESSANSYO_KUBUN 1; a null TOKUBETSU_CD
    // counts as 0. Amounts come from the item code: item 1001 gets YOSAN 2001, ZENNEN_YOSAN 1901,
    // ZENNEN_KESSAN 1951.
    c.execute(QStringLiteral("insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN, ZENNEN_YOSAN, ZENNEN_KESSAN, TEKIYO) "
                             "select %1, D.CD, K.CD, 99, 1000 + K.CD, 900 + K.CD, 950 + K.CD, '予算の摘要' "
                             "from KAIKEI_KUBUN D, KAMOKU K join BUNRUI B on B.CD = K.BUNRUI "
                             "where B.KESSANSYO_KUBUN = 1 and ((D.CD = 0 and K.CD not in (3000, 6000)) "
                             "or (D.CD > 0 and coalesce(K.TOKUBETSU_CD, 0) <> D.CD))")
                  .arg(year));
}

} // namespace tsubomi::bench
