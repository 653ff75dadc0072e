/*
 * Checks how a movement is read from and written to its map forms. One helper gives a valid stored
 * map that the reading tests damage one key at a time, the other a movement with the required
 * fields alone for the writing tests. Reading is lenient about the type and the timestamp, which
 * fall back to a default, but strict about quantities and texts, which throw. The last test ties
 * both directions together by writing a full movement in each form and reading it back.
 */
#include "features/inventory/domain/inventory_movement.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/document_snapshot.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The smallest map that reads without error; it has no id because the caller supplies that. The
// nanoseconds go finer than a microsecond, so the timestamp test can see the last three digits
// being cut.
QVariantMap storedMovement()
{
    return {{u"productId"_s, u"p1"_s},
            {u"shopId"_s, u"s1"_s},
            {u"type"_s, u"InventoryMovementType.sale"_s},
            {u"quantityChange"_s, -3},
            {u"stockBefore"_s, 10},
            {u"stockAfter"_s, 7},
            {u"timestamp"_s, QVariant::fromValue(Timestamp(1'700'000'000, 123'456'789))}};
}

// Optional fields stay unset, so the key counts below start from a known minimum.
InventoryMovement bareMovement()
{
    InventoryMovement m;
    m.id = u"m1"_s;
    m.productId = u"p1"_s;
    m.shopId = u"s1"_s;
    m.type = InventoryMovementType::adjustmentIn;
    m.quantityChange = 4;
    m.stockBefore = 1;
    m.stockAfter = 5;
    m.timestamp = Timestamp(1'700'000'000, 250'000'000);
    return m;
}

TEST(InventoryMovementTest, TheStoredTypeReadsAsItsValueWhateverFormAnotherWriterUsed)
{
    struct Case {
        QVariant stored;
        InventoryMovementType expected;
    };
    // Both the prefixed and the bare name are understood, and names are case-sensitive: "Sale" is
    // not "sale". Unknown names, empty text, numbers and a missing key all read as adjustmentOut
    // instead of failing.
    const Case cases[] = {
        {u"InventoryMovementType.returnIn"_s, InventoryMovementType::returnIn},
        {u"InventoryMovementType.purchase"_s, InventoryMovementType::purchase},
        {u"InventoryMovementType.recount"_s, InventoryMovementType::recount},
        // A bare name is what other writers store: a return must not count as shrinkage.
        {u"returnIn"_s, InventoryMovementType::returnIn},
        {u"sale"_s, InventoryMovementType::sale},
        {u"initialStock"_s, InventoryMovementType::initialStock},
        {u"InventoryMovementType.lost"_s, InventoryMovementType::adjustmentOut},
        {u"Sale"_s, InventoryMovementType::adjustmentOut},
        {u""_s, InventoryMovementType::adjustmentOut},
        {3, InventoryMovementType::adjustmentOut},
        {QVariant(), InventoryMovementType::adjustmentOut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        QVariantMap map = storedMovement();
        // An invalid variant stands for a document without the key, so the key is removed rather
        // than stored as an empty value.
        if (c.stored.isValid())
            map.insert(u"type"_s, c.stored);
        else
            map.remove(u"type"_s);
        EXPECT_EQ(InventoryMovement::fromMap(map, u"m1"_s).type, c.expected);
    }
    // Each listed type must survive being written and read. The check after the loop pins the
    // written form to the prefixed name, which a round trip alone would not notice.
    for (const auto type : {InventoryMovementType::purchase, InventoryMovementType::sale, InventoryMovementType::adjustmentIn,
                            InventoryMovementType::adjustmentOut, InventoryMovementType::initialStock,
                            InventoryMovementType::recount, InventoryMovementType::returnIn})
        EXPECT_EQ(inventoryMovementTypeFromText(inventoryMovementTypeText(type)), type);
    EXPECT_EQ(inventoryMovementTypeText(InventoryMovementType::adjustmentIn), u"InventoryMovementType.adjustmentIn"_s);
}

TEST(InventoryMovementTest, QuantitiesAreTruncatedNumbersAndAnythingElseIsRefused)
{
    struct Case {
        QVariant quantity;
        int expected;
    };
    // The fraction is cut toward zero: -2.7 gives -2, where rounding or flooring would give -3,
    // and 2.9 gives 2.
    const Case cases[] = {{5.0, 5}, {-2.7, -2}, {2.9, 2}, {qint64(-4), -4}};
    for (const Case &c : cases) {
        QVariantMap map = storedMovement();
        map.insert(u"quantityChange"_s, c.quantity);
        EXPECT_EQ(InventoryMovement::fromMap(map, u"m1"_s).quantityChange, c.expected) << c.quantity.toDouble();
    }
    // Numeric text is not parsed and a bool is no number. An optional field such as the notes may
    // be absent, but a value of the wrong type still fails the whole read.
    const QList<std::pair<QString, QVariant>> refused{
        {u"quantityChange"_s, u"5"_s}, {u"stockBefore"_s, QVariant()}, {u"stockAfter"_s, true},
        {u"productId"_s, 7},           {u"shopId"_s, QVariant()},      {u"notes"_s, 3},
        {u"exchangeRate"_s, u"1500"_s}};
    for (const auto &[key, value] : refused) {
        SCOPED_TRACE(key.toStdString());
        QVariantMap map = storedMovement();
        if (value.isValid())
            map.insert(key, value);
        else
            map.remove(key);
        EXPECT_THROW(InventoryMovement::fromMap(map, u"m1"_s), FormatError);
    }
}

TEST(InventoryMovementTest, TheTimestampReadsInEveryStoredShapeAndAMissingOneAsNow)
{
    FakeClock clock;
    // Far from every stored time in the test, so a fallback to now can't be mistaken for a
    // timestamp that was read.
    clock.setNow(Timestamp(1'800'000'000, 0));
    const Timestamp at(1'700'000'000, 123'456'000);
    // All three are one instant: text with a Z is UTC, while text without a zone is taken as three
    // hours ahead, so 01:13:20 on the 15th is 22:13:20 UTC on the 14th. Precision ends at
    // microseconds, and 123,456,789 ns is cut to 123,456,000 rather than rounded up.
    const QList<QVariant> shapes{QVariant::fromValue(Timestamp(1'700'000'000, 123'456'789)), u"2023-11-14T22:13:20.123456Z"_s,
                                 u"2023-11-15T01:13:20.123456"_s};
    for (const QVariant &shape : shapes) {
        QVariantMap map = storedMovement();
        map.insert(u"timestamp"_s, shape);
        EXPECT_EQ(InventoryMovement::fromMap(map, u"m1"_s, clock).timestamp, at) << shape.toString().toStdString();
    }
    // A missing key, text that is no date and a server timestamp placeholder still in map form all
    // take the time of the clock passed in.
    for (const QVariant &unreadable : {QVariant(), QVariant(u"yesterday"_s),
                                       QVariant(QVariantMap{{u"@type"_s, u"FieldValue.serverTimestamp"_s}})}) {
        QVariantMap map = storedMovement();
        map.insert(u"timestamp"_s, unreadable);
        if (!unreadable.isValid())
            map.remove(u"timestamp"_s);
        EXPECT_EQ(InventoryMovement::fromMap(map, u"m1"_s, clock).timestamp, clock.now());
    }
}

TEST(InventoryMovementTest, TheIdComesFromTheCallerAndADocumentWithoutDataFails)
{
    QVariantMap map = storedMovement();
    // An id inside the data loses to the one the caller passes.
    map.insert(u"id"_s, u"other"_s);
    EXPECT_EQ(InventoryMovement::fromMap(map, u"m1"_s).id, u"m1"_s);

    const CloudPath path = CloudPath::fromSegments({u"shops"_s, u"s1"_s, u"products"_s, u"p1"_s, u"inventoryMovements"_s, u"m9"_s});
    // For a document the id is the last segment of its path, here m9.
    EXPECT_EQ(InventoryMovement::fromFirestore(DocumentSnapshot(path, storedMovement())).id, u"m9"_s);
    // Caught by hand rather than with EXPECT_THROW because the code and the message are checked
    // too. FAIL() is reached only if nothing was thrown.
    try {
        InventoryMovement::fromFirestore(DocumentSnapshot(path, std::nullopt));
        FAIL() << "a document without data was read";
    } catch (const CloudError &e) {
        EXPECT_EQ(e.code(), u"unknown"_s);
        EXPECT_EQ(e.message(), u"InventoryMovement data is null for document m9"_s);
    }
}

TEST(InventoryMovementTest, ABareMovementHasSevenCloudKeysAndTwentyPlainOnes)
{
    const InventoryMovement m = bareMovement();
    const QVariantMap cloud = m.toFirestore();
    const QStringList seven{u"productId"_s,   u"shopId"_s,     u"type"_s,     u"quantityChange"_s,
                            u"stockBefore"_s, u"stockAfter"_s, u"timestamp"_s};
    // Compared as sets, so a key too many fails as well as one missing: unset optional fields must
    // be left out of the cloud form, not written as null.
    EXPECT_EQ(QSet<QString>(cloud.keyBegin(), cloud.keyEnd()), QSet<QString>(seven.cbegin(), seven.cend()));
    EXPECT_EQ(cloud.value(u"type"_s), u"InventoryMovementType.adjustmentIn"_s);
    EXPECT_EQ(cloud.value(u"timestamp"_s).value<Timestamp>(), m.timestamp);

    const QVariantMap plain = m.toMap();
    // The seven cloud keys, the id, and the twelve optional keys listed below, which are present
    // as explicit nulls.
    EXPECT_EQ(plain.size(), 20);
    EXPECT_EQ(plain.value(u"id"_s), u"m1"_s);
    for (const QString &key : {u"userId"_s, u"notes"_s, u"relatedSaleId"_s, u"relatedReturnId"_s,
                               u"relatedPurchaseOrderId"_s, u"relatedSupplierId"_s, u"relatedBulkAdjustmentId"_s,
                               u"reasonCode"_s, u"purchaseCurrency"_s, u"unitCostInPurchaseCurrency"_s,
                               u"unitCostInPrimaryCurrency"_s, u"exchangeRate"_s}) {
        ASSERT_TRUE(plain.contains(key)) << key.toStdString();
        EXPECT_EQ(plain.value(key).typeId(), QMetaType::Nullptr) << key.toStdString();
    }
    // Unlike those twelve, an unset variant or unit leaves no key at all.
    EXPECT_FALSE(plain.contains(u"variantId"_s));
    EXPECT_FALSE(plain.contains(u"unit"_s));

    InventoryMovement full = m;
    full.variantId = u"v1"_s;
    full.unit = u"حبة"_s;
    full.notes = u"جرد"_s;
    full.exchangeRate = 1500;
    const QVariantMap fullCloud = full.toFirestore();
    // 7 + 4 = 11 keys, since each field that is set adds one here. The plain form grows only from
    // 20 to 22, because the notes and the rate replace nulls that were already counted.
    EXPECT_EQ(fullCloud.size(), 11);
    EXPECT_EQ(fullCloud.value(u"variantId"_s), u"v1"_s);
    EXPECT_EQ(full.toMap().size(), 22);
}

// Runs again under other machine zones: the text form is Iraq time without a zone, read back as
// the same instant whatever the machine's zone.
TEST(InventoryMovementTest, EveryMapFormReadsBackAsTheSameMovement)
{
    // Every optional field is set, so one that is dropped or swapped on the way shows in the
    // comparison at the end.
    InventoryMovement m = bareMovement();
    m.variantId = u"v1"_s;
    m.userId = u"u1"_s;
    m.notes = u"Sale transaction"_s;
    m.relatedSaleId = u"sale1"_s;
    m.relatedReturnId = u"r1"_s;
    m.relatedPurchaseOrderId = u"po1"_s;
    m.relatedSupplierId = u"sup1"_s;
    m.relatedBulkAdjustmentId = u"b1"_s;
    m.reasonCode = u"correction"_s;
    m.purchaseCurrency = u"USD"_s;
    m.unitCostInPurchaseCurrency = 2;
    m.unitCostInPrimaryCurrency = 3000;
    m.exchangeRate = 1500;
    m.unit = u"حبة"_s;
    // Whole microseconds, the finest the six decimals of the text form can hold; anything finer
    // would not read back equal.
    m.timestamp = Timestamp(1'700'000'000, 123'456'000);

    const QVariantMap plain = m.toMap();
    EXPECT_EQ(plain.value(u"timestamp"_s), u"2023-11-15T01:13:20.123456"_s);
    // The plain form carries its time as text and the cloud form as a Timestamp, so both reading
    // paths are covered.
    for (const QVariantMap &form : {plain, m.toFirestore()}) {
        const InventoryMovement back = InventoryMovement::fromMap(form, u"m1"_s);
        EXPECT_EQ(back.timestamp, m.timestamp);
        EXPECT_EQ(back.timestampDate(), m.timestamp.toDateTime());
        // Comparing the plain maps checks the optional fields together, without naming each.
        EXPECT_EQ(back.toMap(), plain);
    }
}

} // namespace
} // namespace norvale::test
