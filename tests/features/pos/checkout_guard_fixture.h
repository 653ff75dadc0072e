#pragma once

// A counter for the checkout checks: a shop whose features are set by hand, a fixed catalogue,
// the cart, the selling screen's search text and a fake clock, all in one container as the
// application wires them.

#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/inventory/domain/serial_number.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/selected_client.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/catalogue_search.h"
#include "features/products/application/pos_search_query.h"
#include "pos_fixtures.h"
#include "shared/features/current_shop_source_provider.h"

#include <QList>
#include <QVariantMap>

namespace norvale::test {

inline constexpr std::int64_t kHourMillis = 60LL * 60 * 1000;
inline constexpr std::int64_t kDayMillis = 24 * kHourMillis;

struct GuardCounter {
    explicit GuardCounter(QVariantMap features, QList<Product> products = {})
    {
        ShopAccess access{u"u1"_s, u"u1"_s, std::move(features)};
        shop = std::make_shared<ManualShopSource>(ShopState::of(access));
        catalogue = BaseProducts::fixed(std::move(products));
        container.overrideWithValue<CurrentShopSource>(currentShopSourceProvider, shop);
        container.overrideWithValue(baseProductsProvider, catalogue);
        container.overrideWithValue<Clock>(clockProvider, clock);
        container.overrideWithValue(
            cartNotifierProvider,
            std::make_shared<CartNotifier>(CartNotifier::Services{std::make_shared<SelectedClient>(), nullptr, nullptr,
                                                                  nullptr, clock.get()}));
    }

    CartNotifier &cart() { return *container.read(cartNotifierProvider); }
    const QList<CartItem> &lines() { return cart().state().items; }

    // A line of the product at retail in dinars, of `quantity` units.
    void ring(const Product &product, double quantity = 1, const QString &tier = u"retail"_s)
    {
        cart().addProduct(product, u"IQD"_s, tier);
        cart().updateItemQuantity(*product.id, tier, u"IQD"_s, std::nullopt, quantity);
    }

    // Types a text into the selling screen's search that matches none of the products.
    void searchForNothing()
    {
        container.read(posSearchQueryProvider)->setText(u"لا يطابق شيئاً"_s);
        ASSERT_TRUE(container.read(productsProvider)->state().products.isEmpty())
            << "the search text was meant to hide every product from the grid";
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kPosNow);
    std::shared_ptr<ManualShopSource> shop;
    std::shared_ptr<BaseProducts> catalogue;
    ProviderContainer container;
};

inline Product shelfProduct(const QString &id, const QString &name)
{
    Product p = plainProduct(id, 5000, 50);
    p.name = name;
    return p;
}

inline SerialNumber inStockSerial(const QString &id, const QString &productId, const QString &number,
                                  std::optional<QString> variantId = std::nullopt)
{
    SerialNumber s;
    s.id = id;
    s.shopId = u"u1"_s;
    s.productId = productId;
    s.serialNumber = number;
    s.variantId = std::move(variantId);
    s.createdAt = s.updatedAt = kPosNow;
    return s;
}

} // namespace norvale::test
