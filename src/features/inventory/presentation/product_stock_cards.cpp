/*
 * Presents products as a flat list of stock cards and paints them. The model keeps the whole
 * product list beside a list of positions into it, and a row number goes through both to reach its
 * product. The delegate asks the model for that product and its finished texts, so the wording is
 * settled in the model and the drawing in the delegate. For a product with variants, building the
 * texts is also what asks the aggregates for its figures; when they change, the model repaints
 * that one row. A mouse release on the painted edit button comes back as editRequested with the
 * row.
 */
#include "features/inventory/presentation/product_stock_cards.h"

#include "features/inventory/application/stock_overview_rules.h"
#include "features/products/presentation/widgets/product_aggregates.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QColor statusColour(int stock)
{
    switch (StockOverviewRules::classOf(stock)) {
    case StockOverviewRules::StockClass::out:
        return QColor(0xC6, 0x28, 0x28);
    case StockOverviewRules::StockClass::low:
        return QColor(0xB2, 0x4A, 0x00);
    case StockOverviewRules::StockClass::available:
        break;
    }
    // The available class leaves the switch by break and lands here, so the function returns a
    // colour whatever classOf gives.
    return QColor(0x2E, 0x7D, 0x32);
}

} // namespace

ProductStockCardModel::ProductStockCardModel(ProductAggregates *aggregates, QObject *parent)
    : QAbstractListModel(parent), m_aggregates(aggregates)
{
    // An id that is not in m_rowOf belongs to no card waiting for figures and is ignored.
    // Otherwise dataChanged covers a single row, and its repaint calls texts() again, which picks
    // up the new entry.
    connect(m_aggregates, &ProductAggregates::changed, this, [this](const QString &productId) {
        const auto it = m_rowOf.constFind(productId);
        if (it == m_rowOf.constEnd())
            return;
        const QModelIndex at = index(*it);
        Q_EMIT dataChanged(at, at);
    });
}

// Each value in rows must be a valid position in all, since productAt looks it up unchecked. With
// rows {4, 1}, row 0 shows all[4] and row 1 shows all[1].
void ProductStockCardModel::setProducts(QList<Product> all, QList<int> rows, QString shopId, QString currency)
{
    // The lists change between the begin and end of the reset, so that views drop their old
    // indexes instead of reading rows that no longer match.
    beginResetModel();
    m_all = std::move(all);
    m_rows = std::move(rows);
    m_shopId = std::move(shopId);
    m_currency = std::move(currency);
    // Row numbers of the previous list would make a changed signal repaint the wrong card, or one
    // past the end.
    m_rowOf.clear();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const Product &p = m_all.at(m_rows.at(i));
        if (p.hasVariants)
            m_rowOf.insert(p.id.value_or(QString()), int(i));
    }
    endResetModel();
}

QList<Product> ProductStockCardModel::products() const
{
    QList<Product> out;
    out.reserve(m_rows.size());
    for (int row : m_rows)
        out.append(m_all.at(row));
    return out;
}

int ProductStockCardModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has rows under the invalid root index only; a card has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProductStockCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Product &p = productAt(index.row());
    if (role == Qt::DisplayRole)
        return p.name;
    // This role yields the row number, not the product itself; productAt turns it into the product
    // without copying it into a variant.
    if (role == ProductRole)
        return QVariant::fromValue(index.row());
    return {};
}

ProductStockCardModel::Texts ProductStockCardModel::texts(int row) const
{
    const Product &p = productAt(row);
    Texts t;
    t.brand = p.brand && !p.brand->isEmpty() ? u"🏭 "_s + *p.brand : QString();
    // Aggregates are watched per shop, so with no shop id even a product with variants falls back
    // to its own stock and cost. The variants tag then stays empty.
    if (!p.hasVariants || m_shopId.isEmpty()) {
        t.stock = QString::number(p.stock);
        t.status = StockOverviewRules::statusLabel(p.stock);
        t.cost = u"التكلفة: "_s + formatPrimaryCurrency(p.costPriceInPrimaryCurrency.value_or(0), m_currency);
        return t;
    }
    // Runs each time the texts are built, hence on painting, which is why cards that are not
    // painted ask for nothing.
    const ProductAggregates::Entry &entry = m_aggregates->watch(p, m_shopId);
    switch (entry.status) {
    case ProductAggregates::Entry::Status::loading:
        t.stock = u"..."_s;
        t.cost = u"التكلفة: جاري التحميل..."_s;
        break;
    // A failed load keeps the dots for the stock and shows a cost of zero. The variants tag stays
    // empty, and paint reads that as "no figures yet".
    case ProductAggregates::Entry::Status::failed:
        t.stock = u"..."_s;
        t.cost = u"التكلفة: "_s + formatPrimaryCurrency(0, m_currency);
        break;
    case ProductAggregates::Entry::Status::data:
        t.stock = QString::number(entry.data.totalStock);
        t.cost = u"التكلفة: "_s + formatPrimaryCurrency(entry.data.averageCost, m_currency);
        t.variants = QString::number(entry.data.activeVariantCount) + u" نوع"_s;
        break;
    }
    return t;
}

