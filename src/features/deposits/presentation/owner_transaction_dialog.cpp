/*
 * Asks for an amount and a note and records them as a deposit or a withdrawal of the current shop.
 * _handleSubmit checks the amount, raises the busy flag and starts submit, a detached coroutine
 * that calls the service and then either shows the error and allows another try, or closes the
 * dialog as accepted. The busy flag is shared by the submit button, the spinner and reject(), so
 * it has to be raised before the coroutine starts. showOwnerTransactionDialog wraps the whole run,
 * from opening to the result code, in one awaitable call.
 */
#include "features/deposits/presentation/owner_transaction_dialog.h"

#include "core/base/async.h"
#include "features/deposits/application/owner_transaction_service.h"
#include "shared/features/access_sources.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/error_mapper.h"
#include "shared/widgets/loading_spinner.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcOwnerDialog, "norvale.deposits.dialog")

namespace norvale {

namespace {

const QColor kDepositColour(0x2E, 0x7D, 0x32);
const QColor kWithdrawalColour(0xEF, 0x6C, 0x00);

// A plain exception's text reads as the platform's exceptions do, "Exception: " and the message.
QString failureText(const std::exception &e)
{
    const QString friendly = ErrorMapper::getFriendlyMessage(e);
    // An unchanged message means the mapper had nothing friendlier: "x" is shown as "Exception:
    // x", a rewritten text stands alone.
    return friendly == QString::fromUtf8(e.what()) ? u"Exception: "_s + friendly : friendly;
}

} // namespace

OwnerTransactionDialog::OwnerTransactionDialog(ProviderContainer &container, CurrentShopSource *shop, bool isDeposit,
                                               QWidget *parent)
    : KitDialog(parent), m_container(container), m_shop(shop), m_isDeposit(isDeposit)
{
    setObjectName(u"ownerTransactionDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    const QColor colour = isDeposit ? kDepositColour : kWithdrawalColour;
    const QString arrow = isDeposit ? u"arrow_downward"_s : u"arrow_upward"_s;
    const QString title = isDeposit ? u"إيداع المالك"_s : u"سحب المالك"_s;
    setWindowTitle(title);
    setMinimumWidth(380);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    auto *heading = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon(arrow, colour, 24).pixmap(24, 24));
    heading->addWidget(icon);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setStyleSheet(u"font-size:20px; font-weight:bold; color:%1;"_s.arg(colour.name()));
    heading->addWidget(titleLabel, 1);
    column->addLayout(heading);

    m_error = new QLabel(this);
    m_error->setObjectName(u"ownerTransactionError"_s);
    // Exception texts end up here; as plain text, any markup in them is shown literally.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(u"color:#D32F2F; font-weight:bold;"_s);
    m_error->hide();
    column->addWidget(m_error);

    column->addWidget(new QLabel(u"المبلغ (دينار عراقي)"_s, this));
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(u"ownerTransactionAmount"_s);
    // Just a hint to on-screen keyboards; other characters can still be typed or pasted, and
    // validateAmount turns them down.
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->addAction(MaterialIcons::icon(u"payments"_s, QColor(0x75, 0x75, 0x75), 18), QLineEdit::LeadingPosition);
    column->addWidget(m_amount);
    m_amountError = new QLabel(this);
    m_amountError->setTextFormat(Qt::PlainText);
    m_amountError->setStyleSheet(u"color:#D32F2F; font-size:12px;"_s);
    m_amountError->hide();
    column->addWidget(m_amountError);

    column->addWidget(new QLabel(u"ملاحظات (اختياري)"_s, this));
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(u"ownerTransactionNote"_s);
    m_note->setFixedHeight(3 * m_note->fontMetrics().lineSpacing() + 16);
    column->addWidget(m_note);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(MaterialIcons::icon(u"close"_s, QColor(0x61, 0x61, 0x61), 18), u"إلغاء"_s, this);
    m_cancel->setObjectName(u"ownerTransactionCancel"_s);
    // QDialog makes its buttons auto-default, and Enter in the amount field would then press one.
    // Switched off here and on the submit button.
    m_cancel->setAutoDefault(false);
    m_cancel->setStyleSheet(u"QPushButton { border:1px solid #BDBDBD; border-radius:8px; padding:8px 16px; }"_s);
    connect(m_cancel, &QPushButton::clicked, this, &OwnerTransactionDialog::reject);
    buttons->addWidget(m_cancel);
    m_submitStack = new QStackedWidget(this);
    m_submit = new QPushButton(MaterialIcons::icon(arrow, Qt::white, 18), isDeposit ? u"إيداع"_s : u"سحب"_s,
                               m_submitStack);
    m_submit->setObjectName(u"ownerTransactionSubmit"_s);
    m_submit->setAutoDefault(false);
    m_submit->setStyleSheet(u"QPushButton { background:%1; color:white; border:none; border-radius:8px;"
                            " padding:8px 20px; font-weight:bold; }"_s.arg(colour.name()));
    connect(m_submit, &QPushButton::clicked, this, &OwnerTransactionDialog::_handleSubmit);
    m_submitStack->addWidget(m_submit);
    // Page 0 is the button and page 1 the spinner; setBusy picks them by these numbers.
    m_submitStack->addWidget(new LoadingSpinner(m_submitStack));
    // Measured after the text, icon and style are set, as the size hint depends on them. The row
    // then keeps its height when the spinner takes over.
    m_submitStack->setFixedHeight(m_submit->sizeHint().height());
    m_submitStack->setMinimumWidth(m_submit->sizeHint().width());
    buttons->addWidget(m_submitStack);
    column->addLayout(buttons);
}

// Empty text asks for an amount; anything else that fails is called invalid, including text of
// spaces alone, because the pattern wants a digit. "1.5e3" passes as 1500, "1,000" fails the
// pattern, and "0" matches it but is stopped by the check for a value above 0.
std::optional<QString> OwnerTransactionDialog::validateAmount(const QString &text)
{
    if (text.isEmpty())
        return kAmountRequired;
    // Western digits only: the text is read as typed, so Arabic-Indic digits are not a number.
    static const QRegularExpression number(uR"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"_s);
    if (!number.match(text).hasMatch())
        return kAmountInvalid;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || !(value > 0))
        return kAmountInvalid;
    return std::nullopt;
}

