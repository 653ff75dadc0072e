/*
 * Looks a barcode up through a till's own products and then the public product databases, with a
 * scripted server standing in for the databases. The till's repository is asked first, and a
 * product found there ends the lookup. Otherwise requests go out over HTTP, and the server notes
 * each one in its list of seen requests, which is how the tests prove that a step asked nothing.
 */
#include "product_database_server.h"
#include "product_repository_fixture.h"

#include "core/shell/http_getter.h"
#include "features/products/application/product_lookup_service.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

class ProductLookupServiceTest : public ProductCloudFixture {
protected:
    ProductLookupResult lookup(const QString &barcode)
    {
        return driveOverNetwork(service.lookupByBarcode(barcode, kShop), clock);
    }

    // Built in this order because the service borrows the till's products, the getter and the
    // server's hosts; it is also the first of them to be destroyed.
    ProductTill till{cloud, kShop};
    ProductDatabaseServer databases;
    NetworkHttpGetter http{clock, GlobalProductService::kRequestLimit};
    // The repository is the till's own; the service only borrows it.
    ProductLookupService service{std::shared_ptr<ProductRepository>(&till.products, [](ProductRepository *) {}),
                                 std::make_shared<GlobalProductService>(http, clock, databases.hosts())};
};

TEST_F(ProductLookupServiceTest, AnEmptyCodeIsNotFoundAtOnce)
{
    const ProductLookupResult r = lookup(QString());
    EXPECT_EQ(r, ProductLookupResult::notFound(QString()));
    EXPECT_TRUE(databases.seen.isEmpty());
    EXPECT_EQ(r.toString(), u"Not found: "_s);
}

TEST_F(ProductLookupServiceTest, TheShopsOwnProductComesFirstAndNoDatabaseIsAsked)
{
    till.machine.setOnline(false);
    Product tea = sellable(u"شاي الكبوس"_s);
    tea.barcode = u"6281100010016"_s;
    // The returned product replaces the draft, since the lookup is compared with the stored record
    // as a whole.
    tea = till.run(till.products.addProduct(kShop, tea));
    // A database could answer this code too, so a lookup that asked in the wrong order would show
    // as global.
    databases.answer("off", R"({"status":1,"product":{"code":"6281100010016","product_name":"Tea"}})");

    const ProductLookupResult r = lookup(u"6281100010016"_s);
    EXPECT_EQ(r.source, ProductLookupSource::local);
    EXPECT_EQ(r.localProduct, tea);
    EXPECT_EQ(r.barcode, u"6281100010016"_s);
    EXPECT_EQ(r.toString(), u"Found locally: شاي الكبوس"_s);
    EXPECT_TRUE(databases.seen.isEmpty());
}

TEST_F(ProductLookupServiceTest, ACodeTheShopLacksIsAskedOfTheDatabases)
{
    databases.answer("off", R"({"status":1,"product":{"code":"0036000291452","product_name":"Tissues","product_name_ar":"مناديل"}})");
    // Twelve digits are asked, and the answer carries the thirteen-digit form with a leading zero.
    const ProductLookupResult r = lookup(u"036000291452"_s);
    ASSERT_EQ(r.source, ProductLookupSource::global);
    EXPECT_EQ(r.barcode, u"0036000291452"_s);
    EXPECT_FALSE(r.localProduct);
    EXPECT_EQ(r.toString(), u"Found globally: مناديل"_s);
    EXPECT_EQ(toString(r.source), u"ProductLookupSource.global"_s);
}

TEST_F(ProductLookupServiceTest, NowhereIsNotFoundWithTheCodeAsGiven)
{
    const ProductLookupResult r = lookup(u" 0036000291452"_s);
    EXPECT_EQ(r, ProductLookupResult::notFound(u" 0036000291452"_s));
    ASSERT_EQ(databases.seen.size(), 8);
    // The leading space goes out percent-encoded as %20.
    EXPECT_EQ(databases.seen[0].path, QByteArray("/api/v0/product/%200036000291452.json")) << "not trimmed";
    EXPECT_EQ(toString(r.source), u"ProductLookupSource.notFound"_s);
    EXPECT_EQ(toString(ProductLookupSource::local), u"ProductLookupSource.local"_s);
}

} // namespace
} // namespace norvale::test
