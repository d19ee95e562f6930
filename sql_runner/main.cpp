// Suiren: the SQL runner.
#include "desktop/ProgramIcon.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/platform/TerminationSignals.h"
#include "foundation/ui/QtDialogService.h"
#include "sql_runner/IsqlRunForm.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace tsubomi;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Suiren"));
    QApplication::setApplicationDisplayName(QStringLiteral("SQL文の実行"));
    SetProgramIcon(QStringLiteral("suiren"));
    QTranslator qtJapanese;
    if (qtJapanese.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);
    // TSUBOMI_CONSOLE_DIALOGS keeps every message on stderr, answered with its safest button.
    QtDialogService dialogService;
    if (!qEnvironmentVariableIsSet("TSUBOMI_CONSOLE_DIALOGS"))
        setDialogService(&dialogService);
    InstallFontSubstitutions();
    // No single-instance mark and no settings file: the runner may work beside the other programs.
    // isql, started from here, inherits the lock folder of the database engine.
    PrepareFirebirdEnvironment();

    QApplication::setQuitOnLastWindowClosed(false);
    CatchTerminationSignals([](int) { EndProgram(); });

    int rc = 0;
    {
        TISqlRunForm form(QApplication::arguments().mid(1));
        QObject::connect(&form, &TISqlRunForm::closed, &app, [] { EndProgram(); });
        form.show();
        rc = QApplication::exec();
    }
    setDialogService(nullptr);
    return rc;
}
