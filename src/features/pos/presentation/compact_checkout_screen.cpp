/*
 * Shows the checkout page and keeps the state its payment runs on: the total, the chosen method,
 * the old-debt choice and the five typed fields. Changes flow one way: a handler updates a member,
 * then `rebuildInputs` pushes the members into the form, the summary and the title. A new discount
 * goes through `_calculateFinalTotal`, which also rewrites the paid field. Pay and installment
 * presses start detached coroutines that use `setProcessing` to hold off a second sale and
 * `closeWith` to leave. `closeWith` takes effect once, so the paths that end the page may overlap.
 */
#include "features/pos/presentation/compact_checkout_screen.h"

#include "core/base/async.h"
#include "core/providers/provider_container.h"
#include "core/routing/navigator.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/checkout_amounts.h"
#include "features/pos/application/checkout_loyalty.h"
#include "features/pos/application/checkout_payment.h"
#include "features/pos/application/checkout_promo.h"
#include "features/pos/application/current_shop_id.h"
#include "features/pos/application/pos_exchange_rate.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/checkout_confirmation_dialog.h"
#include "features/pos/presentation/scan_burst_filter.h"
#include "features/pos/presentation/widgets/checkout_client_section.h"
#include "features/pos/presentation/widgets/checkout_loyalty_section.h"
#include "features/pos/presentation/widgets/checkout_order_summary.h"
#include "features/pos/presentation/widgets/checkout_payment_form.h"
#include "features/pos/presentation/widgets/checkout_promo_code_section.h"
#include "features/pos/presentation/widgets/checkout_text_controller.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/loading_spinner.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace norvale {

// The category is defined once here; the code of the payment and installment roads declares it and
// logs through it.
Q_LOGGING_CATEGORY(lcCheckoutScreen, "norvale.pos.checkout")

