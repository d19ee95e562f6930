/*
 * Maps a row of the budget or settlement kind list to a statement module class and builds the
 * module for that class. The row ranges follow the order in which the list files name the kinds.
 */
#include "workbooks/StatementModules.h"

#include "workbooks/ExlKessansyoModule.h"

namespace tsubomi {

StatementClass BudgetStatementClass(int row)
{
    if (row == 1)
        return StatementClass::Yosansyo1;
    // Rows 2–5, like any row not matched here, fall to the two-column budget; row 6 or 7 gives the
    // itemised budget with one amount.
    if (row >= 6 && row <= 7)
        return StatementClass::Yosansyo5;
    if (row >= 8 && row <= 15)
        return StatementClass::Yosansyo7;
    return StatementClass::Yosansyo;
}

StatementClass SettlementStatementClass(int row)
{
    if (row == 1)
        return StatementClass::Kessansyo1;
    // Rows 2 and 3 give the two-column settlement, and so does any row of 10 or more, or of 0 or
    // less.
    if (row >= 4 && row <= 5)
        return StatementClass::Kessansyo3;
    if (row >= 6 && row <= 9)
        return StatementClass::Kessansyo5;
    return StatementClass::Kessansyo;
}

std::unique_ptr<TExlYosansyoModule> CreateStatementModule(StatementClass cls)
{
    switch (cls) {
    case StatementClass::Yosansyo:
        return std::make_unique<TExlYosansyoModule>();
    case StatementClass::Yosansyo1:
        return std::make_unique<TExlYosansyoModule1>();
    case StatementClass::Yosansyo5:
        return std::make_unique<TExlYosansyoModule5>();
    case StatementClass::Yosansyo7:
        return std::make_unique<TExlYosansyoModule7>();
    case StatementClass::Kessansyo:
        return std::make_unique<TExlKessansyoModule>();
    case StatementClass::Kessansyo1:
        return std::make_unique<TExlKessansyoModule1>();
    case StatementClass::Kessansyo3:
        return std::make_unique<TExlKessansyoModule3>();
    case StatementClass::Kessansyo5:
        return std::make_unique<TExlKessansyoModule5>();
    }
    // Reached only for a value outside the enumerators; the two-column budget serves as the
    // fallback.
    return std::make_unique<TExlYosansyoModule>();
}

} // namespace tsubomi
