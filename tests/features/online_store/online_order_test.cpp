// The online order record through its two stored forms: which keys each form writes, what an
// absent or strange value reads as, dates to the microsecond, and the status machine.

#include "features/online_store/domain/online_order.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QSet>

namespace norvale::test {
namespace {

using namespace Qt::StringLiterals;

// Checks the stored order in both directions: the round-trip cases write a record, compare its key
// set and read it back, while the read cases start from hand-made maps and see what fromMap makes
// of them. fullOrder and bareOrder supply the two extremes, and the key sets say what their maps
// must hold. A fake clock is passed where a missing date may be filled in, so that the fallback is
// an exact value. The later tests pin the read errors, copying, and the texts and moves of the two
// enums.
const Timestamp kNow = Timestamp::fromMillis(1'773'000'000'000);

QSet<QString> keysOf(const QVariantMap &map)
{
    // The list gets a name because begin() and end() must come from the same list; two calls of
    // map.keys() would give iterators into two different temporaries.
    const QStringList keys = map.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

// An order with every optional field set, dates with microseconds.
OnlineOrder fullOrder()
{
    OnlineOrder o;
    o.id = u"3f0c6d2e-8a4b-4c1d-9e2f-0a1b2c3d4e5f"_s;
    o.shopId = u"owner1"_s;
    o.orderNumber = 17;
    // The values go in by position, with the second phone fourth and the area seventh, so a field
    // added in the middle of CustomerInfo shifts those after it.
    o.customer = CustomerInfo{u"زينب"_s, u"7701234567"_s, u"بغداد، الكرادة"_s, u"7809876543"_s, u"الباب الأزرق"_s,
                              u"z@example.iq"_s, u"الكرادة"_s};
    // This item sets ten fields and the second one four; the key checks on the nested items
    // further down rely on those counts.
    OrderItem first;
    first.productId = u"p1"_s;
    first.variantId = u"v1"_s;
    first.productName = u"قميص"_s;
    first.imageUrl = u"https://img/1.jpg"_s;
    first.price = 12500;
    first.quantity = 2;
    first.unit = u"قطعة"_s;
    first.sku = u"SKU-1"_s;
    first.category = u"ملابس"_s;
    first.notes = u"مقاس كبير"_s;
    OrderItem second;
    second.productId = u"p2"_s;
    second.productName = u"جوارب"_s;
    second.price = 1500;
    second.quantity = 3;
    o.items = {first, second};
    o.status = OrderStatus::outForDelivery;
    o.paymentMethod = PaymentMethod::bankTransfer;
    // The amounts agree with the items: 2 × 12500 + 3 × 1500 = 29500, and 29500 + 5000 - 1000 =
    // 33500. The item discount of 500 takes no part in that sum.
    o.subtotal = 29500;
    o.deliveryFee = 5000;
    o.discount = 1000;
    o.itemDiscountTotal = 500;
    o.total = 33500;
    o.currency = u"IQD"_s;
    // The four dates cover the shapes of the local text: six digits, leading zeros, a whole second
    // and whole milliseconds.
    o.createdAt = Timestamp::fromMicros(1'772'000'000'123'456);
    o.updatedAt = Timestamp::fromMicros(1'772'000'100'000'001);
    o.estimatedDelivery = Timestamp::fromMicros(1'772'100'000'000'000);
    o.deliveredAt = Timestamp::fromMicros(1'772'200'000'654'000);
    o.cancellationReason = u"لا"_s;
    o.shopNotes = u"اتصل قبل الوصول"_s;
    o.costInPrimaryCurrency = 21000;
    o.source = u"web"_s;
    o.createdBy = u"buyer-uid"_s;
    o.clientId = u"client-1"_s;
    o.clientOrderId = o.id;
    o.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, 1310.0}};
    return o;
}

// A new order as the checkout makes it: nothing optional set.
OnlineOrder bareOrder()
{
    // The id stays unset, so the round trip also runs with an empty id. Status, payment method,
    // currency and source keep the record's defaults.
    OnlineOrder o;
    o.shopId = u"owner1"_s;
    o.customer.name = u"علي"_s;
    o.customer.phone = u"7701111111"_s;
    o.customer.address = u"البصرة"_s;
    OrderItem item;
    item.productId = u"p1"_s;
    item.productName = u"شاي"_s;
    item.price = 3000;
    o.items = {item};
    o.subtotal = o.total = 3000;
    o.createdAt = o.updatedAt = kNow;
    o.createdBy = u"buyer-uid"_s;
    // The one optional key a new order does write, which is why the new-order cases name it as
    // their extra key.
    o.clientOrderId = u"11111111-2222-4333-8444-555555555555"_s;
    return o;
}

// These keys are written even when the value is only a default: bareOrder sets no order number,
// delivery fee or discount, yet its map must carry all three.
const QSet<QString> kAlwaysKeys = {u"shopId"_s,   u"orderNumber"_s, u"customer"_s,  u"items"_s,     u"status"_s,
                                   u"paymentMethod"_s, u"subtotal"_s, u"deliveryFee"_s, u"discount"_s, u"total"_s,
                                   u"currency"_s, u"createdAt"_s,  u"updatedAt"_s, u"source"_s,    u"createdBy"_s};

enum class Form { cloud, local };

struct RoundTripCase {
    // Becomes the last part of the gtest name, so it has to be unique in the suite and made of
    // plain letters and digits.
    const char *name;
    OnlineOrder order;
    Form form;
    QSet<QString> extraKeys;  // beyond kAlwaysKeys
};

class OnlineOrderRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(OnlineOrderRoundTripTest, WritesExactlyItsKeysAndReadsBackTheSameRecord)
{
    const RoundTripCase &c = GetParam();
    // Runs 999 seconds ahead of kNow, the date bareOrder carries, so a date that got lost and was
    // filled in from the clock cannot pass for the stored one.
    const FakeClock clock{kNow.addSeconds(999)};
    const QVariantMap map = c.form == Form::cloud ? c.order.toMap() : c.order.toLocalStorageMap();
    EXPECT_EQ(keysOf(map), kAlwaysKeys | c.extraKeys);
    EXPECT_FALSE(map.contains(u"id"_s)) << "the id is the document's or the box key's, never a key";

    // The id travels beside the map, as the map has none; the comparison below covers it too.
    const OnlineOrder back = OnlineOrder::fromMap(map, c.order.id, clock);
    EXPECT_EQ(back, c.order) << "every field, the dates to the microsecond";
    EXPECT_EQ(back.createdAt.toMicros(), c.order.createdAt.toMicros());
    // Written again, the same map.
    EXPECT_EQ(c.form == Form::cloud ? back.toMap() : back.toLocalStorageMap(), map);
}

// Together with kAlwaysKeys this is the whole map of a full order, so a key newly written for it
// must join one of the two sets or the full cases fail.
const QSet<QString> kAllOptional = {u"itemDiscountTotal"_s, u"estimatedDelivery"_s, u"deliveredAt"_s,
                                    u"cancellationReason"_s, u"shopNotes"_s,     u"costInPrimaryCurrency"_s,
                                    u"clientId"_s,          u"clientOrderId"_s,  u"exchangeRateUsed"_s};

// Both forms of an order are held to the same keys; they differ in how a date is written, not in
// which keys appear.
INSTANTIATE_TEST_SUITE_P(
    Forms, OnlineOrderRoundTripTest,
    ::testing::Values(RoundTripCase{"fullCloud", fullOrder(), Form::cloud, kAllOptional},
                      RoundTripCase{"fullLocal", fullOrder(), Form::local, kAllOptional},
                      RoundTripCase{"newCloud", bareOrder(), Form::cloud, {u"clientOrderId"_s}},
                      RoundTripCase{"newLocal", bareOrder(), Form::local, {u"clientOrderId"_s}}),
    [](const ::testing::TestParamInfo<RoundTripCase> &p) { return std::string(p.param.name); });

// For these two amounts zero and absent are the same state, unlike deliveryFee and discount, whose
// keys are expected at zero as well. Starting from the full order shows that the zero is what
// drops the key.
TEST(OnlineOrderTest, ZeroDiscountsAndCostAreNotWrittenAndReadBackAsZero)
{
    OnlineOrder o = fullOrder();
    o.itemDiscountTotal = 0;
    o.costInPrimaryCurrency = 0;
    for (const QVariantMap &map : {o.toMap(), o.toLocalStorageMap()}) {
        EXPECT_FALSE(map.contains(u"itemDiscountTotal"_s));
        EXPECT_FALSE(map.contains(u"costInPrimaryCurrency"_s));
        const OnlineOrder back = OnlineOrder::fromMap(map, o.id);
        EXPECT_EQ(back.itemDiscountTotal, 0.0);
        EXPECT_EQ(back.costInPrimaryCurrency, 0.0);
    }
}

TEST(OnlineOrderTest, TheFormsWriteTheirDatesEachInItsOwnShape)
{
    const OnlineOrder o = fullOrder();
    const QVariantMap cloud = o.toMap();
    // The type is settled first because value<Timestamp>() on a QVariant that cannot convert
    // returns a default value instead of failing.
    ASSERT_EQ(cloud.value(u"createdAt"_s).metaType(), QMetaType::fromType<Timestamp>());
    EXPECT_EQ(cloud.value(u"createdAt"_s).value<Timestamp>(), o.createdAt);
    const QVariantMap local = o.toLocalStorageMap();
    EXPECT_EQ(local.value(u"createdAt"_s).toString(), u"2026-02-25T06:13:20.123456Z"_s);
    EXPECT_EQ(local.value(u"deliveredAt"_s).toString(), u"2026-02-27T13:46:40.654Z"_s) << "no zero microseconds";
    EXPECT_EQ(local.value(u"estimatedDelivery"_s).toString(), u"2026-02-26T10:00:00.000Z"_s);
    // One second and one microsecond: without the padding to six digits the fraction would read as
    // .1, a tenth of a second.
    EXPECT_EQ(OnlineOrder::localDateText(Timestamp::fromMicros(1'000'001)), u"1970-01-01T00:00:01.000001Z"_s);
    // The nested forms.
    const QVariantList items = cloud.value(u"items"_s).toList();
    // Ends the test on a wrong count, since the lines below index both items.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(keysOf(items[1].toMap()), (QSet<QString>{u"productId"_s, u"productName"_s, u"price"_s, u"quantity"_s}));
    EXPECT_EQ(keysOf(items[0].toMap()).size(), 10);
    EXPECT_EQ(cloud.value(u"status"_s).toString(), u"out_for_delivery"_s);
    EXPECT_EQ(cloud.value(u"paymentMethod"_s).toString(), u"bank_transfer"_s);
}

TEST(OnlineOrderTest, ACustomerWithoutSecondPhoneIsWrittenWithoutIt)
{
    // The three empty values are the second phone and the two fields after it. None of them may
    // leave a key behind, so seven fields give four keys.
    const CustomerInfo customer{u"علي"_s, u"7701111111"_s, u"البصرة"_s, std::nullopt, std::nullopt, std::nullopt,
                                u"العشار"_s};
    EXPECT_EQ(keysOf(customer.toMap()), (QSet<QString>{u"name"_s, u"phone"_s, u"address"_s, u"area"_s}));
    EXPECT_EQ(CustomerInfo::fromMap(customer.toMap()), customer);
    const CustomerInfo empty = CustomerInfo::fromMap({});
    // A null and an empty QString compare equal, so either passes here; the second phone, however,
    // has to be absent and not merely an empty text.
    EXPECT_EQ(empty.name, QString());
    EXPECT_FALSE(empty.phone2.has_value());
}

// What an absent or strange value of a stored order reads as.
struct ReadCase {
    const char *name;
    QVariantMap map;
    // A failed ASSERT inside the check leaves only the lambda, which is enough to guard the lines
    // after it there.
    std::function<void(const OnlineOrder &)> check;
};

class OnlineOrderReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(OnlineOrderReadTest, ReadsAsThePartOfTheRecordSays)
{
    const FakeClock clock{kNow};
    // Id and clock are the same for each case, so a map names just the keys it is about.
    GetParam().check(OnlineOrder::fromMap(GetParam().map, u"o1"_s, clock));
}

// Enum texts are matched exactly: a trailing space or a capital turns a known status into pending
// without an error. A date may come as a count of milliseconds or as ISO text with an offset,
// where 12:00:00.5 at +03:00 is 09:00:00.500 in UTC.
INSTANTIATE_TEST_SUITE_P(
    Values, OnlineOrderReadTest,
    ::testing::Values(
        ReadCase{"empty", {}, [](const OnlineOrder &o) {
                     EXPECT_EQ(o.id, u"o1"_s);
                     EXPECT_EQ(o.status, OrderStatus::pending);
                     EXPECT_EQ(o.paymentMethod, PaymentMethod::cashOnDelivery);
                     EXPECT_EQ(o.currency, u"IQD"_s);
                     EXPECT_EQ(o.source, u"web"_s);
                     EXPECT_EQ(o.orderNumber, 0);
                     EXPECT_TRUE(o.items.isEmpty());
                     // The creation and update dates fall back to the clock's now, while an absent
                     // delivery date stays empty, so an undelivered order does not gain one by
                     // being read.
                     EXPECT_EQ(o.createdAt, kNow);
                     EXPECT_EQ(o.updatedAt, kNow);
                     EXPECT_FALSE(o.deliveredAt.has_value());
                     EXPECT_FALSE(o.clientOrderId.has_value());
                     EXPECT_FALSE(o.usdToIqdRate().has_value());
                 }},
        ReadCase{"statusWithASpace", {{u"status"_s, u"accepted "_s}},
                 [](const OnlineOrder &o) { EXPECT_EQ(o.status, OrderStatus::pending); }},
        ReadCase{"statusInCapitals", {{u"status"_s, u"Delivered"_s}},
                 [](const OnlineOrder &o) { EXPECT_EQ(o.status, OrderStatus::pending); }},
        ReadCase{"statusOfAnOlderForm", {{u"status"_s, u"shipped"_s}},
                 [](const OnlineOrder &o) { EXPECT_EQ(o.status, OrderStatus::pending); }},
        ReadCase{"outForDelivery", {{u"status"_s, u"out_for_delivery"_s}},
                 [](const OnlineOrder &o) { EXPECT_EQ(o.status, OrderStatus::outForDelivery); }},
        ReadCase{"unknownPayment", {{u"paymentMethod"_s, u"credit_card"_s}},
                 [](const OnlineOrder &o) { EXPECT_EQ(o.paymentMethod, PaymentMethod::cashOnDelivery); }},
        ReadCase{"onlinePayment", {{u"paymentMethod"_s, u"online"_s}},
                 [](const OnlineOrder &o) { EXPECT_EQ(o.paymentMethod, PaymentMethod::online); }},
        ReadCase{"createdAtAsMillis", {{u"createdAt"_s, QVariant::fromValue<qint64>(1'700'000'000'123)}},
                 [](const OnlineOrder &o) { EXPECT_EQ(o.createdAt, Timestamp::fromMillis(1'700'000'000'123)); }},
        ReadCase{"createdAtNotADate", {{u"createdAt"_s, u"yesterday"_s}, {u"deliveredAt"_s, u"soon"_s}},
                 [](const OnlineOrder &o) {
                     // Text that is no date counts as absent, with the same two outcomes as in the
                     // empty map: now for the creation date, nothing for the delivery date.
                     EXPECT_EQ(o.createdAt, kNow);
                     EXPECT_FALSE(o.deliveredAt.has_value());
                 }},
        ReadCase{"createdAtIsoWithAZone", {{u"createdAt"_s, u"2026-03-01T12:00:00.5+03:00"_s}},
                 [](const OnlineOrder &o) { EXPECT_EQ(o.createdAt, *Timestamp::fromIso(u"2026-03-01T09:00:00.500Z")); }},
        ReadCase{"itemWithoutQuantityOrPrice", {{u"items"_s, QVariantList{QVariantMap{{u"productId"_s, u"p"_s}}}}},
                 [](const OnlineOrder &o) {
                     ASSERT_EQ(o.items.size(), 1);
                     // A missing quantity means one piece, not zero, whereas a missing price is
                     // zero.
                     EXPECT_EQ(o.items[0].quantity, 1);
                     EXPECT_EQ(o.items[0].price, 0.0);
                     EXPECT_FALSE(o.items[0].variantId.has_value());
                 }},
        ReadCase{"wholeNumbersAsDoubles", {{u"orderNumber"_s, 42.0}, {u"total"_s, 7}},
                 [](const OnlineOrder &o) {
                     // A whole double is taken for an integer field and an integer for an amount.
                     // A fraction such as 4.5 is refused, as the damaged maps below show.
                     EXPECT_EQ(o.orderNumber, 42);
                     EXPECT_EQ(o.total, 7.0);
                 }},
        ReadCase{"storedRate", {{u"exchangeRateUsed"_s, QVariantMap{{u"usdToIqdRate"_s, 1310}}}},
                 [](const OnlineOrder &o) { EXPECT_EQ(o.usdToIqdRate(), 1310.0); }}),
    [](const ::testing::TestParamInfo<ReadCase> &p) { return std::string(p.param.name); });

// Marks where tolerance ends. An unknown status or date text falls back, but a wrong type throws:
// the text "1042" is not parsed into a number, a quantity of 1.5 is not rounded, and one bad item
// fails the whole order.
TEST(OnlineOrderTest, AValueOfTheWrongTypeFailsTheWholeRead)
{
    const QList<QVariantMap> damaged = {
        {{u"total"_s, u"abc"_s}},
        {{u"orderNumber"_s, 4.5}},
        {{u"orderNumber"_s, u"1042"_s}},
        {{u"customer"_s, u"زينب"_s}},
        {{u"items"_s, QVariantList{u"p1"_s}}},
        {{u"items"_s, QVariantList{QVariantMap{{u"quantity"_s, 1.5}}}}},
        {{u"shopId"_s, 7}},
    };
    // Each map holds a single key, so the first key is enough to tell which field was accepted by
    // mistake.
    for (const QVariantMap &map : damaged)
        EXPECT_THROW(OnlineOrder::fromMap(map, u"o1"_s), FormatError) << map.keys().first().toStdString();
}

TEST(OnlineOrderTest, ADocumentWithoutDataFailsWithItsId)
{
    const DocumentSnapshot missing(CloudPath::fromSegments({u"shops"_s, u"s"_s, u"online_orders"_s, u"o9"_s}),
                                   std::nullopt);
    // Caught by hand because the message matters as well as the type; FAIL leaves the test if
    // nothing is thrown.
    try {
        OnlineOrder::fromFirestore(missing);
        FAIL() << "no error";
    } catch (const FormatError &e) {
        EXPECT_EQ(e.message(), u"Missing data for OrderId: o9"_s);
    }
    const DocumentSnapshot present(CloudPath::fromSegments({u"shops"_s, u"s"_s, u"online_orders"_s, u"o9"_s}),
                                   fullOrder().toMap());
    const OnlineOrder read = OnlineOrder::fromFirestore(present);
    // The id is the last segment of the document's path. The id fullOrder had is not in its map,
    // so it cannot come back here.
    EXPECT_EQ(read.id, u"o9"_s);
    EXPECT_EQ(read.total, 33500.0);
}

TEST(OnlineOrderTest, CopyWithANewNumberKeepsEveryOtherField)
{
    const OnlineOrder o = fullOrder();
    const OnlineOrder numbered = o.copyWith({.orderNumber = 99});
    EXPECT_EQ(numbered.orderNumber, 99);
    // Built by plain assignment and not through copyWith, so a field that copyWith drops shows up
    // as a difference.
    OnlineOrder expected = o;
    expected.orderNumber = 99;
    EXPECT_EQ(numbered, expected) << "itemDiscountTotal, clientOrderId and the rest unchanged";
    const Timestamp later = kNow.addSeconds(5);
    // Designated initializers must follow the order in which the fields are declared; fields left
    // out keep the source order's values.
    const OnlineOrder created = o.copyWith({.id = u"x"_s, .createdAt = later, .updatedAt = later});
    EXPECT_EQ(created.id, u"x"_s);
    EXPECT_EQ(created.createdAt, later);
    EXPECT_EQ(created.updatedAt, later);
    EXPECT_EQ(created.orderNumber, o.orderNumber);
}

// The moves are compared as ordered lists, so ready must offer outForDelivery before delivered. No
// row offers cancelled as a forward move, and delivered and cancelled lead nowhere.
TEST(OrderStatusTest, EachStatusHasItsStoredTextLabelAndForwardMoves)
{
    struct Row {
        OrderStatus status;
        const char16_t *value;
        const char16_t *label;
        QList<OrderStatus> next;
    };
    const Row rows[] = {
        {OrderStatus::pending, u"pending", u"قيد الانتظار", {OrderStatus::accepted}},
        {OrderStatus::accepted, u"accepted", u"تم القبول", {OrderStatus::preparing}},
        {OrderStatus::preparing, u"preparing", u"قيد التحضير", {OrderStatus::ready}},
        {OrderStatus::ready, u"ready", u"جاهز", {OrderStatus::outForDelivery, OrderStatus::delivered}},
        {OrderStatus::outForDelivery, u"out_for_delivery", u"في الطريق", {OrderStatus::delivered}},
        {OrderStatus::delivered, u"delivered", u"تم التوصيل", {}},
        {OrderStatus::cancelled, u"cancelled", u"ملغى", {}},
    };
    for (const Row &row : rows) {
        const QString value = QString::fromUtf16(row.value);
        EXPECT_EQ(orderStatusValue(row.status), value);
        // Checked in both directions, so the written text and the read text cannot drift apart.
        EXPECT_EQ(orderStatusFromValue(value), row.status) << value.toStdString();
        EXPECT_EQ(orderStatusLabel(row.status), QString::fromUtf16(row.label));
        EXPECT_FALSE(orderStatusEmoji(row.status).isEmpty());
        EXPECT_EQ(nextStatuses(row.status), row.next) << value.toStdString();
    }
    // The emoji is two characters held together by a zero-width joiner. The joiner is invisible,
    // hence the escape; without it the text would be two separate pictures.
    EXPECT_EQ(orderStatusEmoji(OrderStatus::preparing), u"👨\u200D🍳"_s);
}

TEST(PaymentMethodTest, EachMethodHasItsStoredTextAndAnythingElseIsCashOnDelivery)
{
    EXPECT_EQ(paymentMethodValue(PaymentMethod::cashOnDelivery), u"cash_on_delivery"_s);
    EXPECT_EQ(paymentMethodValue(PaymentMethod::online), u"online"_s);
    EXPECT_EQ(paymentMethodValue(PaymentMethod::bankTransfer), u"bank_transfer"_s);
    EXPECT_EQ(paymentMethodFromValue(u"bank_transfer"), PaymentMethod::bankTransfer);
    // The match is case-sensitive and has no failure result: a capital letter alone turns an
    // online payment into cash on delivery.
    EXPECT_EQ(paymentMethodFromValue(u"Online"), PaymentMethod::cashOnDelivery);
    EXPECT_EQ(paymentMethodLabel(PaymentMethod::online), u"الدفع الإلكتروني"_s);
    EXPECT_EQ(paymentMethodEmoji(PaymentMethod::cashOnDelivery), u"💵"_s);
}

} // namespace
} // namespace norvale::test
