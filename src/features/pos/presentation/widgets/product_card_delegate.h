#pragma once

#include "features/pos/presentation/widgets/product_card.h"

#include <QAbstractItemDelegate>
#include <QCache>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>

namespace norvale {

class PosCellPictures;
class PosProductsModel;
class VariantPriceSummaries;

// Paints one product of the selling grid, as a card or as a list row, with the tier's price
// label and the variant range where the card needs one.
class ProductCardDelegate final : public QAbstractItemDelegate {
    Q_OBJECT
public:
    ProductCardDelegate(PosProductsModel &model, VariantPriceSummaries &summaries, PosCellPictures &pictures,
                        QObject *parent = nullptr);

    void setShopId(QString shopId) { m_shopId = std::move(shopId); }
    void setPriceTier(QString tier) { m_tier = std::move(tier); }
    const QString &priceTier() const { return m_tier; }
    void setPalette(PosPalette palette) { m_palette = palette; }
    void setListMode(bool list) { m_list = list; }
    void setTablet(bool tablet) { m_tablet = tablet; }
    bool isTablet() const { return m_tablet; }
    void setHoveredRow(int row) { m_hovered = row; }

    // The card's price label for the row, asking for the variants where it needs them.
    QString priceLabel(int row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Paints the row's card ahead into its picture, for a cell of this size drawn in this font,
    // unless it is kept already; whether it had to be painted. Cells about to scroll in are
    // prepared between frames, so a frame that shows a new line of cards only copies them.
    bool prepareCard(int row, const QSize &cell, const QFont &font, qreal ratio);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // A card is painted once into a picture kept under everything it shows, and a repaint (a
    // scroll, a hover elsewhere) only copies it: shaping its Arabic texts again in every frame
    // costs more than a frame has.
    const QPixmap &cardPicture(const QSize &cell, const QFont &font, qreal ratio, const Product &product,
                               const QString &priceLabel, const ProductCard::Picture &picture, bool hovered,
                               bool *painted = nullptr) const;
    ProductCard::Picture pictureOf(const Product &product, int cellWidth) const;

    PosProductsModel &m_model;
    VariantPriceSummaries &m_summaries;
    PosCellPictures &m_pictures;
    QString m_shopId;
    QString m_tier = QStringLiteral("retail");
    PosPalette m_palette;
    bool m_list = false;
    bool m_tablet = false;
    int m_hovered = -1;
    // Painted cards by what they show; the cost is in kilobytes.
    mutable QCache<QString, QPixmap> m_cards{48 * 1024};
    mutable QPixmap m_lastCard;
};

} // namespace norvale
