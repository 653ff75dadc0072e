#pragma once

#include "features/brands/domain/brand.h"
#include "features/products/domain/product.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

// The brand names of a report's loaded products, looked up once per load: each distinct brand id
// of the products is asked for once (through the brand repository, which answers from the device
// first), and the names are kept until the next load. Drawing a row or typing a search reads only
// what is kept, so the table never waits on the network or repeats a read.
class ProductBrandNames : public QObject {
    Q_OBJECT
public:
    using BrandLookup = std::function<QCoro::Task<std::optional<Brand>>(QString shopId, QString brandId)>;

    explicit ProductBrandNames(BrandLookup lookup, QObject *parent = nullptr);
    ~ProductBrandNames() override;

    // Starts the lookups of a new load (`generation` moves with each load); the same generation
    // again looks nothing up.
    void refresh(const QString &shopId, const QHash<QString, Product> &products, quint64 generation);
    // The product's brand name once its lookup has answered with a brand; empty otherwise.
    QString brandOf(const QString &productId) const;

Q_SIGNALS:
    // A lookup answered with a name: rows showing its products may now show it.
    void namesChanged();

private:
    QCoro::Task<void> lookUp(QString shopId, QString brandId, quint64 generation);

    BrandLookup m_lookup;
    std::optional<quint64> m_generation;
    // The product ids by brand id, and the names found by brand id.
    QHash<QString, QString> m_brandIdOfProduct;
    QHash<QString, QString> m_names;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
