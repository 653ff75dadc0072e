/*
 * Reads single members out of a JSON object for the ledger records. Each reader first asks
 * present() for the value, then checks its JSON type, and either returns the converted value,
 * falls back to a default, or throws FormatError through wrongType(). Numbers meant as instants
 * also pass the range check in fromNumber().
 */
#include "features/reports/domain/ledger_json.h"

#include "core/base/app_error.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale::ledger_json {
namespace {

// Never returns, so callers may use the value right after their type check without an else branch.
[[noreturn]] void wrongType(QStringView member, const char *expected)
{
    throw FormatError(u"ledger JSON: \""_s + member.toString() + u"\" is not "_s + QString::fromLatin1(expected));
}

// Null reads as absent, as a JSON reader of optional members takes it.
std::optional<QJsonValue> present(const QJsonObject &object, QStringView member)
{
    const auto it = object.constFind(member);
    if (it == object.constEnd() || it->isNull() || it->isUndefined())
        return std::nullopt;
    return *it;
}

Timestamp fromNumber(QStringView member, double value)
{
    // The bound lies below 2^53, where doubles still hold every whole number exactly, and keeps
    // the cast to 64 bits defined.
    if (!std::isfinite(value) || std::abs(value) > 9.0e15)
        wrongType(member, "an instant in milliseconds");
    try {
        // Truncation goes toward zero: 1500.9 gives 1500 and -1.5 gives -1.
        return Timestamp::fromMillis(static_cast<std::int64_t>(std::trunc(value)));
    } catch (const std::out_of_range &) {
        // A value Timestamp itself refuses is reported as the same FormatError, so callers have
        // one exception type to handle.
        wrongType(member, "an instant in milliseconds");
    }
}

} // namespace

QString textOr(const QJsonObject &object, QStringView member, const QString &absent)
{
    return optionalText(object, member).value_or(absent);
}

std::optional<QString> optionalText(const QJsonObject &object, QStringView member)
{
    const std::optional<QJsonValue> value = present(object, member);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        wrongType(member, "a text");
    return value->toString();
}

double numberOr(const QJsonObject &object, QStringView member, double absent)
{
    const std::optional<QJsonValue> value = present(object, member);
    if (!value)
        return absent;
    if (!value->isDouble())
        wrongType(member, "a number");
    return value->toDouble();
}

Timestamp instant(const QJsonObject &object, QStringView member)
{
    const std::optional<QJsonValue> value = present(object, member);
    // Absent and null fail here too; instantOr() is the reader for an optional instant.
    if (!value || !value->isDouble())
        wrongType(member, "a number");
    return fromNumber(member, value->toDouble());
}

Timestamp instantOr(const QJsonObject &object, QStringView member, Timestamp absent)
{
    if (!present(object, member))
        return absent;
    return instant(object, member);
}

QList<QJsonObject> objects(const QJsonObject &object, QStringView member)
{
    const std::optional<QJsonValue> value = present(object, member);
    if (!value)
        return {};
    if (!value->isArray())
        wrongType(member, "an array");
    QList<QJsonObject> out;
    for (const QJsonValue &element : value->toArray()) {
        // A single element of another type, null included, fails the whole list rather than being
        // dropped.
        if (!element.isObject())
            wrongType(member, "an array of objects");
        out.append(element.toObject());
    }
    return out;
}

} // namespace norvale::ledger_json
