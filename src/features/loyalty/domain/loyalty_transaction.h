#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// The append-only log of point changes: shops/{shopId}/loyalty_transactions/{id}. Read back only
// to find a sale's award when a void takes it back. The documents carry the queue's server-time
// marker for `createdAt`.
namespace loyalty_transaction {

inline const QString kCollection = QStringLiteral("loyalty_transactions");
inline const QString kEarned = QStringLiteral("earned");
inline const QString kRedeemed = QStringLiteral("redeemed");
inline const QString kVoided = QStringLiteral("voided");
inline const QString kRedemptionVoided = QStringLiteral("redemption_voided");
inline const QString kEarnedDescription = QStringLiteral("نقاط مكتسبة من فاتورة");
inline const QString kVoidedDescription = QStringLiteral("نقاط مسترجعة من فاتورة ملغاة");
inline const QString kRedemptionVoidedDescription = QStringLiteral("نقاط مُعادة للعميل من فاتورة ملغاة");

// "استبدال 100 نقطة بقيمة 10000.0 د.ع": the points whole, the value in its shortest decimal form
// with at least one decimal.
QString redeemedDescription(int points, double value);

// The document of an award: `points` positive, the sale's id (null when none).
QVariantMap earned(const QString &accountId, const QString &shopId, int points, const std::optional<QString> &saleId);
// The document of a redemption: the points as a negative number, no sale id.
QVariantMap redeemed(const QString &accountId, const QString &shopId, int points, double value);
// The document of an award taken back with its voided sale: the points as a negative number.
QVariantMap voided(const QString &accountId, const QString &shopId, int points, const QString &saleId);
// The document of a redemption given back with its voided sale: the points as a positive number.
QVariantMap redemptionVoided(const QString &accountId, const QString &shopId, int points, const QString &saleId);

} // namespace loyalty_transaction

} // namespace norvale