namespace {

const QString kHeaderColour = u"#1E3A8A"_s;

// Turns a task with an answer into one without, so that the back action can run detached. The task
// is taken by value, which keeps it alive in this coroutine until it ends.
QCoro::Task<void> dropAnswer(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

// The guards' questions go to the page's dialogs while it lives; a page gone answers no.
QCoro::Task<bool> askExpiry(QPointer<CompactCheckoutScreen> screen, CheckoutDialogs *dialogs, ExpiryWarning warning)
{
    // `dialogs` belongs to the page, so the page has to be tested before the pointer is used.
    if (!screen)
        co_return false;
    co_return co_await dialogs->confirmExpiredItems(std::move(warning));
}

// The same order as for expiry: test the page, then use its dialogs. No value means no serials
// were entered, which is different from an empty list.
QCoro::Task<std::optional<QList<SerialNumber>>> askSerials(QPointer<CompactCheckoutScreen> screen,
                                                           CheckoutDialogs *dialogs, SerialEntryRequest request)
{
    if (!screen)
        co_return std::nullopt;
    co_return co_await dialogs->enterSerials(std::move(request));
}

} // namespace

// The text controllers are made in the initializer list because `buildColumn` hands their plain
// pointers to the form and the summary. A caller may pass its own `dialogs`, for instance one that
// answers without showing anything; null selects the real ones.
CompactCheckoutScreen::CompactCheckoutScreen(ProviderContainer &container, std::unique_ptr<CheckoutDialogs> dialogs,
                                             QWidget *parent)
    : QWidget(parent), m_container(container), m_dialogs(std::move(dialogs)),
      m_cart(container.read(cartNotifierProvider)), m_selected(container.read(selectedClientProvider)),
      m_rate(container.read(posExchangeRateProvider)), m_shop(container.read(currentShopSourceProvider).get()),
      _amountController(std::make_unique<CheckoutTextController>()),
      _cardNumberController(std::make_unique<CheckoutTextController>()),
      _referenceController(std::make_unique<CheckoutTextController>()),
      _cashAmountController(std::make_unique<CheckoutTextController>()),
      _cardAmountController(std::make_unique<CheckoutTextController>())
{
    setObjectName(u"CompactCheckoutScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // A scanner's burst here is a scan for the cart, never digits in the amount being typed.
    setProperty(ScanBurstFilter::kScopeProperty, u"scan"_s);
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"QWidget#CompactCheckoutScreen { background:#F1F5F9; }"_s);
    if (!m_dialogs)
        m_dialogs = makeWindowCheckoutDialogs(this, container);

    // Both must exist before `buildColumn`, which dereferences the promo object for its section,
    // and before the connections below.
    m_promo = std::make_unique<CheckoutPromo>(CheckoutPromo::Services::of(container));
    m_loyalty = std::make_unique<CheckoutLoyalty>(CheckoutLoyalty::Services::of(container));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header comes before the column: `buildColumn` ends in `rebuildInputs`, which writes to
    // the title label made here.
    buildHeader();
    column->addWidget(m_title->parentWidget());

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"checkoutScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildColumn());
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // Promo codes and redeemed points change the cart's discount: the total follows at once.
    connect(m_promo.get(), &CheckoutPromo::cartDiscountChanged, this, &CompactCheckoutScreen::_calculateFinalTotal);
    connect(m_loyalty.get(), &CheckoutLoyalty::cartDiscountChanged, this,
            &CompactCheckoutScreen::_calculateFinalTotal);
    connect(m_loyalty.get(), &CheckoutLoyalty::message, this, [this](const QString &text, CheckoutLoyalty::Tone tone) {
        const bool ok = tone == CheckoutLoyalty::Tone::success;
        // A success stays for the loyalty code's own duration; other tones are shown as warnings
        // for the toast's default time.
        m_dialogs->notify(text, ok ? ToastKind::success : ToastKind::warning,
                          ok ? std::chrono::milliseconds(CheckoutLoyalty::kSuccessShownFor) : AppToast::kDefaultDuration);
    });
    connect(m_selected.get(), &SelectedClient::changed, this, &CompactCheckoutScreen::followClient);

    // The signal reports later changes, so a client chosen before the page opened is picked up by
    // this direct call.
    followClient();
    // The total is the cart's at the moment the page shows, written into the paid field.
    QTimer::singleShot(0, this, [this] { _calculateFinalTotal(); });
}

CompactCheckoutScreen::~CompactCheckoutScreen()
{
    *m_alive = false;
}

// Returns the page without giving up ownership to the caller: either the navigator receives it, or
// it is a window that deletes itself when closed. A caller that keeps the pointer should guard it,
// and can connect to `finished` for the result.
CompactCheckoutScreen *CompactCheckoutScreen::open(QWidget *from, ProviderContainer &container)
{
    auto *screen = new CompactCheckoutScreen(container);
    if (Navigator *navigator = Navigator::enclosing(from)) {
        navigator->push(screen);
        return screen;
    }
    // Outside the application's navigator the page opens as a window of its own.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    // Qt::Window keeps the page a separate window although it has a parent. `setParent` also hides
    // a widget, so `show` has to come after it.
    screen->setParent(from ? from->window() : nullptr, Qt::Window);
    screen->resize(520, 860);
    screen->show();
    return screen;
}

// Creates the bar and leaves it reachable as the title's parent, which is how the constructor adds
// it to the layout.
void CompactCheckoutScreen::buildHeader()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"checkoutHeader"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(u"QWidget#checkoutHeader { background:%1; }"_s.arg(kHeaderColour));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    m_close = new QToolButton(bar);
    m_close->setObjectName(u"checkoutClose"_s);
    m_close->setToolTip(u"إغلاق"_s);
    m_close->setIcon(MaterialIcons::icon(u"close"_s, Qt::white, 24));
    m_close->setIconSize(QSize(24, 24));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    // The cross leaves at once, asking nothing.
    connect(m_close, &QToolButton::clicked, this, [this] { closeWith(std::nullopt); });
    row->addWidget(m_close);
    m_title = new QLabel(bar);
    m_title->setObjectName(u"checkoutTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(u"color:white; font-weight:bold; font-size:18px;"_s);
    row->addWidget(m_title, 1);
    // Balances the cross so the title stays centred.
    row->addSpacing(m_close->sizeHint().width());
    m_title->setText(u"دفع "_s + CheckoutConfirmationDialog::amountText(_finalTotal));
}

// Builds the sections from top to bottom and returns a host without a parent; the scroll area
// takes it over in `setWidget`.
QWidget *CompactCheckoutScreen::buildColumn()
{
    auto *host = new QWidget;
    host->setObjectName(u"checkoutColumn"_s);
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    column->addWidget(new CheckoutClientSection(m_selected, host));

    // The form edits the page's own controllers, so the payment road reads the typed values from
    // them without asking the form.
    m_form = new CheckoutPaymentForm(m_cart, m_shop,
                                     {_amountController.get(), _cardNumberController.get(), _referenceController.get(),
                                      _cashAmountController.get(), _cardAmountController.get()},
                                     host);
    connect(m_form, &CheckoutPaymentForm::paymentMethodChanged, this, &CompactCheckoutScreen::setPaymentMethod);
    connect(m_form, &CheckoutPaymentForm::submitted, this, [this] {
        // This test avoids starting a coroutine in vain; `_processPayment` makes the same test
        // itself, which is what protects the pay button's path too.
        if (!_isProcessing)
            startDetached(_processPayment(), u"checkout payment"_s);
    });
    connect(m_form, &CheckoutPaymentForm::payOldDebtToggled, this, &CompactCheckoutScreen::setPayOldDebt);
    connect(m_form, &CheckoutPaymentForm::installmentSaleRequested, this, [this] {
        startDetached(_showInstallmentDialog(), u"checkout installment sale"_s);
    });
    column->addWidget(m_form);

    // With loyalty on the promo row stands alone; with it off it waits folded under
    // "خيارات متقدمة".
    auto *promo = new CheckoutPromoCodeSection(*m_promo);
    m_promoGate = new FeatureGate(m_shop, AppFeature::loyalty, promo, nullptr, true, host);
    m_promoGate->setObjectName(u"checkoutPromoGate"_s);
    column->addWidget(m_promoGate);

    // An empty host holds the loyalty row's place between promo and summary, so the row can come
    // and go with the client without disturbing the order.
    m_loyaltyHost = new QWidget(host);
    m_loyaltyHost->setObjectName(u"checkoutLoyaltyHost"_s);
    auto *loyaltyColumn = new QVBoxLayout(m_loyaltyHost);
    loyaltyColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_loyaltyHost);

