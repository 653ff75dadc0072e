#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace norvale {

struct OnlineOrder;
struct Sale;

// A sale's money divided by how it was paid, in dinars: the one split every report that shows
// money by payment method takes, so "نقد" is one amount on every screen of a day.
//
// The total divides into a credit part (the due amount held between 0 and the total) and a paid
// part (the rest). The paid part is shared among the payment entries in proportion to their
// amounts, so change handed back from a tendered note never counts as takings.
struct PaymentSplit {
    static inline const QString kCash = QStringLiteral("cash");
    static inline const QString kCard = QStringLiteral("card");
    static inline const QString kTransfer = QStringLiteral("transfer");
    static inline const QString kCredit = QStringLiteral("credit");

    // One kind's part: one of the four kinds above, or a method no kind knows under its own text.
    struct Part {
        QString kind;
        double amount = 0;
        // The entries that took a share (the credit part and a sale without entries count one).
        int entries = 0;

        friend bool operator==(const Part &, const Part &) = default;
    };

    // In the order their kinds were first met; the credit part last.
    QList<Part> parts;

    double amountOf(QStringView kind) const;
    int entriesOf(QStringView kind) const;
    double cash() const { return amountOf(kCash); }
    double card() const { return amountOf(kCard); }
    double transfer() const { return amountOf(kTransfer); }
    double credit() const { return amountOf(kCredit); }
    // The parts other than credit.
    double paid() const;

    // The kind of a method text as PaymentMethodMatcher::extractMethod gives it (lower-cased,
    // trimmed): cash, card, transfer, credit, or the text itself.
    static QString kindOf(const QString &method);

    friend bool operator==(const PaymentSplit &, const PaymentSplit &) = default;
};

// The sale's split. An entry whose method is not text or whose amount is not a number takes no
// share and is logged: one malformed old record never blanks a report.
PaymentSplit paymentSplitOf(const Sale &sale);
// A delivered order's total, in dinars at its stored rate (else `rate`), paid whole: cash for cash
// on delivery, transfer otherwise.
PaymentSplit paymentSplitOf(const OnlineOrder &order, double rate);

} // namespace norvale
