/*
 * Registers the backup and restore windows with the main menu as entries 51 and 52.
 */
#include "backup/BackupWindows.h"

#include "backup/BackupForm.h"
#include "backup/RestoreForm.h"
#include "organizations/MenuForm.h"

namespace tsubomi {

void RegisterBackupWindows()
{
    TMenuForm::registerWindow(51, [](QWidget* p) { return std::make_unique<TBackupForm>(p); });
    TMenuForm::registerWindow(52, [](QWidget* p) { return std::make_unique<TRestoreForm>(p); });
}

} // namespace tsubomi
