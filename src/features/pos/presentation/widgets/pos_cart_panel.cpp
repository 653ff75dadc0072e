/*
 * Shows the cart as a column of row widgets between a header and a summary, and turns presses and
 * shortcuts into calls on the shared cart notifier. A press on plus or minus changes the cart, not
 * the row: the cart's state signal leads to follow, which raises a new error and then matches the
 * rows to the items. Rows are reused by line identity, so a change touches few widgets, while a
 * new exchange rate redraws them all. Questions open without blocking and hold the cart weakly,
 * since the answer comes later.
 */
#include "features/pos/presentation/widgets/pos_cart_panel.h"

#include "core/base/async.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/pos_exchange_rate.h"
#include "features/pos/application/pos_selections.h"
#include "features/pos/application/pos_shortcut_bus.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/compact_checkout_screen.h"
#include "features/pos/presentation/pos_price_tiers.h"
#include "features/pos/presentation/widgets/pos_cart_panel_client.h"
#include "features/pos/presentation/widgets/pos_cart_panel_quantity_dialog.h"
#include "features/pos/presentation/widgets/pos_cart_panel_row.h"
#include "features/pos/presentation/widgets/pos_cart_panel_summary.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/kit_message_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale {

namespace {

// The line's identity in the cart (product, variant, tier, currency): the row that shows it.
QString lineIdentity(const CartItem &item)
{
    // The separator 0x1F keeps neighbouring parts distinct: without it product "1" with variant
    // "23" and product "12" with variant "3" would both begin with "123". A line with no variant
    // key counts as one with an empty key.
    return item.productId + QChar(0x1F) + item.variantKey().value_or(QString()) + QChar(0x1F) + item.selectedPriceTier
           + QChar(0x1F) + item.selectedCurrency;
}

QToolButton *headerButton(const QString &name, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A question with a cancelling and a confirming button; `onConfirm` runs only on the second.
void ask(QWidget *context, const QString &name, const QString &title, const QString &text, const QString &cancel,
         const QString &confirm, std::function<void()> onConfirm)
{
    // open() returns at once, so the confirm handler runs after ask has returned and must own what
    // it captures. The box holds that handler and deletes itself when it closes.
    auto *box = new KitMessageDialog(title, title, context);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(text);
    box->addButton(cancel, KitMessageDialog::Role::reject);
    QPushButton *yes = box->addButton(confirm, KitMessageDialog::Role::accept);
    yes->setProperty("kitVariant", u"danger"_s);
    QObject::connect(box, &QDialog::accepted, box, [onConfirm = std::move(onConfirm)] { onConfirm(); });
    box->open();
}

} // namespace

// The container is dereferenced in the initialiser list, so it may not be null. Later initialisers
// use earlier members, as the client strip uses m_selected and m_dark, so the class must declare
// its members in an order that builds those first.
PosCartPanel::PosCartPanel(Shop shop, Services services, QWidget *parent)
    : QWidget(parent), m_shop(std::move(shop)), m_services(std::move(services)), m_container(*m_services.container),
      m_cart(m_container.read(cartNotifierProvider)), m_selected(m_container.read(selectedClientProvider)),
      m_rate(m_container.read(posExchangeRateProvider)), m_bus(m_container.read(posShortcutBusProvider)),
      m_dark(m_container.read(posThemeModeProvider)), m_badge(new QLabel(this)),
      m_saved(headerButton(u"posCartSavedCarts"_s, u"السلال المعلقة"_s, this)),
      m_park(headerButton(u"posCartPark"_s, u"تعليق السلة الحالية"_s, this)),
      m_clear(headerButton(u"posCartClear"_s, u"مسح السلة"_s, this)),
      m_client(new PosCartPanelClient(m_container, m_selected, m_dark->value(), this)), m_stack(new QStackedWidget(this)),
      m_empty(new FriendlyEmptyState({u"🛒"_s, u"السلة فارغة"_s, emptyHint(m_services.answersShortcuts, Qt::RightToLeft), {},
                                      {}, true},
                                     m_stack)),
      m_scroll(new QScrollArea(m_stack)), m_rowsHost(new QWidget(m_scroll)), m_rowsLayout(new QVBoxLayout(m_rowsHost)),
      m_summary(new PosCartPanelSummary(m_dark->value(), this))
{
    setObjectName(u"PosCartPanel"_s);
    setLayoutDirection(Qt::RightToLeft);
    // Beside the products on the narrowest wide screen the panel gets a quarter of 600 pixels: its
    // rows elide and its buttons squeeze rather than widen the window past the narrow layout's edge.
    setMinimumWidth(200);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *header = new QWidget(this);
    header->setObjectName(u"posCartHeader"_s);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 6, 6, 6);
    m_cartIcon = new QLabel(header);
    headerRow->addWidget(m_cartIcon);
    m_title = new QLabel(u"السلة"_s, header);
    m_title->setObjectName(u"posCartTitle"_s);
    headerRow->addWidget(m_title);
    m_badge->setObjectName(u"posCartLineBadge"_s);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setMinimumWidth(22);
    headerRow->addWidget(m_badge);
    headerRow->addStretch(1);
    // These buttons were created with the panel as parent; adding them to this layout moves them
    // into the header widget.
    headerRow->addWidget(m_saved);
    headerRow->addWidget(m_park);
    headerRow->addWidget(m_clear);
    column->addWidget(header);
    column->addWidget(m_client);

