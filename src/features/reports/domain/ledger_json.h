#pragma once

#include "core/base/timestamp.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

// The reading rules the ledger's JSON records share: a member is absent (its default) or of its
// own JSON type; any other type fails the read with FormatError, and the caller decides what a
// failed read means.
namespace norvale::ledger_json {

QString textOr(const QJsonObject &object, QStringView member, const QString &absent = {});
std::optional<QString> optionalText(const QJsonObject &object, QStringView member);
double numberOr(const QJsonObject &object, QStringView member, double absent = 0);
// A number of milliseconds since the epoch, truncated to whole milliseconds.
Timestamp instant(const QJsonObject &object, QStringView member);
Timestamp instantOr(const QJsonObject &object, QStringView member, Timestamp absent);
// The elements of an array of objects; absent gives none.
QList<QJsonObject> objects(const QJsonObject &object, QStringView member);

} // namespace norvale::ledger_json
