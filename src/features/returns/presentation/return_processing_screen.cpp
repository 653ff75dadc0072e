/*
 * Lets the user choose how much of each line of one sale comes back, set the refund and book the
 * return. The controller holds the chosen quantities, the refund and the notes: the widgets send
 * changes to it, and its stateChanged signal redraws the page through followController(). The
 * controller also splits the refund between the client's debt and cash, and the cash session
 * matters only if there is a cash part. Earlier returns are read separately and lower what remains
 * of each line. Confirming checks amount and quantities again before anything is booked.
 */
#include "features/returns/presentation/return_processing_screen.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/presentation/navigation_notifier.h"
#include "core/routing/navigator.h"
#include "features/cash_drawer/application/cash_session_streams.h"
#include "features/cash_drawer/presentation/cash_session_prompt_dialog.h"
#include "features/returns/application/return_controller.h"
#include "features/returns/data/return_repository.h"
#include "features/returns/domain/return_transaction.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcReturnProcessing, "norvale.returns.processing")

namespace norvale {

namespace {

// Slack for comparing amounts and quantities at confirmation: with 100 left, 100.0005 passes and
// 100.01 is refused. A cash part up to this size counts as no cash.
constexpr double kRoom = 0.001;
// Far smaller than kRoom; it only absorbs floating-point error, so that 0.1 + 0.2 counts as 0.3.
constexpr double kEpsilon = 1e-9;

// Writes a point and no grouping, such as 1234.50 for 1234.5, whatever the system's locale, so
// readAmount() can read the text back.
QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

QLabel *noticeBox(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setMinimumHeight(40);
    label->setContentsMargins(12, 8, 12, 8);
    return label;
}

void paintNotice(QLabel *label, const QString &background, const QString &border, const QString &text)
{
    label->setStyleSheet(u"QLabel { background: %1; border: 1px solid %2; border-radius: 8px; color: #212121; }"_s.arg(
        background, border));
    label->setText(text);
}

// Blue marks a refund that lowers the debt, green a cash refund or an open session, red a missing
// session or one that could not be read.
const QString kBlue = u"#E3F2FD"_s;
const QString kBlueBorder = u"#1565C0"_s;
const QString kGreen = u"#E8F5E9"_s;
const QString kGreenBorder = u"#2E7D32"_s;
const QString kRed = u"#FFEBEE"_s;
const QString kRedBorder = u"#C62828"_s;

// Cuts one leading "Exception: ", which is 11 characters long, so "Exception: No stock" is shown
// as "No stock". Other texts are only trimmed.
QString refusalText(const std::exception &e)
{
    QString text = QString::fromUtf8(e.what()).trimmed();
    if (text.startsWith(u"Exception: "_s))
        text = text.mid(11);
    return text;
}

} // namespace

// Builds all widgets first, then connects the controller and the session, and only then hands over
// the sale, because the slots touch nearly every widget made here.
ReturnProcessingScreen::ReturnProcessingScreen(ProviderContainer &container, Sale sale, QWidget *parent)
    : QWidget(parent), m_container(container), m_sale(std::move(sale))
{
    setObjectName(u"returnProcessingScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    m_controller = container.read(returnControllerProvider);
    m_sessionStream = container.read(currentSessionStreamProvider);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TavoControlPanel::Settings bar;
    bar.title = title();
    bar.icon = u"assignment_return"_s;
    column->addWidget(new TavoControlPanel(bar, this));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    body->setObjectName(u"returnProcessingBody"_s);
    auto *content = new QVBoxLayout(body);
    content->setContentsMargins(12, 12, 12, 12);
    content->setSpacing(10);
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    auto *heading = new QLabel(kHeading, body);
    heading->setFont(big);
    heading->setWordWrap(true);
    content->addWidget(heading);

    // A card per line of the sale: two variants of one product are two lines, each with its own
    // quantity to return.
    for (int i = 0; i < m_sale.items.size(); ++i)
        content->addWidget(buildLineCard(i));

    auto *divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: #E0E0E0;"_s);
    content->addWidget(divider);
    auto *details = new QLabel(kDetails, body);
    details->setFont(big);
    content->addWidget(details);

    auto *amountCaption = new QLabel(u"المبلغ المسترد"_s, body);
    content->addWidget(amountCaption);
    m_amount = new QLineEdit(body);
    m_amount->setObjectName(u"returnRefundAmount"_s);
    // Only a hint for on-screen keyboards; what counts as an amount is decided by readAmount().
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->setMinimumHeight(40);
    m_amount->setText(twoDecimals(m_controller->state().totalRefundAmount));
    amountCaption->setBuddy(m_amount);
    content->addWidget(m_amount);
    m_amountError = new QLabel(body);
    m_amountError->setObjectName(u"returnRefundAmountError"_s);
    m_amountError->setStyleSheet(u"color: #B71C1C;"_s);
    m_amountError->setWordWrap(true);
    m_amountError->hide();
    content->addWidget(m_amountError);
    // textEdited fires for typing but not for setText(), so the total that followController()
    // writes here is not mistaken for an amount set by hand.
    connect(m_amount, &QLineEdit::textEdited, this, [this](const QString &text) {
        // A number typed by hand is the refund from now on; other text changes nothing.
        if (const std::optional<double> amount = readAmount(text))
            m_controller->setManualRefundAmount(*amount);
        validateAmount();
        refreshNotices();
    });

    m_settlement = noticeBox(u"returnSettlementNotice"_s, body);
    content->addWidget(m_settlement);
    m_debtNotice = noticeBox(u"returnDebtNotice"_s, body);
    content->addWidget(m_debtNotice);
    m_session = noticeBox(u"returnSessionNotice"_s, body);
    content->addWidget(m_session);
    auto *spinner = new LoadingSpinner(body);
    spinner->setDiameter(20);
    spinner->setColor(QColor(0x15, 0x65, 0xC0));
    m_sessionLoading = spinner;
    content->addWidget(m_sessionLoading, 0, Qt::AlignHCenter);

    auto *reasonCaption = new QLabel(u"سبب الإرجاع (اختياري)"_s, body);
    content->addWidget(reasonCaption);
    m_reason = new QPlainTextEdit(body);
    m_reason->setObjectName(u"returnReason"_s);
    m_reason->setTabChangesFocus(true);
    // Room for two lines of text, with 20 pixels for the frame and margins.
    m_reason->setFixedHeight(2 * m_reason->fontMetrics().lineSpacing() + 20);
    connect(m_reason, &QPlainTextEdit::textChanged, this,
            [this] { m_controller->setNotes(m_reason->toPlainText().trimmed()); });
    content->addWidget(m_reason);

    m_confirm = new QPushButton(MaterialIcons::icon(u"check"_s, Qt::white, 20), kConfirm, body);
    m_confirm->setObjectName(u"returnConfirm"_s);
    m_confirm->setMinimumHeight(44);
    m_confirm->setStyleSheet(u"QPushButton { background: #2E7D32; color: white; border-radius: 8px; padding: 0 16px; }"
                             " QPushButton:disabled { background: #558B2F; color: white; }"_s);
    connect(m_confirm, &QPushButton::clicked, this, [this] { startDetached(_processReturn(), u"return"_s); });
    content->addWidget(m_confirm);
    content->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // Connected before the sale is handed over, so a change that this causes is already followed.
    connect(m_controller.get(), &ReturnController::stateChanged, this, &ReturnProcessingScreen::followController);
    connect(m_sessionStream.get(), &CurrentSessionStream::changed, this, &ReturnProcessingScreen::refreshSession);

    // A fresh return of this sale, and what of it came back before.
    m_controller->setOriginalSale(m_sale);
    // Called directly as well, so the page is filled even if no signal came.
    followController();
    // After the page is built and shown: the answer may come at once, from this machine's box.
    QTimer::singleShot(0, this, [this] { startDetached(loadReturned(), u"returned quantities"_s); });
}

ReturnProcessingScreen::~ReturnProcessingScreen() = default;

// An id "A1B2C3D4" gives "A1B2C3..."; a shorter id appears whole, still followed by the dots.
QString ReturnProcessingScreen::title() const
{
    return u"إرجاع من فاتورة "_s + m_sale.id.value_or(QString()).left(6) + u"..."_s;
}

// Makes the card without a parent; adding it to the caller's layout gives it one. The quantity
// label stays empty until refreshLines() fills it.
QWidget *ReturnProcessingScreen::buildLineCard(int line)
{
    const CartItem &item = m_sale.items[line];
    LineCard card;
    card.card = new QFrame;
    card.card->setObjectName(u"returnLineCard"_s);
    card.card->setStyleSheet(u"#returnLineCard { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"
                             " #returnLineCard QLabel { color: #212121; }"_s);
    auto *row = new QHBoxLayout(card.card);
    row->setContentsMargins(12, 8, 12, 8);
    card.name = new QLabel(item.fullDisplayName(), card.card);
    QFont bold = card.name->font();
    bold.setBold(true);
    card.name->setFont(bold);
    card.name->setWordWrap(true);
    row->addWidget(card.name, 1);
    // The button remembers the line's number and the direction by value, since the click comes
    // long after this function has returned.
    const auto stepper = [&](const QString &icon, const QString &tip, bool up) {
        auto *button = new QToolButton(card.card);
        button->setIcon(MaterialIcons::icon(icon, up ? QColor(0x2E, 0x7D, 0x32) : QColor(0xC6, 0x28, 0x28), 24));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setMinimumSize(36, 36);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, line, up] { stepLine(line, up); });
        return button;
    };
    card.minus = stepper(u"remove_circle_outline"_s, u"حذف"_s, false);
    card.quantity = new QLabel(card.card);
    card.quantity->setAlignment(Qt::AlignCenter);
    card.quantity->setMinimumWidth(90);
    card.plus = stepper(u"add_circle_outline"_s, u"إضافة"_s, true);
    row->addWidget(card.minus);
    row->addWidget(card.quantity);
    row->addWidget(card.plus);
    // The position in m_cards must equal the line's position in the sale: refreshLines() uses one
    // index for both.
    m_cards.append(card);
    return card.card;
}

