#include "shared/utils/barcode_utils.h"

#include <algorithm>

namespace norvale {

namespace {
QString asciiDigits(QStringView text)
{
    QString digits;
    for (const QChar ch : text) {
        if (ch >= u'0' && ch <= u'9')
            digits.append(ch);
    }
    return digits;
}
} // namespace

QString BarcodeUtils::normalize(QStringView code)
{
    QString latin = code.toString();
    for (QChar &ch : latin) {
        const char16_t unit = ch.unicode();
        if (unit >= 0x0660 && unit <= 0x0669)
            ch = QChar(u'0' + (unit - 0x0660));
        else if (unit >= 0x06F0 && unit <= 0x06F9)
            ch = QChar(u'0' + (unit - 0x06F0));
    }
    return latin;
}

std::optional<QString> BarcodeUtils::normalize(const std::optional<QString> &code)
{
    if (!code)
        return std::nullopt;
    // A code already in Latin digits is handed back as it is, sharing its text.
    const bool latin = std::none_of(code->cbegin(), code->cend(), [](QChar ch) {
        const char16_t unit = ch.unicode();
        return (unit >= 0x0660 && unit <= 0x0669) || (unit >= 0x06F0 && unit <= 0x06F9);
    });
    if (latin)
        return code;
    return normalize(QStringView(*code));
}

QString BarcodeUtils::generateEAN13(QStringView prefix)
{
    return generateEAN13(prefix, *QRandomGenerator::global());
}

QString BarcodeUtils::generateEAN13(QStringView prefix, QRandomGenerator &random)
{
    // The in-store range (first digit 2, kept by GS1 for restricted circulation) holds no real
    // product's code, so a code made here can't make a scan or a public look-up find the wrong
    // product. The shop's digits follow, up to four digits in all.
    QString body = u'2' + asciiDigits(prefix).left(3);
    while (body.size() < 12)
        body.append(QChar(u'0' + random.bounded(10)));
    return body + QChar(u'0' + _computeEAN13CheckDigit(body));
}

bool BarcodeUtils::isValidEAN13(QStringView code)
{
    const QString digits = asciiDigits(code);
    if (digits.size() != 13)
        return false;
    return digits.at(12).unicode() - u'0' == _computeEAN13CheckDigit(QStringView(digits).left(12));
}

int BarcodeUtils::_computeEAN13CheckDigit(QStringView first12)
{
    const QString digits = asciiDigits(first12).leftJustified(12, u'0', true);
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits.at(i).unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}

} // namespace norvale
