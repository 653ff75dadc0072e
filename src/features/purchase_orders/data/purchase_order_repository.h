#pragma once

#include "core/cloud/cloud_path.h"
#include "core/data/doc_delta_stream.h"
#include "core/data/list_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/purchase_orders/domain/purchase_order.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace norvale {

class CostLayerRepository;
class InventoryRepository;
class ProductRepository;
class SagaScope;
class SupplierRepository;
class UnifiedArabicIdGenerator;
struct Product;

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

    // The refusals of a receipt, each followed by the line's product name where it names one.
    static inline const QString kClosedOrder =
        QStringLiteral("لا يمكن استلام بضاعة على هذا الطلب: هو ملغي أو مستلم بالكامل.");
    static inline const QString kProductMissing =
        QStringLiteral("المنتج غير موجود على هذا الجهاز ولا في السحابة، فلا يمكن استلامه: ");
    static inline const QString kVariantRequired =
        QStringLiteral("لا يمكن استلام هذا المنتج بدون تحديد المقاس/اللون (Variant): ");
    static inline const QString kVariantMissing =
        QStringLiteral("المقاس/اللون المطلوب غير موجود على هذا الجهاز للمنتج: ");
    static inline const QString kNoLineCost =
        QStringLiteral("كلفة السطر بالدينار غير معروفة وليس للطلب سعر صرف، فلا يمكن استلامه: ");
    static inline const QString kLineNotInOrder = QStringLiteral("هذا المنتج غير موجود في طلب الشراء: ");
    static inline const QString kReceiptNotePrefix = QStringLiteral("استلام من أمر شراء ");
    // "الكمية المستلمة للمنتج {productName} أكبر من المتبقية ({remaining})".
    static QString aboveRemainingMessage(const QString &productName, int remaining);

    // The stock work a receipt hands to its owners: movements, layers and products.
    struct StockServices {
        std::shared_ptr<InventoryRepository> inventory;
        std::shared_ptr<CostLayerRepository> costLayers;
        std::shared_ptr<ProductRepository> products;
    };
    // Runs before each step of a receipt ("movement <n>", "order", "commit"): a diagnostics and
    // fault-injection point; a throw fails the receipt there.
    using ReceiptStep = std::function<void(const QString &step)>;

    PurchaseOrderRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                            std::shared_ptr<SupplierRepository> suppliers, UnifiedArabicIdGenerator &ids,
                            RepositoryEnvironment environment = {});

    // Stores the order under a new id of kind `purchaseOrder` (its own id is not used), numbered
    // by that id when its number is empty or "طلب-غير محدد", and charges its dinar total to its
    // supplier (none for an empty supplier id): one saga, the caller's when given. A charge that
    // fails (the supplier is not stored here) fails the add, and nothing is written. The queued
    // document carries the server's time as both dates. Answers the new id. A caller that must
    // find the order again by its own key (a save made twice) gives its document id; the number
    // is still drawn from the generator.
    QCoro::Task<QString> addPurchaseOrder(QString shopId, PurchaseOrder order, SagaScope *saga = nullptr,
                                          std::optional<QString> documentId = std::nullopt) const;
    // Writes the fields that differ from the stored order over it and queues only those and
    // "updatedAt", never the paid amount or the payment's date. The supplier's debt follows the
    // dinar total: moved by new minus stored, or, when the supplier changed, the stored total
    // taken off the old supplier and the new total charged to the new one; one saga, the caller's
    // when given. Throws kMissingIdForUpdate without an id and kNotFoundPrefix + id for an order
    // not stored here, before writing.
    QCoro::Task<void> updatePurchaseOrder(QString shopId, PurchaseOrder order, SagaScope *saga = nullptr) const;
    // Raises the order's paid amount by `amount` and sets its payment date, queued as an increment.
    QCoro::Task<void> recordOrderPayment(QString shopId, QString orderId, double amount, SagaScope *saga = nullptr) const;

    // Books goods that arrived against the order, all in one saga (the caller's when given, which
    // then commits it; else its own, labelled receiptBatchId): per received line one `purchase`
    // movement in the line's stock unit, with its layer at the line's cost per stock unit, the
    // product's (and variant's) stock and the product's new cost; then the order's received
    // quantities, status and time. Entries are keyed by line key; those of 0 or less are passed
    // over, and the lines of one key are filled in the order's order. Holds the stock lock's keys
    // of the order and of every product from before the first read to the end, and checks the
    // stored order again there. Answers true; every refusal (see the k... texts) and failure
    // throws with nothing written and nothing queued.
    QCoro::Task<bool> receivePartialPurchaseOrder(QMap<QString, QString> batchNumbers,
                                                  QMap<QString, Timestamp> expiryDates,
                                                  QMap<QString, int> receivedQuantities, QString orderId,
                                                  QString shopId, QString userId, SagaScope *saga = nullptr,
                                                  ReceiptStep step = {}) const;
    // A saga for a receipt of the order, labelled receiptBatchId at the time now.
    SagaScope beginReceipt(const QString &orderId) const;
    // "po_receipt_{orderId}_{ms}".
    static QString receiptBatchId(const QString &orderId, const Timestamp &at);
    // Takes, in sorted order, the stock lock's keys of the order and of the products a receipt
    // touches, into `saga`: a caller that writes in the receipt's saga before it (price changes)
    // takes them first.
    QCoro::Task<void> holdReceiptKeys(SagaScope &saga, QString shopId, QString orderId, QStringList productIds) const;
    void setStockServices(StockServices services);
    // The stock quantity `raw` units of the line make: a line in the purchase unit of a product
    // that converts is raw x factor, rounded half away from zero, at least 1; every other unit
    // counts as it is. Below 1: 0.
    static int _calculateInternalReceivedQuantity(const PurchaseOrderItem &line, const Product &product, int raw);
    // The shops' one rule of selling by variant, as the movements apply it.
    bool _isVariantsEnabledForShop(const QString &shopId) const;
    // The dinars per dollar an order was bought at: "usdToIqd", "usdToIqdRate" or "rate" of its
    // rate map (the first that holds a value, when a number), else dinar cost / dollar cost.
    static std::optional<double> receiptRate(const PurchaseOrder &order, double dinarCost, double dollarCost);

    // The shop's orders, newest order date first: the box's at once and after each change, the
    // cloud's merged in. An order that can't be read is left out and logged.
    std::shared_ptr<OrdersStream> getPurchaseOrders(const QString &shopId) const;
    // One order: the box's copy, then as the cloud reports it.
    std::shared_ptr<OrderStream> watchPurchaseOrder(const QString &shopId, const QString &orderId) const;
    // The stored order; else, online, the cloud's, then stored here. None on any failure.
    QCoro::Task<std::optional<PurchaseOrder>> getPurchaseOrderById(QString shopId, QString orderId) const;

    // The stored orders of the shop, newest order date first; unreadable ones left out.
    QList<PurchaseOrder> storedOrders(const QString &shopId) const;
    // The same orders, only those with a line of the product, in the same order. An entry not
    // decoded yet whose bytes can't name the product is passed over unread, so a comparison over
    // a year of orders reads the product's few; one that can't be read is left out and logged.
    QList<PurchaseOrder> storedOrdersWithProduct(const QString &shopId, const QString &productId) const;
    // The stored order as the saga (when given) leaves it; none when absent or unreadable.
    std::optional<PurchaseOrder> storedOrder(const QString &shopId, const QString &orderId,
                                             const SagaScope *saga = nullptr) const;
    bool hasUnsentChanges(const QString &shopId, const QString &orderId) const;

    static CloudPath orderPath(const QString &shopId, const QString &orderId);

