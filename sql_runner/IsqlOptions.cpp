/*
 * Converts between isql's command-line switches and the runner's options. ApplyCommandLine reads
 * the program's own arguments into an IsqlOptions. BuildIsqlInvocation turns the options into the
 * program, arguments and environment entries of one isql start, and InTerminal wraps such a start
 * in a terminal window for an interactive session. FindIsqlProgram and PathFolders locate the isql
 * program that goes into the options. The functions share no state; each works only on what it is
 * given.
 */
#include "sql_runner/IsqlOptions.h"

#include "foundation/platform/FileUtil.h"
#include "foundation/platform/SystemUtil.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace tsubomi {

namespace {

QString withoutQuotes(const QString& s)
{
    // One pair of surrounding double quotes is removed, and only when both ends carry one: "\"a
    // b\"" gives a b, while "\"a" stays as it is.
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        return s.mid(1, s.size() - 2);
    return s;
}

bool isBlank(const QString& s)
{
    return s.trimmed().isEmpty();
}

} // namespace

void ApplyCommandLine(IsqlOptions& o, const QStringList& args)
{
    // isql's long spellings and the letters they stand for.
    static const struct {
        QString name;
        QString letter;
    } kLongForms[] = {
        {QStringLiteral("output"), QStringLiteral("-o")},     {QStringLiteral("pagelength"), QStringLiteral("-page")},
        {QStringLiteral("noauto"), QStringLiteral("-n")},     {QStringLiteral("merge_stderr"), QStringLiteral("-m")},
        {QStringLiteral("sqldialect"), QStringLiteral("-s")}, {QStringLiteral("role"), QStringLiteral("-r")},
    };
    const auto ci = Qt::CaseInsensitive;
    int i = 0;
    // i moves past the current argument before it is handled, and valueOf may move it once more to
    // take the next argument as a value. A value taken that way is never read as an option.
    while (i < args.size()) {
        const int at = i++;
        QString arg = args[at];
        if (!arg.startsWith(QLatin1Char('-'))) {
            // Only the very first argument may be a bare database name; any later argument without
            // a hyphen is ignored.
            if (at == 0)
                o.database = withoutQuotes(arg);
            continue;
        }
        // These two must match whole (in any case), unlike the long forms below, which match as
        // prefixes.
        if (arg.compare(QStringLiteral("-noautoCommit"), ci) == 0) {
            arg = QStringLiteral("-n");
        } else if (arg.compare(QStringLiteral("-x"), ci) == 0) {
            arg = QStringLiteral("-a");
        } else {
            for (const auto& form : kLongForms) {
                // For example "-OUTPUT" gives "-o" and "-pagelength50" gives "-page50". The loop
                // goes on after a replacement, so the rewritten text is checked against the later
                // names too.
                if (arg.mid(1).startsWith(form.name, ci)) {
                    const int p = static_cast<int>(arg.indexOf(QLatin1Char('-') + form.name, 0, ci));
                    arg.replace(p, form.name.size() + 1, form.letter);
                }
            }
        }
        // A lone "-" names no option and is skipped.
        if (arg.size() == 1)
            continue;
        const QString rest = arg.mid(1);

        // The value of an option: the next argument when the option stands alone, else what
        // follows its name. A value beginning with a hyphen is not taken for page and db; the next
        // argument is then an option of its own.
        auto valueOf = [&](int nameLength, bool refuseHyphen, QString& value) {
            // nameLength counts the hyphen: 5 for "-page", 3 for "-db" and 2 for a one-letter
            // switch. When the argument is just the name, its value is the next argument.
            if (arg.size() == nameLength) {
                const QString next = i < args.size() ? args[i] : QString();
                // The following argument is left in place, so the next pass reads it as an option.
                if (refuseHyphen && next.startsWith(QLatin1Char('-')))
                    return false;
                // At the end of the arguments the value is empty and i is not advanced.
                if (i < args.size())
                    ++i;
                value = next;
                return true;
            }
            // Otherwise the value is glued to the name: "-uSYSDBA" gives SYSDBA and "-page50"
            // gives 50.
            value = arg.mid(nameLength);
            return !(refuseHyphen && value.startsWith(QLatin1Char('-')));
        };

        QString value;
        if (rest.startsWith(QStringLiteral("nowarnings"), ci)) {
            // Only the exact lower-case spelling sets the flag. Other spellings are still caught
            // by this branch, so they never fall through to the letter N.
            if (arg == QStringLiteral("-nowarnings"))
                o.noWarnings = true;
        } else if (rest.startsWith(QStringLiteral("page"), ci)) {
            if (valueOf(5, true, value)) {
                bool ok = false;
                // A value that is not a number from 1 to 999 leaves the field unchanged: "-page 0"
                // does nothing. QString::number turns "050" into "50".
                const int n = value.trimmed().toInt(&ok);
                if (ok && n >= 1 && n <= 999)
                    o.page = QString::number(n);
            }
        } else if (rest.startsWith(QStringLiteral("db"), ci)) {
            if (valueOf(3, true, value))
                o.database = withoutQuotes(value);
        } else {
            QString* field = nullptr;
            // The switch is chosen by the character after the hyphen alone, in any case. Whatever
            // follows that character is the value.
            switch (arg[1].toUpper().unicode()) {
            case 'C': field = &o.cache; break;
            case 'O': field = &o.outputFile; break;
            case 'P': field = &o.password; break;
            case 'R': field = &o.role; break;
            case 'S': field = &o.dialect; break;
            case 'U': field = &o.user; break;
            default: break;
            }
            if (field) {
                // With refuseHyphen false valueOf always succeeds. A switch at the end of the
                // arguments therefore sets its field to empty.
                valueOf(2, false, value);
                *field = value;
                continue;
            }
            // A flag must stand alone: "-ae" is ignored rather than read as two flags.
            if (arg.size() != 2)
                continue;
            switch (arg[1].toUpper().unicode()) {
            case 'A': o.ddl = true; break;
            case 'E': o.echo = true; break;
            case 'M': o.merge = true; break;
            case 'N': o.commit = true; break;
            case 'Q': o.quiet = true; break;
            case 'Z': o.version = true; break;
            default: break;
            }
        }
    }
}

