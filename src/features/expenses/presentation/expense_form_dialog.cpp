/*
 * Takes one expense from the user, uploads its receipt picture if there is one, and records it
 * through the expense service. Category, day, recurring flag and receipt go into m_state as the
 * user changes them, while description and amount are read from their line edits on saving. The
 * save button leads through _submitExpense() to save(), which validates, uploads and records in
 * that order, so a failed upload leaves nothing recorded. Success closes the dialog; a failure
 * keeps it open with its values for another try. save() is a coroutine that can outlast the
 * dialog, so it tests its QPointer after each await.
 */
#include "features/expenses/presentation/expense_form_dialog.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_file_store.h"
#include "core/providers/clock_provider.h"
#include "features/expenses/application/expense_providers.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/input_validation_service.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/loading_spinner.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcExpenseForm, "norvale.expenses.form")

namespace norvale {

namespace {

QLabel *errorLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text, so a message holding characters such as "<" is shown as written and not read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(u"color:#C62828; font-size:12px;"_s);
    label->hide();
    return label;
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(u"color:#616161; font-size:13px;"_s);
    return label;
}

// No error both empties and hides the label, so a message from an earlier attempt goes away once
// its field is right.
void showError(QLabel *label, const std::optional<QString> &error)
{
    label->setText(error.value_or(QString()));
    label->setVisible(error.has_value());
}

} // namespace

ExpenseFormDialog::ExpenseFormDialog(ProviderContainer &container, CloudFileStore &fileStore, QString shopId,
                                     QWidget *parent)
    : KitDialog(parent), m_container(container), m_fileStore(fileStore), m_shopId(std::move(shopId)),
      m_clock(container.read(clockProvider).get())
{
    setObjectName(u"expenseFormDialog"_s);
    // Child widgets take this direction over from the dialog. Windows opened from it do not, which
    // is why the date picker sets its own.
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(kTitle);
    setMinimumWidth(440);
    resize(460, 680);
    // The moment the form opened: an expense saved without a picked day is dated then, to the
    // second, not at midnight.
    m_state.date = m_clock->now();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 16);
    auto *title = new QLabel(kTitle, this);
    title->setStyleSheet(u"font-size:20px; font-weight:bold;"_s);
    outer->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *form = new QWidget(scroll);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(12);
    column->addWidget(_buildGeneralExpenseFields());
    column->addWidget(_buildDescriptionField());
    column->addWidget(_buildAmountFields());
    // Prints the day held in m_state.date, so the date has to be set before this call.
    column->addWidget(_buildDatePicker());
    column->addWidget(_buildRecurringCheckbox());
    column->addWidget(_buildReceiptPicker());
    m_formError = errorLabel(form);
    m_formError->setObjectName(u"expenseFormError"_s);
    // Replaces the small style errorLabel() gave it: this label speaks for the whole form, for
    // refused pictures and failed uploads.
    m_formError->setStyleSheet(u"color:#C62828; font-weight:bold; padding:6px; background:#FFEBEE; border-radius:6px;"_s);
    column->addWidget(m_formError);
    column->addStretch();
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    // The buttons sit outside the scroll area and stay in reach however far the form is scrolled.
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_back = new QPushButton(u"ارجع"_s, this);
    m_back->setObjectName(u"expenseFormBack"_s);
    m_back->setFlat(true);
    // Push buttons in a QDialog are auto-default, so Enter in a line edit could press one. It is
    // turned off here and on the form's other push buttons, so typing Enter neither closes nor
    // saves.
    m_back->setAutoDefault(false);
    m_back->setStyleSheet(u"QPushButton { color:#757575; padding:8px 16px; border:none; }"_s);
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(m_back);
    m_saveStack = new QStackedWidget(this);
    m_save = new QPushButton(u"حفظ المصروف"_s, m_saveStack);
    m_save->setObjectName(u"expenseFormSave"_s);
    m_save->setAutoDefault(false);
    m_save->setStyleSheet(u"QPushButton { background:#1976D2; color:white; padding:8px 20px; border:none;"
                          " border-radius:8px; font-weight:bold; }"_s);
    connect(m_save, &QPushButton::clicked, this, &ExpenseFormDialog::_submitExpense);
    // The page order matters: showSaving() picks page 0 for the button and page 1 for the spinner.
    m_saveStack->addWidget(m_save);
    auto *spinner = new LoadingSpinner(m_saveStack);
    m_saveStack->addWidget(spinner);
    // Held to the button's height, so the row does not jump when the spinner takes its place.
    m_saveStack->setFixedHeight(m_save->sizeHint().height());
    actions->addWidget(m_saveStack);
    outer->addLayout(actions);
}

