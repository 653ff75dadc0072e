/*
 * Converts stock movements between the typed record, the cloud document and a plain map. Both ways
 * of reading end in readFields, which asks for each field by its MovementKey: a map answers by
 * name, and InventoryMovementFieldReader answers from the slots its caller filled. With that
 * reader, the caller gets a slot from fieldOf, passes the value to set, and calls finish after the
 * last field. Text and numbers of the wrong kind are refused, while an unreadable type or
 * timestamp falls back to a default.
 */
#include "features/inventory/domain/inventory_movement.h"

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/repository_date_helpers.h"

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// One table serves writing and reading, so a name written here is known when read. A type added to
// the enum needs a row: without one it is written as "adjustmentOut" and comes back as that.
constexpr std::array<std::pair<InventoryMovementType, QStringView>, 7> kTypes{{
    {InventoryMovementType::purchase, u"purchase"},
    {InventoryMovementType::sale, u"sale"},
    {InventoryMovementType::adjustmentIn, u"adjustmentIn"},
    {InventoryMovementType::adjustmentOut, u"adjustmentOut"},
    {InventoryMovementType::initialStock, u"initialStock"},
    {InventoryMovementType::recount, u"recount"},
    {InventoryMovementType::returnIn, u"returnIn"},
}};

constexpr QStringView kTypePrefix = u"InventoryMovementType.";

