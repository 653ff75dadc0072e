/*
 * Test support for products sold through variants: a till that also has a variant repository, and
 * a fixture that builds variants and seeds their parent product. Both repositories work on the
 * same machine, so their writes go through one sync queue.
 */
#pragma once

#include "product_repository_fixture.h"

#include "features/products/data/product_variant_repository.h"

namespace norvale::test {

// A till with the variant repository beside the product repository.
struct VariantTill : ProductTill {
    // The base is built first, as the repository takes references into its machine and its ids.
    VariantTill(SharedCloud &cloud, const QString &uid)
        : ProductTill(cloud, uid),
          variants(std::make_shared<ProductVariantRepository>(machine.database, *machine.local, *machine.sync,
                                                              &machine.auth, ids,
                                                              RepositoryEnvironment{&machine.clock, &machine.connectivity}))
    {
    }
    QList<SyncTransaction> queued() { return machine.queue->list().records; }
    // Runs the machine until no queued write is left, so the till has to be online.
    bool synced() { return machine.runUntil([&] { return machine.queue->size() == 0; }); }

    std::shared_ptr<ProductVariantRepository> variants;
};

// The shop's till with one product sold through variants, stored in the cloud and locally.
class VariantCloudFixture : public ProductCloudFixture {
protected:
    // Without a cost the variant has none at all, which differs from a cost of 0.
    static ProductVariant sized(const QString &size, int stock = 0, std::optional<double> cost = std::nullopt)
    {
        ProductVariant v;
        v.sku = u"shirt_"_s + size;
        v.attributes = {{u"المقاس"_s, size}};
        v.pricesIqd = {{u"retail"_s, 15000.0}};
        v.stock = stock;
        v.costPriceInPrimaryCurrency = cost;
        return v;
    }

    // Call it while the till is online: it waits for the parent to reach the cloud.
    QString seedParent(VariantTill &till)
    {
        Product shirt = sellable(u"قميص"_s, 0);
        shirt.hasVariants = true;
        const Product created = till.run(till.products.addProduct(kShop, shirt));
        EXPECT_TRUE(till.synced());
        return *created.id;
    }

    CloudPath variantPath(const QString &productId, const QString &variantId)
    {
        return productPath(productId, u"variants/"_s + variantId);
    }
};

} // namespace norvale::test
