/*
 * Paints the product cells of the selling view, drawing list rows directly and grid cards from a
 * cache of finished pixmaps. For each cell it joins the model's product with its price label and
 * picture, then hands them to ProductCard. paint() and prepareCard() share cardPicture(), so a
 * card prepared beforehand is found again when the view paints it with the same inputs.
 */
#include "features/pos/presentation/widgets/product_card_delegate.h"

#include "features/pos/presentation/widgets/pos_cell_pictures.h"
#include "features/pos/presentation/widgets/pos_products_model.h"
#include "features/pos/presentation/widgets/variant_price_summaries.h"

#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace norvale {

ProductCardDelegate::ProductCardDelegate(PosProductsModel &model, VariantPriceSummaries &summaries,
                                         PosCellPictures &pictures, QObject *parent)
    : QAbstractItemDelegate(parent), m_model(model), m_summaries(summaries), m_pictures(pictures)
{
}

// Variants are asked for only when the label depends on them; otherwise ProductCard does not read
// that argument, so none is passed. A product without an id is looked up under an empty one.
QString ProductCardDelegate::priceLabel(int row)
{
    const Product &product = m_model.productAt(row);
    if (!ProductCard::needsVariantSummary(product, m_tier))
        return ProductCard::priceLabel(product, m_tier, std::nullopt);
    return ProductCard::priceLabel(product, m_tier,
                                   m_summaries.variants(VariantQuery{m_shopId, product.id.value_or(QString())}));
}

ProductCard::Picture ProductCardDelegate::pictureOf(const Product &product, int cellWidth) const
{
    // Asks for twice the width drawn: 100 for the row's 50 pixel square, 400 for a card cell 200
    // wide. Only the first image URL is used.
    const int width = m_list ? 100 : cellWidth * 2;
    return product.imageUrls.isEmpty() ? ProductCard::Picture{} : m_pictures.picture(product.imageUrls.first(), width);
}

void ProductCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // paint() is const in Qt's interface while priceLabel() is not, hence the cast.
    auto *self = const_cast<ProductCardDelegate *>(this);
    const Product &product = m_model.productAt(index.row());
    const ProductCard::Picture picture = pictureOf(product, option.rect.width());
    const bool hovered = index.row() == m_hovered;
    if (m_list) {
        ProductCard::paintRow(*painter, option.rect, product, m_tier, picture, m_palette, hovered, option.direction);
        return;
    }
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(option.rect.topLeft(), cardPicture(option.rect.size(), painter->font(), ratio, product,
                                                           self->priceLabel(index.row()), picture, hovered));
}

// Fills the cache ahead of painting and returns true only if a card was really drawn, not when it
// was already cached. Size, font and ratio must equal those paint() will see, or the prepared card
// has another key and is never found.
bool ProductCardDelegate::prepareCard(int row, const QSize &cell, const QFont &font, qreal ratio)
{
    if (m_list || row < 0 || row >= m_model.rowCount())
        return false;
    const Product &product = m_model.productAt(row);
    bool painted = false;
    cardPicture(cell, font, ratio, product, priceLabel(row), pictureOf(product, cell.width()), row == m_hovered, &painted);
    return painted;
}

// The key must grow with paintCard(): a new product field drawn there but left out here would keep
// showing old cards. The separator stops neighbouring fields from running together, as name "A"
// with stock 12 and name "A1" with stock 2 would. Use the returned reference before the next call,
// which may evict or replace the pixmap.
const QPixmap &ProductCardDelegate::cardPicture(const QSize &cell, const QFont &font, qreal ratio, const Product &product,
                                                const QString &priceLabel, const ProductCard::Picture &picture,
                                                bool hovered, bool *painted) const
{
    using State = ProductCard::Picture::State;
    // Everything paintCard reads, and nothing else.
    const QString key = QStringList{product.name,
                                    QString::number(product.stock),
                                    product.isOnSale ? u"sale"_s : QString(),
                                    priceLabel,
                                    QString::number(int(picture.state)),
                                    picture.state == State::shown ? QString::number(picture.image.cacheKey()) : QString(),
                                    m_palette.dark ? u"dark"_s : u"light"_s,
                                    m_tablet ? u"tablet"_s : QString(),
                                    hovered ? u"hovered"_s : QString(),
                                    QString::number(cell.width()) + u'x' + QString::number(cell.height()),
                                    QString::number(ratio),
                                    font.key()}
                            .join(QChar(0xFFFF));
    // A hit leaves `painted` untouched, so the caller has to start it at false.
    if (const QPixmap *card = m_cards.object(key))
        return *card;
    auto card = std::make_unique<QPixmap>(cell * ratio);
    card->setDevicePixelRatio(ratio);
    card->fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is copied and given away. A new painter
        // does not know the view's font, so it is set here.
        QPainter into(card.get());
        into.setFont(font);
        ProductCard::paintCard(into, QRect(QPoint(0, 0), cell), product, priceLabel, picture, m_palette, m_tablet, hovered);
    }
    if (painted)
        *painted = true;
    // The cost is the pixmap's size at 4 bytes a pixel: 200 by 240 at ratio 2 is 400 by 480, or
    // 750 kilobytes.
    const qsizetype kilobytes = std::max<qsizetype>(1, qsizetype(card->width()) * card->height() * 4 / 1024);
    // The picture made last is held apart as well: one larger than the whole cache is not kept there.
    m_lastCard = *card;
    // insert() takes ownership and deletes at once a card that costs more than the cache allows,
    // so `card` must not be touched afterwards and the copy is returned.
    m_cards.insert(key, card.release(), kilobytes);
    return m_lastCard;
}

QSize ProductCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The view decides the cell size; the delegate returns the size it was given.
    return option.rect.size();
}

} // namespace norvale
