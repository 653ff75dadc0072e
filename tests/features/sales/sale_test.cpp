/*
 * Checks how a Sale is read from stored maps, written back and copied. Data comes in through
 * fromMap, fromFirestore or forController and goes out through toMap, the local form, or
 * toFirestore, the cloud form, and the tests compare keys and values on both sides. storedSale
 * gives the smallest map the reader accepts, fullSale a sale with its optional fields filled, and
 * expectSameSale compares two sales field by field. The tests share only constants and these
 * helpers, so they can run in any order.
 */
#include "features/sales/domain/sale.h"

#include "../pos/cart_line_fields.h"
#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/document_snapshot.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "features/sales/domain/payment_entry.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// A quarter of a second past the whole second, so a default time that lost its fraction would not
// compare equal.
const Timestamp kNow(1'765'000'000, 250'000'000);
// A valid QVariant that holds null, unlike QVariant(), which is invalid; the reader can meet both.
const QVariant kNull = QVariant::fromValue(nullptr);

QSet<QString> keysOf(const QVariantMap &map)
{
    const QStringList keys = map.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

// The cost is half the price, so a price of 3000 gives 1500. The picture is there to show which of
// the two stored forms keeps it.
CartItem line(const QString &productId, double quantity, double price)
{
    CartItem item;
    item.productId = productId;
    item.name = u"منتج "_s + productId;
    item.imageUrl = u"https://img.example/"_s + productId + u".jpg"_s;
    item.quantity = quantity;
    item.pricesIqd = {{u"retail"_s, price}};
    item.costInPrimaryCurrency = price / 2;
    return item;
}

// The figures agree with each other: 1.5 × 3000 is 4500, and 2 × 5000 less 10 percent is 9000,
// together 13500. Cash 4000 and card 3000 make the 7000 paid, and the credit entry is the 6500
// due. Keep them in step when changing a line.
Sale fullSale()
{
    Sale s;
    s.id = u"inv-7a"_s;
    s.shopId = u"shop1"_s;
    s.employeeId = u"u-cashier"_s;
    CartItem discounted = line(u"p2"_s, 2, 5000);
    FakeClock clock(kNow);
    discounted.appliedDiscount = Discount::percentage(false, u"عرض"_s, std::nullopt, u"shop1"_s, 10, clock);
    discounted.variantId = u"v1"_s;
    discounted.variantDisplayName = u"أحمر"_s;
    s.items = {line(u"p1"_s, 1.5, 3000), discounted};
    // Whole microseconds on purpose: the local text has six decimals, so finer digits would be
    // lost in a round trip.
    s.createdAt = Timestamp(1'765'432'100, 123'456'000);
    s.clientId = u"c1"_s;
    s.paymentMethods = {PaymentEntry::cash(4000).toMap(), PaymentEntry::card(3000, u"IQD"_s, u"1234").toMap(),
                        PaymentEntry::credit(6500).toMap()};
    s.finalTotalAmount = 13500;
    s.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, 1480.5}, {u"timestamp"_s, u"2025-12-11T05:48:20.123Z"_s}};
    s.totalInPrimaryCurrency = 13500;
    s.paidInPrimaryCurrency = 7000;
    s.dueInPrimaryCurrency = 6500;
    // The half here, like those in the rate and the discount data, would expose a reader or writer
    // that rounds to whole numbers.
    s.costInPrimaryCurrency = 7250.5;
    s.refundedInPrimaryCurrency = 250;
    s.hasReturns = true;
    s.returnedItemQuantities = {{u"p1"_s, 1}};
    s.cashDrawerSessionId = u"sess-3"_s;
    s.consumedCostLayers = {QVariantMap{{u"productId"_s, u"p1"_s}, {u"totalCost"_s, 2250.5}}};
    s.cartLevelDiscountInPrimaryCurrency = 500;
    s.cartLevelDiscountMeta = QVariantMap{{u"id"_s, u"disc_1"_s}, {u"value"_s, 500.5}};
    s.itemLevelDiscountInPrimaryCurrency = 1000;
    s.saleType = u"online"_s;
    s.customerInfo = QVariantMap{{u"name"_s, u"زينب"_s}, {u"phone"_s, u"07701234567"_s}};
    s.cashierName = u"علي"_s;
    s.oldDebtPaidInPrimaryCurrency = 2000;
    return s;
}

// A sale as an older version stored it: only what the reader requires, plus `extra`.
QVariantMap storedSale(const QVariantMap &extra)
{
    QVariantMap map{{u"shopId"_s, u"shop1"_s}, {u"employeeId"_s, u"u1"_s}, {u"items"_s, QVariantList{}},
                    {u"createdAt"_s, u"2024-05-01T07:00:00.000Z"_s}};
    // Keys in `extra` replace the ones above, so a case can also override a required field such as
    // createdAt.
    map.insert(extra);
    return map;
}

// The fields are listed by hand, so a new field of Sale must be added here or the round-trip and
// copy tests won't notice its loss.
void expectSameSale(const Sale &a, const Sale &b)
{
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.shopId, b.shopId);
    EXPECT_EQ(a.employeeId, b.employeeId);
    // Fatal, because the loop indexes both lists. It leaves only this helper; the calling test
    // goes on, though it is marked as failed.
    ASSERT_EQ(a.items.size(), b.items.size());
    for (qsizetype i = 0; i < a.items.size(); ++i) {
        SCOPED_TRACE(i);
        expectSameLine(a.items.at(i), b.items.at(i));
    }
    EXPECT_EQ(a.createdAt, b.createdAt);
    EXPECT_EQ(a.clientId, b.clientId);
    EXPECT_EQ(a.paymentMethods, b.paymentMethods);
    EXPECT_EQ(a.transactionCurrency, b.transactionCurrency);
    EXPECT_EQ(a.finalTotalAmount, b.finalTotalAmount);
    EXPECT_EQ(a.exchangeRateUsed, b.exchangeRateUsed);
    EXPECT_EQ(a.totalInPrimaryCurrency, b.totalInPrimaryCurrency);
    EXPECT_EQ(a.paidInPrimaryCurrency, b.paidInPrimaryCurrency);
    EXPECT_EQ(a.dueInPrimaryCurrency, b.dueInPrimaryCurrency);
    EXPECT_EQ(a.costInPrimaryCurrency, b.costInPrimaryCurrency);
    EXPECT_EQ(a.refundedInPrimaryCurrency, b.refundedInPrimaryCurrency);
    EXPECT_EQ(a.hasReturns, b.hasReturns);
    EXPECT_EQ(a.returnedItemQuantities, b.returnedItemQuantities);
    EXPECT_EQ(a.cashDrawerSessionId, b.cashDrawerSessionId);
    EXPECT_EQ(a.consumedCostLayers, b.consumedCostLayers);
    EXPECT_EQ(a.cartLevelDiscountInPrimaryCurrency, b.cartLevelDiscountInPrimaryCurrency);
    EXPECT_EQ(a.cartLevelDiscountMeta, b.cartLevelDiscountMeta);
    EXPECT_EQ(a.itemLevelDiscountInPrimaryCurrency, b.itemLevelDiscountInPrimaryCurrency);
    EXPECT_EQ(a.saleType, b.saleType);
    EXPECT_EQ(a.customerInfo, b.customerInfo);
    EXPECT_EQ(a.cashierName, b.cashierName);
    EXPECT_EQ(a.oldDebtPaidInPrimaryCurrency, b.oldDebtPaidInPrimaryCurrency);
}

