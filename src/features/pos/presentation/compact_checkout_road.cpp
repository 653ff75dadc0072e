// The checkout's two roads: the payment road and the installment road.

#include "features/pos/presentation/compact_checkout_screen.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/providers/provider_container.h"
#include "core/routing/navigator.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/clients/data/client_repository.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/checkout_amounts.h"
#include "features/pos/application/checkout_loyalty.h"
#include "features/pos/application/checkout_payment.h"
#include "features/pos/application/checkout_payment_checks.h"
#include "features/pos/application/current_shop.h"
#include "features/pos/application/pos_exchange_rate.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/after_sale_steps.h"
#include "features/pos/presentation/checkout_confirmation_dialog.h"
#include "features/pos/presentation/checkout_installment_terms.h"
#include "shared/widgets/text_controller.h"

#include <QLoggingCategory>

#include <chrono>
#include <exception>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale {

Q_DECLARE_LOGGING_CATEGORY(lcCheckoutScreen)

QCoro::Task<void> CompactCheckoutScreen::_processPayment()
{
    // One press, one sale: a press while a payment or an installment sale runs does nothing.
    if (_isProcessing || m_closed)
        co_return;
    setProcessing(true);
    co_await runPayment();
}

QCoro::Task<void> CompactCheckoutScreen::runPayment()
{
    // The steps after the dialogs hold only what outlives this page: the page itself is checked
    // through `self` after every wait.
    QPointer<CompactCheckoutScreen> self(this);
    auto end = [self] {
        if (self)
            self->setProcessing(false);
    };
    CheckoutDialogs &dialogs = *m_dialogs;
    // The container outlives every page: the steps after the sale reach it through this, never
    // through the page.
    ProviderContainer &container = m_container;
    const QPointer<Navigator> navigator = Navigator::enclosing(this);
    const QPointer<QWidget> toastHost = window();
    std::optional<Client> client = m_selected->value();
    const QString shop = shopId();
    const double total = _finalTotal;

    try {
        // A dollar line is never charged at a rate that is not the shop's.
        if (const std::optional<QString> refusal = CheckoutRateCheck::refusal(m_cart->state(), *m_rate)) {
            dialogs.notify(*refusal, ToastKind::error, 4s);
            end();
            co_return;
        }

        // 1. Lines completion cannot cost stop the road before any question; lines it costs from
        //    their own purchase price are named to the owner.
        if (!shop.isEmpty()) {
            const CheckoutCostCheck costs(CheckoutCostCheck::Services::of(m_container));
            const CheckoutCostFindings found = co_await costs.check(shop, m_cart->state().items);
            if (!self)
                co_return;
            if (found.refusal) {
                dialogs.notify(*found.refusal, ToastKind::error, 4s);
                end();
                co_return;
            }
            if (!found.notedLines.isEmpty() && CheckoutCostCheck::warnsOwner(m_container)) {
                const bool goOn = co_await dialogs.confirmCostWarning(CheckoutCostCheck::kWarningTitle,
                                                                      CheckoutCostCheck::warningText(found.notedLines));
                if (!self)
                    co_return;
                if (!goOn) {
                    end();
                    co_return;
                }
            }
        }

        // 2, 3. The guards.
        if (!co_await guardsPass()) {
            end();
            co_return;
        }

        // 4, 5. What was paid, against the total and the client's old debt.
        const double previousDebt = client ? client->debtInPrimaryCurrency : 0;
        CheckoutPaymentInput input;
        input.method = _paymentMethod;
        input.currency = _currency;
        input.amountText = _amountController->text();
        input.cashAmountText = _cashAmountController->text();
        input.cardAmountText = _cardAmountController->text();
        input.cardNumberText = _cardNumberController->text();
        input.referenceText = _referenceController->text();
        input.total = total;
        input.previousDebt = previousDebt;
        input.payOldDebt = _payOldDebt && client.has_value();
        input.maxPaidAmount = CheckoutPayment::shopPaidLimit(m_container.read(currentShopProvider)->value());
        // The drawer's open session, read once: the old-debt payment in cash and the drawer check
        // both ask for it.
        std::optional<CashDrawerSession> session;
        if (!shop.isEmpty()) {
            session = co_await m_container.read(cashDrawerRepositoryProvider)->getCurrentOpenSession(shop);
            if (!self)
                co_return;
        }
        input.drawerSessionOpen = session.has_value();
        const CheckoutPayment payment = CheckoutPayment::compute(input);
        if (payment.amountRefusal) {
            dialogs.notify(*payment.amountRefusal, ToastKind::error, 4s);
            end();
            co_return;
        }
        if (payment.refusal) {
            dialogs.notify(kPaymentFailed, ToastKind::error, 4s);
            end();
            co_return;
        }
        // An old debt paid in cash needs an open session to be booked; without one the cashier
        // hears why before the sale, and the excess is change.
        if (payment.debtPaymentNeedsSession) {
            co_await dialogs.noticeDebtPaymentNotBooked(ClientRepository::kNoOpenSession);
            if (!self)
                co_return;
        }

        // 6. A remainder becomes the client's debt, once, through completion.
        const CheckoutAmounts &amounts = payment.amounts;
        if (amounts.remainder > 0) {
            if (!client) {
                const bool create = co_await dialogs.askCreateClient(amounts.paid, total, amounts.remainder);
                if (!self)
                    co_return;
                if (!create) {
                    end();
                    co_return;
                }
                std::optional<Client> created = co_await _pushCreateClientPage(amounts.remainder);
                if (!self)
                    co_return;
                if (!created) {
                    end();
                    co_return;
                }
                client = created;
                m_selected->set(created);
                dialogs.notify(u"✅ انتأنشأ العميل: "_s + created->name, ToastKind::success, 2s);
            } else if (amounts.paid < total + previousDebt) {
                const bool goOn =
                    co_await dialogs.confirmPayment(amounts.paid, previousDebt, total + previousDebt, total);
                if (!self)
                    co_return;
                if (!goOn) {
                    end();
                    co_return;
                }
            }
        }

        // 8. Cash or card with no open drawer session is recorded in the sales only.
        if (payment.hasDrawerEntry() && !shop.isEmpty()) {
            if (!session) {
                const bool goOn = co_await dialogs.confirmNoDrawer();
                if (!self)
                    co_return;
                if (!goOn) {
                    end();
                    co_return;
                }
            }
        }

        // 9. The sale in one commit: entries, lines as the guards left them, the whole-dinar
        //    total, the part paying the sale, the loyalty award and the old-debt payment.
        const SaleCompletionRequest request = CheckoutRequest::forCheckout(
            payment, client, m_cart->state(), total, shop, m_loyalty->controller().state().program);
        const std::shared_ptr<SaleCompleter> completer = container.read(saleCompleterProvider);
        const std::optional<Sale> sale = co_await completer->completeSale(request);
        if (!sale) {
            // Another road's completion is under way; this press records nothing.
            qCInfo(lcCheckoutScreen) << "a completion is already running; the payment was not started";
            end();
            co_return;
        }

        // 10. After the sale nothing shows the payment failure: the steps hold only what outlives
        //     the page.
        AfterSaleSteps::Options options;
        options.offerReceipt = self && _printReceipt;
        // The finished page leaves before the receipt is offered: a preview chosen there opens
        // over the selling screen, and closing it goes back there, not to a page whose sale is done.
        options.beforeReceipt = [self, sale] {
            if (self) {
                self->setProcessing(false);
                self->closeWith(sale);
            }
        };
        co_await AfterSaleSteps(container, navigator, toastHost).run(*sale, client, options);
        if (self) {
            self->setProcessing(false);
            self->closeWith(sale);
        }
    } catch (...) {
        const QString text = CheckoutFailure::text(std::current_exception(), kPaymentFailed);
        qCWarning(lcCheckoutScreen) << "the payment failed:" << describeException(std::current_exception());
        if (self)
            dialogs.notify(text, ToastKind::error, 4s);
        end();
    }
}

