#pragma once

#include "core/base/app_error.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The readers and writers the stock count records share: absent values are written as null, and a
// value of the wrong kind for its key fails the read.
namespace norvale::count_fields {

inline bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

inline QVariant nullable(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

[[noreturn]] inline void wrongKind(const char *record, const QString &key, const char *kind)
{
    throw FormatError(QString::fromLatin1(record) + QStringLiteral(": ") + key + QStringLiteral(" must be ") +
                      QString::fromLatin1(kind));
}

inline std::optional<QString> optionalText(const QVariantMap &map, const QString &key, const char *record)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        wrongKind(record, key, "text");
    return value.toString();
}

} // namespace norvale::count_fields
