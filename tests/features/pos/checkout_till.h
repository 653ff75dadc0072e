#pragma once

// A till at the checkout on the embedded backend: the shop's stored discounts and loyalty
// documents as the cloud holds them, the cart, the chosen client and the checkout's promo and
// loyalty rules as the checkout screen assembles them when it opens.

#include "features/loyalty/loyalty_till.h"

#include "features/discounts/data/discount_repository.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/checkout_loyalty.h"
#include "features/pos/application/checkout_promo.h"
#include "features/pos/application/selected_client.h"
#include "features/products/domain/product.h"

#include <memory>
#include <optional>

namespace norvale::test {

struct CheckoutTill {
    static inline const QString kShop = QStringLiteral("owner1");

    CheckoutTill() { shopDocs.ownShop(); }

    // A stored discount of the shop, as the discounts screen saves it.
    static Discount stored(const QString &id, DiscountType type, double value, std::optional<QString> code,
                           qint64 createdSeconds = 1'765'000'000)
    {
        Discount d;
        d.id = id;
        d.label = u"عرض "_s + id;
        d.type = type;
        d.value = value;
        d.promoCode = std::move(code);
        d.isCartLevel = true;
        d.createdAt = Timestamp(createdSeconds, 0);
        d.shopId = kShop;
        return d;
    }
    void putDiscount(const Discount &d)
    {
        QVariantMap fields = d.toJson();
        fields.insert(u"_entityType"_s, u"discount"_s);
        norvale::waitFor(cloud.trusted().set(loyaltyPath(kShop, u"settings"_s, d.id), fields));
    }

    // A one-unit line of `price` in `currency`.
    void ring(const QString &id, double price, const QString &currency = u"IQD"_s)
    {
        Product p;
        p.id = id;
        p.name = u"منتج "_s + id;
        p.shopId = kShop;
        p.stock = 10;
        if (currency == u"USD"_s)
            p.pricesUsd.insert(u"retail"_s, price);
        else
            p.pricesIqd.insert(u"retail"_s, price);
        cart->addProduct(p, currency, u"retail"_s);
    }

    void choose(const QString &clientId, const QString &name = u"زبون"_s)
    {
        Client c(kShop, name, clock);
        c.id = clientId;
        selected->set(c);
    }

    // The checkout opens: its promo and loyalty rules start from nothing.
    void open()
    {
        promo = std::make_unique<CheckoutPromo>(
            CheckoutPromo::Services{cart.get(), discounts.get(), [this] { return shopId; }});
        loyalty = std::make_unique<CheckoutLoyalty>(CheckoutLoyalty::Services{
            cart.get(), &till->controller, selected, [this] { return shopId; }, &clock});
    }

    template<typename T>
    T run(QCoro::Task<T> task) { return till->run(std::move(task)); }
    void run(QCoro::Task<void> task) { till->run(std::move(task)); }
    bool settle(const std::function<bool()> &done) { return till->machine.runUntil(done, std::chrono::seconds(30)); }

    FakeClock clock;
    SharedCloud cloud{clock};
    LoyaltyCloud shopDocs{cloud, kShop};
    QString shopId = kShop;
    std::unique_ptr<LoyaltyTill> till = std::make_unique<LoyaltyTill>(cloud, kShop);
    std::unique_ptr<DiscountRepository> discounts = std::make_unique<DiscountRepository>(
        till->machine.database, *till->machine.local, *till->machine.sync, &till->machine.auth,
        RepositoryEnvironment{&till->machine.clock, &till->machine.connectivity});
    std::shared_ptr<SelectedClient> selected = std::make_shared<SelectedClient>();
    std::unique_ptr<CartNotifier> cart = std::make_unique<CartNotifier>(
        CartNotifier::Services{selected, nullptr, nullptr, nullptr, &clock});
    std::unique_ptr<CheckoutPromo> promo;
    std::unique_ptr<CheckoutLoyalty> loyalty;
};

} // namespace norvale::test
