/*
 * Lets the cashier enter a payment against one client's debt, checks it and records it through the
 * client controller. The constructor builds the form and, when the options ask for it, follows the
 * live client so that the debt panel and the cap stay current. Pressing the submit button starts a
 * coroutine that validates, marks the dialog as busy, copies what it needs and then waits for the
 * drawer-session prompt to run the payment. The dialog may be gone when that wait ends, so the
 * later steps use guarded pointers and the copies. A recorded payment closes the dialog, while a
 * declined or failed one leaves it open for another try.
 */
#include "features/clients/presentation/quick_client_payment_dialog.h"

#include "core/base/async.h"
#include "features/cash_drawer/presentation/cash_session_prompt_dialog.h"
#include "features/clients/application/client_controller.h"
#include "features/clients/application/client_providers.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

Q_LOGGING_CATEGORY(lcQuickPayment, "norvale.clients.quickpayment")

namespace {

// The usual decimal syntax: an optional sign, Western digits with an optional point and exponent,
// or the special values; blanks around it are ignored.
std::optional<double> readDecimal(const QString &text)
{
    // The digits are spelled [0-9] so that Arabic-Indic digits are refused. "1500", "5.", ".5" and
    // "1e3" match, while "1,500" does not.
    static const QRegularExpression number(
        u"^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$|^[+-]?(?:NaN|Infinity)$"_s);
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    // NaN is passed on as a number and turned down later by validateAmount, which has to test for
    // it by name because every comparison with NaN is false.
    if (trimmed.endsWith(u"NaN"_s))
        return std::nan("");
    if (trimmed.endsWith(u"Infinity"_s))
        return trimmed.startsWith(u'-') ? -INFINITY : INFINITY;
    // The pattern has already matched, so a parse failure can only be a matter of range: "1e999"
    // comes back as infinity and is then above any finite cap.
    return trimmed.toDouble();
}

// Records the payment and keeps what the controller says it recorded, which may be less than asked.
QCoro::Task<void> recordAndKeep(std::shared_ptr<ClientController> controller, QString clientId,
                                std::optional<QString> notes, double amount, std::shared_ptr<double> recorded)
{
    *recorded = co_await controller->recordPayment(clientId, notes, amount);
}

} // namespace

QuickPaymentOptions QuickPaymentOptions::management()
{
    // The values are matched to the fields by position: liveDebt, symbol, submitLabel,
    // successPrefix, failureText. The success prefix ends in a blank because the client's name is
    // appended straight to it.
    return {false, u"💰"_s, u"سجّل الدفعة ✅"_s, u"✅ دفع "_s, u"⚠️ ما انتسجل — جرب مرة ثانية"_s};
}

QuickPaymentOptions QuickPaymentOptions::hub()
{
    return {true, u"💳"_s, u"سجّل الدفعة"_s, u"دفع "_s, u"ما انتسجل — جرب مرة ثانية"_s};
}

