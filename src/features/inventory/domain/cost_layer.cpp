/*
 * Converts cost layers to and from the maps of the local store and the cloud, and can change the
 * remaining quantity in a stored map without building a layer. toMap is toFirestore plus the id.
 * fromMap puts defaults in place of bad quantities and times, fromJson insists on numeric
 * quantities and a createdAt, and fromFirestore adds the document's id to the data before calling
 * fromJson. The key table behind storedWithRemaining mirrors what toMap writes, so a field added
 * to one must be added to the other.
 */
#include "features/inventory/domain/cost_layer.h"

#include "core/base/app_error.h"
#include "core/base/record_hash.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/repository_date_helpers.h"

#include <QHashFunctions>
#include <QLoggingCategory>
#include <QStringList>

#include <cmath>
#include <iterator>
#include <limits>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCostLayer, "norvale.inventory.cost_layer")

namespace norvale {

namespace {

// An absent key comes out of the map as an invalid QVariant and an unset optional is written as a
// nullptr one; both count as no value.
bool isNullValue(const QVariant &value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}


QString requiredText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QString)
        throw FormatError(u"cost layer: the field "_s + key + u" must be text"_s);
    return value.toString();
}

// Unlike requiredText this converts other types instead of refusing them, so the number 12 reads
// as the text 12. A type with no text form gives an empty text, not none.
std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNullValue(value))
        return std::nullopt;
    return value.toString();
}

std::optional<double> optionalNumber(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!holdsNumber(value))
        return std::nullopt;
    return value.toDouble();
}

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2; what is not a number gives 0.
int wholeNumber(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return holdsNumber(value) ? static_cast<int>(std::trunc(value.toDouble())) : 0;
}

// Tries a Timestamp as it is, then no value, then the older date forms. An unreadable date ends as
// none just like an absent one, so a caller that must tell them apart has to test for null itself,
// as fromJson does.
std::optional<Timestamp> instant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    if (isNullValue(value))
        return std::nullopt;
    try {
        return RepositoryDateHelpers::parseLegacyDate(value);
    } catch (const AppError &) {
        return std::nullopt;
    }
}

double requiredNumber(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!holdsNumber(value))
        throw FormatError(u"cost layer: the field "_s + key + u" must be a number"_s);
    return value.toDouble();
}

// Numbers get 17 significant digits, enough to read the same double back, so 0.1 shows as
// 0.10000000000000001.
template<typename T>
QString shown(const std::optional<T> &value)
{
    if (!value)
        return u"null"_s;
    // The branch must be picked at compile time: with a plain if, QString::number would have to
    // compile for texts and timestamps too.
    if constexpr (std::is_same_v<T, QString>)
        return *value;
    else if constexpr (std::is_same_v<T, Timestamp>)
        return value->toIso();
    else
        return QString::number(*value, 'g', 17);
}

// None becomes a variant holding nullptr, not an invalid one, so the key stays in the map with an
// explicit null. inStoredForm accepts only that kind of null.
template<typename T>
QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant::fromValue(nullptr);
}

} // namespace

QVariantMap CostLayer::toFirestore() const
{
    return {{u"productId"_s, productId},
            {u"shopId"_s, shopId},
            {u"purchaseOrderId"_s, purchaseOrderId},
            {u"costInPrimaryCurrency"_s, costInPrimaryCurrency},
            {u"costInSecondaryCurrency"_s, orNull(costInSecondaryCurrency)},
            {u"exchangeRate"_s, orNull(exchangeRate)},
            {u"purchaseCurrency"_s, orNull(purchaseCurrency)},
            {u"initialQuantity"_s, initialQuantity},
            {u"remainingQuantity"_s, remainingQuantity},
            {u"createdAt"_s, QVariant::fromValue(createdAt)},
            {u"expiryDate"_s, orNull(expiryDate)},
            {u"batchNumber"_s, orNull(batchNumber)},
            {u"variantId"_s, orNull(variantId)}};
}

QVariantMap CostLayer::toMap() const
{
    QVariantMap map = toFirestore();
    if (id)
        map.insert(u"id"_s, *id);
    return map;
}

