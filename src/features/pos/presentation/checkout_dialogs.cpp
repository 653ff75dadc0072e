/*
 * Puts the checkout's questions to the cashier as coroutines: a method opens a dialog over the
 * checkout's window, suspends until it finishes and hands back the answer. Yes-or-no questions are
 * plain `CheckoutQuestion` values, built by the static functions at the end and turned into a
 * message box by `ask`; the client form, installment terms, expiry warning and serial entry have
 * dialogs of their own. The screen is held weakly, so a call made after it is gone gives the
 * refusing or empty answer instead of opening something.
 */
#include "features/pos/presentation/checkout_dialogs.h"

#include "core/providers/provider_container.h"
#include "features/clients/presentation/add_edit_client_screen.h"
#include "features/pos/presentation/checkout_confirmation_dialog.h"
#include "features/pos/presentation/compact_checkout_screen.h"
#include "features/pos/presentation/expiry_warning_dialog.h"
#include "features/pos/presentation/serial_entry_dialog.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/kit_message_dialog.h"

#include <QCoroSignal>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Opens the question over the context's window; true only through its confirming button.
QCoro::Task<bool> ask(QPointer<QWidget> context, CheckoutQuestion question)
{
    if (!context)
        co_return false;
    // The box hangs on the window, which can go while the question is open; the guarded pointer
    // then reads null after the wait.
    QPointer<KitMessageDialog> box = new KitMessageDialog(question.title, question.title, context->window());
    box->setObjectName(question.name);
    box->setInformativeText(question.text);
    QPushButton *no = box->addButton(question.cancel, KitMessageDialog::Role::reject);
    QPushButton *yes = box->addButton(question.confirm, KitMessageDialog::Role::accept);
    if (question.confirmIsDanger)
        yes->setProperty("kitVariant", u"danger"_s);
    // Enter, like Escape, answers no: a scanner's burst must never confirm.
    box->setDefaultButton(no);
    // `open` returns at once, so the event loop keeps running while the coroutine sleeps until
    // `finished`.
    box->open();
    co_await qCoro(box.data(), &QDialog::finished);
    // Escape or the cancelling button leaves a different clicked button, so both give false. `yes`
    // is compared by address and not dereferenced, and `box` is tested first because a destroyed
    // box has no answer to read.
    const bool confirmed = box && box->clickedButton() == yes;
    // Deletion is deferred because the coroutine may be resumed from inside the box's own
    // `finished` signal.
    if (box)
        box->deleteLater();
    co_return confirmed;
}

// Holds the page weakly and the container by reference, so the container must outlive this object
// while the page need not.
class WindowCheckoutDialogs final : public CheckoutDialogs {
public:
    WindowCheckoutDialogs(QWidget *screen, ProviderContainer &container) : m_screen(screen), m_container(container) {}

