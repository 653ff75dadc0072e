/*
 * Shows products as cards, in rows when the view is wide and in a two-column grid when it is
 * narrow, and creates card widgets only near the visible part. slot() computes the place of any
 * position from the viewport width alone; layOut() sizes the canvas and moves existing cards with
 * it, and buildVisible() adds the missing ones after each layout or scroll. Built cards stay until
 * the products or the form change. Presses on cards pass through eventFilter(), which tells a tap
 * from a long press, and the menu button reports its actions by signal.
 */
#include "features/products/presentation/product_cards_view.h"

#include "core/images_ui/smart_image_widget.h"
#include "features/products/application/product_cell_texts.h"
#include "features/products/application/product_list_rules.h"
#include "features/products/presentation/widgets/variant_stock_cell.h"
#include "shared/theme/material_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The same colour as the text of the low-stock pill, handed to the variant stock cell of the row
// cards.
const QColor kPink(0xFFAD'1457u);
const QColor kDarkRed(0xFFB7'1C1Cu);

QLabel *label(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(style);
    return l;
}

} // namespace

ProductCardsView::ProductCardsView(ProductAggregates *aggregates, CardPictures pictures, QWidget *parent)
    : QScrollArea(parent), m_aggregates(aggregates), m_pictures(pictures), m_canvas(new QWidget(this))
{
    setObjectName(u"productCardsView"_s);
    // The canvas has no layout and is sized by layOut(), so the scroll area must not resize it.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport width, and so the card widths, from changing
    // with the number of products.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_canvas->setObjectName(u"productCardsCanvas"_s);
    setWidget(m_canvas);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPress);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        if (!m_pressed)
            return;
        // Set before the signal, so that the release that follows is not taken for a tap and does
        // not open the details as well.
        m_longPressFired = true;
        const int position = m_pressed->property("cardPosition").toInt();
        if (position >= 0 && position < m_products.size())
            Q_EMIT editRequested(m_products.at(position));
    });
}

// The cards are keyed by position, so those of the old list cannot be reused and are dropped even
// when a product appears in both lists. The members are set first because layOut() builds new
// cards from them.
void ProductCardsView::setProducts(QList<Product> products, QString shopId, CatalogueAccess access)
{
    m_products = std::move(products);
    m_shopId = std::move(shopId);
    m_access = access;
    qDeleteAll(m_built);
    m_built.clear();
    layOut();
}

// Uses the width of the whole widget, not of the viewport. A view exactly kRowCardsMinWidth wide
// still gets rows.
bool ProductCardsView::isGrid() const
{
    return width() < kRowCardsMinWidth;
}

// The rectangle of a position on the canvas, whether or not its card exists. It follows m_grid, so
// layOut() must update that before asking.
QRect ProductCardsView::slot(int position) const
{
    const int width = viewport()->width();
    if (!m_grid)
        return {8, 8 + position * (kRowCardHeight + kRowSpacing), std::max(0, width - 16), kRowCardHeight};
    // Two cells share the width left after the 8 pixel margins and the gap. If the gap were 10 and
    // the viewport 426 wide, a cell would be (426 - 16 - 10) / 2 = 200. The cell never gets
    // narrower than 80.
    const int cellWidth = std::max(80, (width - 16 - kGridSpacing) / 2);
    const int cellHeight = int(std::lround(cellWidth / kGridAspect));
    const int row = position / 2;
    // The first product of a row sits at the reading side.
    const bool first = position % 2 == 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The right-hand column is used by the first product of a pair in right-to-left layout and by
    // the second in left-to-right. Position 3 is the second of row 1, so in right-to-left it sits
    // at x = 8.
    const int x = (first == rtl) ? 8 + cellWidth + kGridSpacing : 8;
    return {x, 8 + row * (cellHeight + kGridSpacing), cellWidth, cellHeight};
}

void ProductCardsView::layOut()
{
    const bool grid = isGrid();
    // Row cards and grid cards are different widgets, so a change of form discards them all; a
    // mere change of width only moves them.
    if (grid != m_grid) {
        m_grid = grid;
        qDeleteAll(m_built);
        m_built.clear();
    }
    const int count = int(m_products.size());
    // The last position reaches lowest in both forms, as two grid cells in one row share their
    // bottom. An empty list gives height 0.
    const int height = count == 0 ? 0 : slot(count - 1).bottom() + 8;
    m_canvas->resize(viewport()->width(), height);
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it)
        it.value()->setGeometry(slot(it.key()));
    buildVisible();
}