private:
    QCoro::Task<void> _processReceiptLocally(QMap<QString, QString> batchNumbers, QMap<QString, Timestamp> expiryDates,
                                             QMap<QString, int> receivedQuantities, QString orderId, Timestamp receiptTime,
                                             QString shopId, QString userId, SagaScope &saga, ReceiptStep step) const;
    // Stages the order's received lines, status and time in the receipt's saga.
    void _queueReceiptSyncTransactions(SagaScope &saga, const QString &shopId, const PurchaseOrder &received,
                                       const Timestamp &receiptTime) const;
    // The order's status as the cloud holds it, online; none offline or when it can't answer.
    QCoro::Task<std::optional<PurchaseOrderStatus>> cloudStatus(QString shopId, QString orderId) const;

    static QString boxKey(const QString &shopId, const QString &orderId);
    // The order's local entry: the stored form with its id.
    static QVariantMap localEntry(const PurchaseOrder &order);
    void storeCloudOrders(const QString &shopId, const QList<PurchaseOrder> &orders) const;
    void stageOrderChange(SagaScope &saga, const QString &shopId, const QString &orderId, const QVariantMap &data,
                          const QVariantMap &fields) const;

    std::shared_ptr<SupplierRepository> m_suppliers;
    UnifiedArabicIdGenerator &m_ids;
    StockServices m_stock;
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
