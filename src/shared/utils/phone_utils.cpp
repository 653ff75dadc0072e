#include "shared/utils/phone_utils.h"

using namespace Qt::StringLiterals;

namespace norvale {

const QRegularExpression &PhoneUtils::_nonDigit()
{
    static const QRegularExpression pattern(u"[^0-9]"_s);
    return pattern;
}

// NO-BREAK SPACE, ZERO WIDTH SPACE, ZWNJ, ZWJ, LRM, RLM, WORD JOINER, BOM: pasted from chats and
// right-to-left fields, invisible to the person typing.
const QRegularExpression &PhoneUtils::_invisibleChars()
{
    static const QRegularExpression pattern(u"[\u00A0\u200B\u200C\u200D\u200E\u200F\u2060\uFEFF]"_s);
    return pattern;
}

std::optional<QString> PhoneUtils::canonical(const std::optional<QString> &phone)
{
    if (!phone)
        return std::nullopt;
    QString text = *phone;
    text.remove(_invisibleChars());
    text = _toLatinDigits(text).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QString digits = text.remove(_nonDigit());
    if (digits.isEmpty())
        return std::nullopt;
    if (digits.startsWith(u"00964"))
        digits.remove(0, 5);
    else if (digits.startsWith(u"964"))
        digits.remove(0, 3);
    if (digits.startsWith(u'0'))
        digits.remove(0, 1);
    if (digits.size() == 10 && digits.front() == u'7')
        return digits;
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

QString PhoneUtils::_toLatinDigits(QStringView text)
{
    // Both digit blocks lie in the basic plane, so a unit-by-unit walk never touches half of a
    // surrogate pair.
    QString result = text.toString();
    for (QChar &ch : result) {
        const char16_t c = ch.unicode();
        if (c >= 0x0660 && c <= 0x0669)
            ch = QChar(u'0' + (c - 0x0660));
        else if (c >= 0x06F0 && c <= 0x06F9)
            ch = QChar(u'0' + (c - 0x06F0));
    }
    return result;
}

} // namespace norvale