void ProductCardsView::buildVisible()
{
    // A card's worth above and below the view, so a short scroll shows no empty slot.
    const int top = verticalScrollBar()->value() - 200;
    // With the bar at 1000 and a viewport 600 high, this covers canvas heights 800 to 1799.
    const QRect seen(0, top, viewport()->width(), viewport()->height() + 400);
    for (int i = 0; i < m_products.size(); ++i) {
        const QRect r = slot(i);
        // Slot tops never decrease with the position, so nothing after this one can be in view.
        if (r.top() > seen.bottom())
            break;
        if (!r.intersects(seen) || m_built.contains(i))
            continue;
        QWidget *card = m_grid ? buildGridCard(m_products.at(i), m_canvas) : buildRowCard(m_products.at(i), m_canvas);
        // The position is how eventFilter() and the long-press timer get back from a card to its
        // product.
        card->setProperty("cardPosition", i);
        card->setGeometry(r);
        card->installEventFilter(this);
        // A widget added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        card->show();
        m_built.insert(i, card);
    }
}

void ProductCardsView::resizeEvent(QResizeEvent *event)
{
    // The base class settles the viewport size first; layOut() reads it.
    QScrollArea::resizeEvent(event);
    layOut();
}

void ProductCardsView::scrollContentsBy(int dx, int dy)
{
    // The contents are scrolled first, then the cards that came into range are built.
    QScrollArea::scrollContentsBy(dx, dy);
    buildVisible();
}

