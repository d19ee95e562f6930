/*
 * Works out, from the item list alone, whether a line needs a mirror line in another division and
 * on which item.
 */
#include "ledger/TransferRule.h"

namespace tsubomi {

MirrorPlan PlanMirror(const QVector<LedgerItem>& items, int item, int division)
{
    if (item == 0)
        return {};
    const LedgerItem* found = nullptr;
    for (const LedgerItem& i : items) {
        if (i.code == item) {
            found = &i;
            break;
        }
    }
    if (!found)
        return {};
    const int side = found->syusiKubun;
    const int target = found->tokubetsuCd;
    if (division == 0) {
        if (target == 0)
            return {};
        // In the general account the mirror goes to item 6000 for a receipt-side item (syusiKubun
        // 1), else to 3000.
        return {MirrorPlan::Mirror, target, side == 1 ? 6000 : 3000};
    }
    // The category is the code divided by 100, so item 3010 falls in category 30 and counts as a
    // transfer.
    const bool transfer = (target != 0 && target != division) || item / 100 == 30 || item / 100 == 60;
    if (!transfer || target == division)
        return {};
    const int otherSide = side == 1 ? 2 : 1;
    for (const LedgerItem& i : items) {
        if (i.syusiKubun == otherSide && i.tokubetsuCd == division)
            return {MirrorPlan::Mirror, target, i.code};
    }
    return {MirrorPlan::CounterItemMissing, target, 0};
}

} // namespace tsubomi
