/*
 * Looks up a report's category by its key, scanning the list from the front.
 */
#include "features/reports/domain/inventory_valuation_model.h"

namespace norvale {

// The pointer leads into `categories` and holds only while that list is unchanged.
const CategoryValuation *InventoryValuationReport::category(const QString &key) const
{
    for (const CategoryValuation &c : categories) {
        if (c.categoryId == key)
            return &c;
    }
    return nullptr;
}

} // namespace norvale
