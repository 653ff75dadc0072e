/*
 * Checks one typed value at a time and returns either an Arabic error or the value to store, which
 * may differ from what was typed. Each check trims its text, then deals with emptiness, form and
 * limits in a fixed order that decides which error is shown. Prices and phone numbers lean on the
 * shared parsers, while names and free text share one character check. No state is kept between
 * calls, so the checks can be used in any order.
 */
#include "shared/utils/input_validation_service.h"

#include "shared/utils/json_double_parser.h"
#include "shared/utils/phone_utils.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

ValidationResult InputValidationService::validatePrice(QStringView raw)
{
    const QString text = raw.trimmed().toString();
    if (text.isEmpty())
        return ValidationResult::error(u"يجب إدخال السعر"_s);
    // The shared parser also accepts forms such as "1e3", which gives 1000. "Infinity" parses too,
    // and is then refused by the upper bound.
    const std::optional<double> price = jsonToNullableDouble(text);
    // Not-a-number compares neither below 0 nor above the bound, so it must be refused here or
    // it would reach the product and every total computed from it.
    if (!price || std::isnan(*price))
        return ValidationResult::error(u"السعر يجب أن يكون رقماً صحيحاً"_s);
    if (*price < 0)
        return ValidationResult::error(u"السعر لا يمكن أن يكون سالباً"_s);
    if (*price > 999'999'999)
        return ValidationResult::error(u"السعر كبير جداً"_s);
    // Runs after the range checks, so a price that is both too large and too precise is reported
    // as too large.
    if (_decimalPlaces(*price) > 2)
        return ValidationResult::error(u"السعر يجب أن يحتوي على رقمين عشريين فقط"_s);
    return ValidationResult::success(*price);
}

ValidationResult InputValidationService::validateQuantity(QStringView raw)
{
    const QString text = raw.trimmed().toString();
    if (text.isEmpty())
        return ValidationResult::error(u"يجب إدخال الكمية"_s);
    // The pattern admits an optional sign and ASCII digits only, so "12.0" and "1e3" are refused.
    static const QRegularExpression integer(u"^[+-]?[0-9]+$"_s);
    bool ok = false;
    const qint64 quantity = integer.match(text).hasMatch()
        ? (text.startsWith(u'+') ? text.mid(1) : text).toLongLong(&ok) : 0;
    // Also reached when the digits overflow 64 bits: such a number is reported as not a whole
    // number, not as too large.
    if (!ok)
        return ValidationResult::error(u"الكمية يجب أن تكون رقماً صحيحاً"_s);
    if (quantity < 0)
        return ValidationResult::error(u"الكمية لا يمكن أن تكون سالبة"_s);
    if (quantity > 999'999)
        return ValidationResult::error(u"الكمية كبيرة جداً"_s);
    return ValidationResult::success(quantity);
}

// Lengths are measured after trimming and in UTF-16 units, so outer spaces do not count and an
// emoji counts as at least two. The length errors take precedence over the character error.
ValidationResult InputValidationService::validateProductName(QStringView raw)
{
    const QString text = raw.trimmed().toString();
    if (text.isEmpty())
        return ValidationResult::error(u"يجب إدخال اسم المنتج"_s);
    if (text.size() < 2)
        return ValidationResult::error(u"اسم المنتج قصير جداً"_s);
    if (text.size() > 100)
        return ValidationResult::error(u"اسم المنتج طويل جداً (أقصى حد 100 حرف)"_s);
    if (_hasForbiddenCharacter(text))
        return ValidationResult::error(u"اسم المنتج يحتوي على أحرف غير مسموحة"_s);
    return ValidationResult::success(text);
}

// The same steps as for a product name, with 50 as the upper limit.
ValidationResult InputValidationService::validateShopName(QStringView raw)
{
    const QString text = raw.trimmed().toString();
    if (text.isEmpty())
        return ValidationResult::error(u"يجب إدخال اسم المتجر"_s);
    if (text.size() < 2)
        return ValidationResult::error(u"اسم المتجر قصير جداً"_s);
    if (text.size() > 50)
        return ValidationResult::error(u"اسم المتجر طويل جداً (أقصى حد 50 حرف)"_s);
    if (_hasForbiddenCharacter(text))
        return ValidationResult::error(u"اسم المتجر يحتوي على أحرف غير مسموحة"_s);
    return ValidationResult::success(text);
}

ValidationResult InputValidationService::validateEmail(QStringView raw)
{
    const QString text = raw.trimmed().toString();
    if (text.isEmpty())
        return ValidationResult::success(QString());
    static const QRegularExpression pattern(u"^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"_s);
    if (!pattern.match(text).hasMatch())
        return ValidationResult::error(u"تنسيق البريد الإلكتروني غير صحيح"_s);
    if (text.size() > 254)
        return ValidationResult::error(u"البريد الإلكتروني طويل جداً"_s);
    // Lower case makes addresses that differ only in letter case give the same value.
    return ValidationResult::success(text.toLower());
}

ValidationResult InputValidationService::validatePhoneNumber(QStringView raw)
{
    const QString text = raw.trimmed().toString();
    if (text.isEmpty())
        return ValidationResult::success(QString());
    // The canonical form is tried first, because the digit count below would otherwise accept such
    // a number in whatever form it was typed.
    if (const std::optional<QString> number = PhoneUtils::canonical(text))
        return ValidationResult::success(*number);
    QString digits;
    // Everything but ASCII digits is skipped and not refused, so "(01) 234-5678" reduces to
    // "012345678", whose 9 digits pass. Text without digits fails the length test.
    for (const QChar ch : text) {
        if (ch >= u'0' && ch <= u'9')
            digits.append(ch);
    }
    if (digits.size() < 7 || digits.size() > 15)
        return ValidationResult::error(u"رقم الهاتف غير صحيح"_s);
    return ValidationResult::success(digits);
}

// `fieldName` is put into the error sentences as it stands, so it should be the label the person
// sees.
ValidationResult InputValidationService::validateText(QStringView raw, QStringView fieldName)
{
    const QString text = raw.trimmed().toString();
    if (text.isEmpty())
        return ValidationResult::error(u"يجب إدخال "_s + fieldName);
    if (text.size() > 255)
        return ValidationResult::error(fieldName + u" طويل جداً"_s);
    if (_hasForbiddenCharacter(text))
        return ValidationResult::error(fieldName + u" يحتوي على أحرف غير مسموحة"_s);
    return ValidationResult::success(text);
}

// Shared by the product name, shop name and free text checks. One of these characters anywhere
// refuses the whole text; nothing is removed from it.
bool InputValidationService::_hasForbiddenCharacter(QStringView text)
{
    for (const QChar ch : text) {
        if (ch == u'<' || ch == u'>' || ch == u'"' || ch == u'\\' || ch == u'$')
            return true;
    }
    return false;
}

int InputValidationService::_decimalPlaces(double value)
{
    // Judged on the number, not on what was typed: the shortest decimal that reads back as the
    // same value ("1.25e+01" for 12.50). Tiny values count their exponent's places, so 1e-7 has 7.
    const QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = text.indexOf(u'e');
    const QStringView mantissa = QStringView(text).left(e);
    const int exponent = QStringView(text).mid(e + 1).toInt();
    const qsizetype point = mantissa.indexOf(u'.');
    const int fractionDigits = point < 0 ? 0 : int(mantissa.size() - point - 1);
    // The exponent moves the point: 12.345 is "1.2345e+01", so 4 digits less 1 leaves 3 places and
    // the price is refused. For 1000, "1e+03" gives -3, which is raised to 0.
    return std::max(0, fractionDigits - exponent);
}

} // namespace norvale
