#pragma once

#include "features/products/application/catalogue_access.h"
#include "features/products/domain/product.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace norvale {

class CloudFileStore;
class LocalImageService;
class NetworkImageCache;
class ProductAggregates;

// What the cards' pictures are drawn from; without the services a card draws its placeholder.
struct CardPictures {
    LocalImageService *images = nullptr;
    CloudFileStore *fileStore = nullptr;
    NetworkImageCache *networkImages = nullptr;
};

// The page's products as read-only cards: a list of row cards from 600 wide, a grid of two
// columns below. A card is built only when it scrolls into view.
class ProductCardsView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kRowCardHeight = 80;
    static constexpr int kRowSpacing = 8;
    static constexpr int kGridSpacing = 10;
    static constexpr double kGridAspect = 0.62;
    static constexpr int kRowCardsMinWidth = 600;
    static constexpr std::chrono::milliseconds kLongPress{500};

    ProductCardsView(ProductAggregates *aggregates, CardPictures pictures, QWidget *parent = nullptr);

    void setProducts(QList<Product> products, QString shopId, CatalogueAccess access);
    bool isGrid() const;
    // The card of the product at this position, once built; null before it scrolled into view.
    QWidget *cardAt(int position) const { return m_built.value(position); }
    int builtCount() const { return int(m_built.size()); }

Q_SIGNALS:
    void detailsRequested(const Product &product);
    void editRequested(const Product &product);
    // A menu entry: "view", "edit", "duplicate", "edit_price", "delete".
    void actionRequested(const QString &value, const Product &product);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layOut();
    void buildVisible();
    QRect slot(int position) const;
    QWidget *buildRowCard(const Product &product, QWidget *parent);
    QWidget *buildGridCard(const Product &product, QWidget *parent);
    QWidget *picture(const Product &product, int width, int height, int iconSize, QWidget *parent);
    void showMenu(const Product &product, QWidget *anchor, bool grid);

    QPointer<ProductAggregates> m_aggregates;
    CardPictures m_pictures;
    QList<Product> m_products;
    QString m_shopId;
    CatalogueAccess m_access;
    QWidget *m_canvas;
    QHash<int, QWidget *> m_built;
    bool m_grid = false;
    // The grid card under a press, and the timer that makes the press long.
    QPointer<QWidget> m_pressed;
    QTimer m_longPress;
    bool m_longPressFired = false;
};

} // namespace norvale
