/*
 * Reads single members of a JSON reply into optional C++ values. text and number throw FormatError
 * for a value of another kind and trimmedText inherits that from text, while anyText, isTrue and
 * strList accept any kind and answer with a conversion or a default. Null and missing are treated
 * alike throughout.
 */
#include "features/ai_assistant/domain/reply_members.h"

#include "core/base/app_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace norvale::reply_members {

namespace {

bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

[[noreturn]] void wrongKind(const QString &key, const char *expected)
{
    // Throws on every path, so the readers can go on to use the value after calling it without a
    // return of their own.
    throw FormatError(u"the reply's member \""_s + key + u"\" is not a "_s + QString::fromLatin1(expected));
}

QString asText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    // The shortest digits that read back as the same number: 12.0 becomes "12" and 0.1 stays
    // "0.1".
    case QJsonValue::Double: return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool: return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Null ends here as the empty text, which strList then drops.
    default: return {};
    }
}

} // namespace

std::optional<QString> anyText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    return asText(value);
}

std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        wrongKind(key, "text");
    return value.toString();
}

std::optional<QString> trimmedText(const QJsonObject &object, const QString &key)
{
    const std::optional<QString> value = text(object, key);
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    // Blank text such as "  " counts as not given, so callers need not test for emptiness again.
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<double> number(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isDouble())
        wrongKind(key, "number");
    return value.toDouble();
}

bool isTrue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // The number 1 or the text "true" gives false, without an error.
    return value.isBool() && value.toBool();
}

QStringList strList(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // Anything that is not a list, a single text included, gives the empty list and does not
    // throw.
    if (!value.isArray())
        return {};
    QStringList out;
    for (const QJsonValue &element : value.toArray()) {
        const QString item = asText(element).trimmed();
        if (!item.isEmpty())
            out.append(item);
    }
    return out;
}

} // namespace norvale::reply_members
