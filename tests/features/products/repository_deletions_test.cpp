/*
 * Checks what a till's local copy does when a record is missing from the cloud. The first test
 * goes through the table from collections(): it puts a record in the cloud, lets a ReadingTill
 * take it in, deletes it in the cloud and waits until the till no longer holds it. The second
 * covers the opposite case, a record the cloud lacks because it is still waiting to be sent. Both
 * look at the local store and not at what a stream delivers, so they must run the till's machine
 * until the work has reached that store.
 */
#include "product_repository_fixture.h"

#include "features/categories/data/category_repository.h"
#include "features/discounts/data/discount_repository.h"
#include "features/products/data/composite_product_repository.h"
#include "features/categories/data/category_local_records.h"
#include "features/discounts/data/discount_local_records.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace norvale::test {
namespace {

// One till reading the shop's collections as the application does: the list streams listened to,
// the bundles through their reads.
struct ReadingTill : ProductTill {
    // The three repositories share the machine's database, local store and sync with each other,
    // so what one of them stores can be looked up through machine.local.
    explicit ReadingTill(SharedCloud &cloud)
        : ProductTill(cloud, QStringLiteral("owner1")),
          bundles(machine.database, *machine.local, *machine.sync, &machine.auth,
                  RepositoryEnvironment{&machine.clock, &machine.connectivity}),
          categories(machine.database, *machine.local, *machine.sync, &machine.auth,
                     RepositoryEnvironment{&machine.clock, &machine.connectivity}),
          discounts(machine.database, *machine.local, *machine.sync, &machine.auth,
                    RepositoryEnvironment{&machine.clock, &machine.connectivity})
    {
    }

    // Deliveries are ignored, since the tests look at the local store; listening is what keeps the
    // collection up to date. The subscription and the stream must both be held, or listening could
    // end when this call returns. A second call for the same collection adds a listener and leaves
    // the first in place.
    template<typename Stream>
    void listen(const std::shared_ptr<Stream> &stream)
    {
        subscriptions.push_back(stream->listen(&view, [](const auto &) {}));
        keep.push_back(stream);
    }

