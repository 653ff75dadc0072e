/*
 * Lets the user enter a new dollar rate, stores it and then has the stock's dollar cost layers
 * revalued at that rate. ask() shows the dialog and waits for its result, while save() validates
 * the text and hands over to runSave(), a coroutine that can outlive the dialog. The busy flag
 * links the two: while it is set, saving again, going back, closing and tapping outside are
 * refused. A shade laid over the host window takes the place of modality and exists only while the
 * dialog is shown.
 */
#include "features/settings/presentation/update_exchange_rate_dialog.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/providers/provider_container.h"
#include "features/products/data/product_repository.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/application/exchange_revaluation_service.h"
#include "features/settings/presentation/pricing_suggestions_dialog.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/loading_spinner.h"

#include <QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcRateDialog, "norvale.settings.rate_dialog")

namespace norvale {

namespace {

constexpr std::chrono::milliseconds kToastDuration{4000};

// The shade behind the dialog: it keeps the window's own controls out of reach while the dialog
// is up, and a press on it is the tap beside the dialog.
class Barrier final : public QWidget {
public:
    // A child of the window, so it covers the window's content in the window's own coordinates. It
    // does not follow a resize by itself; the dialog's event filter does that.
    explicit Barrier(QWidget *window) : QWidget(window)
    {
        setObjectName(u"exchangeRateDialogBarrier"_s);
        setGeometry(window->rect());
    }

protected:
    // An alpha of 90 out of 255 darkens the window by about 35 percent and leaves it readable.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 90));
    }
};

// Shown over the host window instead of the dialog, because the message often comes when the
// dialog is closing or gone.
void toast(const QPointer<QWidget> &host, const QString &message, ToastKind kind)
{
    if (host)
        AppToast::of(host)->show(message, kind, kToastDuration);
}

} // namespace

UpdateExchangeRateDialog::Services UpdateExchangeRateDialog::Services::fromContainer(ProviderContainer &container)
{
    return Services{container.read(exchangeRateControllerProvider).get(), container.read(currentShopSourceProvider).get(),
                    container.read(exchangeRevaluationServiceProvider), container.read(productRepositoryProvider)};
}

UpdateExchangeRateDialog::UpdateExchangeRateDialog(Services services, QWidget *parent)
    : KitDialog(parent), m_services(std::move(services)), m_current(new QLabel(this)), m_input(new QLineEdit(this)),
      m_error(new QLabel(this)), m_back(new QPushButton(u"ارجع"_s, this)),
      m_save(new QPushButton(MaterialIcons::icon(u"check"_s, Qt::white, 20), u"حفظ"_s, this)),
      m_spinner(new LoadingSpinner(this))
{
    setObjectName(u"updateExchangeRateDialog"_s);
    // Not modal: the shade over the window stands in, so that a tap beside the dialog reaches it.
    setModal(false);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(kTitle);
    setFixedWidth(420);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 18, 22, 16);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    auto *emoji = new QLabel(u"💱"_s, this);
    emoji->setStyleSheet(u"font-size: 24px;"_s);
    head->addWidget(emoji);
    auto *title = new QLabel(kTitle, this);
    title->setProperty("kitRole", u"dialogTitle"_s);
    head->addWidget(title, 1);
    column->addLayout(head);

    m_current->setObjectName(u"exchangeRateCurrent"_s);
    m_current->setWordWrap(true);
    column->addWidget(m_current);

    auto *caption = new QLabel(u"سعر الدولار الجديد"_s, this);
    caption->setProperty("kitRole", u"fieldLabel"_s);
    column->addWidget(caption);
    auto *field = new QHBoxLayout;
    m_input->setObjectName(u"exchangeRateInput"_s);
    m_input->setPlaceholderText(u"مثلاً: 1460"_s);
    m_input->setAlignment(Qt::AlignCenter);
    m_input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_input->setMinimumHeight(48);
    m_input->setStyleSheet(u"QLineEdit#exchangeRateInput { font-size: 24px; font-weight: bold; }"_s);
    field->addWidget(m_input, 1);
    auto *suffix = new QLabel(u"دينار"_s, this);
    suffix->setStyleSheet(u"color: #424242;"_s);
    field->addWidget(suffix);
    column->addLayout(field);

    m_error->setObjectName(u"exchangeRateError"_s);
    m_error->setProperty("kitRole", u"fieldError"_s);
    m_error->hide();
    column->addWidget(m_error);

    auto *note = new QLabel(u"هذا التحديث يؤثر على حساب الأرباح وتقارير المبيعات"_s, this);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: #616161;"_s);
    column->addWidget(note);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_back->setObjectName(u"exchangeRateBack"_s);
    m_back->setProperty("kitVariant", u"textGrey"_s);
    // Auto-default buttons in a QDialog react to Enter. With it off on both buttons, Enter in the
    // field saves once, through returnPressed, and cannot press the back button.
    m_back->setAutoDefault(false);
    m_save->setObjectName(u"exchangeRateSave"_s);
    m_save->setAutoDefault(false);
    m_spinner->setObjectName(u"exchangeRateSpinner"_s);
    m_spinner->setDiameter(18);
    m_spinner->setStrokeWidth(2);
    m_spinner->hide();
    actions->addWidget(m_back);
    actions->addWidget(m_spinner);
    actions->addWidget(m_save);
    column->addLayout(actions);

    connect(m_back, &QPushButton::clicked, this, [this] {
        // Closing with Rejected makes answer() return false, which differs from the missing answer
        // of Escape or a tap outside.
        if (!m_busy)
            done(QDialog::Rejected);
    });
    connect(m_save, &QPushButton::clicked, this, &UpdateExchangeRateDialog::save);
    connect(m_input, &QLineEdit::returnPressed, this, &UpdateExchangeRateDialog::save);
    if (m_services.controller)
        connect(m_services.controller, &ExchangeRateController::stateChanged, this,
                &UpdateExchangeRateDialog::showControllerState);
    // Filled with the stored rate on opening, or as soon as it is read.
    showControllerState();
}

