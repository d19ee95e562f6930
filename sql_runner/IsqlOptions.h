#pragma once

#include <QString>
#include <QStringList>

namespace tsubomi {

/// The isql options the SQL runner's window holds, with their start-up values.
struct IsqlOptions {
    QString isql;       ///< full path of isql
    QString outputFile; ///< -o
    QString database;
    QString user = QStringLiteral("SYSDBA"); ///< -u
    QString password;                        ///< handed to isql in its environment, never as -p
    QString role;                            ///< -r
    QString dialect = QStringLiteral("3");   ///< -s
    QString cache;                           ///< -c
    QString page;                            ///< -page
    bool echo = false;       ///< -e
    bool ddl = false;        ///< -a
    bool commit = false;     ///< -n
    bool noWarnings = false; ///< -nowarnings
    bool merge = true;       ///< -m
    bool quiet = true;       ///< -q
    bool version = false;    ///< -z
};

/// Applies the program's command line (without the program itself) to the options: isql's own
/// switches, in any case and in their long forms, fill the fields and tick the check boxes (never
/// clear them); a first argument without a hyphen is the database. Every argument is looked at
/// once, so the parsing always ends.
void ApplyCommandLine(IsqlOptions& options, const QStringList& arguments);

/// One start of isql: the program, its arguments (no shell reads them) and the entries added to
/// its environment.
struct IsqlInvocation {
    QString program;
    QStringList arguments;
    QStringList environment; ///< "NAME=value"
};

/// The number a number field stands for, or 0 when it holds none.
int NumberFieldValue(const QString& text);

/// isql started with the options: the database, -e, -i script (when given), -o output (when
/// given), then -a, -u, -page, -n, -m, -q, -s, -r, -c, -z and -nowarnings, each when set. Text
/// fields count when they are not blank, number fields when they hold a number other than 0 (in
/// decimal: "007" gives 7). The account goes into the environment as ISC_USER and ISC_PASSWORD:
/// a password on the command line could be read by every user of the computer. A locale that does
/// not read UTF-8 is replaced by one that does (Utf8LocaleEnvironment).
IsqlInvocation BuildIsqlInvocation(const IsqlOptions& options, const QString& scriptFile, const QString& outputFile);

/// The same isql in a terminal window of the desktop, for an interactive session.
IsqlInvocation InTerminal(const IsqlInvocation& isql);

/// The first isql found: "isql-fb" in one of the folders (the PATH, in order), else a program named
/// "isql" somewhere under one of the install folders (Firebird's own installation in /opt/firebird).
/// Empty when there is none. The unrelated "isql" of ODBC in the PATH is never taken.
QString FindIsqlProgram(const QStringList& pathFolders, const QStringList& installFolders);
/// The folders of the PATH, in order.
QStringList PathFolders();

} // namespace tsubomi
