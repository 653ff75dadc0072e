#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// A shop's supplier as the pickers and the purchasing screens keep it: the box "suppliers" under
// "<shopId>_<id>", the cloud document shops/{shopId}/suppliers/{id}.
struct Supplier {
    std::optional<QString> id;
    QString name;
    std::optional<QString> contactPerson;
    std::optional<QString> phoneNumber;
    std::optional<QString> email;
    std::optional<QString> address;
    std::optional<QString> notes;
    std::optional<Timestamp> createdAt;
    std::optional<Timestamp> updatedAt;
    std::optional<QString> supplierType;
    double debtInPrimaryCurrency = 0;
    double totalDebtInPrimaryCurrency = 0;
    double totalPaidInPrimaryCurrency = 0;
    QString primaryCurrency = QStringLiteral("IQD");
    std::optional<Timestamp> lastPaymentDate;
    int totalPurchaseOrders = 0;
    double averagePaymentDays = 0;

    // The local record: every key, "id" included, none as null.
    QVariantMap toMap() const;
    // The cloud document: no "id"; a missing creation or change time as the server-time marker.
    QVariantMap toFirestore() const;
    // Throws FormatError unless "name" is text, or when another field holds the wrong kind.
    // A missing "primaryCurrency" reads as "IQD".
    static Supplier fromMap(const QVariantMap &map, const std::optional<QString> &id);

    friend bool operator==(const Supplier &, const Supplier &) = default;
};

// What the new-supplier dialog hands the repository, every text trimmed.
struct SupplierInput {
    QString shopId;
    QString name;
    QString phone;
    QString code;
    QString email;
    QString address;
    QString notes;
};

} // namespace norvale