// The shade belongs to the window, not to the dialog. If the dialog is destroyed while still
// visible, this override of hideEvent() no longer runs, and the shade would stay over the window.
UpdateExchangeRateDialog::~UpdateExchangeRateDialog()
{
    if (m_barrier)
        delete m_barrier.data();
}

QCoro::Task<std::optional<bool>> UpdateExchangeRateDialog::ask(Services services, QWidget *parent)
{
    // Guarded because the parent may destroy the dialog during the wait. The answer is then
    // nullopt, the same as closing without one.
    QPointer<UpdateExchangeRateDialog> dialog = new UpdateExchangeRateDialog(std::move(services), parent);
    dialog->show();
    co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<bool> answer;
    if (dialog) {
        answer = dialog->answer();
        dialog->deleteLater();
    }
    co_return answer;
}

// Maps the result code to three answers: Accepted is true, kNoAnswer is nullopt, and what remains,
// such as the back button's Rejected, is false.
std::optional<bool> UpdateExchangeRateDialog::answer() const
{
    if (result() == QDialog::Accepted)
        return true;
    if (result() == kNoAnswer)
        return std::nullopt;
    return false;
}

// Runs once from the constructor and again on each state change of the controller, so a dialog
// opened during loading completes itself when the rate arrives.
void UpdateExchangeRateDialog::showControllerState()
{
    const ExchangeRateController *controller = m_services.controller;
    if (!controller || controller->state().status == ExchangeRateController::State::Status::loading) {
        m_current->setText(u"جاري التحميل..."_s);
        m_current->setStyleSheet(u"color: #424242;"_s);
        return;
    }
    if (controller->state().status == ExchangeRateController::State::Status::error) {
        m_current->setText(u"تعذّر التحميل"_s);
        m_current->setStyleSheet(u"color: #C62828;"_s);
        return;
    }
    const std::optional<ExchangeRate> rate = controller->currentRate();
    // A loaded state without a stored rate shows the fallback in the label but does not put it
    // into the field, so the user has to type a rate on purpose.
    const double shown = rate ? rate->usdToIqdRate : ExchangeRate::kFallbackRate;
    m_current->setText(u"هسه: 1 دولار = %1 دينار"_s.arg(number_text::wholeGrouped(shown)));
    m_current->setStyleSheet(u"color: #424242;"_s);
    // Filled only while empty, so a later state change does not overwrite what the user is typing.
    if (rate && m_input->text().isEmpty())
        m_input->setText(number_text::fixed(rate->usdToIqdRate, 2));
}

// Returns the problem's text, or an empty string when the rate may be saved.
QString UpdateExchangeRateDialog::validate() const
{
    const QString text = m_input->text().trimmed();
    if (text.isEmpty())
        return kEmpty;
    // Western digits only, as typed: the rate is never guessed from other scripts.
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || !(value > 0))
        return kInvalid;
    return {};
}

void UpdateExchangeRateDialog::save()
{
    // Needed although the save button is disabled while busy: the field stays enabled, and Enter
    // in it arrives here too.
    if (m_busy)
        return;
    const QString problem = validate();
    m_error->setText(problem);
    m_error->setVisible(!problem.isEmpty());
    if (!problem.isEmpty())
        return;
    // Set before the task starts, since runSave() begins running at once and clears the flag
    // itself. In the other order a save that ended immediately would leave the dialog locked.
    setBusy(true);
    startDetached(runSave(this, m_services, m_input->text().trimmed().toDouble(), hostWindow()), u"exchange rate save"_s);
}

