/*
 * Runs each validator of InputValidationService over a table of typed texts. A row gives either
 * the cleaned value or the exact Arabic message, and check() compares the whole result with it:
 * the flag, the message, the value and the value's type. A new case therefore needs only a new
 * row.
 */
#include "shared/utils/input_validation_service.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {
// A row fills either value or error. Having an error is what marks the text as invalid, so a valid
// row must leave it empty.
struct Expect {
    QString text;
    QVariant value;              // valid: the cleaned value
    std::optional<QString> error;  // invalid: the message
};

void check(const std::function<ValidationResult(QStringView)> &validate, const std::vector<Expect> &cases)
{
    for (const Expect &c : cases) {
        const ValidationResult r = validate(c.text);
        EXPECT_EQ(r.isValid, !c.error.has_value()) << c.text.toStdString();
        EXPECT_EQ(r.errorMessage, c.error) << c.text.toStdString();
        if (!c.error) {
            EXPECT_EQ(r.value, c.value) << c.text.toStdString();
            // QVariant can compare numbers of different types as equal, so an int 5 would pass for
            // a qint64 5 without this check.
            EXPECT_EQ(r.value.metaType(), c.value.metaType()) << c.text.toStdString();
        } else {
            // A refused text must not leave a value behind that a caller could use.
            EXPECT_FALSE(r.value.isValid()) << c.text.toStdString();
        }
    }
}
} // namespace

TEST(InputValidationTest, Price)
{
    const QString notNumber = u"السعر يجب أن يكون رقماً صحيحاً"_s;
    const QString decimals = u"السعر يجب أن يحتوي على رقمين عشريين فقط"_s;
    const QString tooLarge = u"السعر كبير جداً"_s;
    // The highest price allowed is 999999999. Exponents count by their value: 1.5e2 is 150 and
    // passes, while 1e-7 is refused for its decimals though it shows no point. 1e400 does not fit
    // a double and is reported as too large, like Infinity.
    check(InputValidationService::validatePrice, {
        {u" 1500 "_s, 1500.0, {}},
        {u"12.50"_s, 12.5, {}},
        {u"10"_s, 10.0, {}},
        {u"0"_s, 0.0, {}},
        {u"0.1"_s, 0.1, {}},
        {u"999999999"_s, 999999999.0, {}},
        {u"1.5e2"_s, 150.0, {}},
        {u"12.345"_s, {}, decimals},
        {u"1.005"_s, {}, decimals},
        {u"0.001"_s, {}, decimals},
        {u"1e-7"_s, {}, decimals},
        {u"-1"_s, {}, u"السعر لا يمكن أن يكون سالباً"_s},
        {u"1000000000"_s, {}, tooLarge},
        {u"Infinity"_s, {}, tooLarge},
        {u"1e400"_s, {}, tooLarge},
        {u"NaN"_s, {}, notNumber},  // compares neither below 0 nor above the bound
        {u"سعر"_s, {}, notNumber},
        {u"12,5"_s, {}, notNumber},
        {u"  "_s, {}, u"يجب إدخال السعر"_s},
    });
}

TEST(InputValidationTest, Quantity)
{
    const QString notInteger = u"الكمية يجب أن تكون رقماً صحيحاً"_s;
    // 1000000 is a readable integer above the bound, so it is too large; the twenty-digit number
    // does not fit 64 bits, so it fails as a number instead. 2.0 is refused although its value is
    // whole.
    check(InputValidationService::validateQuantity, {
        {u"999999"_s, qint64(999999), {}},
        {u" +5 "_s, qint64(5), {}},
        {u"0"_s, qint64(0), {}},
        {u"1000000"_s, {}, u"الكمية كبيرة جداً"_s},
        {u"2.5"_s, {}, notInteger},
        {u"2.0"_s, {}, notInteger},
        {u"99999999999999999999"_s, {}, notInteger},
        {u"-3"_s, {}, u"الكمية لا يمكن أن تكون سالبة"_s},
        {u""_s, {}, u"يجب إدخال الكمية"_s},
    });
}

