#include "shared/utils/number_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace norvale::number_text {

QString groupThousands(QStringView digits)
{
    QStringView body = digits;
    QString result;
    if (body.startsWith(u'-')) {
        result.append(u'-');
        body = body.mid(1);
    }
    // Only the whole part is grouped; decimals follow unchanged.
    const qsizetype point = body.indexOf(u'.');
    const qsizetype count = point < 0 ? body.size() : point;
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0 && (count - i) % 3 == 0)
            result.append(u',');
        result.append(body.at(i));
    }
    result.append(body.mid(count));
    return result;
}

QString fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0.0;
    // QString::number rounds the exact binary value half away from zero, which is what the
    // dinar and dollar texts need (2.5 -> 3, 1250000 / 1e6 -> 1.3).
    QString text = QString::number(value, 'f', decimals);
    if (text.startsWith(u'-')) {
        bool allZero = true;
        for (qsizetype i = 1; i < text.size() && allZero; ++i)
            allZero = text.at(i) == u'0' || text.at(i) == u'.';
        if (allZero)
            text.remove(0, 1);
    }
    return text;
}

QString shortest(double value)
{
    if (!std::isfinite(value) || value == 0.0)
        return QStringLiteral("0.0");
    // to_chars without a precision writes the shortest digits that round-trip; the fixed format
    // keeps them free of an exponent. 309 whole digits plus sign and point fit the largest double.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    if (!text.contains(u'.'))
        text.append(QStringLiteral(".0"));
    return text;
}

QString wholeGrouped(double value)
{
    return groupThousands(fixed(value, 0));
}

} // namespace norvale::number_text
