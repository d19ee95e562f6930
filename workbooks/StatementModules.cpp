#include "workbooks/StatementModules.h"

namespace tsubomi {

StatementClass BudgetStatementClass(int row)
{
    if (row == 1)
        return StatementClass::Yosansyo1;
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
    if (row >= 4 && row <= 5)
        return StatementClass::Kessansyo3;
    if (row >= 6 && row <= 9)
        return StatementClass::Kessansyo5;
    return StatementClass::Kessansyo;
}

std::unique_ptr<TExlYosansyoModule> CreateStatementModule(StatementClass cls)
{
    // Every layout shares the statement run; the layouts of their own are added class by class.
    switch (cls) {
    case StatementClass::Yosansyo:
    case StatementClass::Yosansyo1:
    case StatementClass::Yosansyo5:
    case StatementClass::Yosansyo7:
    case StatementClass::Kessansyo:
    case StatementClass::Kessansyo1:
    case StatementClass::Kessansyo3:
    case StatementClass::Kessansyo5:
        break;
    }
    return std::make_unique<TExlYosansyoModule>();
}

} // namespace tsubomi
