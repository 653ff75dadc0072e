/*
 * Looks up one key in a document's map and returns its value in the type asked for. Text, flags
 * and numbers go straight to the shared readers of `field_reading`, with `record` and `key` passed
 * along; lists and timestamps are checked here, since each accepts two stored types.
 */
#include "features/loyalty/domain/loyalty_fields.h"

#include "core/base/field_reading.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace norvale::loyalty_fields {

std::optional<QString> text(const QVariantMap &map, const QString &key, QStringView record)
{
    return field_reading::text(record, key, map.value(key));
}

std::optional<bool> flag(const QVariantMap &map, const QString &key, QStringView record)
{
    return field_reading::flag(record, key, map.value(key));
}

std::optional<double> number(const QVariantMap &map, const QString &key, QStringView record)
{
    return field_reading::finiteNumber(record, key, map.value(key));
}

std::optional<int> integer(const QVariantMap &map, const QString &key, QStringView record)
{
    return field_reading::whole(record, key, map.value(key));
}

std::optional<QVariantList> list(const QVariantMap &map, const QString &key, QStringView record)
{
    const QVariant value = map.value(key);
    if (field_reading::isAbsent(value))
        return std::nullopt;
    // toList() also converts a string list, element by element, so both types come out as a list
    // of variants.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        field_reading::wrongKind(record, key, "a list");
    return value.toList();
}

std::optional<Timestamp> timestamp(const QVariantMap &map, const QString &key, QStringView record)
{
    const QVariant value = map.value(key);
    if (field_reading::isAbsent(value))
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    if (value.typeId() == QMetaType::QDateTime)
        return Timestamp::fromDateTime(value.toDateTime());
    // wrongKind() must not return: no value follows it here.
    field_reading::wrongKind(record, key, "a timestamp");
}

} // namespace norvale::loyalty_fields