    m_empty->setObjectName(u"posCartEmpty"_s);
    m_stack->addWidget(m_empty);
    m_scroll->setObjectName(u"posCartLines"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    // There is no sideways scrolling, so a row has to fit whatever width the panel gets.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsHost->setObjectName(u"posCartRowsHost"_s);
    m_rowsLayout->setContentsMargins(6, 0, 6, 0);
    m_rowsLayout->setSpacing(6);
    // The stretch stays last and pushes the rows to the top. Because syncRows inserts rows before
    // it, row i sits at layout index i.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rowsHost);
    m_stack->addWidget(m_scroll);
    column->addWidget(m_stack, 1);
    column->addWidget(m_summary);

    connect(m_saved, &QToolButton::clicked, this, &PosCartPanel::_showSavedCarts);
    connect(m_park, &QToolButton::clicked, this, &PosCartPanel::_showParkDialog);
    connect(m_clear, &QToolButton::clicked, this, &PosCartPanel::_askClearCart);
    connect(m_client, &PosCartPanelClient::pickRequested, this, &PosCartPanel::_pickCustomer);
    // A press while a one-tap sale runs does nothing: the road's first step refuses it.
    connect(m_summary, &PosCartPanelSummary::cashSaleRequested, this,
            [this] { startDetached(_processFastPayment(false), u"the cart panel's cash sale"_s); });
    connect(m_summary, &PosCartPanelSummary::debtSaleRequested, this,
            [this] { startDetached(_processFastPayment(true), u"the cart panel's debt sale"_s); });
    connect(m_summary, &PosCartPanelSummary::installmentSaleRequested, this,
            [this] { startDetached(_processInstallmentPayment(), u"the cart panel's installment sale"_s); });
    connect(m_summary, &PosCartPanelSummary::checkoutRequested, this,
            [this] { CompactCheckoutScreen::open(this, m_container); });
    connect(m_summary, &PosCartPanelSummary::cartDiscountRequested, this, &PosCartPanel::editCartDiscount);
    connect(m_cart.get(), &CartNotifier::stateChanged, this, &PosCartPanel::follow);
    connect(m_rate.get(), &PosExchangeRate::changed, this, &PosCartPanel::followRate);
    connect(m_dark.get(), &PosSelectionBase::changed, this, &PosCartPanel::applyPalette);
    // The bus is shared, so each connected panel would act on the same press; only a panel told to
    // answer shortcuts listens.
    if (m_services.answersShortcuts)
        connect(m_bus.get(), &PosShortcutBus::fired, this, &PosCartPanel::onShortcut);

    // A message raised before this panel was there belongs to nobody now: dropped unseen, so
    // that the next one, even with the same text, is shown.
    m_lastError = m_cart->state().errorMessage;
    if (m_lastError)
        queueClearError();
    // Set before the first syncRows, because it and makeRow take the rate from these members and
    // not from the rate object.
    m_shownRate = m_rate->rate();
    m_shownShopRate = m_rate->isShopRate();
    syncRows(m_cart->state(), true);
    applyPalette();
}

PosCartPanel::~PosCartPanel() = default;

// Names the side where the products lie, which is the right in a right-to-left layout. When the
// panel does not stand beside the products, the hint names no side.
QString PosCartPanel::emptyHint(bool besideProducts, Qt::LayoutDirection direction)
{
    if (!besideProducts)
        return u"اضغط على أي مادة لإضافتها"_s;
    return direction == Qt::RightToLeft ? u"اضغط على أي مادة من اليمين لإضافتها"_s
                                        : u"اضغط على أي مادة من اليسار لإضافتها"_s;
}

QString PosCartPanel::badgeText() const
{
    return m_badge->text();
}

QToolButton *PosCartPanel::parkButton() const
{
    // isHidden reports the choice syncRows made, even while the panel itself is not on screen;
    // isVisible would be false then. clearButton and summary do the same, so all three give null
    // for an empty cart.
    return m_park->isHidden() ? nullptr : m_park;
}

QToolButton *PosCartPanel::clearButton() const
{
    return m_clear->isHidden() ? nullptr : m_clear;
}

PosCartPanelRow *PosCartPanel::row(const QString &key) const
{
    // Compares the widgets' object names in cart order; the first match wins, and no match gives
    // null.
    for (PosCartPanelRow *r : m_rows) {
        if (r->objectName() == key)
            return r;
    }
    return nullptr;
}

FriendlyEmptyState *PosCartPanel::emptyState() const
{
    return m_stack->currentWidget() == m_empty ? m_empty : nullptr;
}

PosCartPanelSummary *PosCartPanel::summary() const
{
    return m_summary->isHidden() ? nullptr : m_summary;
}

void PosCartPanel::setBusy(bool busy)
{
    m_busy = busy;
    m_summary->setBusy(busy);
}

void PosCartPanel::follow()
{
    // This is a reference into the cart, used by both steps below. followError only queues the
    // clearing of the message, so the state does not change under syncRows.
    const CartState &state = m_cart->state();
    followError(state);
    syncRows(state, false);
}

void PosCartPanel::followRate()
{
    // Both values are compared because the rate can keep its number while its source changes. When
    // neither differs, no row is redrawn.
    if (m_rate->rate() == m_shownRate && m_rate->isShopRate() == m_shownShopRate)
        return;
    m_shownRate = m_rate->rate();
    m_shownShopRate = m_rate->isShopRate();
    syncRows(m_cart->state(), true);
}

void PosCartPanel::followError(const CartState &state)
{
    const std::optional<QString> error = state.errorMessage;
    // The same message is shown once, however many state changes arrive while it stands. When the
    // queued clear brings a state without an error, m_lastError becomes empty too, and the same
    // text can be shown again.
    if (error && error != m_lastError) {
        showSnackBar(this, u"⚠️ "_s + *error, ToastKind::error, 2s);
        queueClearError();
    }
    m_lastError = error;
}

void PosCartPanel::queueClearError()
{
    // Behind the current task, so the notifier's caller still sees its own state first.
    QPointer<CartNotifier> cart(m_cart.get());
    // The cart, not the panel, is the timer's context, so the message is still cleared when the
    // panel closes before the timer fires.
    QTimer::singleShot(0, m_cart.get(), [cart] {
        if (cart)
            cart->clearError();
    });
}

// Matches the rows to the items while keeping existing widgets. With rows A, B, C and items A, C,
// D, rows A and C are taken out of the old map, D is made, and B is left over and removed. With
// rateChanged set, a reused row is redrawn even if its item looks the same.
void PosCartPanel::syncRows(const CartState &state, bool rateChanged)
{
    const double rate = m_shownRate;
    const bool shopRate = m_shownShopRate;
    // The old map is moved out and shrinks as lines are matched, so what remains after the loop is
    // exactly the rows whose lines have left the cart.
    QHash<QString, PosCartPanelRow *> old = std::move(m_rowsByLine);
    m_rowsByLine.clear();
    QList<PosCartPanelRow *> next;
    next.reserve(state.items.size());
    for (const CartItem &item : state.items) {
        const QString id = lineIdentity(item);
        PosCartPanelRow *r = old.take(id);
        if (!r) {
            r = makeRow(item);
        } else if (rateChanged || !PosCartPanelRow::showsSame(r->line(), item)) {
            r->setLine(item, rate, shopRate);
        } else {
            // Nothing visible differs, but the row still gets the new item, because the click
            // handlers set up in makeRow read it back through line().
            r->keepLine(item);
        }
        m_rowsByLine.insert(id, r);
        next.append(r);
    }
    for (PosCartPanelRow *gone : std::as_const(old)) {
        m_rowsLayout->removeWidget(gone);
        // Deletion is deferred because this can run inside a click signal from the very row that
        // is leaving. The row is hidden at once so that it does not linger until the event loop
        // deletes it.
        gone->deleteLater();
        gone->hide();
    }
    // Lines are appended and removed far more often than moved: re-place only what moved.
    for (qsizetype i = 0; i < next.size(); ++i) {
        // After step i the layout holds next[0] to next[i] in order. Going from A, B, C to C, A, B
        // moves only C, and the rest then match. A new last row meets the stretch, whose widget is
        // null, and is inserted before it.
        QLayoutItem *at = m_rowsLayout->itemAt(int(i));
        if (at && at->widget() == next[i])
            continue;
        m_rowsLayout->removeWidget(next[i]);
        m_rowsLayout->insertWidget(int(i), next[i]);
    }
    m_rows = std::move(next);

    const bool empty = state.items.isEmpty();
    // The badge counts lines, not units: three pieces of one product show 1.
    m_badge->setText(QString::number(state.items.size()));
    m_park->setVisible(!empty);
    m_clear->setVisible(!empty);
    m_stack->setCurrentWidget(empty ? static_cast<QWidget *>(m_empty) : m_scroll);
    m_summary->setVisible(!empty);
    if (!empty)
        m_summary->setCart(state, rate, shopRate);
}

// The handlers ask the row for its line at the moment of the click instead of capturing the item
// given here. A row made at quantity 1 and later raised to 4 would otherwise still treat a minus
// as a removal.
PosCartPanelRow *PosCartPanel::makeRow(const CartItem &item)
{
    auto *r = new PosCartPanelRow(item, m_shownRate, m_shownShopRate, m_dark->value(), m_rowsHost);
    QPointer<PosCartPanelRow> self(r);
    connect(r, &PosCartPanelRow::plusClicked, this, [this, self] {
        if (self)
            plus(self->line());
    });
    connect(r, &PosCartPanelRow::minusClicked, this, [this, self] {
        if (self)
            minus(self->line());
    });
    connect(r, &PosCartPanelRow::quantityClicked, this, [this, self] {
        if (self)
            editQuantity(self->line());
    });
    connect(r, &PosCartPanelRow::discountClicked, this, [this, self] {
        if (self)
            editLineDiscount(self->line());
    });
    return r;
}

void PosCartPanel::plus(const CartItem &item)
{
    // With a stock of 5, a quantity of 4 goes up and a quantity of 5 only shows the message. An
    // item with no stock figure has no limit here.
    if (item.stockSnapshot && item.quantity >= *item.stockSnapshot) {
        showSnackBar(this, kAllInStock, ToastKind::error, 2s);
        return;
    }
    // The four arguments together pick out the line, since one product can stand in the cart
    // several times under different tiers, currencies or variants.
    m_cart->incrementQuantity(item.productId, item.selectedPriceTier, item.selectedCurrency, item.variantId);
}

void PosCartPanel::minus(const CartItem &item)
{
    // From 3 the quantity simply drops. At 1 or below, fractions such as 0.5 included, the user is
    // asked whether to remove the line instead.
    if (item.quantity > 1) {
        m_cart->decrementQuantity(item.productId, item.selectedPriceTier, item.selectedCurrency, item.variantId);
        return;
    }
    // The handler holds a copy of the item, because the row may be replaced or deleted before the
    // question is answered.
    QPointer<CartNotifier> cart(m_cart.get());
    ask(this, u"posCartRemoveLine"_s, u"حذف الصنف؟"_s,
        u"هل تريد حذف \""_s + item.fullDisplayName() + u"\" من السلة؟"_s, u"لا"_s, u"حذف"_s, [cart, item] {
            if (cart)
                cart->removeItem(item.productId, item.selectedPriceTier, item.selectedCurrency, item.variantId);
        });
}

void PosCartPanel::editQuantity(const CartItem &item)
{
    auto *dialog = new PosCartPanelQuantityDialog(item.displayQuantity(), item.stockSnapshot, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CartNotifier> cart(m_cart.get());
    connect(dialog, &QDialog::accepted, this, [cart, dialog, item] {
        const std::optional<double> quantity = dialog->quantity();
        // Compared with the quantity at the time the dialog opened, so accepting without a change
        // writes nothing, and neither does a dialog that gives no quantity.
        if (cart && quantity && *quantity != item.quantity)
            cart->updateItemQuantity(item.productId, item.selectedPriceTier, item.selectedCurrency, item.variantId,
                                     *quantity);
    });
    dialog->open();
}

void PosCartPanel::_askClearCart()
{
    QPointer<CartNotifier> cart(m_cart.get());
    // Shared ownership keeps the client and tier selections alive until the box closes, so only
    // the weakly held cart needs a test in the handler.
    const std::shared_ptr<SelectedClient> selected = m_selected;
    const std::shared_ptr<PosSelection<QString>> tier = m_container.read(posSelectedPriceTypeProvider);
    // A cleared cart starts the next customer's sale: the client and the tier chosen for this one
    // go with it, or that sale would land on this client's account at this client's prices.
    ask(this, u"posCartClearQuestion"_s, u"مسح السلة؟"_s, u"هل تريد حذف جميع المنتجات من السلة؟"_s, u"ارجع"_s,
        u"مسح الكل"_s, [cart, selected, tier] {
            if (cart)
                cart->clearCart();
            selected->set(std::nullopt);
            tier->set(PosPriceTiers::forClient(std::nullopt));
        });
}

void PosCartPanel::onShortcut(const PosShortcutEvent &event)
{
    switch (event.shortcut) {
    case PosShortcut::showSavedCarts:
        _showSavedCarts();
        break;
    case PosShortcut::parkCart:
        // The shortcut takes a different path from the header's park button, which opens the park
        // dialog.
        _quickPark();
        break;
    case PosShortcut::pickCustomer:
        _pickCustomer();
        break;
    // This panel has no search field, so the event is ignored here. It is listed in place of a
    // default label so that the compiler can warn when a new shortcut is not handled.
    case PosShortcut::focusSearch:
        break;
    }
}

void PosCartPanel::applyPalette()
{
    // A palette, not a style sheet, over the rows: a sheet here would be polished again over
    // every row a scan adds. Only the leaves of the header and the empty state carry one.
    const PosPalette colours{m_dark->value()};
    const QColor text = colours.text();
    const QColor background = colours.card();
    // Starts from the current palette, so the colour roles not set below keep their values.
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    setPalette(p);
    // A plain child widget does not paint its own Window colour unless this is on.
    setAutoFillBackground(true);
    m_title->setStyleSheet(u"color:%1; font-size:17px; font-weight:bold;"_s.arg(PosPalette::css(text)));
    m_badge->setStyleSheet(u"background:%1; color:white; border-radius:10px; padding:1px 6px; font-weight:bold;"_s.arg(
        PosPalette::css(PosPalette::blue())));
    m_cartIcon->setPixmap(MaterialIcons::icon(u"shopping_cart"_s, colours.accent(), 24).pixmap(24, 24));
    m_saved->setIcon(MaterialIcons::icon(u"inventory_2"_s, colours.accent(), 22));
    m_park->setIcon(MaterialIcons::icon(u"pause_circle_outline"_s, colours.ink(colours.scheme().tertiary), 22));
    m_clear->setIcon(MaterialIcons::icon(u"delete_sweep"_s, colours.ink(colours.scheme().error), 22));
    m_empty->setStyleSheet(u"QLabel[kitRole=\"emptyTitle\"] { color:%1; } QLabel[kitRole=\"emptyMessage\"] { color:%2; }"_s.arg(
        PosPalette::css(colours.ink(colours.scheme().heading)), PosPalette::css(colours.muted())));
    m_client->setDark(colours.dark);
    m_summary->setDark(colours.dark);
    // Only rows that already exist need telling; makeRow gives a new row the current dark value.
    for (PosCartPanelRow *r : std::as_const(m_rows))
        r->setDark(colours.dark);
}

} // namespace norvale
