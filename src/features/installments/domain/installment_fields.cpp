#include "features/installments/domain/installment_fields.h"

#include "core/base/app_error.h"
#include "shared/utils/timestamp_converter.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale::installment_fields {

namespace {

bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

bool isNumber(const QVariant &value)
{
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
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        throw FormatError(u"installment record: the field "_s + key + u" must be text"_s);
    return value.toString();
}

double number(const QVariantMap &map, const QString &key, double fallback)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return fallback;
    if (!isNumber(value))
        throw FormatError(u"installment record: the field "_s + key + u" must be a number"_s);
    const double read = value.toDouble();
    if (!std::isfinite(read))
        throw FormatError(u"installment record: the field "_s + key + u" is not finite"_s);
    return read;
}

int integer(const QVariantMap &map, const QString &key, int fallback)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return fallback;
    const double read = number(map, key, fallback);
    if (read > 2147483647.0 || read < -2147483648.0)
        throw FormatError(u"installment record: the field "_s + key + u" is out of range"_s);
    return static_cast<int>(std::trunc(read));
}

std::optional<Timestamp> date(const QVariantMap &map, const QString &key)
{
    try {
        if (const std::optional<std::int64_t> read = timestamp_detail::parseMicros(map.value(key)))
            return Timestamp::fromMicros(*read);
    } catch (const std::exception &) {
        // a damaged date reads like a missing one
    }
    return std::nullopt;
}

Timestamp dateOrNow(const QVariantMap &map, const QString &key, const Clock &clock)
{
    return date(map, key).value_or(micros(clock.now()));
}

std::optional<QStringList> textList(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        throw FormatError(u"installment record: the field "_s + key + u" must be a list"_s);
    QStringList texts;
    for (const QVariant &element : value.toList())
        texts.append(element.toString());
    return texts;
}

Timestamp micros(const Timestamp &t)
{
    return Timestamp::fromMicros(t.toMicros());
}

QVariant cloudDate(const std::optional<Timestamp> &t)
{
    return t ? QVariant::fromValue(micros(*t)) : QVariant::fromValue(nullptr);
}

QVariant localDate(const std::optional<Timestamp> &t)
{
    return t ? QVariant(t->toIso()) : QVariant::fromValue(nullptr);
}

QVariant orNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

} // namespace norvale::installment_fields
