/*
 * Checks that an inventory movement read straight from a box's stored bytes equals the one built
 * from the decoded map. Each case writes a map to a real box, reopens the box to get the encoded
 * bytes, and runs both readers on those same bytes with the same id and a clock that stands still.
 * The outcome of each is either the movement's plain form or the text of its FormatError, and the
 * two outcomes must match. Values that are not maps are checked last and must give no movement at
 * all.
 */
#include "features/inventory/data/stored_movement_reader.h"

#include "core/base/app_error.h"
#include "core/storage/box_store.h"
#include "core/storage/timestamp_adapter.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// Takes the map by value, so the change is made to a copy and the caller's map serves the next
// case unaltered.
QVariantMap withChange(QVariantMap map, const std::function<void(QVariantMap &)> &change)
{
    change(map);
    return map;
}

// The bytes the box keeps for `value`, as a box opened again hands them out.
QByteArray storedBytes(BoxStore &store, const QVariant &value, std::shared_ptr<Box> &box)
{
    // The same store serves the whole run of cases, so the adapter is registered on the first call
    // and skipped later.
    if (!store.isAdapterRegistered(TimestampAdapter::kTypeId))
        store.registerAdapter(std::make_shared<TimestampAdapter>());
    box = store.openBox(u"sales"_s);
    box->put(u"k"_s, value);
    // The caller's handle is dropped before the box is closed, so the box opened next is not the
    // one just written to. That one is left in the out parameter, because the caller needs it to
    // decode the bytes.
    box.reset();
    store.closeBox(u"sales"_s);
    box = store.openBox(u"sales"_s);
    QByteArray bytes;
    // Each case puts its value under the same key and so replaces the one before; the box holds a
    // single entry and the last bytes seen are the right ones.
    box->forEachStored([&bytes](const QString &, const QVariant &, const QByteArray &encoded) { bytes = encoded; });
    return bytes;
}

} // namespace

