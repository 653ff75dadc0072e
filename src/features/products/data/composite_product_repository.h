#pragma once

#include "core/cloud/cloud_path.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/products/domain/composite_product.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

// The shop's bundles, offline first: the box "composite_products" holds them in their local
// form; every add, update and delete is written there and queued in one commit.
class CompositeProductRepository : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("composite_products");

    CompositeProductRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                               CloudAuth *auth = nullptr, RepositoryEnvironment environment = {});
    ~CompositeProductRepository() override;

    // The box's bundles at once. An empty box is filled from the cloud first; otherwise, when
    // online, the cloud's bundles are merged into the box in the background (never over a bundle
    // whose change is still queued), so a bundle made on another till appears on the next read.
    // Never throws: a failure gives an empty list.
    QCoro::Task<QList<CompositeProduct>> getAll(QString shopId) const;
    // The bundle as stored (a new UUID v4 when its id is empty, both times now); none on failure.
    QCoro::Task<std::optional<CompositeProduct>> add(CompositeProduct composite, QString shopId) const;
    // False for an empty id (nothing written) and on failure.
    QCoro::Task<bool> update(CompositeProduct composite, QString shopId) const;
    // A hard delete, here and in the cloud (the name `delete` is taken by the language).
    QCoro::Task<bool> remove(QString compositeId, QString shopId) const;

    // Whether a background merge started by getAll is still running.
    bool isMerging() const { return *m_merging > 0; }

private:
    QList<CompositeProduct> _loadAllLocal(const QString &shopId) const;
    QCoro::Task<QList<CompositeProduct>> _fetchAndCacheAll(QString shopId, bool keepQueued) const;
    CloudPath _compositesCollection(const QString &shopId) const;
    static QCoro::Task<void> mergeInBackground(const CompositeProductRepository *self, std::shared_ptr<bool> alive,
                                               std::shared_ptr<int> merging, QString shopId);

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<int> m_merging = std::make_shared<int>(0);
};

extern const Provider<CompositeProductRepository> compositeProductRepositoryProvider;

} // namespace norvale
