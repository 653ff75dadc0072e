#pragma once

#include "features/products/domain/product.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace norvale {

// How the stock overview classes and narrows the catalogue. Two low-stock rules live side by
// side: the alert, the card and the search keyword use a fixed bound of 10, the chip the
// product's own threshold (10 when it has none).
struct StockOverviewRules {
    static constexpr int kFixedLowBound = 10;
    static inline const QString kOutKeyword = QStringLiteral("نفد");
    static inline const QString kLowKeyword = QStringLiteral("منخفض");

    enum class StockClass { available, low, out };
    enum class Chip { all, low, out };

    struct Metrics {
        double totalValue = 0;
        qint64 totalQuantity = 0;
        int productCount = 0;
        double averageValue = 0;
        int outCount = 0;
        int lowFixedCount = 0;
    };
    struct ChipCounts {
        int all = 0;
        int low = 0;
        int out = 0;
    };

    static bool isOut(int stock) { return stock < 1; }
    static bool isLowFixed(int stock) { return stock >= 1 && stock <= kFixedLowBound; }
    static bool isLowByThreshold(const Product &product)
    {
        return product.stock >= 1 && product.stock <= product.lowStockThreshold.value_or(kFixedLowBound);
    }
    // The card's class, by the fixed bound.
    static StockClass classOf(int stock)
    {
        return isOut(stock) ? StockClass::out : isLowFixed(stock) ? StockClass::low : StockClass::available;
    }
    static QString statusLabel(int stock);

    // Over the whole list: negative stock lowers the value and the quantity as it stands.
    static Metrics metrics(const QList<Product> &products);
    // The search of the products tab: the text lower-cased, never trimmed; "نفد" and "منخفض"
    // exactly are keywords, any other text is looked for in the name, the barcode as stored and
    // the brand.
    static QList<Product> search(const QList<Product> &products, const QString &text);
    static ChipCounts chipCounts(const QList<Product> &searched);
    static QList<Product> applyChip(const QList<Product> &searched, Chip chip);
    // The same over positions in the list, so a catalogue of many thousands is narrowed without
    // copying its products.
    // The names and brands lower-cased once per list, so each keystroke compares plain text.
    struct SearchIndex {
        QStringList names;
        QStringList brands;
    };
    static SearchIndex searchIndex(const QList<Product> &products);
    // With an index made from this same list, or none to lower-case as it goes.
    static QList<int> searchRows(const QList<Product> &products, const QString &text,
                                 const SearchIndex *index = nullptr);
    static ChipCounts chipCounts(const QList<Product> &products, const QList<int> &rows);
    static QList<int> applyChip(const QList<Product> &products, const QList<int> &rows, Chip chip);
    static QString chipKey(Chip chip);
    // The empty list's title for the chip.
    static QString emptyTitle(Chip chip);
};

} // namespace norvale
