#include "shared/utils/phone_utils.h"

using namespace Qt::StringLiterals;

namespace norvale {

std::optional<QString> PhoneUtils::canonical(const std::optional<QString> &phone)
{
    if (!phone)
        return std::nullopt;
    // Only the digits count, Arabic-Indic and Persian ones read as 0-9; invisible marks, blanks and
    // separators are not digits and drop out. One pass without patterns: the hub and the searches
    // key thousands of numbers at a time.
    QString digits;
    digits.reserve(phone->size());
    for (const QChar ch : *phone) {
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9')
            digits.append(ch);
        else if (c >= 0x0660 && c <= 0x0669)
            digits.append(QChar(u'0' + (c - 0x0660)));
        else if (c >= 0x06F0 && c <= 0x06F9)
            digits.append(QChar(u'0' + (c - 0x06F0)));
    }
    if (digits.isEmpty())
        return std::nullopt;
    QStringView rest(digits);
    if (rest.startsWith(u"00964"))
        rest = rest.mid(5);
    else if (rest.startsWith(u"964"))
        rest = rest.mid(3);
    if (rest.startsWith(u'0'))
        rest = rest.mid(1);
    if (rest.size() == 10 && rest.front() == u'7')
        return rest.toString();
    return std::nullopt;
}

std::optional<QString> PhoneUtils::canonicalOrTrimmed(const std::optional<QString> &phone)
{
    if (std::optional<QString> number = canonical(phone))
        return number;
    if (!phone)
        return std::nullopt;
    QString trimmed = phone->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString PhoneUtils::display(const QString &canonicalNumber)
{
    if (canonicalNumber.size() != 10)
        return canonicalNumber;
    for (const QChar ch : canonicalNumber) {
        if (ch < u'0' || ch > u'9')
            return canonicalNumber;
    }
    return u"0"_s + canonicalNumber.left(3) + u' ' + canonicalNumber.mid(3, 3) + u' ' + canonicalNumber.mid(6);
}

QString PhoneUtils::forWhatsApp(QStringView canonicalNumber)
{
    return u"+964"_s + canonicalNumber;
}

} // namespace norvale
