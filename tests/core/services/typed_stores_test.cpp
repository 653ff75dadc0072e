/*
 * Checks the typed readers and writers of products, clients, discounts and sales against the boxes
 * they keep their entries in. The tests save through the typed side, or put raw values straight
 * into a box to stand for damaged, older or misnamed entries, and then read through the typed
 * side. Several close the service and open it again before reading, so that what they compare has
 * been through the stored form. Entries are keyed by shop id, underscore and record id; that key
 * decides which shop an entry is listed under and which id the record reads back with. An entry
 * that can't be read is expected to be left out of a listing and to give an empty optional on a
 * single read.
 */
#include "local_store_fixture.h"
#include "sample_sale.h"

#include "core/services/hive_storage_base.h"
#include "features/products/data/product_local_records.h"
#include "features/products/zone_guard.h"
#include "features/clients/data/client_local_records.h"
#include "features/discounts/data/discount_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Opens the service on the fixture's own folder before each test. A test that calls closeService()
// must go on with the reference the next openService() returns.
class TypedStoresTest : public LocalStoreFixture {
protected:
    void SetUp() override { openService(); }
};

// A ghost here is a product whose id is a bare UUID. Of the five entries only the plain product
// may be listed; a single read still returns the two ghosts and the deleted one, but not the
// unreadable one.
TEST_F(TypedStoresTest, ProductListingsLeaveOutGhostsAndDeletedProductsThatAGetStillReturns)
{
    // The reference outlives the temporary ProductLocalRecords it came from, so the storage has to
    // be kept alive by something other than that object.
    ProductLocalStorage &products = *ProductLocalRecords(*m_service).storage();
    const QString lowerUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // QUuid writes its hex digits in lower case; the upper-case id checks that a ghost is
    // recognised in either case.
    const QString upperUuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    products.save(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, u"منتج-١"_s}, {u"name"_s, u"شاي"_s}}));
    products.save(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, lowerUuid}, {u"name"_s, u"ghost"_s}}));
    products.save(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, upperUuid}, {u"name"_s, u"GHOST"_s}}));
    products.save(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, u"p-deleted"_s}, {u"isDeleted"_s, true}}));
    // Put into the box directly, since the typed save() takes only a Product. A list is no map, so
    // no product can be read from it.
    m_service->store()->openedBox(u"products"_s)->put(u"shop1_p-bad"_s, QVariantList{1, 2});

    const auto listed = products.getAll(u"shop1"_s);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.at(0).id, u"منتج-١"_s);
    for (const QString &id : {lowerUuid, upperUuid, u"p-deleted"_s}) {
        SCOPED_TRACE(id.toStdString());
        const auto one = products.get(u"shop1"_s, id);
        ASSERT_TRUE(one);
        EXPECT_EQ(one->id, id);
    }
    EXPECT_FALSE(products.get(u"shop1"_s, u"p-bad"_s).has_value());
    // The stored form has no id: the key carries it.
    EXPECT_FALSE(m_service->store()->openedBox(u"products"_s)->get(u"shop1_p-deleted"_s).toMap().contains(u"id"_s));
}

