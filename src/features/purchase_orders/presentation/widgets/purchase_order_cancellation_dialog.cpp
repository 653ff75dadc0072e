/*
 * Builds a modal form that asks for a reason, hands the cancellation to an asynchronous service
 * call and closes with a single outcome. Preset and typed reasons end up in the same text field,
 * which is what _confirmCancellation reads. From there control goes through runCancellation to
 * finish, which stores the message, shows it as a toast, emits the signal and closes. Two flags
 * steer this: m_working blocks a second run and backing out while the service works, and
 * m_finished keeps the outcome from being reported twice. Backing out goes through reject, which
 * reports false.
 */
#include "features/purchase_orders/presentation/widgets/purchase_order_cancellation_dialog.h"

#include "features/purchase_orders/application/purchase_order_cancellation_service.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/chip_flow_layout.h"
#include "shared/widgets/loading_spinner.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QCoroTask>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCancellationDialog, "norvale.purchase_orders.cancellation_dialog")

namespace norvale {

// The last entry has to stay equal to kOther: selectPreset compares against that constant to open
// the field for free typing, and a differing text would be submitted as an ordinary reason.
const QStringList PurchaseOrderCancellationDialog::kPresetReasons = {
    u"تغيير في المتطلبات"_s, u"عدم توفر المنتج من المورد"_s, u"تغيير في السعر"_s, u"خطأ في الطلب"_s,
    u"إلغاء من المورد"_s,    u"مشاكل في التمويل"_s,          u"تأخير في التسليم"_s, u"أخرى..."_s,
};

namespace {

struct StatusText {
    QString label;
    QColor color;
};

// Label and colour belong together here so the summary row takes both from one lookup.
StatusText statusText(PurchaseOrderStatus status)
{
    switch (status) {
    case PurchaseOrderStatus::pending:
        return {u"في الانتظار"_s, QColor(0xBF360C)};
    case PurchaseOrderStatus::partial:
        return {u"مستلم جزئياً"_s, QColor(0x1565C0)};
    case PurchaseOrderStatus::received:
        return {u"تم الاستلام"_s, QColor(0x2E7D32)};
    case PurchaseOrderStatus::cancelled:
        return {u"ملغي"_s, QColor(0xAD1457)};
    case PurchaseOrderStatus::completed:
        return {u"مكتمل"_s, QColor(0x2E7D32)};
    }
    // Reached only by a value outside the listed enumerators; it then reads like a pending order.
    return {u"في الانتظار"_s, QColor(0xBF360C)};
}

// Both styles use the same padding and corner radius, so a chip keeps its size when selection
// moves to or from it.
const char *kChipIdle = "QPushButton { background: #ECEFF1; color: #263238; border-radius: 14px; padding: 4px 12px; }";
const char *kChipSelected =
    "QPushButton { background: #1565C0; color: white; border-radius: 14px; padding: 4px 12px; }";

// Takes its arguments by value because they must live in the coroutine's frame: references to the
// dialog's members could dangle once the await suspends. The shared pointer also keeps the service
// alive until the call ends, whatever happens to the dialog.
QCoro::Task<void> runCancellation(std::shared_ptr<PurchaseOrderCancellationService> service, bool adjustDebt,
                                  QString orderId, QString reason, QString shopId, QString userId,
                                  std::shared_ptr<bool> alive, std::function<void(bool ok, bool thrown)> finish)
{
    bool ok = false;
    bool thrown = false;
    try {
        // While this is suspended the event loop keeps running, so the user can still click and
        // press keys; the dialog's m_working flag is what holds those back.
        ok = co_await service->cancelPurchaseOrder(adjustDebt, orderId, reason, shopId, userId);
    } catch (const std::exception &e) {
        // The exception's text goes to the log only. The caller learns just that something was
        // thrown, which lets it tell an error from a plain refusal (ok false, thrown false).
        qCWarning(lcCancellationDialog) << "the cancellation failed:" << e.what();
        thrown = true;
    }
    if (*alive)
        finish(ok, thrown);
}

} // namespace

// Rounds to the nearest whole dinar, halves away from zero: 1499.5 gives 1500 and 60000.4 gives
// 60000. It affects display only; m_reduction keeps its fraction.
QString PurchaseOrderCancellationDialog::amountText(double amount)
{
    return QString::number(qint64(std::llround(amount))) + u" د.ع"_s;
}

// The reduction is computed from m_order, not from the parameter, which has already been moved
// from at that point. Members are initialised in declaration order, so m_order must stay declared
// before m_reduction.
PurchaseOrderCancellationDialog::PurchaseOrderCancellationDialog(Services services, PurchaseOrder order, QString shopId,
                                                                 QWidget *parent)
    : KitDialog(parent), m_services(std::move(services)), m_order(std::move(order)), m_shopId(std::move(shopId)),
      m_reduction(PurchaseOrderCancellationService::unpaidNotReceived(m_order))
{
    setObjectName(u"PurchaseOrderCancellationDialog"_s);
    setWindowTitle(kTitle);
    setModal(true);
    auto *layout = new QVBoxLayout(this);

    auto *head = new QHBoxLayout;
    auto *icon = MaterialIcons::label(u"cancel"_s, QColor(0xAD1457), 26, this);
    icon->setStyleSheet(u"background: #FCE4EC; border-radius: 8px; padding: 6px;"_s);
    head->addWidget(icon);
    auto *titles = new QVBoxLayout;
    auto *title = new QLabel(kTitle, this);
    title->setProperty("kitRole", u"dialogTitle"_s);
    titles->addWidget(title);
    auto *number = new QLabel(m_order.orderNumber, this);
    number->setObjectName(u"cancellationOrderNumber"_s);
    number->setStyleSheet(u"color: #546E7A;"_s);
    titles->addWidget(number);
    head->addLayout(titles, 1);
    layout->addLayout(head);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);

