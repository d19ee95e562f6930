#include "statements/StatementWindows.h"

#include "organizations/MenuForm.h"
#include "statements/YosanNyuryokuForm.h"

namespace tsubomi {

void RegisterStatementWindows()
{
    TMenuForm::registerWindow(3, [](QWidget* p) { return std::make_unique<TYosanNyuryokuForm>(p); });
}

} // namespace tsubomi
