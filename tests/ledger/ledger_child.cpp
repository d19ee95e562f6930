// A ledger window killed in the middle of editing: loads the year 2024 of the database named on
// the command line into a work copy of its own, writes a line into it, says "loaded" and waits
// for its end.
#include "foundation/db/Connection.h"
#include "foundation/db/WorkCopyOwner.h"
#include "foundation/platform/SystemUtil.h"
#include "ledger/MeisaiWorkCopy.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

using namespace tsubomi;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    PrepareFirebirdEnvironment();
    Connection c(QStringLiteral("Child"));
    c.setDatabase(QString::fromLocal8Bit(argv[1]));
    Connection::Use attached(c);
    const QString owner = WorkCopyOwner::make(c);
    const QString jikoku = LocalNow().toString(QStringLiteral("yyyyMMddHHmmss"));
    MeisaiWorkCopy copy(c);
    copy.setKey(owner, jikoku, 2024);
    copy.load();
    c.execute(QStringLiteral("insert into W_MEISAI (CPU_NAME, JIKOKU, SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, TEKIYO, KOUSIN_FLAG) "
                             "values ('%1', '%2', 900001, 0, 2024, '20240601', '入力中', 2)")
                  .arg(owner, jikoku));
    std::puts("loaded");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