CostLayer CostLayer::fromMap(const QVariantMap &map, const std::optional<QString> &id)
{
    CostLayer layer;
    layer.id = id ? id : optionalText(map, u"id"_s);
    layer.productId = requiredText(map, u"productId"_s);
    layer.shopId = requiredText(map, u"shopId"_s);
    layer.purchaseOrderId = requiredText(map, u"purchaseOrderId"_s);
    const QVariant cost = map.value(u"costInPrimaryCurrency"_s);
    if (!holdsNumber(cost))
        throw FormatError(u"cost layer: costInPrimaryCurrency must be a number"_s);
    layer.costInPrimaryCurrency = cost.toDouble();
    layer.costInSecondaryCurrency = optionalNumber(map, u"costInSecondaryCurrency"_s);
    layer.exchangeRate = optionalNumber(map, u"exchangeRate"_s);
    layer.purchaseCurrency = optionalText(map, u"purchaseCurrency"_s);
    layer.initialQuantity = wholeNumber(map, u"initialQuantity"_s);
    layer.remainingQuantity = wholeNumber(map, u"remainingQuantity"_s);
    // An absent or unreadable time becomes a default Timestamp here, without the error or the
    // clock reading of fromJson.
    layer.createdAt = instant(map.value(u"createdAt"_s)).value_or(Timestamp());
    layer.expiryDate = instant(map.value(u"expiryDate"_s));
    layer.batchNumber = optionalText(map, u"batchNumber"_s);
    layer.variantId = optionalText(map, u"variantId"_s);
    return layer;
}

namespace {

// The forms toMap gives each key; a stored map read back from the box gives its integers as
// 64-bit ones, which the box writes as it writes toMap's.
enum class StoredForm { text, optionalText, number, optionalNumber, whole, instant, optionalInstant, id };

// A key that toMap writes, with the form its value must have.
struct StoredKey {
    QStringView name;
    StoredForm form;
};

// In the map's own key order, so one walk over a stored map checks it.
constexpr StoredKey kStoredKeys[] = {
    {u"batchNumber", StoredForm::optionalText},
    {u"costInPrimaryCurrency", StoredForm::number},
    {u"costInSecondaryCurrency", StoredForm::optionalNumber},
    {u"createdAt", StoredForm::instant},
    {u"exchangeRate", StoredForm::optionalNumber},
    {u"expiryDate", StoredForm::optionalInstant},
    {u"id", StoredForm::id},
    {u"initialQuantity", StoredForm::whole},
    {u"productId", StoredForm::text},
    {u"purchaseCurrency", StoredForm::optionalText},
    {u"purchaseOrderId", StoredForm::text},
    {u"remainingQuantity", StoredForm::whole},
    {u"shopId", StoredForm::text},
    {u"variantId", StoredForm::optionalText},
};

// Looks at the stored type and converts nothing. An integer in a cost field is refused although it
// is a number, because toMap would write a double there and the result would no longer match.
bool inStoredForm(const QVariant &value, StoredForm form, const QString &id)
{
    const int type = value.metaType().id();
    const bool null = type == QMetaType::Nullptr;
    switch (form) {
    case StoredForm::text:
        return type == QMetaType::QString;
    case StoredForm::optionalText:
        return null || type == QMetaType::QString;
    case StoredForm::number:
        return type == QMetaType::Double;
    case StoredForm::optionalNumber:
        return null || type == QMetaType::Double;
    case StoredForm::whole:
        if (type == QMetaType::Int)
            return true;
        if (type == QMetaType::LongLong) {
            // A 64-bit integer counts only if it fits an int: 3000000000 could not have come from
            // an int field.
            const qlonglong n = value.toLongLong();
            return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max();
        }
        return false;
    case StoredForm::instant:
        return value.metaType() == QMetaType::fromType<Timestamp>();
    case StoredForm::optionalInstant:
        return null || value.metaType() == QMetaType::fromType<Timestamp>();
    case StoredForm::id:
        return type == QMetaType::QString && value.toString() == id;
    }
    return false;
}

} // namespace

std::optional<QVariantMap> CostLayer::storedWithRemaining(const QVariant &stored, const QString &id, int remaining)
{
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QVariantMap map = stored.toMap();
    // With equal counts the walk below cannot run past the table, and matching each key in turn
    // proves that none is missing or extra. The 13 entries of toFirestore, which lacks the id,
    // stop here against the table's 14.
    if (map.size() != static_cast<qsizetype>(std::size(kStoredKeys)))
        return std::nullopt;
    const StoredKey *expected = std::begin(kStoredKeys);
    // QMap iterates by key while the table advances in step, so a table row out of order would
    // make every stored map fail.
    for (auto it = map.cbegin(); it != map.cend(); ++it, ++expected) {
        if (it.key() != expected->name || !inStoredForm(it.value(), expected->form, id))
            return std::nullopt;
    }
    // The insert detaches this copy from the shared data, so `stored` keeps its old quantity.
    // `remaining` is written as given; its range is up to the caller.
    map.insert(u"remainingQuantity"_s, remaining);
    return map;
}

