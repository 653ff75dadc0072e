/*
 * Puts the cashier's questions on screen and hands the answers back through coroutines. Each
 * method wraps its context in a QPointer, answers a null one as a cancel, and otherwise suspends
 * until the cashier has answered. The client picker is created, awaited and disposed of here,
 * while the other questions are passed on to helpers that open over the same window.
 */
#include "features/pos/presentation/widgets/pos_cart_payment_dialogs.h"

#include "features/pos/presentation/checkout_dialogs.h"
#include "features/pos/presentation/expiry_warning_dialog.h"
#include "features/pos/presentation/serial_entry_dialog.h"

#include <QCoroSignal>
#include <QPointer>
#include <QWidget>

namespace norvale {

QCoro::Task<std::optional<Client>> PosCartPaymentWindowDialogs::pickClient(QWidget *context,
                                                                           SelectClientOptions options)
{
    QPointer<QWidget> view(context);
    if (!view)
        co_return std::nullopt;
    // Held through a QPointer because the dialog can be destroyed during the wait, for example
    // along with its window.
    QPointer<SelectClientDialog> dialog = new SelectClientDialog(m_container, std::move(options), view.data());
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<Client> chosen;
    if (dialog) {
        chosen = dialog->chosen();
        // The answer is copied out first. Deletion is left to the event loop, as this may still be
        // running inside the dialog's own finished signal.
        dialog->deleteLater();
    }
    co_return chosen;
}

QCoro::Task<std::optional<InstallmentConfig>> PosCartPaymentWindowDialogs::installmentTerms(QWidget *context,
                                                                                           Client client,
                                                                                           QStringList productNames,
                                                                                           double total)
{
    QPointer<QWidget> view(context);
    if (!view)
        co_return std::nullopt;
    co_return co_await InstallmentCheckoutDialog::show(view.data(), std::move(client), std::move(productNames), total);
}

QCoro::Task<bool> PosCartPaymentWindowDialogs::confirmExpired(QWidget *context, ExpiryWarning warning)
{
    QPointer<QWidget> view(context);
    if (!view)
        co_return false;
    co_return co_await ExpiryWarningDialog::ask(view.data(), std::move(warning));
}

QCoro::Task<bool> PosCartPaymentWindowDialogs::confirmNoDrawer(QWidget *context)
{
    QPointer<QWidget> view(context);
    if (!view)
        co_return false;
    // The very question the checkout asks, over the panel's window.
    const std::unique_ptr<CheckoutDialogs> dialogs = makeWindowCheckoutDialogs(view.data(), m_container);
    // Awaited here instead of handing the task on, so that dialogs stays alive in this coroutine's
    // frame until the answer is in.
    co_return co_await dialogs->confirmNoDrawer();
}

QCoro::Task<std::optional<QList<SerialNumber>>> PosCartPaymentWindowDialogs::enterSerials(QWidget *context,
                                                                                         SerialEntryRequest request)
{
    QPointer<QWidget> view(context);
    if (!view)
        co_return std::nullopt;
    co_return co_await showSerialEntryDialog(view.data(), SerialEntryDialog::Services::of(m_container), std::move(request));
}

// The dialogs built here keep a reference to the container, so it has to outlive them.
const Provider<PosCartPaymentDialogs> posCartPaymentDialogsProvider{
    "posCartPaymentDialogsProvider", [](ProviderContainer &c) -> std::shared_ptr<PosCartPaymentDialogs> {
        return std::make_shared<PosCartPaymentWindowDialogs>(c);
    }};

} // namespace norvale
