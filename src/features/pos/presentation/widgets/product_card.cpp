/*
 * Turns a product into the texts, colours and pixels of one selling cell, either a grid card or a
 * list row. Wording and chips are chosen from stock, variants and tier prices, geometry() and
 * rowGeometry() place the parts in the cell, and paintCard() and paintRow() draw them through the
 * shared picture, chip and icon helpers. The card is handed its price label ready made, since that
 * label may depend on the variants' prices, while the row works out its shorter price text from
 * product and tier. Apart from the icon cache in paintIcon(), nothing is remembered between calls.
 */
#include "features/pos/presentation/widgets/product_card.h"

#include "shared/theme/material_icons.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/number_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QHash>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Icons are drawn into every painted cell: each one is rendered once per name, colour and size.
void paintIcon(QPainter &painter, const QString &name, const QColor &colour, const QRect &rect)
{
    // One map serves every cell for the life of the program. The key has to hold whatever changes
    // the pixels, the device ratio included, or a cell on a screen of another scale would get an
    // icon rendered for the first one.
    static QHash<QString, QPixmap> rendered;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = name + u'|' + colour.name(QColor::HexArgb) + u'|' + QString::number(rect.width()) + u'x'
                        + QString::number(rect.height()) + u'@' + QString::number(ratio);
    auto it = rendered.constFind(key);
    if (it == rendered.cend()) {
        // The map is emptied once it holds more than 512 icons, so it never grows past 513. This
        // comes before the insert, and `it` is then taken from insert(), so no iterator from
        // before the clear is used.
        if (rendered.size() > 512)
            rendered.clear();
        // The pixmap is sized in device pixels and then marked with the ratio: a 14 pixel icon at
        // ratio 2 is stored as 28 by 28 and still covers 14 pixels of the cell.
        QPixmap pixmap(QSize(rect.width(), rect.height()) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter into(&pixmap);
        MaterialIcons::icon(name, colour, std::max(8, std::min(rect.width(), rect.height())))
            .paint(&into, QRect(QPoint(0, 0), rect.size()));
        into.end();
        it = rendered.insert(key, pixmap);
    }
    painter.drawPixmap(rect.topLeft(), *it);
}

// Whole dinars with thousands separators, without the currency: the two ends of a price range.
QString groupedDinars(double value)
{
    return number_text::groupThousands(number_text::fixed(value, 0));
}

// A filled chip carries white text; a tinted one its own colour, deepened to read on the tint.
void paintChip(QPainter &painter, const QRect &rect, const PosChip &chip, bool filled, const PosPalette &palette)
{
    const QColor ink = filled ? QColor(Qt::white) : palette.onTint(chip.colour);
    painter.save();
    QPainterPath path;
    // A radius of half the height makes the ends fully round.
    path.addRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    QColor fill = chip.colour;
    if (!filled)
        fill.setAlpha(40);
    painter.fillPath(path, fill);
    QFont font = painter.font();
    // chipRect() measures with this same size rule and weight. Change both together, or the text
    // is elided in a chip that was sized for another font. A height of 20 gives 11 pixel text; 18
    // and below give the minimum of 9.
    font.setPixelSize(std::max(9, rect.height() - 9));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(filled ? QColor(Qt::white) : ink);
    QRect text = rect.adjusted(6, 0, -6, 0);
    if (!chip.icon.isEmpty()) {
        const int side = rect.height() - 6;
        // The icon takes the right end of the chip whatever the layout direction, 3 pixels clear
        // of top and bottom, and the text is then cut back to end before it.
        const QRect icon(text.right() - side, rect.top() + 3, side, side);
        paintIcon(painter, chip.icon, ink, icon);
        text.setRight(icon.left() - 3);
    }
    painter.drawText(text, Qt::AlignCenter, QFontMetrics(font).elidedText(chip.text, Qt::ElideRight, text.width()));
    painter.restore();
}

// Measures the chip that paintChip() will draw. The anchor is the chip's top right corner with
// `alignRight` and its top left corner otherwise, so the chip grows away from the edge it is
// pinned to.
QRect chipRect(const QFont &font, const PosChip &chip, int height, const QPoint &anchor, bool alignRight)
{
    QFont f = font;
    f.setPixelSize(std::max(9, height - 9));
    f.setBold(true);
    // paintChip() spends 12 pixels on side margins, which leaves the text 10 to spare out of the
    // 22. With an icon the extra height covers the icon (height less 6) and its gap of 3, leaving
    // 13 to spare.
    const int width = QFontMetrics(f).horizontalAdvance(chip.text) + 22 + (chip.icon.isEmpty() ? 0 : height);
    return alignRight ? QRect(anchor.x() - width, anchor.y(), width, height) : QRect(anchor.x(), anchor.y(), width, height);
}

// Draws the image, or a plain well with an icon a third of the shorter side. A `shown` picture
// whose image is null falls through to the well and gets the same icon as a product without a
// picture.
void paintPicture(QPainter &painter, const QRect &rect, const ProductCard::Picture &picture, const PosPalette &palette)
{
    painter.save();
    painter.setClipRect(rect);
    using State = ProductCard::Picture::State;
    if (picture.state == State::shown && !picture.image.isNull()) {
        // Cropped to fill.
        const QSize scaled = picture.image.size().scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        // The scaled image is centred on the rect and may reach past it; the clip set above cuts
        // the excess. A 400 by 200 image in a 100 by 100 rect is drawn 200 by 100, losing about 50
        // pixels on each side.
        const QRect target(rect.center().x() - scaled.width() / 2, rect.center().y() - scaled.height() / 2,
                           scaled.width(), scaled.height());
        painter.drawImage(target, picture.image);
    } else {
        painter.fillRect(rect, palette.well());
        const int side = std::min(rect.width(), rect.height()) / 3;
        const QRect icon(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
        const QString name = picture.state == State::loading  ? u"hourglass_empty"_s
                             : picture.state == State::failed ? u"broken_image"_s
                                                              : u"inventory_2"_s;
        paintIcon(painter, name, palette.muted(), icon);
    }
    painter.restore();
}

} // namespace

QString ProductCard::barcodeLine(const Product &product)
{
    // A barcode that is present but empty reads as none.
    if (product.barcode && !product.barcode->isEmpty())
        return u"الباركود: "_s + *product.barcode;
    return u"بدون باركود"_s;
}

PosChip ProductCard::stockChip(int stock)
{
    // Zero and negative stock both give the text without a number, so a negative count is not
    // shown on the card.
    if (stock <= 0)
        return {u"غير متوفر"_s, PosPalette::red(), u"close"_s};
    const QString text = QString::number(stock) + u" قطعة"_s;
    if (stock < 10)
        return {text, PosPalette::orange(), u"warning"_s};
    return {text, PosPalette::green(), u"check_circle"_s};
}

PosChip ProductCard::listStockChip(const Product &product)
{
    // With variants there is no orange step: a stock of 3 is purple here, where a plain product
    // with 3 would be orange. These chips carry no icon, so chipRect() reserves no room for one.
    if (product.hasVariants) {
        if (product.stock < 1)
            return {u"نفد"_s, PosPalette::red(), {}};
        return {u"متغيرات: "_s + QString::number(product.stock) + u" 🎨"_s, PosPalette::purple(), {}};
    }
    const QString text = u"المخزون: "_s + QString::number(product.stock);
    if (product.stock <= 0)
        return {text, PosPalette::red(), {}};
    if (product.stock <= 9)
        return {text, PosPalette::orange(), {}};
    return {text, PosPalette::green(), {}};
}

double ProductCard::tierPrice(const Product &product, const QString &tier)
{
    // A tier that is missing and a tier stored as 0 look the same to callers.
    return product.pricesIqd.value(tier, 0.0);
}

bool ProductCard::needsVariantSummary(const Product &product, const QString &tier)
{
    return product.hasVariants && !(tierPrice(product, tier) > 0);
}

// Answers in three steps: the product's own price when it has one, the prompt to choose while
// variants are absent or unpriced, and otherwise one price or a range. The prompt must be exactly
// kChooseVariant, because paintCard() compares the label with it to pick the ink.
QString ProductCard::priceLabel(const Product &product, const QString &tier,
                                const std::optional<QList<ProductVariant>> &variants)
{
    if (!needsVariantSummary(product, tier))
        return IraqiFormatter::formatIqd(tierPrice(product, tier));
    if (!variants)
        return kChooseVariant;
    QList<double> prices;
    for (const ProductVariant &variant : *variants) {
        // The retail price steps in only when the variant has no entry for the tier; an entry of 0
        // stays 0 and is dropped below. At tier "wholesale", variants with wholesale 5000, with
        // retail 7000 alone, and with wholesale 0 and retail 6000 give a range from 5000 to 7000.
        double price = variant.pricesIqd.value(tier, 0.0);
        if (!variant.pricesIqd.contains(tier))
            price = variant.pricesIqd.value(u"retail"_s, 0.0);
        if (price > 0)
            prices.append(price);
    }
    // This return also protects the dereferences below: on an empty list minmax_element() yields
    // the end iterator.
    if (prices.isEmpty())
        return kChooseVariant;
    const auto [lowest, highest] = std::minmax_element(prices.cbegin(), prices.cend());
    if (*lowest == *highest)
        return IraqiFormatter::formatProductPrice(*lowest);
    return groupedDinars(*lowest) + u" - "_s + groupedDinars(*highest) + u" د.ع"_s;
}

// Takes no variants, so a row shows the prompt even where the card could show a price range.
QString ProductCard::listPriceText(const Product &product, const QString &tier)
{
    if (needsVariantSummary(product, tier))
        return u"🎨 اختر"_s;
    return IraqiFormatter::formatIqd(tierPrice(product, tier));
}

// Works from both ends: picture from the top, button and price from the bottom, and the name gets
// what is left between. A 200 by 240 cell at the origin gives a card of 192 by 232, a picture 116
// high (154 on a tablet) and a button of 33, leaving the name 70 pixels of height, or 32 on a
// tablet.
ProductCard::Geometry ProductCard::geometry(const QRect &cell, bool tablet)
{
    Geometry g;
    g.card = cell.adjusted(4, 4, -4, -4);
    const int imageHeight = tablet ? g.card.height() * 2 / 3 : g.card.height() / 2;
    g.image = QRect(g.card.left() + 1, g.card.top() + 1, g.card.width() - 2, imageHeight);
    const int chip = std::clamp(g.card.height() / 12, 16, 22);
    // Chip and badge have width 0 here because their width depends on text and font. paintCard()
    // uses only their top left corner and height and gets the real rect from chipRect().
    g.stockChip = QRect(g.card.right() - 6, g.card.top() + 6, 0, chip);
    g.saleBadge = QRect(g.card.left() + 6, g.card.top() + 6, 0, chip);
    const int button = std::clamp(g.card.height() / 7, 24, 34);
    const int bottom = g.card.bottom() - 6;
    g.addButton = QRect(g.card.left() + 6, bottom - button, button, button);
    g.price = QRect(g.addButton.right() + 6, g.addButton.top(), g.card.right() - 6 - g.addButton.right() - 6, button);
    g.name = QRect(g.card.left() + 8, g.image.bottom() + 4, g.card.width() - 16, g.price.top() - g.image.bottom() - 6);
    return g;
}

// Picture, button and price have fixed sizes, and the two text lines share the remaining width. A
// left-to-right cell 600 wide leaves the texts 356 pixels; right-to-left mirrors the order of the
// parts.
ProductCard::RowGeometry ProductCard::rowGeometry(const QRect &cell, Qt::LayoutDirection direction)
{
    RowGeometry g;
    g.row = cell.adjusted(6, 3, -6, -3);
    const bool rtl = direction == Qt::RightToLeft;
    const int mid = g.row.center().y();
    g.image = rtl ? QRect(g.row.right() - 8 - 50, mid - 25, 50, 50) : QRect(g.row.left() + 8, mid - 25, 50, 50);
    g.addButton = rtl ? QRect(g.row.left() + 8, mid - 16, 32, 32) : QRect(g.row.right() - 8 - 32, mid - 16, 32, 32);
    const int priceWidth = 110;
    g.price = rtl ? QRect(g.addButton.right() + 6, mid - 14, priceWidth, 28)
                  : QRect(g.addButton.left() - 6 - priceWidth, mid - 14, priceWidth, 28);
    const int textLeft = rtl ? g.price.right() + 8 : g.image.right() + 10;
    const int textRight = rtl ? g.image.left() - 10 : g.price.left() - 8;
    g.title = QRect(textLeft, g.row.top() + 8, textRight - textLeft, g.row.height() / 2 - 8);
    g.subtitle = QRect(textLeft, g.title.bottom() + 2, textRight - textLeft, g.row.bottom() - 6 - g.title.bottom() - 2);
    return g;
}

void ProductCard::paintCard(QPainter &painter, const QRect &cell, const Product &product, const QString &priceLabel,
                            const Picture &picture, const PosPalette &palette, bool tablet, bool hovered)
{
    const Geometry g = geometry(cell, tablet);
    const PosChip stock = stockChip(product.stock);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(g.card), 12, 12);
    // lighter() with a factor under 100 darkens, so hovering brightens a dark card by 125 and
    // slightly dims a light one by 97.
    painter.fillPath(card, hovered ? palette.card().lighter(palette.dark ? 125 : 97) : palette.card());
    painter.setClipPath(card);
    paintPicture(painter, g.image, picture, palette);
    // Clipping goes off before the border is drawn, since the stroke lies half outside the path
    // and would lose that half.
    painter.setClipping(false);
    QColor border = stock.colour;
    border.setAlpha(160);
    painter.setPen(QPen(border, 1.5));
    painter.drawPath(card);

    // Chips come after the picture because they lie over its top corners. paintChip() restores the
    // painter, so its font does not leak into the texts below.
    paintChip(painter, chipRect(painter.font(), stock, g.stockChip.height(), g.stockChip.topLeft(), true), stock, true, palette);
    if (product.isOnSale) {
        const PosChip sale{u"خصم"_s, PosPalette::red(), u"local_offer"_s};
        paintChip(painter, chipRect(painter.font(), sale, g.saleBadge.height(), g.saleBadge.topLeft(), false), sale, true, palette);
    }

    QFont font = painter.font();
    font.setPixelSize(std::clamp(g.card.height() / 16, 11, 15));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(palette.text());
    // The name is elided to just under two lines' width and left to wrap: a name rect 176 wide
    // allows 344 pixels of text.
    painter.drawText(g.name, Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap,
                     QFontMetrics(font).elidedText(product.name, Qt::ElideRight, g.name.width() * 2 - 8));

    font.setPixelSize(std::clamp(g.card.height() / 17, 10, 14));
    painter.setFont(font);
    painter.setPen(priceLabel == kChooseVariant ? palette.ink(PosPalette::purple()) : palette.accent());
    painter.drawText(g.price, Qt::AlignRight | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(priceLabel, Qt::ElideRight, g.price.width()));

    QPainterPath button;
    button.addRoundedRect(QRectF(g.addButton), 8, 8);
    painter.fillPath(button, PosPalette::blue());
    paintIcon(painter, u"add_shopping_cart"_s, Qt::white, g.addButton.adjusted(5, 5, -5, -5));
    painter.restore();
}

