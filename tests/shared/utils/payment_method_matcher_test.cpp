/*
 * Checks how a payment method is read from a record and sorted into kinds. extractMethod takes the
 * word from one of several possible keys, trimmed and in lower case, and isCash, isCard, isCredit
 * and isQr then each judge a word on their own. The word tables are therefore written in lower
 * case.
 */
#include "shared/utils/payment_method_matcher.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

TEST(PaymentMethodMatcherTest, ExtractsTheFirstPresentKey)
{
    EXPECT_EQ(PaymentMethodMatcher::extractMethod({{u"type"_s, u"Cash "_s}}), u"cash"_s);
    // A key that is present but holds null is passed over, so the next key supplies the word.
    EXPECT_EQ(PaymentMethodMatcher::extractMethod(
                  {{u"method"_s, QVariant::fromValue(nullptr)}, {u"paymentMethod"_s, u"بطاقة"_s}}),
              u"بطاقة"_s);
    // With both keys filled, method wins over type.
    EXPECT_EQ(PaymentMethodMatcher::extractMethod({{u"method"_s, u"QR"_s}, {u"type"_s, u"cash"_s}}), u"qr"_s);
    EXPECT_EQ(PaymentMethodMatcher::extractMethod({{u"payment_method"_s, u" Credit"_s}}), u"credit"_s);
    // A value that is not text is converted, so the number 3 gives "3".
    EXPECT_EQ(PaymentMethodMatcher::extractMethod({{u"paymentType"_s, 3}}), u"3"_s);
    EXPECT_EQ(PaymentMethodMatcher::extractMethod({}), QString());
}

TEST(PaymentMethodMatcherTest, ClassifiesWords)
{
    struct Case {
        QString word;
        bool cash, card, credit, qr;
    };
    // Words are also recognized inside longer phrases, such as the Arabic for "cash payment". اجل
    // without the madda counts as credit when it stands alone, but not inside a longer word such
    // as عاجل, which means urgent.
    const Case cases[] = {
        {u"cash"_s, true, false, false, false},
        {u"نقد"_s, true, false, false, false},
        {u"نقدي"_s, true, false, false, false},
        {u"نقدا"_s, true, false, false, false},
        {u"دفع نقدي"_s, true, false, false, false},
        {u"card"_s, false, true, false, false},
        {u"كارد"_s, false, true, false, false},
        {u"بطاقة ائتمان"_s, false, true, false, false},
        {u"بطاقة مصرفية"_s, false, true, false, false},
        {u"visa card"_s, false, true, false, false},
        // A credit card is a card payment, never client debt.
        {u"credit card"_s, false, true, false, false},
        {u"credit_card"_s, false, true, false, false},
        {u"credit"_s, false, false, true, false},
        {u"دين"_s, false, false, true, false},
        {u"debt"_s, false, false, true, false},
        {u"آجل"_s, false, false, true, false},
        {u"اجل"_s, false, false, true, false},
        {u"دائن"_s, false, false, true, false},
        {u"بيع آجل"_s, false, false, true, false},
        {u"عاجل"_s, false, false, false, false},  // contains اجل without the madda: not credit
        {u"qr"_s, false, false, false, true},
        {u"تحويل"_s, false, false, false, true},
        {u"qr code"_s, false, false, false, true},
        {u"cash card"_s, true, true, false, false},  // classes may overlap; the caller orders
        {QString(), false, false, false, false},
        {u"cheque"_s, false, false, false, false},
    };
    for (const Case &c : cases) {
        // All four are asked for each word, so a word that starts to match a second kind fails
        // here too.
        EXPECT_EQ(PaymentMethodMatcher::isCash(c.word), c.cash) << c.word.toStdString();
        EXPECT_EQ(PaymentMethodMatcher::isCard(c.word), c.card) << c.word.toStdString();
        EXPECT_EQ(PaymentMethodMatcher::isCredit(c.word), c.credit) << c.word.toStdString();
        EXPECT_EQ(PaymentMethodMatcher::isQr(c.word), c.qr) << c.word.toStdString();
    }
}
