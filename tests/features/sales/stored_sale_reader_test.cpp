/*
 * Checks that reading a sale straight from its stored bytes gives what decoding those bytes to a
 * map and calling Sale::fromMap gives, in values and in error text alike. A rich sale map is built
 * once, bent into a variant per case, written to a box, and its encoded bytes are taken back after
 * the box is reopened. Both readers then work on the same bytes, and their outcomes are compared
 * as maps or as messages. A second test covers which id the sale ends up with, and stored values
 * that are not maps at all.
 */
#include "features/sales/data/stored_sale_reader.h"

#include "core/base/app_error.h"
#include "core/storage/box_store.h"
#include "core/storage/timestamp_adapter.h"
#include "features/sales/domain/payment_entry.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {


// Gives each line the same prices and cost, so lines differ only in product, name and quantity.
// USD has no wholesale price while IQD has one, which makes the two price maps differ in size.
CartItem lineOf(const QString &productId, double quantity)
{
    CartItem line;
    line.productId = productId;
    line.name = u"منتج "_s + productId;
    line.quantity = quantity;
    line.pricesIqd = {{u"retail"_s, 2500.0}, {u"wholesale"_s, 2250.0}};
    line.pricesUsd = {{u"retail"_s, 1.75}};
    line.costInPrimaryCurrency = 1800;
    line.unit = u"piece"_s;
    return line;
}

// The totals agree with the lines: 3 + 2 + 1 units at a cost of 1800 make 10,800, the cost layer
// for three p1 is 5400, and cash 10,000 plus card 5,000 make the 15,000 paid. Keep them in step
// when changing a line.
QVariantMap richSale()
{
    Sale sale;
    sale.id = u"s-1"_s;
    sale.shopId = u"shop1"_s;
    sale.employeeId = u"cashier"_s;
    CartItem discounted = lineOf(u"p2"_s, 2);
    discounted.appliedDiscount = Discount::percentage(false, u"عرض"_s, std::nullopt, u"shop1"_s, 10);
    // Taken from the discount just built, so the line's discount id and the discount it carries
    // cannot disagree.
    discounted.discountId = discounted.appliedDiscount->id;
    CartItem bundle = lineOf(u"b1"_s, 1);
    bundle.isComposite = true;
    bundle.compositeComponents = QList<CompositeComponent>{{u"p1"_s, 2, u"مكون"_s, 900.0, std::nullopt}};
    sale.items = {lineOf(u"p1"_s, 3), discounted, bundle};
    // Ends in 456 microseconds, so a reader that cut times to milliseconds could be told from one
    // that did not.
    sale.createdAt = Timestamp::fromMicros(1'765'000'000'123'456LL);
    sale.clientId = u"c-9"_s;
    sale.paymentMethods = {PaymentEntry::cash(10'000).toMap(), PaymentEntry::card(5'000, u"IQD"_s, u"4111111111111234").toMap()};
    sale.finalTotalAmount = 15'000;
    sale.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, 1500.0}};
    sale.totalInPrimaryCurrency = 15'000;
    sale.paidInPrimaryCurrency = 15'000;
    sale.costInPrimaryCurrency = 10'800;
    sale.returnedItemQuantities = {{u"p1"_s, 1}};
    sale.consumedCostLayers = {QVariantMap{{u"productId"_s, u"p1"_s}, {u"totalCost"_s, 5400.0}}};
    sale.cashierName = u"علي"_s;
    return sale.toMap();
}

// Takes the map by value, so a case can edit its copy freely while the shared rich sale stays as
// it was for the others.
QVariantMap withChange(QVariantMap map, const std::function<void(QVariantMap &)> &change)
{
    change(map);
    return map;
}

QVariantList linesOf(const QVariantMap &sale)
{
    return sale.value(u"items"_s).toList();
}