// Offers the categories by walking the enum from rent to other, so a category declared outside
// that range does not appear here. Each item carries its enum value as data; its index in the box
// cannot stand in for that value, because the skipped category shifts the items after it.
QWidget *ExpenseFormDialog::_buildGeneralExpenseFields()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(fieldLabel(u"فئة المصروف"_s, box));
    m_category = new QComboBox(box);
    m_category->setObjectName(u"expenseCategory"_s);
    // Payments to suppliers are recorded by the purchasing screens, not here.
    for (int i = static_cast<int>(ExpenseCategory::rent); i <= static_cast<int>(ExpenseCategory::other); ++i) {
        const auto category = static_cast<ExpenseCategory>(i);
        if (category == ExpenseCategory::inventory)
            continue;
        m_category->addItem(expenseCategoryLabel(category), i);
    }
    // Runs before the signal is connected, so it does not write m_state.category. The state's
    // initial category has to match the item preselected here.
    m_category->setCurrentIndex(m_category->findData(static_cast<int>(ExpenseCategory::other)));
    connect(m_category, &QComboBox::currentIndexChanged, this,
            [this] { m_state.category = static_cast<ExpenseCategory>(m_category->currentData().toInt()); });
    column->addWidget(m_category);
    return box;
}

QWidget *ExpenseFormDialog::_buildDescriptionField()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(fieldLabel(kDescriptionField, box));
    m_description = new QLineEdit(box);
    m_description->setObjectName(u"expenseDescription"_s);
    column->addWidget(m_description);
    m_descriptionError = errorLabel(box);
    column->addWidget(m_descriptionError);
    return box;
}

// The amount stays as text in the line edit until save() converts it.
QWidget *ExpenseFormDialog::_buildAmountFields()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(fieldLabel(u"المبلغ (دينار عراقي)"_s, box));
    m_amount = new QLineEdit(box);
    m_amount->setObjectName(u"expenseAmount"_s);
    // Only guides input methods such as on-screen keyboards. Other text can still be typed or
    // pasted, so save() checks the content.
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(m_amount);
    m_amountError = errorLabel(box);
    column->addWidget(m_amountError);
    return box;
}

QWidget *ExpenseFormDialog::_buildDatePicker()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(box);
    icon->setPixmap(MaterialIcons::icon(u"calendar_today"_s, QColor(0x19, 0x76, 0xD2), 20).pixmap(20, 20));
    row->addWidget(icon);
    m_dateButton = new QPushButton(box);
    m_dateButton->setObjectName(u"expenseDate"_s);
    m_dateButton->setFlat(true);
    m_dateButton->setAutoDefault(false);
    // The kit's blue deep enough to read on the card (4.5:1).
    // No padding above and below: the line of text takes the button's whole height.
    m_dateButton->setStyleSheet(u"QPushButton { color:#1565C0; border:none; padding:0px 6px; text-align:right; }"_s);
    connect(m_dateButton, &QPushButton::clicked, this, &ExpenseFormDialog::_pickDate);
    row->addWidget(m_dateButton, 1);
    // The day is the Iraq day of the instant, not the machine's: a form opened at 22:30 UTC shows
    // the next day, since it is 01:30 there.
    const QDate day = ShopDateUtils::iraqDate(m_state.date.toDateTime());
    m_dateButton->setText(u"التاريخ: "_s + day.toString(u"yyyy/MM/dd"_s));
    return box;
}

QWidget *ExpenseFormDialog::_buildRecurringCheckbox()
{
    m_recurring = new QCheckBox(u"مصروف متكرر"_s, this);
    m_recurring->setObjectName(u"expenseRecurring"_s);
    connect(m_recurring, &QCheckBox::toggled, this, [this](bool on) { m_state.isRecurring = on; });
    return m_recurring;
}

