/*
 * Reads a payment's method as lower-case text and sorts it by English and Arabic keywords. The
 * tests compare case-sensitively, so they expect text in the form `extractMethod` returns. They
 * are separate questions: apart from credit, which yields to card, one text may satisfy several.
 */
#include "shared/utils/payment_method_matcher.h"

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
bool matches(QStringView method, std::initializer_list<QStringView> equalTo,
             std::initializer_list<QStringView> containing)
{
    for (const QStringView word : equalTo) {
        if (method == word)
            return true;
    }
    for (const QStringView word : containing) {
        if (method.contains(word))
            return true;
    }
    return false;
}
} // namespace

QString PaymentMethodMatcher::extractMethod(const QVariantMap &payment)
{
    // The order of the keys is their priority: the first one with a non-null value wins, even if
    // its text is empty.
    for (const QString &key : {u"method"_s, u"type"_s, u"paymentMethod"_s, u"payment_method"_s, u"paymentType"_s}) {
        const QVariant value = payment.value(key);
        if (value.isValid() && !value.isNull())
            return value.toString().toLower().trimmed();
    }
    return {};
}

bool PaymentMethodMatcher::isCash(QStringView method)
{
    return matches(method, {u"cash", u"نقد", u"نقدي", u"نقدا"}, {u"cash", u"نقد"});
}

bool PaymentMethodMatcher::isCard(QStringView method)
{
    return matches(method, {u"card", u"كارد", u"بطاقة", u"بطاقة ائتمان", u"بطاقة مصرفية"},
                   {u"card", u"كارد", u"بطاقة"});
}

// A text such as "credit card" contains keywords of both groups and counts as a card.
bool PaymentMethodMatcher::isCredit(QStringView method)
{
    // Booking a card payment as client debt would charge the client twice.
    if (isCard(method))
        return false;
    // "اجل" is matched only as the whole text, because it also occurs inside words such as "عاجل".
    return matches(method, {u"credit", u"دين", u"debt", u"آجل", u"اجل", u"دائن"},
                   {u"credit", u"debt", u"دين", u"آجل"});
}

bool PaymentMethodMatcher::isQr(QStringView method)
{
    return matches(method, {u"qr", u"تحويل"}, {u"qr", u"تحويل"});
}

} // namespace norvale