// The local form writes these keys for every sale, with null where an optional value is missing.
// cashierName and oldDebtPaidInPrimaryCurrency aren't among them, as they are written only when
// set.
const QSet<QString> kLocalKeys{
    u"id"_s, u"shopId"_s, u"employeeId"_s, u"items"_s, u"createdAt"_s, u"clientId"_s, u"paymentMethods"_s,
    u"transactionCurrency"_s, u"finalTotalAmount"_s, u"exchangeRateUsed"_s, u"totalInPrimaryCurrency"_s,
    u"paidInPrimaryCurrency"_s, u"dueInPrimaryCurrency"_s, u"costInPrimaryCurrency"_s,
    u"refundedInPrimaryCurrency"_s, u"hasReturns"_s, u"returnedItemQuantities"_s, u"cashDrawerSessionId"_s,
    u"consumedCostLayers"_s, u"cartLevelDiscountInPrimaryCurrency"_s, u"cartLevelDiscountMeta"_s,
    u"itemLevelDiscountInPrimaryCurrency"_s, u"saleType"_s, u"customerInfo"_s};

// The cloud form leaves missing optional values out, except exchangeRateUsed, which is written as
// null. There is no id, because the document's path carries it.
const QSet<QString> kBareCloudKeys{
    u"shopId"_s, u"employeeId"_s, u"items"_s, u"createdAt"_s, u"paymentMethods"_s, u"transactionCurrency"_s,
    u"finalTotalAmount"_s, u"exchangeRateUsed"_s, u"totalInPrimaryCurrency"_s, u"paidInPrimaryCurrency"_s,
    u"dueInPrimaryCurrency"_s, u"costInPrimaryCurrency"_s, u"refundedInPrimaryCurrency"_s, u"hasReturns"_s,
    u"returnedItemQuantities"_s, u"consumedCostLayers"_s, u"saleType"_s};