// Gives the first image of the product, or a grey box with an icon when there is none or an image
// service is missing. A width of 0 or less means no fixed size, so the surrounding layout decides;
// the grid card passes -1 for this.
QWidget *ProductCardsView::picture(const Product &product, int width, int height, int iconSize, QWidget *parent)
{
    const QString reference = product.imageUrls.isEmpty() ? QString() : product.imageUrls.first();
    auto placeholder = [&](QWidget *owner) {
        auto *box = new QLabel(owner);
        box->setAlignment(Qt::AlignCenter);
        box->setStyleSheet(u"background: #EEEEEE; border-radius: 8px;"_s);
        box->setPixmap(MaterialIcons::icon(u"inventory_2"_s, QColor(0xFF9E'9E9Eu), iconSize).pixmap(iconSize, iconSize));
        return box;
    };
    if (reference.isEmpty() || !m_pictures.images || !m_pictures.fileStore || !m_pictures.networkImages) {
        QLabel *box = placeholder(parent);
        if (width > 0)
            box->setFixedSize(width, height);
        return box;
    }
    SmartImageOptions options;
    if (width > 0) {
        options.width = width;
        options.height = height;
    }
    options.cornerRadius = 8;
    auto *image = new SmartImageWidget(*m_pictures.images, *m_pictures.fileStore, *m_pictures.networkImages, reference,
                                       options, parent);
    // The image widget is the parent of its placeholder, so both go together.
    image->setPlaceholder(placeholder(image));
    return image;
}

QWidget *ProductCardsView::buildRowCard(const Product &product, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"productRowCard"_s);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(u"QFrame#productRowCard { background: palette(base); border: 1px solid #E0E0E0;"
                        " border-radius: 12px; }"_s);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    row->addWidget(picture(product, 56, 56, 28, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = label(product.name, u"font-weight: 700; font-size: 15px;"_s, card);
    name->setObjectName(u"productCardName"_s);
    texts->addWidget(name);
    // Category and brand are joined by a dot only when both are there; one alone stands without
    // it, and with neither the line is left out.
    QString sub;
    if (product.category)
        sub += *product.category;
    if (product.category && product.brand)
        sub += u" · "_s;
    if (product.brand)
        sub += *product.brand;
    if (!sub.isEmpty())
        texts->addWidget(label(sub, u"color: #616161; font-size: 12px;"_s, card));
    row->addLayout(texts, 1);
    auto *price = label(ProductCellTexts::dinars(product.retailPriceIqd()),
                        u"color: #2E7D32; font-weight: 700; font-size: 14px;"_s, card);
    price->setObjectName(u"productCardPrice"_s);
    row->addWidget(price);
    auto *stockBox = new QWidget(card);
    // The fixed width lines the stock up from card to card, whatever its number of digits.
    stockBox->setFixedWidth(80);
    auto *stockRow = new QHBoxLayout(stockBox);
    stockRow->setContentsMargins(0, 0, 0, 0);
    // The variant cell gets the shop and the aggregates to work from, as a product with variants
    // does not carry their stock in its own number.
    if (product.hasVariants) {
        stockRow->addWidget(new VariantStockCell(product, m_shopId, m_aggregates, CellStyle{QColor(0xFF21'2121u), 13, true},
                                                 kPink, stockBox));
    } else {
        const bool low = ProductListRules::isLowStock(product);
        auto *pill = label(QString::number(product.stock),
                           low ? u"background: #FCE4EC; color: #AD1457; border-radius: 10px; padding: 2px 10px;"
                                 " font-weight: 700;"_s
                               : u"background: #E8F5E9; color: #1B5E20; border-radius: 10px; padding: 2px 10px;"
                                 " font-weight: 700;"_s,
                           stockBox);
        pill->setObjectName(u"productCardStock"_s);
        stockRow->addWidget(pill, 0, Qt::AlignCenter);
    }
    row->addWidget(stockBox);
    auto *menu = new QToolButton(card);
    menu->setObjectName(u"productCardMenu"_s);
    menu->setIcon(MaterialIcons::icon(u"more_vert"_s, QColor(0xFF61'6161u), 22));
    menu->setToolTip(u"خيارات إضافية"_s);
    menu->setAutoRaise(true);
    // The button handles its own clicks, so opening the menu does not count as a tap on the card.
    // The product is captured by value, as the click comes long after the build.
    connect(menu, &QToolButton::clicked, this, [this, product, menu] { showMenu(product, menu, false); });
    row->addWidget(menu);
    return card;
}

QWidget *ProductCardsView::buildGridCard(const Product &product, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"productGridCard"_s);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(u"QFrame#productGridCard { background: palette(base); border: 1px solid #E0E0E0;"
                        " border-radius: 12px; }"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(6);
    // The picture takes five parts of the height, the texts four.
    auto *top = new QWidget(card);
    // One 3 by 3 grid stacks the parts: the picture spans all cells, and the badges and menu sit
    // in corner cells over it. The picture has to be created first, since later siblings are drawn
    // on top.
    auto *topLayout = new QGridLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(picture(product, -1, -1, 56, top), 0, 0, 3, 3);
    auto *stockBadge = new QWidget(top);
    stockBadge->setObjectName(u"productGridStock"_s);
    stockBadge->setStyleSheet(u"QWidget#productGridStock { background: rgba(0,0,0,170); border-radius: 10px; }"_s);
    auto *badgeRow = new QHBoxLayout(stockBadge);
    badgeRow->setContentsMargins(8, 2, 8, 2);
    if (product.hasVariants) {
        badgeRow->addWidget(new VariantStockCell(product, m_shopId, m_aggregates, CellStyle{Qt::white, 11, true},
                                                 QColor(0xFFFF'CDD2u), stockBadge));
    } else {
        const bool low = ProductListRules::isLowStock(product);
        // Dark red reads poorly on the dark badge; the light red of the same hue marks it instead.
        badgeRow->addWidget(label(QString::number(product.stock),
                                  low ? u"color: #FFCDD2; font-weight: 700;"_s : u"color: white; font-weight: 700;"_s,
                                  stockBadge));
    }
    // Leading and trailing follow the layout direction, so in right-to-left the stock badge is at
    // the right.
    topLayout->addWidget(stockBadge, 0, 0, Qt::AlignTop | Qt::AlignLeading);
    if (product.hasVariants) {
        auto *several = label(u"متعدد"_s,
                              u"background: #6A1B9A; color: white; border-radius: 10px; padding: 2px 8px; font-size: 11px;"_s,
                              top);
        several->setObjectName(u"productGridVariants"_s);
        topLayout->addWidget(several, 0, 2, Qt::AlignTop | Qt::AlignTrailing);
    }
    auto *menu = new QToolButton(top);
    menu->setObjectName(u"productCardMenu"_s);
    menu->setIcon(MaterialIcons::icon(u"more_vert"_s, QColor(0xFF42'4242u), 20));
    menu->setToolTip(u"خيارات إضافية"_s);
    menu->setStyleSheet(u"QToolButton { background: rgba(255,255,255,230); border-radius: 14px; }"_s);
    menu->setFixedSize(28, 28);
    connect(menu, &QToolButton::clicked, this, [this, product, menu] { showMenu(product, menu, true); });
    topLayout->addWidget(menu, 2, 0, Qt::AlignBottom | Qt::AlignLeading);
    column->addWidget(top, 5);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(10, 0, 10, 0);
    texts->setSpacing(4);
    auto *name = label(product.name, u"font-weight: 700; font-size: 14px;"_s, card);
    name->setObjectName(u"productCardName"_s);
    name->setWordWrap(true);
    // Limits the name to two lines: a line spacing of 18 gives 40 pixels. More text is cut off
    // rather than pushing the price down.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 4);
    texts->addWidget(name);
    auto *price = label(ProductCellTexts::dinars(product.retailPriceIqd()),
                        u"color: #2E7D32; font-weight: 700;"_s, card);
    price->setObjectName(u"productCardPrice"_s);
    texts->addWidget(price);
    // An empty category is treated like a missing one, so no blank chip appears.
    if (product.category && !product.category->isEmpty()) {
        auto *chip = label(*product.category,
                           u"background: #E3F2FD; color: #0D47A1; border-radius: 8px; padding: 1px 8px; font-size: 11px;"_s,
                           card);
        texts->addWidget(chip, 0, Qt::AlignLeading);
    }
    texts->addStretch();
    column->addLayout(texts, 4);
    return card;
}

// Opens the actions of one product under the anchor. The grid's menu is shorter: it has neither
// view nor delete. Editing, prices and deletion are offered only when the access allows changes,
// which is read at the time of opening.
void ProductCardsView::showMenu(const Product &product, QWidget *anchor, bool grid)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(u"productCardActions"_s);
    // popup() returns while the menu is still open, so the menu deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool changes = m_access.changesCatalogue();
    auto add = [&](const QString &value, const QString &text) {
        QAction *a = menu->addAction(text);
        a->setData(value);
        // The signal carries the fixed action name, not the Arabic text, together with a copy of
        // the product, so the texts can change without touching the receiver.
        connect(a, &QAction::triggered, this, [this, value, product] { Q_EMIT actionRequested(value, product); });
    };
    if (grid) {
        if (changes)
            add(u"edit"_s, u"تعديل"_s);
        add(u"duplicate"_s, u"نسخ"_s);
        if (changes)
            add(u"edit_price"_s, u"تعديل السعر"_s);
    } else {
        add(u"view"_s, u"عرض التفاصيل"_s);
        if (changes)
            add(u"edit"_s, u"تعديل"_s);
        add(u"duplicate"_s, u"نسخ"_s);
        if (changes) {
            add(u"edit_price"_s, u"تعديل السعر"_s);
            add(u"delete"_s, u"حذف"_s);
        }
    }
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

bool ProductCardsView::eventFilter(QObject *watched, QEvent *event)
{
    auto *card = qobject_cast<QWidget *>(watched);
    // The scroll area also uses this function to watch its own viewport and canvas. Those carry no
    // position and must reach the base class, or its own handling of them stops.
    if (!card || !card->property("cardPosition").isValid())
        return QScrollArea::eventFilter(watched, event);
    const int position = card->property("cardPosition").toInt();
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        m_pressed = card;
        m_longPressFired = false;
        // Only the grid's cards open the form on a long press.
        if (m_grid)
            m_longPress.start();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Stopped before anything else, so a short press can no longer turn into a long one.
        m_longPress.stop();
        // A tap starts and ends on the same card, ends inside it and has not already fired as a
        // long press; dragging off the card cancels it.
        const bool tap = m_pressed == card && !m_longPressFired && card->rect().contains(
                                                                         static_cast<QMouseEvent *>(event)->position().toPoint());
        // Cleared before the signal, so a receiver that replaces the products leaves no press
        // pending here.
        m_pressed = nullptr;
        if (tap && position >= 0 && position < m_products.size())
            Q_EMIT detailsRequested(m_products.at(position));
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace norvale