QuickClientPaymentDialog::QuickClientPaymentDialog(Client client, QuickPaymentOptions options,
                                                   ProviderContainer &container, QWidget *parent)
    : KitDialog(parent), m_client(std::move(client)), m_options(std::move(options)), m_container(container)
{
    setWindowTitle(u"دفعة من "_s + m_client.name);
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    body->setMaximumWidth(600);
    auto *column = new QVBoxLayout(body);
    column->setSpacing(12);

    m_title = new QLabel(m_options.symbol + u"  دفعة من "_s + m_client.name, body);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(18);
    m_title->setFont(titleFont);
    column->addWidget(m_title);

    m_debtPanel = new QWidget(body);
    m_debtPanel->setObjectName(u"debtPanel"_s);
    auto *panel = new QVBoxLayout(m_debtPanel);
    auto *caption = new QLabel(u"الدين عليه هسه"_s, m_debtPanel);
    m_debt = new QLabel(m_debtPanel);
    QFont debtFont = m_debt->font();
    debtFont.setBold(true);
    debtFont.setPixelSize(22);
    m_debt->setFont(debtFont);
    auto *unit = new QLabel(u"دينار عراقي"_s, m_debtPanel);
    for (QLabel *label : {caption, m_debt, unit}) {
        label->setAlignment(Qt::AlignCenter);
        panel->addWidget(label);
    }
    column->addWidget(m_debtPanel);

    column->addWidget(new QLabel(u"شكد دفع؟ (د.ع)"_s, body));
    auto *amountRow = new QHBoxLayout;
    m_amount = new QLineEdit(body);
    m_amount->setPlaceholderText(u"اكتب الرقم"_s);
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amountRow->addWidget(new QLabel(u"💵"_s, body));
    amountRow->addWidget(m_amount, 1);
    amountRow->addWidget(new QLabel(u"د.ع"_s, body));
    column->addLayout(amountRow);
    m_amountError = new QLabel(body);
    m_amountError->setStyleSheet(u"color: #D32F2F;"_s);
    m_amountError->hide();
    column->addWidget(m_amountError);

    column->addWidget(new QLabel(u"ملاحظات (اختياري)"_s, body));
    m_notes = new QPlainTextEdit(body);
    m_notes->setPlaceholderText(u"Enter text"_s);
    // Room for three lines of text plus 16 pixels for the frame and margins; a line spacing of 17
    // gives 67.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 3 + 16);
    column->addWidget(m_notes);

    auto *actions = new QHBoxLayout;
    m_back = new QPushButton(u"ارجع"_s, body);
    m_back->setProperty("kitVariant", u"outlined"_s);
    m_submit = new QPushButton(m_options.submitLabel, body);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the amount
    // field would then press one of them.
    m_back->setAutoDefault(false);
    m_submit->setAutoDefault(false);
    actions->addWidget(m_back);
    actions->addWidget(m_submit, 1);
    column->addLayout(actions);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    connect(m_back, &QPushButton::clicked, this, &QuickClientPaymentDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, [this] { startDetached(submit(), u"client payment"_s); });
    // A client without an id cannot be looked up, so it keeps the debt it was handed over with
    // even when liveDebt is set. m_live holds the watch for as long as the dialog exists.
    if (m_options.liveDebt && m_client.id) {
        m_live = m_container.read(clientProvider, *m_client.id);
        connect(m_live.get(), &ClientWatch::changed, this, &QuickClientPaymentDialog::refreshDebt);
    }
    // The signal reports later changes only, so the first figure is filled in here.
    refreshDebt();
    resize(460, 560);
}

