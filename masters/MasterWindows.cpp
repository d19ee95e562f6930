#include "masters/MasterWindows.h"

#include "organizations/MenuForm.h"

namespace tsubomi {

void RegisterMasterWindows()
{
    // Each window registers here under its menu tag as it is built, e.g.
    // TMenuForm::registerWindow(31, [](QWidget* parent) { return std::make_unique<TNendoMaintForm>(parent); });
}

} // namespace tsubomi
