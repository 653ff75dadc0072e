#pragma once

#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"
#include "features/products/presentation/widgets/product_aggregates.h"
#include "features/products/presentation/widgets/variant_cell_style.h"

#include <QLabel>
#include <QPointer>

namespace norvale {

// One price tier of a product: its own price, or for a product with variants the range over its
// active variants, from the product's shared aggregate.
class VariantPriceCell : public QLabel {
    Q_OBJECT
public:
    VariantPriceCell(Product product, QString shopId, QString priceType, ProductAggregates *aggregates,
                     CellStyle style = {}, QString currency = QStringLiteral("د.ع"), QWidget *parent = nullptr);

    // A variant's price of the tier: a wholesale or VIP entry of 0 or none takes the retail price.
    static double _getVariantPrice(const ProductVariant &variant, const QString &priceType);
    // A simple product's price of the tier: a stored wholesale or VIP entry is kept, also a 0.
    static double _getProductPrice(const Product &product, const QString &priceType);
    // What the cell shows for the product with its aggregate (none: not asked for yet).
    static CellDisplay display(const Product &product, const ProductAggregates::Entry *entry,
                               const QString &priceType, const CellStyle &style, const QString &currency);

private:
    void refresh();

    Product m_product;
    QString m_shopId;
    QString m_type;
    QPointer<ProductAggregates> m_aggregates;
    CellStyle m_style;
    QString m_currency;
};

} // namespace norvale