// The dialog deletes itself once closed, so a caller that keeps the returned pointer needs to
// guard it.
QuickClientPaymentDialog *QuickClientPaymentDialog::openFor(QWidget *screen, Client client,
                                                            QuickPaymentOptions options, ProviderContainer &container)
{
    auto *dialog = new QuickClientPaymentDialog(std::move(client), std::move(options), container, screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// With a cap of 25000, "25000" passes, "25000.5" gets the above-debt message with the cap
// appended, and "0" or "-5" is a bad amount. With a cap of 0 every positive amount is above the
// debt.
std::optional<QString> QuickClientPaymentDialog::validateAmount(const QString &text, double cap)
{
    if (text.isEmpty())
        return kEmptyAmount;
    const std::optional<double> amount = readDecimal(text);
    if (!amount || std::isnan(*amount) || *amount <= 0)
        return kBadAmount;
    if (*amount > cap)
        return kAboveDebt + IraqiFormatter::formatIqd(cap);
    return std::nullopt;
}

// Falls back to the client handed over while the watch has no client yet. The answer can change
// between calls, so callers ask again instead of keeping it.
double QuickClientPaymentDialog::debtCap() const
{
    if (m_live && m_live->client())
        return m_live->client()->debtInPrimaryCurrency;
    return m_client.debtInPrimaryCurrency;
}

void QuickClientPaymentDialog::refreshDebt()
{
    const double debt = debtCap();
    const bool owes = debt > 0;
    m_debt->setText(number_text::wholeGrouped(debt) + u" د.ع"_s);
    m_debt->setStyleSheet(owes ? u"color: #D32F2F;"_s : u"color: #388E3C;"_s);
    // The id selector confines the background and the rounded corners to the panel; a bare rule
    // would also reach the labels inside it.
    m_debtPanel->setStyleSheet(owes ? u"#debtPanel { background: #FFEBEE; border-radius: 12px; }"_s
                                    : u"#debtPanel { background: #E8F5E9; border-radius: 12px; }"_s);
}

void QuickClientPaymentDialog::setProcessing(bool processing)
{
    m_processing = processing;
    m_submit->setEnabled(!processing);
    m_submit->setText(processing ? u"⏳"_s : m_options.submitLabel);
}

// Back, Escape and the window's close button all end up here, so this one check keeps the dialog
// open while a payment is running.
void QuickClientPaymentDialog::reject()
{
    if (m_processing)
        return;
    QDialog::reject();
}

QCoro::Task<void> QuickClientPaymentDialog::submit()
{
    if (m_processing)
        co_return;
    const std::optional<QString> problem = validateAmount(m_amount->text(), debtCap());
    m_amountError->setText(problem.value_or(QString()));
    m_amountError->setVisible(problem.has_value());
    if (problem)
        co_return;
    if (!m_client.id) {
        AppToast::of(parentWidget() ? parentWidget() : this)
            ->show(m_options.failureText, ToastKind::error, std::chrono::milliseconds(4000));
        co_return;
    }
    setProcessing(true);

    // Everything needed after the wait is copied or guarded here, while the dialog is certain to
    // exist. The container is a plain reference and has to outlive the payment.
    QPointer<QuickClientPaymentDialog> self(this);
    QPointer<QWidget> screen(parentWidget());
    ProviderContainer &container = m_container;
    const QString clientId = *m_client.id;
    const QString name = m_client.name;
    const QString successPrefix = m_options.successPrefix;
    const QString failureText = m_options.failureText;
    const double amount = std::min(m_amount->text().trimmed().toDouble(), debtCap());
    const QString trimmedNotes = m_notes->toPlainText().trimmed();
    const std::optional<QString> notes = trimmedNotes.isEmpty() ? std::nullopt : std::optional<QString>(trimmedNotes);
    // Starts as the amount asked for and is overwritten once the controller answers.
    auto recorded = std::make_shared<double>(amount);
    try {
        std::shared_ptr<ClientController> controller = container.read(clientControllerProvider);
        // Named first: GCC 12 mishandles temporaries inside an awaited expression.
        std::function<QCoro::Task<void>()> action = [controller, clientId, notes, amount, recorded] {
            return recordAndKeep(controller, clientId, notes, amount, recorded);
        };
        QCoro::Task<bool> payment = recordCashPaymentWithSessionPrompt(this, std::move(action), container);
        const bool paid = co_await std::move(payment);
        // False means that no payment was made, though nothing failed: the form comes back with
        // its entries intact and no message.
        if (!paid) {
            if (self)
                self->setProcessing(false);
            co_return;
        }
        if (self) {
            self->m_processing = false;
            self->accept();
        }
        // The amount the controller recorded, which it may have lowered to the stored debt.
        if (screen)
            AppToast::of(screen)->show(successPrefix + name + u" مبلغ "_s + IraqiFormatter::formatIqd(*recorded),
                                       ToastKind::success, std::chrono::milliseconds(3000));
        container.invalidate(clientProvider);
    } catch (const std::exception &e) {
        // Covers the controller lookup as well as the prompt and the recording, so an exception
        // from any of them makes the form usable again.
        qCWarning(lcQuickPayment) << "the client payment failed:" << e.what();
        if (self) {
            self->setProcessing(false);
            if (screen)
                AppToast::of(screen)->show(failureText, ToastKind::error, std::chrono::milliseconds(4000));
        }
    }
}

} // namespace norvale
