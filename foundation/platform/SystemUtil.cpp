#include "foundation/platform/SystemUtil.h"

#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <clocale>
#include <langinfo.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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

namespace {
std::function<QDateTime()>& clock()
{
    static std::function<QDateTime()> c;
    return c;
}
} // namespace

QDateTime LocalNow()
{
    return clock() ? clock()() : QDateTime::currentDateTime();
}

void SetClock(std::function<QDateTime()> c)
{
    clock() = std::move(c);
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
    return RunProgramAndWait(program, arguments, {});
}

int RunProgramAndWait(const QString& program, const QStringList& arguments, const QStringList& environment)
{
    const QString commandLine = (QStringList{program} + arguments).join(QLatin1Char(' '));
    BusyCursor busy;
    // posix_spawnp reports why a program did not start with the system's error number, which
    // QProcess keeps to itself; no shell is involved either way.
    QVector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString& a : arguments)
        bytes << a.toUtf8();
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    QVector<QByteArray> envBytes;
    QSet<QByteArray> replaced;
    for (const QString& e : environment) {
        envBytes << e.toUtf8();
        replaced << envBytes.last().left(envBytes.last().indexOf('=') + 1);
    }
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        if (!replaced.contains(entry.left(entry.indexOf('=') + 1)))
            envp.push_back(*e);
    }
    for (QByteArray& b : envBytes)
        envp.push_back(b.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data());
    if (started != 0) {
        throw TsubomiError(QStringLiteral("プログラム（") + commandLine + QStringLiteral("）の実行を失敗しました。［")
                           + QString::number(started) + QStringLiteral("］"));
    }
    int status = 0;
    pid_t waited = 0;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        throw TsubomiError(QStringLiteral("ExitCodeの取得を失敗しました。エラーコード[") + QString::number(errno)
                           + QStringLiteral("]"));
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status); // as a shell reports a program a signal ended
    return WEXITSTATUS(status);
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

QStringList Utf8LocaleEnvironment()
{
    // The locale the environment names, as a started program will take it.
    locale_t named = ::newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
    QByteArray codeset;
    if (named != locale_t(nullptr)) {
        codeset = QByteArray(::nl_langinfo_l(CODESET, named)).toUpper().replace('-', "");
        ::freelocale(named);
    }
    if (codeset == "UTF8")
        return {};
    return {QStringLiteral("LC_ALL=C.UTF-8")};
}

} // namespace tsubomi