    auto *summary = new QFrame(content);
    summary->setObjectName(u"cancellationSummary"_s);
    summary->setStyleSheet(u"#cancellationSummary { background: #F5F5F5; border-radius: 8px; }"_s);
    auto *grid = new QGridLayout(summary);
    auto *summaryTitle = new QLabel(u"تفاصيل الطلب:"_s, summary);
    QFont bold = summaryTitle->font();
    bold.setBold(true);
    summaryTitle->setFont(bold);
    grid->addWidget(summaryTitle, 0, 0, 1, 2);
    int row = 1;
    // Adds one caption and value pair. The row number is captured by reference and advanced only
    // when the value is placed, so both cells share a row and the next call starts below. Without
    // a colour the value keeps the default text colour.
    const auto addRow = [&](const QString &label, const QString &value, const QString &name,
                            std::optional<QColor> color) {
        grid->addWidget(new QLabel(label, summary), row, 0);
        auto *text = new QLabel(value, summary);
        text->setObjectName(name);
        text->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
        if (color)
            text->setStyleSheet(u"color: %1;"_s.arg(color->name()));
        grid->addWidget(text, row++, 1);
    };
    const StatusText status = statusText(m_order.status);
    addRow(u"المورد:"_s, m_order.supplierName, u"cancellationSupplier"_s, std::nullopt);
    addRow(u"الحالة:"_s, status.label, u"cancellationStatus"_s, status.color);
    addRow(u"المبلغ الإجمالي:"_s, amountText(m_order.totalInPrimaryCurrency), u"cancellationTotal"_s, std::nullopt);
    // An order with nothing paid gets no paid row instead of a row showing zero.
    if (m_order.paidInPrimaryCurrency > 0)
        addRow(u"المبلغ المدفوع:"_s, amountText(m_order.paidInPrimaryCurrency), u"cancellationPaid"_s,
               QColor(0x2E7D32));
    body->addWidget(summary);

    auto *warning = new QFrame(content);
    warning->setObjectName(u"cancellationWarning"_s);
    warning->setStyleSheet(u"#cancellationWarning { background: #FCE4EC; border-radius: 8px; }"_s);
    auto *warningLayout = new QHBoxLayout(warning);
    warningLayout->addWidget(MaterialIcons::label(u"warning"_s, QColor(0xAD1457), 20, warning));
    auto *warningText = new QLabel(kWarning, warning);
    warningText->setWordWrap(true);
    warningText->setStyleSheet(u"color: #880E4F;"_s);
    warningLayout->addWidget(warningText, 1);
    body->addWidget(warning);

