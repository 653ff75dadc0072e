// The purchase order's one stored form, read from older and odd documents and written back.

#include "features/purchase_orders/domain/purchase_order.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"
#include "features/products/zone_guard.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Pins how an order and its lines are read from stored maps and written back: the defaults, the
// older field names, the date shapes, what is refused, and which keys are written. The tests build
// a map, often from line(), pass it through PurchaseOrder::fromFirestore or
// PurchaseOrderItem::fromMap, and compare fields, key sets or the whole record. Missing dates are
// filled from the clock, so reads take a fake one fixed at this instant, which makes even a
// defaulted date an exact value to compare.
const Timestamp kNow = Timestamp::fromMillis(1'760'000'000'000);

// The smallest line that reads, with extra laid over it. A key given in extra replaces the one
// here, so a quantity passed as text takes the place of 10; a key cannot be removed this way, so a
// line without a name is built by hand.
QVariantMap line(QVariantMap extra = {})
{
    QVariantMap m{{u"productId"_s, u"p1"_s}, {u"productName"_s, u"سكر"_s}, {u"quantity"_s, 10}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// Reads with the clock standing at kNow. A FormatError is not caught here and reaches the test,
// which the refusal cases rely on.
PurchaseOrder read(const QVariantMap &m)
{
    FakeClock clock(kNow);
    return PurchaseOrder::fromFirestore(m, clock);
}

// Compares which keys are present and not their values, so a key stored with null counts, which a
// look at the value alone could miss.
QSet<QString> keysOf(const QVariantMap &m)
{
    QSet<QString> keys;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        keys.insert(it.key());
    return keys;
}

TEST(PurchaseOrderTest, MissingAndOlderFieldsReadAsTheirDefaults)
{
    struct Row {
        const char *name;
        QVariantMap stored;
        QString number;
        QString currency;
        PurchaseOrderStatus status;
        // The total in the order's own currency, and below it the same total in the primary
        // currency. An order in dollars can hold 100 in the one and 150000 in the other.
        double total;
        double totalIqd;
    };
    // Status words outside the known ones fall back to pending instead of failing. An older dinar
    // total fills both totals when it stands alone, 150000 and 150000, and is ignored when the two
    // newer ones are there, so its 1 in the last row must not show up.
    const Row rows[] = {
        {"nothing stored", {}, u"طلب-غير محدد"_s, u"IQD"_s, PurchaseOrderStatus::pending, 0, 0},
        {"completed is kept", {{u"status"_s, u"completed"_s}}, u"طلب-غير محدد"_s, u"IQD"_s, PurchaseOrderStatus::completed, 0, 0},
        {"partial", {{u"status"_s, u"partial"_s}, {u"orderNumber"_s, u"PO-7"_s}}, u"PO-7"_s, u"IQD"_s, PurchaseOrderStatus::partial, 0, 0},
        {"an unknown status", {{u"status"_s, u"done"_s}}, u"طلب-غير محدد"_s, u"IQD"_s, PurchaseOrderStatus::pending, 0, 0},
        {"an empty status", {{u"status"_s, u""_s}}, u"طلب-غير محدد"_s, u"IQD"_s, PurchaseOrderStatus::pending, 0, 0},
        {"the full name is no stored name", {{u"status"_s, u"PurchaseOrderStatus.received"_s}}, u"طلب-غير محدد"_s, u"IQD"_s, PurchaseOrderStatus::pending, 0, 0},
        {"the older dinar total alone", {{u"totalAmountIqd"_s, 150000}}, u"طلب-غير محدد"_s, u"IQD"_s, PurchaseOrderStatus::pending, 150000, 150000},
        {"the two totals win over the older one",
         {{u"totalAmountIqd"_s, 1}, {u"totalAmount"_s, 100}, {u"totalInPrimaryCurrency"_s, 150000}, {u"transactionCurrency"_s, u"USD"_s}},
         u"طلب-غير محدد"_s, u"USD"_s, PurchaseOrderStatus::pending, 100, 150000},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const PurchaseOrder o = read(row.stored);
        EXPECT_EQ(o.orderNumber, row.number);
        EXPECT_EQ(o.transactionCurrency, row.currency);
        EXPECT_EQ(o.status, row.status);
        EXPECT_DOUBLE_EQ(o.totalAmount, row.total);
        EXPECT_DOUBLE_EQ(o.totalInPrimaryCurrency, row.totalIqd);
        EXPECT_EQ(o.supplierId, QString());
        EXPECT_EQ(o.orderDate, kNow) << "a missing date reads as now";
        // Unlike the order date, a missing payment date stays unset: filling in the current time
        // would make an unpaid order look paid.
        EXPECT_FALSE(o.paymentDate);
        EXPECT_TRUE(o.items.isEmpty());
    }
}

TEST(PurchaseOrderTest, OrderDatesReadInEveryStoredShapeWhateverTheMachinesZone)
{
    // The zone is a fixed offset of 10800 seconds, three hours, so noon here is 09:00 UTC. The
    // text cases below must all arrive at this one instant.
    const Timestamp noonInBaghdad = Timestamp::fromDateTime(
        QDateTime(QDate(2025, 3, 1), QTime(12, 0), QTimeZone(10800)));
    for (const char *zone : kZones) {
        SCOPED_TRACE(zone);
        // Set anew for each pass, so every stored shape is read under every zone in the list.
        ZoneGuard guard(zone);
        // The 123 milliseconds at the end must survive; a reader that went through whole seconds
        // would lose them.
        EXPECT_EQ(read({{u"orderDate"_s, qint64(1'700'000'000'123)}}).orderDate, Timestamp::fromMillis(1'700'000'000'123));
        EXPECT_EQ(read({{u"orderDate"_s, QVariantMap{{u"_seconds"_s, 1'700'000'000}, {u"_nanoseconds"_s, 0}}}}).orderDate,
                  Timestamp(1'700'000'000, 0));
        // Text without an offset is taken as Baghdad time and not as the machine's or UTC, so
        // 12:00 here equals the 09:00Z of the next case.
        EXPECT_EQ(read({{u"orderDate"_s, u"2025-03-01T12:00:00"_s}}).orderDate, noonInBaghdad);
        EXPECT_EQ(read({{u"orderDate"_s, u"2025-03-01T09:00:00Z"_s}}).orderDate, noonInBaghdad);
        EXPECT_EQ(read({{u"orderDate"_s, QVariant::fromValue(noonInBaghdad)}}).orderDate, noonInBaghdad);
        // A map without both keys is no date: now.
        EXPECT_EQ(read({{u"orderDate"_s, QVariantMap{{u"_seconds"_s, 5}}}}).orderDate, kNow);
    }
}

// Wrong types are refused and not converted: the text 4 is no quantity. Failing the whole read
// keeps a damaged order from passing as one with defaults. A line's expiry is the exception: text
// that is no date only leaves it unset, as a later test shows.
TEST(PurchaseOrderTest, AnUnreadableDateLineOrFieldFailsTheWholeRead)
{
    struct Row {
        const char *name;
        QVariantMap stored;
    };
    const QVariantList noName{QVariantMap{{u"productId"_s, u"p"_s}, {u"quantity"_s, 1}}};
    // Nanoseconds may run up to 999,999,999, so a full 1,000,000,000 is refused. A date map with
    // both keys but bad values fails, while one that lacks a key reads as now.
    const Row rows[] = {
        {"nanoseconds of a full second", {{u"orderDate"_s, QVariantMap{{u"_seconds"_s, 1}, {u"_nanoseconds"_s, 1'000'000'000}}}}},
        {"seconds as text", {{u"createdAt"_s, QVariantMap{{u"_seconds"_s, u"1"_s}, {u"_nanoseconds"_s, 0}}}}},
        {"a date text that is no date", {{u"paymentDate"_s, u"yesterday"_s}}},
        {"a line without a name", {{u"items"_s, noName}}},
        {"a line whose quantity is text", {{u"items"_s, QVariantList{line({{u"quantity"_s, u"4"_s}})}}}},
        {"a line whose cost is text", {{u"items"_s, QVariantList{line({{u"costPriceInPrimaryCurrency"_s, u"9"_s}})}}}},
        {"a rate that is no map", {{u"exchangeRateUsed"_s, 1500}}},
        {"a supplier id that is no text", {{u"supplierId"_s, 7}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(read(row.stored), FormatError);
    }
}

// A local entry read with its id given apart reads as the same entry with "id" set to it: an id
// the map holds is overridden, and every stored shape reads, or fails, alike.
TEST(PurchaseOrderTest, AnEntryReadWithItsIdGivenApartReadsAsTheEntryWithThatId)
{
    FakeClock clock(kNow);
    // Three lines: the bare one, one with the older costs and a unit, and one with a variant, a
    // received quantity, a batch and an expiry, so that both ways of reading meet optional and
    // older fields alike.
    const QVariantList lines{line(), line({{u"costPriceIqd"_s, 1250}, {u"costPriceUsd"_s, 1}, {u"unit"_s, u"كرتون"_s}}),
                             line({{u"variantId"_s, u"v1"_s}, {u"receivedQuantity"_s, 3}, {u"batchNumber"_s, u"B7"_s},
                                   {u"expiryDate"_s, u"2026-01-02T00:00:00Z"_s}})};
    const struct {
        const char *name;
        QVariantMap stored;
        QString id;
    } rows[] = {
        {"nothing stored", {}, u"po1"_s},
        {"an id of its own is overridden", {{u"id"_s, u"old"_s}, {u"orderNumber"_s, u"PO-1"_s}}, u"po2"_s},
        {"an empty id", {{u"status"_s, u"received"_s}}, u""_s},
        {"lines in every shape, the older total",
         {{u"items"_s, lines}, {u"totalAmountIqd"_s, 9000}, {u"orderDate"_s, qint64(1'700'000'000'000)}}, u"po3"_s},
        {"a line without a name", {{u"items"_s, QVariantList{QVariantMap{{u"productId"_s, u"p"_s}, {u"quantity"_s, 1}}}}}, u"po4"_s},
        {"a line whose quantity is text", {{u"items"_s, QVariantList{line({{u"quantity"_s, u"4"_s}})}}}, u"po5"_s},
        {"an id that is no text is overridden too", {{u"id"_s, 5}, {u"notes"_s, u"ملاحظة"_s}}, u"po6"_s},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QVariantMap withId = row.stored;
        // Inserting replaces an id already in the map, whatever its type. This is the reference
        // the other overload is held to.
        withId.insert(u"id"_s, row.id);
        // Stays empty if the read throws, and so tells the rows that must fail from those that
        // must read; no row has to say which it is.
        std::optional<PurchaseOrder> plain;
        QString plainError;
        try {
            plain = PurchaseOrder::fromFirestore(withId, clock);
        } catch (const FormatError &e) {
            plainError = QString::fromUtf8(e.what());
        }
        if (!plain) {
            // The other overload must refuse the same map with the same message. Comparing the
            // text shows that both stopped at the same fault and not merely that both failed.
            try {
                (void)PurchaseOrder::fromFirestore(row.stored, row.id, clock);
                ADD_FAILURE() << "read what the plain read refuses";
            } catch (const FormatError &e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), plainError);
            }
            continue;
        }
        const PurchaseOrder apart = PurchaseOrder::fromFirestore(row.stored, row.id, clock);
        // The id is checked by itself because toFirestore() does not write it, so the comparison
        // of the stored maps below would not notice a wrong one.
        EXPECT_EQ(apart.id, row.id);
        EXPECT_EQ(apart.toFirestore(), plain->toFirestore());
        // An ASSERT, since the loop below indexes both lists with one counter.
        ASSERT_EQ(apart.items.size(), plain->items.size());
        for (qsizetype i = 0; i < apart.items.size(); ++i)
            EXPECT_EQ(apart.items[i].toMap(), plain->items[i].toMap());
    }
}

TEST(PurchaseOrderTest, LinesReadTheirOlderCostsAndWholeQuantities)
{
    struct Row {
        const char *name;
        QVariantMap extra;
        double transactionCost;
        double primaryCost;
        int quantity;
        int received;
    };
    // A dollar cost alone gives the transaction cost 10 but leaves the primary cost 0, as the line
    // has no rate to convert with. With both older costs the dinar one serves for both, 15000. The
    // newer pair, 7 and 10500, wins over an older 1. Fractions are cut and not rounded: 4.9
    // becomes 4 and 2.7 becomes 2.
    const Row rows[] = {
        {"only a dollar cost", {{u"costPriceUsd"_s, 10}}, 10, 0, 10, 0},
        {"an older dinar and dollar cost", {{u"costPriceIqd"_s, 15000}, {u"costPriceUsd"_s, 10}}, 15000, 15000, 10, 0},
        {"the two costs win", {{u"costPriceInTransactionCurrency"_s, 7}, {u"costPriceInPrimaryCurrency"_s, 10500}, {u"costPriceIqd"_s, 1}}, 7, 10500, 10, 0},
        {"a fractional quantity is truncated", {{u"quantity"_s, 4.9}, {u"receivedQuantity"_s, 2.7}}, 0, 0, 4, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const PurchaseOrderItem item = PurchaseOrderItem::fromMap(line(row.extra));
        EXPECT_DOUBLE_EQ(item.costPriceInTransactionCurrency, row.transactionCost);
        EXPECT_DOUBLE_EQ(item.costPriceInPrimaryCurrency, row.primaryCost);
        EXPECT_EQ(item.quantity, row.quantity);
        EXPECT_EQ(item.receivedQuantity, row.received);
    }
}

TEST(PurchaseOrderTest, AnOrderWritesEveryKeyWithNullsAndALineOnlyTheKeysItHas)
{
    PurchaseOrder o;
    o.orderNumber = u"PO-1"_s;
    o.shopId = u"shop"_s;
    o.items = {PurchaseOrderItem::fromMap(line())};
    const QVariantMap stored = o.toFirestore();
    // The whole set is compared, so a key added, dropped or renamed fails here. The id is not
    // among them: it belongs to the document's path, and a reader has to get it from there.
    EXPECT_EQ(keysOf(stored),
              (QSet<QString>{u"orderNumber"_s, u"supplierId"_s, u"supplierName"_s, u"items"_s, u"status"_s, u"orderDate"_s,
                             u"shopId"_s, u"createdAt"_s, u"updatedAt"_s, u"transactionCurrency"_s, u"totalAmount"_s,
                             u"exchangeRateUsed"_s, u"totalInPrimaryCurrency"_s, u"paidInPrimaryCurrency"_s,
                             u"supplierInvoiceNumber"_s, u"internalReferenceNumber"_s, u"notes"_s,
                             u"expectedDeliveryDate"_s, u"paymentTerms"_s, u"paymentDate"_s, u"attachmentImageUrl"_s}));
    for (const QString &optional : {u"exchangeRateUsed"_s, u"supplierInvoiceNumber"_s, u"internalReferenceNumber"_s,
                                    u"notes"_s, u"expectedDeliveryDate"_s, u"paymentTerms"_s, u"paymentDate"_s,
                                    u"attachmentImageUrl"_s}) {
        EXPECT_TRUE(stored.contains(optional));
        // An explicit null, not merely an empty value: for a key that is absent, value() returns
        // an invalid variant, whose type is a different one.
        EXPECT_EQ(stored.value(optional).typeId(), QMetaType::Nullptr) << optional.toStdString();
    }
    EXPECT_EQ(stored.value(u"status"_s), u"pending"_s);
    // value(0) on an empty list gives an invalid variant and so an empty map; a missing line then
    // shows up as a wrong key set and not as a crash.
    const QVariantMap storedLine = stored.value(u"items"_s).toList().value(0).toMap();
    // line() gives only three of these six; the received quantity and the two costs are written
    // even when they are 0. Optional fields that are unset are left out, unlike the order's, which
    // are written as null.
    EXPECT_EQ(keysOf(storedLine),
              (QSet<QString>{u"productId"_s, u"productName"_s, u"quantity"_s, u"receivedQuantity"_s,
                             u"costPriceInTransactionCurrency"_s, u"costPriceInPrimaryCurrency"_s}));

    PurchaseOrderItem full = o.items[0];
    full.variantId = u"v1"_s;
    full.variantDisplayName = u"أحمر"_s;
    full.unit = u"كرتون"_s;
    full.batchNumber = u"B-1"_s;
    full.expiryDate = Timestamp::fromMillis(1'800'000'000'000);
    // The six keys a line always has and the five optional ones set just above.
    EXPECT_EQ(keysOf(full.toMap()).size(), 11);

    // Read back, the order is the same record.
    o.id = u"po1"_s;
    // The order now holds a bare line and a full one, so the comparison of whole records below
    // covers unset and set optional fields alike.
    o.items.append(full);
    o.notes = u"ملاحظة"_s;
    o.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, 1500.0}};
    // The half second at the end has to come back too; a date cut to whole seconds would make the
    // two records differ.
    o.paymentDate = Timestamp::fromMillis(1'760'000'000'500);
    QVariantMap withId = o.toFirestore();
    withId.insert(u"id"_s, u"po1"_s);
    EXPECT_EQ(read(withId), o);
    // No id is put into the data here: it comes from the last segment of the path, po1, and must
    // give the same record as the map that carries it.
    const DocumentSnapshot doc(CloudPath::fromSegments({u"shops"_s, u"shop"_s, u"purchase_orders"_s, u"po1"_s}), o.toFirestore());
    EXPECT_EQ(PurchaseOrder::fromFirestore(doc), o);
}

TEST(PurchaseOrderTest, AnExpiryWrittenFromALocalTimeIsTheUtcInstantWithZAndReadsBackAsIt)
{
    // Half past one at night three hours ahead of UTC is 22:30 of the day before, so the written
    // text bears 1 May and not 2 May. A time written without conversion would show the wrong day
    // at once.
    const QDateTime local(QDate(2026, 5, 2), QTime(1, 30), QTimeZone(10800));
    PurchaseOrderItem item = PurchaseOrderItem::fromMap(line());
    item.expiryDate = Timestamp::fromDateTime(local);
    const QString text = item.toMap().value(u"expiryDate"_s).toString();
    // Only the beginning and the final Z are fixed, which leaves open whether a fraction of a
    // second stands between them.
    EXPECT_TRUE(text.startsWith(u"2026-05-01T22:30:00"_s)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u'Z')) << text.toStdString();
    EXPECT_EQ(PurchaseOrderItem::fromMap(item.toMap()).expiryDate, item.expiryDate);
    // Text that is no date leaves the line without an expiry instead of losing the order.
    EXPECT_FALSE(PurchaseOrderItem::fromMap(line({{u"expiryDate"_s, u"قريباً"_s}})).expiryDate);
}

TEST(PurchaseOrderTest, CopiesKeepWhatIsNotGivenAndThePaymentTimeBecomesThePaymentDate)
{
    PurchaseOrder o = read({{u"orderNumber"_s, u"PO-1"_s}, {u"notes"_s, u"قديم"_s}, {u"paidInPrimaryCurrency"_s, 5}});
    const QDateTime paidAt(QDate(2026, 1, 2), QTime(8, 0), QTimeZone(10800));
    // The payment time is given as a date and time but is kept in paymentDate as a Timestamp;
    // there is no second field to hold it. Eight o'clock at three hours ahead is stored as 05:00
    // UTC.
    const PurchaseOrder paid = o.copyWith({.paidInPrimaryCurrency = 200.0, .paymentDateTime = paidAt});
    EXPECT_EQ(paid.paymentDate, Timestamp::fromDateTime(paidAt));
    EXPECT_EQ(paid.paymentDate->toDateTime(), paidAt.toUTC());
    EXPECT_DOUBLE_EQ(paid.paidInPrimaryCurrency, 200);
    EXPECT_EQ(paid.notes, u"قديم"_s);
    EXPECT_EQ(paid.orderNumber, u"PO-1"_s);
    // A field left out means keep, so a copy made this way cannot clear a field merely by not
    // naming it.
    const PurchaseOrder same = paid.copyWith({});
    EXPECT_EQ(same, paid) << "nothing given, nothing changed, and nothing cleared";

    const PurchaseOrderItem item = PurchaseOrderItem::fromMap(line({{u"variantId"_s, u"v2"_s}}));
    // The key joins product and variant with two underscores. A plain line keeps the separator
    // with nothing after it, p1__, so it never equals the key of a line of the same product with a
    // variant.
    EXPECT_EQ(item.lineKey(), u"p1__v2"_s);
    EXPECT_EQ(PurchaseOrderItem::lineKey(u"p1"_s, std::nullopt), u"p1__"_s);
    const PurchaseOrderItem received = item.copyWith({.receivedQuantity = 4});
    EXPECT_EQ(received.receivedQuantity, 4);
    EXPECT_EQ(received.quantity, 10);
    // Ordered less received, 10 - 4. It is computed from the copy, so it follows the new received
    // quantity while the ordered one stays.
    EXPECT_EQ(received.remainingQuantity(), 6);

    PurchaseOrderControllerArgs args;
    args.createdAt = paidAt;
    args.orderDate = paidAt;
    args.updatedAt = paidAt;
    args.supplierName = u"مورد"_s;
    args.totalInPrimaryCurrency = 1000;
    // An order made from the controller's arguments has no id and an empty number, and its
    // currency is IQD because the arguments name none.
    const PurchaseOrder made = PurchaseOrder::forController(args);
    EXPECT_FALSE(made.id);
    EXPECT_TRUE(made.orderNumber.isEmpty());
    EXPECT_EQ(made.transactionCurrency, u"IQD"_s);
    // The time comes back in UTC, and a date that was not given, as below, comes back unset and
    // not as the current time.
    EXPECT_EQ(made.orderDateTime(), paidAt.toUTC());
    EXPECT_FALSE(made.expectedDeliveryDateTime());
}

} // namespace
} // namespace norvale::test
