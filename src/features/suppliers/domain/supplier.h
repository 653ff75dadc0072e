#pragma once

#include "core/base/timestamp.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace norvale {

class DocumentSnapshot;

// The fields Supplier::copyWith may replace; what is not given is copied unchanged.
struct SupplierChanges {
    std::optional<QString> id;
    std::optional<Timestamp> createdAt;
    std::optional<Timestamp> updatedAt;
    std::optional<double> debtInPrimaryCurrency;
    std::optional<double> totalDebtInPrimaryCurrency;
    std::optional<double> totalPaidInPrimaryCurrency;
    std::optional<Timestamp> lastPaymentDate;
};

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

    // The kinds of supplier the form offers: the stored value and its label.
    static const QList<std::pair<QString, QString>> &supplierTypes();
    // The form's label of a stored type; "غير محدد" for none or a value the form doesn't know.
    static QString supplierTypeLabel(const std::optional<QString> &type);

    // The local record: all 17 keys, "id" included, none as null, the dates as UTC ISO text.
    QVariantMap toMap() const;
    // The same keys and values as toMap.
    QVariantMap toJson() const { return toMap(); }
    // The cloud document: 16 keys, no "id"; the dates as timestamps, a missing creation or change
    // time as the server-time marker.
    QVariantMap toFirestore() const;
    // Throws FormatError unless "name" is text, or when another field holds the wrong kind. The
    // id is the caller's (the key's), none falling back to the map's "id". Dates of any stored
    // shape; a missing "primaryCurrency" reads as "IQD".
    static Supplier fromMap(const QVariantMap &map, const std::optional<QString> &id);
    // A cloud document: the id is the document's; a document without data, or without a name,
    // reads with an empty name and the defaults.
    static Supplier fromFirestore(const DocumentSnapshot &document);
    // A supplier made from a name alone (the assistant's invoices): no id, amounts 0, "IQD".
    static Supplier forController(const QString &name, const QDateTime &createdAt, const QDateTime &updatedAt);

    Supplier copyWith(const SupplierChanges &changes) const;

    // "Supplier(id: ..., name: ..., ...)", for logs.
    QString toString() const;

    // Whether the two records name one supplier: the same id and name. Pickers and lists match
    // suppliers with it; == compares every field, so a changed debt is a change to show.
    static bool isSameSupplier(const Supplier &a, const Supplier &b) { return a.id == b.id && a.name == b.name; }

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