CostLayer CostLayer::fromJson(const QVariantMap &map, const Clock &clock)
{
    CostLayer layer;
    layer.id = optionalText(map, u"id"_s);
    layer.productId = requiredText(map, u"productId"_s);
    layer.shopId = requiredText(map, u"shopId"_s);
    layer.purchaseOrderId = requiredText(map, u"purchaseOrderId"_s);
    layer.costInPrimaryCurrency = requiredNumber(map, u"costInPrimaryCurrency"_s);
    layer.costInSecondaryCurrency = optionalNumber(map, u"costInSecondaryCurrency"_s);
    layer.exchangeRate = optionalNumber(map, u"exchangeRate"_s);
    layer.purchaseCurrency = optionalText(map, u"purchaseCurrency"_s);
    // A quantity that is missing or not a number throws here, where fromMap would put 0; 7.8
    // becomes 7.
    layer.initialQuantity = static_cast<int>(std::trunc(requiredNumber(map, u"initialQuantity"_s)));
    layer.remainingQuantity = static_cast<int>(std::trunc(requiredNumber(map, u"remainingQuantity"_s)));
    const QVariant created = map.value(u"createdAt"_s);
    // Tested before instant, which gives none for a null as well as for an unreadable value: the
    // first has to throw, the second falls back to the clock.
    if (isNullValue(created))
        throw FormatError(u"cost layer: createdAt is required"_s);
    if (const std::optional<Timestamp> at = instant(created)) {
        layer.createdAt = *at;
    } else {
        qCWarning(lcCostLayer) << "[TimestampConverter] Unrecognized timestamp value (" << created << ")";
        // The value depends on when the map is read, so two reads of the same map can give layers
        // that are not equal.
        layer.createdAt = clock.now();
    }
    layer.expiryDate = instant(map.value(u"expiryDate"_s));
    layer.batchNumber = optionalText(map, u"batchNumber"_s);
    layer.variantId = optionalText(map, u"variantId"_s);
    return layer;
}

CostLayer CostLayer::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    if (!document.data())
        throw FormatError(u"cost layer: the document "_s + document.id() + u" has no data"_s);
    QVariantMap map = *document.data();
    // Replaces any id field in the data, since fromJson takes the id from the map alone.
    map.insert(u"id"_s, document.id());
    return fromJson(map, clock);
}

// An unset field shows as null, exactly like a field holding that word, so the text cannot be
// parsed back reliably.
QString CostLayer::toString() const
{
    const QStringList parts{
        u"id: "_s + shown(id),
        u"productId: "_s + productId,
        u"shopId: "_s + shopId,
        u"purchaseOrderId: "_s + purchaseOrderId,
        u"costInPrimaryCurrency: "_s + shown(std::optional<double>(costInPrimaryCurrency)),
        u"costInSecondaryCurrency: "_s + shown(costInSecondaryCurrency),
        u"exchangeRate: "_s + shown(exchangeRate),
        u"purchaseCurrency: "_s + shown(purchaseCurrency),
        u"initialQuantity: "_s + QString::number(initialQuantity),
        u"remainingQuantity: "_s + QString::number(remainingQuantity),
        u"createdAt: "_s + createdAt.toIso(),
        u"expiryDate: "_s + shown(expiryDate),
        u"batchNumber: "_s + shown(batchNumber),
        u"variantId: "_s + shown(variantId),
    };
    return u"CostLayer("_s + parts.join(u", "_s) + u')';
}

// Each step feeds its result to the next as the seed. Equal layers must hash alike, so only what
// == compares may go in.
size_t qHash(const CostLayer &l, size_t seed) noexcept
{
    seed = hashOptional(l.id, seed);
    seed = qHashMulti(seed, l.productId, l.shopId, l.purchaseOrderId, l.costInPrimaryCurrency);
    seed = hashOptional(l.costInSecondaryCurrency, seed);
    seed = hashOptional(l.exchangeRate, seed);
    seed = hashOptional(l.purchaseCurrency, seed);
    seed = qHashMulti(seed, l.initialQuantity, l.remainingQuantity);
    seed = hashInstant(l.createdAt, seed);
    // Whether there is an expiry is mixed in before the date itself, so a layer without one still
    // adds a step of its own to the hash.
    seed = l.expiryDate ? hashInstant(*l.expiryDate, ::qHash(true, seed)) : ::qHash(false, seed);
    seed = hashOptional(l.batchNumber, seed);
    return hashOptional(l.variantId, seed);
}

} // namespace norvale
