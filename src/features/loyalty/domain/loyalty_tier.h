#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// A membership tier of the programme. Only its name is used (for the member's tier); the
// multiplier, the discount and the benefits are stored and shown, and no award or redemption
// applies them. No screen writes tiers.
struct LoyaltyTier {
    QString name;
    int minPoints = 0;
    double multiplier = 1;
    double discountPercent = 0;
    std::optional<QString> benefits;

    // Keys in field order; `benefits` null when absent.
    QVariantMap toMap() const;
    // Type-checked like the programme's keys; throws FormatError on a key of another type.
    static LoyaltyTier fromMap(const QVariantMap &map);

    friend bool operator==(const LoyaltyTier &, const LoyaltyTier &) = default;
};

} // namespace norvale
