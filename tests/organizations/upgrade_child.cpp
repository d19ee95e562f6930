// Runs the login's upgrade of one organization and nothing else, so that a test can kill it at any
// moment. Arguments: program folder, database root, organization name. Exit status 0 when the
// database is current, 1 with the message on stderr otherwise.
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/settings/KyotsuUnit.h"
#include "organizations/SchemaUpgrade.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <cstdio>

using namespace tsubomi;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: upgrade_child PROGRAM_FOLDER ROOT ORGANIZATION\n");
        return 2;
    }
    test::prepareProcess();
    setProgramFolder(args[1]);
    DatabaseRootFolder = args[2];
    CurrentOrganizationName = args[3];
    test::ScriptedDialogs dialogs;
    TDataModule1 module;
    Connection& connection = SharedConnection();
    QStringList log;
    QueryDataSet query(QStringLiteral("SQLDataSet1"), connection, QStringLiteral("select * from KANRI\r\nwhere (KY = 1)"));
    try {
        SchemaUpgrade upgrade(connection, query, log);
        upgrade.restoreUnfinished();
        query.open();
        upgrade.run();
        query.close();
        connection.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", messageOf(e).toUtf8().constData());
        return 1;
    }
    std::fprintf(stdout, "%s\n", log.join(QLatin1Char('|')).toUtf8().constData());
    return 0;
}
