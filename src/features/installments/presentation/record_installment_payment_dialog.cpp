/*
 * Takes one cash payment for an installment plan. The shared map of remaining amounts drives the
 * form: refresh() unlocks the field and the button once the amount is known and prefills the field
 * a single time. A press on confirm starts submit(), a coroutine that caps the typed amount at
 * what is owed, marks the dialog busy and awaits the payment inside the cash-session prompt.
 * Because the dialog or its screen may be gone when the await returns, everything after it goes
 * through guarded pointers and local copies.
 */
#include "features/installments/presentation/record_installment_payment_dialog.h"

#include "core/base/async.h"
#include "features/cash_drawer/presentation/cash_session_prompt_dialog.h"
#include "features/installments/application/installment_dashboard_providers.h"
#include "features/installments/application/installment_service.h"
#include "features/installments/presentation/installment_dashboard_views.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/arabic_digit_input_formatter.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInstallmentPayment, "norvale.installments.payment")

namespace norvale {

namespace {

constexpr std::chrono::milliseconds kMessageTime{4000};

} // namespace

// The container is held by reference and must outlive the dialog. The screen is both the dialog's
// parent and the place where the messages appear.
RecordInstallmentPaymentDialog::RecordInstallmentPaymentDialog(const InstallmentPlan &plan,
                                                               std::shared_ptr<EffectiveRemainingMap> effective,
                                                               ProviderContainer &container, QWidget *screen)
    : KitDialog(screen), m_plan(plan), m_effective(std::move(effective)), m_container(container), m_screen(screen)
{
    setObjectName(u"recordPaymentDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(u"سجّل دفعة"_s);
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setSpacing(12);
    column->addWidget(installment_views::boldLabel(u"سجّل دفعة"_s, 18, body));

    auto *client = new QFrame(body);
    client->setObjectName(u"paymentClient"_s);
    client->setStyleSheet(u"#paymentClient { background:#F5F5F5; border-radius:10px; }"_s);
    auto *clientRow = new QHBoxLayout(client);
    auto *person = new QLabel(client);
    person->setPixmap(MaterialIcons::icon(u"person"_s, QColor(0x19, 0x76, 0xD2), 22).pixmap(22, 22));
    clientRow->addWidget(person);
    clientRow->addWidget(installment_views::boldLabel(plan.clientName, 15, client), 1);
    column->addWidget(client);

    m_remaining = new QLabel(body);
    m_remaining->setObjectName(u"paymentRemaining"_s);
    column->addWidget(m_remaining);

    column->addWidget(new QLabel(u"شكد الدفعة؟ (د.ع)"_s, body));
    auto *amountRow = new QHBoxLayout;
    m_amount = new QLineEdit(body);
    m_amount->setObjectName(u"paymentAmount"_s);
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A first value for the still locked field. refresh() replaces it once the remaining amount is
    // known, if the rules offer a prefill.
    m_amount->setText(number_text::fixed(plan.installmentAmount, 0));
    amountRow->addWidget(m_amount, 1);
    amountRow->addWidget(new QLabel(u"د.ع"_s, body));
    column->addLayout(amountRow);

    auto *actions = new QHBoxLayout;
    m_back = new QPushButton(u"ارجع"_s, body);
    m_confirm = new QPushButton(MaterialIcons::icon(u"check"_s, Qt::white, 20), u"سجّل الدفعة ✅"_s, body);
    m_confirm->setStyleSheet(u"QPushButton { background:#388E3C; color:white; padding:8px 14px; border-radius:8px; }"
                             " QPushButton:disabled { background:#A5D6A7; }"_s);
    // With auto-default left on, Enter in the amount field could press a button, and so record a
    // payment or close the dialog. Both buttons need an explicit press.
    m_back->setAutoDefault(false);
    m_confirm->setAutoDefault(false);
    // Centred in the row: a row of fixed-height buttons is as tall as the lowest of them.
    actions->addWidget(m_back, 0, Qt::AlignVCenter);
    actions->addWidget(m_confirm, 1, Qt::AlignVCenter);
    column->addLayout(actions);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    // A click handler cannot await, so the task runs detached; submit() catches standard
    // exceptions from the payment itself.
    connect(m_confirm, &QPushButton::clicked, this, [this] { startDetached(submit(), u"installment payment"_s); });
    if (m_effective)
        connect(m_effective.get(), &EffectiveRemainingMap::changed, this, &RecordInstallmentPaymentDialog::refresh);
    refresh();
    resize(420, 380);
}

double RecordInstallmentPaymentDialog::readAmount(const QString &text)
{
    QString normal = ArabicDigitInputFormatter::normalize(text).trimmed();
    // Amounts are shown grouped ("1,000", "١٬٠٠٠") and typed or pasted the same way: a comma or
    // an Arabic thousands separator between digits, followed by three of them, is grouping.
    static const QRegularExpression grouping(uR"((?<=[0-9])[,\x{066C}](?=[0-9]{3}(?:[^0-9]|$)))"_s,
                                             QRegularExpression::UseUnicodePropertiesOption);
    normal.remove(grouping);
    bool ok = false;
    const double value = normal.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

void RecordInstallmentPaymentDialog::refresh()
{
    const std::optional<double> known = m_effective ? m_effective->remainingFor(m_plan) : std::nullopt;
    m_remaining->setText(known ? u"المتبقي: "_s + IraqiFormatter::formatIqd(*known) : u"المتبقي: …"_s);
    // Filled once, when the amount first becomes known; what the person typed afterwards stays.
    if (known && !m_filled) {
        // Set before the prefill is asked for, so a refusal to offer one also uses up the single
        // fill.
        m_filled = true;
        if (const std::optional<double> offered = InstallmentDashboardRules::paymentPrefill(m_plan, known))
            m_amount->setText(number_text::fixed(*offered, 0));
    }
    m_amount->setEnabled(known.has_value());
    // Busy locks the button as well, so a map change during a running payment cannot unlock it.
    m_confirm->setEnabled(known.has_value() && !m_busy);
}

void RecordInstallmentPaymentDialog::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

QCoro::Task<void> RecordInstallmentPaymentDialog::submit()
{
    if (m_busy)
        co_return;
    // Read again at the press instead of taken from the label, so the cap uses the map's current
    // amount.
    const std::optional<double> remaining = m_effective ? m_effective->remainingFor(m_plan) : std::nullopt;
    if (!remaining)
        co_return;
    // The plan takes at most what it still owes: the rest is the client's change, never a
    // payment the plan can't carry.
    const double amount = std::min(readAmount(m_amount->text()), *remaining);
    // Also covers a plan that owes nothing: the cap is then 0 or less, whatever was typed.
    if (!(amount > 0))
        co_return;
    // Shows the person the capped figure: 50000 typed against 30000 owed becomes 30000. The field
    // gets no decimals, while the amount passed on keeps its fraction, so 1501 typed against
    // 1500.4 owed records 1500.4.
    if (amount < readAmount(m_amount->text()))
        m_amount->setText(number_text::fixed(amount, 0));
    // Without a current shop or a plan id there is nothing to book against. Returning before the
    // busy flag is set leaves the form usable.
    const std::optional<QString> shopId = currentShopId(m_container.read(currentShopSourceProvider).get());
    if (!shopId || !m_plan.id)
        co_return;
    // Has to precede the first suspension: from here until the await returns, the event loop can
    // deliver another click, which the check at the top then rejects.
    setBusy(true);

    // The dialog and the screen can be destroyed while the payment is awaited. The guarded
    // pointers then turn null, while the service, ids and amount live on in the coroutine's own
    // copies.
    QPointer<RecordInstallmentPaymentDialog> self(this);
    QPointer<QWidget> screen(m_screen);
    std::shared_ptr<InstallmentService> service = m_container.read(installmentServiceProvider);
    const QString planId = *m_plan.id;
    const QString shop = *shopId;
    try {
        // Named first: GCC 12 mishandles temporaries inside an awaited expression.
        std::function<QCoro::Task<void>()> action = [service, planId, shop, amount] {
            return service->recordInstallmentPayment(planId, shop, amount);
        };
        QCoro::Task<bool> payment = recordCashPaymentWithSessionPrompt(this, std::move(action), m_container);
        const bool paid = co_await std::move(payment);
        // False means no payment was made, so the dialog stays open with the typed amount and can
        // be confirmed again.
        if (!paid) {
            if (self)
                self->setBusy(false);
            co_return;
        }
        if (self) {
            self->m_busy = false;
            self->accept();
        }
        // Shown on the screen because the dialog has just closed. It appears even if the dialog
        // was destroyed meanwhile, since the payment did go through.
        if (screen)
            showSnackBar(screen, kRecorded, ToastKind::success, kMessageTime);
    } catch (const std::exception &e) {
        // The technical reason goes to the log; the person sees a fixed text, and the form unlocks
        // for another try.
        qCWarning(lcInstallmentPayment) << "the installment payment failed:" << e.what();
        if (self)
            self->setBusy(false);
        if (screen)
            showSnackBar(screen, kFailed, ToastKind::error, kMessageTime);
    }
}

} // namespace norvale
