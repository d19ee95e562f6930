#pragma once

#include "foundation/settings/KyotsuUnit.h"

#include <QString>

namespace tsubomi {

/// The organization's own folder directly under the database root ("localhost:" removed).
QString OrganizationFolder(const QString& root, const QString& name);

} // namespace tsubomi