// The visit without a listing sees what the listing sees, after every kind of change by any
// writer of the box: it decodes again only the entries changed since its last look.
TEST_F(TypedStoresTest, AVisitOfTheProductsSeesWhatTheListingSeesAfterEachChange)
{
    ProductLocalStorage &products = *ProductLocalRecords(*m_service).storage();
    const auto box = m_service->store()->openedBox(u"products"_s);
    const auto named = [](const QString &id, const QString &name) {
        return Product::fromMap(QVariantMap{{u"id"_s, id}, {u"name"_s, name}});
    };
    // This helper and the next gather id and name into a sorted map, so the visit may come in
    // whatever order it likes and still compare equal to the listing. Both dereference the id,
    // which relies on a listed product having one.
    const auto visited = [&products] {
        QMap<QString, QString> seen;
        products.forEachListedUnordered(u"shop1"_s, [&seen](const Product &p) { seen.insert(*p.id, p.name); });
        return seen;
    };
    const auto listed = [&products] {
        QMap<QString, QString> seen;
        for (const Product &p : products.getAll(u"shop1"_s))
            seen.insert(*p.id, p.name);
        return seen;
    };
    for (int i = 0; i < 5; ++i)
        products.save(u"shop1"_s, named(u"p"_s + QString::number(i), u"صنف "_s + QString::number(i)));
    // The key shop10_p9 begins with "shop1" but not with "shop1_", so this product must stay out
    // of both results.
    products.save(u"shop10"_s, named(u"p9"_s, u"another shop"_s));

    // The text names the step in a failure message. The change is run twice by the loop, so it
    // must be repeatable.
    struct Step {
        const char *what;
        std::function<void()> change;
    };
    // The steps build on one another, so their order matters. From p0 to p4, p2 is removed, p3
    // soft-deleted and p4 overwritten with a list, while p7 is added and p1 is renamed and then
    // named back. The ghost step makes a new UUID on each run and so leaves two ghosts behind.
    const QList<Step> steps{
        {"nothing changed", [] {}},
        {"renamed by another writer", [&] { box->put(u"shop1_p1"_s, named(u"p1"_s, u"شاي"_s).toFirestore()); }},
        {"added", [&] { products.save(u"shop1"_s, named(u"p7"_s, u"قهوة"_s)); }},
        {"removed", [&] { box->remove(u"shop1_p2"_s); }},
        {"soft-deleted", [&] { products.save(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, u"p3"_s}, {u"isDeleted"_s, true}})); }},
        {"a ghost", [&] { products.save(u"shop1"_s, named(QUuid::createUuid().toString(QUuid::WithoutBraces), u"ghost"_s)); }},
        {"unreadable", [&] { box->put(u"shop1_p4"_s, QVariantList{1, 2}); }},
        {"renamed back", [&] { products.save(u"shop1"_s, named(u"p1"_s, u"صنف 1"_s)); }},
    };
    // The first visit, before any listing, decodes the shop itself.
    EXPECT_EQ(visited().size(), 5);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(visited(), listed());
        // The same change once more, over a shop whose listing was just made.
        step.change();
        EXPECT_EQ(visited(), listed());
    }
    // The loop only shows that visit and listing agree. This pins the end state itself, so the two
    // can't pass by being wrong in the same way.
    EXPECT_EQ(visited(), (QMap<QString, QString>{{u"p0"_s, u"صنف 0"_s}, {u"p1"_s, u"صنف 1"_s}, {u"p7"_s, u"قهوة"_s}}));
}

// The ids a and abc are the close neighbours of ab, one shorter and one longer; a search by the
// bare shop id would pick up abc_1 as well.
TEST_F(TypedStoresTest, KeysForAShopNeverIncludeAShopWhoseIdMerelyBeginsTheSame)
{
    const auto box = m_service->store()->openedBox(u"sales"_s);
    // section() takes the text before the first underscore, so each sale carries the shop its key
    // names: abc_1 is stored for shop abc.
    for (const QString &key : {u"ab_1"_s, u"abc_1"_s, u"ab_2"_s, u"a_1"_s})
        box->put(key, saleWithTotal(key.section(u'_', 0, 0), key, 1).toMap());
    EXPECT_EQ(HiveStorageBase::keysForShop(*box, u"ab"_s), (QStringList{u"ab_1"_s, u"ab_2"_s}));
    EXPECT_EQ(SaleLocalRecords(*m_service).getAllSales(u"ab"_s).size(), 2);
}

