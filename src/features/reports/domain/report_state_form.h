#pragma once

// The pieces the report states' equality hash and debug text share: a stored form hashed by its
// values, the optional fields hashed with their presence, and the fields written as text.

#include <QDateTime>
#include <QHash>
#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <optional>

namespace norvale::report_state_form {

// Qt's own hashes, which a state's qHash in norvale would hide.
using ::qHash;

// A stored form hashed as its values are: maps by sorted key, lists in order. Two equal forms
// give one hash whatever their containers' sharing.
inline size_t hashVariant(const QVariant &value, size_t seed)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            seed = hashVariant(it.value(), qHash(it.key(), seed));
        return qHash(map.size(), seed);
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        for (const QVariant &element : list)
            seed = hashVariant(element, seed);
        return qHash(list.size(), seed);
    }
    case QMetaType::QString:
        return qHash(value.toString(), seed);
    case QMetaType::Bool:
        return qHash(value.toBool(), seed);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return qHash(value.toDouble(), seed);
    default:
        return qHash(value.typeId(), seed);
    }
}

inline size_t hashOptional(const std::optional<QString> &text, size_t seed)
{
    return text ? qHash(*text, qHash(true, seed)) : qHash(false, seed);
}

inline size_t hashOptional(const std::optional<QDateTime> &at, size_t seed)
{
    return at ? qHash(at->toMSecsSinceEpoch(), qHash(true, seed)) : qHash(false, seed);
}

inline QString text(const std::optional<QString> &value)
{
    return value ? QStringLiteral("\"") + *value + u'"' : QStringLiteral("null");
}

inline QString text(const QDateTime &at)
{
    return at.isValid() ? at.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("null");
}

inline QString text(const std::optional<QDateTime> &at)
{
    return at ? text(*at) : QStringLiteral("null");
}

inline QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A map's keys in sorted order, as {a, b}.
template<typename T>
QString keys(const QHash<QString, T> &map)
{
    QStringList out = map.keys();
    std::sort(out.begin(), out.end());
    return u'{' + out.join(QStringLiteral(", ")) + u'}';
}

} // namespace norvale::report_state_form
