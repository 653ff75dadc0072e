/*
 * Cuts the text down to its leading amount on each edit and accepts whatever is left, the empty
 * text included.
 */
#include "shared/utils/amount_prefix_filter.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

QValidator::State AmountPrefixFilter::validate(QString &input, int &pos) const
{
    static const QRegularExpression pattern(u"^\\d+\\.?\\d{0,2}"_s);
    const QRegularExpressionMatch m = pattern.match(input);
    const QString kept = m.hasMatch() ? m.captured(0) : QString();
    if (kept != input) {
        input = kept;
        // What is kept is a start of the input, so only a cursor past its end has to move.
        pos = std::min(pos, int(kept.size()));
    }
    return Acceptable;
}

} // namespace norvale