// deepCastMap() has to reach values at any depth: here a hash inside a list inside a list, and a
// map keyed by numbers, whose key 1 must come back as the text "1". The second half checks that
// reading a sale copes with such values too.
TEST_F(TypedStoresTest, ASaleComesBackTextKeyedAllTheWayDown)
{
    QHash<QString, QVariant> line{{u"productId"_s, u"p1"_s}};
    QMap<int, QVariant> byIndex{{1, u"one"_s}};
    const QVariantMap sale{{u"id"_s, u"s1"_s},
                           {u"items"_s, QVariantList{QVariantList{QVariant(line)}}},
                           {u"meta"_s, QVariant::fromValue(byIndex)}};
    const QVariantMap cast = HiveStorageBase::deepCastMap(sale);
    const QVariant inner = cast.value(u"items"_s).toList().at(0).toList().at(0);
    // Checks the exact type held, so a hash left in place would fail even if it could be read like
    // a map.
    EXPECT_EQ(inner.typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(inner.toMap().value(u"productId"_s).toString(), u"p1"_s);
    EXPECT_EQ(cast.value(u"meta"_s).toMap().value(u"1"_s).toString(), u"one"_s);
    // Only the top level is refused this way: text where the whole sale should be a map throws.
    EXPECT_THROW(HiveStorageBase::deepCastMap(u"not a map"_s), FormatError);

    // A stored sale whose lines came back as hashes still reads with its lines.
    QHash<QString, QVariant> storedLine{{u"productId"_s, u"p1"_s}, {u"name"_s, u"شاي"_s},
                                        {u"selectedPriceTier"_s, u"retail"_s}, {u"selectedCurrency"_s, u"IQD"_s},
                                        {u"quantity"_s, 2}};
    // An ordinary stored sale with only its lines replaced, so the hash is the one unusual thing
    // the reader meets.
    QVariantMap stored = saleWithTotal(u"shop1"_s, u"s1"_s, 2000).toMap();
    stored.insert(u"items"_s, QVariantList{QVariant(storedLine)});
    m_service->store()->openedBox(u"sales"_s)->put(u"shop1_s1"_s, stored);
    const auto read = SaleLocalRecords(*m_service).getSale(u"shop1"_s, u"s1"_s);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->items.size(), 1);
    EXPECT_EQ(read->items.at(0).productId, u"p1"_s);
    EXPECT_EQ(read->items.at(0).quantity, 2);
}

TEST_F(TypedStoresTest, TimestampsAreStoredThroughTheAdapterAndReadBackEqual)
{
    EXPECT_TRUE(m_service->store()->isAdapterRegistered(200));
    // The epoch with no fraction, the edge case where both parts of the timestamp are zero.
    const Timestamp zero(0, 0);
    // The fraction is 123,456 whole microseconds, finer than a millisecond: rounding to
    // milliseconds anywhere on the way would lose the 456 and fail the comparison.
    const Timestamp precise(1'765'432'100, 123'456'000);
    m_service->saveInstallmentPlan(u"shop1"_s, u"p1"_s,
                                   {{u"id"_s, u"p1"_s}, {u"createdAt"_s, QVariant::fromValue(precise)},
                                    {u"updatedAt"_s, QVariant::fromValue(zero)}});
    closeService();
    LocalStorageService &reopened = openService();
    const auto plan = reopened.getInstallmentPlan(u"shop1"_s, u"p1"_s);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->value(u"createdAt"_s).value<Timestamp>(), precise);
    EXPECT_EQ(plan->value(u"updatedAt"_s).value<Timestamp>(), zero);
}

