// The return record's stored forms, its reader of older shapes, and its validation rules.

#include "features/returns/domain/return_transaction.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/document_snapshot.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Goes through CartItem::toMap instead of writing the map by hand, so a line has the same shape
// that CartItem writes. The price lands under "retail" in the dinar prices, and the id is repeated
// in the name.
QVariantMap goodLine(const QString &productId, double quantity, double price)
{
    CartItem item;
    item.productId = productId;
    item.name = u"منتج "_s + productId;
    item.quantity = quantity;
    item.pricesIqd = {{u"retail"_s, price}};
    return item.toMap();
}

// One stored map and the checks on the record read from it. Each check looks just at the fields
// its case is about, and std::function lets one of them capture the test's clock.
struct ReadCase {
    const char *name;
    QVariantMap stored;
    std::function<void(const ReturnTransaction &)> check;
};

TEST(ReturnTransactionTest, ReadsEveryStoredShapeWithItsDefaults)
{
    // A fixed time makes the default for a missing createdAt comparable: the record must carry
    // exactly clock.now().
    const FakeClock clock(Timestamp(1'700'000'000, 0));
    const ReadCase cases[] = {
        {"the older dinar key alone", {{u"refundAmountIqd"_s, 5000}},
         [](const ReturnTransaction &r) {
             // The single old key fills both amounts with 5000, and the currency comes out as
             // dinars although the map names none.
             EXPECT_DOUBLE_EQ(r.refundAmountInPrimaryCurrency, 5000);
             EXPECT_DOUBLE_EQ(r.originalRefundAmount, 5000);
             EXPECT_EQ(r.transactionCurrencyOfRefund, u"IQD"_s);
         }},
        {"the older dollar key without a currency", {{u"refundAmountUsd"_s, 10}},
         [](const ReturnTransaction &r) {
             // The currency is inferred from which key is present. Just the original amount takes
             // the 10; the map holds no rate, and the primary amount reads as 0 rather than as 10
             // dinars.
             EXPECT_EQ(r.transactionCurrencyOfRefund, u"USD"_s);
             EXPECT_DOUBLE_EQ(r.originalRefundAmount, 10);
             EXPECT_DOUBLE_EQ(r.refundAmountInPrimaryCurrency, 0);
         }},
        {"no refund method", {},
         [](const ReturnTransaction &r) { EXPECT_EQ(r.refundMethod, RefundMethod::other); }},
        {"store credit", {{u"refundMethod"_s, u"store_credit"_s}},
         [](const ReturnTransaction &r) { EXPECT_EQ(r.refundMethod, RefundMethod::storeCredit); }},
        {"a card", {{u"refundMethod"_s, u"card"_s}},
         [](const ReturnTransaction &r) { EXPECT_EQ(r.refundMethod, RefundMethod::card); }},
        {"one malformed line between two good ones",
         {{u"returnedItems"_s, QVariantList{goodLine(u"A"_s, 1, 100), QVariantMap{{u"productId"_s, 7}}, u"x"_s,
                                            goodLine(u"B"_s, 2, 200)}}},
         [](const ReturnTransaction &r) {
             // Four entries go in and two come out: the map whose productId is a number and the
             // bare text are dropped, and the good lines keep their order. It is an ASSERT because
             // the next lines index into the list.
             ASSERT_EQ(r.returnedItems.size(), 2);
             EXPECT_EQ(r.returnedItems[0].productId, u"A"_s);
             EXPECT_EQ(r.returnedItems[1].productId, u"B"_s);
             EXPECT_DOUBLE_EQ(r.returnedItems[1].quantity, 2);
         }},
        {"lines that are no list", {{u"returnedItems"_s, u"lines"_s}},
         [](const ReturnTransaction &r) { EXPECT_TRUE(r.returnedItems.isEmpty()); }},
        {"no createdAt", {},
         [&clock](const ReturnTransaction &r) { EXPECT_EQ(r.createdAt, clock.now()); }},
        {"ISO text with an offset", {{u"createdAt"_s, u"2025-03-01T03:00:00+03:00"_s}},
         [](const ReturnTransaction &r) {
             // 03:00 at +03:00 is 00:00 UTC on the same day, so the offset has to be applied and
             // not dropped.
             EXPECT_EQ(r.createdAt, Timestamp::fromDateTime(QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC)));
         }},
        {"a timestamp to the nanosecond", {{u"createdAt"_s, QVariant::fromValue(Timestamp(1'742'000'000, 123'456'789))}},
         [](const ReturnTransaction &r) { EXPECT_EQ(r.createdAt, Timestamp(1'742'000'000, 123'456'789)); }},
        {"the two parts of the refund", {{u"refundToDebtInPrimaryCurrency"_s, 6000}, {u"refundInCashInPrimaryCurrency"_s, 4000}},
         [](const ReturnTransaction &r) {
             EXPECT_EQ(r.refundToDebtInPrimaryCurrency, 6000);
             EXPECT_EQ(r.refundInCashInPrimaryCurrency, 4000);
         }},
        {"an older debt return without the parts", {{u"refundSettlement"_s, u"debt"_s}, {u"refundAmountInPrimaryCurrency"_s, 900}},
         [](const ReturnTransaction &r) {
             // With neither part stored, the split follows the settlement: "debt" puts the whole
             // 900 on the debt part and leaves 0 for cash.
             EXPECT_DOUBLE_EQ(r.debtPart(), 900);
             EXPECT_DOUBLE_EQ(r.cashPart(), 0);
         }},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT inside a check returns from that lambda alone, so the cases after it
        // still run.
        c.check(ReturnTransaction::fromMap(c.stored, clock));
    }
}

TEST(ReturnTransactionTest, AWrongKindFailsTheWholeRead)
{
    // Each map holds one field of the wrong kind and nothing else. Missing fields are no error, as
    // the empty maps in the test above show, so the throw must come from the kind. Number text
    // such as "5000" is not converted, and unlike a bad line in returnedItems, a bad field here is
    // not skipped.
    const QList<QVariantMap> damaged{{{u"refundAmountInPrimaryCurrency"_s, u"5000"_s}},
                                     {{u"originalSaleId"_s, 7}},
                                     {{u"notes"_s, QVariantList{}}},
                                     {{u"exchangeRateUsedForRefund"_s, u"1450"_s}},
                                     {{u"refundedCogsInPrimaryCurrency"_s, u"cheap"_s}}};
    for (const QVariantMap &map : damaged)
        EXPECT_THROW(ReturnTransaction::fromMap(map), FormatError) << map.keys().join(u",").toStdString();
}

// A valid cash return built the way a controller builds it, the starting point for the two tests
// below. It leaves out id, reason, refund method and cost, so the first test can check what the
// factory does with them.
ReturnTransaction sample()
{
    ReturnTransaction::ControllerArgs args;
    args.cashDrawerSessionId = u"sess"_s;
    // 10800 seconds is an offset of three hours, so 12:30:15.250 here must become 09:30:15.250 UTC
    // in the record, milliseconds included.
    args.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 30, 15, 250), QTimeZone(10800));
    args.notes = u"مكسور"_s;
    args.originalSaleId = u"S1"_s;
    args.originalRefundAmount = 2500;
    args.refundAmountInPrimaryCurrency = 2500;
    args.processedByEmployeeId = u"emp1"_s;
    args.refundSettlement = u"cash"_s;
    CartItem line = CartItem::fromMap(goodLine(u"P"_s, 1, 2500));
    args.returnedItems = {line};
    args.shopId = u"shop1"_s;
    return ReturnTransaction::forController(args);
}

TEST(ReturnTransactionTest, BothFormsCarryTheirKeysAndReadBackTheSame)
{
    ReturnTransaction r = sample();
    // The arguments name no refund method, yet the record says cash; the reader, given a map
    // without one, says other.
    EXPECT_EQ(r.refundMethod, RefundMethod::cash);
    EXPECT_FALSE(r.id);
    EXPECT_FALSE(r.reason);
    EXPECT_FALSE(r.refundedCogsInPrimaryCurrency);
    EXPECT_EQ(r.createdAt, Timestamp::fromDateTime(QDateTime(QDate(2025, 3, 1), QTime(9, 30, 15, 250), Qt::UTC)));
    // copyWith changes the fields named here and keeps the rest. The two parts are then set
    // directly, and 0 + 2500 adds up to the refund of 2500.
    r = r.copyWith({.id = u"R1"_s, .refundedCogsInPrimaryCurrency = 1000});
    r.refundToDebtInPrimaryCurrency = 0;
    r.refundInCashInPrimaryCurrency = 2500;

    // The keys are kept in two groups because both stored forms are built from them: the local one
    // is their sum, the cloud one drops id and adds four more.
    const QStringList sixteen{u"id"_s, u"shopId"_s, u"originalSaleId"_s, u"returnedItems"_s, u"reason"_s,
                              u"refundAmountInPrimaryCurrency"_s, u"originalRefundAmount"_s,
                              u"transactionCurrencyOfRefund"_s, u"exchangeRateUsedForRefund"_s, u"refundMethod"_s,
                              u"processedByEmployeeId"_s, u"cashDrawerSessionId"_s, u"createdAt"_s, u"notes"_s,
                              u"refundSettlement"_s, u"refundedCogsInPrimaryCurrency"_s};
    const QStringList added{u"refundToDebtInPrimaryCurrency"_s, u"refundInCashInPrimaryCurrency"_s};
    QStringList local = sixteen + added;
    // QVariantMap returns its keys in ascending order, so the expected list has to be sorted
    // before the two can be compared.
    local.sort();
    const QVariantMap map = r.toMap();
    EXPECT_EQ(map.keys(), local);
    // value() also gives a null for a key that is absent, so it is the key comparison above that
    // proves the key was written.
    EXPECT_TRUE(map.value(u"reason"_s).isNull()) << "nulls are written";
    EXPECT_EQ(map.value(u"refundMethod"_s), u"cash"_s);
    EXPECT_EQ(map.value(u"createdAt"_s).value<Timestamp>(), r.createdAt);
    EXPECT_EQ(ReturnTransaction::fromMap(map), r);

    const QVariantMap cloud = r.toFirestore();
    QStringList cloudKeys = sixteen + added + QStringList{u"status"_s, u"inventoryUpdated"_s, u"timestamp"_s, u"createdBy"_s};
    // The cloud map carries no id of its own; the document's path holds it.
    cloudKeys.removeAll(u"id"_s);
    cloudKeys.sort();
    EXPECT_EQ(cloud.keys(), cloudKeys);
    EXPECT_EQ(cloud.value(u"status"_s), u"completed"_s);
    EXPECT_EQ(cloud.value(u"inventoryUpdated"_s), true);
    EXPECT_EQ(cloud.value(u"createdBy"_s), u"emp1"_s);
    // The time is not a value from this machine but a marker map that asks the server to fill it
    // in.
    EXPECT_EQ(cloud.value(u"timestamp"_s).toMap().value(u"@type"_s), u"FieldValue.serverTimestamp"_s);
    // The last path segment is R1, and equality with r requires the reader to take the id from
    // there. The four extra cloud keys must not disturb the read.
    const DocumentSnapshot document(CloudPath::fromSegments({u"shops"_s, u"shop1"_s, u"returns"_s, u"R1"_s}), cloud);
    EXPECT_EQ(ReturnTransaction::fromFirestore(document), r);
}

// A change made to a valid return and the message it must lead to; no message means the return
// stays valid.
struct RuleCase {
    const char *name;
    std::function<void(ReturnTransaction &)> change;
    std::optional<QString> message;
};

TEST(ReturnTransactionTest, ValidationAppliesItsRulesInOrder)
{
    // Builds a change for a refund of 10 dollars. Rate and primary amount are captured by value
    // because the change runs after this call has returned. At 1450 the conversion gives 14500, so
    // 14500.005 is close enough and 14510 is not.
    const auto usd = [](double rate, double primary) {
        return [rate, primary](ReturnTransaction &r) {
            r.transactionCurrencyOfRefund = u"USD"_s;
            r.exchangeRateUsedForRefund = QVariantMap{{u"usdToIqdRate"_s, rate}};
            r.originalRefundAmount = 10;
            r.refundAmountInPrimaryCurrency = primary;
        };
    };
    const RuleCase cases[] = {
        {"as built", [](ReturnTransaction &) {}, std::nullopt},
        {"no sale", [](ReturnTransaction &r) { r.originalSaleId.clear(); },
         u"Missing required field: shopId, originalSaleId, or processedByEmployeeId"_s},
        {"cash without a session", [](ReturnTransaction &r) { r.cashDrawerSessionId.reset(); },
         u"Cash drawer session ID is required for cash refunds"_s},
        {"a cash part without a session", [](ReturnTransaction &r) {
             // An empty session id counts as none. The settlement says debt, but 1500 of the 2500
             // is still paid in cash, and that part needs the drawer.
             r.cashDrawerSessionId = u""_s;
             r.refundSettlement = u"debt"_s;
             r.refundToDebtInPrimaryCurrency = 1000;
             r.refundInCashInPrimaryCurrency = 1500;
         }, u"Cash drawer session ID is required for cash refunds"_s},
        {"all against the debt without a session", [](ReturnTransaction &r) {
             // The cash part is 0, so no drawer session is required.
             r.cashDrawerSessionId.reset();
             r.refundSettlement = u"debt"_s;
             r.refundToDebtInPrimaryCurrency = 2500;
             r.refundInCashInPrimaryCurrency = 0;
         }, std::nullopt},
        {"no lines", [](ReturnTransaction &r) { r.returnedItems.clear(); }, u"Return must have at least one item"_s},
        {"a line of 0", [](ReturnTransaction &r) { r.returnedItems[0].quantity = 0; },
         u"Return quantity must be positive for item P"_s},
        {"dinars 9000 confirmed as 10000", [](ReturnTransaction &r) {
             // For dinars the two amounts may differ; the conversion check concerns dollar
             // refunds.
             r.refundAmountInPrimaryCurrency = 9000;
             r.originalRefundAmount = 10000;
         }, std::nullopt},
        {"10 $ at 1450 as 14500.005", usd(1450, 14500.005), std::nullopt},
        {"10 $ at 1450 as 14510", usd(1450, 14510),
         u"Primary refund amount does not match conversion from original USD amount."_s},
        {"dollars without a rate", [](ReturnTransaction &r) {
             // A rate of 0 is treated like a missing one, and the message about the rate comes out
             // rather than the one about the conversion.
             r.transactionCurrencyOfRefund = u"USD"_s;
             r.exchangeRateUsedForRefund = QVariantMap{{u"usdToIqdRate"_s, 0}};
         }, u"Exchange rate is missing or invalid for USD refund transaction."_s},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new sample, so no change leaks into the next.
        ReturnTransaction r = sample();
        c.change(r);
        const std::pair<bool, std::optional<QString>> result = r.validate();
        // The flag and the message must agree: valid exactly when there is no message.
        EXPECT_EQ(result.first, !c.message.has_value());
        EXPECT_EQ(result.second, c.message);
    }
}

} // namespace
} // namespace norvale
