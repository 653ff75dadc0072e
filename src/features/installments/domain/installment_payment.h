#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// One installment received on a plan, in dinars. Stored locally in the box
// "installment_payments" and in the cloud at shops/{shopId}/installment_plans/{planId}/payments.
struct InstallmentPayment {
    static inline const QString kCash = QStringLiteral("cash");

    std::optional<QString> id;
    QString planId;
    QString shopId;
    double amount = 0;
    Timestamp paymentDate;
    QString paymentMethod = kCash;
    std::optional<QString> receiptNumber;
    std::optional<QString> notes;
    Timestamp createdAt;

    // Reads a local map or cloud data; the id, when not given, is the map's own `id`. Missing
    // dates are now, a missing method "cash"; a field of the wrong kind is a FormatError.
    static InstallmentPayment fromMap(const QVariantMap &map, const std::optional<QString> &id = std::nullopt,
                                      const Clock &clock = Clock::system());
    QVariantMap toMap() const;
    QVariantMap toFirestore() const;

    friend bool operator==(const InstallmentPayment &, const InstallmentPayment &) = default;
};

} // namespace norvale