// Follows the order of paintCard(), but the border takes its colour from the list chip, so it
// turns purple for a product with variants in stock.
void ProductCard::paintRow(QPainter &painter, const QRect &cell, const Product &product, const QString &tier,
                           const Picture &picture, const PosPalette &palette, bool hovered,
                           Qt::LayoutDirection direction)
{
    const RowGeometry g = rowGeometry(cell, direction);
    const PosChip chip = listStockChip(product);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath row;
    row.addRoundedRect(QRectF(g.row), 10, 10);
    painter.fillPath(row, hovered ? palette.card().lighter(palette.dark ? 125 : 97) : palette.card());
    QColor border = chip.colour;
    border.setAlpha(150);
    painter.setPen(QPen(border, 1.2));
    painter.drawPath(row);
    QPainterPath image;
    image.addRoundedRect(QRectF(g.image), 8, 8);
    painter.setClipPath(image);
    paintPicture(painter, g.image, picture, palette);
    painter.setClipping(false);

    const Qt::Alignment start = (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(palette.text());
    painter.drawText(g.title, start, QFontMetrics(font).elidedText(product.name, Qt::ElideRight, g.title.width()));

    font.setPixelSize(12);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(palette.muted());
    const QString sku = barcodeLine(product);
    // The barcode line takes at most half the subtitle, so that a long code is elided before it
    // crowds out the stock chip that follows it.
    const int skuWidth = std::min(g.subtitle.width() / 2, QFontMetrics(font).horizontalAdvance(sku) + 4);
    const bool rtl = direction == Qt::RightToLeft;
    const QRect skuRect = rtl ? QRect(g.subtitle.right() - skuWidth, g.subtitle.top(), skuWidth, g.subtitle.height())
                              : QRect(g.subtitle.left(), g.subtitle.top(), skuWidth, g.subtitle.height());
    painter.drawText(skuRect, start, QFontMetrics(font).elidedText(sku, Qt::ElideRight, skuRect.width()));
    const int chipHeight = 20;
    // The chip starts 8 pixels past the barcode in reading direction, so right-to-left the anchor
    // is its right edge, which is why `rtl` is passed as `alignRight`.
    const QPoint anchor = rtl ? QPoint(skuRect.left() - 8, g.subtitle.center().y() - chipHeight / 2)
                              : QPoint(skuRect.right() + 8, g.subtitle.center().y() - chipHeight / 2);
    paintChip(painter, chipRect(font, chip, chipHeight, anchor, rtl), chip, false, palette);

    const QString price = listPriceText(product, tier);
    const bool choose = needsVariantSummary(product, tier);
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    if (choose) {
        // The prompt is pinned to the edge of the price area beside the add button and grows
        // towards the texts. Its height of 24, set 2 down, centres it in the 28 pixel price area.
        paintChip(painter, chipRect(font, {price, PosPalette::purple(), {}}, 24,
                                    rtl ? QPoint(g.price.left(), g.price.top() + 2) : QPoint(g.price.right(), g.price.top() + 2),
                                    !rtl),
                  {price, PosPalette::purple(), {}}, true, palette);
    } else {
        painter.setPen(palette.accent());
        painter.drawText(g.price, (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, price);
    }
    QPainterPath button;
    button.addRoundedRect(QRectF(g.addButton), 8, 8);
    painter.fillPath(button, PosPalette::blue());
    paintIcon(painter, u"add_shopping_cart"_s, Qt::white, g.addButton.adjusted(5, 5, -5, -5));
    painter.restore();
}

} // namespace norvale
