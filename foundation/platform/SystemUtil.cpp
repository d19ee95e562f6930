#include "foundation/platform/SystemUtil.h"

#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <climits>
#include <clocale>
#include <langinfo.h>
#include <unistd.h>

namespace tsubomi {

QString GetComputerNameText()
{
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    QString name = QString::fromLocal8Bit(buffer);
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name.left(15);
}

QString GetCommonAppDataFolder(bool create)
{
    QString folder = QStringLiteral("/etc/xdg");
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    for (const QString& d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (d.startsWith(QLatin1Char('/'))) {
            folder = d;
            break;
        }
    }
    if (create)
        QDir().mkpath(folder);
    return folder;
}

int RunProgramAndWait(const QString& program, const QStringList& arguments)
{
    const QString commandLine = (QStringList{program} + arguments).join(QLatin1Char(' '));
    BusyCursor busy;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        throw TsubomiError(QStringLiteral("プログラム（") + commandLine + QStringLiteral("）の実行を失敗しました。［")
                           + QString::number(static_cast<int>(process.error())) + QStringLiteral("］"));
    }
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit) {
        throw TsubomiError(QStringLiteral("ExitCodeの取得を失敗しました。エラーコード[")
                           + QString::number(static_cast<int>(process.error())) + QStringLiteral("]"));
    }
    return process.exitCode();
}

void PrepareFirebirdEnvironment()
{
    // The engine turns a database's file name into bytes in the character set of the process's
    // locale, while Qt always names files in UTF-8. Under "C", a locale the machine has not
    // generated or one that is not UTF-8 the two disagree, and Japanese paths fail ("Cannot
    // transliterate character between character sets"): the character type becomes UTF-8 first.
    const QByteArray codeset = QByteArray(::nl_langinfo(CODESET)).toUpper().replace('-', "");
    if (codeset != "UTF8")
        ::setlocale(LC_CTYPE, "C.UTF-8");
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isWritable())
        base = QDir::homePath() + QStringLiteral("/.cache");
    const QString folder = base + QStringLiteral("/firebird");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
}

} // namespace tsubomi
