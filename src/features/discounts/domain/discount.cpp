/*
 * Builds discounts, converts them to and from their stored map form, and tells whether one holds
 * for a subtotal. Reading is strict about kinds: small typed readers tell an absent value from a
 * wrong one and throw FormatError for the latter, and fromJson chains them field by field. Dates
 * are the exception, as an unreadable one falls back to the clock. fromFirestore goes through
 * fromJson and then puts the document's id in place. New discounts, written maps and fallback
 * dates are all cut to microseconds, so that a discount made here can equal its stored copy after
 * reading.
 */
#include "features/discounts/domain/discount.h"

#include "core/base/app_error.h"
#include "core/base/record_hash.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/number_text.h"
#include "shared/utils/timestamp_converter.h"

#include <QHashFunctions>
#include <QLoggingCategory>
#include <QUuid>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDiscount, "norvale.discounts.discount")

namespace norvale {

namespace {

const QString kRecord = u"Discount"_s;
// Used in error texts alone; requiredType compares against its own literals, so a new type has to
// be added in both places and in discountTypeName.
const QString kTypeNames = u"percentage, fixedAmount"_s;

// A missing key gives an invalid variant and a stored null gives a null one; both count as absent.
// An empty text is a value, so it passes requiredText.
bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// Marked noreturn because the readers call it in the middle of a check and then carry on as if the
// value were of the right kind.
[[noreturn]] void wrongKind(const QString &key, const char *kind)
{
    throw FormatError(kRecord + u": the field "_s + key + u" must be "_s + QString::fromLatin1(kind));
}

std::optional<QString> optionalText(const QVariantMap &json, const QString &key)
{
    const QVariant value = json.value(key);
    if (isAbsent(value))
        return std::nullopt;
    // The kind is checked before converting because toString would also turn a number such as 5
    // into the text "5" and hide the wrong kind.
    if (value.typeId() != QMetaType::QString)
        wrongKind(key, "text");
    return value.toString();
}

// An absent value and one of another kind end in the same message, "must be text".
QString requiredText(const QVariantMap &json, const QString &key)
{
    const std::optional<QString> text = optionalText(json, key);
    if (!text)
        wrongKind(key, "text");
    return *text;
}

std::optional<double> optionalNumber(const QVariantMap &json, const QString &key)
{
    const QVariant value = json.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!holdsNumber(value))
        wrongKind(key, "a number");
    return value.toDouble();
}

// The default belongs to the key: fromJson passes false for isCartLevel and true for isActive, so
// a record without either is an active item-level discount.
bool flag(const QVariantMap &json, const QString &key, bool whenAbsent)
{
    const QVariant value = json.value(key);
    if (isAbsent(value))
        return whenAbsent;
    if (value.typeId() != QMetaType::Bool)
        wrongKind(key, "a boolean");
    return value.toBool();
}

// Takes two shapes: the QStringList that toJson puts into the map, and the general variant list.
// One element that is not text rejects the whole list. An empty list stays an empty list and does
// not become absent, which equality depends on.
std::optional<QStringList> textList(const QVariantMap &json, const QString &key)
{
    const QVariant value = json.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        wrongKind(key, "a list");
    QStringList out;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            wrongKind(key, "a list of texts");
        out.append(element.toString());
    }
    return out;
}

// The match is exact, so "Percentage" is refused. A value that is not text also ends in the last
// throw, even if it would convert to a supported name.
DiscountType requiredType(const QVariantMap &json)
{
    const QVariant value = json.value(u"type"_s);
    if (isAbsent(value))
        throw FormatError(kRecord + u": a value must be provided for type. Supported values: "_s + kTypeNames);
    const QString text = value.toString();
    if (value.typeId() == QMetaType::QString) {
        if (text == u"percentage")
            return DiscountType::percentage;
        if (text == u"fixedAmount")
            return DiscountType::fixedAmount;
    }
    throw FormatError(kRecord + u": `"_s + text + u"` is not one of the supported values: "_s + kTypeNames);
}

// Drops what is finer than a microsecond: 1.123456789 s becomes 1.123456 s. Without this a fresh
// discount could differ from the one read back from its own map.
Timestamp toMicros(const Timestamp &t)
{
    return Timestamp::fromMicros(t.toMicros());
}

