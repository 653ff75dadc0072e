#include "features/online_store/domain/online_order.h"

#include "core/cloud/document_snapshot.h"
#include "shared/utils/json_double_parser.h"
#include "shared/utils/timestamp_converter.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

struct StatusName {
    OrderStatus status;
    const char16_t *name;
};

constexpr StatusName kStatusNames[] = {
    {OrderStatus::pending, u"pending"},     {OrderStatus::confirmed, u"confirmed"},
    {OrderStatus::preparing, u"preparing"}, {OrderStatus::shipped, u"shipped"},
    {OrderStatus::delivered, u"delivered"}, {OrderStatus::cancelled, u"cancelled"},
    {OrderStatus::returned, u"returned"},
};

std::optional<Timestamp> instantOf(const QVariant &value)
{
    if (value.canConvert<Timestamp>() && value.typeId() == qMetaTypeId<Timestamp>())
        return value.value<Timestamp>();
    const std::optional<QDateTime> parsed = _parseTimestamp(value);
    if (!parsed || !parsed->isValid())
        return std::nullopt;
    return Timestamp::fromDateTime(*parsed);
}

} // namespace

QString orderStatusToString(OrderStatus status)
{
    for (const StatusName &s : kStatusNames) {
        if (s.status == status)
            return QString::fromUtf16(s.name);
    }
    return {};
}

std::optional<OrderStatus> orderStatusFromString(QStringView text)
{
    for (const StatusName &s : kStatusNames) {
        if (text == QStringView(s.name))
            return s.status;
    }
    return std::nullopt;
}

QVariantMap OnlineOrder::toMap() const
{
    QVariantMap map = data;
    map.insert(u"id"_s, id);
    map.insert(u"shopId"_s, shopId);
    if (!orderNumber.isEmpty())
        map.insert(u"orderNumber"_s, orderNumber);
    if (status)
        map.insert(u"status"_s, orderStatusToString(*status));
    map.insert(u"total"_s, total);
    map.insert(u"currency"_s, currency);
    map.insert(u"createdAt"_s, QVariant::fromValue<qint64>(createdAt.toMillis()));
    if (deliveredAt)
        map.insert(u"deliveredAt"_s, QVariant::fromValue<qint64>(deliveredAt->toMillis()));
    else
        map.remove(u"deliveredAt"_s);
    return map;
}

OnlineOrder OnlineOrder::fromMap(const QVariantMap &map, const QString &id, const Clock &clock)
{
    OnlineOrder order;
    order.data = map;
    order.id = id.isEmpty() ? map.value(u"id"_s).toString() : id;
    order.shopId = map.value(u"shopId"_s).toString();
    order.orderNumber = map.value(u"orderNumber"_s).toString();
    order.status = orderStatusFromString(map.value(u"status"_s).toString());
    order.total = jsonToDouble(map.value(u"total"_s));
    const QString currency = map.value(u"currency"_s).toString().trimmed();
    if (!currency.isEmpty())
        order.currency = currency;
    order.createdAt = instantOf(map.value(u"createdAt"_s)).value_or(clock.now());
    order.deliveredAt = instantOf(map.value(u"deliveredAt"_s));
    return order;
}

OnlineOrder OnlineOrder::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    return fromMap(document.data().value_or(QVariantMap()), document.id(), clock);
}

} // namespace norvale
