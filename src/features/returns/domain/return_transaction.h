#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "features/pos/domain/cart_item.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace norvale {

class DocumentSnapshot;

// How a return's money goes back, with the text stored for each.
enum class RefundMethod { cash, storeCredit, card, other };
QString refundMethodToString(RefundMethod method);
// "cash", "store_credit" and "card" read as themselves; anything else, none included, is `other`.
RefundMethod refundMethodFromString(const QVariant &stored);

// A customer's return of goods from a past sale. Local box "returns" under "<shopId>_<id>", cloud
// document shops/{shopId}/returns/{id}. The reports read it too (the employee sales report reads
// who processed it, its refund and its time), so every key is written and read as listed here.
struct ReturnTransaction {
    static inline const QString kSettlementDebt = QStringLiteral("debt");
    static inline const QString kSettlementCash = QStringLiteral("cash");
    static inline const QString kSettlementNone = QStringLiteral("none");
    // Keys beside the sixteen: how the refund was split between the client's debt and the drawer.
    // Readers that don't know them pass them by.
    static inline const QString kRefundToDebtKey = QStringLiteral("refundToDebtInPrimaryCurrency");
    static inline const QString kRefundInCashKey = QStringLiteral("refundInCashInPrimaryCurrency");
    static inline const QString kInvalidPrefix = QStringLiteral("معاملة إرجاع غير صالحة: ");

    std::optional<QString> id;
    QString shopId;
    QString originalSaleId;
    // One copy of each returned sale line, its quantity the quantity returned, in the line's unit.
    QList<CartItem> returnedItems;
    std::optional<QString> reason;
    // The dinar refund: the amount settled.
    double refundAmountInPrimaryCurrency = 0;
    // The same refund in the sale's currency.
    double originalRefundAmount = 0;
    QString transactionCurrencyOfRefund = QStringLiteral("IQD");
    std::optional<QVariantMap> exchangeRateUsedForRefund;  // key "usdToIqdRate"
    RefundMethod refundMethod = RefundMethod::cash;
    QString processedByEmployeeId;
    std::optional<QString> cashDrawerSessionId;
    Timestamp createdAt;
    std::optional<QString> notes;
    std::optional<QString> refundSettlement;
    std::optional<double> refundedCogsInPrimaryCurrency;
    // The two parts of the refund; none on returns stored before the split was kept.
    std::optional<double> refundToDebtInPrimaryCurrency;
    std::optional<double> refundInCashInPrimaryCurrency;

    struct ControllerArgs {
        std::optional<QString> cashDrawerSessionId;
        QDateTime createdAt;
        std::optional<QVariantMap> exchangeRateUsedForRefund;
        std::optional<QString> notes;
        QString originalSaleId;
        double originalRefundAmount = 0;
        double refundAmountInPrimaryCurrency = 0;
        QString processedByEmployeeId;
        std::optional<QString> refundSettlement;
        QList<CartItem> returnedItems;
        QString shopId;
        QString transactionCurrencyOfRefund = QStringLiteral("IQD");
    };
    // The controller's record: `createdAt` in UTC to the microsecond, refund method cash, no id,
    // reason or refunded cost.
    static ReturnTransaction forController(const ControllerArgs &args);

    struct Changes {
        std::optional<QString> id;
        std::optional<double> refundedCogsInPrimaryCurrency;
    };
    ReturnTransaction copyWith(const Changes &changes) const;

    // The sixteen keys in order, nulls written, then the two parts of the refund (null when not
    // known); "createdAt" as the timestamp itself.
    QVariantMap toMap() const;
    // The local form without "id", with "status" "completed", "inventoryUpdated" true,
    // "timestamp" the server's time of the write and "createdBy" the processing employee.
    QVariantMap toFirestore() const;
    // Reads both forms and the older ones: "refundAmountIqd" and "refundAmountUsd" stand in for
    // the two amounts and give the currency; lines are read one by one and a bad one dropped; a
    // missing or unreadable "createdAt" reads as the clock's now. A value of the wrong kind under
    // any other key throws FormatError.
    static ReturnTransaction fromMap(const QVariantMap &map, const Clock &clock = Clock::system());
    // The document's data through fromMap with the document id; a document without data is a
    // FormatError.
    static ReturnTransaction fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());

    // The first rule broken, in order: required ids; a session for a refund with a cash part;
    // at least one line; positive quantities; for a dollar refund a rate and the dinar refund
    // equal to the dollar one at that rate (within 0.01). Valid: (true, none).
    std::pair<bool, std::optional<QString>> validate() const;

    // The part of the refund paid from the drawer: the stored cash part, else (an older return)
    // all of it unless it was settled against the debt.
    double cashPart() const;
    // The part taken off the client's debt: the stored debt part, else (an older return) all of it
    // when it was settled against the debt.
    double debtPart() const;

    // The cart's identity of a sale line (product, variant, tier, currency): the returns of a line
    // are counted under it.
    static QString lineKey(const CartItem &line);

    friend bool operator==(const ReturnTransaction &a, const ReturnTransaction &b) { return a.toMap() == b.toMap(); }
};

} // namespace norvale
