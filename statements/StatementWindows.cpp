/*
 * Registers the callback that TKessanNyuryokuForm uses to show a modal TKessansyoSelectForm,
 * filled from that screen's year, Jikoku, CpuName, year data set and the given cyukanSimebi. It
 * also registers menu entries 2, 3 and 4, which build the three statement entry forms under the
 * given parent.
 */
#include "statements/StatementWindows.h"

#include "organizations/MenuForm.h"
#include "statements/CyukanKessanNyuryokuForm.h"
#include "statements/KessanNyuryokuForm.h"
#include "statements/StatementSelectForms.h"
#include "statements/YosanNyuryokuForm.h"

namespace tsubomi {

void RegisterStatementWindows()
{
    TKessanNyuryokuForm::setStatementSelection([](TKessanNyuryokuForm& screen, const QString& cyukanSimebi) {
        TKessansyoSelectForm select(&screen);
        select.Nendo = screen.GetFiscalYear();
        select.Jikoku = screen.Jikoku;
        select.CpuName = screen.CpuName;
        select.NendoDS = screen.NendoClientDS.get();
        select.CyukanSimebi = cyukanSimebi;
        ShowModal(select);
    });
    TMenuForm::registerWindow(2, [](QWidget* p) { return std::make_unique<TKessanNyuryokuForm>(p); });
    TMenuForm::registerWindow(3, [](QWidget* p) { return std::make_unique<TYosanNyuryokuForm>(p); });
    TMenuForm::registerWindow(4, [](QWidget* p) { return std::make_unique<TCyukanKessanNyuryokuForm>(p); });
}

} // namespace tsubomi
