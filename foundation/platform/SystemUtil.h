#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace tsubomi {

/// The computer's network name, at most 15 characters.
QString GetComputerNameText();
/// The local date and time now. Tests may set the clock (an empty function gives the real one back).
QDateTime LocalNow();
void SetClock(std::function<QDateTime()> clock);
/// The folder for application data shared by all users (the first of $XDG_CONFIG_DIRS, else /etc/xdg).
QString GetCommonAppDataFolder(bool create);
/// Starts a program with an argument list (no shell), waits with the hourglass and returns its exit code
/// (128 + the signal's number when a signal ended it). The failures carry the system's error number.
int RunProgramAndWait(const QString& program, const QStringList& arguments);
/// The same with "NAME=value" entries added to the program's environment (replacing a variable of
/// the same name): a secret for the started program goes there, never onto its command line, which
/// every user of the computer can read. The failure messages never show the entries.
int RunProgramAndWait(const QString& program, const QStringList& arguments, const QStringList& environment);
/// Prepares the process for the database engine, before its first connection: the character type of
/// the locale becomes UTF-8 when it is not (so that Japanese file names reach the engine under any
/// locale), and FIREBIRD_LOCK names a folder of the user's own unless the environment already names
/// one, so that the embedded engine never depends on a lock folder another user created.
void PrepareFirebirdEnvironment();
/// The environment entries a started program needs to read its arguments and text files (UTF-8, as
/// Qt writes them) as UTF-8: "LC_ALL=C.UTF-8" when the locale the environment names is not a UTF-8
/// one or is missing on the machine, none otherwise.
QStringList Utf8LocaleEnvironment();

} // namespace tsubomi
