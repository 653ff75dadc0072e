#pragma once

#include <QVariant>

namespace norvale {

// Whether a value holds one of the integer types Qt stores numbers in (not char, which reads
// as text more often than as a number).
inline bool holdsInteger(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

inline bool holdsFloating(const QVariant &value)
{
    const int id = value.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

// An integer or a floating-point number.
inline bool holdsNumber(const QVariant &value)
{
    return holdsInteger(value) || holdsFloating(value);
}

} // namespace norvale
