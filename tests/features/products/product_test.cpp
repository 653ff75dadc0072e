/*
 * Pins down how a product is read from a stored map and written back. Two readers are held to the
 * same results: `Product::fromMap`, which takes the whole map, and `ProductFieldReader`, which
 * takes one field at a time and then finishes. One table of rows feeds both, so a new reading rule
 * added there is checked on each path. Further tests cover which keys the written map holds, the
 * sharing of equal price lists in memory, full round trips under several time zones, and the small
 * getters.
 */
#include "features/products/domain/product.h"
#include "features/products/domain/product_field_reader.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"
#include "zone_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The one moment at which the tests read, fixed so that times filled in from the clock can be
// compared exactly.
const Timestamp kReadAt = Timestamp::fromMillis(1'765'000'000'000);

// Each read gets a fresh clock standing at `kReadAt`, so a missing `createdAt` or `updatedAt`
// comes out equal to it.
Product read(const QVariantMap &map, const std::optional<QString> &id = std::nullopt)
{
    const FakeClock clock(kReadAt);
    return Product::fromMap(map, id, clock);
}

TEST(ProductTest, AMapWithOnlyANameTakesEveryDefault)
{
    const Product p = read({{u"name"_s, u"شاي"_s}});
    EXPECT_EQ(p.name, u"شاي"_s);
    EXPECT_FALSE(p.id.has_value());
    EXPECT_EQ(p.shopId, QString());
    EXPECT_EQ(p.alertBeforeDays, 30);
    EXPECT_EQ(p.stock, 0);
    EXPECT_TRUE(p.showInOnlineStore);
    for (bool flag : {p.enableExpiryAlerts, p.useFEFO, p.hasUnitConversion, p.hasVariants, p.trackSerial, p.isOnSale,
                      p.onlineOnlyDiscount, p.isDeleted})
        EXPECT_FALSE(flag);
    EXPECT_TRUE(p.pricesIqd.isEmpty());
    EXPECT_TRUE(p.pricesUsd.isEmpty());
    EXPECT_TRUE(p.imageUrls.isEmpty());
    EXPECT_TRUE(p.alternateNumbers.isEmpty());
    EXPECT_TRUE(p.fitment.isEmpty());
    EXPECT_EQ(p.createdAt, kReadAt);
    EXPECT_EQ(p.updatedAt, kReadAt);

    // A missing name and a null name both give the placeholder text rather than an error.
    EXPECT_EQ(read({}).name, u"منتج بدون اسم"_s);
    EXPECT_EQ(read({{u"name"_s, QVariant::fromValue(nullptr)}}).name, u"منتج بدون اسم"_s);
}

// One stored map and what reading it must give. The same rows serve the whole-map reader and the
// field-by-field reader, so `check` may look only at the product and not at how it was read.
struct ReaderRow {
    const char *what;
    QVariantMap map;
    std::function<void(const Product &)> check;  // null: the read must fail
};

