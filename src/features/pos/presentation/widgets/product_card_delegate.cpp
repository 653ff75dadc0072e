#include "features/pos/presentation/widgets/product_card_delegate.h"

#include "features/pos/presentation/widgets/pos_cell_pictures.h"
#include "features/pos/presentation/widgets/pos_products_model.h"
#include "features/pos/presentation/widgets/variant_price_summaries.h"

#include <QPainter>

namespace norvale {

ProductCardDelegate::ProductCardDelegate(PosProductsModel &model, VariantPriceSummaries &summaries,
                                         PosCellPictures &pictures, QObject *parent)
    : QAbstractItemDelegate(parent), m_model(model), m_summaries(summaries), m_pictures(pictures)
{
}

QString ProductCardDelegate::priceLabel(int row)
{
    const Product &product = m_model.productAt(row);
    if (!ProductCard::needsVariantSummary(product, m_tier))
        return ProductCard::priceLabel(product, m_tier, std::nullopt);
    return ProductCard::priceLabel(product, m_tier,
                                   m_summaries.variants(VariantQuery{m_shopId, product.id.value_or(QString())}));
}

void ProductCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    auto *self = const_cast<ProductCardDelegate *>(this);
    const Product &product = m_model.productAt(index.row());
    const int width = m_list ? 100 : option.rect.width() * 2;
    const ProductCard::Picture picture =
        product.imageUrls.isEmpty() ? ProductCard::Picture{} : m_pictures.picture(product.imageUrls.first(), width);
    const bool hovered = index.row() == m_hovered;
    if (m_list)
        ProductCard::paintRow(*painter, option.rect, product, m_tier, picture, m_palette, hovered, option.direction);
    else
        ProductCard::paintCard(*painter, option.rect, product, self->priceLabel(index.row()), picture, m_palette,
                               m_tablet, hovered);
}

QSize ProductCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return option.rect.size();
}

} // namespace norvale
