#pragma once

#include <QString>
#include <QStringView>
#include <QVariantMap>

namespace norvale {

// Payment methods of old records are free text in Arabic or English; this tells the classes
// apart. Words are expected lower-cased and trimmed, as extractMethod gives them.
class PaymentMethodMatcher {
public:
    // The first non-null of "method", "type", "paymentMethod", "payment_method", "paymentType",
    // lower-cased and trimmed; "" when none is there.
    static QString extractMethod(const QVariantMap &payment);

    static bool isCash(QStringView method);
    static bool isCard(QStringView method);
    // Client credit (debt). A card word is never credit, so "credit card" is a card payment
    // whatever order a caller asks in.
    static bool isCredit(QStringView method);
    static bool isQr(QStringView method);
};

} // namespace norvale
