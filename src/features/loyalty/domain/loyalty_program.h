#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "features/loyalty/domain/loyalty_tier.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// The shop's loyalty settings: shops/{shopId}/settings/loyalty_program.
//
// The earning rate `pointsPerDinar` counts points per 1,000 dinars, as the settings label it
// ("نقاط لكل 1000 د.ع"): read as points per dinar it would let one sale, at the defaults, redeem
// for a hundred times its total. The stored key keeps its name.
struct LoyaltyProgram {
    static inline const QString kDocumentId = QStringLiteral("loyalty_program");
    static inline const QString kCollection = QStringLiteral("settings");
    static inline const QString kDefaultName = QStringLiteral("برنامج الولاء");
    static constexpr double kDefaultPointsPerDinar = 1;
    static constexpr double kDefaultDinarPerPoint = 100;
    static constexpr int kDefaultMinPointsToRedeem = 100;
    // The sale amount the earning rate is counted on.
    static constexpr double kDinarsPerRateUnit = 1000;

    QString id = kDocumentId;
    QString shopId;
    QString name = kDefaultName;
    bool isActive = true;
    double pointsPerDinar = kDefaultPointsPerDinar;
    double dinarPerPoint = kDefaultDinarPerPoint;
    int minPointsToRedeem = kDefaultMinPointsToRedeem;
    std::optional<int> maxPointsPerTransaction;
    QList<LoyaltyTier> tiers;
    Timestamp createdAt;
    std::optional<Timestamp> updatedAt;

    // The stored keys in order, `id` left out; the two dates as timestamps.
    QVariantMap toFirestore() const;
    // Every key type-checked (text, bool, any number, list of maps, timestamp); the two integer
    // fields truncated toward zero; an absent `createdAt` is the clock's now. Throws FormatError on
    // a key of another type.
    static LoyaltyProgram fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());
    static LoyaltyProgram fromFirestore(const QString &id, const QVariantMap &data, const Clock &clock = Clock::system());

    // The tier with the highest threshold that `points` reach; equal thresholds keep their stored
    // order. None when no tier is reached.
    std::optional<LoyaltyTier> getTierForPoints(int points) const;

    // The points a sale of `totalIqd` dinars earns: floor(total / 1000 x pointsPerDinar), never
    // below 0. The one rule of every award (the checkout's, the online orders' delivery).
    int pointsForSale(double totalIqd) const;
    // The dinar value of `points` redeemed.
    double valueOfPoints(int points) const { return points * dinarPerPoint; }
};

} // namespace norvale
