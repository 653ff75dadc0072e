#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// One enrolled client's points: shops/{shopId}/loyalty_accounts/{accountId}, found by its
// `clientId`. The points change only by increments queued for the cloud; nothing here writes a
// balance.
struct LoyaltyAccount {
    static inline const QString kCollection = QStringLiteral("loyalty_accounts");

    QString accountId;
    // The enrolled client; empty when the document names none.
    QString clientId;
    QString clientName;
    std::optional<QString> clientPhone;
    int currentPoints = 0;
    int lifetimePoints = 0;
    int redeemedPoints = 0;
    Timestamp joinedAt;

    // The three point counts truncated toward zero. `shopId`, `currentTier` and `lastActivityAt`
    // are type-checked and not kept. An absent `joinedAt` is the clock's now.
    // Throws FormatError on a key of another type.
    static LoyaltyAccount fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());
    static LoyaltyAccount fromFirestore(const QString &accountId, const QVariantMap &data,
                                        const Clock &clock = Clock::system());
};

// Points a cart holds for redemption: checked against the account when reserved, and taken from
// it only in the commit of the sale that uses them as its fixed cart discount.
struct LoyaltyRedemption {
    QString accountId;
    QString clientId;
    int points = 0;
    double value = 0;  // points x the programme's dinar value of a point

    friend bool operator==(const LoyaltyRedemption &, const LoyaltyRedemption &) = default;
};

} // namespace norvale