// A legacy sale: money under the older keys, its cost only on its lines.
QVariantMap legacySale()
{
    QVariantMap map = richSale();
    for (const QString &key : {u"totalInPrimaryCurrency"_s, u"paidInPrimaryCurrency"_s, u"dueInPrimaryCurrency"_s,
                               u"costInPrimaryCurrency"_s, u"refundedInPrimaryCurrency"_s})
        map.remove(key);
    map.insert(u"totalIqd"_s, 20'000);
    // A fraction beside the whole numbers around it, so older money keys are read from both
    // doubles and integers.
    map.insert(u"amountPaid"_s, 12'000.5);
    map.insert(u"totalRefunded"_s, 300);
    QVariantList lines;
    // Each of the three lines gets its cost under a different key: the first 100 under costPrice,
    // the second 200 under cost, the third 300 under costPriceIqd.
    const QStringList costKeys{u"costPrice"_s, u"cost"_s, u"costPriceIqd"_s};
    int n = 0;
    for (QVariant line : linesOf(map)) {
        QVariantMap l = line.toMap();
        l.insert(costKeys[n % 3], 100.0 * (n + 1));
        if (n == 1)
            l.insert(u"costPrice"_s, 0);  // 0 gives way to the next key
        lines.append(l);
        ++n;
    }
    map.insert(u"items"_s, lines);
    return map;
}

// The bytes the box keeps for `value`, as a box opened again hands them out.
QByteArray storedBytes(BoxStore &store, const QVariant &value, std::shared_ptr<Box> &box)
{
    // One store serves all the cases of a test, so the adapter is registered on the first call
    // only.
    if (!store.isAdapterRegistered(TimestampAdapter::kTypeId))
        store.registerAdapter(std::make_shared<TimestampAdapter>());
    box = store.openBox(u"sales"_s);
    // The key is the same on every call, so each value replaces the last and the box holds one
    // record, the one forEachStored hands over below.
    box->put(u"k"_s, value);
    // The handle is dropped before the store closes the box, so that the next open starts afresh
    // instead of going on with the instance that was just written to. The reopened box goes back
    // through the reference because callers decode the bytes with it.
    box.reset();
    store.closeBox(u"sales"_s);
    box = store.openBox(u"sales"_s);
    QByteArray bytes;
    box->forEachStored([&bytes](const QString &, const QVariant &, const QByteArray &encoded) { bytes = encoded; });
    return bytes;
}

// Holds either a sale or an error: on success the error is empty, on refusal the sale is nullopt.
struct Outcome {
    std::optional<QVariantMap> sale;  // the sale's local form
    QString error;
};

Outcome outcomeOf(const std::function<Sale()> &read)
{
    // Only FormatError counts as a refusal to compare. Anything else thrown passes through and
    // fails the test.
    try {
        return {read().toMap(), QString()};
    } catch (const FormatError &e) {
        return {std::nullopt, QString::fromUtf8(e.what())};
    }
}

} // namespace

// The sale read from its bytes is the sale fromMap reads from the decoded map, and a sale fromMap
// refuses is refused with the same error: field readers must never read money differently.
TEST(StoredRecordReadersTest, ASaleReadFromItsBytesIsTheSaleItsDecodedMapReads)
{
    const QVariantMap rich = richSale();
    // No expected result is listed, since it is worked out from fromMap for each case. A new case
    // needs only a name and a map.
    const struct {
        const char *name;
        QVariantMap stored;
    } cases[] = {
        {"a sale of three lines with a discount, a bundle and a card", rich},
        {"money and cost under older keys", legacySale()},
        {"lines that are not maps passed over", withChange(rich, [](QVariantMap &m) {
             QVariantList lines = linesOf(m);
             // The stray text lands between the first and second line and the list goes at the
             // end, so real lines sit at 0, 2 and 3 and skipping is tried both midway and last.
             lines.insert(1, u"not a line"_s);
             lines.append(QVariantList{1, 2});
             m.insert(u"items"_s, lines);
         })},
        {"no lines", withChange(rich, [](QVariantMap &m) { m.insert(u"items"_s, QVariantList()); })},
        {"no time", withChange(rich, [](QVariantMap &m) { m.remove(u"createdAt"_s); })},
        {"a line without its product", withChange(rich, [](QVariantMap &m) {
             QVariantList lines = linesOf(m);
             QVariantMap second = lines.at(1).toMap();
             second.remove(u"productId"_s);
             lines[1] = second;
             m.insert(u"items"_s, lines);
         })},
        {"a line and the shop both damaged: the shop's error first", withChange(rich, [](QVariantMap &m) {
             QVariantList lines = linesOf(m);
             QVariantMap first = lines.at(0).toMap();
             // Sorted by key, items comes before shopId, so a reader going in that order meets the
             // bad line first and has to hold its error back until the shop has been checked.
             first.insert(u"quantity"_s, u"three"_s);
             lines[0] = first;
             m.insert(u"items"_s, lines);
             m.insert(u"shopId"_s, 5);
         })},
        {"a damaged line and a damaged flag", withChange(rich, [](QVariantMap &m) {
             QVariantList lines = linesOf(m);
             QVariantMap first = lines.at(0).toMap();
             first.insert(u"pricesIqd"_s, QVariantMap{{u"retail"_s, u"غالي"_s}});
             lines[0] = first;
             m.insert(u"items"_s, lines);
             // The reverse of the shop case: hasReturns sorts ahead of items. Comparing the
             // messages pins which of the two faults is reported.
             m.insert(u"hasReturns"_s, u"yes"_s);
         })},
        {"lines that are no list", withChange(rich, [](QVariantMap &m) { m.insert(u"items"_s, u"three lines"_s); })},
        {"lines absent", withChange(rich, [](QVariantMap &m) { m.remove(u"items"_s); })},
        // Price maps are read straight into their prices when every price is a number, else as the
        // map reads.
        {"prices as whole numbers, and no prices at all", withChange(rich, [](QVariantMap &m) {
             QVariantList lines = linesOf(m);
             QVariantMap first = lines.at(0).toMap();
             first.insert(u"pricesIqd"_s, QVariantMap{{u"retail"_s, 2500}, {u"vip"_s, -3}});
             first.insert(u"pricesUsd"_s, QVariantMap());
             lines[0] = first;
             QVariantMap second = lines.at(1).toMap();
             second.insert(u"pricesIqd"_s, QVariant::fromValue(nullptr));
             second.remove(u"pricesUsd"_s);
             lines[1] = second;
             m.insert(u"items"_s, lines);
         })},
        {"a price that is text", withChange(rich, [](QVariantMap &m) {
             QVariantList lines = linesOf(m);
             QVariantMap third = lines.at(2).toMap();
             // Keys of a QVariantMap are sorted, so the good retail price comes before the text
             // one, and the fault shows up only after a price has already been read.
             third.insert(u"pricesUsd"_s, QVariantMap{{u"retail"_s, 1.75}, {u"vip"_s, u"1.5"_s}});
             lines[2] = third;
             m.insert(u"items"_s, lines);
         })},
        {"a price that is null", withChange(rich, [](QVariantMap &m) {
             QVariantList lines = linesOf(m);
             QVariantMap first = lines.at(0).toMap();
             first.insert(u"pricesIqd"_s, QVariantMap{{u"retail"_s, QVariant::fromValue(nullptr)}});
             lines[0] = first;
             m.insert(u"items"_s, lines);
         })},
        {"prices that are no map", withChange(rich, [](QVariantMap &m) {
             QVariantList lines = linesOf(m);
             QVariantMap first = lines.at(0).toMap();
             first.insert(u"pricesUsd"_s, QVariantList{1.75});
             lines[0] = first;
             m.insert(u"items"_s, lines);
         })},
        {"a line with names it does not read, one of them long", withChange(rich, [](QVariantMap &m) {
             QVariantList lines = linesOf(m);
             QVariantMap first = lines.at(0).toMap();
             first.insert(u"note"_s, u"ملاحظة"_s);
             // The unread value is itself a map, so it must be stepped over whole for the fields
             // after it to be found.
             first.insert(u"aNameLongerThanAnyFieldOfALineOrOfASaleEver"_s, QVariantMap{{u"x"_s, 1}});
             lines[0] = first;
             m.insert(u"items"_s, lines);
             m.insert(u"note"_s, QVariantList{u"x"_s});
         })},
        {"a card number kept whole by an older version", withChange(rich, [](QVariantMap &m) {
             QVariantList entries = m.value(u"paymentMethods"_s).toList();
             QVariantMap card = entries.at(1).toMap();
             // Puts all sixteen digits into the stored map directly, past PaymentEntry::card, so
             // both readers face the raw number.
             card.insert(u"cardNumber"_s, u"4111111111111234"_s);
             entries[1] = card;
             m.insert(u"paymentMethods"_s, entries);
         })},
    };
    const FakeClock kClock;
    test::TempDir dir;
    BoxStore store(dir.path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Box> box;
        const QByteArray bytes = storedBytes(store, c.stored, box);
        const Outcome expected = outcomeOf([&] {
            QVariantMap map = box->decodeStored(bytes).toMap();
            // fromMap takes the id from the map, while readSale gets it as an argument, so the
            // same id is put in here to make the two comparable.
            map.insert(u"id"_s, u"given"_s);
            return Sale::fromMap(map, kClock);
        });
        const Outcome read = outcomeOf([&] {
            std::optional<Sale> sale = stored_records::readSale(*box, bytes, u"given"_s, kClock);
            // An empty result means the bytes were not taken for a sale, which no case here
            // expects. As a logic_error it escapes outcomeOf and is not mistaken for a refusal.
            if (!sale)
                throw std::logic_error("not read");
            return *sale;
        });
        EXPECT_EQ(read.error, expected.error);
        // Has to stop the test on a mismatch, because the sale is dereferenced right after.
        ASSERT_EQ(read.sale.has_value(), expected.sale.has_value());
        if (expected.sale) {
            EXPECT_EQ(*read.sale, *expected.sale);
        }
    }
}

// With no id given, only a stored text id is used. A number such as 42 or a null leaves the sale
// without an id, yet the sale is still read.
TEST(StoredRecordReadersTest, ASaleTakesTheGivenIdElseItsStoredTextIdAndNoMapIsNoSale)
{
    const FakeClock kClock;
    test::TempDir dir;
    BoxStore store(dir.path());
    std::shared_ptr<Box> box;
    const QVariantMap rich = richSale();
    const struct {
        const char *name;
        QVariant storedId;
        std::optional<QString> given;
        std::optional<QString> expected;
    } cases[] = {
        {"the given id wins", u"s-1"_s, u"key-id"_s, u"key-id"_s},
        {"the stored text id without one given", u"s-1"_s, std::nullopt, u"s-1"_s},
        {"a stored id that is no text is none", 42, std::nullopt, std::nullopt},
        {"a stored null id is none", QVariant::fromValue(nullptr), std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = storedBytes(store, withChange(rich, [&](QVariantMap &m) { m.insert(u"id"_s, c.storedId); }), box);
        const std::optional<Sale> sale = stored_records::readSale(*box, bytes, c.given, kClock);
        ASSERT_TRUE(sale);
        EXPECT_EQ(sale->id, c.expected);
    }
    // A list, a text and a number each give nullopt, not an exception, even though an id is given.
    for (const QVariant &notAMap : {QVariant(QVariantList{1, 2}), QVariant(u"text"_s), QVariant(7)}) {
        const QByteArray bytes = storedBytes(store, notAMap, box);
        EXPECT_FALSE(stored_records::readSale(*box, bytes, u"x"_s, kClock));
    }
}
