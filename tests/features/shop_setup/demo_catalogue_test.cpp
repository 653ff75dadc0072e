/*
 * Seeds the demo catalogue on an offline machine and reads it back through the ordinary
 * repositories, so the counts the seeding reports are checked against what was stored. A second
 * seeding of the same shop must add no products. The barcodes are checked on their own, against
 * worked values.
 */
#include "../employees/shop_machine.h"

#include "features/shop_setup/demo/demo_catalogue.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_queue.h"
#include "features/clients/data/client_repository.h"
#include "features/products/data/composite_product_repository.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "support/drive.h"
#include "features/clients/data/client_local_records.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

TEST(DemoCatalogueTest, TheDemoShopGetsASmallCatalogueOnceWithStockVariantsABundleAndAClient)
{
    TempDir folder;
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine machine{cloud, clock};
    // Seeding has to work with no connection, and the records stay in the sync queue where they
    // can be counted.
    machine.setOnline(false);
    const QString shopId = u"demo-shop"_s;

    const DemoCatalogue made = drive(seedDemoCatalogue(*machine.container, shopId), clock);
    EXPECT_EQ(made.products, 29);
    EXPECT_EQ(made.variants, 2);
    EXPECT_EQ(made.bundles, 1);
    EXPECT_EQ(made.clients, 1);

    const QList<Product> products = drive(machine.container->read(productRepositoryProvider)->readProducts(shopId), clock);
    ASSERT_EQ(products.size(), 29);
    // Duplicates collapse in the set, so its size equals the number of products only when no code
    // repeats.
    QSet<QString> codes;
    int withVariants = 0;
    for (const Product &p : products) {
        ASSERT_TRUE(p.barcode) << p.name.toStdString();
        EXPECT_TRUE(p.barcode->startsWith(u'2')) << "an in-store code: " << p.barcode->toStdString();
        codes.insert(*p.barcode);
        EXPECT_GT(p.retailPriceIqd(), 0) << p.name.toStdString();
        // A product with variants is exempt from the check on its own stock.
        if (p.hasVariants)
            ++withVariants;
        else
            EXPECT_GT(p.stock, 0) << p.name.toStdString();
    }
    EXPECT_EQ(codes.size(), 29) << "every code is the product's own";
    EXPECT_EQ(withVariants, 1);
    EXPECT_EQ(drive(machine.container->read(compositeProductRepositoryProvider)->getAll(shopId), clock).size(), 1);
    EXPECT_EQ(ClientLocalRecords(*machine.local).getAllClients(shopId).size(), 1);
    // The products alone would make 29 entries, so more than that shows that other records are
    // queued too.
    EXPECT_GT(machine.container->read(syncQueueProvider)->size(), 29) << "everything goes to the cloud like any record";

    // A second start makes nothing twice.
    const DemoCatalogue again = drive(seedDemoCatalogue(*machine.container, shopId), clock);
    EXPECT_EQ(again.products, 0);
    EXPECT_EQ(drive(machine.container->read(productRepositoryProvider)->readProducts(shopId), clock).size(), 29);
}

TEST(DemoCatalogueTest, BarcodesCarryTheEan13CheckDigit)
{
    // The check digit brings the weighted sum to a multiple of ten, with weights 1 and 3 in turn.
    // For 200000000001 the sum is 2 × 1 + 1 × 3 = 5, so 5 is added. For 200000000029 it is 2 + 2 +
    // 27 = 31, which gives 9.
    EXPECT_EQ(demoBarcode(1), u"2000000000015"_s);
    EXPECT_EQ(demoBarcode(29), u"2000000000299"_s);
    EXPECT_EQ(demoBarcode(1).size(), 13);
}

} // namespace
} // namespace norvale::test
