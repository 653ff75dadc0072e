#pragma once

#include "core/base/timestamp.h"
#include "features/pos/domain/cart_item.h"
#include "features/products/domain/product.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace norvale {

class ProviderContainer;

// The cart's lines whose product has expired or expires soon, each as the text the warning lists:
// the line's name (with its variant) and "(منتهي منذ N يوم)" or "(باقي N يوم)".
struct ExpiryWarning {
    QStringList expired;
    QStringList nearExpiry;

    bool isEmpty() const { return expired.isEmpty() && nearExpiry.isEmpty(); }
};

// What the expiry check asks of the screen that runs it: whether it is still shown, and the
// cashier's answer to the warning (true: sell anyway; false: stop the sale).
struct ExpiryGuardSteps {
    std::function<bool()> canAsk;
    std::function<QCoro::Task<bool>(ExpiryWarning)> confirm;
};

// The lines in cart order whose product is in `products` and has an expiry date. An expiry before
// `now` is expired by the whole days since, the remainder dropped (0 within the first 24 hours);
// otherwise the line is near when the whole days left are no more than the product's
// alertBeforeDays. Days are spans of 24 hours, so the machine's zone and the calendar play no part.
ExpiryWarning expiryWarningFor(const QList<CartItem> &lines, const QHash<QString, Product> &products,
                               const Timestamp &now);

// Before a sale: true (go on) without asking when there is no current shop, the shop has not
// switched "expiryTracking" on, the catalogue has no list yet, or no line is expired or near;
// otherwise false when the screen is gone, else the cashier's answer. The products come from the
// shop's whole catalogue, so a search text typed on the selling screen skips no line.
QCoro::Task<bool> confirmNoExpiredItems(ProviderContainer &ref, ExpiryGuardSteps steps);

} // namespace norvale