// Works on copies of the services and a guarded host, so closing the dialog does not interrupt the
// save. self is touched only behind a null test.
QCoro::Task<void> UpdateExchangeRateDialog::runSave(QPointer<UpdateExchangeRateDialog> self, Services services,
                                                    double newRate, QPointer<QWidget> host)
{
    bool failed = false;
    std::optional<QString> shopId;
    RevaluationResult revaluation;
    bool revalued = false;
    double oldRate = ExchangeRate::kFallbackRate;
    try {
        // Thrown inside the try so that a missing controller takes the same path as a failed save.
        if (!services.controller)
            throw AppError(u"the exchange rate controller is gone"_s);
        // Read before the update, which replaces it. The pricing suggestions need both the old and
        // the new rate.
        if (const std::optional<ExchangeRate> current = services.controller->currentRate())
            oldRate = current->usdToIqdRate;
        // Must finish before the revaluation: if storing throws, the cost layers are left
        // untouched and do not move to a rate that was not saved.
        co_await services.controller->updateExchangeRate(newRate);
        shopId = currentShopId(services.shop);
        // Run whether or not the dialog is still there: the stock's dinar cost must follow the
        // rate that was just stored.
        if (shopId && services.revaluation) {
            revaluation = co_await services.revaluation->revalueUsdCostLayers(*shopId, newRate);
            revalued = true;
        }
    } catch (const std::exception &e) {
        qCWarning(lcRateDialog) << "rate not saved:" << e.what();
        failed = true;
    }
    // The dialog stays open with the typed rate and is unlocked, so the user can try again.
    if (failed) {
        toast(host, kFailed, ToastKind::error);
        if (self)
            self->setBusy(false);
        co_return;
    }
    // Three endings: no revaluation ran (no shop or no service), it succeeded with its counts, or
    // it reported a failure. The last is only a warning, because the rate itself is stored, and
    // the dialog still closes as accepted.
    if (!revalued) {
        toast(host, kSaved, ToastKind::success);
    } else if (revaluation.success) {
        toast(host,
              kSaved + u'\n' +
                  u"تأثر %1 منتج بقيمة %2 دينار"_s.arg(revaluation.productsAffected)
                      .arg(number_text::wholeGrouped(revaluation.totalImpact)),
              ToastKind::success);
    } else {
        toast(host, kRevaluationFailed + revaluation.errorMessage.value_or(QString()), ToastKind::warning);
    }
    if (self) {
        self->setBusy(false);
        // Ends the wait in ask(), so the caller can go on without waiting for the suggestions
        // below.
        self->done(QDialog::Accepted);
    }
    // Opened on the host after this dialog has closed, and skipped if the window is gone. The
    // earlier tests also guarantee that shopId holds a value when it is dereferenced.
    if (revalued && revaluation.success && revaluation.hasPricingSuggestions() && host && shopId) {
        co_await showPricingSuggestionsDialog(host, *shopId, *revaluation.pricingSuggestions, newRate, oldRate,
                                              services.products);
    }
}

// The spinner takes the place of the save button's icon. The input field is not disabled, which is
// why save() checks the flag as well.
void UpdateExchangeRateDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_save->setEnabled(!busy);
    m_back->setEnabled(!busy);
    m_save->setIcon(busy ? QIcon() : MaterialIcons::icon(u"check"_s, Qt::white, 20));
    m_spinner->setVisible(busy);
}

void UpdateExchangeRateDialog::tapOutside()
{
    if (m_busy) {
        // Keep the dialog in front of the window the tap went to.
        raise();
        activateWindow();
        return;
    }
    done(kNoAnswer);
}

void UpdateExchangeRateDialog::reject()
{
    // Escape and the frame's close button: no answer, and nothing while the rate is saved.
    if (m_busy)
        return;
    // Calling done() with this code instead of the base reject() keeps Escape from being reported
    // as Rejected, which answer() would turn into false.
    done(kNoAnswer);
}

void UpdateExchangeRateDialog::showEvent(QShowEvent *event)
{
    // Showing the dialog again while a shade exists must not add a second one. A dialog without a
    // host window simply has no shade.
    if (QWidget *window = hostWindow(); window && !m_barrier) {
        auto *barrier = new Barrier(window);
        barrier->installEventFilter(this);
        // Two filters with different jobs: the shade's catches the tap outside, the window's tells
        // when to resize the shade. Installing it again on a later show does not double it, as Qt
        // keeps one entry per filter object.
        window->installEventFilter(this);
        barrier->show();
        barrier->raise();
        m_barrier = barrier;
    }
    KitDialog::showEvent(event);
}

void UpdateExchangeRateDialog::hideEvent(QHideEvent *event)
{
    if (m_barrier) {
        // Later: the press that closed the dialog may still be on its way through the shade.
        m_barrier->hide();
        m_barrier->deleteLater();
        // Cleared at once, before the deferred deletion, so that the next show builds a new shade.
        // Until then the filter left on the window finds no shade and does nothing.
        m_barrier.clear();
    }
    KitDialog::hideEvent(event);
}

bool UpdateExchangeRateDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (m_barrier && watched == m_barrier.data() && event->type() == QEvent::MouseButtonPress) {
        // This may close the dialog and clear m_barrier through hideEvent(), so the pointer must
        // not be used afterwards. Returning true consumes the press.
        tapOutside();
        return true;
    }
    // Keeps the whole window covered when its size changes. The event is passed on, so the window
    // still handles its own resize.
    if (m_barrier && watched == m_barrier->parentWidget() && event->type() == QEvent::Resize)
        m_barrier->setGeometry(m_barrier->parentWidget()->rect());
    return KitDialog::eventFilter(watched, event);
}

} // namespace norvale
