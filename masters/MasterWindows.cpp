/*
 * Registers one factory for each master-maintenance window with the main menu, under numeric tags
 * 30 to 36. Each factory builds a new window as a child of the widget it is given, so the menu
 * decides when a window is created.
 */
#include "masters/MasterWindows.h"

#include "masters/BunruiMaintForm.h"
#include "masters/KaikeiKubunMaintForm.h"
#include "masters/KamokuMaintForm.h"
#include "masters/NendoMaintForm.h"
#include "masters/PassWdMaintForm.h"
#include "masters/TekiyoMaintForm.h"
#include "organizations/MenuForm.h"

namespace tsubomi {

void RegisterMasterWindows()
{
    // Each window registers here under its menu tag as it is built.
    TMenuForm::registerWindow(31, [](QWidget* p){ return std::make_unique<TNendoMaintForm>(p); });
    TMenuForm::registerWindow(32, [](QWidget* p){ return std::make_unique<TBunruiMaintForm>(p); });
    TMenuForm::registerWindow(33, [](QWidget* p){ return std::make_unique<TKamokuMaintForm>(p); });
    // Tag 30 opens the password dialog.
    TMenuForm::registerWindow(30, [](QWidget* p){ return std::make_unique<TPassWdMaintForm>(p); });
    TMenuForm::registerWindow(34, [](QWidget* p){ return std::make_unique<TKaikeiKubunMaintForm>(p); });
    TMenuForm::registerWindow(35, [](QWidget* p){ return std::make_unique<TTekiyoMaintForm>(p); });
    TMenuForm::registerWindow(36, [](QWidget* p){ return std::make_unique<TAiteMaintForm>(p); });
}

} // namespace tsubomi