// Each row sets only the fields it is about and leaves the others to their defaults. Leniency
// differs by field: a number is accepted as text for `shopId` and `category` but refused for
// `barcode`, and a value that isn't a map gives an empty `pricesIqd` but makes `profitMargins`
// fail.
QList<ReaderRow> readerRows()
{
    // A map standing for a time that the server would fill in. It holds no time of its own, so the
    // reader falls back to its clock.
    const QVariantMap serverMarker{{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
    return {
        {"text under pricesIqd is an empty map", {{u"pricesIqd"_s, u"5000"_s}},
         [](const Product &p) { EXPECT_TRUE(p.pricesIqd.isEmpty()); }},
        {"a null tier reads 0", {{u"pricesIqd"_s, QVariantMap{{u"retail"_s, QVariant::fromValue(nullptr)}, {u"vip"_s, 900}}}},
         [](const Product &p) { EXPECT_EQ(p.pricesIqd, (PriceMap{{u"retail"_s, 0.0}, {u"vip"_s, 900.0}})); }},
        {"a text tier fails", {{u"pricesIqd"_s, QVariantMap{{u"retail"_s, u"5000"_s}}}}, nullptr},
        {"stock 12.7 reads 12", {{u"stock"_s, 12.7}}, [](const Product &p) { EXPECT_EQ(p.stock, 12); }},
        {"stock -3.9 truncates toward zero", {{u"stock"_s, -3.9}}, [](const Product &p) { EXPECT_EQ(p.stock, -3); }},
        {"text stock fails", {{u"stock"_s, u"12"_s}}, nullptr},
        {"a number barcode fails", {{u"barcode"_s, 123}}, nullptr},
        {"a barcode stored in Arabic-Indic digits reads in Latin ones",
         {{u"barcode"_s, u"\u0666\u0662\u0668\u0661-\u06F0\u06F9 A"_s}},
         [](const Product &p) { EXPECT_EQ(p.barcode, u"6281-09 A"_s); }},
        {"a text flag fails", {{u"isDeleted"_s, u"true"_s}}, nullptr},
        {"image urls must all be texts", {{u"imageUrls"_s, QVariantList{u"a"_s, 1}}}, nullptr},
        {"numeric shopId and category read as text", {{u"shopId"_s, 42}, {u"category"_s, 7.5}},
         [](const Product &p) {
             EXPECT_EQ(p.shopId, u"42"_s);
             EXPECT_EQ(p.category, u"7.5"_s);
         }},
        {"fitment keeps names and numbers, drops empty texts",
         {{u"fitment"_s, QVariantList{u"Corolla 2010"_s, u""_s, 2015}}},
         [](const Product &p) { EXPECT_EQ(p.fitment, (QStringList{u"Corolla 2010"_s, u"2015"_s})); }},
        {"a single-text fitment is empty", {{u"fitment"_s, u"Corolla"_s}},
         [](const Product &p) { EXPECT_TRUE(p.fitment.isEmpty()); }},
        {"the server-time marker reads as the reading moment", {{u"createdAt"_s, serverMarker}},
         [](const Product &p) { EXPECT_EQ(p.createdAt, kReadAt); }},
        {"an integer time is milliseconds since the epoch", {{u"createdAt"_s, qint64{1'700'000'000'123}}},
         [](const Product &p) { EXPECT_EQ(p.createdAt, Timestamp::fromMillis(1'700'000'000'123)); }},
        {"seconds and nanoseconds", {{u"updatedAt"_s, QVariantMap{{u"_seconds"_s, 1'700'000'000}, {u"_nanoseconds"_s, 5000}}}},
         [](const Product &p) { EXPECT_EQ(p.updatedAt, Timestamp(1'700'000'000, 5000)); }},
        {"an unreadable expiry is none", {{u"expiryDate"_s, u"01/03/2026"_s}},
         [](const Product &p) { EXPECT_FALSE(p.expiryDate.has_value()); }},
        {"margins null read 0", {{u"profitMargins"_s, QVariantMap{{u"retail"_s, QVariant::fromValue(nullptr)}}}},
         [](const Product &p) { EXPECT_EQ(p.profitMargins, (PriceMap{{u"retail"_s, 0.0}})); }},
        {"margins that are not a map fail", {{u"profitMargins"_s, 0.25}}, nullptr},
        {"the in-memory fields are read", {{u"action"_s, u"update"_s}, {u"existingProductId"_s, u"p9"_s}, {u"existingStock"_s, 4.0}},
         [](const Product &p) {
             EXPECT_EQ(p.action, u"update"_s);
             EXPECT_EQ(p.existingProductId, u"p9"_s);
             // Stored as the double 4.0 and read as the whole number 4.
             EXPECT_EQ(p.existingStock, 4);
         }},
        {"the id argument wins over the map's", {{u"id"_s, u"from-map"_s}},
         [](const Product &p) { EXPECT_EQ(p.id, u"from-map"_s); }},
    };
}

TEST(ProductTest, ReaderTable)
{
    for (const ReaderRow &row : readerRows()) {
        SCOPED_TRACE(row.what);
        // An empty `check` can't be called, so failing rows must leave the loop here.
        if (!row.check) {
            EXPECT_THROW(read(row.map), FormatError);
            continue;
        }
        row.check(read(row.map));
    }
    // The table passes no id argument, so its id row sees the map's own value. Here both are
    // present and the argument wins.
    EXPECT_EQ(read({{u"id"_s, u"from-map"_s}}, u"given"_s).id, u"given"_s);
    EXPECT_THROW(Product::fromMap(QVariant(u"not a map"_s)), FormatError);
}

TEST(ProductTest, TheMapFormWritesOnlyWhatItsRulesSay)
{
    Product p = read({{u"name"_s, u"زيت"_s}});
    // These four are given values on purpose: the map must leave them out even when set, so their
    // absence below can't be explained by their being empty.
    p.id = u"p1"_s;
    p.action = u"update"_s;
    p.existingProductId = u"p0"_s;
    p.existingStock = 3;
    // Five empty texts that fall under two rules: an empty `barcode` or `description` is dropped
    // from the map, while an empty `categoryId`, `brandId` or `lastPurchaseCurrency` is written.
    p.barcode = QString();
    p.categoryId = QString();
    p.brandId = QString();
    p.lastPurchaseCurrency = QString();
    p.description = QString();

    const QVariantMap map = p.toFirestore();
    // Besides the fields set above, the list names optional ones that were never set and two empty
    // lists. `alternateNumbers` and `fitment` vanish when empty, whereas `imageUrls` and the two
    // price maps are written even then, as the last loop checks.
    for (const char16_t *absent : {u"id", u"action", u"existingProductId", u"existingStock", u"barcode", u"description",
                                   u"expiryDate", u"conversionFactor", u"profitMargins", u"alternateNumbers", u"fitment",
                                   u"lowStockThreshold", u"discountPercentage", u"saleStartDate"})
        EXPECT_FALSE(map.contains(QString::fromUtf16(absent))) << QString::fromUtf16(absent).toStdString();
    // Empty but present: written as empty texts.
    EXPECT_EQ(map.value(u"categoryId"_s), QVariant(QString()));
    EXPECT_EQ(map.value(u"brandId"_s), QVariant(QString()));
    EXPECT_EQ(map.value(u"lastPurchaseCurrency"_s), QVariant(QString()));
    // A product without a cost still says so.
    ASSERT_TRUE(map.contains(u"costPriceInPrimaryCurrency"_s));
    // The key must hold an explicit null. Looking at the value alone wouldn't show a missing key,
    // hence the `contains` check before it.
    EXPECT_EQ(map.value(u"costPriceInPrimaryCurrency"_s).typeId(), QMetaType::Nullptr);
    for (const char16_t *always : {u"name", u"enableExpiryAlerts", u"alertBeforeDays", u"useFEFO", u"hasUnitConversion",
                                   u"imageUrls", u"pricesIqd", u"pricesUsd", u"hasVariants", u"trackSerial", u"shopId",
                                   u"createdAt", u"updatedAt", u"stock", u"showInOnlineStore", u"isOnSale",
                                   u"onlineOnlyDiscount", u"isDeleted"})
        EXPECT_TRUE(map.contains(QString::fromUtf16(always))) << QString::fromUtf16(always).toStdString();
}

// The stored map's fields one by one, their names as UTF-8 bytes, as a reader of the stored bytes
// gives them.
Product readFieldByField(const QVariantMap &map, const std::optional<QString> &id = std::nullopt)
{
    const FakeClock clock(kReadAt);
    ProductFieldReader reader;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // The reader is given only a view of the bytes, so the array needs a name to stay alive
        // through the call.
        const QByteArray name = it.key().toUtf8();
        reader.field(QByteArrayView(name), it.value());
    }
    // The id and the clock come in only at the end, once every field has been handed over.
    return reader.finish(id, clock);
}

TEST(ProductTest, TheFieldReaderReadsWhatTheMapReaderReads)
{
    for (const ReaderRow &row : readerRows()) {
        SCOPED_TRACE(row.what);
        if (row.check) {
            // Compares the whole product, so a field that the row's own `check` doesn't look at
            // still has to match.
            EXPECT_TRUE(readFieldByField(row.map) == read(row.map));
            row.check(readFieldByField(row.map));
            continue;
        }
        // The same refusal, word for word.
        QString mapError;
        // Both texts start empty and are filled only by a caught `FormatError`. If neither reader
        // threw, they would be equal, which is why the field reader's text must also be non-empty.
        QString fieldError;
        try {
            read(row.map);
        } catch (const FormatError &e) {
            mapError = QString::fromUtf8(e.what());
        }
        try {
            readFieldByField(row.map);
        } catch (const FormatError &e) {
            fieldError = QString::fromUtf8(e.what());
        }
        EXPECT_FALSE(fieldError.isEmpty());
        EXPECT_EQ(fieldError, mapError);
    }
    Product full = read({{u"name"_s, u"فلتر زيت"_s}}, u"p1"_s);
    full.pricesIqd = {{u"retail"_s, 15000.0}};
    full.expiryDate = Timestamp(1'800'000'000, 5);
    full.alternateNumbers = {u"X-1"_s};
    full.isOnSale = true;
    const QVariantMap stored = full.toFirestore();
    // The written map carries no id, so both readers are given it as an argument.
    EXPECT_TRUE(readFieldByField(stored, u"p1"_s) == read(stored, u"p1"_s));
    // Names that are no field of a product are passed over.
    QVariantMap extra = stored;
    extra.insert(u"someoneElsesField"_s, u"x"_s);
    EXPECT_TRUE(readFieldByField(extra, u"p1"_s) == read(stored, u"p1"_s));
}

// Two products read with price lists: whether their lists are one shared copy, and each still
// reads its own values.
struct SharedPricesRow {
    const char *what;
    QVariantMap first;
    QVariantMap second;
    bool shared;
};

TEST(ProductTest, EqualPriceListsAreReadIntoOneSharedCopy)
{
    const QVariantMap retail{{u"retail"_s, 2500.0}, {u"wholesale"_s, 2250.0}};
    // Sharing needs the same tiers with the same values. Minus zero equals zero under `==` but
    // differs in its sign, so sharing those two lists would change what the second product reads.
    // A null tier is turned into 0 first and can therefore share with a list that holds 0.
    const std::vector<SharedPricesRow> rows{
        {"equal lists", retail, retail, true},
        {"another price", retail, {{u"retail"_s, 2750.0}, {u"wholesale"_s, 2250.0}}, false},
        {"another tier", retail, {{u"retail"_s, 2500.0}, {u"vip"_s, 2250.0}}, false},
        {"one tier fewer", retail, {{u"retail"_s, 2500.0}}, false},
        {"zero and minus zero", {{u"retail"_s, 0.0}}, {{u"retail"_s, -0.0}}, false},
        {"a null tier reads 0 like a 0", {{u"retail"_s, 0.0}}, {{u"retail"_s, QVariant()}}, true},
    };
    for (const SharedPricesRow &row : rows) {
        SCOPED_TRACE(row.what);
        // Both readers must share copies, so every row runs once through each.
        for (const bool byField : {false, true}) {
            SCOPED_TRACE(byField ? "field by field" : "whole map");
            // Puts the same list under all three price fields, so one row checks the sharing of
            // each of them.
            const auto productWith = [byField](const QVariantMap &prices) {
                const QVariantMap map{{u"name"_s, u"شاي"_s}, {u"pricesIqd"_s, prices}, {u"pricesUsd"_s, prices},
                                      {u"profitMargins"_s, prices}};
                return byField ? readFieldByField(map) : read(map);
            };
            const Product a = productWith(row.first);
            Product b = productWith(row.second);
            EXPECT_EQ(a.pricesIqd.isSharedWith(b.pricesIqd), row.shared);
            EXPECT_EQ(a.pricesUsd.isSharedWith(b.pricesUsd), row.shared);
            EXPECT_EQ(a.profitMargins->isSharedWith(*b.profitMargins), row.shared);
            for (auto it = row.second.cbegin(); it != row.second.cend(); ++it) {
                // A null tier is expected as plain 0, with no minus sign.
                const double expected = it.value().isNull() ? 0.0 : it.value().toDouble();
                // The sign is checked separately because the equality check below would accept 0.0
                // in place of -0.0.
                EXPECT_EQ(std::signbit(b.pricesIqd.value(it.key())), std::signbit(expected)) << it.key().toStdString();
                EXPECT_EQ(b.pricesIqd.value(it.key()), expected) << it.key().toStdString();
            }
            EXPECT_EQ(b.pricesIqd.size(), row.second.size());
            // A change of one product's list leaves the other's alone.
            b.pricesIqd.insert(u"retail"_s, 99.0);
            EXPECT_EQ(a.pricesIqd.value(u"retail"_s), row.first.value(u"retail"_s).toDouble());
        }
    }
    // A catalogue's round prices (multiples of 250) read in turn: each list read again shares
    // the copy read first, however many lists come between.
    for (const bool byField : {false, true}) {
        SCOPED_TRACE(byField ? "field by field" : "whole map");
        // The retail price repeats every 40 indexes: 0 gives 2500, 39 gives 2500 + 39 * 250 =
        // 12250, and 41 gives 2750 again, just as 1 did.
        const auto productAt = [byField](int i) {
            const QVariantMap map{{u"name"_s, u"شاي"_s},
                                  {u"pricesIqd"_s, QVariantMap{{u"retail"_s, 2500.0 + (i % 40) * 250},
                                                               {u"wholesale"_s, 2250.0}}}};
            return byField ? readFieldByField(map) : read(map);
        };
        // Keeps the first 40 products, and with them their price lists, alive while the second
        // pass looks for copies to share.
        std::vector<Product> first;
        for (int i = 0; i < 40; ++i)
            first.push_back(productAt(i));
        int shared = 0;
        for (int i = 40; i < 80; ++i) {
            const Product again = productAt(i);
            // The values must match in each case, whether or not the copy was shared. Sharing may
            // be missed, but a wrong price may not.
            EXPECT_EQ(again.pricesIqd, first[i % 40].pricesIqd);
            shared += again.pricesIqd.isSharedWith(first[i % 40].pricesIqd) ? 1 : 0;
        }
        // The lists share slots now and then; most are found again.
        EXPECT_GE(shared, 30);
    }
}

// Gives nearly every field a value that isn't its default, so one lost on writing or reading shows
// up as an inequality. A new product field should be set here too.
TEST(ProductTest, AFullProductRoundTripsThroughItsMapInEveryZone)
{
    Product p = read({{u"name"_s, u"فلتر زيت"_s}}, u"p1"_s);
    p.description = u"وصف"_s;
    p.categoryId = u"c1"_s;
    p.category = u"قطع"_s;
    p.barcode = u"2001234567893"_s;
    p.unit = u"قطعة"_s;
    // The fraction is 123456 microseconds, so a form that kept only milliseconds would return
    // 123000 and fail the comparison. The 1000 and 999000 nanoseconds further down test the same
    // at one microsecond and just under a millisecond.
    p.expiryDate = Timestamp(1'800'000'000, 123'456'000);
    p.location = u"رف 2"_s;
    p.batchNumber = u"B7"_s;
    p.enableExpiryAlerts = true;
    p.alertBeforeDays = 10;
    p.useFEFO = true;
    p.brandId = u"b1"_s;
    p.brand = u"تويوتا"_s;
    p.model = u"X"_s;
    p.material = u"steel"_s;
    p.purchaseUnit = u"box"_s;
    p.saleUnit = u"piece"_s;
    p.conversionFactor = 12;
    p.hasUnitConversion = true;
    p.imageUrls = {u"local://s/p1/0.jpg"_s};
    p.pricesIqd = {{u"retail"_s, 5000}, {u"cost"_s, 3000}};
    p.pricesUsd = {{u"retail"_s, 3.5}};
    p.costPriceInPrimaryCurrency = 3000;
    p.lastPurchaseCurrency = u"USD"_s;
    p.lastUnitCostInPurchaseCurrency = 2;
    p.profitMargins = PriceMap{{u"retail"_s, 0.6}};
    p.trackSerial = true;
    p.defaultWarrantyMonths = 6;
    p.shopId = u"shop1"_s;
    p.createdAt = Timestamp(1'700'000'000, 1000);
    p.updatedAt = Timestamp(1'700'000'100, 999'000);
    p.stock = 7;
    p.lowStockThreshold = 2;
    p.isOnSale = true;
    p.discountPercentage = 10;
    p.discountReason = u"عيد"_s;
    p.saleStartDate = Timestamp(1'700'000'000, 0);
    p.saleEndDate = Timestamp(1'700'900'000, 0);
    p.notes = u"ملاحظة"_s;
    p.partNumber = u"PN-1"_s;
    p.alternateNumbers = {u"ALT-1"_s, u"ALT-2"_s};
    p.fitment = {u"Corolla"_s};

    for (const char *zone : kZones) {
        SCOPED_TRACE(zone);
        // Created before the product is written and read, so both directions run under this zone.
        // Times must come back unchanged in each.
        const ZoneGuard guard(zone);
        EXPECT_EQ(read(p.toFirestore(), p.id), p);
        // No id is passed on this path and the map holds none, so the `p1` in the product can come
        // only from the last part of the document's path.
        const DocumentSnapshot doc(CloudPath::parse(u"shops/shop1/products/p1"), p.toFirestore());
        EXPECT_EQ(Product::fromFirestore(doc), p);
    }
    // A snapshot without data stands for a document that isn't there. That is refused with a
    // `CloudError`, unlike the `FormatError` for a map with bad contents.
    EXPECT_THROW(Product::fromFirestore(DocumentSnapshot(CloudPath::parse(u"shops/shop1/products/p2"), std::nullopt)),
                 CloudError);
}

TEST(ProductTest, GettersAndTheControllerConstructor)
{
    Product p = read({{u"name"_s, u"x"_s}});
    // An empty part number is left out of the list instead of adding a blank entry. Once it is
    // set, it comes before the alternates.
    p.partNumber = QString();
    p.alternateNumbers = {u"A1"_s};
    EXPECT_EQ(p.allPartNumbers(), QStringList{u"A1"_s});
    p.partNumber = u"P0"_s;
    EXPECT_EQ(p.allPartNumbers(), (QStringList{u"P0"_s, u"A1"_s}));
    // With no retail tier in the map the getter gives 0 rather than failing.
    EXPECT_EQ(p.retailPriceIqd(), 0);
    p.pricesIqd = {{u"retail"_s, 2500}};
    EXPECT_EQ(p.retailPriceIqd(), 2500);
    EXPECT_FALSE(p.expiryDateTime().has_value());
    EXPECT_EQ(p.createdAtDateTime(), kReadAt.toDateTime());

    // Fills in just a handful of inputs, so the checks below also show which defaults the
    // constructor supplies by itself.
    Product::ControllerInput in;
    in.name = u"قهوة"_s;
    in.shopId = u"shop1"_s;
    in.costPriceInPrimaryCurrency = 1000;
    in.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    in.updatedAt = in.createdAt;
    in.stock = 4;
    const Product made = Product::forController(in);
    EXPECT_FALSE(made.id.has_value());
    EXPECT_EQ(made.costPriceInPrimaryCurrency, 1000);
    // The input is a `QDateTime` and the product keeps a `Timestamp`; both must name the same
    // moment to the millisecond.
    EXPECT_EQ(made.createdAt, Timestamp::fromMillis(1'700'000'000'000));
    EXPECT_EQ(made.alertBeforeDays, 30);
    EXPECT_TRUE(made.showInOnlineStore);
    EXPECT_FALSE(made.hasVariants || made.enableExpiryAlerts || made.useFEFO || made.isDeleted);
    // Optional fields that weren't given stay unset, which differs from holding an empty text or
    // an empty map.
    EXPECT_FALSE(made.brandId || made.location || made.profitMargins || made.notes);
}

} // namespace
} // namespace norvale::test
