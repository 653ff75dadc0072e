/*
 * Reads the loosely typed values of stored and cloud maps into typed fields for the plan and
 * payment records, and writes dates back in both stored forms. An absent value becomes none or the
 * caller's fallback, while a value of the wrong kind is reported under the record name and key;
 * dates alone treat damage as absence. Nothing is kept between calls, so fields can be read in any
 * order.
 */
#include "features/installments/domain/installment_fields.h"

#include "core/base/app_error.h"
#include "core/base/field_reading.h"
#include "shared/utils/timestamp_converter.h"

using namespace Qt::StringLiterals;

namespace norvale::installment_fields {

namespace {

constexpr QStringView kRecord = u"installment record";

} // namespace

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    return field_reading::text(kRecord, key, map.value(key));
}

double number(const QVariantMap &map, const QString &key, double fallback)
{
    return field_reading::finiteNumber(kRecord, key, map.value(key)).value_or(fallback);
}

int integer(const QVariantMap &map, const QString &key, int fallback)
{
    return field_reading::whole(kRecord, key, map.value(key)).value_or(fallback);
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
    // Cutting the clock's now to microseconds lets the record compare equal after it is stored and
    // read again.
    return date(map, key).value_or(micros(clock.now()));
}

std::optional<QStringList> textList(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (field_reading::isAbsent(value))
        return std::nullopt;
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        field_reading::wrongKind(kRecord, key, "a list");
    // Elements are converted one by one without a kind check, so one that has no text form becomes
    // an empty string, not an error.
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
    // The null is a real value, so the key stays in the map.
    return t ? QVariant::fromValue(micros(*t)) : QVariant::fromValue(nullptr);
}

QVariant localDate(const std::optional<Timestamp> &t)
{
    return t ? QVariant(t->toIso()) : QVariant::fromValue(nullptr);
}

} // namespace norvale::installment_fields