    m_summary = new CheckoutOrderSummary(m_cart, m_selected, _amountController.get(), host);
    column->addWidget(m_summary);
    column->addWidget(buildBottomRow());
    column->addStretch(1);
    // Must stay after the form and the summary have been created, because it writes to both.
    rebuildInputs();
    return host;
}

QWidget *CompactCheckoutScreen::buildBottomRow()
{
    auto *bar = new QWidget;
    bar->setObjectName(u"checkoutBottomRow"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 4, 0, 4);
    m_printBox = new QCheckBox(kPrintReceiptLabel, bar);
    m_printBox->setObjectName(u"checkoutPrintReceipt"_s);
    m_printBox->setChecked(_printReceipt);
    // The payment road reads this flag after the sale is completed, so a tick changed while the
    // payment runs still counts.
    connect(m_printBox, &QCheckBox::toggled, this, [this](bool on) { _printReceipt = on; });
    row->addWidget(m_printBox);
    row->addStretch(1);
    m_pay = new QPushButton(kPayLabel, bar);
    m_pay->setObjectName(u"checkoutPay"_s);
    m_pay->setCursor(Qt::PointingHandCursor);
    // The minimum also holds the button's size when `setProcessing` removes its label to show the
    // spinner.
    m_pay->setMinimumSize(180, 48);
    m_pay->setStyleSheet(u"QPushButton { background:#15803D; color:white; font-weight:bold; font-size:16px;"
                         " border:none; border-radius:12px; padding:8px 18px; }"
                         " QPushButton:disabled { background:#86EFAC; }"_s);
    connect(m_pay, &QPushButton::clicked, this,
            [this] { startDetached(_processPayment(), u"checkout payment"_s); });
    // A child of the button, so it is drawn over it; `setProcessing` places it, when the button
    // has its real size.
    m_paySpinner = new LoadingSpinner(m_pay);
    m_paySpinner->setObjectName(u"checkoutPaySpinner"_s);
    m_paySpinner->setColor(Qt::white);
    m_paySpinner->resize(LoadingSpinner::kButtonDiameter, LoadingSpinner::kButtonDiameter);
    m_paySpinner->hide();
    row->addWidget(m_pay);
    return bar;
}

// The one place where the page's state reaches its widgets. A handler that changes the total, the
// method, the client or the debt choice has to call it, or the sections go on showing old values.
void CompactCheckoutScreen::rebuildInputs()
{
    m_form->setInputs({m_selected->value(), _finalTotal, _paymentMethod, _payOldDebt});
    // The summary uses the rate the total was computed at, so its figures agree. If the total was
    // computed at 1450 and the rate then moves to 1460, 1450 stays until the next calculation; the
    // current rate serves only before the first one.
    m_summary->setInputs(_finalTotal, m_totalRate > 0 ? m_totalRate : m_rate->rate());
    m_summary->setShare({_payOldDebt, _paymentMethod == CheckoutPaymentInput::kCash
                                          || _paymentMethod == CheckoutPaymentInput::kSplit});
    m_title->setText(u"دفع "_s + CheckoutConfirmationDialog::amountText(_finalTotal));
}

