#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "features/purchase_orders/domain/purchase_order_item.h"
#include "features/purchase_orders/domain/purchase_order_status.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// The fields PurchaseOrder::copyWith may replace; what is not given is copied unchanged, so a
// copy can't clear a field to none.
struct PurchaseOrderChanges {
    std::optional<QVariantMap> exchangeRateUsed;
    std::optional<QString> id;
    std::optional<QList<PurchaseOrderItem>> items;
    std::optional<QString> notes;
    std::optional<QString> orderNumber;
    std::optional<double> paidInPrimaryCurrency;
    // Becomes paymentDate, the same instant.
    std::optional<QDateTime> paymentDateTime;
    std::optional<PurchaseOrderStatus> status;
    std::optional<double> totalInPrimaryCurrency;
};

// What PurchaseOrder::forController builds an order from.
struct PurchaseOrderControllerArgs {
    std::optional<QString> attachmentImageUrl;
    QDateTime createdAt;
    QList<PurchaseOrderItem> items;
    QDateTime orderDate;
    double paidInPrimaryCurrency = 0;
    std::optional<QString> paymentTerms;
    QString shopId;
    PurchaseOrderStatus status = PurchaseOrderStatus::pending;
    QString supplierId;
    std::optional<QString> supplierInvoiceNumber;
    QString supplierName;
    double totalAmount = 0;
    double totalInPrimaryCurrency = 0;
    QDateTime updatedAt;
};

// Goods ordered from a supplier: the lines with what was ordered and received, the totals in
// the order's currency and in dinars, what was paid against it, and where it stands. One stored
// form serves the cloud document shops/{shopId}/purchase_orders/{id}, the box "purchase_orders"
// (key <shopId>_<id>) and the backup.
struct PurchaseOrder {
    // The order number of a document that has none.
    static inline const QString kUnknownNumber = QStringLiteral("طلب-غير محدد");

    std::optional<QString> id;
    QString orderNumber;
    QString supplierId;
    QString supplierName;
    QList<PurchaseOrderItem> items;
    PurchaseOrderStatus status = PurchaseOrderStatus::pending;
    Timestamp orderDate;
    QString shopId;
    QString transactionCurrency = QStringLiteral("IQD");
    double totalAmount = 0;
    // "usdToIqdRate" and "timestamp" as the controller writes them for a dollar order.
    std::optional<QVariantMap> exchangeRateUsed;
    double totalInPrimaryCurrency = 0;
    double paidInPrimaryCurrency = 0;
    std::optional<QString> supplierInvoiceNumber;
    std::optional<QString> internalReferenceNumber;
    std::optional<QString> notes;
    std::optional<Timestamp> expectedDeliveryDate;
    std::optional<QString> paymentTerms;
    Timestamp createdAt;
    Timestamp updatedAt;
    std::optional<Timestamp> paymentDate;
    std::optional<QString> attachmentImageUrl;

    // What is still owed on the order: its dinar total minus what was paid, at least 0.
    double unpaidInPrimaryCurrency() const;

    // The 21 stored keys, no "id"; absent values as nulls, the times as timestamps.
    QVariantMap toFirestore() const;
    // A cloud document: the id is the document's. Fails as the map form does.
    static PurchaseOrder fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());
    // A map (a local entry with its "id" put back, or a form's map): the id is its "id", when
    // there is one. Older keys ("totalAmountIqd") are read, never written. Throws FormatError for
    // a line it can't read, a text where a number or a map belongs, or a date it can't read
    // (see _timestampFromMap); a missing date reads as the clock's now.
    static PurchaseOrder fromFirestore(const QVariantMap &map, const Clock &clock = Clock::system());
    // The same read of a local entry whose id is given apart (the box keeps it in the entry's
    // key): as fromFirestore of the map with "id" set to `id`, without copying the map to set it.
    static PurchaseOrder fromFirestore(const QVariantMap &map, const QString &id, const Clock &clock);
    static PurchaseOrder forController(const PurchaseOrderControllerArgs &args);

    // A stored date: none for none; a timestamp as it is; an integer as milliseconds since the
    // epoch; an ISO-8601 text (Iraq time when it names no zone); a map of the two integers
    // "_seconds" and "_nanoseconds". Any other kind gives none. Throws FormatError for a text
    // that is no ISO date and for a seconds map out of the timestamp's range.
    static std::optional<Timestamp> _timestampFromMap(const QVariant &value);

    PurchaseOrder copyWith(const PurchaseOrderChanges &changes) const;

    QDateTime orderDateTime() const { return orderDate.toDateTime(); }
    QDateTime createdAtDateTime() const { return createdAt.toDateTime(); }
    QDateTime updatedAtDateTime() const { return updatedAt.toDateTime(); }
    std::optional<QDateTime> expectedDeliveryDateTime() const;

    friend bool operator==(const PurchaseOrder &, const PurchaseOrder &) = default;
};

} // namespace norvale
