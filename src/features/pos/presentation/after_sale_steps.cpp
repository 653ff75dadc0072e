/*
 * Runs the follow-up work of a recorded sale as one coroutine. AfterSaleSteps only keeps the
 * container and the guarded pointers, and run() hands copies of them to runSteps() along with the
 * sale, client and options. The plain steps go through attempt(), while the awaited receipt step
 * carries its own handlers, so an exception in one step does not stop those after it.
 */
#include "features/pos/presentation/after_sale_steps.h"

#include "core/routing/navigator.h"
#include "features/clients/application/client_providers.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/smart_pos_receipt_service.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcAfterSale, "norvale.pos.after_sale")

namespace norvale {

namespace {

// One step: a failure is logged and the next step runs.
template<typename Step>
void attempt(const char *name, Step &&step)
{
    try {
        step();
    } catch (const std::exception &e) {
        qCWarning(lcAfterSale) << "after the sale," << name << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcAfterSale) << "after the sale," << name << "failed";
    }
}

// Every argument by value, and the container by pointer: nothing in the frame belongs to the
// screen that started the steps.
QCoro::Task<void> runSteps(ProviderContainer *container, QPointer<Navigator> navigator, QPointer<QWidget> toastHost,
                           Sale sale, std::optional<Client> client, AfterSaleSteps::Options options)
{
    // A sale without a client skips both reloads; a client whose id is absent or empty still
    // reloads the list.
    if (client) {
        attempt("reloading the clients", [&] {
            container->invalidate(clientsProvider);
            if (client->id && !client->id->isEmpty())
                container->invalidate(clientProvider);
        });
    }
    // An empty std::function tests false here; calling it would throw std::bad_function_call.
    if (options.beforeReceipt)
        attempt("the step before the receipt", options.beforeReceipt);
    if (options.offerReceipt) {
        // The handlers of attempt() are repeated because its step is a plain call: the co_await
        // has to stand in this coroutine's own body for an exception from the awaited task to be
        // caught here.
        try {
            const std::shared_ptr<SmartPosReceiptService> receipts = container->read(smartPosReceiptServiceProvider);
            co_await receipts->showSmartReceiptOptionsWith(navigator, toastHost, sale, client);
        } catch (const std::exception &e) {
            qCWarning(lcAfterSale) << "after the sale, the receipt options failed:" << e.what();
        } catch (...) {
            qCWarning(lcAfterSale) << "after the sale, the receipt options failed";
        }
    }
    // Reached even when the receipt step threw. The receipt is given the client held in this
    // frame, so it does not depend on the selection cleared here.
    attempt("clearing the chosen client", [&] { container->read(selectedClientProvider)->set(std::nullopt); });
}

} // namespace

AfterSaleSteps::AfterSaleSteps(ProviderContainer &container, QPointer<Navigator> navigator,
                               QPointer<QWidget> toastHost)
    : m_container(&container), m_navigator(std::move(navigator)), m_toastHost(std::move(toastHost))
{
}

// Not a coroutine itself: the members are copied into the parameters of runSteps(), so the
// returned task never reads this object, which may be gone before the task completes.
QCoro::Task<void> AfterSaleSteps::run(Sale sale, std::optional<Client> client, Options options) const
{
    return runSteps(m_container, m_navigator, m_toastHost, std::move(sale), std::move(client), std::move(options));
}

} // namespace norvale
