#pragma once

// The field readers the installment records share (not part of the library's interface).

#include "core/base/clock.h"
#include "core/base/field_reading.h"
#include "core/base/timestamp.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace norvale::installment_fields {

// Optional text; a value of another kind is a FormatError.
std::optional<QString> optionalText(const QVariantMap &map, const QString &key);
// A number of any kind as a double; missing or null is `fallback`, any other kind (text
// included) a FormatError: a plan's money must never be guessed from damaged data.
double number(const QVariantMap &map, const QString &key, double fallback = 0);
// A number cut toward zero to an integer; missing or null is `fallback`.
int integer(const QVariantMap &map, const QString &key, int fallback);
// A date in any stored shape, to the microsecond; missing or unreadable is none.
std::optional<Timestamp> date(const QVariantMap &map, const QString &key);
// The same, the clock's now where there is none.
Timestamp dateOrNow(const QVariantMap &map, const QString &key, const Clock &clock);
// A list taken as texts; none when missing.
std::optional<QStringList> textList(const QVariantMap &map, const QString &key);
// The instant kept to the microsecond the stored text holds, so a record reads back as written.
Timestamp micros(const Timestamp &t);
// The cloud's value of a date, or null.
QVariant cloudDate(const std::optional<Timestamp> &t);
// The local text of a date (ISO-8601 in UTC), or null.
QVariant localDate(const std::optional<Timestamp> &t);
using field_reading::orNull;

} // namespace norvale::installment_fields
