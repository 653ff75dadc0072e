/*
 * Reads typed values out of a stored map and refuses to convert between kinds. The readers share
 * one pattern: fetch the value, return the default if it is absent, throw through wrongType if its
 * type does not fit, then convert. The type test comes before the conversion because QVariant
 * would otherwise turn many mismatches into plausible values.
 */
#include "features/online_store/domain/order_map_reading.h"

#include "core/base/app_error.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale::order_map {

namespace {

// Bool is not listed, so a stored true is refused as a number instead of reading as 1.
bool isWhole(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isFraction(const QVariant &value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// Marked noreturn because callers rely on it to end the path: integer() finishes with this call
// and has no return after it.
[[noreturn]] void wrongType(const QString &key, const char *expected)
{
    throw FormatError(u"online order: the value under \""_s + key + u"\" is not "_s + QString::fromLatin1(expected));
}

} // namespace

bool isAbsent(const QVariant &value)
{
    // A missing key arrives as an invalid QVariant and a stored null as a null one; both count as
    // absent.
    return !value.isValid() || value.isNull() || value.typeId() == QMetaType::Nullptr;
}

QString text(const QVariantMap &map, const QString &key, const QString &fallback)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return fallback;
    // Without this test toString would turn a stored number 5 into the text "5".
    if (value.typeId() != QMetaType::QString)
        wrongType(key, "text");
    return value.toString();
}

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        wrongType(key, "text");
    return value.toString();
}

double real(const QVariantMap &map, const QString &key, double fallback)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return fallback;
    // Whole numbers are welcome here, since an amount such as 5000 may be stored as an integer.
    if (!isWhole(value) && !isFraction(value))
        wrongType(key, "a number");
    return value.toDouble();
}

qint64 integer(const QVariantMap &map, const QString &key, qint64 fallback)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return fallback;
    if (isWhole(value))
        return value.toLongLong();
    // The wire's numbers are doubles: a whole one is a count, a fraction is damage.
    if (isFraction(value)) {
        const double d = value.toDouble();
        // 3.0 gives 3, while 2.5, NaN and infinity fall through to the error. The bound lies below
        // 2^53, about 9.007e15, up to which a double holds whole numbers exactly, and it keeps the
        // cast within qint64.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15)
            return static_cast<qint64>(d);
    }
    wrongType(key, "a whole number");
}

QVariantMap map(const QVariantMap &from, const QString &key)
{
    const QVariant value = from.value(key);
    if (isAbsent(value))
        return {};
    if (value.typeId() != QMetaType::QVariantMap)
        wrongType(key, "a map");
    return value.toMap();
}

QList<QVariantMap> listOfMaps(const QVariantMap &from, const QString &key)
{
    const QVariant value = from.value(key);
    if (isAbsent(value))
        return {};
    // A QStringList passes as a list, but its elements are texts, so it is accepted only when
    // empty.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        wrongType(key, "a list");
    QList<QVariantMap> maps;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            wrongType(key, "a list of maps");
        maps.append(element.toMap());
    }
    return maps;
}

void putWhenSet(QVariantMap &map, const QString &key, const std::optional<QString> &value)
{
    if (value)
        map.insert(key, *value);
}

} // namespace norvale::order_map
