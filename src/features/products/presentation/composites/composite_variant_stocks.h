#pragma once

#include "core/providers/provider_container.h"
#include "features/products/application/variant_aggregation_service.h"
#include "features/products/domain/composite_product.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace norvale {

// The stock of the variants that bundle lines name. A line with a variant counts that variant's
// stock, not its product's (a product with variants often shows 0 itself): the variants of each
// product such a line names are read once per load, through the shared per-product query, and
// the queries are released with this object.
class CompositeVariantStocks : public QObject {
    Q_OBJECT
public:
    explicit CompositeVariantStocks(ProviderContainer &container, QObject *parent = nullptr);
    ~CompositeVariantStocks() override;

    // Reads the variants of every product that a line of these bundles names with a variant, one
    // query per product; an earlier load still running is superseded.
    void load(const QList<CompositeProduct> &bundles, const QString &shopId);
    // Variant id to stock, for the variants read so far.
    const QHash<QString, int> &stocks() const { return m_stocks; }
    // How many product queries this object has made (one per product per load).
    int queriesMade() const { return m_queries; }
    bool isLoading() const { return m_pending > 0; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> read(VariantQuery query, quint64 generation);

    ProviderContainer &m_container;
    QHash<QString, int> m_stocks;
    QList<VariantQuery> m_keys;
    quint64 m_generation = 0;
    int m_pending = 0;
    int m_queries = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
