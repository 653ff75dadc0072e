#pragma once

#include "features/purchase_orders/domain/purchase_order_status.h"

#include <QColor>
#include <QString>

namespace norvale {

// How a status is shown on the order screens: its Arabic label, its colour and its icon.
struct PurchaseOrderStatusView {
    QString label;
    QColor color;
    QString icon;  // Material icon name

    static PurchaseOrderStatusView of(PurchaseOrderStatus status);
};

// The shop's money text of an order screen: whole dinars, "," grouping, " د.ع"; negative amounts keep their sign.
QString purchaseOrderMoney(double dinars);

} // namespace norvale
