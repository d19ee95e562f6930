#pragma once

#include <QString>

namespace tsubomi {

/// An organization name becomes a folder under the database root and a key of the settings file:
/// it must be one plain folder name ("/", "." and "..", control characters and what would break
/// the settings file are refused).
bool IsPlainOrganizationName(const QString& name);

/// The organization's own folder directly under the database root ("localhost:" removed).
QString OrganizationFolder(const QString& root, const QString& name);

} // namespace tsubomi
