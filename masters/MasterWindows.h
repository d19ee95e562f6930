#pragma once

namespace tsubomi {

/// Makes the master-data windows available to the main menu.
void RegisterMasterWindows();

} // namespace tsubomi
