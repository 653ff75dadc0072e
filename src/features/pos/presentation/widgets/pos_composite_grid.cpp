/*
 * Shows one of four stacked views, chosen by follow() from the controller's status: loading,
 * failed, empty or the card grid. Each stateChanged runs follow(), which deletes the cards and
 * builds new ones, and placeCards() then lays them out. Width changes go to placeCards() alone and
 * keep the cards. Loading is a separate path: requestLoad() starts it, and the view changes only
 * when the controller reports a new state.
 */
#include "features/pos/presentation/widgets/pos_composite_grid.h"

#include "core/base/async.h"
#include "features/pos/presentation/widgets/pos_composite_card.h"
#include "features/pos/presentation/widgets/pos_grid_shape.h"
#include "features/products/application/composite_product_controller.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/loading_spinner.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Builds the column for the failed and empty views. Its items are a spacer, the icon, the title
// and, if given, the hint; the constructor relies on this order when it inserts the retry button.
QWidget *messageView(const QString &icon, const QColor &colour, const QString &title, const QString &hint,
                     QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *column = new QVBoxLayout(view);
    column->addStretch();
    auto *mark = new QLabel(view);
    mark->setPixmap(MaterialIcons::icon(icon, colour, 64).pixmap(64, 64));
    mark->setAlignment(Qt::AlignCenter);
    column->addWidget(mark);
    auto *text = new QLabel(title, view);
    text->setObjectName(u"compositeGridTitle"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(u"font-size:16px; font-weight:bold; color:%1;"_s.arg(PosPalette::css(PosPalette{}.muted())));
    column->addWidget(text);
    if (!hint.isEmpty()) {
        auto *under = new QLabel(hint, view);
        under->setAlignment(Qt::AlignCenter);
        under->setStyleSheet(u"color:%1;"_s.arg(PosPalette::css(PosPalette{}.muted())));
        column->addWidget(under);
    }
    return view;
}

} // namespace

// m_controller reads from m_services, not from the parameter, which has been moved from by then.
// It is a QPointer, so it turns null if the controller is destroyed before the grid.
PosCompositeGrid::PosCompositeGrid(Services services, QString shopId, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_shopId(std::move(shopId)),
      m_controller(m_services.controller), m_stack(new QStackedLayout(this))
{
    setObjectName(u"posCompositeGrid"_s);
    m_loading = new QWidget(this);
    auto *spin = new QVBoxLayout(m_loading);
    spin->addWidget(new LoadingSpinner(m_loading), 0, Qt::AlignCenter);
    m_failed = messageView(u"error_outline"_s, PosPalette{}.ink(ColorScheme::light().error), kFailed, {}, this);
    auto *retryButton = new QPushButton(kRetry, m_failed);
    retryButton->setObjectName(u"compositeGridRetry"_s);
    connect(retryButton, &QPushButton::clicked, this, &PosCompositeGrid::retry);
    // Index 3 is just after the title, as the spacer, icon and title take 0 to 2 and the failed
    // view has no hint. The cast holds because messageView() installs a QVBoxLayout.
    static_cast<QVBoxLayout *>(m_failed->layout())->insertWidget(3, retryButton, 0, Qt::AlignCenter);
    m_empty = messageView(u"card_giftcard"_s, PosPalette{}.muted(), kEmptyTitle, kEmptyHint, this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background:transparent; }"_s);
    m_gridHost = new QWidget(m_scroll);
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setSpacing(10);
    m_scroll->setWidget(m_gridHost);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_failed);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_scroll);

    if (m_controller) {
        // Connected before the first request, so that a state change made while the load is
        // starting is not missed.
        connect(m_controller, &CompositeProductController::stateChanged, this, &PosCompositeGrid::follow);
        // No list yet: ask once. A failure waits for the retry.
        if (m_controller->state().status == CompositeProductController::State::Status::Loading)
            requestLoad();
    }
    // Shows the state the controller is already in, for which no signal will come.
    follow();
}