// A stored money value of 0 or of a wrong type counts as missing, and the reader goes on to the
// next older key; the first usable number wins.
TEST(SaleTest, OlderSalesReadTheirMoneyThroughTheLegacyKeys)
{
    struct Case {
        const char *name;
        QVariantMap stored;
        double total;
        double paid;
        double due;
        double cost;
        double refunded;
    };
    // A line as older sales stored it. In the case that uses two of them, the first costs 2 × 1500
    // with its costPrice of 0 passed over, the second has no quantity and counts once at 700, and
    // the plain text entry is skipped: 3700 in all.
    auto oldLine = [](QVariantMap costs) {
        QVariantMap map{{u"productId"_s, u"p"_s}, {u"name"_s, u"n"_s}, {u"selectedPriceTier"_s, u"retail"_s},
                        {u"selectedCurrency"_s, u"IQD"_s}};
        map.insert(costs);
        return QVariant(map);
    };
    // Where no due is stored it is total minus paid, 5000 - 3000 = 2000 in the first case. With
    // 6000 paid on 5000 the result stays 0 and not -1000, while a stored due of 3000 is kept even
    // though the difference would be 4000.
    const Case cases[] = {
        {"older total and paid, no due", {{u"totalAmount"_s, 5000}, {u"amountPaid"_s, 3000}}, 5000, 3000, 2000, 0, 0},
        {"a stored total of 0 falls to the last legacy key",
         {{u"totalInPrimaryCurrency"_s, 0}, {u"finalTotalAmount"_s, 7000}}, 7000, 0, 7000, 0, 0},
        {"paid in full: due 0", {{u"totalInPrimaryCurrency"_s, 5000}, {u"paidInPrimaryCurrency"_s, 5000},
                                 {u"dueInPrimaryCurrency"_s, 0}}, 5000, 5000, 0, 0, 0},
        {"overpaid: due 0, never negative", {{u"totalInPrimaryCurrency"_s, 5000}, {u"paidInPrimaryCurrency"_s, 6000},
                                             {u"dueInPrimaryCurrency"_s, 0}}, 5000, 6000, 0, 0, 0},
        {"the legacy keys in their order", {{u"totalIqd"_s, 900}, {u"total"_s, 800}, {u"amountPaidIqd"_s, 100},
                                            {u"paid"_s, 50}, {u"amountDue"_s, 700}, {u"due"_s, 1}}, 900, 100, 700, 0, 0},
        {"a 0 legacy value is passed over", {{u"totalIqd"_s, 0}, {u"totalAmount"_s, 0}, {u"total"_s, 1200}},
         1200, 0, 1200, 0, 0},
        {"money as text is no number", {{u"totalInPrimaryCurrency"_s, u"5000"_s}, {u"total"_s, 4000},
                                        {u"amountPaid"_s, u"4000"_s}}, 4000, 0, 4000, 0, 0},
        {"a stored due wins over total minus paid",
         {{u"totalInPrimaryCurrency"_s, 5000}, {u"paidInPrimaryCurrency"_s, 1000}, {u"dueInPrimaryCurrency"_s, 3000}},
         5000, 1000, 3000, 0, 0},
        {"cost and refund under older keys", {{u"totalCostPrice"_s, 2500.5}, {u"totalRefunded"_s, 300},
                                              {u"refunded"_s, 9}}, 0, 0, 0, 2500.5, 300},
        {"cost from the lines of an old sale",
         {{u"items"_s, QVariantList{oldLine({{u"quantity"_s, 2}, {u"costPrice"_s, 0}, {u"cost"_s, 1500}}),
                                    oldLine({{u"costPriceIqd"_s, 700}}), u"junk"_s}}}, 0, 0, 0, 3700, 0},
        {"a stored cost wins over the lines", {{u"costInPrimaryCurrency"_s, 10},
                                               {u"items"_s, QVariantList{oldLine({{u"costPrice"_s, 1500}})}}},
         0, 0, 0, 10, 0},
        {"every key 0 or absent", {{u"totalInPrimaryCurrency"_s, 0}, {u"total"_s, u"abc"_s}}, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No clock is passed, since storedSale supplies a creation time.
        const Sale sale = Sale::fromMap(storedSale(c.stored));
        EXPECT_DOUBLE_EQ(sale.totalInPrimaryCurrency, c.total);
        EXPECT_DOUBLE_EQ(sale.paidInPrimaryCurrency, c.paid);
        EXPECT_DOUBLE_EQ(sale.dueInPrimaryCurrency, c.due);
        EXPECT_DOUBLE_EQ(sale.costInPrimaryCurrency, c.cost);
        EXPECT_DOUBLE_EQ(sale.refundedInPrimaryCurrency, c.refunded);
    }
}

// The counterpart of the refusals in the next test: here odd or missing values are tolerated and
// replaced by defaults.
TEST(SaleTest, TheReaderFillsDefaultsAndReadsOnlyWhatItKnows)
{
    FakeClock clock(kNow);
    // Mixes keys the reader doesn't know, a fractional quantity, a payment entry that is no map,
    // and an amount stored as text.
    QVariantMap stored = storedSale({{u"returnIds"_s, QVariantList{u"r1"_s}}, {u"updatedAt"_s, 5},
                                     {u"returnedItemQuantities"_s, QVariantMap{{u"p1"_s, 2.9}}},
                                     {u"paymentMethods"_s, QVariantList{5, QVariantMap{{u"type"_s, u"cash"_s}}}},
                                     {u"finalTotalAmount"_s, u"7000"_s}});
    // Without a stored time the reader takes the clock's, which makes the result predictable.
    stored.remove(u"createdAt"_s);
    const Sale sale = Sale::fromMap(stored, clock);
    EXPECT_FALSE(sale.id.has_value());
    EXPECT_EQ(sale.createdAt, kNow);
    EXPECT_EQ(sale.transactionCurrency, u"IQD"_s);
    EXPECT_EQ(sale.saleType, u"local"_s);
    EXPECT_FALSE(sale.hasReturns);
    // The fraction is cut off, not rounded: 2.9 becomes 2.
    EXPECT_EQ(sale.returnedItemQuantities, (QMap<QString, int>{{u"p1"_s, 2}}));
    const QList<QVariantMap> cashOnly{QVariantMap{{u"type"_s, u"cash"_s}}};
    // The number 5 in the stored list is dropped, and the entry next to it survives.
    EXPECT_EQ(sale.paymentMethods, cashOnly);
    EXPECT_TRUE(sale.consumedCostLayers.isEmpty());
    // Fails if any one of these optional fields was given a value.
    EXPECT_FALSE(sale.exchangeRateUsed || sale.cartLevelDiscountMeta || sale.customerInfo || sale.clientId
                 || sale.cashDrawerSessionId || sale.cashierName);
    // Text is not converted to a number, so "7000" reads as 0.
    EXPECT_EQ(sale.finalTotalAmount, 0);
    // Absent discounts read as 0, not as none, so the cloud form then carries both.
    EXPECT_EQ(sale.cartLevelDiscountInPrimaryCurrency, 0);
    EXPECT_EQ(sale.itemLevelDiscountInPrimaryCurrency, 0);
    const QVariantMap cloud = sale.toFirestore();
    EXPECT_EQ(cloud.value(u"cartLevelDiscountInPrimaryCurrency"_s), 0.0);
    EXPECT_EQ(cloud.value(u"itemLevelDiscountInPrimaryCurrency"_s), 0.0);
    // Unknown keys are not carried along: reading a map and writing it again drops them.
    EXPECT_FALSE(cloud.contains(u"returnIds"_s));

    // A damaged time reads as now too.
    EXPECT_EQ(Sale::fromMap(storedSale({{u"createdAt"_s, QVariantMap{{u"seconds"_s, u"x"_s}}}}), clock).createdAt, kNow);
}

// Structure is checked strictly where money is not: a wrong type in one of these fields throws,
// while an amount stored as text just reads as missing.
TEST(SaleTest, AMapThatIsNoSaleIsRefused)
{
    // Starts from a line that can be read and spoils only its quantity, so the refusal can have no
    // other cause.
    QVariantMap brokenLine = line(u"p1"_s, 1, 100).toMap();
    brokenLine.insert(u"quantity"_s, u"1"_s);
    struct Case {
        const char *name;
        QString key;
        QVariant value;  // invalid: the key removed
    };
    const Case cases[] = {
        {"no shop", u"shopId"_s, {}},
        {"numeric employee", u"employeeId"_s, 5},
        {"no lines", u"items"_s, {}},
        {"lines not a list", u"items"_s, u"none"_s},
        {"a line that can't be read", u"items"_s, QVariantList{brokenLine}},
        {"a returned quantity as text", u"returnedItemQuantities"_s, QVariantMap{{u"p1"_s, u"1"_s}}},
        {"a numeric client", u"clientId"_s, 12},
        {"a flag as text", u"hasReturns"_s, u"true"_s},
        {"payments not a list", u"paymentMethods"_s, u"cash"_s},
        {"a rate that is no map", u"exchangeRateUsed"_s, 1500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes one key of a map that is otherwise accepted.
        QVariantMap bad = storedSale({});
        if (c.value.isValid())
            bad.insert(c.key, c.value);
        else
            bad.remove(c.key);
        EXPECT_THROW(Sale::fromMap(bad), FormatError);
    }
}

// Compares whole key sets, so both a lost key and an unexpected extra one fail.
TEST(SaleTest, TheFormsHoldExactlyTheirKeys)
{
    const Sale bare = Sale::fromMap(storedSale({}));
    Sale built = bare;
    // Reading has set both discounts to 0. They are cleared here to get a sale without them, as
    // the two bare key sets assume.
    built.cartLevelDiscountInPrimaryCurrency.reset();
    built.itemLevelDiscountInPrimaryCurrency.reset();
    const QVariantMap local = built.toMap();
    EXPECT_EQ(keysOf(local), kLocalKeys);
    // In the local form a missing value shows as null under its key.
    for (const QString &key : {u"id"_s, u"clientId"_s, u"exchangeRateUsed"_s, u"cashDrawerSessionId"_s,
                               u"cartLevelDiscountInPrimaryCurrency"_s, u"cartLevelDiscountMeta"_s,
                               u"itemLevelDiscountInPrimaryCurrency"_s, u"customerInfo"_s})
        EXPECT_TRUE(local.value(key).isNull()) << key.toStdString();
    const QVariantMap cloud = built.toFirestore();
    EXPECT_EQ(keysOf(cloud), kBareCloudKeys);
    EXPECT_TRUE(cloud.value(u"exchangeRateUsed"_s).isNull());

    const Sale full = fullSale();
    // Only two keys are added for a full sale, as the local form already holds the others as
    // nulls.
    QSet<QString> fullLocal = kLocalKeys;
    fullLocal.insert(u"cashierName"_s);
    fullLocal.insert(u"oldDebtPaidInPrimaryCurrency"_s);
    EXPECT_EQ(keysOf(full.toMap()), fullLocal);
    QSet<QString> fullCloud = kBareCloudKeys;
    // In the cloud form each of these keys appears only because fullSale has a value for it.
    for (const QString &key : {u"clientId"_s, u"cashDrawerSessionId"_s, u"cartLevelDiscountInPrimaryCurrency"_s,
                               u"cartLevelDiscountMeta"_s, u"itemLevelDiscountInPrimaryCurrency"_s,
                               u"customerInfo"_s, u"cashierName"_s, u"oldDebtPaidInPrimaryCurrency"_s})
        fullCloud.insert(key);
    EXPECT_EQ(keysOf(full.toFirestore()), fullCloud);

    // The cloud form never holds the id nor a line's picture; the local form holds both.
    EXPECT_EQ(full.toMap().value(u"id"_s), u"inv-7a"_s);
    // The lines made by line() all have a picture, so its absence here comes from the cloud form.
    for (const QVariant &l : full.toFirestore().value(u"items"_s).toList())
        EXPECT_FALSE(l.toMap().contains(u"imageUrl"_s));
    for (const QVariant &l : full.toMap().value(u"items"_s).toList())
        EXPECT_TRUE(l.toMap().value(u"imageUrl"_s).toString().startsWith(u"https://"_s));
}

// Uses the full sale for values and a bare one for missing values, since the reader treats the two
// differently.
TEST(SaleTest, TheLocalFormRoundTripsEveryFieldToTheMicrosecond)
{
    const Sale full = fullSale();
    expectSameSale(Sale::fromMap(full.toMap()), full);
    // 123'456'000 nanoseconds are written as .123456, and the text is always in UTC.
    EXPECT_EQ(full.toMap().value(u"createdAt"_s), u"2025-12-11T05:48:20.123456Z"_s);

    // A bare sale reads back with 0 for its two discounts; everything else is equal.
    Sale bare = Sale::fromMap(storedSale({}));
    bare.cartLevelDiscountInPrimaryCurrency.reset();
    bare.itemLevelDiscountInPrimaryCurrency.reset();
    // The cleared discounts are stored as null and read back as 0, so they are checked on their
    // own first and then cleared again; otherwise expectSameSale would report a difference.
    Sale back = Sale::fromMap(bare.toMap());
    EXPECT_EQ(back.cartLevelDiscountInPrimaryCurrency, 0);
    EXPECT_EQ(back.itemLevelDiscountInPrimaryCurrency, 0);
    back.cartLevelDiscountInPrimaryCurrency.reset();
    back.itemLevelDiscountInPrimaryCurrency.reset();
    expectSameSale(back, bare);
}

// Goes through a real embedded store, so the values must also survive its own encoding.
TEST(SaleTest, ASaleStoredInTheCloudReadsBackEqualUnderItsDocumentId)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Declared after the folder, so the cloud is closed before the folder is deleted.
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s)}};
    CloudDatabase &db = cloud.trustedDatabase();
    // The last segment equals fullSale's id; the stored data has no id, so the sale read back can
    // only take it from here.
    const CloudPath path = CloudPath::parse(u"shops/shop1/sales/inv-7a");

    const Sale full = fullSale();
    norvale::waitFor(db.set(path, full.toFirestore()));
    const DocumentSnapshot document = norvale::waitFor(db.get(path));
    ASSERT_TRUE(document.exists());
    EXPECT_FALSE(document.data()->contains(u"id"_s));
    // The pictures are the one expected difference, as the cloud form leaves them out.
    Sale expected = full;
    for (CartItem &item : expected.items)
        item.imageUrl.reset();
    expectSameSale(Sale::fromFirestore(document), expected);

    // A document that doesn't exist is still returned as a snapshot; turning that into a sale must
    // throw instead of giving an empty one.
    const DocumentSnapshot missing = norvale::waitFor(db.get(CloudPath::parse(u"shops/shop1/sales/gone")));
    EXPECT_THROW(Sale::fromFirestore(missing), FormatError);
}

