#pragma once

namespace tsubomi {

/// Makes the budget and settlement screens available to the main menu.
void RegisterStatementWindows();

} // namespace tsubomi
