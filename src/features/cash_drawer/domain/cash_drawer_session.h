#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "features/cash_drawer/domain/cash_movement.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

enum class CashDrawerStatus { open, closed };

QString cashDrawerStatusToString(CashDrawerStatus status);  // "open", "closed"

// One shift of the drawer, from the counted opening float to the counted closing cash: the
// cloud's shops/{shopId}/cashDrawerSessions/{id} and the local box "cash_drawer_sessions". Seven
// fields are stored under other keys: openedAt "startedAt", the opening balances "openingCashIqd"
// and "openingCashUsd", the deposits and withdrawals "totalManualCashIn..." and
// "totalManualCashOut...".
//
// A value: copy-and-assign is its copy (setting an optional field to none clears it), == compares
// all 31 fields.
struct CashDrawerSession {
    std::optional<QString> id;
    QString shopId;
    QString openedByUserId;
    std::optional<QString> closedByUserId;
    Timestamp openedAt;
    std::optional<Timestamp> endedAt;
    double openingBalanceIqd = 0;
    double openingBalanceUsd = 0;
    std::optional<double> closingCashIqd;
    std::optional<double> closingCashUsd;
    std::optional<double> expectedCashIqd;
    std::optional<double> expectedCashUsd;
    std::optional<double> differenceIqd;
    std::optional<double> differenceUsd;
    CashDrawerStatus status = CashDrawerStatus::open;
    // The running totals, one pair per kind of cash flow; each recorded movement raises one pair.
    double totalSalesCashIqd = 0;
    double totalSalesCashUsd = 0;
    double totalRefundsIqd = 0;
    double totalRefundsUsd = 0;
    double totalDepositsIqd = 0;
    double totalDepositsUsd = 0;
    double totalWithdrawalsIqd = 0;
    double totalWithdrawalsUsd = 0;
    double totalExpensesIqd = 0;
    double totalExpensesUsd = 0;
    double totalSalariesIqd = 0;
    double totalSalariesUsd = 0;
    double totalPurchasePaymentsIqd = 0;
    double totalPurchasePaymentsUsd = 0;
    double totalClientPaymentsIqd = 0;
    double totalClientPaymentsUsd = 0;

    bool isOpen() const { return status == CashDrawerStatus::open; }

    // The cash the drawer should hold by its opening float and running totals, in each currency.
    double expectedIqd() const;
    double expectedUsd() const;
    // Sets the expected cash to expectedIqd/expectedUsd and the difference to the counted cash
    // minus it (none where nothing was counted).
    void settleClosingFigures();

    // The 31 stored keys in field order; the two times as timestamps, an absent one as null.
    QVariantMap toJson() const;
    // toJson without the sixteen running totals: the form of a whole-session write. The totals
    // reach the cloud only as increments, so such a write can't undo a movement recorded
    // meanwhile on another machine.
    QVariantMap toJsonWithoutRunningTotals() const;
    // Throws FormatError without "shopId", "openedByUserId" or "startedAt", and for a status other
    // than "open" and "closed" (none reads open). A closed session's expected cash and difference
    // follow from its totals as read (settleClosingFigures), whatever figures are stored: the totals
    // sum every till's increments, while the stored figures are those of the closing till's copy,
    // which misses the movements another till recorded offline or sent after it read. A "startedAt"
    // that can't be read, or the marker of a server time still to come, reads as the clock's now; an
    // unreadable "endedAt" as none. Balances and totals read numbers and numeric text, anything else
    // as 0; the closing figures read the same but as none.
    static CashDrawerSession fromJson(const QVariantMap &map, const Clock &clock = Clock::system());
    // fromJson of the document's data under the document's id; "Missing data for session <id>"
    // when it has none.
    static CashDrawerSession fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());

    // "CashDrawerSession(id: s1, shopId: ..., totalClientPaymentsUsd: 0)", every field in order.
    QString toString() const;

    // The pair of totals a movement type feeds, with the stored keys that are also the keys of
    // its cloud increments; none for the types that pass no cash through the drawer.
    struct RunningTotal {
        double CashDrawerSession::*iqd;
        double CashDrawerSession::*usd;
        QString iqdKey;
        QString usdKey;
    };
    static std::optional<RunningTotal> runningTotalOf(CashMovementType type);
    static const QStringList &runningTotalKeys();

    friend bool operator==(const CashDrawerSession &, const CashDrawerSession &) = default;
};

size_t qHash(const CashDrawerSession &session, size_t seed = 0) noexcept;

} // namespace norvale
