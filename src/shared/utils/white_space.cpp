/*
 * Trims and folds text with regular expressions built from the one character class in the header,
 * each compiled on first use and then shared.
 */
#include "shared/utils/white_space.h"

using namespace Qt::StringLiterals;

namespace norvale::white_space {

const QRegularExpression &runs()
{
    static const QRegularExpression pattern(QString::fromUtf16(kClass) + u'+');
    return pattern;
}

QString trim(QStringView text)
{
    static const QRegularExpression ends(u"^"_s + QString::fromUtf16(kClass) + u"+|"_s + QString::fromUtf16(kClass)
                                         + u"+$"_s);
    return text.toString().remove(ends);
}

QString fold(QStringView text)
{
    // Trimming comes first, as outer runs would otherwise each leave a blank.
    return trim(text).replace(runs(), u" "_s);
}

} // namespace norvale::white_space
