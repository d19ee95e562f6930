#pragma once

#include <QString>

namespace tsubomi {

// The SQL runner's remembered values. They live in a settings file of the user's own
// ($XDG_CONFIG_HOME/tsubomi/Suiren.ini, default ~/.config/tsubomi/Suiren.ini): a key path is a
// section, a value name a key. The root key is kept for the callers' sake; every user has one file.

inline const QString kHkeyLocalMachine = QStringLiteral("HKEY_LOCAL_MACHINE");

/// The file that holds the values.
QString RegistryFilePath();
/// The value's text; empty when the file, the key or the value is missing or cannot be read.
QString ReadRegistryString(const QString& rootKey, const QString& keyPath, const QString& valueName);
/// Writes the value, making the file (owner-only) and its folder (0700) when missing. Raises
/// "レジストリ（" + the file + "）のオープンを失敗しました" when the file cannot be read or written.
void WriteRegistryString(const QString& rootKey, const QString& keyPath, const QString& valueName, const QString& text);

/// The user's own folder for the runner's work files (the SQL text handed to isql and its default
/// output), with a trailing "/": $XDG_CACHE_HOME/tsubomi/Suiren (default ~/.cache/tsubomi/Suiren).
QString WorkFolderPath();
/// Makes the work folder when missing and makes sure it is a folder of the user's own that nobody
/// else may enter (mode 0700), not a link. Raises "フォルダ［…］の作成を失敗しました" otherwise.
QString PrepareWorkFolder();

} // namespace tsubomi