// Surrounding blanks are allowed. Text that is not a decimal integer, and empty text, gives 0.
int NumberFieldValue(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

IsqlInvocation BuildIsqlInvocation(const IsqlOptions& o, const QString& scriptFile, const QString& outputFile)
{
    IsqlInvocation run;
    run.program = o.isql.trimmed();
    QStringList& a = run.arguments;
    if (!isBlank(o.database))
        a << o.database.trimmed();
    if (o.echo)
        a << QStringLiteral("-e");
    // No script path means no -i; the interactive start passes none.
    if (!scriptFile.isEmpty())
        a << QStringLiteral("-i") << scriptFile;
    // The output path is trimmed, as are the other text fields below, apart from the password.
    if (!isBlank(outputFile))
        a << QStringLiteral("-o") << outputFile.trimmed();
    if (o.ddl)
        a << QStringLiteral("-a");
    if (!isBlank(o.user))
        a << QStringLiteral("-u") << o.user.trimmed();
    // A page count of 0 or a field without a number leaves -page out, so isql uses its own
    // default. The dialect and the cache below work the same way.
    if (const int page = NumberFieldValue(o.page))
        a << QStringLiteral("-page") << QString::number(page);
    if (o.commit)
        a << QStringLiteral("-n");
    if (o.merge)
        a << QStringLiteral("-m");
    if (o.quiet)
        a << QStringLiteral("-q");
    if (const int dialect = NumberFieldValue(o.dialect))
        a << QStringLiteral("-s") << QString::number(dialect);
    if (!isBlank(o.role))
        a << QStringLiteral("-r") << o.role.trimmed();
    if (const int cache = NumberFieldValue(o.cache))
        a << QStringLiteral("-c") << QString::number(cache);
    if (o.version)
        a << QStringLiteral("-z");
    if (o.noWarnings)
        a << QStringLiteral("-nowarnings");
    // The account, in the environment: isql reads ISC_USER and ISC_PASSWORD when no -u or -p says
    // otherwise, and a program's environment is readable only by its own user.
    if (!isBlank(o.user))
        run.environment << QStringLiteral("ISC_USER=") + o.user.trimmed();
    // The password goes through as typed, untrimmed; only its being blank is tested.
    if (!isBlank(o.password))
        run.environment << QStringLiteral("ISC_PASSWORD=") + o.password;
    // The database's path and the SQL text are UTF-8; under "C" or a locale the machine lacks, isql
    // would take them for ASCII and refuse a Japanese path ("Cannot transliterate character").
    run.environment << Utf8LocaleEnvironment();
    return run;
}

IsqlInvocation InTerminal(const IsqlInvocation& isql)
{
    // Every terminal of a Debian desktop answers to x-terminal-emulator and takes -e followed by
    // the program and its arguments.
    IsqlInvocation run = isql;
    // findExecutable searches the PATH and returns an empty string when the program is not there.
    run.program = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (run.program.isEmpty())
        run.program = QStringLiteral("xterm");
    // The terminal gets -e, then the isql program and its arguments as separate items. The
    // environment entries carry over unchanged from the copy of isql.
    run.arguments = QStringList{QStringLiteral("-e"), isql.program} + isql.arguments;
    return run;
}

QStringList PathFolders()
{
    // Empty parts are dropped: "/usr/bin::/bin" gives two folders, and an unset PATH gives none.
    return qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QString FindIsqlProgram(const QStringList& pathFolders, const QStringList& installFolders)
{
    auto runnable = [](const QString& path) {
        const QFileInfo info(path);
        return info.isFile() && info.isExecutable();
    };
    // The PATH is searched first, in order. The match is returned as an absolute path, so a
    // relative PATH entry still gives a usable location.
    for (const QString& folder : pathFolders) {
        const QString candidate = AddTrailingDelimiter(folder) + QStringLiteral("isql-fb");
        if (runnable(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    }
    for (const QString& folder : installFolders) {
        QStringList found;
        // Each install folder is searched for entries named isql; the first one that can run wins.
        ListFolderEntries(folder, QStringLiteral("isql"), found, true, true, faFullMask);
        for (const QString& candidate : found) {
            // A match must be a regular file with execute permission, so a folder named isql is
            // passed over.
            if (runnable(candidate))
                return candidate;
        }
    }
    return {};
}

} // namespace tsubomi
