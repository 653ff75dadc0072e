/*
 * Checks before a sale that lines of serial-tracked products carry enough serials, and asks for
 * the missing ones line by line. ensureSerialsForCart walks a copy of the cart's lines, is
 * suspended during each question, writes the answer back through the cart and finally judges the
 * cart afresh.
 */
#include "features/pos/application/serial_checkout_guard.h"

#include "core/providers/provider_container.h"
#include "features/inventory/application/serial_tracking_rules.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/checkout_guard_products.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "shared/features/current_shop_source_provider.h"

#include <cmath>

namespace norvale {

namespace {

int enteredSerialCount(const CartItem &line)
{
    return line.serialNumbers ? static_cast<int>(line.serialNumbers->size()) : 0;
}

// Whether every line of a tracked product carries the serials it needs.
bool allTrackedLinesComplete(const QList<CartItem> &lines, const QHash<QString, Product> &products)
{
    for (const CartItem &line : lines) {
        // A line whose product is not found counts as untracked, the same rule as in the asking
        // loop.
        const auto found = products.constFind(line.productId);
        if (found != products.cend() && found->trackSerial
            && !serialsComplete(requiredSerialCount(line), enteredSerialCount(line)))
            return false;
    }
    return true;
}

// The ids and the numbers of the serials the cart's other lines carry.
void markSerialsOnOtherLines(const QList<CartItem> &lines, const CartItem &line, SerialEntryRequest &request)
{
    for (const CartItem &other : lines) {
        // The line comes from the copy taken at the start and the others from the cart as it is
        // now, so they are matched by equality and not by address.
        if (other == line || !other.serialNumbers)  // the cart's identity of a line
            continue;
        for (const SerialNumber &serial : *other.serialNumbers) {
            if (serial.id)
                request.takenElsewhere.insert(*serial.id);
            request.serialNumbersElsewhere.insert(serial.serialNumber);
        }
    }
}

} // namespace

int requiredSerialCount(const CartItem &line)
{
    // std::round takes halves away from zero; qRound and banker's rounding differ on them.
    return static_cast<int>(std::round(line.quantity));
}

QCoro::Task<bool> ensureSerialsForCart(ProviderContainer &ref, SerialGuardSteps steps)
{
    const ShopState shop = ref.read(currentShopSourceProvider)->shopState();
    if (!shop.shop || !serialTrackingEnabled(shop.shop->shopFeatures))
        co_return true;
    // The coroutine holds these shared pointers, so the cart and the catalogue stay alive while it
    // waits for the cashier.
    const std::shared_ptr<CartNotifier> cart = ref.read(cartNotifierProvider);
    const std::shared_ptr<BaseProducts> catalogue = ref.read(baseProductsProvider);
    // A QList copy shares its data until one side changes, so this is cheap, and the loop's
    // references stay valid when updateLineSerials changes the cart.
    const QList<CartItem> lines = cart->state().items;
    const std::optional<QHash<QString, Product>> products = productsOfCartLines(*catalogue, lines);
    if (!products)
        co_return true;

    for (const CartItem &line : lines) {
        const auto found = products->constFind(line.productId);
        if (found == products->cend() || !found->trackSerial)
            continue;
        const int required = requiredSerialCount(line);
        if (serialsComplete(required, enteredSerialCount(line)))
            continue;
        // Checked again before each question, since the screen may have closed during the last
        // one. A missing function counts as a closed screen.
        if (!steps.canAsk || !steps.canAsk() || !steps.enterSerials)
            co_return false;
        // The quantity is the full need, not the shortfall: a line of 3 with 1 serial asks for 3
        // and passes that 1 along as chosen.
        SerialEntryRequest request{*found, found->shopId, required, line.variantId,
                                   line.serialNumbers.value_or(QList<SerialNumber>()), {}, {}};
        // Read from the current cart, so serials stored by earlier answers in this loop count as
        // taken.
        markSerialsOnOtherLines(cart->state().items, line, request);
        const std::optional<QList<SerialNumber>> serials = co_await steps.enterSerials(std::move(request));
        // Only an unset answer is a cancel; an empty list is stored like any other.
        if (!serials)
            co_return false;
        cart->updateLineSerials(line.productId, line.selectedPriceTier, line.selectedCurrency, line.variantId, *serials);
    }

    // The cart as it is now: a dialog may have answered short, or the cart changed while it was open.
    const QList<CartItem> now = cart->state().items;
    const std::optional<QHash<QString, Product>> nowProducts = productsOfCartLines(*catalogue, now);
    // If the catalogue no longer gives a list, the products found at the start decide.
    co_return allTrackedLinesComplete(now, nowProducts.value_or(*products));
}

} // namespace norvale
