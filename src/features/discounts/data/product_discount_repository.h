#pragma once

#include "core/base/keyed_lock.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace norvale {

// A standing discount set on products, or taken off them. No percentage means removal.
struct ProductDiscountChange {
    std::optional<double> percentage;
    std::optional<QString> reason;
    bool onlineOnly = false;

    bool isRemoval() const { return !percentage.has_value(); }
};

// Writes a standing discount onto products: only the discount fields ("isOnSale",
// "discountPercentage", "discountReason", "onlineOnlyDiscount", "updatedAt") of each product, never
// the whole record, so a stock moved by a sale meanwhile, here or on another till, stays.
class ProductDiscountRepository : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("products");
    static inline const QString kBox = QStringLiteral("products");

    ProductDiscountRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                              CloudAuth *auth, std::shared_ptr<KeyedLock> stockLock, RepositoryEnvironment environment = {});

    // Every product of `productIds` (in that order) as one local-first saga: the local copies and
    // their queued updates in one commit, sent to the cloud as one batch when it can be reached,
    // offline too. A removal queues the cloud's field removal for the percentage and the reason.
    // A product this machine does not hold fails the whole change and nothing is written. Each
    // product's stock key is held while its fields are read and written, so no stock change of a
    // sale interleaves.
    QCoro::Task<void> applyDiscount(QString shopId, QStringList productIds, ProductDiscountChange change) const;

private:
    std::shared_ptr<KeyedLock> m_stockLock;
};

extern const Provider<ProductDiscountRepository> productDiscountRepositoryProvider;

} // namespace norvale
