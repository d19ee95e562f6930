#pragma once

#include <QString>

namespace tsubomi {

/// Gives every window of the program the icon of its menu entry (tsubomi, hibana or suiren) and
/// tells the desktop which menu entry the program belongs to.
void SetProgramIcon(const QString& name);

} // namespace tsubomi