// Runs once from the constructor and then on changes of the selected client. The debt choice is
// cleared before `rebuildInputs`, so the form is not handed a new client together with the former
// one's choice.
void CompactCheckoutScreen::followClient()
{
    // One client's choice to pay his old debt never carries over to another.
    const std::optional<Client> &client = m_selected->value();
    const std::optional<QString> clientId = client ? client->id : std::nullopt;
    // Ids are compared rather than whole records, so fresh details of the same client, such as a
    // new debt figure, keep the choice.
    if (clientId != m_debtClientId) {
        m_debtClientId = clientId;
        _payOldDebt = false;
    }
    rebuildInputs();
    // The loyalty row is there only while a client is chosen.
    const bool hasClient = m_selected->value().has_value();
    // Moving straight from one client to another keeps the existing row, which follows the shared
    // selection itself.
    if (hasClient && !m_loyaltyGate) {
        auto *row = new CheckoutLoyaltySection(*m_loyalty, m_selected, [this] { return shopId(); });
        m_loyaltyGate = new FeatureGate(m_shop, AppFeature::loyalty, row, nullptr, true, m_loyaltyHost);
        m_loyaltyGate->setObjectName(u"checkoutLoyaltyGate"_s);
        m_loyaltyHost->layout()->addWidget(m_loyaltyGate);
    } else if (!hasClient && m_loyaltyGate) {
        // The old row is deleted later by the event loop, but the pointer is cleared now, so a
        // client chosen in between gets a new row.
        m_loyaltyGate->deleteLater();
        m_loyaltyGate = nullptr;
    }
}

// Recomputes the total from the cart and replaces whatever stands in the paid field with it, an
// amount typed by hand included. It runs when the page first shows and when a promo code or
// redeemed points change the discount.
void CompactCheckoutScreen::_calculateFinalTotal()
{
    // Kept in a member so that `rebuildInputs` shows the summary at the very rate used for this
    // total.
    m_totalRate = m_rate->rate();
    // Whole dinars: the total shown, written into the paid field and handed to completion are one
    // amount, so paying what is shown never leaves a fraction of a dinar as debt.
    _finalTotal = CheckoutAmounts::checkoutTotal(m_cart->state(), m_totalRate);
    // Fixed notation with no decimals keeps large totals readable as digits: 1250000 gives
    // "1250000", where the default format would give "1.25e+06".
    _amountController->setText(QString::number(_finalTotal, 'f', 0));
    rebuildInputs();
}

// A method the form does not list is ignored, so `_paymentMethod` keeps its last valid value;
// repeating the current one does no work.
void CompactCheckoutScreen::setPaymentMethod(const QString &method)
{
    if (!CheckoutPaymentForm::kMethods.contains(method) || method == _paymentMethod)
        return;
    _paymentMethod = method;
    rebuildInputs();
}

void CompactCheckoutScreen::setPayOldDebt(bool on)
{
    const std::optional<Client> &client = m_selected->value();
    // Only a client who owes something has an old debt to pay.
    const bool can = client && client->debtInPrimaryCurrency > 0;
    // Refreshes even when nothing changed, so the form is given the real value again. Switching on
    // for a client with debt 0 gives `on && can` = false, equal to the stored false, and the
    // refresh hands that false back to the form.
    if (_payOldDebt == (on && can)) {
        rebuildInputs();
        return;
    }
    _payOldDebt = on && can;
    rebuildInputs();
}

// Looks at the five fields whichever method is chosen, so text left in a field of another method
// counts. So does the total that `_calculateFinalTotal` wrote; spaces alone do not.
bool CompactCheckoutScreen::_hasUnsavedPaymentEntry() const
{
    for (const CheckoutTextController *c : {_amountController.get(), _cashAmountController.get(),
                                            _cardAmountController.get(), _cardNumberController.get(),
                                            _referenceController.get()})
        if (!c->text().trimmed().isEmpty())
            return true;
    return false;
}

// Answers true when the page is closed or already was, and false when the cashier stays or the
// page went away during the question.
QCoro::Task<bool> CompactCheckoutScreen::requestBack()
{
    if (m_closed)
        co_return true;
    if (_hasUnsavedPaymentEntry()) {
        // This expires with the page. After the wait it is tested before `leave`, because nothing
        // of `this` may be touched once the page is destroyed.
        std::weak_ptr<bool> alive = m_alive;
        const bool leave = co_await m_dialogs->confirmLeave();
        if (alive.expired() || !leave)
            co_return false;
    }
    closeWith(std::nullopt);
    co_return true;
}

