/*
 * Connects the product view, its model and its card delegate with the cart and the variant
 * chooser. Data goes in through the setters, which update the model or the delegate and repaint.
 * Each paint reports its row range to afterPaint(), which drops variant queries no longer needed
 * and schedules prepareAhead() to prepare cards in small turns. Taps come back as row numbers and
 * end in the variant chooser, the cart or a refusal message.
 */
#include "features/pos/presentation/widgets/pos_products_grid.h"

#include "features/pos/application/cart_notifier.h"
#include "features/pos/presentation/widgets/pos_cell_pictures.h"
#include "features/pos/presentation/widgets/pos_products_model.h"
#include "features/pos/presentation/widgets/pos_products_view.h"
#include "features/pos/presentation/widgets/product_card_delegate.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"

#include <QLabel>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale {

// The delegate is given references to the model, the summaries and the pictures, so those members
// must be declared before m_delegate: members are initialised in declaration order, whatever the
// order written here.
PosProductsGrid::PosProductsGrid(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_model(new PosProductsModel(this)),
      m_summaries(new VariantPriceSummaries(m_services.loadVariants, this)),
      m_pictures(new PosCellPictures(m_services.pictures, this)),
      m_delegate(new ProductCardDelegate(*m_model, *m_summaries, *m_pictures, this)), m_view(new PosProductsView(this)),
      m_empty(new QWidget(this)), m_stack(new QStackedLayout(this))
{
    setObjectName(u"posProductsGrid"_s);
    m_view->setItemDelegate(m_delegate);
    m_view->setModel(m_model);
    auto *empty = new QVBoxLayout(m_empty);
    empty->addStretch();
    auto *icon = new QLabel(m_empty);
    icon->setObjectName(u"posProductsEmptyIcon"_s);
    icon->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(kEmptyTitle, m_empty);
    title->setObjectName(u"posProductsEmptyTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    auto *hint = new QLabel(kEmptyHint, m_empty);
    hint->setObjectName(u"posProductsEmptyHint"_s);
    hint->setAlignment(Qt::AlignCenter);
    empty->addWidget(icon);
    empty->addWidget(title);
    empty->addWidget(hint);
    empty->addStretch();
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_empty);

    connect(m_view, &PosProductsView::cellTapped, this, &PosProductsGrid::tapCell);
    connect(m_view, &PosProductsView::addPressed, this, &PosProductsGrid::pressAdd);
    connect(m_view, &PosProductsView::painted, this, &PosProductsGrid::afterPaint);
    // Summaries and pictures can arrive after their cell was painted; updating the viewport draws
    // the cells again with them.
    connect(m_summaries, &VariantPriceSummaries::arrived, m_view->viewport(), qOverload<>(&QWidget::update));
    connect(m_pictures, &PosCellPictures::arrived, m_view->viewport(), qOverload<>(&QWidget::update));
    if (m_services.viewMode)
        connect(m_services.viewMode.get(), &PosSelectionBase::changed, this, &PosProductsGrid::followViewMode);
    followViewMode();
    // Has to come after the empty view's labels are made and named, because setDark() looks up the
    // icon label by name and uses it unchecked.
    setDark(false);
    // The empty view stays up until setProducts() delivers at least one row.
    m_stack->setCurrentWidget(m_empty);
}

PosProductsGrid::~PosProductsGrid() = default;

void PosProductsGrid::setShopId(const QString &shopId)
{
    m_delegate->setShopId(shopId);
    m_view->viewport()->update();
}

void PosProductsGrid::setProducts(ProductListView products)
{
    m_model->setProducts(std::move(products));
    // Chosen again on each new list, so a search without results switches to the empty view and
    // the next match switches back.
    m_stack->setCurrentWidget(m_model->rowCount() == 0 ? m_empty : static_cast<QWidget *>(m_view));
}

void PosProductsGrid::setPriceTier(const QString &tier)
{
    if (m_tier == tier)
        return;
    // Kept here as well as in the delegate, because afterPaint() and addPlain() need the tier too.
    m_tier = tier;
    m_delegate->setPriceTier(tier);
    m_view->viewport()->update();
}

void PosProductsGrid::setDark(bool dark)
{
    const PosPalette palette{dark};
    m_delegate->setPalette(palette);
    m_view->viewport()->setStyleSheet(u"background:%1;"_s.arg(PosPalette::css(palette.page())));
    m_view->setStyleSheet(u"QAbstractItemView { background:%1; border:none; }"_s.arg(PosPalette::css(palette.page())));
    m_empty->findChild<QLabel *>(u"posProductsEmptyIcon"_s)
        ->setPixmap(MaterialIcons::icon(u"inventory_2"_s, palette.muted(), 72).pixmap(72, 72));
    m_empty->setStyleSheet(u"QLabel#posProductsEmptyTitle { font-size:18px; font-weight:bold; color:%1; }"
                           " QLabel#posProductsEmptyHint { color:%1; }"_s.arg(PosPalette::css(palette.muted())));
    m_view->viewport()->update();
}

void PosProductsGrid::setScreenWidth(int width)
{
    // A width of 599 is narrow, 600 to 1023 is a tablet, and from 1024 neither flag is set.
    m_view->setNarrowScreen(width < kPosNarrowWidth);
    m_delegate->setTablet(width >= kPosNarrowWidth && width < kPosDesktopWidth);
}

bool PosProductsGrid::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

void PosProductsGrid::followViewMode()
{
    // Without a view mode service, or with a value other than "list", the cards are shown.
    m_view->setListMode(m_services.viewMode && m_services.viewMode->value() == u"list"_s);
}

void PosProductsGrid::afterPaint(int first, int last)
{
    // The variant queries of cells that left the screen (and its near surroundings) are let go.
    QSet<QString> needed;
    // In list mode the set stays empty, so keepOnly() is told that no summary is needed.
    if (!m_view->isListMode()) {
        for (int row = first; row <= last; ++row) {
            const Product &product = m_model->productAt(row);
            if (!ProductCard::needsVariantSummary(product, m_tier))
                continue;
            m_delegate->priceLabel(row);
            needed.insert(product.id.value_or(QString()));
        }
    }
    m_summaries->keepOnly(needed);
    m_ahead = {first, last};
    // Only one turn is pending at a time. Further paints before it runs just replace m_ahead, and
    // the turn reads the latest range.
    if (!m_preparing) {
        m_preparing = true;
        QTimer::singleShot(0, this, &PosProductsGrid::prepareAhead);
    }
}

void PosProductsGrid::prepareAhead()
{
    // Cleared before the early return, otherwise a turn that finds the grid hidden would block all
    // later scheduling.
    m_preparing = false;
    if (m_view->isListMode() || !isVisible())
        return;
    // A few cards per turn of the event loop, so input and the next frame never wait long.
    constexpr int kCardsPerTurn = 4;
    // The size of the first cell is used for all the cards being prepared.
    const QSize cell = m_view->visualRect(m_model->index(0, 0)).size();
    const qreal ratio = m_view->viewport()->devicePixelRatioF();
    int painted = 0;
    // Checked against rowCount() as well, since the list may have become shorter after the range
    // was noted.
    for (int row = m_ahead.first; row <= m_ahead.second && row < m_model->rowCount(); ++row) {
        // Only rows for which prepareCard() returns true count towards the limit. With rows 0 to 9
        // all counting, the turns handle 0 to 3, 4 to 7, then 8 and 9.
        if (m_delegate->prepareCard(row, cell, m_view->viewport()->font(), ratio) && ++painted == kCardsPerTurn) {
            m_ahead.first = row + 1;
            m_preparing = true;
            QTimer::singleShot(0, this, &PosProductsGrid::prepareAhead);
            return;
        }
    }
}

void PosProductsGrid::tapCell(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const Product &product = m_model->productAt(row);
    if (m_view->isListMode()) {
        // A row of a product with variants opens the dialog whatever its summed stock says.
        if (product.hasVariants)
            addAction(product);
        else if (product.stock > 0)
            addPlain(product);
        else
            refuse(product);
        return;
    }
    // In card mode the stock is checked first, so a product with variants and no stock is refused
    // and the chooser does not open.
    if (product.stock > 0)
        addAction(product);
    else
        refuse(product);
}

void PosProductsGrid::pressAdd(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // On a card the add button skips the stock check of tapCell() and leaves the answer to the
    // chooser or the cart; in a list row it acts like a tap on the row.
    const Product product = m_model->productAt(row);
    if (m_view->isListMode())
        tapCell(row);
    else
        addAction(product);
}

void PosProductsGrid::addAction(const Product &product)
{
    if (product.hasVariants) {
        // Without a chooser a product with variants does nothing; it is never put in the cart as a
        // plain product.
        if (m_services.chooseVariant)
            m_services.chooseVariant(product);
        return;
    }
    addPlain(product);
}

void PosProductsGrid::addPlain(const Product &product)
{
    CartNotifier *cart = m_services.cart;
    if (!cart)
        return;
    // The cart declines silently when the product has no price at the tier nor at retail, and
    // with its own message when a further unit is beyond the stock: "added" is said only when a
    // line or a unit really arrived.
    const double before = cart->state().totalItems();
    // An error message in the cart's state may be left from an earlier add. Counting the changes
    // published during this call shows whether the state was renewed by it.
    int published = 0;
    const QMetaObject::Connection counting = connect(cart, &CartNotifier::stateChanged, this, [&published] { ++published; });
    // The argument may refer to an entry in the model, and the name is needed after addProduct()
    // has run its listeners, so a separate copy is kept.
    const Product copy = product;
    cart->addProduct(copy, u"IQD"_s, m_tier);
    // The lambda refers to the local counter and must not outlive this call.
    disconnect(counting);
    if (cart->state().totalItems() > before) {
        showSnackBar(this, u"✅ انضاف "_s + copy.name, ToastKind::success, 800ms);
        return;
    }
    if (published > 0 && cart->state().errorMessage) {
        showSnackBar(this, *cart->state().errorMessage, ToastKind::error, 2s);
        return;
    }
    // Reached when the total did not grow and this call brought no error message, which is the
    // case of the missing price.
    showSnackBar(this, u"⚠️ حدّد سعر هذا المنتج قبل بيعه: "_s + copy.name, ToastKind::error, 2s);
}

// Only shows a message and leaves the cart alone.
void PosProductsGrid::refuse(const Product &product)
{
    showSnackBar(this, product.name + u" غير متوفر في المخزون"_s, ToastKind::error, 300ms);
}

} // namespace norvale
