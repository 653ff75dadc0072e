#pragma once

#include "core/base/field_reading.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The readers and writers the stock count records share: absent values are written as null, and a
// value of the wrong kind for its key fails the read.
namespace norvale::count_fields {

using field_reading::isAbsent;

inline QVariant nullable(const std::optional<QString> &text)
{
    return field_reading::orNull(text);
}

[[noreturn]] inline void wrongKind(const char *record, const QString &key, const char *kind)
{
    field_reading::wrongKind(QString::fromLatin1(record), key, kind);
}

inline std::optional<QString> optionalText(const QVariantMap &map, const QString &key, const char *record)
{
    return field_reading::text(QString::fromLatin1(record), key, map.value(key));
}

} // namespace norvale::count_fields
