#pragma once

#include "features/clients/domain/client.h"
#include "features/inventory/domain/serial_number.h"
#include "features/installments/presentation/installment_checkout_dialog.h"
#include "features/pos/application/expiry_checkout_guard.h"
#include "features/pos/application/serial_checkout_guard.h"
#include "shared/widgets/app_toast.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QWidget;

namespace norvale {

class ProviderContainer;

// Every question the checkout's payment and installment roads ask the cashier, and every line they
// show. The screen never opens a dialog itself: the application's implementation opens the real
// dialogs over the checkout's window; a test answers and records them. Each question answers
// false (or nothing) when it is dismissed.
class CheckoutDialogs {
public:
    virtual ~CheckoutDialogs() = default;

    // The owner's warning that some lines have no purchase cost left in stock.
    virtual QCoro::Task<bool> confirmCostWarning(QString title, QString text) = 0;
    // A short payment without a client: whether to make a client to carry the remainder.
    virtual QCoro::Task<bool> askCreateClient(double paid, double total, double remainder) = 0;
    // The client form as a full-screen page, handed the remainder; the client it saved, if any.
    virtual QCoro::Task<std::optional<Client>> createClient(double remaining) = 0;
    // A short payment of a chosen client: the confirmation of what stays owed.
    virtual QCoro::Task<bool> confirmPayment(double paid, double previousDebt, double totalWithDebt,
                                             double purchases) = 0;
    // Cash or card taken while no drawer session is open.
    virtual QCoro::Task<bool> confirmNoDrawer() = 0;
    // The part paid above the total cannot be booked on the old debt (no open drawer session):
    // the cashier is told why before the sale, and the excess is change.
    virtual QCoro::Task<void> noticeDebtPaymentNotBooked(QString text) = 0;
    // The installment terms for the client; none when the cashier backs out.
    virtual QCoro::Task<std::optional<InstallmentConfig>> installmentTerms(Client client, QStringList productNames,
                                                                            double total) = 0;
    // The guards' steps: the expiry warning and one line's serial numbers.
    virtual QCoro::Task<bool> confirmExpiredItems(ExpiryWarning warning) = 0;
    virtual QCoro::Task<std::optional<QList<SerialNumber>>> enterSerials(SerialEntryRequest request) = 0;
    // The page's back action while a payment field holds text: true leaves.
    virtual QCoro::Task<bool> confirmLeave() = 0;
    // A line in the window's snack bar.
    virtual void notify(QString text, ToastKind kind, std::chrono::milliseconds duration) = 0;
};

// A yes-or-no question of the roads as the application asks it: the cancelling button first
// (grey), the confirming one second (red when `confirmIsDanger`).
struct CheckoutQuestion {
    QString name;  // the message box's object name
    QString title;
    QString text;
    QString cancel;
    QString confirm;
    bool confirmIsDanger = false;

    // A short payment without a client: the paid amount, the total and the remainder, whole.
    static CheckoutQuestion createClient(double paid, double total, double remainder);
    static CheckoutQuestion noDrawer();
    static CheckoutQuestion leave();
    static CheckoutQuestion costWarning(QString title, QString text);
};

// The application's dialogs, opened over the window of `screen`; the serial dialog reads its
// serials and the client form its clients through the container.
std::unique_ptr<CheckoutDialogs> makeWindowCheckoutDialogs(QWidget *screen, ProviderContainer &container);

} // namespace norvale