    QCoro::Task<bool> confirmCostWarning(QString title, QString text) override
    {
        co_return co_await ask(m_screen, CheckoutQuestion::costWarning(std::move(title), std::move(text)));
    }
    QCoro::Task<bool> askCreateClient(double paid, double total, double remainder) override
    {
        co_return co_await ask(m_screen, CheckoutQuestion::createClient(paid, total, remainder));
    }
    QCoro::Task<std::optional<Client>> createClient(double remaining) override
    {
        if (!m_screen)
            co_return std::nullopt;
        // The slot is shared between the form's callback and this coroutine, so it stays valid for
        // whichever of them ends last. It starts empty: a form that finishes without calling back
        // yields no client.
        auto answer = std::make_shared<std::optional<Client>>();
        QPointer<AddEditClientScreen> form = AddEditClientScreen::openFullScreenDialog(
            m_screen->window(), AddEditClientScreen::Services::from(m_container), remaining,
            [answer](std::optional<Client> client) { *answer = std::move(client); });
        if (form)
            co_await qCoro(form.data(), &AddEditClientScreen::finished);
        co_return *answer;
    }
    QCoro::Task<bool> confirmPayment(double paid, double previousDebt, double totalWithDebt, double purchases) override
    {
        if (!m_screen)
            co_return false;
        co_return co_await showPaymentConfirmationDialog(m_screen, paid, previousDebt, totalWithDebt, purchases);
    }
    QCoro::Task<bool> confirmNoDrawer() override { co_return co_await ask(m_screen, CheckoutQuestion::noDrawer()); }
    QCoro::Task<void> noticeDebtPaymentNotBooked(QString text) override
    {
        if (!m_screen)
            co_return;
        QPointer<KitMessageDialog> box = new KitMessageDialog(u"دفعة الدين"_s, text, m_screen->window());
        box->setObjectName(u"checkoutDebtNotBooked"_s);
        box->setIconPixmap(MaterialIcons::icon(u"warning"_s, PosPalette{}.ink(ColorScheme::light().tertiary), 32).pixmap(32, 32));
        // The single button is also the default, so Enter closes the notice. There is no answer to
        // read; the caller just goes on once the box has closed.
        box->setDefaultButton(box->addButton(u"حسناً"_s, KitMessageDialog::Role::accept));
        box->open();
        co_await qCoro(box.data(), &QDialog::finished);
        if (box)
            box->deleteLater();
    }
    QCoro::Task<std::optional<InstallmentConfig>> installmentTerms(Client client, QStringList productNames,
                                                                    double total) override
    {
        if (!m_screen)
            co_return std::nullopt;
        co_return co_await InstallmentCheckoutDialog::show(m_screen, std::move(client), std::move(productNames), total);
    }
    QCoro::Task<bool> confirmExpiredItems(ExpiryWarning warning) override
    {
        if (!m_screen)
            co_return false;
        co_return co_await ExpiryWarningDialog::ask(m_screen, std::move(warning));
    }
    QCoro::Task<std::optional<QList<SerialNumber>>> enterSerials(SerialEntryRequest request) override
    {
        if (!m_screen)
            co_return std::nullopt;
        co_return co_await showSerialEntryDialog(m_screen, SerialEntryDialog::Services::of(m_container),
                                                 std::move(request));
    }
    QCoro::Task<bool> confirmLeave() override { co_return co_await ask(m_screen, CheckoutQuestion::leave()); }
    void notify(QString text, ToastKind kind, std::chrono::milliseconds duration) override
    {
        // With the page gone the line is dropped, since there is no window left to show it in.
        if (m_screen)
            showSnackBar(m_screen, text, kind, duration);
    }

private:
    QPointer<QWidget> m_screen;
    ProviderContainer &m_container;
};

} // namespace

// Formats the three amounts as given and computes nothing: the caller passes the remainder. With
// 10000 paid of 15000 it passes 5000, and the text shows the three amounts on lines of their own,
// a blank line, then the question.
CheckoutQuestion CheckoutQuestion::createClient(double paid, double total, double remainder)
{
    return {u"checkoutCreateClientQuestion"_s, u"دفع جزئي - إنشاء عميل"_s,
            u"المبلغ المدفوع: "_s + CheckoutConfirmationDialog::amountText(paid) + u"\n"_s + u"إجمالي الفاتورة: "_s +
                CheckoutConfirmationDialog::amountText(total) + u"\n"_s + u"المبلغ المتبقي: "_s +
                CheckoutConfirmationDialog::amountText(remainder) + u"\n\n"_s +
                u"هل تريد إنشاء عميل جديد لتسجيل المبلغ المتبقي كدين؟"_s,
            u"ارجع"_s, u"إنشاء عميل"_s, false};
}

// Confirming goes on with the sale without a drawer entry; `ask` makes cancelling the default, so
// a stray Enter stops the payment.
CheckoutQuestion CheckoutQuestion::noDrawer()
{
    return {u"checkoutNoDrawerQuestion"_s, u"الصندوق غير مفتوح"_s,
            u"لا توجد جلسة صندوق مفتوحة، لذلك لن يُضاف هذا المبلغ إلى رصيد الصندوق (تبقى الفاتورة مسجّلة في المبيعات "
            u"بشكل طبيعي). يُفضّل فتح الصندوق أولاً.\n\nهل تريد المتابعة بدون صندوق؟"_s,
            u"إلغاء"_s, u"متابعة"_s, false};
}

// The one question here marked as danger, which makes `ask` paint its confirming button red. Title
// and text are the screen's own constants.
CheckoutQuestion CheckoutQuestion::leave()
{
    return {u"checkoutLeaveQuestion"_s, CompactCheckoutScreen::kLeaveTitle, CompactCheckoutScreen::kLeaveText, u"بقاء"_s,
            u"خروج"_s, true};
}

// Takes its wording from the caller, because the text names the lines found in the cart at that
// moment.
CheckoutQuestion CheckoutQuestion::costWarning(QString title, QString text)
{
    return {u"checkoutCostWarning"_s, std::move(title), std::move(text), u"إلغاء"_s, u"متابعة"_s, false};
}

// The caller owns the result. `screen` may be destroyed before it, `container` may not.
std::unique_ptr<CheckoutDialogs> makeWindowCheckoutDialogs(QWidget *screen, ProviderContainer &container)
{
    return std::make_unique<WindowCheckoutDialogs>(screen, container);
}

} // namespace norvale