// A stack of two pages: page 0 offers to add a picture, page 1 shows the chosen one with a button
// to remove it. showReceipt() switches between them by these indexes.
QWidget *ExpenseFormDialog::_buildReceiptPicker()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(fieldLabel(u"صورة الإيصال (اختياري)"_s, box));
    m_receiptStack = new QStackedWidget(box);
    m_addReceipt = new QPushButton(MaterialIcons::icon(u"camera_alt"_s, QColor(0x19, 0x76, 0xD2), 18),
                                   u"إضافة صورة الإيصال"_s, m_receiptStack);
    m_addReceipt->setObjectName(u"expenseAddReceipt"_s);
    m_addReceipt->setAutoDefault(false);
    m_addReceipt->setStyleSheet(u"QPushButton { border:1px solid #1565C0; color:#1565C0; background:transparent;"
                                " border-radius:8px; padding:8px; }"_s);
    connect(m_addReceipt, &QPushButton::clicked, this, &ExpenseFormDialog::_pickReceipt);
    m_receiptStack->addWidget(m_addReceipt);

    auto *picked = new QWidget(m_receiptStack);
    auto *pickedColumn = new QVBoxLayout(picked);
    pickedColumn->setContentsMargins(0, 0, 0, 0);
    m_preview = new QLabel(picked);
    m_preview->setObjectName(u"expenseReceiptPreview"_s);
    m_preview->setFixedHeight(120);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(u"background:#EEEEEE; border-radius:8px;"_s);
    pickedColumn->addWidget(m_preview);
    m_removeReceipt = new QPushButton(MaterialIcons::icon(u"delete"_s, QColor(0xC6, 0x28, 0x28), 18), u"حذف الصورة"_s,
                                      picked);
    m_removeReceipt->setObjectName(u"expenseRemoveReceipt"_s);
    m_removeReceipt->setFlat(true);
    m_removeReceipt->setAutoDefault(false);
    m_removeReceipt->setStyleSheet(u"QPushButton { color:#C62828; border:none; }"_s);
    connect(m_removeReceipt, &QPushButton::clicked, this, &ExpenseFormDialog::removeReceipt);
    // Leading follows the layout direction, so in this right-to-left form the button sits on the
    // right.
    pickedColumn->addWidget(m_removeReceipt, 0, Qt::AlignLeading);
    m_receiptStack->addWidget(picked);
    column->addWidget(m_receiptStack);
    return box;
}

// isVisibleTo() tells whether the label would show if the dialog were shown, so the error can be
// read even while the dialog itself is hidden. isVisible() would then be false. The two accessors
// below work the same way.
QString ExpenseFormDialog::descriptionError() const
{
    return m_descriptionError->isVisibleTo(this) ? m_descriptionError->text() : QString();
}

QString ExpenseFormDialog::amountError() const
{
    return m_amountError->isVisibleTo(this) ? m_amountError->text() : QString();
}

QString ExpenseFormDialog::formError() const
{
    return m_formError->isVisibleTo(this) ? m_formError->text() : QString();
}

// An empty result means the text is accepted; save() goes on only when this and validateAmount()
// both return none.
std::optional<QString> ExpenseFormDialog::validateDescription(const QString &text)
{
    return InputValidationService::validateText(text, kDescriptionField).errorMessage;
}

std::optional<QString> ExpenseFormDialog::validateAmount(const QString &text)
{
    return InputValidationService::validatePrice(text).errorMessage;
}

// Loads the picture at `path` and makes it the form's receipt. If it is refused, the reason
// appears as the form error and a receipt chosen earlier stays in place.
bool ExpenseFormDialog::setReceiptFile(const QString &path)
{
    QString error;
    std::optional<ExpenseReceipt> receipt = ExpenseReceipt::fromFile(path, &error);
    if (!receipt) {
        qCInfo(lcExpenseForm) << "receipt picture refused";
        setFormError(error);
        return false;
    }
    m_state.receipt = std::move(receipt);
    // The stored address belongs to the previous picture. Were it kept, the next save would skip
    // the upload and attach the old one.
    m_state.uploadedReceiptUrl.reset();
    setFormError(QString());
    showReceipt();
    return true;
}

