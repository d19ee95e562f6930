#include "masters/MasterWindows.h"

#include "masters/BunruiMaintForm.h"
#include "masters/KamokuMaintForm.h"
#include "masters/NendoMaintForm.h"
#include "organizations/MenuForm.h"

namespace tsubomi {

void RegisterMasterWindows()
{
    // Each window registers here under its menu tag as it is built.
    TMenuForm::registerWindow(31, [](QWidget* p){ return std::make_unique<TNendoMaintForm>(p); });
    TMenuForm::registerWindow(32, [](QWidget* p){ return std::make_unique<TBunruiMaintForm>(p); });
    TMenuForm::registerWindow(33, [](QWidget* p){ return std::make_unique<TKamokuMaintForm>(p); });
}

} // namespace tsubomi