    // The box names what the service takes off: the unpaid value of what never came. Offered
    // whenever that is above 0, paid or not, so no reduction happens unseen.
    if (m_reduction > 0.005) {
        // The threshold leaves out tiny remainders: a reduction of 0.004 creates no box, and
        // m_debtBox then stays null.
        m_debtBox = new QCheckBox(u"تعديل ديون المورد"_s, content);
        m_debtBox->setObjectName(u"cancellationDebt"_s);
        // Ticked before the connection is made, so the handler does not run for it; m_adjustDebt
        // already starts as true and the two agree.
        m_debtBox->setChecked(true);
        connect(m_debtBox, &QCheckBox::toggled, this, [this](bool on) { m_adjustDebt = on; });
        body->addWidget(m_debtBox);
        auto *subtitle = new QLabel(u"سيتم خصم %1 من ديون المورد"_s.arg(amountText(m_reduction)), content);
        subtitle->setObjectName(u"cancellationDebtAmount"_s);
        subtitle->setStyleSheet(u"color: #546E7A;"_s);
        subtitle->setWordWrap(true);
        body->addWidget(subtitle);
    } else {
        // With no box to untick, the flag is cleared here so the service is not asked to adjust
        // the debt.
        m_adjustDebt = false;
    }

    auto *reasonTitle = new QLabel(u"سبب الإلغاء:"_s, content);
    reasonTitle->setFont(bold);
    body->addWidget(reasonTitle);
    auto *chips = new QWidget(content);
    auto *flow = new ChipFlowLayout(chips);
    for (const QString &reason : kPresetReasons) {
        auto *chip = new QPushButton(reason, chips);
        chip->setObjectName(u"cancellationPreset"_s);
        // The reason is kept as a property so that selectPreset and presetChip can find a chip by
        // its reason without relying on its visible text.
        chip->setProperty("reason", reason);
        chip->setStyleSheet(QString::fromLatin1(kChipIdle));
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, reason] { selectPreset(reason); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    body->addWidget(chips);
    m_reason = new QPlainTextEdit(content);
    m_reason->setObjectName(u"cancellationReason"_s);
    m_reason->setPlaceholderText(u"أدخل سبب إلغاء طلب الشراء..."_s);
    m_reason->setAccessibleName(u"اكتب السبب"_s);
    // Room for two lines of the current font plus 20 pixels: a line spacing of 17 gives a height
    // of 54.
    m_reason->setFixedHeight(m_reason->fontMetrics().lineSpacing() * 2 + 20);
    body->addWidget(m_reason);
    m_reasonError = new QLabel(kReasonMissing, content);
    m_reasonError->setObjectName(u"cancellationReasonError"_s);
    m_reasonError->setStyleSheet(u"color: #B71C1C;"_s);
    m_reasonError->hide();
    body->addWidget(m_reasonError);
    // The missing-reason message goes away as soon as the field holds something other than white
    // space. This also fires when selectPreset fills the field.
    connect(m_reason, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_reason->toPlainText().trimmed().isEmpty())
            m_reasonError->hide();
    });
    body->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    m_back = new QPushButton(u"إلغاء"_s, this);
    m_back->setObjectName(u"cancellationBack"_s);
    m_back->setStyleSheet(
        u"QPushButton { background: transparent; color: #37474F; border-radius: 8px; padding: 6px 16px; }"_s);
    connect(m_back, &QPushButton::clicked, this, &PurchaseOrderCancellationDialog::reject);
    m_confirm = new QPushButton(u"تأكيد الإلغاء"_s, this);
    m_confirm->setObjectName(u"cancellationConfirm"_s);
    m_confirm->setStyleSheet(
        u"QPushButton { background: #AD1457; color: white; border-radius: 8px; padding: 6px 16px; }"_s);
    // Keeps QDialog from choosing this button for the Enter key, so a cancellation is not started
    // by pressing Enter elsewhere in the form.
    m_confirm->setAutoDefault(false);
    connect(m_confirm, &QPushButton::clicked, this, &PurchaseOrderCancellationDialog::_confirmCancellation);
    actions->addStretch();
    actions->addWidget(m_back);
    actions->addWidget(m_confirm);
    layout->addLayout(actions);
    resize(520, 640);
}

// Returns null when the reason is not one of the presets; the chips stay owned by the widget tree.
QPushButton *PurchaseOrderCancellationDialog::presetChip(const QString &reason) const
{
    for (QPushButton *chip : m_chips) {
        if (chip->property("reason").toString() == reason)
            return chip;
    }
    return nullptr;
}

// Ignores unknown reasons and changes made while a cancellation runs. Selecting restyles every
// chip, which clears the earlier selection without having to remember which chip it was.
void PurchaseOrderCancellationDialog::selectPreset(const QString &reason)
{
    if (m_working || !kPresetReasons.contains(reason))
        return;
    m_preset = reason;
    for (QPushButton *chip : m_chips)
        chip->setStyleSheet(QString::fromLatin1(chip->property("reason").toString() == reason ? kChipSelected : kChipIdle));
    if (reason == kOther) {
        // Emptying the field drops a preset text written earlier, so confirming straight after
        // choosing this entry is refused until something is typed. It also drops text the user had
        // typed before.
        m_reason->clear();
        m_reason->show();
        m_reason->setFocus();
    } else {
        // The preset is written into the field even though the field is then hidden, because
        // confirming reads the reason from there and not from m_preset.
        m_reason->setPlainText(reason);
        m_reason->hide();
        m_reasonError->hide();
    }
}

