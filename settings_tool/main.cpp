// Hibana: the connection-settings tool.
#include "desktop/ProgramIcon.h"
#include "foundation/platform/SingleInstance.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/platform/TerminationSignals.h"
#include "foundation/ui/QtDialogService.h"
#include "settings_tool/HibanateiForm.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace tsubomi;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Hibana"));
    QApplication::setApplicationDisplayName(QStringLiteral("動作環境の設定"));
    SetProgramIcon(QStringLiteral("hibana"));
    QTranslator qtJapanese;
    if (qtJapanese.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);
    // TSUBOMI_CONSOLE_DIALOGS keeps every message on stderr, answered with its safest button.
    QtDialogService dialogService;
    if (!qEnvironmentVariableIsSet("TSUBOMI_CONSOLE_DIALOGS"))
        setDialogService(&dialogService);
    InstallFontSubstitutions();

    // The main program and this tool write the same settings file: one excludes the other.
    if (!CheckAlreadyRunning(QStringLiteral("動作環境の設定"), QStringLiteral("Tsubomi1")))
        return 0;
    PrepareFirebirdEnvironment();

    // Closing the window ("Ｏ Ｋ", "キャンセル", the close box), SIGTERM, SIGINT and SIGHUP all leave
    // the event loop the same way; then the window, its test connection and the running mark go.
    QApplication::setQuitOnLastWindowClosed(false);
    CatchTerminationSignals([](int) { EndProgram(); });

    int rc = 0;
    {
        THibanateiForm form;
        QObject::connect(&form, &THibanateiForm::closed, &app, [] { EndProgram(); });
        form.show();
        rc = QApplication::exec();
    }
    ReleaseRunningMark();
    setDialogService(nullptr);
    return rc;
}
