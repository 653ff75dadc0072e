#pragma once

#include "core/providers/provider_container.h"
#include "features/products/application/variant_aggregation_service.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace norvale {

// The aggregates of the products a list shows, one read per product and shop: every cell of a
// product asks here and gets the same entry, loading until its one read ends.
class ProductAggregates : public QObject {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<ProductAggregatedData>(Product product, QString shopId)>;

    struct Entry {
        enum class Status { loading, data, failed };
        Status status = Status::loading;
        ProductAggregatedData data;
    };

    explicit ProductAggregates(Loader loader, QObject *parent = nullptr);
    // Reads productAggregatedDataProvider of the container.
    static Loader fromContainer(ProviderContainer &container);

    // The entry of the product, its read started the first time it is asked for.
    const Entry &watch(const Product &product, const QString &shopId);
    // Drops the product's entries, so the next watch reads its figures again (after a stock
    // change made here).
    void forget(const QString &productId);
    // How many reads were started: one per product and shop.
    int readsStarted() const { return m_reads; }

Q_SIGNALS:
    // The entry of this product has its answer.
    void changed(const QString &productId);

private:
    QCoro::Task<void> load(Product product, QString shopId, QString key);

    Loader m_loader;
    QHash<QString, Entry> m_entries;
    int m_reads = 0;
};

} // namespace norvale
