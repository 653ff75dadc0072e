#pragma once

#include "features/pos/application/cart_state.h"
#include "features/shop_setup/domain/shop.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QScopeGuard>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class CartNotifier;
class FriendlyEmptyState;
class PosCartPanelClient;
class PosCartPanelRow;
class PosCartPanelSummary;
class PosExchangeRate;
class PosShortcutBus;
class ProviderContainer;
class SelectedClient;
struct PosShortcutEvent;
template<typename T>
class PosSelection;

// The cashier's view of the current sale: the header (line count, parked carts, park, clear),
// the client row, one row per cart line and the summary with the payment buttons. It never
// changes the cart itself: every edit is a call on the cart notifier, and the panel follows the
// new state, relabelling only the rows whose line changed.
//
// It is the one view that shows the cart's errors: each new message once, cleared right after
// (queued), so the same message raised twice in a row shows twice; a message raised while no
// panel was on screen is dropped, not shown late.
class PosCartPanel final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kAllInStock = QStringLiteral("عذراً، هذا كل المتوفر في المخزن");
    // Below this window width the panel lives in the selling screen's cart sheet.
    static constexpr int kNarrowWidth = 600;

    struct Services {
        ProviderContainer *container = nullptr;
        // Only the panel beside the products (the wide layout) answers F3, F8 and F9.
        bool answersShortcuts = false;
    };

    PosCartPanel(Shop shop, Services services, QWidget *parent = nullptr);
    ~PosCartPanel() override;

    // The empty cart's hint. Beside the products it names the side they are on: the grid comes
    // first in the row, so on the right in a right-to-left layout. In the cart sheet the products
    // lie under it, on no side.
    static QString emptyHint(bool besideProducts, Qt::LayoutDirection direction);

    // ---- what a cashier sees ----
    QString badgeText() const;
    QToolButton *savedCartsButton() const { return m_saved; }
    // Null while the cart is empty.
    QToolButton *parkButton() const;
    QToolButton *clearButton() const;
    PosCartPanelClient *clientSection() const { return m_client; }
    // The row keyed "cart_item_<product>_<variant>"; null when none.
    PosCartPanelRow *row(const QString &key) const;
    // Every row, in cart order.
    QList<PosCartPanelRow *> rows() const { return m_rows; }
    // Null while the cart has lines.
    FriendlyEmptyState *emptyState() const;
    // Null while the cart is empty.
    PosCartPanelSummary *summary() const;

    // Set while a one-tap sale runs: the summary shows progress instead of its buttons.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    // ---- what the panel's controls and keys do ----
    void _showSavedCarts();
    // The park dialog; F8 parks without a name instead.
    void _showParkDialog();
    void _quickPark();
    // The client picker; a client it returns becomes the sale's client while the panel is shown.
    void _pickCustomer();
    void _askClearCart();

    // ---- the one-tap sales (the summary's three sale buttons) ----
    // The whole cart as one sale: a cash sale paid in full (`debt` false) or a debt sale on a
    // client with nothing paid (`debt` true; without a chosen client the picker asks for one).
    // The questions go through posCartPaymentDialogsProvider, the sale through the sale completer.
    // Completes when the road has ended, the receipt options included; what runs after the sale
    // runs on even when the panel has gone.
    QCoro::Task<void> _processFastPayment(bool debt);
    // The whole cart on an installment plan: a client, the plan's terms, the checks, then the
    // sale and its plan in one commit, paid by the down payment.
    QCoro::Task<void> _processInstallmentPayment();
    // True from the first step of a one-tap sale to its end: a sale button pressed meanwhile does
    // nothing, so a double press never starts a second sale.
    bool isPaying() const { return m_paying; }
    // The installment sale's success message: the count, the installment in whole dinars.
    static QString _installmentPlannedText(int installments, double installmentAmount);

private:
    void follow();
    void followRate();
    void followError(const CartState &state);
    void queueClearError();
    void syncRows(const CartState &state, bool rateChanged);
    PosCartPanelRow *makeRow(const CartItem &item);
    void plus(const CartItem &item);
    void minus(const CartItem &item);
    void editQuantity(const CartItem &item);
    void editLineDiscount(const CartItem &item);
    void editCartDiscount();
    void onShortcut(const PosShortcutEvent &event);
    // Each sets its flag for as long as the answer lives; the flag is cleared only while the panel
    // exists.
    QScopeGuard<std::function<void()>> markPaying();
    QScopeGuard<std::function<void()>> markBusy();
    void applyPalette();

    Shop m_shop;
    Services m_services;
    ProviderContainer &m_container;
    std::shared_ptr<CartNotifier> m_cart;
    std::shared_ptr<SelectedClient> m_selected;
    std::shared_ptr<PosExchangeRate> m_rate;
    std::shared_ptr<PosShortcutBus> m_bus;
    std::shared_ptr<PosSelection<bool>> m_dark;
    std::optional<QString> m_lastError;
    double m_shownRate = 0;
    bool m_shownShopRate = false;
    bool m_busy = false;
    bool m_paying = false;

    QLabel *m_title = nullptr;
    QLabel *m_cartIcon = nullptr;
    QLabel *m_badge;
    QToolButton *m_saved;
    QToolButton *m_park;
    QToolButton *m_clear;
    PosCartPanelClient *m_client;
    QStackedWidget *m_stack;
    FriendlyEmptyState *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rowsLayout;
    PosCartPanelSummary *m_summary;
    QList<PosCartPanelRow *> m_rows;
    QHash<QString, PosCartPanelRow *> m_rowsByLine;
};

} // namespace norvale