// Key presses arrive here when the focused child has not accepted them, so editing inside a field
// that handles the key does not trigger the back action.
void CompactCheckoutScreen::keyPressEvent(QKeyEvent *event)
{
    // The keys that leave a page are the page's back action: they ask first, instead of reaching
    // the navigator, which would pop the page with the amount typed.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back || event->key() == Qt::Key_Backspace) {
        // An event handler cannot wait for the answer, so the question runs detached and the event
        // is accepted right away; left unaccepted it would travel on to the parent.
        startDetached(dropAnswer(requestBack()), u"checkout back"_s);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Switches the page between idle and busy. `_isProcessing` is the lock both roads test before they
// start a sale, so a road that sets it has to clear it on each way out that leaves the page open.
void CompactCheckoutScreen::setProcessing(bool processing)
{
    if (_isProcessing == processing)
        return;
    _isProcessing = processing;
    m_pay->setEnabled(!processing);
    m_pay->setText(processing ? QString() : kPayLabel);
    // Centred anew at each change, since the button's size is settled by the layout: a 20 wide
    // spinner in a 180 wide button goes to x = 80.
    m_paySpinner->move((m_pay->width() - m_paySpinner->width()) / 2, (m_pay->height() - m_paySpinner->height()) / 2);
    m_paySpinner->setVisible(processing);
    // The installment button starts a sale too: it waits for the running one like the pay button.
    m_form->installmentButton()->setEnabled(!processing);
    Q_EMIT processingChanged(processing);
}

// Ends the page with the finished sale, or with no value when it is left without one. The payment
// road may call it before the receipt is offered and again afterwards; the second call does
// nothing.
void CompactCheckoutScreen::closeWith(std::optional<Sale> sale)
{
    if (m_closed)
        return;
    // Set before the signal, so a listener that closes the page again from its slot returns at
    // once and `finished` is not sent twice.
    m_closed = true;
    Q_EMIT finished(sale);
    // `pop` removes the page on top, so it is called only when that is this page; otherwise it
    // would take away another one lying over it.
    if (Navigator *navigator = Navigator::enclosing(this); navigator && navigator->topPage() == this) {
        navigator->pop();
        return;
    }
    // The case of a page that `open` showed as its own window, where closing also deletes it.
    if (isWindow())
        close();
}

// False as soon as `closeWith` has begun, even if the widget is still on screen, and also while it
// or a parent is hidden. The guards ask this before putting a question.
bool CompactCheckoutScreen::isShown() const
{
    return !m_closed && isVisible();
}

// An empty string stands for no current shop. The payment road then skips its cost and drawer
// lookups, while the installment road refuses with an error.
QString CompactCheckoutScreen::shopId() const
{
    return m_container.read(currentShopIdProvider)->value().value_or(QString());
}

// The steps may be called after a wait, so they hold the page weakly. The plain `dialogs` pointer
// is valid just as long as the page, and `askExpiry` tests the page before using it.
ExpiryGuardSteps CompactCheckoutScreen::expirySteps()
{
    ExpiryGuardSteps steps;
    QPointer<CompactCheckoutScreen> self(this);
    steps.canAsk = [self] { return self && self->isShown(); };
    steps.confirm = [self, dialogs = m_dialogs.get()](ExpiryWarning warning) {
        return askExpiry(self, dialogs, std::move(warning));
    };
    return steps;
}

// Built like the expiry steps, with the same rule for the plain pointer; here a page that is gone
// answers with no serials.
SerialGuardSteps CompactCheckoutScreen::serialSteps()
{
    SerialGuardSteps steps;
    QPointer<CompactCheckoutScreen> self(this);
    steps.canAsk = [self] { return self && self->isShown(); };
    steps.enterSerials = [self, dialogs = m_dialogs.get()](SerialEntryRequest request) {
        return askSerials(self, dialogs, std::move(request));
    };
    return steps;
}

// Runs first in `guardsPass`; a false answer ends the sale before serial numbers are asked for.
QCoro::Task<bool> CompactCheckoutScreen::_confirmExpiredItemsIfAny()
{
    co_return co_await confirmNoExpiredItems(m_container, expirySteps());
}

// Runs after the expiry guard has passed. The roads read the cart again afterwards, so the sale
// takes the lines as the guards left them.
QCoro::Task<bool> CompactCheckoutScreen::_ensureSerialsIfAny()
{
    co_return co_await ensureSerialsForCart(m_container, serialSteps());
}

// Just returns the form's client; selecting it and going on with the sale is left to the payment
// road, which stops when there is none.
QCoro::Task<std::optional<Client>> CompactCheckoutScreen::_pushCreateClientPage(double remaining)
{
    co_return co_await m_dialogs->createClient(remaining);
}

} // namespace norvale
