/*
 * Builds cash movements from stored maps and cloud documents, writes them back as maps, and gives
 * their amounts a sign. Reading runs from fromFirestore through fromMap, whose helpers check each
 * value's type, to create, which fills in the defaults. Absent values are tolerated, but an amount
 * or text of the wrong type throws FormatError. Dates are the exception: an unreadable one counts
 * as absent, and create then takes the clock's time.
 */
#include "features/cash_drawer/domain/cash_movement.h"

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/timestamp_converter.h"

#include <QDateTime>

#include <array>
#include <cmath>
#include <iterator>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// In the enumeration's order: the index is the value.
constexpr std::array<QStringView, 17> kTypeNames{
    u"initial",         u"salePayment",     u"cardSalePayment", u"clientPayment",   u"installmentPayment",
    u"refundPayment",   u"refundToCard",    u"expensePayment",  u"purchasePayment", u"salaryPayment",
    u"ownerWithdrawal", u"ownerDeposit",    u"cashIn",          u"cashOut",         u"bankDeposit",
    u"bankWithdrawal",  u"other",
};
// Catches a type added before other without a name: 17 names must match other's value 16 plus one.
// It checks the count alone, so swapped names would still compile and mislabel stored movements.
static_assert(kTypeNames.size() == static_cast<std::size_t>(CashMovementType::other) + 1);

bool isNullValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// Only an absent or null value gets the fallback; a value of the wrong kind throws, so a damaged
// amount isn't booked as 0.
double amount(const QVariantMap &map, const QString &key, double missing)
{
    const QVariant value = map.value(key);
    if (isNullValue(value))
        return missing;
    if (!holdsNumber(value))
        throw FormatError(u"cash movement: "_s + key + u" must be a number"_s);
    return value.toDouble();
}

// An absent value reads as empty text, so a movement without a shop, session or employee still
// loads, with that field empty.
QString text(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNullValue(value))
        return {};
    if (value.typeId() != QMetaType::QString)
        throw FormatError(u"cash movement: "_s + key + u" must be text"_s);
    return value.toString();
}

// Keeps absent apart from empty, which text alone would merge, and leaves the type check to text.
std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    if (isNullValue(map.value(key)))
        return std::nullopt;
    return text(map, key);
}

// The explicit null keeps the key in the map; optionalText reads it back as none.
QVariant orNull(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

} // namespace

// at() checks the index, so a value cast from outside the enumeration throws std::out_of_range
// instead of reading past the table.
QString cashMovementTypeToString(CashMovementType type)
{
    return kTypeNames.at(static_cast<std::size_t>(type)).toString();
}

// The match is case-sensitive, and an unknown name becomes other instead of an error. The unknown
// name isn't kept: toMap would then write "other".
CashMovementType cashMovementTypeFromString(QStringView name)
{
    for (std::size_t i = 0; i < kTypeNames.size(); ++i) {
        if (kTypeNames[i] == name)
            return static_cast<CashMovementType>(i);
    }
    return CashMovementType::other;
}

CashMovement CashMovement::create(const Args &args, const Clock &clock)
{
    CashMovement movement;
    movement.id = args.id;
    movement.shopId = args.shopId;
    movement.sessionId = args.sessionId;
    movement.employeeId = args.employeeId;
    movement.type = args.type;
    movement.amountIqd = args.amountIqd;
    movement.amountUsd = args.amountUsd;
    // Without a primary amount the dinar amount stands in: 5000 dinars and 3 dollars give 5000,
    // with the dollars left out.
    movement.amountInPrimaryCurrency = args.amountInPrimaryCurrency.value_or(args.amountIqd);
    movement.reason = args.reason;
    movement.relatedDocumentId = args.relatedDocumentId;
    movement.createdAt = args.createdAt.value_or(clock.now());
    return movement;
}

// The id is not in the map; the repository keeps it as the box key and document id. createdAt goes
// in as whole milliseconds, which the repository turns back into a timestamp for the cloud.
QVariantMap CashMovement::toMap() const
{
    return {{u"shopId"_s, shopId},
            {u"sessionId"_s, sessionId},
            {u"employeeId"_s, employeeId},
            {u"type"_s, cashMovementTypeToString(type)},
            {u"amountIqd"_s, amountIqd},
            {u"amountUsd"_s, amountUsd},
            {u"amountInPrimaryCurrency"_s, amountInPrimaryCurrency},
            {u"reason"_s, orNull(reason)},
            {u"relatedDocumentId"_s, orNull(relatedDocumentId)},
            {u"createdAt"_s, QVariant::fromValue<qint64>(createdAt.toMillis())}};
}

