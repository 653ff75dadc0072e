#pragma once

#include "features/inventory/domain/serial_number.h"
#include "features/pos/domain/cart_item.h"
#include "features/products/domain/product.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace norvale {

class ProviderContainer;

// One cart line's question to the cashier: pick `quantity` in-stock serials of the product (and
// of the variant, when the line has one).
struct SerialEntryRequest {
    Product product;
    QString shopId;  // the product's shop
    int quantity = 0;
    std::optional<QString> variantId;
    // The serials the line carries already, to start the choice from.
    QList<SerialNumber> chosen;
    // Ids of the serials other lines of the cart carry: one unit is never sold on two lines.
    QSet<QString> takenElsewhere;
    // The numbers of those serials. A line restored from a parked cart carries its serials in
    // their cloud form, without ids, so the number is what tells the unit apart there.
    QSet<QString> serialNumbersElsewhere;
};

// What the serial check asks of the screen that runs it: whether it is still shown, and the
// serials picked for a line (none when the cashier cancels).
struct SerialGuardSteps {
    std::function<bool()> canAsk;
    std::function<QCoro::Task<std::optional<QList<SerialNumber>>>(SerialEntryRequest)> enterSerials;
};

// The serials a line of a serial-tracked product must carry: one per unit, its quantity rounded
// to a whole unit with halves away from zero (2.5 needs 3).
int requiredSerialCount(const CartItem &line);

// Before a sale: true (go on) without asking when there is no current shop, the shop has not
// switched serial tracking on, or the catalogue has no list yet. Otherwise each line of the cart
// as it stood at the start whose product tracks serials and that carries fewer than it needs asks
// for them in cart order and stores the answer on the line; the first cancel (or a screen that is
// gone) answers false and leaves the serials stored on earlier lines. Each answer goes onto exactly
// its line (product, tier, currency and variant). At the end true only when
// every tracked line of the cart then held carries enough. The products come from the shop's whole
// catalogue, so a search text typed on the selling screen skips no line.
QCoro::Task<bool> ensureSerialsForCart(ProviderContainer &ref, SerialGuardSteps steps);

} // namespace norvale
