/*
 * Builds the documents for the log of point changes, one function for each kind of change, plus
 * the text that describes a redemption. `points` is expected as a positive count and the function
 * sets the sign: plus for points the account gains, minus for those it loses. Nothing is stored
 * here; the returned map is for the caller to write.
 */
#include "features/loyalty/domain/loyalty_transaction.h"

#include "shared/utils/number_text.h"

using namespace Qt::StringLiterals;

namespace norvale::loyalty_transaction {

namespace {

// A marker map in place of a time, so the device's clock plays no part in `createdAt`.
QVariantMap serverTime()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

} // namespace

QString redeemedDescription(int points, double value)
{
    return u"استبدال "_s + QString::number(points) + u" نقطة بقيمة "_s + number_text::shortest(value) + u" د.ع"_s;
}

QVariantMap earned(const QString &accountId, const QString &shopId, int points, const std::optional<QString> &saleId)
{
    return {{u"accountId"_s, accountId},
            {u"shopId"_s, shopId},
            {u"type"_s, kEarned},
            {u"points"_s, points},
            {u"saleId"_s, saleId ? QVariant(*saleId) : QVariant::fromValue(nullptr)},
            {u"description"_s, kEarnedDescription},
            {u"createdAt"_s, serverTime()}};
}

// A redemption of 100 is logged as -100; `value` appears just in the description, not as a field
// of its own.
QVariantMap redeemed(const QString &accountId, const QString &shopId, int points, double value)
{
    return {{u"accountId"_s, accountId},
            {u"shopId"_s, shopId},
            {u"type"_s, kRedeemed},
            {u"points"_s, -points},
            {u"saleId"_s, QVariant::fromValue(nullptr)},
            {u"description"_s, redeemedDescription(points, value)},
            {u"createdAt"_s, serverTime()}};
}

QVariantMap voided(const QString &accountId, const QString &shopId, int points, const QString &saleId)
{
    return {{u"accountId"_s, accountId},
            {u"shopId"_s, shopId},
            {u"type"_s, kVoided},
            {u"points"_s, -points},
            {u"saleId"_s, saleId},
            {u"description"_s, kVoidedDescription},
            {u"createdAt"_s, serverTime()}};
}

// The sign opposes redeemed(): 100 points logged there as -100 return here as 100, and the two
// entries add up to zero.
QVariantMap redemptionVoided(const QString &accountId, const QString &shopId, int points, const QString &saleId)
{
    return {{u"accountId"_s, accountId},
            {u"shopId"_s, shopId},
            {u"type"_s, kRedemptionVoided},
            {u"points"_s, points},
            {u"saleId"_s, saleId},
            {u"description"_s, kRedemptionVoidedDescription},
            {u"createdAt"_s, serverTime()}};
}

} // namespace norvale::loyalty_transaction