// Builds a client with enough fields filled in that comparing whole clients after a reopen means
// something.
Client storedClient(const QString &id, const QString &name)
{
    Client client(u"shop1"_s, name);
    client.id = id;
    client.clientType = ClientType::vip;
    client.phoneNumber = u"07701234567"_s;
    // A quarter is exact in binary floating point, so the debt can be compared for equality.
    client.debtInPrimaryCurrency = 42500.25;
    client.createdAt = Timestamp(1'765'432'100, 123'456'000);
    // The last whole microsecond of its second: rounding up to milliseconds would carry into the
    // next second.
    client.updatedAt = Timestamp(1'765'500'000, 999'999'000);
    client.openingBalanceItems = QList<QVariantMap>{{{u"amount"_s, 1000}}};
    client.openingBalanceDetails = u"من الدفتر"_s;
    return client;
}

// Each round writes under one zone, closes, and reads under another. The inner block ends the
// first zone guard before the second is made, so the two never overlap.
TEST_F(TypedStoresTest, ClientsSurviveACloseAndReopenWithTheSameInstantsInEveryZone)
{
    const Client first = storedClient(u"c1"_s, u"أحمد"_s);
    const Client second = storedClient(u"c2"_s, u"سارة"_s);
    for (const char *zone : kZones) {
        SCOPED_TRACE(zone);
        {
            ZoneGuard guard(zone);
            ClientLocalRecords(*m_service).saveClient(u"shop1"_s, first);
            ClientLocalRecords(*m_service).saveClient(u"shop1"_s, second);
            ClientLocalRecords(*m_service).saveClient(u"shop2"_s, storedClient(u"c3"_s, u"غريب"_s));
            // An entry written by an older version: local time without a zone, the debt under its
            // older key.
            m_service->store()->openedBox(u"clients"_s)->put(
                u"shop1_c0"_s, QVariantMap{{u"shopId"_s, u"shop1"_s}, {u"name"_s, u"قديم"_s},
                                           {u"currentDebtIqd"_s, 9000},
                                           {u"createdAt"_s, u"2025-12-11T08:48:20.123"_s}});
            closeService();
        }
        // Reopened under another zone than the one that wrote it.
        ZoneGuard guard(zone == kZones[0] ? kZones[2] : kZones[0]);
        LocalStorageService &reopened = openService();
        EXPECT_EQ(ClientLocalRecords(reopened).getClient(u"shop1"_s, u"c1"_s), first);
        const QList<Client> listed = ClientLocalRecords(reopened).getAllClients(u"shop1"_s);
        // The client of shop2 is not counted. The old entry was written last but comes first,
        // because the listing follows the keys, and its id c0 can only come from the key, as the
        // stored map has none.
        ASSERT_EQ(listed.size(), 3);
        EXPECT_EQ(listed.at(0).id, u"c0"_s);
        // The stored text says 08:48:20.123 and names no zone. The expected instant is
        // 05:48:20.123 UTC, so the text is taken as three hours ahead of UTC, and the same in
        // every round whatever zone the reading runs under.
        EXPECT_EQ(listed.at(0).createdAt, Timestamp(1'765'432'100, 123'000'000));
        EXPECT_EQ(listed.at(0).debtInPrimaryCurrency, 9000);
        EXPECT_EQ(listed.at(1), first);
        EXPECT_EQ(listed.at(2), second);
        ClientLocalRecords(reopened).deleteClient(u"shop1"_s, u"c2"_s);
        EXPECT_FALSE(ClientLocalRecords(reopened).getClient(u"shop1"_s, u"c2"_s).has_value());
        // Empties the box for the next round, which writes the same keys again and counts the
        // entries anew.
        reopened.store()->openedBox(u"clients"_s)->clear();
    }
}

// The unreadable entries have keys between those of two good ones, so a listing that stopped at
// the first failure would lose the record after it.
TEST_F(TypedStoresTest, AnUnreadableClientOrDiscountIsLeftOutOfItsListAndIsNoneForASingleRead)
{
    ClientLocalRecords(*m_service).saveClient(u"shop1"_s, storedClient(u"c1"_s, u"أحمد"_s));
    ClientLocalRecords(*m_service).saveClient(u"shop1"_s, storedClient(u"c3"_s, u"سارة"_s));
    // Readable maps, but no client: no name.
    m_service->store()->openedBox(u"clients"_s)->put(u"shop1_c2"_s, QVariantMap{{u"shopId"_s, u"shop1"_s}});

    Discount eid = Discount::percentage(true, u"عيد"_s, std::nullopt, u"shop1"_s, 10);
    eid.id = u"d1"_s;
    eid.promoCode = u"EID"_s;
    Discount friday = Discount::fixedAmount(false, u"جمعة"_s, u"زبائن الجمعة"_s, u"shop1"_s, 2500);
    friday.id = u"d3"_s;
    DiscountLocalRecords(*m_service).saveDiscount(u"shop1"_s, eid);
    DiscountLocalRecords(*m_service).saveDiscount(u"shop1"_s, friday);
    // A discount whose type no version knows, between the two.
    QVariantMap unknown = eid.toJson();
    // Only the id and the type differ from a discount that reads well, so the type alone must be
    // what keeps this one out.
    unknown.insert(u"id"_s, u"d2"_s);
    unknown.insert(u"type"_s, u"percent"_s);
    m_service->store()->openedBox(u"discounts"_s)->put(u"shop1_d2"_s, unknown);

    closeService();
    LocalStorageService &reopened = openService();
    const QList<Client> clients = ClientLocalRecords(reopened).getAllClients(u"shop1"_s);
    ASSERT_EQ(clients.size(), 2);
    EXPECT_EQ(clients.at(0).id, u"c1"_s);
    EXPECT_EQ(clients.at(1).id, u"c3"_s);
    EXPECT_FALSE(ClientLocalRecords(reopened).getClient(u"shop1"_s, u"c2"_s).has_value());
    EXPECT_EQ(DiscountLocalRecords(reopened).getAllDiscounts(u"shop1"_s), (QList<Discount>{eid, friday}));
    EXPECT_TRUE(DiscountLocalRecords(reopened).getAllDiscounts(u"shop2"_s).isEmpty());
}

} // namespace
} // namespace norvale::test

namespace norvale::test {
namespace {

// Builds a sale with nested parts at several depths: lines, a discount, serial numbers, payments
// and returned quantities. The total is the argument and is not worked out from the lines; with a
// total of 5000 the first line is 2 at 2500, and neither the discount nor the second line changes
// it.
Sale storedSaleOf(const QString &shopId, const QString &id, double total)
{
    Sale sale = saleWithTotal(shopId, id, total);
    CartItem line;
    line.productId = u"p1"_s;
    line.name = u"شاي"_s;
    line.imageUrl = u"https://img.example/p1.jpg"_s;
    line.quantity = 2;
    line.pricesIqd = {{u"retail"_s, total / 2}};
    line.appliedDiscount = Discount::fixedAmount(false, u"عرض"_s, std::nullopt, shopId, 250);
    SerialNumber serial;
    serial.serialNumber = u"IMEI-77"_s;
    serial.saleDate = Timestamp(1'765'432'100, 123'456'000);
    // A fraction of one microsecond, the smallest step a store with microsecond precision can
    // keep.
    serial.createdAt = Timestamp(1'700'000'000, 1'000);
    serial.updatedAt = Timestamp(1'765'432'100, 123'456'000);
    line.serialNumbers = QList<SerialNumber>{serial};
    // The second line is a copy of the first with another quantity and no discount, so a line with
    // a discount and one without are both stored.
    sale.items = {line, line.copyWith({.quantity = 1, .clearDiscount = true})};
    sale.createdAt = Timestamp(1'765'432'100, 654'321'000);
    sale.paymentMethods = {{{u"type"_s, u"card"_s}, {u"amount"_s, total}, {u"cardNumber"_s, u"1234"_s}}};
    sale.paidInPrimaryCurrency = total;
    sale.returnedItemQuantities = {{u"p1"_s, 1}};
    sale.cashierName = u"علي"_s;
    // What a stored sale reads back with when it had no discounts.
    sale.cartLevelDiscountInPrimaryCurrency = 0;
    sale.itemLevelDiscountInPrimaryCurrency = 0;
    return sale;
}

// The keys whose stored values differ: empty when two sales hold the same fields.
std::string differingKeys(const Sale &a, const Sale &b)
{
    // Compares the two sales through their maps and returns the names of the differing keys, so a
    // failed check says which fields changed.
    const QVariantMap left = a.toMap();
    const QVariantMap right = b.toMap();
    QStringList keys;
    for (auto it = left.cbegin(); it != left.cend(); ++it) {
        // A key the right side lacks yields an invalid value, which differs from a real one, so
        // fields found only on the left are reported here too.
        if (it.value() != right.value(it.key()))
            keys.append(it.key());
    }
    // Picks up the keys found only on the right. Testing for presence, not value, keeps a key the
    // first loop reported from being listed twice.
    for (auto it = right.cbegin(); it != right.cend(); ++it) {
        if (!left.contains(it.key()))
            keys.append(it.key());
    }
    return keys.join(u',').toStdString();
}

TEST_F(TypedStoresTest, SalesSurviveACloseAndReopenWithTheSameInstantsInEveryZone)
{
    const Sale first = storedSaleOf(u"shop1"_s, u"s1"_s, 5000);
    const Sale second = storedSaleOf(u"shop1"_s, u"s2"_s, 8000);
    for (const char *zone : kZones) {
        SCOPED_TRACE(zone);
        {
            ZoneGuard guard(zone);
            SaleLocalRecords(*m_service).saveSale(u"shop1"_s, first);
            SaleLocalRecords(*m_service).saveSale(u"shop1"_s, second);
            SaleLocalRecords(*m_service).saveSale(u"shop2"_s, storedSaleOf(u"shop2"_s, u"s3"_s, 1));
            // Written by an older version: local time without a zone, the total under its older key.
            m_service->store()->openedBox(u"sales"_s)->put(
                u"shop1_s0"_s, QVariantMap{{u"shopId"_s, u"shop1"_s}, {u"employeeId"_s, u"u1"_s},
                                           {u"items"_s, QVariantList{}}, {u"totalAmount"_s, 900},
                                           {u"createdAt"_s, u"2025-12-11T08:48:20.123"_s}});
            closeService();
        }
        // This compares pointers, not text; zone is copied out of the array, so it equals the
        // first element only in the first round. That round reads under the third zone and every
        // later one under the first, so the reading never uses the same array entry as the
        // writing.
        ZoneGuard guard(zone == kZones[0] ? kZones[2] : kZones[0]);
        LocalStorageService &reopened = openService();
        const std::optional<Sale> one = SaleLocalRecords(reopened).getSale(u"shop1"_s, u"s1"_s);
        ASSERT_TRUE(one);
        EXPECT_EQ(differingKeys(*one, first), "");
        // The instant is also compared as a Timestamp, apart from the form toMap() gives it.
        EXPECT_EQ(one->createdAt, first.createdAt);
        const QList<Sale> listed = SaleLocalRecords(reopened).getAllSales(u"shop1"_s);
        ASSERT_EQ(listed.size(), 3);
        // The old entry has no id of its own, so s0 comes from its key, which also puts it first
        // although it was written last.
        EXPECT_EQ(listed.at(0).id, u"s0"_s);
        EXPECT_EQ(listed.at(0).createdAt, Timestamp(1'765'432'100, 123'000'000));
        EXPECT_EQ(listed.at(0).totalInPrimaryCurrency, 900);
        EXPECT_EQ(differingKeys(listed.at(1), first), "");
        EXPECT_EQ(differingKeys(listed.at(2), second), "");
        SaleLocalRecords(reopened).deleteSale(u"shop1"_s, u"s2"_s);
        EXPECT_FALSE(SaleLocalRecords(reopened).getSale(u"shop1"_s, u"s2"_s).has_value());
        // Deleting from one shop must leave the other shop's sale in place.
        EXPECT_EQ(SaleLocalRecords(reopened).getAllSales(u"shop2"_s).size(), 1);
        reopened.store()->openedBox(u"sales"_s)->clear();
    }
}

TEST_F(TypedStoresTest, AnUnreadableSaleIsLeftOutOfTheListAndIsNoneForASingleRead)
{
    SaleLocalRecords(*m_service).saveSale(u"shop1"_s, storedSaleOf(u"shop1"_s, u"s1"_s, 5000));
    SaleLocalRecords(*m_service).saveSale(u"shop1"_s, storedSaleOf(u"shop1"_s, u"s3"_s, 7000));
    // A readable map whose line is no line: its quantity is text.
    QVariantMap damaged = storedSaleOf(u"shop1"_s, u"s2"_s, 6000).toMap();
    // Starts from a good line and changes only the quantity, from the number 2 to the text "2", so
    // that alone makes the sale unreadable.
    QVariantMap badLine = damaged.value(u"items"_s).toList().at(0).toMap();
    badLine.insert(u"quantity"_s, u"2"_s);
    damaged.insert(u"items"_s, QVariantList{badLine});
    m_service->store()->openedBox(u"sales"_s)->put(u"shop1_s2"_s, damaged);
    // The key's id wins over an entry's own.
    QVariantMap misnamed = storedSaleOf(u"shop1"_s, u"other"_s, 1).toMap();
    m_service->store()->openedBox(u"sales"_s)->put(u"shop1_s4"_s, misnamed);

    closeService();
    LocalStorageService &reopened = openService();
    const QList<Sale> sales = SaleLocalRecords(reopened).getAllSales(u"shop1"_s);
    // Four entries were stored for the shop and s2 is left out; the misnamed sale still counts,
    // since a wrong id inside the entry does not make it unreadable.
    ASSERT_EQ(sales.size(), 3);
    EXPECT_EQ(sales.at(0).id, u"s1"_s);
    EXPECT_EQ(sales.at(1).id, u"s3"_s);
    EXPECT_EQ(sales.at(1).totalInPrimaryCurrency, 7000);
    EXPECT_EQ(sales.at(2).id, u"s4"_s);
    EXPECT_FALSE(SaleLocalRecords(reopened).getSale(u"shop1"_s, u"s2"_s).has_value());
    EXPECT_EQ(SaleLocalRecords(reopened).getSale(u"shop1"_s, u"s4"_s)->id, u"s4"_s);
    // An id that was never stored gives the same empty result as an unreadable entry.
    EXPECT_FALSE(SaleLocalRecords(reopened).getSale(u"shop1"_s, u"s9"_s).has_value());

    // A sale without an id has no key to be stored under.
    Sale unnamed = storedSaleOf(u"shop1"_s, u"x"_s, 1);
    unnamed.id.reset();
    EXPECT_THROW(SaleLocalRecords(reopened).saveSale(u"shop1"_s, unnamed), AppError);
}

// The expected ids and totals are gathered while the entries are built, in the order of the keys,
// so any mix-up between parts read apart would show as a shifted or swapped element.
TEST_F(TypedStoresTest, ALongSaleListingReadOnSeveralThreadsKeepsTheOrderTheKeysIdsAndLeavesOutTheUnreadable)
{
    // Enough sales for the listing to read them on several threads.
    constexpr int kSales = 3000;
    QMap<QString, QVariant> entries;
    QStringList expectedIds;
    QList<double> expectedTotals;
    for (int i = 0; i < kSales; ++i) {
        // Padded to four digits, so that the order of the texts is the order of the numbers: 7
        // becomes s0007. Without padding, s10 would sort before s2.
        const QString id = u"s%1"_s.arg(i, 4, 10, QChar(u'0'));
        // Five sales (5, 705, 1405, 2105 and 2805) carry a wrong id inside, while the id expected
        // for them is the key's. The total is i + 1, different for each sale, so a record placed
        // under another's id is noticed.
        QVariantMap stored = storedSaleOf(u"shop1"_s, i % 700 == 5 ? u"misnamed"_s : id, i + 1).toMap();
        // Six sales (7, 507 and so on up to 2507) get an unreadable line and are not expected
        // back, which leaves 2994. None of them is also a misnamed one.
        if (i % 500 == 7) {
            QVariantMap badLine = stored.value(u"items"_s).toList().at(0).toMap();
            badLine.insert(u"quantity"_s, u"2"_s);
            stored.insert(u"items"_s, QVariantList{badLine});
        } else {
            expectedIds.append(id);
            expectedTotals.append(i + 1);
        }
        entries.insert(u"shop1_"_s + id, stored);
    }
    // Other shops' sales on both sides of the shop's keys.
    entries.insert(u"shop0_s1"_s, storedSaleOf(u"shop0"_s, u"s1"_s, 1).toMap());
    entries.insert(u"shop10_s1"_s, storedSaleOf(u"shop10"_s, u"s1"_s, 1).toMap());
    m_service->store()->openedBox(u"sales"_s)->putAll(entries);
    closeService();

    const QList<Sale> listed = SaleLocalRecords(openService()).getAllSales(u"shop1"_s);
    QStringList ids;
    QList<double> totals;
    for (const Sale &sale : listed) {
        // A missing id becomes empty text, so it fails the comparison below without dereferencing
        // an empty optional.
        ids.append(sale.id.value_or(QString()));
        totals.append(sale.totalInPrimaryCurrency);
    }
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(totals, expectedTotals);
}

} // namespace
} // namespace norvale::test
