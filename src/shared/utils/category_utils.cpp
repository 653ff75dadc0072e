/*
 * Cleans a label in a fixed order: outer spaces, enclosing quotes, separators at the ends, then
 * inner spaces. Quotes go before separators, so quotes that only become outermost once a separator
 * is removed stay.
 */
#include "shared/utils/category_utils.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace norvale {

std::optional<QString> CategoryUtils::normalize(const std::optional<QString> &label)
{
    if (!label)
        return std::nullopt;
    QString text = *label;
    // No-break spaces are deleted, not turned into plain spaces, so two words joined by one run
    // together.
    text.remove(QChar(0x00A0));
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;

    // Each style is tried once, in this order: "'x'" loses both pairs, but '"x"' keeps its double
    // quotes.
    text = _stripEnclosing(text, u'"', u'"');
    text = _stripEnclosing(text, u'\'', u'\'');
    text = _stripEnclosing(text, QChar(0x201C), QChar(0x201D));
    text = _stripEnclosing(text, QChar(0x2018), QChar(0x2019));

    static const QRegularExpression leading(u"^[\\s,;:|\\-]+"_s, QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression trailing(u"[\\s,;:|\\-]+$"_s, QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression spaces(u"\\s+"_s, QRegularExpression::UseUnicodePropertiesOption);
    text.remove(leading);
    text.remove(trailing);
    text.replace(spaces, u" "_s);
    // A label made only of quotes or separators ends up empty here, past the first check.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString CategoryUtils::_stripEnclosing(const QString &text, QChar opening, QChar closing)
{
    // The length test keeps a lone quote from counting as both opening and closing.
    if (text.size() >= 2 && text.front() == opening && text.back() == closing)
        return text.mid(1, text.size() - 2).trimmed();
    return text;
}

} // namespace norvale
