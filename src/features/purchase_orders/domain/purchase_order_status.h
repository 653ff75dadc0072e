#pragma once

#include <QString>
#include <QStringView>

namespace norvale {

// Where an order stands. Stored as the value's name ("pending", "partial", ...).
enum class PurchaseOrderStatus {
    pending,    // created; nothing received yet
    partial,    // some goods received, not every line complete
    received,   // every line has received at least its ordered quantity
    cancelled,  // stock already received stays
    completed,  // kept when read from a stored document; nothing here sets it
};

// "pending", "partial", "received", "cancelled", "completed".
QString purchaseOrderStatusName(PurchaseOrderStatus status);
// "PurchaseOrderStatus.pending" and so on: the name the audit trail records.
QString purchaseOrderStatusFullName(PurchaseOrderStatus status);
// The status whose name is `name`; any other text (none, "", "done") reads as pending.
PurchaseOrderStatus purchaseOrderStatusFromName(QStringView name);

} // namespace norvale
