#include "statements/StatementWindows.h"

#include "organizations/MenuForm.h"
#include "statements/CyukanKessanNyuryokuForm.h"
#include "statements/KessanNyuryokuForm.h"
#include "statements/YosanNyuryokuForm.h"

namespace tsubomi {

void RegisterStatementWindows()
{
    TMenuForm::registerWindow(2, [](QWidget* p) { return std::make_unique<TKessanNyuryokuForm>(p); });
    TMenuForm::registerWindow(3, [](QWidget* p) { return std::make_unique<TYosanNyuryokuForm>(p); });
    TMenuForm::registerWindow(4, [](QWidget* p) { return std::make_unique<TCyukanKessanNyuryokuForm>(p); });
}

} // namespace tsubomi
