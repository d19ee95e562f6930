#pragma once

#include <QVector>

namespace tsubomi {

/// One entry of the ledger's item list: the item's code, its receipt/payment side (1 receipt,
/// 2 payment) and the special account it transfers to (0 for none).
struct LedgerItem {
    int code = 0;
    int syusiKubun = 0;
    int tokubetsuCd = 0;
};

/// What posting a line on an item in a division needs in the other division of a transfer.
struct MirrorPlan {
    enum Need {
        None,               ///< no mirror line
        Mirror,             ///< a mirror line in `division` on `item`
        CounterItemMissing, ///< a transfer, but no item in the list receives it
    };
    Need need = None;
    int division = 0;
    int item = 0;
};

/// The mirror line of a line on item `item` in division `division`, looked up in the full item
/// list (in its order):
/// - no mirror for item 0 or an item not in the list;
/// - in the general account a transfer item (one naming a special account) is mirrored in that
///   account on 6000 for a receipt item, else on 3000;
/// - in a special account a line on an item naming another special account, or on an item of the
///   transfer categories 30xx and 60xx, is mirrored in the division the item names (0: the general
///   account) on the first item of the other side that transfers to this account;
/// - never into the line's own division (that would be the line itself).
MirrorPlan PlanMirror(const QVector<LedgerItem>& items, int item, int division);

} // namespace tsubomi