QString OwnerTransactionDialog::amountError() const
{
    // Visibility is asked relative to the dialog, so the message is also reported while the dialog
    // itself isn't on screen.
    return m_amountError->isVisibleTo(this) ? m_amountError->text() : QString();
}

QString OwnerTransactionDialog::errorText() const
{
    return m_state.error.value_or(QString());
}

void OwnerTransactionDialog::setError(const std::optional<QString> &error)
{
    m_state.error = error;
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void OwnerTransactionDialog::setBusy(bool busy)
{
    m_state.busy = busy;
    m_submitStack->setCurrentIndex(busy ? 1 : 0);
}

// QDialog sends Escape and its close event here as well as the cancel button's click, so the one
// test covers these ways out.
void OwnerTransactionDialog::reject()
{
    // While the recording runs the dialog stays: its outcome has to be shown.
    if (m_state.busy)
        return;
    QDialog::reject();
}

void OwnerTransactionDialog::_handleSubmit()
{
    if (m_state.busy)
        return;
    const std::optional<QString> amountError = validateAmount(m_amount->text());
    m_amountError->setText(amountError.value_or(QString()));
    m_amountError->setVisible(amountError.has_value());
    // An invalid amount stops here with the error of an earlier attempt still showing; that is
    // cleared just when a new run starts.
    if (amountError)
        return;
    setBusy(true);
    setError(std::nullopt);
    startDetached(submit(this), u"owner transaction submit"_s);
}

// Static, with the dialog in a QPointer: the coroutine may outlive the dialog, and the pointer
// turns null when it is destroyed.
QCoro::Task<void> OwnerTransactionDialog::submit(QPointer<OwnerTransactionDialog> self)
{
    // Copied at submit time, so the shop's id stays the same through the wait even if another shop
    // becomes current.
    const std::optional<ShopAccess> shop = self->m_shop ? self->m_shop->shopState().shop : std::nullopt;
    if (!shop) {
        self->setBusy(false);
        self->setError(u"Exception: "_s + kNoShop);
        Q_EMIT self->submitFinished(false);
        co_return;
    }
    // The same trim and conversion that validateAmount accepted, with no suspension in between, so
    // the result needs no second check.
    const double amount = self->m_amount->text().trimmed().toDouble();
    // Only an empty note is none: a note of spaces is the owner's.
    const QString noteText = self->m_note->toPlainText();
    const std::optional<QString> note = noteText.isEmpty() ? std::nullopt : std::optional<QString>(noteText);
    // This shared pointer keeps the service alive across the wait, whatever happens to the dialog.
    std::shared_ptr<OwnerTransactionService> service = self->m_container.read(ownerTransactionServiceProvider);
    try {
        // The single figure entered is passed for both amounts: 25000 goes in as 25000 and 25000.
        if (self->m_isDeposit)
            co_await service->recordDeposit(shop->id, amount, amount, note);
        else
            co_await service->recordWithdrawal(shop->id, amount, amount, note);
    } catch (const std::exception &e) {
        // Logged before the dialog is checked, so the failure leaves a trace even when nobody can
        // be shown it.
        qCWarning(lcOwnerDialog) << "owner transaction not recorded:" << e.what();
        if (!self)
            co_return;
        // Brings the button back and lets reject() work again; the typed amount and note stay for
        // another try.
        self->setBusy(false);
        self->setError(failureText(e));
        Q_EMIT self->submitFinished(false);
        co_return;
    }
    if (!self)
        co_return;
    Q_EMIT self->submitFinished(true);
    // The busy flag is still up, so closing goes through done(), which doesn't pass the test in
    // reject(). Leaving it up also keeps a second submit out.
    self->done(QDialog::Accepted);
}

QCoro::Task<std::optional<bool>> showOwnerTransactionDialog(ProviderContainer &container, CurrentShopSource *shop,
                                                            QWidget *context, bool isDeposit)
{
    QPointer<OwnerTransactionDialog> dialog = new OwnerTransactionDialog(container, shop, isDeposit, context);
    dialog->open();
    // open() returns at once, so the wait is in place before the user can close the dialog.
    auto closed = qCoro(dialog.data(), &QDialog::finished);
    const int finished = co_await std::move(closed);
    // Deleted only once its outcome is read: a dialog deleted on close would take the wait with it.
    if (dialog)
        dialog->deleteLater();
    // Accepted comes from the done() call after a successful recording; a cancelled dialog
    // finishes as rejected and gives nothing.
    if (finished == QDialog::Accepted)
        co_return std::optional<bool>(true);
    co_return std::nullopt;
}

} // namespace norvale