// A key missing from a map gives an invalid QVariant, while a null written by orNull is valid and
// holds nullptr; both mean absent. Empty text is neither, so it stays a value.
bool isNull(const QVariant &value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

[[noreturn]] void refuse(const QString &key, const char16_t *expected)
{
    throw FormatError(u"inventory movement: the field "_s + key + u" must be "_s + QString::fromUtf16(expected));
}

QString requiredText(const QVariant &value, const QString &key)
{
    if (value.typeId() != QMetaType::QString)
        refuse(key, u"text");
    return value.toString();
}

std::optional<QString> optionalText(const QVariant &value, const QString &key)
{
    if (isNull(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        refuse(key, u"text or absent");
    return value.toString();
}

// A fraction is cut toward zero, so -2.7 gives -2, where rounding down would give -3. There is no
// default: a value that is no number is refused.
int wholeNumber(const QVariant &value, const QString &key)
{
    if (!holdsNumber(value))
        refuse(key, u"a number");
    if (holdsInteger(value))
        return static_cast<int>(value.toLongLong());
    return static_cast<int>(std::trunc(value.toDouble()));
}

std::optional<double> optionalNumber(const QVariant &value, const QString &key)
{
    if (isNull(value))
        return std::nullopt;
    if (!holdsNumber(value))
        refuse(key, u"a number or absent");
    return value.toDouble();
}

// The stored instant at the microsecond the cloud keeps; none when it can't be read.
std::optional<Timestamp> storedInstant(const QVariant &value)
{
    if (isNull(value))
        return std::nullopt;
    // A date that can't be parsed becomes none here, so a bad timestamp does not cost the whole
    // movement. Going through toMicros drops anything finer than a microsecond.
    try {
        const std::optional<Timestamp> read = RepositoryDateHelpers::parseLegacyDate(value);
        if (!read)
            return std::nullopt;
        return Timestamp::fromMicros(read->toMicros());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The stored names a movement is read from, in the order the reader meets them: the first field
// that can't be read is the error, whichever way the fields come.
enum class MovementKey {
    // Each value is also an index, into kMovementNames and into the field reader's slots:
    // productId is 0 and unit is 20. A new key must go in the same place in the list of names, and
    // kKeptFields must grow with it.
    productId, variantId, shopId, type, quantityChange, stockBefore, stockAfter, timestamp, userId, notes,
    relatedSaleId, relatedReturnId, relatedPurchaseOrderId, relatedSupplierId, relatedBulkAdjustmentId, reasonCode,
    purchaseCurrency, unitCostInPurchaseCurrency, unitCostInPrimaryCurrency, exchangeRate, unit,
};

const QString kMovementNames[] = {
    u"productId"_s, u"variantId"_s, u"shopId"_s, u"type"_s, u"quantityChange"_s, u"stockBefore"_s, u"stockAfter"_s,
    u"timestamp"_s, u"userId"_s, u"notes"_s, u"relatedSaleId"_s, u"relatedReturnId"_s, u"relatedPurchaseOrderId"_s,
    u"relatedSupplierId"_s, u"relatedBulkAdjustmentId"_s, u"reasonCode"_s, u"purchaseCurrency"_s,
    u"unitCostInPurchaseCurrency"_s, u"unitCostInPrimaryCurrency"_s, u"exchangeRate"_s, u"unit"_s,
};
// This compares only the number of names. Two names in swapped places would still compile and
// would put stored values into the wrong fields.
static_assert(std::size(kMovementNames) == InventoryMovementFieldReader::kKeptFields);

const QString &nameOf(MovementKey key)
{
    return kMovementNames[static_cast<int>(key)];
}

// The key of a stored name in UTF-8; -1 for a name a movement does not read. Every field of a
// year of movements comes through here, so the few names are compared as they are, without a
// hash of each.
int movementKeyOf(QByteArrayView utf8Name)
{
    // Built once, on the first call, so later lookups convert no names.
    static const std::array<QByteArray, std::size(kMovementNames)> utf8 = [] {
        std::array<QByteArray, std::size(kMovementNames)> out;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = kMovementNames[i].toUtf8();
        return out;
    }();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // The sizes are compared first because memcmp reads utf8Name.size() bytes from both sides:
        // a longer name such as "unitCostInPurchaseCurrency" would otherwise run past the end of
        // "unit".
        if (utf8[i].size() == utf8Name.size() && std::memcmp(utf8[i].constData(), utf8Name.data(), utf8Name.size()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// The one reader of a movement, over `value`, which gives a stored field by its key (invalid when
// absent): a stored map and a movement read field by field from its bytes go by the same rules.
template<typename Value>
InventoryMovement readFields(const Value &value, const QString &id, const Clock &clock)
{
    const auto text = [&value](MovementKey key) { return optionalText(value(key), nameOf(key)); };
    const auto whole = [&value](MovementKey key) { return wholeNumber(value(key), nameOf(key)); };
    const auto number = [&value](MovementKey key) { return optionalNumber(value(key), nameOf(key)); };
    InventoryMovement m;
    m.id = id;
    // The order of these reads decides which error is seen: if productId and quantityChange are
    // both bad, the error names productId. Keep it in step with MovementKey.
    m.productId = requiredText(value(MovementKey::productId), nameOf(MovementKey::productId));
    m.variantId = text(MovementKey::variantId);
    m.shopId = requiredText(value(MovementKey::shopId), nameOf(MovementKey::shopId));
    // This read can't fail: a missing or unknown type becomes adjustmentOut, while a bad
    // quantityChange just below ends the read.
    m.type = inventoryMovementTypeFromText(value(MovementKey::type));
    m.quantityChange = whole(MovementKey::quantityChange);
    m.stockBefore = whole(MovementKey::stockBefore);
    m.stockAfter = whole(MovementKey::stockAfter);
    const std::optional<Timestamp> at = storedInstant(value(MovementKey::timestamp));
    // Without a readable time the movement gets the moment of reading, cut to microseconds like a
    // stored one. Two reads of the same record can then give different timestamps.
    m.timestamp = at ? *at : Timestamp::fromMicros(clock.now().toMicros());
    m.userId = text(MovementKey::userId);
    m.notes = text(MovementKey::notes);
    m.relatedSaleId = text(MovementKey::relatedSaleId);
    m.relatedReturnId = text(MovementKey::relatedReturnId);
    m.relatedPurchaseOrderId = text(MovementKey::relatedPurchaseOrderId);
    m.relatedSupplierId = text(MovementKey::relatedSupplierId);
    m.relatedBulkAdjustmentId = text(MovementKey::relatedBulkAdjustmentId);
    m.reasonCode = text(MovementKey::reasonCode);
    m.purchaseCurrency = text(MovementKey::purchaseCurrency);
    m.unitCostInPurchaseCurrency = number(MovementKey::unitCostInPurchaseCurrency);
    m.unitCostInPrimaryCurrency = number(MovementKey::unitCostInPrimaryCurrency);
    m.exchangeRate = number(MovementKey::exchangeRate);
    m.unit = text(MovementKey::unit);
    return m;
}

// Keeps the key in the map with a null that isNull recognises, where insertWhenSet leaves the key
// out. Both read back as none.
template<typename T>
QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant::fromValue(nullptr);
}

template<typename T>
void insertWhenSet(QVariantMap &map, const QString &key, const std::optional<T> &value)
{
    if (value)
        map.insert(key, QVariant::fromValue(*value));
}

} // namespace

QString inventoryMovementTypeName(InventoryMovementType type)
{
    for (const auto &[value, name] : kTypes) {
        if (value == type)
            return name.toString();
    }
    // Reached only by a value without a row in kTypes; it is the same fallback the reader uses.
    return u"adjustmentOut"_s;
}

QString inventoryMovementTypeText(InventoryMovementType type)
{
    return kTypePrefix.toString() + inventoryMovementTypeName(type);
}

// Accepts the name with or without the prefix, so "InventoryMovementType.sale" and "sale" both
// give sale. Case matters: "Sale" matches no row and gives adjustmentOut, as does a value that is
// not text.
InventoryMovementType inventoryMovementTypeFromText(const QVariant &stored)
{
    if (stored.typeId() != QMetaType::QString)
        return InventoryMovementType::adjustmentOut;
    const QString text = stored.toString();
    // The view points into `text`, which must stay a named local for as long as `name` is used.
    const QStringView name = text.startsWith(kTypePrefix) ? QStringView(text).mid(kTypePrefix.size()) : QStringView(text);
    for (const auto &[value, known] : kTypes) {
        if (known == name)
            return value;
    }
    return InventoryMovementType::adjustmentOut;
}

// The id is not among the keys; fromFirestore takes it from the document. The seven keys set first
// are always written, and an absent optional field leaves no key.
QVariantMap InventoryMovement::toFirestore() const
{
    QVariantMap map{{u"productId"_s, productId},
                    {u"shopId"_s, shopId},
                    {u"type"_s, inventoryMovementTypeText(type)},
                    {u"quantityChange"_s, quantityChange},
                    {u"stockBefore"_s, stockBefore},
                    {u"stockAfter"_s, stockAfter},
                    {u"timestamp"_s, QVariant::fromValue(timestamp)}};
    insertWhenSet(map, u"variantId"_s, variantId);
    insertWhenSet(map, u"userId"_s, userId);
    insertWhenSet(map, u"notes"_s, notes);
    insertWhenSet(map, u"relatedSaleId"_s, relatedSaleId);
    insertWhenSet(map, u"relatedReturnId"_s, relatedReturnId);
    insertWhenSet(map, u"relatedPurchaseOrderId"_s, relatedPurchaseOrderId);
    insertWhenSet(map, u"relatedSupplierId"_s, relatedSupplierId);
    insertWhenSet(map, u"relatedBulkAdjustmentId"_s, relatedBulkAdjustmentId);
    insertWhenSet(map, u"reasonCode"_s, reasonCode);
    insertWhenSet(map, u"purchaseCurrency"_s, purchaseCurrency);
    insertWhenSet(map, u"unitCostInPurchaseCurrency"_s, unitCostInPurchaseCurrency);
    insertWhenSet(map, u"unitCostInPrimaryCurrency"_s, unitCostInPrimaryCurrency);
    insertWhenSet(map, u"exchangeRate"_s, exchangeRate);
    insertWhenSet(map, u"unit"_s, unit);
    return map;
}

// Differs from toFirestore in three ways: it carries "id", writes the timestamp as text, and
// writes most absent fields as null. fromMap does not look at the "id" key, so whoever reads this
// map back must pass the id itself.
QVariantMap InventoryMovement::toMap() const
{
    QVariantMap map{{u"id"_s, orNull(id)},
                    {u"productId"_s, productId},
                    {u"shopId"_s, shopId},
                    {u"type"_s, inventoryMovementTypeText(type)},
                    {u"quantityChange"_s, quantityChange},
                    {u"stockBefore"_s, stockBefore},
                    {u"stockAfter"_s, stockAfter},
                    // A shop's clock, read back as the same instant whatever zone the machine has.
                    {u"timestamp"_s, RepositoryDateHelpers::timestampToIraqIso8601(timestamp)},
                    {u"userId"_s, orNull(userId)},
                    {u"notes"_s, orNull(notes)},
                    {u"relatedSaleId"_s, orNull(relatedSaleId)},
                    {u"relatedReturnId"_s, orNull(relatedReturnId)},
                    {u"relatedPurchaseOrderId"_s, orNull(relatedPurchaseOrderId)},
                    {u"relatedSupplierId"_s, orNull(relatedSupplierId)},
                    {u"relatedBulkAdjustmentId"_s, orNull(relatedBulkAdjustmentId)},
                    {u"reasonCode"_s, orNull(reasonCode)},
                    {u"purchaseCurrency"_s, orNull(purchaseCurrency)},
                    {u"unitCostInPurchaseCurrency"_s, orNull(unitCostInPurchaseCurrency)},
                    {u"unitCostInPrimaryCurrency"_s, orNull(unitCostInPrimaryCurrency)},
                    {u"exchangeRate"_s, orNull(exchangeRate)}};
    // These two have no key when absent, unlike the optional fields above, which are written as
    // null.
    insertWhenSet(map, u"variantId"_s, variantId);
    insertWhenSet(map, u"unit"_s, unit);
    return map;
}

// Applies the timestamp rule of readFields without its fallback to the clock, so a caller can tell
// that no time could be read.
std::optional<Timestamp> InventoryMovement::storedTimestamp(const QVariant &value)
{
    return storedInstant(value);
}

InventoryMovement InventoryMovement::_fromMap(const QString &id, const QVariantMap &map, const Clock &clock)
{
    // map.value gives an invalid QVariant for a missing key, which is how readFields expects an
    // absent field.
    return readFields([&map](MovementKey key) { return map.value(nameOf(key)); }, id, clock);
}

InventoryMovement InventoryMovement::fromMap(const QVariantMap &map, const QString &id, const Clock &clock)
{
    return _fromMap(id, map, clock);
}

InventoryMovement InventoryMovement::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    // Missing data is a CloudError, while a bad field inside the data is a FormatError, so a
    // caller can tell the two apart.
    if (!document.data())
        throw CloudError(u"unknown"_s, u"InventoryMovement data is null for document "_s + document.id());
    return _fromMap(document.id(), *document.data(), clock);
}

int InventoryMovementFieldReader::fieldOf(QByteArrayView utf8Name)
{
    return movementKeyOf(utf8Name);
}

// A field outside the slots is dropped. That includes the -1 fieldOf gives for a name a movement
// does not read, so callers can pass its result on unchecked. Setting a field again replaces its
// earlier value.
void InventoryMovementFieldReader::set(int field, QVariant value)
{
    if (field >= 0 && field < kKeptFields)
        m_values[static_cast<std::size_t>(field)] = std::move(value);
}

InventoryMovement InventoryMovementFieldReader::finish(const QString &id, const Clock &clock) const
{
    // A slot holding an invalid QVariant counts as absent: productId and shopId are then refused,
    // and optional fields read as none. finish does not empty the slots, so values left from one
    // movement would show up in the next one read with the same object.
    return readFields([this](MovementKey key) { return m_values[static_cast<std::size_t>(key)]; }, id, clock);
}

} // namespace norvale
