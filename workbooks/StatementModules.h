#pragma once

#include "workbooks/ExlYosansyoModule.h"

#include <memory>

namespace tsubomi {

/// The module classes of the statements; the list files name the kinds in this order.
enum class StatementClass {
    Yosansyo,   ///< two-column budget: 予算書１–４ and any row beyond the list's known ones
    Yosansyo1,  ///< simple budget: 簡易予算書
    Yosansyo5,  ///< itemised budget, one amount: 予算書５–６
    Yosansyo7,  ///< itemised budget, two amounts: 予算書７–１４
    Kessansyo,  ///< two-column settlement: 決算書１–２ and any other row
    Kessansyo1, ///< simple settlement: 簡易決算書
    Kessansyo3, ///< itemised settlement, one amount: 決算書３–４
    Kessansyo5, ///< itemised settlement, two amounts: 決算書５–８
};

/// The class of the budget list's row (counted from 1).
StatementClass BudgetStatementClass(int row);
/// The class of the settlement list's row (counted from 1).
StatementClass SettlementStatementClass(int row);

/// A new module of the class.
std::unique_ptr<TExlYosansyoModule> CreateStatementModule(StatementClass cls);

} // namespace tsubomi
