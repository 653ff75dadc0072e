#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// The terms of an installment sale, as the checkout asked for them.
struct PaymentInstallmentConfig {
    int numberOfInstallments = 0;
    int dayOfMonth = 1;
    double installmentAmount = 0;

    QVariantMap toMap() const;
    // Numbers of any kind (whole ones truncated); what is missing or no number reads 0 (the day 1).
    static PaymentInstallmentConfig fromMap(const QVariantMap &map);

    friend bool operator==(const PaymentInstallmentConfig &, const PaymentInstallmentConfig &) = default;
};

// One payment entry of a sale: how much of it was paid which way. The checkout writes the kind
// under "type" ("cash", "card", "qr", "credit", "installment"); invoices made from online orders
// write it under "method". Completion builds entries here and the reports read them here.
struct PaymentEntry {
    QString kind;
    double amount = 0;
    // Absent on an installment entry, whose amount is the down payment.
    std::optional<double> amountInPrimaryCurrency;
    QString currency = QStringLiteral("IQD");
    // The last four digits only: a card number is never kept whole.
    std::optional<QString> cardNumber;
    std::optional<QString> reference;
    std::optional<PaymentInstallmentConfig> installmentConfig;
    // The kind stands under "method" (online-order invoices) instead of "type".
    bool kindIsMethod = false;

    static PaymentEntry cash(double amount, QString currency = QStringLiteral("IQD"));
    static PaymentEntry card(double amount, QString currency, QStringView cardNumber);
    static PaymentEntry qr(double amount, QString currency, QString reference);
    // The unpaid remainder, booked as the client's debt.
    static PaymentEntry credit(double amount);
    static PaymentEntry installment(double downPayment, PaymentInstallmentConfig config);
    static PaymentEntry online(QString method, double amount, QString currency);

    // The keys of its kind: "type" (or "method"), "amount", "amountInPrimaryCurrency" when set,
    // "currency", then "cardNumber", "reference" or "installmentConfig" when set.
    QVariantMap toMap() const;
    // The kind from "method", else "type" (empty when neither is text); amounts of any number
    // kind, 0 otherwise; a card number cut to its last four digits.
    static PaymentEntry fromMap(const QVariantMap &map);

    friend bool operator==(const PaymentEntry &, const PaymentEntry &) = default;
};

// The kind of a stored entry: its "method", else its "type"; none when neither is text.
std::optional<QString> paymentKindOf(const QVariantMap &entry);
// The last four digits of what was typed ("4111 1111 1111 1234" -> "1234"); fewer when it holds fewer.
QString lastFourDigits(QStringView cardNumber);
// The entry with its "cardNumber", when it has one, cut to the last four digits.
QVariantMap withMaskedCardNumber(QVariantMap entry);

} // namespace norvale
