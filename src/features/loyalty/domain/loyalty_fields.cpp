#include "features/loyalty/domain/loyalty_fields.h"

#include "core/base/app_error.h"

#include <QDateTime>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale::loyalty_fields {

namespace {

bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

[[noreturn]] void wrongType(QStringView record, const QString &key, QStringView kind)
{
    throw FormatError(record.toString() + u": the field "_s + key + u" must be "_s + kind.toString());
}

} // namespace

std::optional<QString> text(const QVariantMap &map, const QString &key, QStringView record)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        wrongType(record, key, u"text");
    return value.toString();
}

std::optional<bool> flag(const QVariantMap &map, const QString &key, QStringView record)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::Bool)
        wrongType(record, key, u"a bool");
    return value.toBool();
}

std::optional<double> number(const QVariantMap &map, const QString &key, QStringView record)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            wrongType(record, key, u"a finite number");
        return d;
    }
    default:
        wrongType(record, key, u"a number");
    }
}

std::optional<int> integer(const QVariantMap &map, const QString &key, QStringView record)
{
    const std::optional<double> d = number(map, key, record);
    if (!d)
        return std::nullopt;
    const double truncated = std::trunc(*d);
    if (truncated > std::numeric_limits<int>::max() || truncated < std::numeric_limits<int>::min())
        wrongType(record, key, u"a whole number within range");
    return static_cast<int>(truncated);
}

std::optional<QVariantList> list(const QVariantMap &map, const QString &key, QStringView record)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        wrongType(record, key, u"a list");
    return value.toList();
}

std::optional<Timestamp> timestamp(const QVariantMap &map, const QString &key, QStringView record)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    if (value.typeId() == QMetaType::QDateTime)
        return Timestamp::fromDateTime(value.toDateTime());
    wrongType(record, key, u"a timestamp");
}

} // namespace norvale::loyalty_fields
