// The cart panel's one-tap sales: a cash sale, a debt sale and an installment sale of the whole
// cart, straight from the summary. Each records the sale through the sale completer in one
// commit (an installment sale with its plan), then offers the receipt.
//
// What runs after the sale (the client's providers, the success line, closing the cart sheet, the
// receipt options, clearing the client) holds only the application's container and guarded
// pointers taken before the sale, so it runs on after the panel has gone; the panel itself is
// touched only while it exists.

#include "features/pos/presentation/widgets/pos_cart_panel.h"

#include "core/routing/navigator.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/checkout_amounts.h"
#include "features/pos/application/checkout_payment.h"
#include "features/pos/application/checkout_payment_checks.h"
#include "features/pos/application/current_shop_id.h"
#include "features/pos/application/expiry_checkout_guard.h"
#include "features/pos/application/pos_exchange_rate.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/application/serial_checkout_guard.h"
#include "features/pos/presentation/after_sale_steps.h"
#include "features/pos/presentation/checkout_installment_terms.h"
#include "features/pos/presentation/widgets/pos_cart_payment_dialogs.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/form_bottom_sheet.h"

#include <QPointer>
#include <QScopeGuard>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale {

namespace {

bool shown(const QPointer<PosCartPanel> &panel)
{
    return panel && panel->isVisible();
}

// The application window the panel is on: out of the sheet or dialog that holds it.
QWidget *applicationWindow(QWidget *widget)
{
    QWidget *window = widget->window();
    while (window->parentWidget() && window->windowType() == Qt::Dialog)
        window = window->parentWidget()->window();
    return window;
}

// The cart sheet of the narrow layout when the panel sits in one.
FormBottomSheet *holdingSheet(QWidget *widget)
{
    return qobject_cast<FormBottomSheet *>(widget->window());
}

// On the narrow layout the panel lives in the selling screen's cart sheet: the sheet goes before
// the receipt options, so they open over the selling screen. A wide window closes nothing.
void closeNarrowSheet(const QPointer<QWidget> &window, const QPointer<FormBottomSheet> &sheet)
{
    if (window && sheet && sheet->isVisible() && window->width() < PosCartPanel::kNarrowWidth)
        sheet->reject();
}

// The expiry warning and the serial numbers, asked through the panel's dialogs while it is shown;
// anything but a yes, or a panel that went meanwhile, stops the sale.
QCoro::Task<bool> passGuards(QPointer<PosCartPanel> panel, ProviderContainer *container,
                             std::shared_ptr<PosCartPaymentDialogs> dialogs)
{
    ExpiryGuardSteps expiry;
    expiry.canAsk = [panel] { return shown(panel); };
    expiry.confirm = [panel, dialogs](ExpiryWarning warning) {
        return dialogs->confirmExpired(panel.data(), std::move(warning));
    };
    const bool fresh = co_await confirmNoExpiredItems(*container, std::move(expiry));
    if (!fresh || !shown(panel))
        co_return false;
    SerialGuardSteps serials;
    serials.canAsk = [panel] { return shown(panel); };
    serials.enterSerials = [panel, dialogs](SerialEntryRequest request) {
        return dialogs->enterSerials(panel.data(), std::move(request));
    };
    const bool complete = co_await ensureSerialsForCart(*container, std::move(serials));
    co_return complete && shown(panel);
}

// The sale's client: the chosen one, else the one the picker gives, which then becomes the chosen
// one; none when the picker is closed without a client.
QCoro::Task<std::optional<Client>> clientOrPicked(std::shared_ptr<SelectedClient> selected,
                                                  std::shared_ptr<PosCartPaymentDialogs> dialogs,
                                                  QPointer<PosCartPanel> panel, SelectClientOptions options)
{
    if (selected->value())
        co_return selected->value();
    std::optional<Client> picked = co_await dialogs->pickClient(panel.data(), std::move(options));
    if (picked)
        selected->set(picked);
    co_return picked;
}

// What a one-tap sale keeps from the panel before its sale: the steps after it use these even
// when the panel has gone.
struct KeptTargets {
    ProviderContainer *container = nullptr;
    QPointer<Navigator> navigator;
    QPointer<QWidget> toastHost;
    QPointer<FormBottomSheet> sheet;
};

KeptTargets keptTargets(PosCartPanel *panel, ProviderContainer &container)
{
    return {&container, Navigator::enclosing(panel), applicationWindow(panel), holdingSheet(panel)};
}

// The shop's loyalty programme as the award needs it: the one held, else read now (before any
// sale is staged); none without a shop or a client to award.
QCoro::Task<std::optional<LoyaltyProgram>> programForAward(ProviderContainer *container, QString shopId,
                                                            std::optional<Client> client)
{
    if (shopId.isEmpty() || !client)
        co_return std::nullopt;
    const std::shared_ptr<LoyaltyController> loyalty = container->read(loyaltyControllerProvider);
    if (!loyalty->state().program)
        co_await loyalty->loadProgram(shopId);
    co_return loyalty->state().program;
}

// Hands the request to the sale completer. Money for the drawer with no open session asks first,
// as the checkout does; a no records nothing. A failure tells the cashier why, or the fallback
// when its text is not for a cashier; a recorded sale runs the steps after it, the success line
// (if any) and the narrow sheet's close before the receipt options.
QCoro::Task<void> recordSale(KeptTargets kept, QPointer<PosCartPanel> panel,
                             std::shared_ptr<PosCartPaymentDialogs> dialogs, QString shopId,
                             SaleCompletionRequest request, std::optional<Client> client, QString fallback,
                             std::optional<QString> successLine)
{
    std::optional<Sale> sale;
    std::exception_ptr failure;
    try {
        if (!shopId.isEmpty() && CheckoutRequest::asksAboutDrawer(request)) {
            const std::optional<CashDrawerSession> session =
                co_await kept.container->read(cashDrawerRepositoryProvider)->getCurrentOpenSession(shopId);
            if (!session && !(shown(panel) && co_await dialogs->confirmNoDrawer(panel.data())))
                co_return;
        }
        const std::shared_ptr<SaleCompleter> completer = kept.container->read(saleCompleterProvider);
        sale = co_await completer->completeSale(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (kept.toastHost)
            showSnackBar(kept.toastHost, u"⚠️ "_s + CheckoutFailure::text(failure, fallback), ToastKind::error);
        co_return;
    }
    // A completion already running took the press: it records its own sale.
    if (!sale)
        co_return;

    AfterSaleSteps::Options after;
    after.offerReceipt = true;
    after.beforeReceipt = [toastHost = kept.toastHost, sheet = kept.sheet, successLine] {
        if (successLine && toastHost)
            showSnackBar(toastHost, *successLine, ToastKind::success, 3s);
        closeNarrowSheet(toastHost, sheet);
    };
    const AfterSaleSteps steps(*kept.container, kept.navigator, kept.toastHost);
    co_await steps.run(*sale, std::move(client), std::move(after));
}

} // namespace

QCoro::Task<void> PosCartPanel::_processFastPayment(bool debt)
{
    if (m_paying || m_cart->state().items.isEmpty())
        co_return;
    const auto paying = markPaying();
    const QPointer<PosCartPanel> self(this);
    const std::shared_ptr<PosCartPaymentDialogs> dialogs = m_container.read(posCartPaymentDialogsProvider);
    const KeptTargets kept = keptTargets(this, m_container);

    if (const std::optional<QString> refusal = CheckoutRateCheck::refusal(m_cart->state(), *m_rate)) {
        showSnackBar(kept.toastHost, u"⚠️ "_s + *refusal, ToastKind::error);
        co_return;
    }
    std::optional<Client> client = m_selected->value();
    if (debt) {
        const double offered = CheckoutAmounts::checkoutTotal(m_cart->state(), m_rate->rate());
        client = co_await clientOrPicked(m_selected, dialogs, self,
                                         SelectClientOptions::forCredit(number_text::wholeGrouped(offered)));
        if (!client || !self)
            co_return;
    }
    if (!co_await passGuards(self, kept.container, dialogs))
        co_return;

    // The lines as the guards left them: a line's serial numbers go with the sale.
    const CartState cart = m_cart->state();
    if (cart.items.isEmpty())
        co_return;
    const double total = CheckoutAmounts::checkoutTotal(cart, m_rate->rate());
    const auto busy = markBusy();
    const QString shopId = m_container.read(currentShopIdProvider)->value().value_or(QString());
    const std::optional<LoyaltyProgram> program = co_await programForAward(kept.container, shopId, client);
    co_await recordSale(kept, self, dialogs, shopId,
                        CheckoutRequest::forFastSale(debt, client, cart, total, shopId, program), client,
                        CheckoutFailure::kFastSaleFailed, std::nullopt);
}

QCoro::Task<void> PosCartPanel::_processInstallmentPayment()
{
    if (m_paying || m_cart->state().items.isEmpty())
        co_return;
    const auto paying = markPaying();
    const QPointer<PosCartPanel> self(this);
    const std::shared_ptr<PosCartPaymentDialogs> dialogs = m_container.read(posCartPaymentDialogsProvider);

    if (const std::optional<QString> refusal = CheckoutRateCheck::refusal(m_cart->state(), *m_rate)) {
        showSnackBar(applicationWindow(this), u"⚠️ "_s + *refusal, ToastKind::error);
        co_return;
    }
    const double offered = CheckoutAmounts::checkoutTotal(m_cart->state(), m_rate->rate());
    const std::optional<Client> client = co_await clientOrPicked(
        m_selected, dialogs, self, SelectClientOptions::forInstallment(number_text::wholeGrouped(offered)));
    if (!client || !shown(self))
        co_return;

    const double total = CheckoutAmounts::checkoutTotal(m_cart->state(), m_rate->rate());
    QStringList names;
    for (const CartItem &item : m_cart->state().items)
        names.append(item.fullDisplayName());
    const std::optional<InstallmentConfig> terms = co_await dialogs->installmentTerms(this, *client, names, total);
    if (!terms || !shown(self))
        co_return;
    if (!co_await passGuards(self, &m_container, dialogs))
        co_return;

    // The plan was agreed for this total: a cart that changed meanwhile is not sold on it.
    const CartState cart = m_cart->state();
    if (cart.items.isEmpty() || CheckoutAmounts::checkoutTotal(cart, m_rate->rate()) != total)
        co_return;
    const auto busy = markBusy();
    const KeptTargets kept = keptTargets(this, m_container);
    const QString shopId = m_container.read(currentShopIdProvider)->value().value_or(QString());
    const std::optional<LoyaltyProgram> program = co_await programForAward(kept.container, shopId, client);
    // The sale and its plan in one commit: neither is recorded without the other.
    co_await recordSale(kept, self, dialogs, shopId,
                        CheckoutRequest::forInstallment(checkoutInstallmentOf(*terms), *client, cart, total, shopId,
                                                        program),
                        client, CheckoutFailure::kInstallmentFailed,
                        _installmentPlannedText(terms->numberOfInstallments, terms->installmentAmount));
}

QScopeGuard<std::function<void()>> PosCartPanel::markPaying()
{
    m_paying = true;
    const QPointer<PosCartPanel> self(this);
    return qScopeGuard(std::function<void()>([self] {
        if (self)
            self->m_paying = false;
    }));
}

QScopeGuard<std::function<void()>> PosCartPanel::markBusy()
{
    setBusy(true);
    const QPointer<PosCartPanel> self(this);
    return qScopeGuard(std::function<void()>([self] {
        if (self)
            self->setBusy(false);
    }));
}

QString PosCartPanel::_installmentPlannedText(int installments, double installmentAmount)
{
    return u"✅ سجّلت خطة التقسيط: "_s + QString::number(installments) + u" قسط × "_s
           + number_text::fixed(installmentAmount, 0) + u" د.ع"_s;
}

} // namespace norvale
