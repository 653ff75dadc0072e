#pragma once

#include "core/providers/provider_container.h"
#include "features/clients/domain/client.h"
#include "features/installments/presentation/installment_checkout_dialog.h"
#include "features/inventory/domain/serial_number.h"
#include "features/pos/application/expiry_checkout_guard.h"
#include "features/pos/application/serial_checkout_guard.h"
#include "features/pos/presentation/select_client_dialog.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <optional>

class QWidget;

namespace norvale {

// Every question the cart panel's one-tap sales put to the cashier, in one place, so a test or a
// benchmark answers them without a window. Each opens over the context's window and answers once,
// when the cashier has answered; a context that is gone answers as a cancel.
class PosCartPaymentDialogs {
public:
    virtual ~PosCartPaymentDialogs() = default;

    // The client picker in the configuration given: the client picked, none when it is closed
    // without one.
    virtual QCoro::Task<std::optional<Client>> pickClient(QWidget *context, SelectClientOptions options) = 0;
    // The installment terms for the client's cart: none when the cashier backs out.
    virtual QCoro::Task<std::optional<InstallmentConfig>> installmentTerms(QWidget *context, Client client,
                                                                            QStringList productNames, double total) = 0;
    // The expiry warning: true to sell anyway.
    virtual QCoro::Task<bool> confirmExpired(QWidget *context, ExpiryWarning warning) = 0;
    // One line's serial numbers: none when the cashier goes back.
    virtual QCoro::Task<std::optional<QList<SerialNumber>>> enterSerials(QWidget *context,
                                                                          SerialEntryRequest request) = 0;
    // Cash or card with no open drawer session, the checkout's question: true to record the sale
    // without the drawer.
    virtual QCoro::Task<bool> confirmNoDrawer(QWidget *context) = 0;
};

// The application's: the real dialogs, window-modal over the context's window.
class PosCartPaymentWindowDialogs final : public PosCartPaymentDialogs {
public:
    explicit PosCartPaymentWindowDialogs(ProviderContainer &container) : m_container(container) {}

    QCoro::Task<std::optional<Client>> pickClient(QWidget *context, SelectClientOptions options) override;
    QCoro::Task<std::optional<InstallmentConfig>> installmentTerms(QWidget *context, Client client,
                                                                    QStringList productNames, double total) override;
    QCoro::Task<bool> confirmExpired(QWidget *context, ExpiryWarning warning) override;
    QCoro::Task<std::optional<QList<SerialNumber>>> enterSerials(QWidget *context, SerialEntryRequest request) override;
    QCoro::Task<bool> confirmNoDrawer(QWidget *context) override;

private:
    ProviderContainer &m_container;
};

// The questions of the cart panel's one-tap sales; tests and benchmarks override it.
extern const Provider<PosCartPaymentDialogs> posCartPaymentDialogsProvider;

} // namespace norvale
