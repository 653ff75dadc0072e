#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvale::reply_members {

// Readers of one member of an assistant reply. A member must have the kind its record names or
// be absent (null counts as absent); any other kind throws FormatError, which fails the turn.

// Any value as text: a text as it is, a number as written, true/false, a list or an object as
// compact JSON; absent gives none.
std::optional<QString> anyText(const QJsonObject &object, const QString &key);
// A text member; absent gives none.
std::optional<QString> text(const QJsonObject &object, const QString &key);
// A text member trimmed; absent and empty give none.
std::optional<QString> trimmedText(const QJsonObject &object, const QString &key);
// A number member; absent gives none.
std::optional<double> number(const QJsonObject &object, const QString &key);
// True only for the boolean true.
bool isTrue(const QJsonObject &object, const QString &key);
// A list member, each element as text and trimmed, empty ones dropped; anything but a list
// gives the empty list.
QStringList strList(const QJsonObject &object, const QString &key);

} // namespace norvale::reply_members
