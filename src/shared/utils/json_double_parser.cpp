/*
 * Reads a double out of a variant: numbers are converted directly and strings go through a strict
 * pattern before the conversion. The pattern is what lets a failed conversion be read as overflow
 * or underflow, not as bad text.
 */
#include "shared/utils/json_double_parser.h"

#include "core/base/variant_numbers.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

std::optional<double> parseNumberText(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (text == u"Infinity" || text == u"+Infinity")
        return std::numeric_limits<double>::infinity();
    if (text == u"-Infinity")
        return -std::numeric_limits<double>::infinity();

    // Digits are needed on at least one side of the point, so "5." and ".5" match but "." does
    // not.
    static const QRegularExpression decimal(u"^[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?$"_s);
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    // The C locale reads "." as the decimal point whatever the machine's locale is.
    bool ok = false;
    const double value = QLocale::c().toDouble(text.startsWith(u'+') ? text.mid(1) : text, &ok);
    if (ok || std::isinf(value))
        return value;  // an overflow reads as infinity
    // The text matched the pattern and did not overflow, so only a value too small for a double is
    // left; its sign is kept.
    return text.startsWith(u'-') ? -0.0 : 0.0;  // an underflow reads as zero
}

} // namespace

std::optional<double> jsonToNullableDouble(const QVariant &value)
{
    if (holdsNumber(value))
        return value.toDouble();
    if (value.metaType().id() == QMetaType::QString)
        return parseNumberText(value.toString());
    return std::nullopt;
}

double jsonToDouble(const QVariant &value)
{
    // Only a missing number becomes 0.0; a parsed "NaN" stays not-a-number.
    return jsonToNullableDouble(value).value_or(0.0);
}

} // namespace norvale