void PosCompositeGrid::requestLoad()
{
    if (!m_controller || m_shopId.isEmpty())
        return;
    // Counts only requests that are really made; a call without a controller or a shop id returns
    // above and leaves it unchanged.
    ++m_loads;
    startDetached(m_controller->loadComposites(m_shopId), u"bundle grid load"_s);
}

void PosCompositeGrid::retry()
{
    requestLoad();
}

void PosCompositeGrid::refresh()
{
    // Building the cards again is what asks priceOf for each price anew; nothing is loaded.
    follow();
}

int PosCompositeGrid::columns() const
{
    return posCompositeGridShape(m_screenWidth).columns;
}

void PosCompositeGrid::setScreenWidth(int width)
{
    if (width == m_screenWidth)
        return;
    m_screenWidth = width;
    placeCards();
}

void PosCompositeGrid::follow()
{
    using Status = CompositeProductController::State::Status;
    // A missing controller counts as loading, so the code after the two early returns can use
    // m_controller without another check.
    const Status status = m_controller ? m_controller->state().status : Status::Loading;
    // Deleting a card also takes it out of the grid layout. Pointers obtained earlier from cards()
    // are invalid after this.
    qDeleteAll(m_cards);
    m_cards.clear();
    if (status == Status::Loading) {
        m_shown = Shown::loading;
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    if (status == Status::Error) {
        m_shown = Shown::failed;
        m_stack->setCurrentWidget(m_failed);
        return;
    }
    for (const CompositeProduct &composite : m_controller->state().composites) {
        if (!composite.isActive)
            continue;
        // Without a priceOf service the bundle's fixed price is used, and 0 when it has none.
        const double price = m_services.priceOf ? m_services.priceOf(composite) : composite.fixedPrice.value_or(0);
        // Both callbacks hold their own copy of the bundle, so they do not depend on the
        // controller's list, which may be replaced while the card is on screen.
        auto *card = new PosCompositeCard(
            composite, price,
            [this, composite] {
                if (m_services.onQuickAdd)
                    m_services.onQuickAdd(composite);
            },
            [this, composite] {
                if (m_services.onShowDetails)
                    m_services.onShowDetails(composite);
            },
            m_gridHost);
        m_cards.append(card);
    }
    m_shown = m_cards.isEmpty() ? Shown::empty : Shown::grid;
    m_stack->setCurrentWidget(m_cards.isEmpty() ? m_empty : static_cast<QWidget *>(m_scroll));
    placeCards();
}

void PosCompositeGrid::placeCards()
{
    // Deletes only the layout items; the cards belong to m_gridHost and are placed again below.
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    const PosGridShape shape = posCompositeGridShape(m_screenWidth);
    // The grid's own width: the scroll area's viewport is not laid out yet on the first pass.
    const int width = std::max(80, (this->width() - 24 - (shape.columns + 1) * 10) / shape.columns);
    // For a grid and a screen both 1280 wide there are 4 columns: (1280 - 24 - 50) / 4 gives 301,
    // and 301 / 0.75 gives a height of 401.
    const int height = int(width / shape.aspect);
    for (int i = 0; i < m_cards.size(); ++i) {
        m_cards.at(i)->setFixedHeight(height);
        m_grid->addWidget(m_cards.at(i), i / shape.columns, i % shape.columns);
    }
    for (int c = 0; c < shape.columns; ++c)
        m_grid->setColumnStretch(c, 1);
    // The first row below the cards takes the spare height, which keeps the cards at the top. Five
    // cards in four columns fill rows 0 and 1, and (5 + 3) / 4 = 2.
    m_grid->setRowStretch(int((m_cards.size() + shape.columns - 1) / shape.columns), 1);
}

void PosCompositeGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The card height is derived from the grid's own width, so it has to be worked out again.
    placeCards();
}

} // namespace norvale