// Checks run in order: a running or finished dialog does nothing, an empty reason keeps the dialog
// open with its error, and a missing user, service or order id closes it as failed. Only then does
// the service call start.
void PurchaseOrderCancellationDialog::_confirmCancellation()
{
    if (m_working || m_finished)
        return;
    const QString reason = m_reason->toPlainText().trimmed();
    if (reason.isEmpty()) {
        m_reasonError->show();
        return;
    }
    // Set before anything asynchronous starts, so a second click is stopped by the check at the
    // top.
    setWorking(true);
    const std::optional<QString> user = m_services.currentUserId ? m_services.currentUserId() : std::nullopt;
    // An unset currentUserId function counts as signed out. The checks on the user and the order
    // id must come before the call below, which dereferences both.
    if (!user || user->isEmpty() || !m_services.cancellation || !m_order.id) {
        qCWarning(lcCancellationDialog) << "no signed-in user or service for the cancellation";
        finish(false, kFailed, true);
        return;
    }
    // The result may arrive after the dialog has been deleted; this pointer is null by then and
    // the outcome is dropped.
    QPointer<PurchaseOrderCancellationDialog> self(this);
    runCancellation(m_services.cancellation, m_adjustDebt, *m_order.id, reason, m_shopId, *user, m_alive,
                    [self](bool ok, bool thrown) {
                        if (!self)
                            return;
                        // Three outcomes: an exception shows kFailed, a false result shows
                        // kRefused, and a true result shows kDone. Just the last one reports the
                        // order as cancelled.
                        if (thrown)
                            self->finish(false, kFailed, true);
                        else
                            self->finish(ok, ok ? kDone : kRefused, !ok);
                    });
}

// Disables both buttons and the dialog's own closing together; reject checks m_working as well,
// because Escape does not go through the buttons.
void PurchaseOrderCancellationDialog::setWorking(bool on)
{
    m_working = on;
    m_back->setEnabled(!on);
    m_confirm->setEnabled(!on);
    setClosable(!on);
}

// Ends the dialog for every confirmed attempt, including refused and failed ones, so trying again
// means opening it anew.
void PurchaseOrderCancellationDialog::finish(bool cancelled, const QString &message, bool error)
{
    if (m_finished)
        return;
    // Set before the signal is emitted, so a handler that closes the dialog through reject cannot
    // cause a second emission.
    m_finished = true;
    m_lastMessage = message;
    setWorking(false);
    QWidget *host = parentWidget();
    // The toast belongs to the parent because the dialog itself is about to close. Without a
    // parent no toast appears and the text is available from lastMessage only.
    if (host)
        showSnackBar(host, message, error ? ToastKind::error : ToastKind::success, std::chrono::seconds(4));
    // Listeners hear the outcome while the dialog is still open. A cancelled order then ends it as
    // accepted, and anything else calls the base reject directly, past the override below.
    Q_EMIT cancellationFinished(cancelled);
    if (cancelled)
        accept();
    else
        QDialog::reject();
}

void PurchaseOrderCancellationDialog::reject()
{
    // Escape and the close button back out like "إلغاء", never while the cancellation runs.
    if (m_working)
        return;
    // Reports false for a dialog closed without an outcome; once finish has reported one, nothing
    // more is emitted.
    if (!m_finished) {
        m_finished = true;
        Q_EMIT cancellationFinished(false);
    }
    QDialog::reject();
}

// Returns at once, since open does not block; the outcome arrives through the callback, which may
// be empty.
void showPurchaseOrderCancellationDialog(QWidget *over, PurchaseOrderCancellationDialog::Services services,
                                         PurchaseOrder order, QString shopId, std::function<void(bool)> done)
{
    auto *dialog = new PurchaseOrderCancellationDialog(std::move(services), std::move(order), std::move(shopId), over);
    // Nobody else holds the dialog for deletion, so it deletes itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &PurchaseOrderCancellationDialog::cancellationFinished, dialog, [done](bool cancelled) {
        if (done)
            done(cancelled);
    });
    dialog->open();
}

} // namespace norvale