CashMovement CashMovement::fromMap(const QVariantMap &map, const std::optional<QString> &id, const Clock &clock)
{
    Args args;
    // The id passed in, a box key or document id, wins over one inside the map, even when it is
    // empty.
    args.id = id ? id : optionalText(map, u"id"_s);
    args.shopId = text(map, u"shopId"_s);
    args.sessionId = text(map, u"sessionId"_s);
    args.employeeId = text(map, u"employeeId"_s);
    const QVariant type = map.value(u"type"_s);
    if (!isNullValue(type) && type.typeId() != QMetaType::QString)
        throw FormatError(u"cash movement: type must be text"_s);
    args.type = isNullValue(type) ? CashMovementType::other : cashMovementTypeFromString(type.toString());
    args.amountIqd = amount(map, u"amountIqd"_s, 0);
    args.amountUsd = amount(map, u"amountUsd"_s, 0);
    // Must follow the dinar amount, which is its fallback.
    args.amountInPrimaryCurrency = amount(map, u"amountInPrimaryCurrency"_s, args.amountIqd);
    args.reason = optionalText(map, u"reason"_s);
    args.relatedDocumentId = optionalText(map, u"relatedDocumentId"_s);
    args.createdAt = _dateTimeFromMap(map.value(u"createdAt"_s));
    return create(args, clock);
}

CashMovement CashMovement::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    if (!document.data())
        throw FormatError(u"cash movement: the document "_s + document.id() + u" has no data"_s);
    return fromMap(*document.data(), document.id(), clock);
}

// Replaces the id outright: passing none clears it and does not mean "keep the current one".
CashMovement CashMovement::copyWith(const std::optional<QString> &newId) const
{
    CashMovement copy = *this;
    copy.id = newId;
    return copy;
}

double CashMovement::signedAmountInPrimaryCurrency() const
{
    using T = CashMovementType;
    // The sign comes from the type, not from the stored number: a cashOut stored as 5000 or as
    // -5000 gives -5000 both times.
    const double size = std::abs(amountInPrimaryCurrency);
    switch (type) {
    case T::initial:
    case T::salePayment:
    case T::cardSalePayment:
    case T::clientPayment:
    case T::installmentPayment:
    case T::ownerDeposit:
    case T::cashIn:
    case T::bankWithdrawal:
        return size;
    case T::refundPayment:
    case T::refundToCard:
    case T::expensePayment:
    case T::purchasePayment:
    case T::salaryPayment:
    case T::ownerWithdrawal:
    case T::cashOut:
    case T::bankDeposit:
        return -size;
    // The type other has no direction of its own, so its amount keeps the sign it was stored with:
    // -200 stays -200.
    case T::other:
        break;
    }
    return amountInPrimaryCurrency;
}

// Tries the forms a date can be stored in and answers none for the rest. The repository's index
// also calls it to get a movement's time without decoding the whole entry, so it has to agree with
// what fromMap reads.
std::optional<Timestamp> CashMovement::_dateTimeFromMap(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    try {
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().isValid() ? std::optional(Timestamp::fromDateTime(value.toDateTime())) : std::nullopt;
        // Integers are milliseconds since the epoch, as toMap writes them: 1500 is one and a half
        // seconds after it.
        if (holdsInteger(value))
            return Timestamp::fromMillis(value.toLongLong());
        if (value.typeId() == QMetaType::QString) {
            const std::optional<std::int64_t> micros = timestamp_detail::parseIsoMicros(value.toString());
            return micros ? std::optional(Timestamp::fromMicros(*micros)) : std::nullopt;
        }
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap parts = value.toMap();
            const QVariant seconds = parts.value(u"_seconds"_s);
            const QVariant nanos = parts.value(u"_nanoseconds"_s);
            // The range is checked on the 64-bit values, before the nanoseconds are narrowed to 32
            // bits, where a too-large number could turn into a plausible one. Seconds 10 with
            // nanoseconds 500000000 give 10.5 seconds.
            if (holdsInteger(seconds) && holdsInteger(nanos)
                && Timestamp::isInRange(seconds.toLongLong(), nanos.toLongLong()))
                return Timestamp(seconds.toLongLong(), static_cast<std::int32_t>(nanos.toLongLong()));
        }
    } catch (const std::out_of_range &) {
        // Outside the years a timestamp holds: as unreadable as any other damaged date.
    }
    return std::nullopt;
}

} // namespace norvale
