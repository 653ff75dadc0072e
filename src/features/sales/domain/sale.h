#pragma once

#include "features/pos/domain/cart_item.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// A recorded sale: its lines, what was paid and what is still owed, in dinars, and how it was
// paid (each payment entry a map whose "type" names the method: "cash", "card", "credit", "qr",
// "installment").
struct Sale {
    // Set by the sale repository when it records the sale; absent while the sale is built.
    std::optional<QString> id;
    QString shopId;
    QList<CartItem> items;
    QList<QVariantMap> paymentMethods;
    double paidInPrimaryCurrency = 0;
    double dueInPrimaryCurrency = 0;

    // The local form: "id" (null when absent), then the other fields.
    QVariantMap toMap() const;
    // "shopId" must be text and "items" a list (FormatError otherwise); map elements of "items"
    // and "paymentMethods" are read, others skipped; an amount that is not a number reads 0.
    static Sale fromMap(const QVariantMap &map);
};

} // namespace norvale
