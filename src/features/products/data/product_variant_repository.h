#pragma once

#include "core/data/offline_base_repository.h"
#include "core/data/saga_scope.h"
#include "core/providers/provider_container.h"
#include "core/utils/arabic_id_provider.h"
#include "features/products/domain/product_variant.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class Box;
class UnifiedArabicIdGenerator;

struct VariantBatchResult {
    QList<ProductVariant> createdVariants;
    int skippedDuplicateCount = 0;
    // The variants left out because they broke a rule (a blank name, a negative stock or price).
    int invalidCount = 0;
    // The call failed and stored nothing: not the same as a batch with nothing new to create.
    bool failed = false;
    int createdCount() const { return static_cast<int>(createdVariants.size()); }
    static VariantBatchResult failure()
    {
        VariantBatchResult result;
        result.failed = true;
        return result;
    }
};

// A product's variants, offline first: reads answer from the box "product_variants" (through an
// index by product and by barcode, kept in step with the box) and refresh from the cloud in the
// background; every change is one saga with the parent product's stock, which locally is the sum
// of its variants and travels to the cloud only as the increment the change made.
class ProductVariantRepository : public OfflineBaseRepository {
public:
    static inline const QString kBox = QStringLiteral("product_variants");
    static constexpr int kRefreshIntervalSeconds = 300;
    static inline const QString kInitialVariantOrder = QStringLiteral("initial_variant_stock");

    ProductVariantRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                             CloudAuth *auth, UnifiedArabicIdGenerator &ids, RepositoryEnvironment environment = {});
    ~ProductVariantRepository() override;

    QCoro::Task<QList<ProductVariant>> getVariantsByProduct(QString productId, QString shopId,
                                                            bool forceRefresh = false) const;
    // The product's variants in the box alone, never asking the cloud: for a caller that reads
    // many products and decides itself which ones to ask the cloud about.
    QList<ProductVariant> getLocalVariantsByProduct(const QString &productId, const QString &shopId) const
    {
        return localVariants(shopId, productId);
    }
    // The shop's first active local variant with this barcode; the cloud is asked only when the
    // box holds no variant with it.
    QCoro::Task<std::optional<ProductVariant>> getVariantByBarcode(QString barcode, QString shopId) const;

    QCoro::Task<std::optional<ProductVariant>> addVariant(QString productId, QString shopId,
                                                          ProductVariant variant) const;
    // One saga for the whole batch; a failure leaves nothing of it.
    QCoro::Task<VariantBatchResult> addVariants(QString productId, QString shopId,
                                                QList<ProductVariant> variants) const;
    // The variants of a product as steps of the caller's saga (their opening layers and movements
    // with them), and the parent's stock raised by their sum, read as the saga leaves the parent,
    // so a parent added earlier in the same saga works. Throws on any failure; nothing is written
    // before the saga's commit. Answers the variants as they will be stored.
    QList<ProductVariant> stageVariants(SagaScope &saga, const QString &productId, const QString &shopId,
                                        const QList<ProductVariant> &variants) const;
    // Queues only the keys that changed, the stock as the increment of its difference.
    QCoro::Task<bool> updateVariant(QString productId, QString shopId, ProductVariant variant) const;
    QCoro::Task<bool> deleteVariant(QString productId, QString shopId, QString variantId) const;
    // How many variants were given a barcode; none when the call failed (a count of 0 means that
    // every variant already had one).
    QCoro::Task<std::optional<int>> backfillMissingBarcodes(QString productId, QString shopId) const;
    // Brings the local parent stock to the sum of the variants and queues the difference it made.
    QCoro::Task<bool> syncParentProductStock(QString productId, QString shopId) const;
    QCoro::Task<int> calculateTotalStock(QString productId, QString shopId) const;

private:
    QCoro::Task<QList<ProductVariant>> _fetchVariantsFromFirebase(QString shopId, QString productId) const;
    static QCoro::Task<void> _syncVariantsFromFirebase(const ProductVariantRepository *self,
                                                       std::shared_ptr<bool> alive, QString shopId,
                                                       QString productId);
    // Adds the steps of one new variant (with its opening layer and movement when it has stock)
    // to the saga; returns the variant as it will be stored.
    ProductVariant _writeSingleVariant(SagaScope &saga, const QString &productId, const QString &shopId,
                                       const ProductVariant &variant) const;
    QCoro::Task<void> _updateLocalCache(QString shopId, QString productId) const;

    // The parent's local stock set to `localTotal` and `change` queued as an increment.
    void parentStockStep(SagaScope &saga, const QString &shopId, const QString &productId, int localTotal,
                         int change, bool readThroughSaga = false) const;
    QList<ProductVariant> localVariants(const QString &shopId, const QString &productId) const;
    std::optional<ProductVariant> localVariant(const QString &shopId, const QString &variantId) const;
    QString variantsCollection(const QString &productId) const;
    void requireValidIds(const QString &shopId, const QString &productId) const;

    class Index;
    mutable ArabicIdProvider m_ids;
    std::unique_ptr<Index> m_index;
    mutable QHash<QString, Timestamp> m_refreshed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const Provider<ProductVariantRepository> productVariantRepositoryProvider;

} // namespace norvale