// The suite runs under several machine zones (see CMakeLists.txt): none of these answers moves.
TEST(SaleTest, TheLocalTimeIsUtcTextAndZonelessTextReadsAsIraqTime)
{
    // Text without a zone is read as UTC+3, so 12:30 becomes 09:30Z, and an offset of -05:00 turns
    // 12:30 into 17:30Z. A plain integer counts as milliseconds since 1970, and digits below the
    // microsecond are cut: 123'456'789 nanoseconds become .123456.
    const std::pair<QVariant, QString> rows[] = {
        {u"2026-12-15T12:30:00.123456"_s, u"2026-12-15T09:30:00.123456Z"_s},  // older data: Iraq time
        {u"2026-12-15T12:30:00.123456Z"_s, u"2026-12-15T12:30:00.123456Z"_s},
        {u"2026-12-15T12:30:00-05:00"_s, u"2026-12-15T17:30:00.000000Z"_s},
        {qint64{1'765'432'100'123}, u"2025-12-11T05:48:20.123000Z"_s},
        {QVariant::fromValue(Timestamp(1'765'432'100, 123'456'789)), u"2025-12-11T05:48:20.123456Z"_s},
        {QVariantMap{{u"@type"_s, u"Timestamp"_s}, {u"value"_s, u"2026-01-01T00:00:00Z"_s}},
         u"2026-01-01T00:00:00.000000Z"_s},
    };
    for (const auto &[stored, instant] : rows) {
        SCOPED_TRACE(stored.toString().toStdString());
        const Sale sale = Sale::fromMap(storedSale({{u"createdAt"_s, stored}}));
        EXPECT_EQ(sale.toMap().value(u"createdAt"_s), instant);
    }
    // createdAtDate answers in Iraq time: 22:30 UTC plus three hours is 01:30 on the next day, so
    // the calendar date changes as well.
    const Sale late = Sale::fromMap(storedSale({{u"createdAt"_s, u"2026-12-15T22:30:00Z"_s}}));
    EXPECT_EQ(late.createdAtDate().date(), QDate(2026, 12, 16));
    EXPECT_EQ(late.createdAtDate().time(), QTime(1, 30));

    // Completion's local date-time becomes the same instant whatever the machine's zone.
    const QDateTime moment(QDate(2026, 3, 8), QTime(6, 59, 59, 999), QTimeZone(-18000));
    SaleInput input;
    input.shopId = u"shop1"_s;
    // Changes the zone and not the instant, so the expected text is the same on every machine.
    input.createdAt = moment.toLocalTime();
    EXPECT_EQ(Sale::forController(input).toMap().value(u"createdAt"_s), u"2026-03-08T11:59:59.999000Z"_s);
}

// Card numbers are cut in all the ways a sale can be made or stored: on completion, on reading,
// and on writing either form.
TEST(SaleTest, CompletionBuildsACounterSaleAndCardNumbersKeepOnlyTheirLastFourDigits)
{
    SaleInput input;
    input.shopId = u"shop1"_s;
    input.employeeId = u"u1"_s;
    input.items = {line(u"p1"_s, 2, 1000)};
    input.createdAt = QDateTime(QDate(2026, 12, 15), QTime(9, 30), Qt::UTC);
    input.paymentMethods = {{{u"type"_s, u"card"_s}, {u"amount"_s, 2000}, {u"cardNumber"_s, u"4111 1111 1111 1234"_s}}};
    input.totalInPrimaryCurrency = 2000;
    input.finalTotalAmount = 2000;
    input.paidInPrimaryCurrency = 2000;
    input.cashierName = u"علي"_s;
    const Sale sale = Sale::forController(input);
    // A sale built here has no id yet; whoever stores it has to give it one.
    EXPECT_FALSE(sale.id.has_value());
    EXPECT_EQ(sale.transactionCurrency, u"IQD"_s);
    EXPECT_EQ(sale.saleType, u"local"_s);
    EXPECT_EQ(sale.refundedInPrimaryCurrency, 0);
    EXPECT_FALSE(sale.hasReturns);
    EXPECT_TRUE(sale.returnedItemQuantities.isEmpty());
    EXPECT_FALSE(sale.cashDrawerSessionId || sale.customerInfo);
    EXPECT_EQ(sale.createdAt, Timestamp::fromIso(u"2026-12-15T09:30:00Z"));
    EXPECT_EQ(sale.paymentMethods.at(0).value(u"cardNumber"_s), u"1234"_s);
    // Cutting the number leaves the entry's other values as they were.
    EXPECT_EQ(sale.paymentMethods.at(0).value(u"amount"_s), 2000);

    // A sale stored before the cut, in either form, reads back cut and is written back cut.
    const QVariantList wholeNumber{QVariantMap{{u"type"_s, u"card"_s}, {u"cardNumber"_s, u"5500-0000-0000-0004"_s}}};
    const Sale old = Sale::fromMap(storedSale({{u"paymentMethods"_s, wholeNumber}}));
    EXPECT_EQ(old.paymentMethods.at(0).value(u"cardNumber"_s), u"0004"_s);
    Sale handBuilt = old;
    // Assigning the field directly bypasses the cut made on reading, so the whole number is back
    // in memory and only the writers can shorten it.
    handBuilt.paymentMethods = {wholeNumber.at(0).toMap()};
    for (const QVariantMap &form : {handBuilt.toMap(), handBuilt.toFirestore()})
        EXPECT_EQ(form.value(u"paymentMethods"_s).toList().at(0).toMap().value(u"cardNumber"_s), u"0004"_s);
}

TEST(SaleTest, ThePaymentMethodIsTheFirstEntrysMethodElseItsType)
{
    // Has neither a type nor a method.
    const QVariantMap noKind{{u"amount"_s, 100}};
    // An entry's method wins over its type, so type "cash" with method "card" answers "card". Only
    // the first entry is looked at: the last row gives none although a cash entry follows.
    const std::pair<QList<QVariantMap>, std::optional<QString>> rows[] = {
        {{}, std::nullopt},
        {{PaymentEntry::cash(5000).toMap()}, u"cash"_s},
        {{PaymentEntry::card(5000, u"IQD"_s, u"1234").toMap(), PaymentEntry::cash(1).toMap()}, u"card"_s},
        {{PaymentEntry::credit(5000).toMap()}, u"credit"_s},
        {{PaymentEntry::online(u"zainCash"_s, 5000, u"IQD"_s).toMap()}, u"zainCash"_s},
        {{{{u"type"_s, u"cash"_s}, {u"method"_s, u"card"_s}}}, u"card"_s},
        {{noKind, PaymentEntry::cash(1).toMap()}, std::nullopt},
    };
    for (const auto &[entries, method] : rows) {
        Sale sale;
        sale.paymentMethods = entries;
        EXPECT_EQ(sale.paymentMethod(), method) << method.value_or(u"<none>"_s).toStdString();
    }
}

TEST(SaleTest, GetDoubleTakesNumbersOfAnyKindOnly)
{
    // The fallback of -1 occurs in no row as a real value, so it shows that the input was refused.
    // Text with digits and booleans are refused even though QVariant could convert both.
    // 7'000'000'000 doesn't fit in 32 bits, and 2.5f is exact in binary, so plain equality works.
    const std::pair<QVariant, double> rows[] = {
        {QVariant(5), 5},          {QVariant(qint64{7'000'000'000}), 7e9}, {QVariant(2.5), 2.5},
        {QVariant(u"12"_s), -1},   {QVariant(true), -1},                  {kNull, -1},
        {QVariant(), -1},          {QVariant(QVariantMap{}), -1},         {QVariant(2.5f), 2.5},
    };
    for (const auto &[value, expected] : rows)
        EXPECT_EQ(Sale::getDouble(value, -1), expected) << value.typeName();
    // Without an explicit fallback the answer is 0.
    EXPECT_EQ(Sale::getDouble(QVariant(u"x"_s)), 0);
}

TEST(SaleTest, InvoiceNumberAndCopyWith)
{
    Sale sale = fullSale();
    // The invoice number is the id in capitals: "inv-7a" gives "INV-7A".
    EXPECT_EQ(sale.invoiceNumber(), u"INV-7A"_s);
    sale.id.reset();
    EXPECT_EQ(sale.invoiceNumber(), u"N/A"_s);

    const Sale full = fullSale();
    // An empty set of changes must leave every field as it was.
    expectSameSale(full.copyWith({}), full);
    // Shows that copyWith can fill a field that was empty, not just replace a value.
    Sale noSession = full;
    noSession.cashDrawerSessionId.reset();
    EXPECT_EQ(noSession.copyWith({.cashDrawerSessionId = u"s9"_s}).cashDrawerSessionId, u"s9"_s);

    // An empty list and false are given values and must be applied; treating them as "not given"
    // would keep the old lines and the old flag.
    const Sale changed = full.copyWith({.id = u"x"_s,
                                        .items = QList<CartItem>{},
                                        .totalInPrimaryCurrency = 1,
                                        .dueInPrimaryCurrency = 2,
                                        .costInPrimaryCurrency = 3,
                                        .refundedInPrimaryCurrency = 4,
                                        .hasReturns = false,
                                        .cashDrawerSessionId = u"s2"_s});
    EXPECT_EQ(changed.id, u"x"_s);
    EXPECT_TRUE(changed.items.isEmpty());
    EXPECT_EQ(changed.totalInPrimaryCurrency, 1);
    EXPECT_EQ(changed.dueInPrimaryCurrency, 2);
    EXPECT_EQ(changed.costInPrimaryCurrency, 3);
    EXPECT_EQ(changed.refundedInPrimaryCurrency, 4);
    EXPECT_FALSE(changed.hasReturns);
    EXPECT_EQ(changed.cashDrawerSessionId, u"s2"_s);
    // Puts the changed fields back to the original's values, so the comparison below proves that
    // copyWith left all the others alone.
    Sale rest = changed;
    rest.id = full.id;
    rest.items = full.items;
    rest.totalInPrimaryCurrency = full.totalInPrimaryCurrency;
    rest.dueInPrimaryCurrency = full.dueInPrimaryCurrency;
    rest.costInPrimaryCurrency = full.costInPrimaryCurrency;
    rest.refundedInPrimaryCurrency = full.refundedInPrimaryCurrency;
    rest.hasReturns = full.hasReturns;
    rest.cashDrawerSessionId = full.cashDrawerSessionId;
    expectSameSale(rest, full);
}

} // namespace
} // namespace norvale::test