// ---- rules ----

double ReturnProcessingScreen::_maxRefundable() const
{
    // In the primary currency: a total of 100,000 with 30,000 already refunded leaves 70,000. The
    // floor of 0 covers a sale refunded beyond its total.
    return std::max(m_sale.totalInPrimaryCurrency - m_sale.refundedInPrimaryCurrency, 0.0);
}

// Tells whether the refund goes wholly to the client's debt. That needs a client and an amount
// still due; a positive amount in the field is used before the controller's total, and with no
// refund yet the debt alone decides.
bool ReturnProcessingScreen::_isCreditReturn() const
{
    const bool client = m_sale.clientId && !m_sale.clientId->isEmpty();
    if (!client || m_sale.dueInPrimaryCurrency <= 0)
        return false;
    const std::optional<double> typed = readAmount(m_amount->text());
    const double refund = typed && *typed > 0 ? *typed : m_controller->state().totalRefundAmount;
    if (refund <= 0)
        return true;
    const ReturnController::Settlement split = m_controller->settlementOf(m_sale, refund);
    // With 50,000 to debt and 0.0004 in cash this is true; with 40,000 to debt and 10,000 in cash
    // it is false.
    return split.toDebt > 0 && split.inCash <= kRoom;
}

// Whole quantities lose their decimals, so 3.0 reads "3" and 1.25 stays "1.25". Twelve significant
// digits hide rounding noise, so 0.1 + 0.2 reads "0.3".
QString ReturnProcessingScreen::_qtyLabel(double quantity)
{
    if (std::abs(quantity - std::round(quantity)) < kEpsilon)
        return QString::number(qint64(std::llround(quantity)));
    return QString::number(quantity, 'g', 12);
}

