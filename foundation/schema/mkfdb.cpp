// Build tool: creates a database file and runs SQL scripts in it, statement by statement.
//   mkfdb OUTPUT.FDB script.sql [script.sql ...]
#include "foundation/db/Connection.h"
#include "foundation/db/SqlScript.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/SystemUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace tsubomi;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: mkfdb OUTPUT.FDB script.sql...\n");
        // A usage error returns 2; a failed build returns 1.
        return 2;
    }
    // This runs before the first connection.
    PrepareFirebirdEnvironment();
    const QString output = QFileInfo(args[0]).absoluteFilePath();
    // The build goes to a side name, so a failed run never leaves a half-made database under the
    // output name.
    const QString temp = output + QStringLiteral(".building");
    QDir().mkpath(QFileInfo(output).absolutePath());
    // Clears a leftover from an earlier run.
    QFile::remove(temp);
    try {
        Connection::createDatabase(temp);
        Connection c(QStringLiteral("mkfdb"));
        c.setDatabase(temp);
        Connection::Use use(c);
        for (const QString& script : args.mid(1)) {
            QFile f(script);
            if (!f.open(QIODevice::ReadOnly))
                throw TsubomiError(QStringLiteral("cannot read ") + script);
            // Scripts are read as UTF-8.
            runSqlScript(c, QString::fromUtf8(f.readAll()));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkfdb: %s\n", messageOf(e).toUtf8().constData());
        QFile::remove(temp);
        return 1;
    }
    // Owner read-write, everyone else read-only.
    QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // QFile::rename does not overwrite an existing file, so the old output goes first.
    QFile::remove(output);
    if (!QFile::rename(temp, output)) {
        std::fprintf(stderr, "mkfdb: cannot rename to %s\n", output.toUtf8().constData());
        return 1;
    }
    return 0;
}