QCoro::Task<bool> CompactCheckoutScreen::guardsPass()
{
    QPointer<CompactCheckoutScreen> self(this);
    const bool fresh = co_await _confirmExpiredItemsIfAny();
    if (!self || !fresh)
        co_return false;
    const bool serials = co_await _ensureSerialsIfAny();
    co_return self && serials && isShown();
}

QCoro::Task<void> CompactCheckoutScreen::_showInstallmentDialog()
{
    // The installment button starts a sale: never beside a running one.
    if (_isProcessing || m_closed)
        co_return;
    co_await runInstallment();
}

QCoro::Task<void> CompactCheckoutScreen::runInstallment()
{
    QPointer<CompactCheckoutScreen> self(this);
    CheckoutDialogs &dialogs = *m_dialogs;
    const std::optional<Client> client = m_selected->value();
    if (!client) {
        dialogs.notify(kInstallmentNeedsClient, ToastKind::warning, 4s);
        co_return;
    }
    if (const std::optional<QString> refusal = CheckoutRateCheck::refusal(m_cart->state(), *m_rate)) {
        dialogs.notify(*refusal, ToastKind::error, 4s);
        co_return;
    }
    const bool passed = co_await guardsPass();
    if (!self || !passed)
        co_return;

    // The lines as the guards left them: the sale sells these, with their serials.
    const CartState cart = m_cart->state();
    QStringList names;
    for (const CartItem &line : cart.items)
        names.append(line.fullDisplayName());
    const double total = _finalTotal;
    const std::optional<InstallmentConfig> config = co_await dialogs.installmentTerms(*client, names, total);
    if (!self || !config)
        co_return;
    // A press of pay while the terms dialog was open may have started a payment.
    if (_isProcessing)
        co_return;
    setProcessing(true);
    ProviderContainer &container = m_container;
    const QPointer<Navigator> navigator = Navigator::enclosing(this);
    const QPointer<QWidget> toastHost = window();
    try {
        const QString shop = shopId();
        if (shop.isEmpty())
            throw AppError(SalesController::kNoShop);
        // The plan rides in the sale's own commit: the sale and its one plan, or neither.
        const SaleCompletionRequest request = CheckoutRequest::forInstallment(
            checkoutInstallmentOf(*config), *client, cart, total, shop, m_loyalty->controller().state().program);
        // A down payment is cash for the drawer: with no open session the cashier says so first,
        // as on the payment road.
        if (CheckoutRequest::asksAboutDrawer(request)) {
            const std::optional<CashDrawerSession> session =
                co_await container.read(cashDrawerRepositoryProvider)->getCurrentOpenSession(shop);
            if (!self)
                co_return;
            if (!session && !co_await dialogs.confirmNoDrawer()) {
                if (self)
                    self->setProcessing(false);
                co_return;
            }
        }
        const std::shared_ptr<SaleCompleter> completer = container.read(saleCompleterProvider);
        const std::optional<Sale> sale = co_await completer->completeSale(request);
        if (!sale) {
            qCInfo(lcCheckoutScreen) << "a completion is already running; the installment sale was not started";
            if (self)
                self->setProcessing(false);
            co_return;
        }

        co_await AfterSaleSteps(container, navigator, toastHost).run(*sale, client, {});
        if (self) {
            dialogs.notify(u"✅ سُجِّلت خطة التقسيط: "_s + QString::number(config->numberOfInstallments) + u" قسط × "_s +
                               CheckoutConfirmationDialog::amountText(config->installmentAmount),
                           ToastKind::success, 3s);
            self->setProcessing(false);
            self->closeWith(sale);
        }
    } catch (...) {
        qCWarning(lcCheckoutScreen) << "the installment sale failed:" << describeException(std::current_exception());
        if (self) {
            dialogs.notify(CheckoutFailure::text(std::current_exception(), kInstallmentFailed), ToastKind::error, 4s);
            self->setProcessing(false);
        }
    }
}

} // namespace norvale
