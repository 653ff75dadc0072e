#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// The kinds of money that cross the drawer, stored by their bare names. Which session total a
// kind feeds, if any, is CashDrawerSession::runningTotalOf.
enum class CashMovementType {
    initial,
    salePayment,
    cardSalePayment,
    clientPayment,
    installmentPayment,
    refundPayment,
    refundToCard,
    expensePayment,
    purchasePayment,
    salaryPayment,
    ownerWithdrawal,
    ownerDeposit,
    cashIn,
    cashOut,
    bankDeposit,
    bankWithdrawal,
    other,
};

QString cashMovementTypeToString(CashMovementType type);
// The value whose name equals the text exactly (letter case counts); anything else is `other`.
CashMovementType cashMovementTypeFromString(QStringView text);

// One entry of a drawer session's journal: local box "cash_movements" under the bare id, and the
// cloud's shops/{shopId}/cashDrawerSessions/{sessionId}/cashMovements/{id}. Amounts carry the sign
// the caller gave them; the type, never the sign, says whether money went in or out.
// A movement is written once: it has no value equality.
struct CashMovement {
    std::optional<QString> id;
    QString shopId;
    QString sessionId;
    QString employeeId;  // a user id, or a fixed word of the caller ("system", "online_order")
    CashMovementType type = CashMovementType::other;
    double amountIqd = 0;
    double amountUsd = 0;
    // The movement's whole value in dinars (dollars converted at the payment's rate), for reports.
    double amountInPrimaryCurrency = 0;
    std::optional<QString> reason;
    std::optional<QString> relatedDocumentId;
    Timestamp createdAt;

    // The named constructor's arguments: the four optional ones may be left out.
    struct Args {
        std::optional<QString> id;
        QString shopId;
        QString sessionId;
        QString employeeId;
        CashMovementType type = CashMovementType::other;
        double amountIqd = 0;
        double amountUsd = 0;
        std::optional<double> amountInPrimaryCurrency;  // none: amountIqd
        std::optional<QString> reason;
        std::optional<QString> relatedDocumentId;
        std::optional<Timestamp> createdAt;  // none: the clock's now
    };
    static CashMovement create(const Args &args, const Clock &clock = Clock::system());

    // The local map, without the id; "createdAt" as integer milliseconds.
    QVariantMap toMap() const;
    // Reads a local map; the id is `id`, else the map's "id", else none. Missing or null values
    // read as 0, "" or none; a value of the wrong kind (text for a number, a number for a text, a
    // "type" that is not text) throws FormatError. An unreadable "createdAt" reads as the clock's
    // now.
    static CashMovement fromMap(const QVariantMap &map, const std::optional<QString> &id = std::nullopt,
                                const Clock &clock = Clock::system());
    // The document's data under the document's id; a document without data throws FormatError.
    static CashMovement fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());
    // The same movement under another id.
    CashMovement copyWith(const std::optional<QString> &newId) const;

    // amountInPrimaryCurrency with the sign its type gives it: positive for money that came in,
    // negative for money that went out, whatever sign the caller stored. `other` keeps its own.
    double signedAmountInPrimaryCurrency() const;

    // The movement date reader: a Timestamp or date-time as it is, integer milliseconds, ISO-8601
    // text, or a map holding both "_seconds" and "_nanoseconds" as integers; none otherwise.
    static std::optional<Timestamp> _dateTimeFromMap(const QVariant &value);
};

} // namespace norvale
