#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Type-checked readers of the loyalty documents. A key that is absent or null gives nothing (the
// record's default then holds); a key of another type throws FormatError, so one damaged field
// fails the read of its whole document instead of turning into a wrong balance.
namespace norvale::loyalty_fields {

std::optional<QString> text(const QVariantMap &map, const QString &key, QStringView record);
std::optional<bool> flag(const QVariantMap &map, const QString &key, QStringView record);
// Any finite number: an integer or a double; a bool is not a number.
std::optional<double> number(const QVariantMap &map, const QString &key, QStringView record);
// A number truncated toward zero: 12.9 reads 12, -3.7 reads -3.
std::optional<int> integer(const QVariantMap &map, const QString &key, QStringView record);
std::optional<QVariantList> list(const QVariantMap &map, const QString &key, QStringView record);
// A cloud timestamp (or a date-time).
std::optional<Timestamp> timestamp(const QVariantMap &map, const QString &key, QStringView record);

} // namespace norvale::loyalty_fields
