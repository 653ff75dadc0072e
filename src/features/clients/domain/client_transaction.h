#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace norvale {

// One line of a client's statement: an event that raised or lowered the client's debt, with the
// running balance after it over the client's whole history.
struct ClientTransaction {
    static inline const QString kSale = QStringLiteral("sale");
    static inline const QString kPayment = QStringLiteral("payment");
    static inline const QString kOpeningBalance = QStringLiteral("opening_balance");
    // Not an event: the statement's note that a part of the history could not be read, so the
    // balances lack it. It carries no amount and no balance.
    static inline const QString kUnread = QStringLiteral("unread");

    QString type;       // kSale, kPayment, kOpeningBalance or kUnread
    QDateTime date;     // the event's instant, on Iraq's clock
    double amount = 0;  // the debt's change in dinars: positive raises it
    QString description;
    double balance = 0;  // the debt after this row
    std::optional<QString> referenceId;  // the sale, the payment or the client

    friend bool operator==(const ClientTransaction &, const ClientTransaction &) = default;
};

} // namespace norvale
