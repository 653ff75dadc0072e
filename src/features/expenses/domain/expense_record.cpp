/*
 * Converts an expense to and from maps in two forms: the cloud form holds timestamps, and the
 * local form is the same map with the id added and both dates as Iraq ISO 8601 text. fromMap reads
 * either one. Its helpers tell an absent value from one of the wrong kind: an absent optional
 * field is left empty or gets a default, while a wrong kind throws FormatError and rejects the
 * whole record.
 */
#include "features/expenses/domain/expense_record.h"

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "shared/utils/repository_date_helpers.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A key that is not in the map gives an invalid variant, and a null written by orNull gives a null
// one; both count as absent.
bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

[[noreturn]] void wrongKind(const QString &key, const char *kind)
{
    throw FormatError(u"expense: "_s + key + u" must be "_s + QString::fromLatin1(kind));
}

std::optional<double> number(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    // A present value that is no number throws, so a damaged amount cannot quietly turn into the
    // caller's default.
    if (!holdsNumber(value))
        wrongKind(key, "a number");
    return value.toDouble();
}

double requiredNumber(const QVariantMap &map, const QString &key)
{
    const std::optional<double> value = number(map, key);
    if (!value)
        throw FormatError(u"expense: "_s + key + u" is missing"_s);
    return *value;
}

std::optional<QString> text(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    // Checked before converting, because QVariant would otherwise turn the number 12 into the text
    // "12".
    if (value.typeId() != QMetaType::QString)
        wrongKind(key, "text");
    return value.toString();
}

QString requiredText(const QVariantMap &map, const QString &key)
{
    const std::optional<QString> value = text(map, key);
    if (!value)
        throw FormatError(u"expense: "_s + key + u" is missing"_s);
    return *value;
}

QVariant orNull(const std::optional<QString> &value)
{
    // An explicit null keeps the key in the map even without a value.
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

// The expense keeps the cloud's precision, the microsecond.
Timestamp toMicros(const Timestamp &at)
{
    return Timestamp::fromMicros(at.toMicros());
}

} // namespace

ExpenseRecord ExpenseRecord::copyWith(const QString &newId) const
{
    ExpenseRecord copy = *this;
    copy.id = newId;
    return copy;
}

QVariantMap ExpenseRecord::toMap() const
{
    // The inserts below replace the two timestamps already in this map. The id is missing from the
    // cloud form, and fromMap takes it from its caller, not from the map.
    QVariantMap map = toFirestore();
    map.insert(u"id"_s, id);
    map.insert(u"date"_s, RepositoryDateHelpers::timestampToIraqIso8601(date));
    map.insert(u"createdAt"_s, RepositoryDateHelpers::timestampToIraqIso8601(createdAt));
    return map;
}

QVariantMap ExpenseRecord::toFirestore() const
{
    return {{u"amountIqd"_s, amountIqd},
            {u"amountUsd"_s, amountUsd},
            {u"amountInPrimaryCurrency"_s, amountInPrimaryCurrency},
            {u"sessionId"_s, orNull(sessionId)},
            {u"description"_s, description},
            {u"category"_s, expenseCategoryName(category)},
            {u"expenseType"_s, expenseTypeName(expenseType)},
            {u"supplierId"_s, orNull(supplierId)},
            {u"purchaseOrderId"_s, orNull(purchaseOrderId)},
            {u"userId"_s, userId},
            {u"shopId"_s, shopId},
            {u"date"_s, QVariant::fromValue(toMicros(date))},
            {u"createdAt"_s, QVariant::fromValue(toMicros(createdAt))},
            {u"metadata"_s, metadata ? QVariant(*metadata) : QVariant::fromValue(nullptr)},
            {u"isRecurring"_s, isRecurring},
            {u"attachmentUrl"_s, orNull(attachmentUrl)}};
}

ExpenseRecord ExpenseRecord::fromMap(const QVariantMap &map, const QString &id, const Clock &clock)
{
    ExpenseRecord r;
    r.id = id;
    // An absent category and an unknown name both end up as other; a value that is not text still
    // throws.
    r.category = expenseCategoryFromName(text(map, u"category"_s).value_or(u"other"_s));
    r.expenseType = expenseTypeFromName(text(map, u"expenseType"_s).value_or(u"general"_s));
    // Read before the primary amount, which falls back to it: amountIqd 5000 with no
    // amountInPrimaryCurrency gives 5000 for both. It is the only amount a record must have.
    r.amountIqd = requiredNumber(map, u"amountIqd"_s);
    r.amountUsd = number(map, u"amountUsd"_s).value_or(0);
    r.amountInPrimaryCurrency = number(map, u"amountInPrimaryCurrency"_s).value_or(r.amountIqd);
    r.sessionId = text(map, u"sessionId"_s);
    r.supplierId = text(map, u"supplierId"_s);
    r.purchaseOrderId = text(map, u"purchaseOrderId"_s);
    r.description = text(map, u"description"_s).value_or(QString());
    r.userId = requiredText(map, u"userId"_s);
    r.shopId = requiredText(map, u"shopId"_s);
    // The same shapes a cash movement's date takes: the two records are written side by side.
    r.date = CashMovement::_dateTimeFromMap(map.value(u"date"_s)).value_or(clock.now());
    // Without a usable value, the field takes the time at which the record is decoded, from the
    // clock passed in.
    r.createdAt = CashMovement::_dateTimeFromMap(map.value(u"createdAt"_s)).value_or(clock.now());
    const QVariant metadata = map.value(u"metadata"_s);
    // Absent metadata stays an empty optional, so toFirestore writes null again and not an empty
    // map.
    if (!isAbsent(metadata)) {
        if (metadata.typeId() != QMetaType::QVariantMap)
            wrongKind(u"metadata"_s, "a map");
        r.metadata = metadata.toMap();
    }
    const QVariant recurring = map.value(u"isRecurring"_s);
    if (!isAbsent(recurring) && recurring.typeId() != QMetaType::Bool)
        wrongKind(u"isRecurring"_s, "true or false");
    // Absent means false; a present value is known to be a bool by now, so toBool converts
    // nothing.
    r.isRecurring = !isAbsent(recurring) && recurring.toBool();
    r.attachmentUrl = text(map, u"attachmentUrl"_s);
    return r;
}

} // namespace norvale
