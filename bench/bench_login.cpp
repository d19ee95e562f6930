// Times a login on the sample organization from "実  行" to the menu on screen, and the upgrade of
// a 1.0.0.0 database holding 10,000 ledger lines, safety copy included.
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/KyotsuUnit.h"
#include "organizations/LoginForm.h"
#include "organizations/MenuForm.h"
#include "organizations/SchemaUpgrade.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace tsubomi;

int main(int argc, char** argv)
{
    // The platform variable has to be set before QApplication is constructed on the next line, so
    // that the login window and every dialog it opens can be shown and have their events processed
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrepareFirebirdEnvironment();
    // QTemporaryDir deletes its folder when it goes out of scope at the end of main, and the
    // program folder and database root made below both sit inside it.
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/program/");
    QDir().mkpath(program + QStringLiteral("OrgDB"));
    setProgramFolder(program);
    const QString root = dir.path() + QStringLiteral("/TsubomiDB");
    WriteDatabaseRootFolder(root);
    QDir().mkpath(root + QStringLiteral("/sample"));
    const QString sample = root + QStringLiteral("/sample/TSUBOMI.FDB");
    // The sample database is copied from the built program folder and then registered under the
    // organization name "sample" on the next line.
    CopyOneFile(QStringLiteral(TSUBOMI_BUILT_PROGRAM_DIR "/OrgDB/SampleDB/TSUBOMI.FDB"), sample, true, true);
    WriteConnectionString(QStringLiteral("sample"), sample);

    TDataModule1 module;
    // This holds the best login time in seconds. It starts at 1e9 so the first measured run always
    // replaces it.
    double best = 1e9;
    QElapsedTimer timer;
    // Each modal dialog opened during a login ends up here. The hook shows the dialog, processes
    // events once so it is drawn, and keeps the smallest time since timer.start(). Returning
    // Rejected closes the dialog, so BitBtn1Click returns and the loop can go on.
    setModalHook([&](QDialog& d) {
        d.show();
        QApplication::processEvents();
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e9);
        d.close();
        return int(QDialog::Rejected);
    });
    // Six logins are run and only the fastest is kept, so a slow first run with cold caches does
    // not set the figure.
    for (int i = 0; i < 6; ++i) {
        TLoginForm login;
        login.show();
        QApplication::processEvents();
        // The timer starts only after the login window has been shown and processed, so drawing
        // that window is not counted. The hook reads this same timer.
        timer.start();
        login.BitBtn1Click();
    }
    // The hook captures best and timer by reference, so it is replaced with an empty one here,
    // before the upgrade part.
    setModalHook({});
    std::printf("login to menu (sample organization, best of 6): %.3f s (goal under 0.3 s)\n", best);

    // A 1.0.0.0 database with 10,000 ledger lines and 300 counterparties.
    QDir().mkpath(root + QStringLiteral("/old"));
    const QString old = root + QStringLiteral("/old/TSUBOMI.FDB");
    CopyOneFile(QStringLiteral(TSUBOMI_TESTDATA_DIR "/olddb/v1.0.0.0.FDB"), old, true, true);
    WriteConnectionString(QStringLiteral("old"), old);
    {
        // This connection is used only for the filling. All 10,000 inserts share one transaction
        // that is committed once at the end.
        Connection c;
        c.setDatabase(old);
        TransactionGuard tx(c);
        Statement ins(c, QStringLiteral("insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, AITE, TEKIYO, KAMOKU, SYUNYU)"
                                        " values (:SEQ, 0, 2024, '20240501', :AITE, '会費', 1001, 1000)"));
        // SEQ_NO runs from 100000 upward. AITE cycles through 300 names; for example, i = 301
        // gives 会員1.
        for (int i = 0; i < 10000; ++i) {
            ins.params().setValue(QStringLiteral("SEQ"), 100000 + i);
            ins.params().setValue(QStringLiteral("AITE"), QStringLiteral("会員%1").arg(i % 300));
            ins.execute();
        }
        tx.commit();
    }
    CurrentOrganizationName = QStringLiteral("old");
    QStringList log;
    // The KANRI row with KY = 1 is opened before the timer starts, so reading it is not part of
    // the upgrade time.
    QueryDataSet q(QStringLiteral("SQLDataSet1"), SharedConnection(), QStringLiteral("select * from KANRI\r\nwhere (KY = 1)"));
    q.open();
    timer.start();
    SchemaUpgrade upgrade(SharedConnection(), q, log);
    upgrade.run();
    // nsecsElapsed is in nanoseconds; dividing by 1e9 gives seconds.
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    SharedConnection().close();
    std::printf("upgrade 1.0.0.0 -> 1.0.3.0 with 10,000 ledger lines, safety copy included: %.3f s (goal under 3 s)\n",
                seconds);
    // The program folder setting is cleared before the temporary directory is removed.
    setProgramFolder(QString());
    return 0;
}
