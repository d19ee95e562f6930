// Tsubomi: the treasurer's program.
#include "desktop/ProgramIcon.h"
#include "backup/BackupCommon.h"
#include "backup/BackupWindows.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/SingleInstance.h"
#include "foundation/platform/TerminationSignals.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/ui/QtDialogService.h"
#include "ledger/LedgerWindows.h"
#include "masters/MasterWindows.h"
#include "organizations/LoginForm.h"
#include "statements/StatementWindows.h"
#include "workbooks/SpreadsheetApplication.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace tsubomi;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tsubomi"));
    QApplication::setApplicationDisplayName(QStringLiteral("ツボミ"));
    SetProgramIcon(QStringLiteral("tsubomi"));
    QTranslator qtJapanese;
    if (qtJapanese.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);
    // TSUBOMI_CONSOLE_DIALOGS keeps every message on stderr, answered with its safest button: for
    // scripted runs that have nobody at the screen.
    QtDialogService dialogService;
    if (!qEnvironmentVariableIsSet("TSUBOMI_CONSOLE_DIALOGS"))
        setDialogService(&dialogService);
    InstallFontSubstitutions();
    RegisterMasterWindows();
    RegisterLedgerWindows();
    RegisterStatementWindows();
    RegisterBackupWindows();

    if (!CheckAlreadyRunning(QStringLiteral("ツボミ"), QStringLiteral("Tsubomi1")))
        return 0;
    PrepareFirebirdEnvironment();
    // Books shown in earlier sessions are the user's for a week; then they go.
    PurgeOldBooks();
    // Full-size copies that backups and restores killed half-way left behind.
    RemoveLeftoversOfEndedRuns();

    // Closing the login window (after the menu, or to quit), SIGTERM, SIGINT and SIGHUP all leave
    // the event loop the same way; every nested loop (the menu, a work window) ends with it. The
    // windows, the connection and the running mark then go in order below.
    QApplication::setQuitOnLastWindowClosed(false);
    CatchTerminationSignals([](int) { EndProgram(); });

    int rc = 0;
    {
        TDataModule1 dataModule;
        TLoginForm login;
        QObject::connect(&login, &TLoginForm::closed, &app, [] { EndProgram(); });
        login.show();
        rc = QApplication::exec();
    }
    ReleaseRunningMark();
    setDialogService(nullptr);
    return rc;
}
