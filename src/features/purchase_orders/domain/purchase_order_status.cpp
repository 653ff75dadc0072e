/*
 * Translates order statuses to their stored names and back through one shared table, falling back
 * to pending in both directions.
 */
#include "features/purchase_orders/domain/purchase_order_status.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The count is fixed at 5: a new status needs a row and a higher count, or it would be stored as
// pending.
constexpr std::array<std::pair<PurchaseOrderStatus, QStringView>, 5> kNames{{
    {PurchaseOrderStatus::pending, u"pending"},
    {PurchaseOrderStatus::partial, u"partial"},
    {PurchaseOrderStatus::received, u"received"},
    {PurchaseOrderStatus::cancelled, u"cancelled"},
    {PurchaseOrderStatus::completed, u"completed"},
}};

} // namespace

QString purchaseOrderStatusName(PurchaseOrderStatus status)
{
    for (const auto &[value, name] : kNames) {
        if (value == status)
            return name.toString();
    }
    return u"pending"_s;
}

QString purchaseOrderStatusFullName(PurchaseOrderStatus status)
{
    return u"PurchaseOrderStatus."_s + purchaseOrderStatusName(status);
}

// Case matters: "Received" reads as pending.
PurchaseOrderStatus purchaseOrderStatusFromName(QStringView name)
{
    for (const auto &[value, stored] : kNames) {
        if (stored == name)
            return value;
    }
    return PurchaseOrderStatus::pending;
}

} // namespace norvale
