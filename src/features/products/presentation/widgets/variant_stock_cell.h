#pragma once

#include "features/products/domain/product.h"
#include "features/products/presentation/widgets/product_aggregates.h"
#include "features/products/presentation/widgets/variant_cell_style.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace norvale {

// A product's stock: its own, or the sum over its active variants with a chip counting every
// variant; coloured when at or below the threshold (10 when it has none).
class VariantStockCell : public QWidget {
    Q_OBJECT
public:
    VariantStockCell(Product product, QString shopId, ProductAggregates *aggregates, CellStyle style = {},
                     QColor lowStockColor = QColor(0xFFAD'1457u), QWidget *parent = nullptr);

    struct Display {
        CellDisplay stock;
        // "{count} نوع"; empty for a simple product or while nothing is known.
        QString chip;
    };
    static Display display(const Product &product, const ProductAggregates::Entry *entry, const CellStyle &style,
                           const QColor &lowStockColor);

    QLabel *stockLabel() const { return m_stock; }
    QLabel *chipLabel() const { return m_chip; }

private:
    void refresh();

    Product m_product;
    QString m_shopId;
    QPointer<ProductAggregates> m_aggregates;
    CellStyle m_style;
    QColor m_low;
    QLabel *m_stock;
    QLabel *m_chip;
};

} // namespace norvale
