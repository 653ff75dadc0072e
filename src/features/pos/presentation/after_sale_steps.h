#pragma once

#include "core/providers/provider_container.h"
#include "features/clients/domain/client.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace norvale {

class Navigator;

// What every checkout road does once its sale is recorded, in this order: the clients' list and
// the sale's client reloaded, an optional step of the road (the narrow layout's cart sheet
// closed), the receipt options when the cashier asked for them, and the chosen client cleared.
//
// The steps run on after the screen that started them has closed: they hold only the provider
// container, which lives as long as the application, and guarded pointers to the screen stack
// and the toast's window. A failing step is logged and skipped; the sale stands.
class AfterSaleSteps {
public:
    struct Options {
        // Offer the receipt (the post-sale dialog of the receipt service).
        bool offerReceipt = false;
        // Run before the receipt step; it must hold only guarded pointers of its own.
        std::function<void()> beforeReceipt;
    };

    AfterSaleSteps(ProviderContainer &container, QPointer<Navigator> navigator, QPointer<QWidget> toastHost);

    // Completes once the receipt options have closed (the action chosen there runs on) and the
    // client is cleared.
    QCoro::Task<void> run(Sale sale, std::optional<Client> client, Options options) const;

private:
    ProviderContainer *m_container;
    QPointer<Navigator> m_navigator;
    QPointer<QWidget> m_toastHost;
};

} // namespace norvale