// Gives no value for blank text or text that is not a finite number. A sign is accepted, so "-5"
// is read as -5 and refused later as not positive, while "1e5" fails on its letter.
std::optional<double> ReturnProcessingScreen::readAmount(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (const QChar c : trimmed) {
        // Western digits and one point only: "١٠٠" or "1,000" is not taken as an amount.
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+'))
            return std::nullopt;
    }
    bool ok = false;
    // The C locale makes the point the decimal sign on any system. Texts such as "-" or "1.2.3"
    // pass the character check above and are refused here.
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// No value means the amount is acceptable; otherwise the first problem found is returned. With
// 70,000 left, 70000.0005 passes and 70000.01 is refused with the limit in the message.
std::optional<QString> ReturnProcessingScreen::_validateRefundAmount(const QString &text, double maxRefundable)
{
    if (text.trimmed().isEmpty())
        return kAmountBlank;
    const std::optional<double> amount = readAmount(text);
    if (!amount)
        return kAmountNotNumber;
    if (*amount <= 0)
        return kAmountNotPositive;
    if (*amount > maxRefundable + kRoom)
        return kAmountAboveLeft + twoDecimals(maxRefundable) + u" د.ع"_s;
    return std::nullopt;
}

// Steps by one, with a shorter last step: with 2.5 remaining the choice goes 0, 1, 2, 2.5 and then
// stays. A choice already above the remainder is returned unchanged, not pulled down.
double ReturnProcessingScreen::stepUp(double chosen, double remaining)
{
    if (chosen >= remaining - kEpsilon)
        return chosen;
    return std::min(chosen + 1, remaining);
}

// Does not retrace the shorter step: 2.5 goes to 1.5, 0.5 and then 0.
double ReturnProcessingScreen::stepDown(double chosen)
{
    return std::max(chosen - 1, 0.0);
}

// What was sold less what came back earlier, matched by line key. Until loadReturned() has
// answered, m_returned is empty and the whole quantity counts as remaining. The index must be a
// valid one.
double ReturnProcessingScreen::remainingOf(int line) const
{
    const CartItem &item = m_sale.items[line];
    return std::max(item.quantity - m_returned.value(ReturnTransaction::lineKey(item), 0.0), 0.0);
}

// The page keeps no copy of the choice: it is looked up in the controller's selection, and a line
// that is not in it counts as 0.
double ReturnProcessingScreen::chosenOf(int line) const
{
    const QString key = ReturnTransaction::lineKey(m_sale.items[line]);
    for (const CartItem &entry : m_controller->state().itemsToReturn) {
        if (ReturnTransaction::lineKey(entry) == key)
            return entry.quantity;
    }
    return 0;
}

// Works out the next quantity and hands it to the controller; the labels follow through
// stateChanged, not from here. A refusal thrown by the controller is logged and shown.
void ReturnProcessingScreen::stepLine(int line, bool up)
{
    if (line < 0 || line >= m_sale.items.size())
        return;
    const double chosen = chosenOf(line);
    if (!up && chosen <= 0)
        return;
    const double next = up ? stepUp(chosen, remainingOf(line)) : stepDown(chosen);
    // The step functions return the same value when there is nowhere to go, so exact comparison
    // works and the controller is left alone.
    if (next == chosen)
        return;
    try {
        m_controller->updateReturnQuantity(m_sale.items[line], next);
    } catch (const std::exception &e) {
        qCWarning(lcReturnProcessing) << "the line's quantity was not changed:" << e.what();
        showError(refusalText(e));
    }
}

// ---- following ----

void ReturnProcessingScreen::followController()
{
    const ReturnState &state = m_controller->state();
    // The field mirrors the controller's total only until an amount is typed by hand; after that
    // the typed text stays.
    if (!state.isRefundAmountManuallyEdited) {
        const QString shown = twoDecimals(state.totalRefundAmount);
        // Setting the same text again would move the cursor to the end, so it is skipped.
        if (m_amount->text() != shown)
            m_amount->setText(shown);
    }
    // A message shown under the field follows the amount the selection puts there.
    if (m_amountError->isVisible())
        validateAmount();
    // m_processing also covers the wait for the session prompt, before the controller itself is
    // loading, and m_booked keeps the button busy after success while the page closes.
    const bool busy = state.isLoading || m_processing || m_booked;
    LoadingSpinner::showOnButton(*m_confirm, busy, MaterialIcons::icon(u"check"_s, Qt::white, 20));
    refreshLines();
    // Runs after the field has been updated, because the notices are worked out from its text.
    refreshNotices();
}

// Shows chosen and remaining, such as "1 / 3", the remainder not being reduced by the choice.
void ReturnProcessingScreen::refreshLines()
{
    for (int i = 0; i < m_cards.size(); ++i) {
        const double chosen = chosenOf(i);
        const double remaining = remainingOf(i);
        m_cards[i].quantity->setText(_qtyLabel(chosen) + u" / "_s + _qtyLabel(remaining));
        // The same test as in stepUp(), so the button is enabled just when a press would change
        // the quantity.
        m_cards[i].plus->setEnabled(chosen < remaining - kEpsilon);
    }
}

// Splits the amount in the field into debt and cash and shows the notices that fit. For a refund
// of 60,000 with 45,000 to debt and 15,000 in cash, the debt notice names the first part and the
// settlement notice the second. If one kind covers it all, the settlement notice speaks alone.
void ReturnProcessingScreen::refreshNotices()
{
    const std::optional<double> typed = readAmount(m_amount->text());
    const double refund = typed && *typed > 0 ? *typed : 0;
    const bool client = m_sale.clientId && !m_sale.clientId->isEmpty();
    ReturnController::Settlement split;
    if (refund > 0) {
        split = m_controller->settlementOf(m_sale, refund);
    } else if (client && m_sale.dueInPrimaryCurrency > 0) {
        split.toDebt = 1;  // nothing chosen yet: the sale's debt rule alone
    } else {
        // The 1 is no amount; like the one for debt above, it only steers the comparisons below.
        split.inCash = 1;
    }
    const bool toDebt = split.toDebt > 0;
    const bool inCash = split.inCash > kRoom;
    // Must be set before refreshSession() at the end, which reads it to decide whether the session
    // matters.
    m_cashNeeded = inCash;
    m_debtNotice->setVisible(toDebt && inCash);
    if (toDebt && !inCash) {
        paintNotice(m_settlement, kBlue, kBlueBorder, kCreditNotice);
    } else if (toDebt && inCash) {
        paintNotice(m_debtNotice, kBlue, kBlueBorder, kDebtPartNotice + formatAmount(split.toDebt, u"IQD"));
        paintNotice(m_settlement, kGreen, kGreenBorder, kCashPartNotice + formatAmount(split.inCash, u"IQD"));
    } else {
        paintNotice(m_settlement, kGreen, kGreenBorder, kCashNotice);
    }
    refreshSession();
}

// Runs on changes of the session stream and after each refresh of the notices. An error is checked
// before a value, so a failed stream shows as failed even if it still holds a session.
void ReturnProcessingScreen::refreshSession()
{
    if (!m_cashNeeded)
        m_sessionState = SessionNotice::hidden;
    else if (m_sessionStream->hasError())
        m_sessionState = SessionNotice::failed;
    else if (!m_sessionStream->hasValue())
        m_sessionState = SessionNotice::loading;
    else if (m_sessionStream->session())
        m_sessionState = SessionNotice::open;
    else
        m_sessionState = SessionNotice::none;
    // While loading, the spinner stands in for the box; the two are not shown together.
    m_session->setVisible(m_sessionState != SessionNotice::hidden && m_sessionState != SessionNotice::loading);
    m_sessionLoading->setVisible(m_sessionState == SessionNotice::loading);
    switch (m_sessionState) {
    case SessionNotice::open:
        // The session can be dereferenced here: the open state was set from the same stream just
        // above.
        paintNotice(m_session, kGreen, kGreenBorder,
                    kSessionPrefix + m_sessionStream->session()->id.value_or(QString()).left(6) + u"..."_s);
        break;
    case SessionNotice::none:
        paintNotice(m_session, kRed, kRedBorder, kNoSession);
        break;
    case SessionNotice::failed:
        paintNotice(m_session, kRed, kRedBorder, kSessionFailed);
        break;
    default:
        break;
    }
}

// Only shows or hides the message; _processReturn() asks _validateRefundAmount() itself for the
// verdict.
void ReturnProcessingScreen::validateAmount()
{
    const std::optional<QString> problem = _validateRefundAmount(m_amount->text(), _maxRefundable());
    m_amountError->setText(problem.value_or(QString()));
    m_amountError->setVisible(problem.has_value());
}

// Reads what earlier returns took from this sale. It runs once after the page is built and again
// after a confirmation that did not book.
QCoro::Task<void> ReturnProcessingScreen::loadReturned()
{
    QPointer<ReturnProcessingScreen> self(this);
    std::shared_ptr<ReturnRepository> returns = m_container.read(returnRepositoryProvider);
    // Copied into the coroutine, so they stay valid if the page closes during the wait.
    const QString shopId = m_sale.shopId;
    const QString saleId = m_sale.id.value_or(QString());
    QMap<QString, double> returned;
    try {
        returned = co_await returns->getReturnedQuantitiesForSale(shopId, saleId);
    } catch (const std::exception &e) {
        // On failure the quantities read before stay in use and returnedQuantitiesLoaded is not
        // emitted.
        qCWarning(lcReturnProcessing) << "the returned quantities were not read:" << e.what();
        co_return;
    }
    if (!self)
        co_return;
    m_returned = returned;
    m_returnedLoaded = true;
    // Only the lines depend on m_returned, so the amount and the notices need no refresh.
    refreshLines();
    Q_EMIT returnedQuantitiesLoaded();
}

void ReturnProcessingScreen::showError(const QString &text)
{
    showSnackBar(this, text, ToastKind::error, 4s);
}

// ---- confirming ----

QCoro::Task<void> ReturnProcessingScreen::_processReturn()
{
    // One confirmation at a time, and none after the return is booked: the controller still holds
    // the selection then, and a press before the page has gone would book the same goods again.
    if (m_processing || m_booked || m_controller->state().isLoading)
        co_return;
    // Each wait below may outlast the page, so this is checked before members are used again.
    QPointer<ReturnProcessingScreen> self(this);
    // Puts the reason under the field; the check after it stops the booking.
    validateAmount();
    if (_validateRefundAmount(m_amount->text(), _maxRefundable())) {
        Q_EMIT returnFinished(false);
        co_return;
    }
    // The figure as displayed: a total of 33.3333 shows as 33.33, and 33.33 is then set as the
    // manual amount below.
    const double amount = readAmount(m_amount->text()).value_or(0);
    if (amount > _maxRefundable() + kRoom) {
        showError(kAmountAboveLeft + twoDecimals(_maxRefundable()) + u" د.ع"_s);
        Q_EMIT returnFinished(false);
        co_return;
    }
    // Quantities are checked again because m_returned may have arrived after they were chosen.
    // With 5 sold, 3 chosen and 3 then found to be returned, 2 are left and the return is refused
    // with that figure.
    for (const CartItem &entry : m_controller->state().itemsToReturn) {
        if (entry.quantity <= 0)
            continue;
        const QString key = ReturnTransaction::lineKey(entry);
        // Stays 0 if the sale has no line with this key, so such an entry is refused.
        double lineQuantity = 0;
        for (const CartItem &line : std::as_const(m_sale.items)) {
            if (ReturnTransaction::lineKey(line) == key) {
                lineQuantity = line.quantity;
                break;
            }
        }
        const double left = lineQuantity - m_returned.value(key, 0.0);
        if (entry.quantity > left + kRoom) {
            showError(kLineAboveLeft + u" \""_s + entry.fullDisplayName() + u"\" ("_s + _qtyLabel(std::max(left, 0.0)) + u")"_s);
            Q_EMIT returnFinished(false);
            co_return;
        }
    }
    m_controller->setNotes(m_reason->toPlainText().trimmed());
    // What the field holds is what is refunded: an amount shown at two decimals is confirmed as
    // shown, not as the unrounded figure behind it.
    if (std::abs(amount - m_controller->state().totalRefundAmount) > kEpsilon)
        m_controller->setManualRefundAmount(amount);

    // Raised before the first wait, so a second press is dropped while the session prompt is open.
    m_processing = true;
    followController();
    // The step below holds the controller and not the page, so the booking can finish even if the
    // page closes.
    std::shared_ptr<ReturnController> controller = m_controller;
    // processReturn() tells of a failure by returning false; this turns it into an exception that
    // carries the controller's error text, since the step itself returns no value.
    std::function<QCoro::Task<void>()> confirm = [controller]() -> QCoro::Task<void> {
        const bool booked = co_await controller->processReturn();
        if (!booked)
            throw AppError(controller->state().error.value_or(QString()));
    };
    // There are three ends: booked, failed with a text, and neither, when the prompt returns false
    // without an exception. In the last case no error is shown.
    bool booked = false;
    std::optional<QString> failure;
    try {
        QCoro::Task<bool> prompted = recordCashPaymentWithSessionPrompt(this, std::move(confirm), m_container);
        booked = co_await std::move(prompted);
    } catch (const std::exception &e) {
        failure = refusalText(e);
    }
    if (!self)
        co_return;
    m_processing = false;
    if (booked) {
        // Set before the signal below, so a listener that asks for another confirmation is turned
        // away.
        m_booked = true;
        m_confirm->setEnabled(false);
        // The message is put on the window, because this page is about to leave.
        QWidget *top = window();
        showSnackBar(top, kDone, ToastKind::success, 4s);
        // Fetched while the page surely exists; it is used after the pops, when m_container may no
        // longer be reachable.
        std::shared_ptr<NavigationNotifier> navigation = m_container.read(navigationProvider);
        Q_EMIT returnFinished(true);
        // A slot of returnFinished may have deleted the page.
        if (!self)
            co_return;
        // Back to the application's first page, and the main screen in its body.
        if (Navigator *navigator = Navigator::enclosing(this)) {
            // This page may go with the pops, so from here on only local variables are used.
            while (navigator->canPop())
                navigator->pop();
        } else {
            close();
        }
        navigation->goHome();
        co_return;
    }
    // With m_processing lowered, this frees the button again unless the controller is still
    // loading.
    followController();
    if (failure)
        showError(kFailedPrefix + *failure);
    // What came back may have changed meanwhile (a return of another machine arrived): read again.
    co_await loadReturned();
    // Emitted after the reading, so a listener sees the remaining quantities as they are now,
    // unless that reading failed.
    if (self)
        Q_EMIT returnFinished(false);
}

} // namespace norvale
