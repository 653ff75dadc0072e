/*
 * Maps payment methods to their stored text, label and emoji through one table, which is searched
 * by member for output and by text for input. Neither search fails: what has no row becomes cash
 * on delivery.
 */
#include "features/online_store/domain/payment_method.h"

namespace norvale {

namespace {

struct MethodRow {
    PaymentMethod method;
    const char16_t *value;
    const char16_t *label;
    const char16_t *emoji;
};

// Keep cash on delivery first, because rowOf falls back to that row. The second column is matched
// against stored orders, so a changed text no longer finds them.
constexpr MethodRow kMethods[] = {
    {PaymentMethod::cashOnDelivery, u"cash_on_delivery", u"الدفع عند الاستلام", u"💵"},
    {PaymentMethod::online, u"online", u"الدفع الإلكتروني", u"💳"},
    {PaymentMethod::bankTransfer, u"bank_transfer", u"تحويل بنكي", u"🏦"},
};

const MethodRow &rowOf(PaymentMethod method)
{
    for (const MethodRow &row : kMethods) {
        if (row.method == method)
            return row;
    }
    return kMethods[0];
}

} // namespace

QString paymentMethodValue(PaymentMethod method)
{
    return QString::fromUtf16(rowOf(method).value);
}

QString paymentMethodLabel(PaymentMethod method)
{
    return QString::fromUtf16(rowOf(method).label);
}

QString paymentMethodEmoji(PaymentMethod method)
{
    return QString::fromUtf16(rowOf(method).emoji);
}

PaymentMethod paymentMethodFromValue(QStringView text)
{
    for (const MethodRow &row : kMethods) {
        // Compares exactly: "Online" does not match "online" and ends at the fallback below.
        if (text == QStringView(row.value))
            return row.method;
    }
    return PaymentMethod::cashOnDelivery;
}

} // namespace norvale