TEST(InputValidationTest, ProductAndShopNames)
{
    // Length limits are inclusive: 100 letters pass and 101 fail, and for shop names below the
    // same holds at 50 and 51.
    check(InputValidationService::validateProductName, {
        {u"  شاي  "_s, u"شاي"_s, {}},
        {QString(100, u'ش'), QString(100, u'ش'), {}},
        {u"ش"_s, {}, u"اسم المنتج قصير جداً"_s},
        {QString(101, u'ش'), {}, u"اسم المنتج طويل جداً (أقصى حد 100 حرف)"_s},
        {u"شاي $5"_s, {}, u"اسم المنتج يحتوي على أحرف غير مسموحة"_s},
        {u"<b>شاي</b>"_s, {}, u"اسم المنتج يحتوي على أحرف غير مسموحة"_s},
        {u""_s, {}, u"يجب إدخال اسم المنتج"_s},
    });
    check(InputValidationService::validateShopName, {
        {QString(50, u'م'), QString(50, u'م'), {}},
        {QString(51, u'م'), {}, u"اسم المتجر طويل جداً (أقصى حد 50 حرف)"_s},
        {u"م"_s, {}, u"اسم المتجر قصير جداً"_s},
        {u"متجر \"النور\""_s, {}, u"اسم المتجر يحتوي على أحرف غير مسموحة"_s},
        {u" "_s, {}, u"يجب إدخال اسم المتجر"_s},
    });
}

TEST(InputValidationTest, FreeText)
{
    // Binds the field's label, which the messages are built around, and leaves the one-argument
    // form that check() calls.
    const auto address = [](QStringView text) { return InputValidationService::validateText(text, u"العنوان"); };
    check(address, {
        {u""_s, {}, u"يجب إدخال العنوان"_s},
        {u" بغداد - الكرادة "_s, u"بغداد - الكرادة"_s, {}},
        {QString(255, u'a'), QString(255, u'a'), {}},
        {QString(256, u'a'), {}, u"العنوان طويل جداً"_s},
        {u"C:\\path"_s, {}, u"العنوان يحتوي على أحرف غير مسموحة"_s},
    });
}

TEST(InputValidationTest, Email)
{
    const QString format = u"تنسيق البريد الإلكتروني غير صحيح"_s;
    // An email is optional: blank input is valid and gives an empty string, not an invalid
    // QVariant. The long address has 250 + 6 = 256 characters.
    check(InputValidationService::validateEmail, {
        {u""_s, QString(), {}},
        {u" Ali.Hassan@Example.COM "_s, u"ali.hassan@example.com"_s, {}},
        {u"ali@example"_s, {}, format},
        {u"ali@example.c"_s, {}, format},
        {u"ali example@x.com"_s, {}, format},
        {QString(250, u'a') + u"@x.com"_s, {}, u"البريد الإلكتروني طويل جداً"_s},
    });
}

TEST(InputValidationTest, PhoneNumber)
{
    // Also optional. Spaces, the plus sign and a local leading zero are dropped, so 0770 123 4567
    // becomes 7701234567. Five digits are too few and sixteen too many.
    check(InputValidationService::validatePhoneNumber, {
        {u""_s, QString(), {}},
        {u"0770 123 4567"_s, u"7701234567"_s, {}},
        {u"٠٧٧٠١٢٣٤٥٦٧"_s, u"7701234567"_s, {}},
        {u"+44 20 7946 0958"_s, u"442079460958"_s, {}},
        {u"12345"_s, {}, u"رقم الهاتف غير صحيح"_s},
        {u"+٤٤ ٢٠ ٧٩٤٦ ٠٩٥٨"_s, {}, u"رقم الهاتف غير صحيح"_s},  // foreign, Arabic-Indic digits
        {u"1234567890123456"_s, {}, u"رقم الهاتف غير صحيح"_s},
    });
}
