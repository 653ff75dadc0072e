/*
 * Converts the loyalty settings between a cloud document's map and a LoyaltyProgram, and applies
 * their rules for earning points and choosing a tier. Reading starts at the document overload,
 * which hands its id and data to the map overload; there the keys go through the loyalty_fields
 * readers, and a missing one takes its fallback. Both calculations use just the fields held in
 * memory and change nothing.
 */
#include "features/loyalty/domain/loyalty_program.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"
#include "features/loyalty/domain/loyalty_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Gives a null for an empty time, so the key is still written, and timestamp() reads that null
// back as empty.
QVariant timestampOrNull(const std::optional<Timestamp> &t)
{
    return t ? QVariant::fromValue(*t) : QVariant::fromValue(nullptr);
}

} // namespace

QVariantMap LoyaltyProgram::toFirestore() const
{
    QVariantList tierMaps;
    for (const LoyaltyTier &tier : tiers)
        tierMaps.append(tier.toMap());
    return {{u"shopId"_s, shopId},
            {u"name"_s, name},
            {u"isActive"_s, isActive},
            {u"pointsPerDinar"_s, pointsPerDinar},
            {u"dinarPerPoint"_s, dinarPerPoint},
            {u"minPointsToRedeem"_s, minPointsToRedeem},
            {u"maxPointsPerTransaction"_s,
             maxPointsPerTransaction ? QVariant(*maxPointsPerTransaction) : QVariant::fromValue(nullptr)},
            {u"tiers"_s, tierMaps},
            {u"createdAt"_s, QVariant::fromValue(createdAt)},
            {u"updatedAt"_s, timestampOrNull(updatedAt)}};
}

LoyaltyProgram LoyaltyProgram::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    // data() is dereferenced below, so a document that does not exist has to stop here.
    if (!document.exists())
        throw FormatError(u"loyalty program: the document holds no data"_s);
    return fromFirestore(document.id(), *document.data(), clock);
}

LoyaltyProgram LoyaltyProgram::fromFirestore(const QString &id, const QVariantMap &data, const Clock &clock)
{
    using namespace loyalty_fields;
    constexpr QStringView kind = u"loyalty program";
    LoyaltyProgram program;
    program.id = id;
    program.shopId = text(data, u"shopId"_s, kind).value_or(QString());
    program.name = text(data, u"name"_s, kind).value_or(kDefaultName);
    program.isActive = flag(data, u"isActive"_s, kind).value_or(true);
    program.pointsPerDinar = number(data, u"pointsPerDinar"_s, kind).value_or(kDefaultPointsPerDinar);
    program.dinarPerPoint = number(data, u"dinarPerPoint"_s, kind).value_or(kDefaultDinarPerPoint);
    program.minPointsToRedeem = integer(data, u"minPointsToRedeem"_s, kind).value_or(kDefaultMinPointsToRedeem);
    program.maxPointsPerTransaction = integer(data, u"maxPointsPerTransaction"_s, kind);
    for (const QVariant &element : list(data, u"tiers"_s, kind).value_or(QVariantList())) {
        // One bad element throws and fails the whole programme; no tier is skipped.
        if (element.typeId() != QMetaType::QVariantMap && element.typeId() != QMetaType::QVariantHash)
            throw FormatError(u"loyalty program: every tier must be a map"_s);
        program.tiers.append(LoyaltyTier::fromMap(element.toMap()));
    }
    program.createdAt = timestamp(data, u"createdAt"_s, kind).value_or(clock.now());
    program.updatedAt = timestamp(data, u"updatedAt"_s, kind);
    return program;
}

// Works on a sorted copy, highest threshold first, so the first tier reached is the answer and
// `tiers` keeps its stored order. With thresholds 0, 500 and 1000, 700 points pass over 1000 and
// return the 500 tier.
std::optional<LoyaltyTier> LoyaltyProgram::getTierForPoints(int points) const
{
    QList<LoyaltyTier> sorted = tiers;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const LoyaltyTier &a, const LoyaltyTier &b) { return a.minPoints > b.minPoints; });
    for (const LoyaltyTier &tier : std::as_const(sorted)) {
        if (tier.minPoints <= points)
            return tier;
    }
    return std::nullopt;
}

int LoyaltyProgram::pointsForSale(double totalIqd) const
{
    // At the default rate, 12,500 dinars give 12500 / 1000 x 1 = 12.5, floored below to 12.
    const double earned = totalIqd / kDinarsPerRateUnit * pointsPerDinar;
    if (!std::isfinite(earned) || earned <= 0)
        return 0;
    // A product of decimals may land a hair below a whole number (2.9999999999999996 for 3).
    const double floored = std::floor(earned + 1e-9);
    // Capped before the cast, since converting a double beyond int's range is undefined in C++.
    return floored >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(floored);
}

} // namespace norvale