    CompositeProductRepository bundles;
    CategoryRepository categories;
    DiscountRepository discounts;
    // The context the listeners are tied to. It is declared before the subscriptions, so it is
    // destroyed after them.
    QObject view;
    std::vector<DeltaSubscription> subscriptions;
    // Streams of different types fit in one list as shared_ptr<void>, which still destroys each
    // one as its own type.
    std::vector<std::shared_ptr<void>> keep;
};

// A collection this till keeps locally: how a record "r1" of it comes to the cloud, how the till
// reads it, whether the till still holds it, and how another till deletes it.
struct Collection {
    const char *name;
    QString path;  // below the shop
    QVariantMap record;
    std::function<void(ReadingTill &)> read;
    std::function<bool(ReadingTill &)> holds;
    // The other till's delete as the cloud sees it: a soft-delete marker, or the document gone.
    bool softDelete = false;
};

// The id is left unset: the record is stored under products/r1, and r1 is the id the till is later
// asked for.
QVariantMap productRecord()
{
    Product p;
    p.name = u"شاي"_s;
    p.shopId = u"owner1"_s;
    p.stock = 4;
    p.pricesIqd = {{u"retail"_s, 2500}};
    return p.toFirestore();
}

QVariantMap bundleRecord()
{
    CompositeProduct c;
    c.name = u"باقة الفطور"_s;
    c.shopId = u"owner1"_s;
    c.pricingType = CompositePricingType::SUM;
    return c.toFirestore();
}

QVariantMap categoryRecord()
{
    Category c;
    c.name = u"مشروبات"_s;
    c.shopId = u"owner1"_s;
    c.createdAt = Timestamp::fromMillis(1'700'000'000'000);
    return c.toFirestore();
}

QVariantMap discountRecord()
{
    Discount d;
    d.id = u"r1"_s;
    d.label = u"خصم العيد"_s;
    d.type = DiscountType::percentage;
    d.value = 10;
    d.promoCode = u"EID10"_s;
    d.isCartLevel = true;
    d.createdAt = Timestamp::fromMillis(1'700'000'000'000);
    d.shopId = u"owner1"_s;
    // Discounts are stored under settings, so the record also carries its entity type, which
    // toJson() is not relied on to write.
    QVariantMap fields = d.toJson();
    fields.insert(u"_entityType"_s, u"discount"_s);
    return fields;
}

// At namespace scope so that the lambdas in the table can use it without capturing it.
const QString kShopId = QStringLiteral("owner1");

// Products appear twice, because their deletion can reach a till in two ways: as a marker on the
// document or as the document's absence. Bundles are read with a one-time getAll(), the other
// collections through a stream.
std::vector<Collection> collections()
{
    return {
        {"products, deleted with their marker", u"products/r1"_s, productRecord(),
         [](ReadingTill &t) { t.listen(t.products.getProductsStream(kShopId)); },
         [](ReadingTill &t) {
             const std::optional<Product> p = ProductLocalRecords(*t.machine.local).getProduct(kShopId, u"r1"_s);
             // A product marked as deleted counts as gone even if its row is still in the local
             // store; a missing row counts as gone too.
             return p && !p->isDeleted;
         },
         true},
        {"products, removed outright", u"products/r1"_s, productRecord(),
         [](ReadingTill &t) { t.listen(t.products.getProductsStream(kShopId)); },
         [](ReadingTill &t) {
             const std::optional<Product> p = ProductLocalRecords(*t.machine.local).getProduct(kShopId, u"r1"_s);
             return p && !p->isDeleted;
         }},
        {"bundles", u"composite_products/r1"_s, bundleRecord(),
         [](ReadingTill &t) { t.run(t.bundles.getAll(kShopId)); },
         [](ReadingTill &t) { return t.machine.local->getCompositeProduct(kShopId, u"r1"_s).has_value(); }},
        {"categories", u"categories/r1"_s, categoryRecord(),
         [](ReadingTill &t) { t.listen(t.categories.getCategories(kShopId)); },
         [](ReadingTill &t) {
             // Looks through the whole list for r1, so an empty list means the till does not hold
             // it.
             for (const Category &c : CategoryLocalRecords(*t.machine.local).getAllCategories(kShopId)) {
                 if (c.id == u"r1"_s)
                     return true;
             }
             return false;
         }},
        {"discounts", u"settings/r1"_s, discountRecord(),
         [](ReadingTill &t) { t.listen(t.discounts.getDiscountsStream(kShopId)); },
         [](ReadingTill &t) {
             for (const Discount &d : DiscountLocalRecords(*t.machine.local).getAllDiscounts(kShopId)) {
                 if (d.id == u"r1"_s)
                     return true;
             }
             return false;
         }},
    };
}

class OfflineBaseRepositoryTest : public ProductCloudFixture {
protected:
    CloudPath pathOf(const QString &below) const
    {
        // "products/r1" becomes the four segments shops, kShop, products, r1, which name a
        // document.
        return CloudPath::fromSegments(QStringList{u"shops"_s, kShop} + below.split(u'/'));
    }
};

// A record deleted on another till leaves this till's copy of every collection it keeps: through
// the listener's removal, the record's soft-delete marker, or the whole listing a read compares.
TEST_F(OfflineBaseRepositoryTest, ARecordDeletedOnAnotherTillLeavesEveryCollectionKeptHere)
{
    for (const Collection &c : collections()) {
        SCOPED_TRACE(c.name);
        norvale::waitFor(cloud.trusted().set(pathOf(c.path), c.record));
        // A new till for each case, so nothing kept from an earlier collection can be mistaken for
        // this one's record.
        ReadingTill till(cloud);
        till.machine.setOnline(true);
        c.read(till);
        // The till must hold the record first; otherwise the check after the delete would pass for
        // a record that had not arrived.
        ASSERT_TRUE(till.machine.runUntil([&] { return c.holds(till); }));
        // The condition is false throughout, so this runs the machine for one more second and lets
        // work still under way finish before the delete. The result is false by design and is not
        // checked.
        till.machine.runUntil([] { return false; }, std::chrono::seconds(1));

        if (c.softDelete)
            norvale::waitFor(cloud.trusted().update(pathOf(c.path), {{u"isDeleted"_s, true}}));
        else
            norvale::waitFor(cloud.trusted().deleteDocument(pathOf(c.path)));
        // Bundles have no listener, so the deletion shows when the listing is fetched again. For
        // the streams this adds a second listener.
        c.read(till);
        EXPECT_TRUE(till.machine.runUntil([&] { return !c.holds(till); }));
        // The soft-deleted product is still a document in the cloud, and the next case uses the
        // same path, so it is removed here.
        norvale::waitFor(cloud.trusted().deleteDocument(pathOf(c.path)));
    }
}

// The cloud lacks a record this till added and has not sent yet: that is no deletion.
TEST_F(OfflineBaseRepositoryTest, ARecordAddedHereAndNotSentYetIsKeptWhenTheCloudLacksIt)
{
    norvale::waitFor(cloud.trusted().set(pathOf(u"composite_products/r1"_s), bundleRecord()));
    ReadingTill till(cloud);
    till.machine.setOnline(true);
    // Brings r1 into the local store, so that the later listing has one record the cloud knows and
    // one it lacks.
    EXPECT_EQ(till.run(till.bundles.getAll(kShop)).size(), 1);
    till.machine.sync->setSignedInShop(u"someone-else"_s);  // the queue waits
    CompositeProduct mine;
    mine.id = u"r2"_s;
    mine.name = u"باقة المساء"_s;
    mine.shopId = kShop;
    mine.pricingType = CompositePricingType::SUM;
    ASSERT_TRUE(till.run(till.bundles.add(mine, kShop)).has_value());
    // This listing holds r1 and not r2, which is just how a deletion of r2 would look.
    till.run(till.bundles.getAll(kShop));
    // Comparing the listing with the local store may outlast the read. Checking earlier could find
    // r2 simply because nothing had been compared yet.
    till.machine.runUntil([&] { return !till.bundles.isMerging(); });
    EXPECT_TRUE(till.machine.local->getCompositeProduct(kShop, u"r2"_s).has_value());
    EXPECT_TRUE(till.machine.local->getCompositeProduct(kShop, u"r1"_s).has_value());
}

} // namespace
} // namespace norvale::test
