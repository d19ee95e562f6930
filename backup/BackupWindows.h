#pragma once

namespace tsubomi {

/// Makes the backup and restore windows available to the main menu.
void RegisterBackupWindows();

} // namespace tsubomi
