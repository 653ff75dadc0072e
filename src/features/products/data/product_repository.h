#pragma once

#include "core/cloud/cloud_path.h"
#include "core/data/offline_base_repository.h"
#include "features/products/data/product_local_records.h"
#include "core/providers/provider_container.h"
#include "core/utils/arabic_id_provider.h"
#include "features/products/domain/product.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class SagaScope;

class DataChangeTracker;
class UnifiedArabicIdGenerator;

// What a product entered with stock brings beside its unit cost in dinars.
struct OpeningStock {
    std::optional<QString> purchaseCurrency;
    std::optional<double> unitCostInPurchaseCurrency;
    std::optional<double> exchangeRate;
    // Stock entered without a cost: the opening layer records cost 0 (reported by the cost of
    // goods check as a zero-cost layer) instead of the product being refused.
    bool acceptUnknownCost = false;
};

// The shop's products, offline first: every write goes to the box "products" and the sync queue
// in one commit; the list is a delta stream over the box that the cloud's changes are merged into;
// single look-ups answer from the box and ask the cloud only for what it lacks.
class ProductRepository : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("products");
    static inline const QString kBox = QStringLiteral("products");
    static constexpr int kBootstrapPage = 100;
    // The largest page of a fill from the cloud; the pages grow to it from kBootstrapPage.
    static constexpr int kFillPageLimit = 1000;
    static inline const QString kInitialStockOrder = QStringLiteral("initial_stock_entry");
    // The code of the AppError a write refuses with (a name the shop already has, a product
    // without price or cost): its Arabic message tells the user what to mend.
    static inline const QString kRefusalCode = QStringLiteral("failed-precondition");

    using TrackerSource = std::function<std::shared_ptr<DataChangeTracker>()>;

    ProductRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync, CloudAuth *auth,
                      UnifiedArabicIdGenerator &ids, TrackerSource tracker, RepositoryEnvironment environment = {});
    ~ProductRepository() override;

    // The listed products of the shop, newest first; one empty list when nobody is signed in.
    std::shared_ptr<ListDeltaStream<Product>> getProductsStream(const QString &shopId) const;
    // The listed local products of the shop, newest first: what the stream delivers first. Empty
    // while nobody is signed in; a local read that fails throws.
    QList<Product> localProducts(const QString &shopId) const;
    // The same products in no particular order, each handed to `visit` where the store keeps it:
    // a caller that keeps a few fields of each (an index of names and codes) pays no copy of a
    // catalogue of 300,000 records. None while nobody is signed in; `visit` must not write.
    void forEachLocalProduct(const QString &shopId, const std::function<void(const Product &)> &visit) const;
    // The id, name, barcode and creation time of each of them, read without decoding the
    // products where the store has not decoded them yet: an index of names and codes made right
    // after the store opened costs a read of four fields per product.
    void forEachLocalProductKeys(const QString &shopId,
                                 const std::function<void(const ProductLocalStorage::ListedKeys &)> &visit) const;
    // The local products with the cloud's copies over them (deleted ones included), newest first.
    QCoro::Task<QList<Product>> getProducts(QString shopId) const;
    // The same, for callers that must tell a failed read from an empty shop: a local read that
    // fails throws instead of answering an empty list (the cloud stays optional).
    QCoro::Task<QList<Product>> readProducts(QString shopId) const;
    // The local record, else the cloud's; none when neither has it.
    QCoro::Task<std::optional<Product>> getProduct(QString shopId, QString productId) const;
    // The local product with exactly this barcode. A code the box doesn't have answers none at
    // once and starts a check of the cloud that stores what it finds, for the next scan.
    QCoro::Task<std::optional<Product>> getProductByBarcode(QString shopId, QString barcode) const;

    // Within a caller's saga the product is staged there (readable by its later steps) and
    // written at its commit; a failure then reaches the caller as it was raised.
    QCoro::Task<Product> addProduct(QString shopId, Product product, SagaScope *saga = nullptr) const;
    // Saves the form's product, keeping the stored stock, and queues only the keys that differ
    // from the stored copy; stock never travels in a form's update, only as increments.
    // Within a caller's saga the differing keys are staged there instead: they land at its commit
    // on the product as stored then (what the saga's earlier steps left, a sale made meanwhile),
    // and nothing is written when the saga fails. A product not stored here is refused then.
    QCoro::Task<void> updateProduct(QString shopId, Product product, SagaScope *saga = nullptr) const;
    // Marks the product deleted; its cost layers, movements and variants stay, for the sales and
    // reports that point at them.
    QCoro::Task<void> deleteProduct(QString shopId, QString productId) const;

    // The product, its opening cost layer and its opening movement as one saga: one local commit
    // with their three queue records, sent to the cloud as one batch. Within a caller's saga the
    // three are staged there and written at its commit.
    QCoro::Task<Product> createProductWithInitialStock(QString shopId, Product product, double unitCostInPrimaryCurrency,
                                                       OpeningStock openingStock = {}, SagaScope *saga = nullptr) const;
    // Each product with an id through updateProduct, in order; the first failure ends the walk.
    QCoro::Task<void> updateProducts(QString shopId, QList<Product> products) const;

    static QVariantMap serverTimeMarker();

private:
    void stageProductUpdate(SagaScope &saga, const QString &shopId, const Product &product) const;
    bool _checkProductNameExists(const QString &shopId, const QString &name) const;
    void _forceCrossPlatformProductSync(const QString &shopId, const Product &product) const;
    void _notifyDataChanged() const;
    CloudPath _productsCollection(const QString &shopId) const;

    void requireValidId(const QString &id) const;
    void saveLocally(const QString &shopId, const Product &product) const;
    void mergeRemote(const QString &shopId, const QList<Product> &remote) const;
    static QCoro::Task<void> checkCloudBarcode(const ProductRepository *self, std::shared_ptr<bool> alive,
                                               QString shopId, QString barcode);

    mutable ArabicIdProvider m_ids;
    TrackerSource m_tracker;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const Provider<ProductRepository> productRepositoryProvider;
extern const ProviderFamily<ListDeltaStream<Product>, QString> productsStreamProvider;

} // namespace norvale