ProductStockCardDelegate::ProductStockCardDelegate(PictureFile pictureFile, QObject *parent)
    : QStyledItemDelegate(parent), m_pictureFile(std::move(pictureFile))
{
}

QSize ProductStockCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The fixed height includes the 4 pixel gaps that paint leaves above and below, so the card
    // itself is 94 high.
    return {option.rect.width(), kCardHeight};
}

// Both paint and editorEvent take the button's place from here, so the drawn button and the area
// that reacts stay the same.
QRect ProductStockCardDelegate::editButtonRect(const QRect &card)
{
    // The row reads right to left: the picture at the right edge, the edit button at the left.
    return QRect(card.left() + 12, card.center().y() - 18, 36, 36);
}

// Keeps one pixmap per reference for the delegate's lifetime. A null pixmap is kept too, so a
// picture that could not be loaded is not read again on each repaint.
QPixmap ProductStockCardDelegate::picture(const QString &reference) const
{
    const auto it = m_pictures.constFind(reference);
    if (it != m_pictures.constEnd())
        return *it;
    QPixmap pixmap;
    if (const std::optional<QString> file = m_pictureFile ? m_pictureFile(reference) : std::nullopt) {
        QImage image(*file);
        // 110 is twice the tile's side of 55. Expanding makes the shorter side 110: an 800 by 400
        // picture is kept as 220 by 110.
        if (!image.isNull())
            pixmap = QPixmap::fromImage(image.scaled(110, 110, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }
    m_pictures.insert(reference, pixmap);
    return pixmap;
}

void ProductStockCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    // The cast is unchecked: the delegate must sit on a ProductStockCardModel directly, with no
    // proxy model between.
    const auto *model = static_cast<const ProductStockCardModel *>(index.model());
    const Product &p = model->productAt(index.row());
    const ProductStockCardModel::Texts t = model->texts(index.row());
    const QColor colour = statusColour(p.stock);

    // The view's painter is shared between rows, so the pens, fonts and clip set below are undone
    // by restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(8, 4, -8, -4);
    QPainterPath frame;
    frame.addRoundedRect(card, 12, 12);
    painter->fillPath(frame, QColor(Qt::white));
    painter->setPen(QPen(colour.lighter(150), 1.5));
    painter->drawPath(frame);

    // Picture tile at the right (the start of a right-to-left row).
    const QRect tile(card.right() - 12 - 55, card.center().y() - 27, 55, 55);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    QColor tint = colour;
    tint.setAlpha(30);
    painter->fillPath(tilePath, tint);
    const QPixmap pixmap = p.imageUrls.isEmpty() ? QPixmap() : picture(p.imageUrls.first());
    if (!pixmap.isNull()) {
        painter->setClipPath(tilePath);
        // The source rectangle cuts the middle out of the scaled picture. A stored 220 by 110
        // becomes 110 by 55 here, and the cut starts at x = (110 - 55) / 2 = 27.
        const QPixmap scaled = pixmap.scaled(tile.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter->drawPixmap(tile, scaled, QRect((scaled.width() - tile.width()) / 2, (scaled.height() - tile.height()) / 2,
                                                tile.width(), tile.height()));
        // Left on, the tile's clip would hide the stock column, the button and the texts drawn
        // next.
        painter->setClipping(false);
    } else {
        painter->setFont(AppFonts::iconFont(26));
        painter->setPen(colour);
        painter->drawText(tile, Qt::AlignCenter, MaterialIcons::glyph(u"inventory_2"_s));
    }

    // Stock column beside the edit button.
    const QRect edit = editButtonRect(card);
    // The columns are chained from the left. In a row 400 wide starting at 0, the card runs from x
    // 8 to 391, the button from 20 to 55, this box from 65 to 136 and the picture from 324 to 378,
    // which leaves 146 to 313 for the texts.
    const QRect stockBox(edit.right() + 10, card.top() + 14, 72, card.height() - 28);
    QFont base = option.font;
    QFont bold = base;
    bold.setBold(true);
    // A font sized in points reports a pixel size of -1, so the enlargement has to follow the unit
    // in use.
    if (base.pixelSize() > 0)
        bold.setPixelSize(base.pixelSize() + 2);
    else
        bold.setPointSizeF(base.pointSizeF() * 1.15);
    QColor figureColour = colour;
    // A filled variants tag means the total has arrived and t.stock is a number. The dots shown
    // before that would convert to 0 and take the colour of an empty stock.
    if (p.hasVariants && t.variants.size() > 0)
        figureColour = statusColour(t.stock.toInt());
    QRect badge(stockBox.left(), stockBox.top(), stockBox.width(), 30);
    QPainterPath badgePath;
    badgePath.addRoundedRect(badge, 8, 8);
    QColor badgeTint = figureColour;
    badgeTint.setAlpha(28);
    painter->fillPath(badgePath, badgeTint);
    painter->setFont(bold);
    painter->setPen(figureColour);
    painter->drawText(badge, Qt::AlignCenter, t.stock);
    painter->setFont(base);
    const QRect under(stockBox.left(), badge.bottom() + 4, stockBox.width(), stockBox.bottom() - badge.bottom() - 4);
    // While variant figures are loading or have failed, neither branch applies and the space under
    // the badge stays blank.
    if (!t.variants.isEmpty()) {
        painter->setPen(QColor(0x6A, 0x1B, 0x9A));
        painter->drawText(under, Qt::AlignHCenter | Qt::AlignTop, t.variants);
    } else if (!p.hasVariants) {
        painter->setPen(colour);
        painter->drawText(under, Qt::AlignHCenter | Qt::AlignTop, t.status);
    }

    // Edit button.
    QPainterPath editPath;
    editPath.addEllipse(edit);
    painter->fillPath(editPath, QColor(0xE3, 0xF2, 0xFD));
    painter->setFont(AppFonts::iconFont(20));
    painter->setPen(QColor(0x15, 0x65, 0xC0));
    painter->drawText(edit, Qt::AlignCenter, MaterialIcons::glyph(u"edit"_s));

    // Texts between the picture and the stock column.
    const QRect text(stockBox.right() + 10, card.top() + 8, tile.left() - 10 - stockBox.right() - 10, card.height() - 16);
    const QFontMetrics fm(base);
    QFont nameFont = base;
    nameFont.setBold(true);
    painter->setFont(nameFont);
    painter->setPen(QColor(0x21, 0x21, 0x21));
    const QFontMetrics nfm(nameFont);
    const QString name = nfm.elidedText(p.name, Qt::ElideRight, text.width());
    int y = text.top();
    painter->drawText(QRect(text.left(), y, text.width(), nfm.height()), Qt::AlignRight | Qt::AlignVCenter, name);
    y += nfm.height() + 2;
    painter->setFont(base);
    const bool variantCost = p.hasVariants && !t.variants.isEmpty();
    painter->setPen(variantCost ? QColor(0x2E, 0x7D, 0x32) : QColor(0x55, 0x55, 0x55));
    // The dots go at the start of the string, so a narrow card shortens the label and keeps the
    // amount at its end.
    painter->drawText(QRect(text.left(), y, text.width(), fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                      fm.elidedText(t.cost, Qt::ElideLeft, text.width()));
    y += fm.height() + 2;
    if (!t.brand.isEmpty()) {
        painter->setPen(QColor(0x55, 0x55, 0x55));
        painter->drawText(QRect(text.left(), y, text.width(), fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                          fm.elidedText(t.brand, Qt::ElideRight, text.width()));
    }
    painter->restore();
}

bool ProductStockCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                           const QModelIndex &index)
{
    // Returning false leaves the event to the view's own handling.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // These margins must equal those in paint, or the clickable area drifts away from the drawn
    // button.
    const QRect card = option.rect.adjusted(8, 4, -8, -4);
    if (!editButtonRect(card).contains(mouse->position().toPoint()))
        return false;
    Q_EMIT editRequested(index.row());
    return true;
}

} // namespace norvale
