/*
 * Converts a tier to and from the map stored in the programme's `tiers` list. Both directions
 * spell out the same five keys, so a renamed key must change in both. The fallbacks repeat the
 * struct's own defaults, and missing `benefits` stay unset rather than becoming an empty string.
 */
#include "features/loyalty/domain/loyalty_tier.h"

#include "features/loyalty/domain/loyalty_fields.h"

using namespace Qt::StringLiterals;

namespace norvale {

QVariantMap LoyaltyTier::toMap() const
{
    return {{u"name"_s, name},
            {u"minPoints"_s, minPoints},
            {u"multiplier"_s, multiplier},
            {u"discountPercent"_s, discountPercent},
            {u"benefits"_s, benefits ? QVariant(*benefits) : QVariant::fromValue(nullptr)}};
}

LoyaltyTier LoyaltyTier::fromMap(const QVariantMap &map)
{
    using namespace loyalty_fields;
    constexpr QStringView kind = u"loyalty tier";
    LoyaltyTier tier;
    tier.name = text(map, u"name"_s, kind).value_or(QString());
    tier.minPoints = integer(map, u"minPoints"_s, kind).value_or(0);
    tier.multiplier = number(map, u"multiplier"_s, kind).value_or(1);
    tier.discountPercent = number(map, u"discountPercent"_s, kind).value_or(0);
    tier.benefits = text(map, u"benefits"_s, kind);
    return tier;
}

} // namespace norvale
