#pragma once

#include "features/pos/application/pos_selections.h"
#include "features/pos/presentation/widgets/variant_price_summaries.h"
#include "features/products/application/product_list_view.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>
#include <memory>

class QStackedLayout;

namespace norvale {

class CartNotifier;
class NetworkImageCache;
class PosCellPictures;
class PosProductsModel;
class PosProductsView;
class ProductCardDelegate;

// The selling screen's products as cards or rows, one model and view over the filtered list. A
// tap puts a product in the cart: a plain one at once (confirmed only when the cart really took
// it), one with variants through the variant dialog.
class PosProductsGrid final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kEmptyTitle = QStringLiteral("ما في منتجات متاحة");
    static inline const QString kEmptyHint = QStringLiteral("جرب تصنيف آخر أو تغيير معايير البحث");

    struct Services {
        CartNotifier *cart = nullptr;
        // "grid" or "list"; watched.
        std::shared_ptr<PosSelection<QString>> viewMode;
        // The variants behind a card's price range (variantsForProductProvider).
        VariantPriceSummaries::Loader loadVariants;
        // Opens the variant selection dialog for the product.
        std::function<void(const Product &product)> chooseVariant;
        NetworkImageCache *pictures = nullptr;
    };

    PosProductsGrid(Services services, QWidget *parent = nullptr);
    ~PosProductsGrid() override;

    void setShopId(const QString &shopId);
    void setProducts(ProductListView products);
    void setPriceTier(const QString &tier);
    void setDark(bool dark);
    // The window's width decides the phone card shape and the room kept below the list.
    void setScreenWidth(int width);

    // What a tap on the card (or list row) and a press of its add button do.
    void tapCell(int row);
    void pressAdd(int row);

    PosProductsView *view() const { return m_view; }
    PosProductsModel *model() const { return m_model; }
    ProductCardDelegate *delegate() const { return m_delegate; }
    VariantPriceSummaries *summaries() const { return m_summaries; }
    bool showsEmptyState() const;

private:
    void addAction(const Product &product);
    // Adds a plain product and says what the cart did with it.
    void addPlain(const Product &product);
    void refuse(const Product &product);
    void followViewMode();
    void afterPaint(int first, int last);
    // Paints the cards near the screen that are not kept yet, between frames.
    void prepareAhead();

    Services m_services;
    PosProductsModel *m_model;
    VariantPriceSummaries *m_summaries;
    PosCellPictures *m_pictures;
    ProductCardDelegate *m_delegate;
    PosProductsView *m_view;
    QWidget *m_empty;
    QStackedLayout *m_stack;
    QString m_tier = QStringLiteral("retail");
    std::pair<int, int> m_ahead{0, -1};
    bool m_preparing = false;
};

} // namespace norvale
