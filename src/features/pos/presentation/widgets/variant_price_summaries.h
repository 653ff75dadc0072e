#pragma once

#include "features/products/application/variant_aggregation_service.h"
#include "features/products/domain/product_variant.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace norvale {

// The variants of the products whose cards show a variant price range: one query per product,
// shared by every cell of that product, and let go as soon as no cell on or near the screen
// needs it, so scrolling a long catalogue never piles up variant lists.
class VariantPriceSummaries final : public QObject {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<QList<ProductVariant>>(const VariantQuery &query)>;

    explicit VariantPriceSummaries(Loader loader, QObject *parent = nullptr);
    ~VariantPriceSummaries() override;

    // The product's variants once they arrived; none while loading or after a failure. The first
    // ask starts the product's one query.
    std::optional<QList<ProductVariant>> variants(const VariantQuery &query);
    // After a paint: the queries of other products are released.
    void keepOnly(const QSet<QString> &productIds);
    // Every query held now, loading or done.
    qsizetype heldQueries() const { return m_entries.size(); }

Q_SIGNALS:
    // Some product's variants arrived: the cells showing it repaint.
    void arrived();

private:
    struct Entry {
        quint64 generation = 0;
        bool done = false;
        bool failed = false;
        QList<ProductVariant> variants;
    };
    QCoro::Task<void> load(VariantQuery query, quint64 generation);

    Loader m_loader;
    QHash<QString, Entry> m_entries;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