// A present date of a shape no reader knows reads as now: a damaged date must not lose the
// whole discount, and an unreadable expiry then counts as already past.
Timestamp presentDate(const QVariant &value, const QString &key, const Clock &clock)
{
    try {
        if (const std::optional<std::int64_t> micros = timestamp_detail::parseMicros(value))
            return Timestamp::fromMicros(*micros);
    } catch (const std::exception &) {
        // damaged shapes read as unreadable, like every other one
    }
    // Reached both when the parser found no date and when it threw.
    qCDebug(lcDiscount) << "unreadable" << key << "read as now:" << value;
    return toMicros(clock.now());
}

// An explicit null rather than an invalid variant, so the key stays in the map with a null value;
// isAbsent reads it back as absent.
QVariant orNull(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

QVariant orNull(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

QVariant orNull(const std::optional<QStringList> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

// Shared by the two public factories, which differ in the type alone. Fields not set here keep the
// defaults of their declaration, and the value is taken as given, with no range check.
Discount madeOnTheSpot(DiscountType type, bool isCartLevel, QString label, std::optional<QString> reason,
                       QString shopId, double value, const Clock &clock)
{
    Discount d;
    d.id = u"disc_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    d.label = std::move(label);
    d.type = type;
    d.value = value;
    d.reason = std::move(reason);
    d.isCartLevel = isCartLevel;
    d.createdAt = toMicros(clock.now());
    d.shopId = std::move(shopId);
    return d;
}

QString shown(const std::optional<QString> &value)
{
    return value ? *value : u"null"_s;
}

QString shown(const std::optional<double> &value)
{
    return value ? number_text::shortest(*value) : u"null"_s;
}

QString shown(const std::optional<QStringList> &value)
{
    return value ? u"["_s + value->join(u", "_s) + u"]"_s : u"null"_s;
}

QString shown(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

} // namespace

QString discountTypeName(DiscountType type)
{
    return type == DiscountType::fixedAmount ? u"fixedAmount"_s : u"percentage"_s;
}

QString toString(DiscountType type)
{
    return u"DiscountType."_s + discountTypeName(type);
}

Discount Discount::percentage(bool isCartLevel, QString label, std::optional<QString> reason, QString shopId,
                              double value, const Clock &clock)
{
    return madeOnTheSpot(DiscountType::percentage, isCartLevel, std::move(label), std::move(reason),
                         std::move(shopId), value, clock);
}

Discount Discount::fixedAmount(bool isCartLevel, QString label, std::optional<QString> reason, QString shopId,
                               double value, const Clock &clock)
{
    return madeOnTheSpot(DiscountType::fixedAmount, isCartLevel, std::move(label), std::move(reason),
                         std::move(shopId), value, clock);
}

// The dates are cut again here because a caller may have set createdAt or expiresAt directly with
// a finer time.
QVariantMap Discount::toJson() const
{
    return {{u"id"_s, id},
            {u"label"_s, label},
            {u"type"_s, discountTypeName(type)},
            {u"value"_s, value},
            {u"reason"_s, orNull(reason)},
            {u"promoCode"_s, orNull(promoCode)},
            {u"isCartLevel"_s, isCartLevel},
            {u"minimumPurchase"_s, orNull(minimumPurchase)},
            {u"maximumDiscountValue"_s, orNull(maximumDiscountValue)},
            {u"createdAt"_s, QVariant::fromValue(toMicros(createdAt))},
            {u"expiresAt"_s, expiresAt ? QVariant::fromValue(toMicros(*expiresAt)) : QVariant::fromValue(nullptr)},
            {u"shopId"_s, shopId},
            {u"applicableCategories"_s, orNull(applicableCategories)},
            {u"applicableProductIds"_s, orNull(applicableProductIds)},
            {u"isActive"_s, isActive}};
}

// The fields are read in turn and the first bad one throws, so a caller never gets a half-filled
// discount.
Discount Discount::fromJson(const QVariantMap &json, const Clock &clock)
{
    Discount d;
    d.id = requiredText(json, u"id"_s);
    d.label = requiredText(json, u"label"_s);
    d.type = requiredType(json);
    const std::optional<double> value = optionalNumber(json, u"value"_s);
    if (!value)
        wrongKind(u"value"_s, "a number");
    d.value = *value;
    d.reason = optionalText(json, u"reason"_s);
    d.promoCode = optionalText(json, u"promoCode"_s);
    d.isCartLevel = flag(json, u"isCartLevel"_s, false);
    d.minimumPurchase = optionalNumber(json, u"minimumPurchase"_s);
    d.maximumDiscountValue = optionalNumber(json, u"maximumDiscountValue"_s);
    const QVariant created = json.value(u"createdAt"_s);
    // A missing creation date is an error, while a present but unreadable one is replaced by the
    // current time.
    if (isAbsent(created))
        throw FormatError(kRecord + u": the field createdAt is required"_s);
    d.createdAt = presentDate(created, u"createdAt"_s, clock);
    const QVariant expires = json.value(u"expiresAt"_s);
    if (!isAbsent(expires))
        d.expiresAt = presentDate(expires, u"expiresAt"_s, clock);
    d.shopId = requiredText(json, u"shopId"_s);
    d.applicableCategories = textList(json, u"applicableCategories"_s);
    d.applicableProductIds = textList(json, u"applicableProductIds"_s);
    d.isActive = flag(json, u"isActive"_s, true);
    return d;
}

Discount Discount::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    if (!document.data())
        throw FormatError(u"Missing data for discount "_s + document.id());
    Discount d = fromJson(*document.data(), clock);
    // The document's id wins over the "id" text in its data if the two differ.
    d.id = document.id();
    return d;
}

// Both limits are inclusive: at the exact instant of expiry the discount still holds, and with a
// minimum of 50 a subtotal of 50 passes while 49.99 does not. The subtotal has no effect on an
// item-level discount.
bool Discount::isValid(double subtotal, const Clock &clock) const
{
    if (!isActive)
        return false;
    if (expiresAt && clock.now() > *expiresAt)
        return false;
    if (!isCartLevel)
        return true;
    return !(minimumPurchase && subtotal < *minimumPurchase);
}

QString Discount::formattedValue(QStringView currency) const
{
    const QString amount = number_text::shortest(value);
    if (type == DiscountType::fixedAmount)
        return amount + u' ' + currency;
    return amount + u'%';
}

QString Discount::toString() const
{
    // The type's name is fetched with the namespace spelled out, because inside this method the
    // member toString hides the free function.
    const QStringList parts{
        u"id: "_s + id,
        u"label: "_s + label,
        u"type: "_s + norvale::toString(type),
        u"value: "_s + number_text::shortest(value),
        u"reason: "_s + shown(reason),
        u"promoCode: "_s + shown(promoCode),
        u"isCartLevel: "_s + shown(isCartLevel),
        u"minimumPurchase: "_s + shown(minimumPurchase),
        u"maximumDiscountValue: "_s + shown(maximumDiscountValue),
        u"createdAt: "_s + createdAt.toIso(),
        u"expiresAt: "_s + (expiresAt ? expiresAt->toIso() : u"null"_s),
        u"shopId: "_s + shopId,
        u"applicableCategories: "_s + shown(applicableCategories),
        u"applicableProductIds: "_s + shown(applicableProductIds),
        u"isActive: "_s + shown(isActive),
    };
    return u"Discount("_s + parts.join(u", "_s) + u')';
}

// Covers the fields that == compares, so equal discounts hash alike. The defaulted == picks up a
// new field by itself, but this list has to be extended by hand.
size_t qHash(const Discount &d, size_t seed) noexcept
{
    seed = qHashMulti(seed, d.id, d.label, static_cast<int>(d.type), d.value);
    seed = hashOptional(d.reason, seed);
    seed = hashOptional(d.promoCode, seed);
    seed = qHashMulti(seed, d.isCartLevel);
    seed = hashOptional(d.minimumPurchase, seed);
    seed = hashOptional(d.maximumDiscountValue, seed);
    seed = hashInstant(d.createdAt, seed);
    // The presence flag is mixed in before the instant, which keeps an absent expiry apart from a
    // present one. The global qHash is named explicitly because the overload in this namespace
    // hides it.
    seed = d.expiresAt ? hashInstant(*d.expiresAt, ::qHash(true, seed)) : ::qHash(false, seed);
    seed = qHashMulti(seed, d.shopId);
    seed = hashOptional(d.applicableCategories, seed);
    seed = hashOptional(d.applicableProductIds, seed);
    return qHashMulti(seed, d.isActive);
}

} // namespace norvale
