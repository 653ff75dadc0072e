/*
 * Turns an owner transaction into the map it is stored as and reads such a map back with strict
 * checks. A cloud document takes the same path as a local record: fromFirestore unwraps its data
 * and id and hands them to fromMap. The helpers read one value each and end in unreadable() when
 * it can't be used, so a bad record gives a FormatError naming the key and no half-filled object.
 */
#include "features/deposits/domain/owner_transaction.h"

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/repository_date_helpers.h"
#include "shared/utils/timestamp_converter.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A key the map lacks gives an invalid value, a stored null a valid but null one; both count as
// absent.
bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

[[noreturn]] void unreadable(const QString &key, const char *why)
{
    throw FormatError(u"owner transaction: "_s + key + u' ' + QString::fromLatin1(why));
}

QString requiredText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        unreadable(key, "is missing");
    // The type is checked, not converted: QVariant would turn the number 5 into the text "5".
    if (value.typeId() != QMetaType::QString)
        unreadable(key, "must be text");
    return value.toString();
}

// Absence is left to the caller: fromMap refuses a record without amountIqd but fills in the two
// other amounts.
std::optional<double> number(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!holdsNumber(value))
        unreadable(key, "must be a number");
    return value.toDouble();
}

Timestamp readDate(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    if (isAbsent(value))
        unreadable(u"date"_s, "is missing");
    if (value.typeId() != QMetaType::QString)
        unreadable(u"date"_s, "must be a timestamp or ISO-8601 text");
    const std::optional<std::int64_t> micros = timestamp_detail::parseIsoMicros(value.toString());
    if (!micros)
        unreadable(u"date"_s, "is not ISO-8601 text");
    try {
        // The range error is turned into a FormatError too, so unparsable text and impossible
        // years reach the caller as one kind.
        return Timestamp::fromMicros(*micros);
    } catch (const std::out_of_range &) {
        unreadable(u"date"_s, "is outside the years a timestamp holds");
    }
}

} // namespace

QVariantMap OwnerTransaction::toMap() const
{
    return {{u"shopId"_s, shopId},
            {u"userId"_s, userId},
            {u"amountIqd"_s, amountIqd},
            {u"amountUsd"_s, amountUsd},
            {u"amountInPrimaryCurrency"_s, amountInPrimaryCurrency},
            {u"date"_s, RepositoryDateHelpers::timestampToIraqIso8601(date)},
            {u"type"_s, type},
            {u"note"_s, note ? QVariant(*note) : QVariant::fromValue(nullptr)}};
}

OwnerTransaction OwnerTransaction::fromMap(const QVariantMap &map, const QString &id)
{
    OwnerTransaction t;
    t.id = id;
    t.shopId = requiredText(map, u"shopId"_s);
    t.userId = requiredText(map, u"userId"_s);
    const std::optional<double> iqd = number(map, u"amountIqd"_s);
    if (!iqd)
        unreadable(u"amountIqd"_s, "is missing");
    t.amountIqd = *iqd;
    t.amountUsd = number(map, u"amountUsd"_s).value_or(0);
    // Needs amountIqd read first: a record with 25000 there and no primary amount gets 25000,
    // while missing dollars become 0.
    t.amountInPrimaryCurrency = number(map, u"amountInPrimaryCurrency"_s).value_or(t.amountIqd);
    t.date = readDate(map.value(u"date"_s));
    t.type = requiredText(map, u"type"_s);
    const QVariant note = map.value(u"note"_s);
    if (!isAbsent(note)) {
        if (note.typeId() != QMetaType::QString)
            unreadable(u"note"_s, "must be text");
        t.note = note.toString();
    }
    return t;
}

OwnerTransaction OwnerTransaction::fromFirestore(const DocumentSnapshot &document)
{
    if (!document.data())
        throw FormatError(u"owner transaction: the document "_s + document.id() + u" has no data"_s);
    return fromMap(*document.data(), document.id());
}

} // namespace norvale
