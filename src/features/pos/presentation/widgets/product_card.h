#pragma once

#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"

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

// Colours of the selling screen's two palettes.
struct PosPalette {
    bool dark = true;
    QColor page() const { return dark ? QColor(0x0F, 0x17, 0x2A) : QColor(0xF1, 0xF5, 0xF9); }
    QColor card() const { return dark ? QColor(0x1E, 0x29, 0x3B) : QColor(Qt::white); }
    QColor text() const { return dark ? QColor(0xF1, 0xF5, 0xF9) : QColor(0x1E, 0x29, 0x3B); }
    QColor muted() const { return dark ? QColor(0x94, 0xA3, 0xB8) : QColor(0x64, 0x74, 0x8B); }
    QColor accent() const { return QColor(0xF5, 0x9E, 0x0B); }
    static QColor red() { return QColor(0xC6, 0x28, 0x28); }
    static QColor orange() { return QColor(0xEF, 0x6C, 0x00); }
    static QColor green() { return QColor(0x2E, 0x7D, 0x32); }
    static QColor purple() { return QColor(0x7B, 0x1F, 0xA2); }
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
