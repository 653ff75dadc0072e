#pragma once

#include "features/products/application/product_list_view.h"
#include "features/products/domain/product.h"
#include "features/purchase_orders/domain/purchase_order_item.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace norvale {

// The product list's rules, without widgets: the search and the smart filters, the paging, the
// stock figures, the reorder lines and the copy a duplicate starts from. They always run over the
// whole catalogue, never over the list the till's search narrows.
class ProductListRules {
public:
    static constexpr int kPageSize = 100;
    static constexpr int kDefaultLowStockThreshold = 10;
    static constexpr int kMaxReorderQuantity = 9999;

    static inline const QString kAll = QStringLiteral("all");
    static inline const QString kLowStock = QStringLiteral("low_stock");
    static inline const QString kNoImage = QStringLiteral("no_image");
    static inline const QString kNoCategory = QStringLiteral("no_category");
    static inline const QString kOnSale = QStringLiteral("on_sale");

    // `lowStockThreshold`, or 10 when it has none.
    static int lowStockThreshold(const Product &product);
    // Low when it has no variants and its stock is at most its threshold; a product with
    // variants never is (its variants' stock is shown by its cells).
    static bool isLowStock(const Product &product);

    struct Search {
        // The text as typed: not trimmed, one space is a search too.
        QString query;
        QString filter = kAll;
        // The shop's "autoPartsCatalog" is on: part numbers and fitment are searched too.
        bool partNumbers = false;
    };
    // The name, barcode, category or brand contains the query in lower case; part numbers only
    // when the feature is on.
    static bool matchesSearch(const Product &product, const Search &search);
    // Any key but the four filters passes every product.
    static bool passesFilter(const Product &product, QStringView filter);
    // The products that pass the search and the filter, in the list's order.
    static ProductListView applySmartFilter(const QList<Product> &products, const Search &search);

    // The products of one page: [start, end) of the filtered list, and the page shown, which
    // falls back to 1 when the page asked for lies past the end.
    struct Page {
        qsizetype start = 0;
        qsizetype end = 0;
        int page = 1;
    };
    static Page applyPagination(qsizetype count, int page);
    static int pageCount(qsizetype count);
    // The bar shows only above a page's worth.
    static bool showsPaginationBar(qsizetype count) { return count > kPageSize; }
    // "عرض 1-100 من أصل 101 منتج"
    static QString paginationSummary(qsizetype count, int page);
    // "صفحة 1 من 2"
    static QString pageLabel(int page, int pages);

    // The band over the whole list: before the search and the filter.
    struct StockFigures {
        qsizetype count = 0;
        qsizetype simple = 0;
        double stockValue = 0;
        qsizetype low = 0;
        qsizetype withVariants = 0;
    };
    static StockFigures stockFigures(const QList<Product> &products);
    // Thousands with one decimal: "1234.6K د.ع" on a wide band, "1234.6K" on a narrow one.
    static QString stockValueText(double value, bool wide);

    // Twice the threshold less the stock, at least 1 and at most 9999.
    static int reorderQuantity(const Product &product);
    // What the shop pays for one: the dinar cost when above 0, else the "cost" price entry, else
    // 0. Never a selling price.
    static double reorderUnitCost(const Product &product);
    // One dinar line per low-stock product of the catalogue, in its order.
    static QList<PurchaseOrderItem> reorderItems(const QList<Product> &products);

    // The product a duplicate opens the form with: the name with " (نسخة)", stock 0, no id and
    // no barcode; everything else kept.
    static Product duplicateForForm(const Product &product);
    // The delete question: the variant count when the product has variants stored, else its name.
    static QString deleteConfirmation(const Product &product, int variantCount);
};

} // namespace norvale
