#pragma once

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cmath>
#include <limits>
#include <optional>

// The strict field readers the stored records share: an absent or null value reads as none, a
// value of the wrong kind throws FormatError naming the record and the field, so one damaged field
// fails the read of its whole record instead of turning into a wrong figure.
namespace norvale::field_reading {

inline bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

[[noreturn]] inline void wrongKind(QStringView record, const QString &key, const char *kind)
{
    throw FormatError(record.toString() + QStringLiteral(": the field ") + key + QStringLiteral(" must be ")
                      + QString::fromLatin1(kind));
}

inline std::optional<QString> text(QStringView record, const QString &key, const QVariant &value)
{
    if (isAbsent(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        wrongKind(record, key, "text");
    return value.toString();
}

inline std::optional<double> number(QStringView record, const QString &key, const QVariant &value)
{
    if (isAbsent(value))
        return std::nullopt;
    if (!holdsNumber(value))
        wrongKind(record, key, "a number");
    return value.toDouble();
}

// A number that must also be finite: money and points are never read from an infinity or a NaN.
inline std::optional<double> finiteNumber(QStringView record, const QString &key, const QVariant &value)
{
    const std::optional<double> read = number(record, key, value);
    if (read && !std::isfinite(*read))
        wrongKind(record, key, "a finite number");
    return read;
}

inline std::optional<bool> flag(QStringView record, const QString &key, const QVariant &value)
{
    if (isAbsent(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::Bool)
        wrongKind(record, key, "true or false");
    return value.toBool();
}

// Numbers held in whole fields are truncated toward zero, as stored doubles (12.7) are common.
inline std::optional<int> whole(QStringView record, const QString &key, const QVariant &value)
{
    const std::optional<double> read = number(record, key, value);
    if (!read)
        return std::nullopt;
    if (value.typeId() == QMetaType::Int)
        return value.toInt();
    const double t = std::trunc(*read);
    if (!std::isfinite(t) || t > std::numeric_limits<int>::max() || t < std::numeric_limits<int>::min())
        wrongKind(record, key, "a whole number in range");
    return static_cast<int>(t);
}

// The stored value of an optional text: the text, or null.
inline QVariant orNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

// A text-keyed copy of a nested map, whichever map type the store handed over (a map read back
// from disk, a hash put in memory); none for any other value.
inline std::optional<QVariantMap> textKeyedMap(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.typeId() != QMetaType::QVariantHash)
        return std::nullopt;
    const QVariantHash hash = value.toHash();
    QVariantMap map;
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

} // namespace norvale::field_reading
