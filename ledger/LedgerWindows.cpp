/*
 * Registers the ledger entry window with the main menu under key 1, building a new
 * TMeisaiNyuryokuForm for the given parent on each request.
 */
#include "ledger/LedgerWindows.h"

#include "ledger/MeisaiNyuryokuForm.h"
#include "organizations/MenuForm.h"

namespace tsubomi {

void RegisterLedgerWindows()
{
    TMenuForm::registerWindow(1, [](QWidget* p) { return std::make_unique<TMeisaiNyuryokuForm>(p); });
}

} // namespace tsubomi
