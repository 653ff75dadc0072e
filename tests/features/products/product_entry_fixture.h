#pragma once

#include "product_repository_fixture.h"

#include "core/providers/provider_container.h"
#include "features/brands/data/brand_repository.h"
#include "features/products/application/product_entry_service.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/data/exchange_rate_repository.h"
#include "shared/features/access_sources.h"

#include <memory>
#include <optional>

namespace norvale::test {

// A rate repository that answers a fixed rate, or fails.
class FixedRateRepository final : public ExchangeRateRepository {
public:
    using ExchangeRateRepository::ExchangeRateRepository;
    std::optional<double> rate;  // none: the read fails
    mutable int reads = 0;

    QCoro::Task<ExchangeRate> getExchangeRate(QString) const override
    {
        ++reads;
        if (!rate)
            throw AppError(u"the rate can't be read"_s);
        co_return ExchangeRate{*rate, Timestamp(1'765'000'000, 0)};
    }
};

// One till of the shop "owner1" with the entry service as the application builds it: its product
// and brand repositories, and a container whose exchange rate comes from a fixed repository (the
// loaded rate of the controller, when loadRate was called before the service is first used).
struct EntryTill {
    explicit EntryTill(SharedCloud &cloud, const QString &uid = QStringLiteral("owner1"))
        : till(cloud, uid), brands(till.machine.database, *till.machine.local, *till.machine.sync, till.ids,
                                   RepositoryEnvironment{&till.machine.clock, &till.machine.connectivity})
    {
        rates = std::make_shared<FixedRateRepository>(till.machine.database, *till.machine.local, *till.machine.sync,
                                                      &till.machine.auth,
                                                      RepositoryEnvironment{&till.machine.clock, &till.machine.connectivity});
        container.overrideWithValue<ExchangeRateRepository>(exchangeRateRepositoryProvider, rates);
        container.overrideWith<ExchangeRateController>(exchangeRateControllerProvider, [this](ProviderContainer &) {
            return loadedController ? loadedController : std::make_shared<ExchangeRateController>(rates, &noShop);
        });
    }

    // The controller holds this rate, loaded, when the service first asks; call before any entry.
    void loadRate(double rate)
    {
        auto own = std::make_shared<FixedRateRepository>(till.machine.database, *till.machine.local, *till.machine.sync,
                                                         &till.machine.auth,
                                                         RepositoryEnvironment{&till.machine.clock, &till.machine.connectivity});
        own->rate = rate;
        shop.setShopState(ShopState::of(ShopAccess{u"owner1"_s, u"owner1"_s, {}}));
        loadedController = std::make_shared<ExchangeRateController>(own, &shop);
        const bool loaded = till.machine.runUntil([&] { return loadedController->currentRate().has_value(); });
        EXPECT_TRUE(loaded) << "the controller never loaded its rate";
    }

    ProductEntryResult add(const ProductDraft &draft, const QString &shopId = QStringLiteral("owner1"),
                           ProductEntryOptions options = {})
    {
        return till.run(service.addOrUpdate(brands, draft, till.products, shopId, options));
    }
    QList<ProductEntryResult> addMany(const QList<ProductDraft> &drafts)
    {
        return till.run(service.addOrUpdateMany(brands, drafts, till.products, u"owner1"_s));
    }
    QList<ProductEntryResult> validate(const QList<ProductDraft> &drafts)
    {
        return service.validateMany(drafts, till.products, u"owner1"_s);
    }

    ProductTill till;
    BrandRepository brands;
    std::shared_ptr<FixedRateRepository> rates;
    ManualShopSource shop;
    ManualShopSource noShop{ShopState::none()};
    std::shared_ptr<ExchangeRateController> loadedController;
    ProviderContainer container;
    ProductEntryService service{container};
};

// A draft that passes every check: a cost, a retail price and stock.
inline ProductDraft sellableDraft(const QString &name, double cost = 1000, double retail = 1500, int stock = 5)
{
    ProductDraft d;
    d.name = name;
    d.cost = cost;
    d.pricesIqd = {{u"retail"_s, retail}};
    d.initialStock = stock;
    return d;
}

} // namespace norvale::test
