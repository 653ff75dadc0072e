#pragma once

#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;

namespace norvale {

// A small coloured label on a card or row: its text, colour and icon name.
struct PosChip {
    QString text;
    QColor colour;
    QString icon;

    friend bool operator==(const PosChip &, const PosChip &) = default;
};

// How one product cell of the selling grid reads and looks. Cells are painted, not built as
// widgets: a catalogue of hundreds of thousands of products must cost only the cells on screen.
class ProductCard {
public:
    static inline const QString kChooseVariant = QStringLiteral("🎨 اختر المتغير");
    static inline const QString kAddTooltip = QStringLiteral("إضافة للسلة");

    // The card's stock chip: none or less on red, 1 to 9 on orange, 10 and more on green.
    static PosChip stockChip(int stock);
    // The list row's chip: a plain product's stock, or for a product with variants "نفد" below 1
    // and otherwise the summed variant stock in purple.
    static PosChip listStockChip(const Product &product);
    // The product's dinar price at the tier, 0 when it has none.
    static double tierPrice(const Product &product, const QString &tier);
    // A product with variants and no positive tier price shows its variants' prices instead.
    static bool needsVariantSummary(const Product &product, const QString &tier);
    // The card's price label. For a product that needs a variant summary, `variants` are its
    // variants once they arrived (none while loading or after a failure).
    static QString priceLabel(const Product &product, const QString &tier,
                              const std::optional<QList<ProductVariant>> &variants);
    // The list row's subtitle: "الباركود: " and the barcode, or "بدون باركود".
    static QString barcodeLine(const Product &product);
    // The list row's trailing price: "🎨 اختر" for a product that needs a variant summary.
    static QString listPriceText(const Product &product, const QString &tier);

    // Where things sit in a card of the given cell; the picture takes half the height, two
    // thirds on a tablet.
    struct Geometry {
        QRect card, image, stockChip, saleBadge, name, price, addButton;
    };
    static Geometry geometry(const QRect &cell, bool tablet);
    // The list row: the square picture at the start, texts in the middle, price and button at the end.
    struct RowGeometry {
        QRect row, image, title, subtitle, price, addButton;
    };
    static RowGeometry rowGeometry(const QRect &cell, Qt::LayoutDirection direction);

    // What a cell's picture is: none, still loading, failed, or the image.
    struct Picture {
        enum class State { none, loading, failed, shown };
        State state = State::none;
        QImage image;
    };
    static void paintCard(QPainter &painter, const QRect &cell, const Product &product, const QString &priceLabel,
                          const Picture &picture, const PosPalette &palette, bool tablet, bool hovered);
    static void paintRow(QPainter &painter, const QRect &cell, const Product &product, const QString &tier,
                         const Picture &picture, const PosPalette &palette, bool hovered,
                         Qt::LayoutDirection direction);
};

} // namespace norvale
