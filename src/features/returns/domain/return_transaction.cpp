#include "features/returns/domain/return_transaction.h"

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/timestamp_converter.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

std::optional<double> numberAt(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (!holdsNumber(value))
        throw FormatError(u"ReturnTransaction: \""_s + key + u"\" is not a number"_s);
    return value.toDouble();
}

QString textAt(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() != QMetaType::QString)
        throw FormatError(u"ReturnTransaction: \""_s + key + u"\" is not text"_s);
    return value.toString();
}

} // namespace

QVariantMap ReturnTransaction::toMap() const
{
    return {
        {u"id"_s, id ? QVariant(*id) : QVariant()},
        {u"shopId"_s, shopId},
        {u"processedByEmployeeId"_s, processedByEmployeeId},
        {u"refundAmountInPrimaryCurrency"_s, refundAmountInPrimaryCurrency},
        {u"createdAt"_s, QVariant::fromValue(createdAt)},
    };
}

ReturnTransaction ReturnTransaction::fromMap(const QVariantMap &map, const Clock &clock)
{
    ReturnTransaction r;
    if (const QString id = textAt(map, u"id"_s); !id.isEmpty())
        r.id = id;
    r.shopId = textAt(map, u"shopId"_s);
    r.processedByEmployeeId = textAt(map, u"processedByEmployeeId"_s);
    r.refundAmountInPrimaryCurrency =
        numberAt(map, u"refundAmountInPrimaryCurrency"_s).value_or(numberAt(map, u"refundAmountIqd"_s).value_or(0));
    const QVariant createdAt = map.value(u"createdAt"_s);
    if (createdAt.typeId() == qMetaTypeId<Timestamp>()) {
        // Kept to the nanosecond: a date-time would cut it to the millisecond.
        r.createdAt = createdAt.value<Timestamp>();
    } else {
        const TimestampReading created = TimestampConverter::read(createdAt);
        r.createdAt = created.isRead() ? Timestamp::fromDateTime(created.value) : clock.now();
    }
    return r;
}

ReturnTransaction ReturnTransaction::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    const std::optional<QVariantMap> data = document.data();
    if (!data)
        throw FormatError(u"Missing data for ReturnTransaction.fromFirestore, doc ID: "_s + document.id());
    ReturnTransaction r = fromMap(*data, clock);
    r.id = document.id();
    return r;
}

} // namespace norvale
