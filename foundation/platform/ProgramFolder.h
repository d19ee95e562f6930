#pragma once

#include <QString>

namespace tsubomi {

/// Folder of the running program, with a trailing "/". What the program only reads lives here:
/// OrgDB/ (template and sample databases), Template/ and the statement list files. Tests point it
/// at a temporary folder.
QString programFolder();
void setProgramFolder(const QString& folder);

/// Folder, with a trailing "/", of what the program writes for the installation: the settings file,
/// the upgrade logs and the safety copies. It is the program folder when the user may write there
/// (a build, a copy of one's own), otherwise $XDG_DATA_HOME/tsubomi (default
/// ~/.local/share/tsubomi), made owner-only (0700) when it is created. Tests may name it.
QString programDataFolder();
void setProgramDataFolder(const QString& folder);

/// The choice behind programDataFolder, without touching the disk: the program folder when it is
/// writable, else the user's data folder from XDG_DATA_HOME (used only when absolute) or HOME.
QString chooseProgramDataFolder(const QString& programFolder, bool programFolderWritable,
                                const QString& xdgDataHome, const QString& home);

/// A user base folder from an XDG variable (XDG_CONFIG_HOME, XDG_CACHE_HOME, ...), without a
/// trailing "/": its value when absolute, else HOME followed by `defaultUnderHome` ("/.config").
QString userBaseFolder(const char* variable, const QString& defaultUnderHome);

} // namespace tsubomi
