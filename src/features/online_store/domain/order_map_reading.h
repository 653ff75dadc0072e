#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace norvale::order_map {

// Strict readers of the order's stored forms. An absent or null key gives the caller's default;
// a value of another type (text where a number is due, a fraction where a count is due, a list
// element that is not a map) throws FormatError, so a damaged record fails as a whole instead of
// reading as a smaller order.

bool isAbsent(const QVariant &value);

QString text(const QVariantMap &map, const QString &key, const QString &fallback = {});
std::optional<QString> optionalText(const QVariantMap &map, const QString &key);
double real(const QVariantMap &map, const QString &key, double fallback = 0);
qint64 integer(const QVariantMap &map, const QString &key, qint64 fallback);
// An empty map when absent.
QVariantMap map(const QVariantMap &map, const QString &key);
// The elements, each required to be a map; an empty list when absent.
QList<QVariantMap> listOfMaps(const QVariantMap &map, const QString &key);

// Writes `value` under `key` only when it is set.
void putWhenSet(QVariantMap &map, const QString &key, const std::optional<QString> &value);

} // namespace norvale::order_map
