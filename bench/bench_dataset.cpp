// A client data set of 10,000 ledger-shaped rows: fetch into memory, switch a clone's filter,
// write back 1,000 changed rows.
#include "foundation/dataset/ClientDataSet.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/Connection.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/SystemUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace tsubomi;

namespace {
double seconds(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PrepareFirebirdEnvironment();
    QTemporaryDir dir;
    const QString db = dir.path() + QStringLiteral("/TSUBOMI.FDB");
    CopyOneFile(QStringLiteral(TSUBOMI_BUILT_PROGRAM_DIR "/OrgDB/TSUBOMI.FDB"), db, true, true);
    Connection c;
    c.setDatabase(db);
    Connection::Use keep(c);
    {
        TransactionGuard tx(c);
        Statement ins(c, QStringLiteral("insert into W_MEISAI (CPU_NAME, JIKOKU, SEQ_NO, NENDO, KAIKEI_KUBUN, HIZUKE, MMDD,"
                                        " AITE, TEKIYO, KAMOKU, SYUNYU, SISYUTSU) values ('PC1', '20260401090000', :SEQ,"
                                        " 2026, :KUBUN, :HIZUKE, :MMDD, :AITE, '町内会費', :KAMOKU, :SYUNYU, null)"));
        for (int i = 0; i < 10000; ++i) {
            const int month = 4 + i % 12;
            const QString hizuke = QStringLiteral("%1%2%3").arg(month > 12 ? 2027 : 2026).arg((month - 1) % 12 + 1, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            ins.params().setValue(QStringLiteral("SEQ"), i + 1);
            ins.params().setValue(QStringLiteral("KUBUN"), i % 3);
            ins.params().setValue(QStringLiteral("HIZUKE"), hizuke);
            ins.params().setValue(QStringLiteral("MMDD"), hizuke.mid(4));
            ins.params().setValue(QStringLiteral("AITE"), QStringLiteral("会員%1").arg(i % 150));
            ins.params().setValue(QStringLiteral("KAMOKU"), 1000 + i % 20);
            ins.params().setValue(QStringLiteral("SYUNYU"), 1000 + i);
            ins.execute();
        }
        tx.commit();
    }

    QueryDataSet q(QStringLiteral("SQLDataSet1"),
                   c, QStringLiteral("select * from W_MEISAI where CPU_NAME = :CPU_NAME and JIKOKU = :JIKOKU order by SEQ_NO"));
    q.params().setValue(QStringLiteral("CPU_NAME"), QStringLiteral("PC1"));
    q.params().setValue(QStringLiteral("JIKOKU"), QStringLiteral("20260401090000"));
    DataSetProvider p(QStringLiteral("DataSetProvider1"), q);
    ClientDataSet ds(QStringLiteral("ClientDataSet1"));
    ds.setProvider(&p);

    double fetch = 1e9;
    for (int i = 0; i < 3; ++i) {
        ds.close();
        QElapsedTimer t;
        t.start();
        ds.open();
        fetch = std::min(fetch, seconds(t));
    }
    std::printf("fetch 10,000 rows into a client data set: %.3f s (goal under 0.1 s)\n", fetch);

    ClientDataSet clone(QStringLiteral("KamokuClone"));
    clone.cloneCursor(ds);
    const int kubun = ds.requireField(QStringLiteral("KAIKEI_KUBUN"));
    double filter = 0;
    for (int division = 0; division < 3; ++division) {
        QElapsedTimer t;
        t.start();
        clone.setFilter([kubun, division](const DataSet& d, int row) {
            return static_cast<const ClientDataSet&>(d).storeValue(row, kubun).toInt() == division;
        });
        filter = std::max(filter, seconds(t));
    }
    std::printf("switch a clone's filter (10,000 rows, slowest of 3): %.4f s (goal under 0.02 s), %d rows shown\n",
                filter, clone.recordCount());

    const int syunyu = ds.requireField(QStringLiteral("SYUNYU"));
    for (int i = 0; i < 1000; ++i) {
        ds.moveTo(i * 10);
        ds.edit();
        ds.setValue(syunyu, 5000 + i);
        ds.post();
    }
    QElapsedTimer t;
    t.start();
    const int errors = ds.applyUpdates(0);
    std::printf("write back 1,000 changed rows: %.3f s (goal under 0.5 s), %d failed\n", seconds(t), errors);
    return 0;
}