// Also the way on after a failed upload: without a receipt, the next save records the expense with
// no attachment.
void ExpenseFormDialog::removeReceipt()
{
    m_state.receipt.reset();
    m_state.uploadedReceiptUrl.reset();
    setFormError(QString());
    showReceipt();
}

void ExpenseFormDialog::showReceipt()
{
    if (!m_state.receipt) {
        m_preview->clear();
        m_receiptStack->setCurrentIndex(0);
        return;
    }
    const QPixmap picture = QPixmap::fromImage(m_state.receipt->preview);
    // Scaled to fit 400 by 120 with its proportions kept: a picture of 1600 by 1200 becomes 160 by
    // 120, and one of 2000 by 300 becomes 400 by 60. Smaller pictures are enlarged by the same
    // rule.
    m_preview->setPixmap(picture.scaled(QSize(400, 120), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_receiptStack->setCurrentIndex(1);
}

// An invalid day changes nothing. A valid one, today included, replaces the moment the form opened
// with the start of that day in Iraq.
void ExpenseFormDialog::setPickedDate(QDate day)
{
    if (!day.isValid())
        return;
    m_state.date = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(day));
    m_dateButton->setText(u"التاريخ: "_s + day.toString(u"yyyy/MM/dd"_s));
}

// Opens the calendar without blocking: open() returns at once and the chosen day comes back
// through the accepted signal. The picker deletes itself on closing.
void ExpenseFormDialog::_pickDate()
{
    auto *picker = new KitDialog(this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setObjectName(u"expenseDatePicker"_s);
    picker->setWindowTitle(u"اختر التاريخ"_s);
    picker->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(picker);
    auto *calendar = new QCalendarWidget(picker);
    calendar->setLocale(QLocale(QLocale::Arabic, QLocale::Iraq));
    calendar->setFirstDayOfWeek(Qt::Saturday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The last day on offer is today in Iraq, whatever the machine's zone says, so no later day
    // can be picked.
    calendar->setDateRange(QDate(2020, 1, 1), ShopDateUtils::iraqDate(m_clock->now().toDateTime()));
    calendar->setSelectedDate(ShopDateUtils::iraqDate(m_state.date.toDateTime()));
    column->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, picker);
    buttons->button(QDialogButtonBox::Ok)->setText(u"تم"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"ارجع"_s);
    connect(buttons, &QDialogButtonBox::accepted, picker, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, picker, &QDialog::reject);
    column->addWidget(buttons);
    // Tied to accepted only, so leaving the picker by its cancel button keeps the date as it was.
    connect(picker, &QDialog::accepted, this, [this, calendar] { setPickedDate(calendar->selectedDate()); });
    picker->open();
}

void ExpenseFormDialog::_pickReceipt()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The endings are listed in both cases because some platforms match name filters
    // case-sensitively. The filter only narrows the list; setReceiptFile() can still refuse the
    // chosen file.
    auto *files = new QFileDialog(this, u"إضافة صورة الإيصال"_s, pictures,
                                  u"الصور (*.jpg *.jpeg *.png *.webp *.JPG *.JPEG *.PNG *.WEBP)"_s);
    files->setAttribute(Qt::WA_DeleteOnClose);
    files->setFileMode(QFileDialog::ExistingFile);
    connect(files, &QFileDialog::fileSelected, this, [this](const QString &path) { setReceiptFile(path); });
    files->open();
}

// An empty text hides the label, so its coloured box does not stand there blank.
void ExpenseFormDialog::setFormError(const QString &text)
{
    m_formError->setText(text);
    m_formError->setVisible(!text.isEmpty());
}

// Keeps the flag and the visible page in step. Once save() has turned saving on, each way out that
// leaves the dialog open has to turn it off again, or the spinner stays and _submitExpense()
// ignores further presses.
void ExpenseFormDialog::showSaving(bool saving)
{
    m_state.saving = saving;
    m_saveStack->setCurrentIndex(saving ? 1 : 0);
}

void ExpenseFormDialog::notify(const QString &message)
{
    // On the screen beneath, so the message outlives the dialog.
    showSnackBar(parentWidget() ? parentWidget() : this, message, ToastKind::info, std::chrono::seconds(4));
}

void ExpenseFormDialog::_submitExpense()
{
    // A second press while the first save runs records nothing twice.
    if (m_state.saving)
        return;
    // save() runs at once up to its first suspension and sets the saving flag on that stretch, so
    // a later press already finds it set.
    startDetached(save(this), u"expense form save"_s);
}

// Gives the address of the stored receipt, or none when no picture was chosen. An address left
// from an earlier attempt is returned as it is, without sending the picture again. Errors reach
// save() as exceptions.
QCoro::Task<std::optional<QString>> ExpenseFormDialog::_uploadReceipt(QString shopId)
{
    if (!m_state.receipt)
        co_return std::nullopt;
    if (m_state.uploadedReceiptUrl)
        co_return m_state.uploadedReceiptUrl;
    const QString path = m_state.receipt->objectPath(shopId, m_clock->now().toMillis());
    // A shop id that would steer the path elsewhere is refused here, before any byte is sent.
    CloudFileStore::checkObjectPath(path);
    // Copied into the coroutine, so the data outlasts a receipt that is removed or replaced while
    // the upload runs.
    const QByteArray bytes = m_state.receipt->bytes;
    const QString type = m_state.receipt->contentType;
    co_await m_fileStore.putData(path, bytes, type);
    const QUrl url = co_await m_fileStore.downloadUrl(path);
    std::optional<QString> address = url.toString();
    co_return address;
}

// Static, with a QPointer, since the dialog may be destroyed during an await. submitFinished is
// sent only once the upload or the recording has failed, or the expense is recorded; input turned
// down before that ends without the signal.
QCoro::Task<void> ExpenseFormDialog::save(QPointer<ExpenseFormDialog> self)
{
    // Both fields are checked before either can end the save, so the user sees both errors at
    // once.
    const std::optional<QString> descriptionError = validateDescription(self->m_description->text());
    const std::optional<QString> amountError = validateAmount(self->m_amount->text());
    showError(self->m_descriptionError, descriptionError);
    showError(self->m_amountError, amountError);
    if (descriptionError || amountError)
        co_return;
    self->showSaving(true);
    self->setFormError(QString());
    bool ok = false;
    const double amount = self->m_amount->text().trimmed().toDouble(&ok);
    if (!ok || !(amount > 0)) {
        self->notify(kAmountNotPositive);
        self->showSaving(false);
        co_return;
    }

    std::optional<QString> receiptUrl;
    try {
        receiptUrl = co_await self->_uploadReceipt(self->m_shopId);
    } catch (const std::exception &e) {
        // The technical reason goes to the log; the user sees a fixed text.
        qCWarning(lcExpenseForm) << "receipt upload failed:" << e.what();
        if (!self)
            co_return;
        // Nothing is recorded without the picture the user picked: they retry or remove it.
        self->setFormError(kUploadFailed);
        self->showSaving(false);
        Q_EMIT self->submitFinished(false);
        co_return;
    }
    if (!self)
        co_return;
    // Kept for a retry: if recording fails below, the next press finds this address and skips the
    // upload.
    self->m_state.uploadedReceiptUrl = receiptUrl;

    ExpenseRecordingOptions options;
    options.amountInPrimaryCurrency = amount;
    options.attachmentUrl = receiptUrl;
    // Either the moment the form opened or, after a pick, the start of the picked day in Iraq.
    options.date = self->m_state.date;
    options.isRecurring = self->m_state.isRecurring;
    // The coroutine holds its own shared pointer, so the service lives through the await even if
    // the container lets go of it.
    std::shared_ptr<ExpenseService> service = self->m_container.read(expenseServiceProvider);
    try {
        // The description exactly as typed: spaces around it are the user's.
        co_await service->recordExpense(self->m_state.category, self->m_description->text(), self->m_shopId, amount,
                                        options);
    } catch (const std::exception &e) {
        qCWarning(lcExpenseForm) << "expense not recorded:" << e.what();
        if (!self)
            co_return;
        self->notify(kFailure);
        // The form stays open with its values and the uploaded address, so pressing save again
        // repeats only the recording.
        self->showSaving(false);
        Q_EMIT self->submitFinished(false);
        co_return;
    }
    if (!self)
        co_return;
    Q_EMIT self->submitFinished(true);
    self->notify(kSaved);
    // Comes last because it closes the dialog. Saving is left on, so a further press cannot record
    // the expense a second time.
    self->accept();
}

} // namespace norvale
