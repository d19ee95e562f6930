#pragma once

namespace tsubomi {

/// Makes the ledger window available to the main menu ("収支明細").
void RegisterLedgerWindows();

} // namespace tsubomi