namespace {

// A movement with its optional fields filled and consistent stock, 7 plus 3 giving 10. The cases
// below damage or remove single fields of this map.
QVariantMap fullMovement()
{
    InventoryMovement m;
    m.productId = u"p1"_s;
    m.variantId = u"v1"_s;
    m.shopId = u"shop1"_s;
    m.type = InventoryMovementType::returnIn;
    m.quantityChange = 3;
    m.stockBefore = 7;
    m.stockAfter = 10;
    m.timestamp = Timestamp(1'765'000'000, 123'456'789);
    m.userId = u"emp1"_s;
    m.notes = u"إرجاع"_s;
    m.relatedSaleId = u"s-1"_s;
    m.relatedReturnId = u"r-1"_s;
    m.relatedPurchaseOrderId = u"po-1"_s;
    m.relatedSupplierId = u"sup-1"_s;
    m.relatedBulkAdjustmentId = u"b-1"_s;
    m.reasonCode = u"correction"_s;
    m.purchaseCurrency = u"USD"_s;
    m.unitCostInPurchaseCurrency = 1.5;
    m.unitCostInPrimaryCurrency = 2250;
    m.exchangeRate = 1500;
    m.unit = u"حبة"_s;
    return m.toFirestore();
}

// Holds either a movement or an error. After a successful read the error is empty, so errors can
// be compared in both outcomes.
struct MovementOutcome {
    std::optional<QVariantMap> movement;  // the movement's plain form
    QString error;
};

// Turns a refusal into a value that can be compared. Only FormatError is caught; another exception
// leaves the function and fails the test.
MovementOutcome movementOutcomeOf(const std::function<InventoryMovement()> &read)
{
    try {
        return {read().toMap(), QString()};
    } catch (const FormatError &e) {
        return {std::nullopt, QString::fromUtf8(e.what())};
    }
}

} // namespace

// The movement read from its bytes is the movement fromMap reads from the decoded map, and one
// fromMap refuses is refused with the same error: a stock report must not count differently
// depending on whether the box was decoded first.
TEST(StoredRecordReadersTest, AMovementReadFromItsBytesIsTheMovementItsDecodedMapReads)
{
    const QVariantMap full = fullMovement();
    const auto with = [&full](const QString &key, const QVariant &value) {
        return withChange(full, [&](QVariantMap &m) { m.insert(key, value); });
    };
    const auto without = [&full](const QStringList &keys) {
        return withChange(full, [&](QVariantMap &m) {
            for (const QString &key : keys)
                m.remove(key);
        });
    };
    const struct {
        const char *name;
        QVariantMap stored;
        // States what fromMap itself does with the row, so the table is checked too and not just
        // the agreement of the two readers.
        bool reads;  // else refused
    } cases[] = {
        {"every field set, the time a stored timestamp", full, true},
        {"the plain form: its own id, the time as Iraq text, nulls", [] {
             // The lambda is called on the spot. It goes through fromMap and toMap to get the
             // plain form, with two optional fields emptied first.
             InventoryMovement m = InventoryMovement::fromMap(fullMovement(), u"m-7"_s);
             m.notes.reset();
             m.exchangeRate.reset();
             return m.toMap();
         }(), true},
        {"a bare type name", with(u"type"_s, u"returnIn"_s), true},
        {"an unknown type", with(u"type"_s, u"InventoryMovementType.lost"_s), true},
        {"a type that is no text", with(u"type"_s, 4), true},
        {"no type", without({u"type"_s}), true},
        {"fractional quantities truncated", withChange(full, [](QVariantMap &m) {
             // Numbers with a fraction are accepted for whole quantities, while the same field
             // holding the text "-2" is refused further down.
             m.insert(u"quantityChange"_s, 5.0);
             m.insert(u"stockBefore"_s, -2.7);
             m.insert(u"stockAfter"_s, 2.3);
         }), true},
        {"no time", without({u"timestamp"_s}), true},
        {"a time that can't be read", with(u"timestamp"_s, u"yesterday"_s), true},
        {"text in the quantity", with(u"quantityChange"_s, u"-2"_s), false},
        {"no quantity", without({u"quantityChange"_s}), false},
        {"no stock after", without({u"stockAfter"_s}), false},
        {"no product", without({u"productId"_s}), false},
        {"no shop", without({u"shopId"_s}), false},
        {"only the required fields", without({u"variantId"_s, u"userId"_s, u"notes"_s, u"relatedSaleId"_s,
                                              u"relatedReturnId"_s, u"relatedPurchaseOrderId"_s, u"relatedSupplierId"_s,
                                              u"relatedBulkAdjustmentId"_s, u"reasonCode"_s, u"purchaseCurrency"_s,
                                              u"unitCostInPurchaseCurrency"_s, u"unitCostInPrimaryCurrency"_s,
                                              u"exchangeRate"_s, u"unit"_s}), true},
        {"notes that are no text", with(u"notes"_s, 3), false},
        {"a cost in text", with(u"unitCostInPrimaryCurrency"_s, u"2250"_s), false},
        {"two damaged fields: the variant's error first", withChange(full, [](QVariantMap &m) {
             // The error texts are compared, so a reader that takes fields in the order of the
             // bytes must still report the variant first, whichever damaged field it meets first.
             m.insert(u"variantId"_s, 9);
             m.insert(u"quantityChange"_s, u"three"_s);
         }), false},
        {"fields no movement reads passed over", withChange(full, [](QVariantMap &m) {
             // A reader of raw bytes has to step over the nested list in full to stay aligned with
             // the fields after it. The numeric id must not cause a refusal either.
             m.insert(u"costLayers"_s, QVariantList{QVariantMap{{u"qty"_s, 3}}});
             m.insert(u"id"_s, 12);
         }), true},
    };
    FakeClock clock;
    // With the clock fixed, a moment taken from it for a missing or unreadable time is the same in
    // both reads.
    clock.setNow(Timestamp(1'800'000'000, 500'000'000));
    test::TempDir dir;
    BoxStore store(dir.path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Box> box;
        const QByteArray bytes = storedBytes(store, c.stored, box);
        const MovementOutcome expected = movementOutcomeOf(
            [&] { return InventoryMovement::fromMap(box->decodeStored(bytes).toMap(), u"given"_s, clock); });
        const MovementOutcome read = movementOutcomeOf([&] {
            std::optional<InventoryMovement> m = stored_records::readInventoryMovement(*box, bytes, u"given"_s, clock);
            // The stored value is a map here, so an empty answer is an error. logic_error is not a
            // FormatError and passes through movementOutcomeOf, so it can't be mistaken for a
            // refusal.
            if (!m)
                throw std::logic_error("not read");
            return *m;
        });
        // Checked first, so that a wrong row in the table shows up as such before the two readers
        // are compared.
        ASSERT_EQ(expected.movement.has_value(), c.reads) << expected.error.toStdString();
        EXPECT_EQ(read.error, expected.error);
        ASSERT_EQ(read.movement.has_value(), expected.movement.has_value());
        if (expected.movement) {
            EXPECT_EQ(*read.movement, *expected.movement);
        }
    }
    // A list, a text and a number have no fields to refuse: the reader answers with an empty
    // optional and does not throw.
    for (const QVariant &notAMap : {QVariant(QVariantList{1, 2}), QVariant(u"text"_s), QVariant(7)}) {
        std::shared_ptr<Box> box;
        const QByteArray bytes = storedBytes(store, notAMap, box);
        EXPECT_FALSE(stored_records::readInventoryMovement(*box, bytes, u"x"_s, clock));
    }
}
