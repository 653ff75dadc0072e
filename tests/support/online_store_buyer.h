#pragma once

#include "core/base/timestamp.h"
#include "features/online_store/domain/online_order.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace norvale::test {

// A buyer of a shop's online store as the storefront's checkout serves one (the storefront itself
// is no part of this build): its account and the orders it places.
struct StoreBuyer {
    QString shopId;
    QString uid;

    static OrderItem line(const QString &productId, const QString &name, double price, int quantity)
    {
        OrderItem item;
        item.productId = productId;
        item.productName = name;
        item.price = price;
        item.quantity = quantity;
        item.unit = QStringLiteral("قطعة");
        return item;
    }

    // A new order as the checkout builds it: no id, number 0, pending, cash on delivery, from the
    // web, a fresh version 4 UUID as its key, the cart's amounts.
    OnlineOrder order(const QList<OrderItem> &items, Timestamp now, double deliveryFee = 0) const
    {
        OnlineOrder o;
        o.shopId = shopId;
        o.orderNumber = 0;
        o.status = OrderStatus::pending;
        o.paymentMethod = PaymentMethod::cashOnDelivery;
        o.customer.name = QStringLiteral("زبون ") + uid;
        o.customer.phone = QStringLiteral("7701234567");
        o.customer.address = QStringLiteral("بغداد، المنصور");
        o.items = items;
        for (const OrderItem &item : items)
            o.subtotal += item.price * item.quantity;
        o.deliveryFee = deliveryFee;
        o.total = o.subtotal + deliveryFee;
        o.createdAt = o.updatedAt = now;
        o.source = QStringLiteral("web");
        o.createdBy = uid;
        o.clientOrderId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        return o;
    }
};

} // namespace norvale::test
