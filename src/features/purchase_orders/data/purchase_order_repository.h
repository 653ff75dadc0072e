#pragma once

#include "core/cloud/cloud_path.h"
#include "core/data/doc_delta_stream.h"
#include "core/data/list_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/purchase_orders/domain/purchase_order.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace norvale {

class SagaScope;
class SupplierRepository;
class UnifiedArabicIdGenerator;

// The shop's purchase orders, offline first: each write goes to the box "purchase_orders" (key
// <shopId>_<id>, the stored form with its timestamps) with its queue records for
// shops/{shopId}/purchase_orders, in one commit; reads answer from the box.
//
// An order's dinar total is owed to its supplier: adding an order charges it, and an edit moves
// the supplier's debt by the change, in the same commit as the order. The paid amount is a
// counter raised only by recordOrderPayment.
class PurchaseOrderRepository : public OfflineBaseRepository {
public:
    using OrdersStream = ListDeltaStream<PurchaseOrder>;
    using OrderStream = DocDeltaStream<PurchaseOrder>;

    static inline const QString kCollection = QStringLiteral("purchase_orders");
    static inline const QString kBox = QStringLiteral("purchase_orders");
    static constexpr int kBootstrapLimit = 50;
    static inline const QString kMissingIdForUpdate = QStringLiteral("Purchase Order ID cannot be null for an update.");
    static inline const QString kNotFoundPrefix = QStringLiteral("لم يتم العثور على طلب الشراء: ");

    PurchaseOrderRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                            std::shared_ptr<SupplierRepository> suppliers, UnifiedArabicIdGenerator &ids,
                            RepositoryEnvironment environment = {});

    // Stores the order under a new id of kind `purchaseOrder` (its own id is not used), numbered
    // by that id when its number is empty or "طلب-غير محدد", and charges its dinar total to its
    // supplier (none for an empty supplier id): one saga, the caller's when given. A charge that
    // fails (the supplier is not stored here) fails the add, and nothing is written. The queued
    // document carries the server's time as both dates. Answers the new id.
    QCoro::Task<QString> addPurchaseOrder(QString shopId, PurchaseOrder order, SagaScope *saga = nullptr) const;
    // Writes the fields that differ from the stored order over it and queues only those and
    // "updatedAt", never the paid amount or the payment's date. The supplier's debt follows the
    // dinar total: moved by new minus stored, or, when the supplier changed, the stored total
    // taken off the old supplier and the new total charged to the new one; one saga, the caller's
    // when given. Throws kMissingIdForUpdate without an id and kNotFoundPrefix + id for an order
    // not stored here, before writing.
    QCoro::Task<void> updatePurchaseOrder(QString shopId, PurchaseOrder order, SagaScope *saga = nullptr) const;
    // Raises the order's paid amount by `amount` and sets its payment date, queued as an increment.
    QCoro::Task<void> recordOrderPayment(QString shopId, QString orderId, double amount, SagaScope *saga = nullptr) const;

    // The shop's orders, newest order date first: the box's at once and after each change, the
    // cloud's merged in. An order that can't be read is left out and logged.
    std::shared_ptr<OrdersStream> getPurchaseOrders(const QString &shopId) const;
    // One order: the box's copy, then as the cloud reports it.
    std::shared_ptr<OrderStream> watchPurchaseOrder(const QString &shopId, const QString &orderId) const;
    // The stored order; else, online, the cloud's, then stored here. None on any failure.
    QCoro::Task<std::optional<PurchaseOrder>> getPurchaseOrderById(QString shopId, QString orderId) const;

    // The stored orders of the shop, newest order date first; unreadable ones left out.
    QList<PurchaseOrder> storedOrders(const QString &shopId) const;
    // The stored order as the saga (when given) leaves it; none when absent or unreadable.
    std::optional<PurchaseOrder> storedOrder(const QString &shopId, const QString &orderId,
                                             const SagaScope *saga = nullptr) const;
    bool hasUnsentChanges(const QString &shopId, const QString &orderId) const;

    static CloudPath orderPath(const QString &shopId, const QString &orderId);

private:
    static QString boxKey(const QString &shopId, const QString &orderId);
    // The order's local entry: the stored form with its id.
    static QVariantMap localEntry(const PurchaseOrder &order);
    void storeCloudOrders(const QString &shopId, const QList<PurchaseOrder> &orders) const;
    void stageOrderChange(SagaScope &saga, const QString &shopId, const QString &orderId, const QVariantMap &data,
                          const QVariantMap &fields) const;

    std::shared_ptr<SupplierRepository> m_suppliers;
    UnifiedArabicIdGenerator &m_ids;
    // The records of the last listing, by box key, with the stored maps they were read from.
    struct Decoded {
        QVariantMap stored;
        PurchaseOrder order;
    };
    mutable QHash<QString, QHash<QString, Decoded>> m_decoded;  // by shop
    // The last listing of a shop: the entries it was read from, in key order, and its answer.
    struct Listing {
        std::vector<std::pair<QString, QVariantMap>> stored;
        QList<PurchaseOrder> orders;
    };
    mutable QHash<QString, Listing> m_lastListing;  // by shop
};

extern const Provider<PurchaseOrderRepository> purchaseOrderRepositoryProvider;

} // namespace norvale
