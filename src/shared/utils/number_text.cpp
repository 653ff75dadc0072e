#include "shared/utils/number_text.h"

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

} // namespace norvale::number_text
