#pragma once

#include <QString>

namespace tsubomi {

/// Folder of the running program, with a trailing "/": the settings file, OrgDB/, Template/,
/// upgrade logs and safety copies live here. Tests point it at a temporary folder.
QString programFolder();
void setProgramFolder(const QString& folder);

} // namespace tsubomi
