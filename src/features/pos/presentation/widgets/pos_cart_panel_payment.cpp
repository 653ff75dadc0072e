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
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/checkout_amounts.h"
#include "features/pos/application/checkout_payment.h"
#include "features/pos/application/checkout_payment_checks.h"
#include "features/pos/application/expiry_checkout_guard.h"
#include "features/pos/application/pos_exchange_rate.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/application/serial_checkout_guard.h"
#include "features/pos/presentation/after_sale_steps.h"
#include "features/pos/presentation/widgets/pos_cart_payment_dialogs.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_toast.h"

#include <QDialog>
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

// The cart sheet of the narrow layout when the panel sits in one: the dialog that is its window.
QDialog *holdingSheet(QWidget *widget)
{
    return qobject_cast<QDialog *>(widget->window());
}

// On the narrow layout the panel lives in the selling screen's cart sheet: the sheet goes before
// the receipt options, so they open over the selling screen. A wide window closes nothing.
void closeNarrowSheet(const QPointer<QWidget> &window, const QPointer<QDialog> &sheet)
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

} // namespace

QCoro::Task<void> PosCartPanel::_processFastPayment(bool debt)
{
    if (m_paying)
        co_return;
    if (m_cart->state().items.isEmpty())
        co_return;
    m_paying = true;
    QPointer<PosCartPanel> self(this);
    const auto paying = qScopeGuard([self] {
        if (self)
            self->m_paying = false;
    });

    ProviderContainer *container = &m_container;
    const std::shared_ptr<SelectedClient> selected = m_selected;
    const std::shared_ptr<PosCartPaymentDialogs> dialogs = container->read(posCartPaymentDialogsProvider);
    // Kept now: the steps after the sale use them even when the panel has gone.
    const QPointer<Navigator> navigator(Navigator::enclosing(this));
    const QPointer<QWidget> toastHost(applicationWindow(this));
    const QPointer<QDialog> sheet(holdingSheet(this));

    if (const std::optional<QString> refusal = CheckoutRateCheck::refusal(m_cart->state(), *m_rate)) {
        showSnackBar(toastHost, u"⚠️ "_s + *refusal, ToastKind::error);
        co_return;
    }

    std::optional<Client> client = selected->value();
    if (debt && !client) {
        const double total = CheckoutAmounts::checkoutTotal(m_cart->state(), m_rate->rate());
        std::optional<Client> picked =
            co_await dialogs->pickClient(this, SelectClientOptions::forCredit(number_text::wholeGrouped(total)));
        if (!picked)
            co_return;
        client = picked;
        selected->set(client);
        if (!self)
            co_return;
    }

    if (!co_await passGuards(self, container, dialogs))
        co_return;

    // The lines as the guards left them: a line's serial numbers go with the sale.
    const CartState cart = m_cart->state();
    if (cart.items.isEmpty())
        co_return;
    const double total = CheckoutAmounts::checkoutTotal(cart, m_rate->rate());

    setBusy(true);
    const auto busy = qScopeGuard([self] {
        if (self)
            self->setBusy(false);
    });
    const std::shared_ptr<SaleCompleter> completer = container->read(saleCompleterProvider);

    SaleCompletionRequest request = CheckoutRequest::forFastSale(debt, client, cart, total);
    std::optional<Sale> sale;
    std::exception_ptr failure;
    try {
        sale = co_await completer->completeSale(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (toastHost)
            showSnackBar(toastHost, u"⚠️ "_s + CheckoutFailure::text(failure, CheckoutFailure::kFastSaleFailed), ToastKind::error);
        co_return;
    }
    // A completion already running took the press: it records its own sale.
    if (!sale)
        co_return;

    AfterSaleSteps::Options after;
    after.offerReceipt = true;
    after.beforeReceipt = [toastHost, sheet] { closeNarrowSheet(toastHost, sheet); };
    const AfterSaleSteps steps(*container, navigator, toastHost);
    co_await steps.run(*sale, client, std::move(after));
}

QCoro::Task<void> PosCartPanel::_processInstallmentPayment()
{
    if (m_paying)
        co_return;
    if (m_cart->state().items.isEmpty())
        co_return;
    m_paying = true;
    QPointer<PosCartPanel> self(this);
    const auto paying = qScopeGuard([self] {
        if (self)
            self->m_paying = false;
    });

    ProviderContainer *container = &m_container;
    const std::shared_ptr<SelectedClient> selected = m_selected;
    const std::shared_ptr<PosCartPaymentDialogs> dialogs = container->read(posCartPaymentDialogsProvider);

    if (const std::optional<QString> refusal = CheckoutRateCheck::refusal(m_cart->state(), *m_rate)) {
        showSnackBar(applicationWindow(this), u"⚠️ "_s + *refusal, ToastKind::error);
        co_return;
    }

    std::optional<Client> client = selected->value();
    if (!client) {
        const double total = CheckoutAmounts::checkoutTotal(m_cart->state(), m_rate->rate());
        std::optional<Client> picked =
            co_await dialogs->pickClient(this, SelectClientOptions::forInstallment(number_text::wholeGrouped(total)));
        if (!picked)
            co_return;
        client = picked;
        selected->set(client);
        if (!shown(self))
            co_return;
    }

    const double total = CheckoutAmounts::checkoutTotal(m_cart->state(), m_rate->rate());
    QStringList names;
    for (const CartItem &item : m_cart->state().items)
        names.append(item.fullDisplayName());
    const std::optional<InstallmentConfig> terms = co_await dialogs->installmentTerms(this, *client, names, total);
    if (!terms || !shown(self))
        co_return;

    if (!co_await passGuards(self, container, dialogs))
        co_return;

    // The plan was agreed for this total: a cart that changed meanwhile is not sold on it.
    const CartState cart = m_cart->state();
    if (cart.items.isEmpty() || CheckoutAmounts::checkoutTotal(cart, m_rate->rate()) != total)
        co_return;

    setBusy(true);
    const auto busy = qScopeGuard([self] {
        if (self)
            self->setBusy(false);
    });
    const QPointer<Navigator> navigator(Navigator::enclosing(this));
    const QPointer<QWidget> toastHost(applicationWindow(this));
    const QPointer<QDialog> sheet(holdingSheet(this));
    const std::shared_ptr<SaleCompleter> completer = container->read(saleCompleterProvider);

    CheckoutInstallment installment;
    installment.downPayment = terms->downPayment;
    installment.numberOfInstallments = terms->numberOfInstallments;
    installment.dayOfMonth = terms->dayOfMonth;
    installment.installmentAmount = terms->installmentAmount;
    installment.notes = terms->notes;
    // The sale and its plan in one commit: neither is recorded without the other.
    SaleCompletionRequest request = CheckoutRequest::forInstallment(installment, *client, cart, total);

    std::optional<Sale> sale;
    std::exception_ptr failure;
    try {
        sale = co_await completer->completeSale(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (toastHost)
            showSnackBar(toastHost, u"⚠️ "_s + CheckoutFailure::text(failure, CheckoutFailure::kInstallmentFailed),
                         ToastKind::error);
        co_return;
    }
    if (!sale)
        co_return;

    const QString planned = _installmentPlannedText(terms->numberOfInstallments, terms->installmentAmount);
    AfterSaleSteps::Options after;
    after.offerReceipt = true;
    after.beforeReceipt = [toastHost, sheet, planned] {
        if (toastHost)
            showSnackBar(toastHost, planned, ToastKind::success, 3s);
        closeNarrowSheet(toastHost, sheet);
    };
    const AfterSaleSteps steps(*container, navigator, toastHost);
    co_await steps.run(*sale, client, std::move(after));
}

QString PosCartPanel::_installmentPlannedText(int installments, double installmentAmount)
{
    return u"✅ سجّلت خطة التقسيط: "_s + QString::number(installments) + u" قسط × "_s
           + number_text::fixed(installmentAmount, 0) + u" د.ع"_s;
}

} // namespace norvale
