/*
 * Stops a sale to ask the cashier when cart lines hold expired or soon-expiring products.
 * confirmNoExpiredItems gathers the shop, cart lines and products, has expiryWarningFor sort the
 * lines into two lists, and waits for the screen's answer only if one of them is filled.
 */
#include "features/pos/application/expiry_checkout_guard.h"

#include "core/base/clock.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/checkout_guard_products.h"
#include "features/products/application/catalogue_providers.h"
#include "shared/features/app_feature.h"
#include "shared/features/current_shop_source_provider.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr std::int64_t kDayMillis = 24LL * 60 * 60 * 1000;

bool expiryTrackingOn(const ShopAccess &shop)
{
    // Only a stored boolean true switches the check on; a missing flag, the text "true" or the
    // number 1 counts as off.
    const QVariant flag = shop.shopFeatures.value(appFeatureKey(AppFeature::expiryTracking));
    return flag.typeId() == QMetaType::Bool && flag.toBool();
}

} // namespace

ExpiryWarning expiryWarningFor(const QList<CartItem> &lines, const QHash<QString, Product> &products,
                               const Timestamp &now)
{
    ExpiryWarning warning;
    for (const CartItem &line : lines) {
        const auto found = products.constFind(line.productId);
        if (found == products.cend() || !found->expiryDate)
            continue;
        const Timestamp &expiry = *found->expiryDate;
        const QString label = line.fullDisplayName();
        if (expiry < now) {
            // Integer division drops the part day: an expiry 50 hours ago gives 2.
            const std::int64_t days = now.millisSince(expiry) / kDayMillis;
            warning.expired.append(label + u" (منتهي منذ "_s + QString::number(days) + u" يوم)"_s);
            continue;
        }
        const std::int64_t days = expiry.millisSince(now) / kDayMillis;
        // With alertBeforeDays 7, 7 days and 23 hours left counts as 7 and warns, while 8 full
        // days does not. An expiry exactly at now lands here with 0 days.
        if (days <= found->alertBeforeDays)
            warning.nearExpiry.append(label + u" (باقي "_s + QString::number(days) + u" يوم)"_s);
    }
    return warning;
}

QCoro::Task<bool> confirmNoExpiredItems(ProviderContainer &ref, ExpiryGuardSteps steps)
{
    const ShopState shop = ref.read(currentShopSourceProvider)->shopState();
    if (!shop.shop || !expiryTrackingOn(*shop.shop))
        co_return true;
    const QList<CartItem> lines = ref.read(cartNotifierProvider)->state().items;
    const std::optional<QHash<QString, Product>> products = productsOfCartLines(*ref.read(baseProductsProvider), lines);
    if (!products)
        co_return true;
    ExpiryWarning warning = expiryWarningFor(lines, *products, ref.read(clockProvider)->now());
    if (warning.isEmpty())
        co_return true;
    // A warning that can't be shown stops the sale, as does a missing callback.
    if (!steps.canAsk || !steps.canAsk() || !steps.confirm)
        co_return false;
    const bool goOn = co_await steps.confirm(std::move(warning));
    co_return goOn;
}

} // namespace norvale
