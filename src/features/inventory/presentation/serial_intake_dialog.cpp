/*
 * Collects serial numbers typed or pasted as text and stores them as one batch for a product. Each
 * edit goes through onTextChanged, which cleans the text, parses it and updates the count and the
 * save button. Saving turns the parsed numbers into records and hands them to a detached
 * coroutine, which may outlive the dialog. On success it emits saved and closes the dialog; on
 * failure it shows the reason and lets the user try again. m_saving bars a second save while one
 * is running.
 */
#include "features/inventory/presentation/serial_intake_dialog.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "features/inventory/application/serial_tracking_rules.h"
#include "features/inventory/data/serial_number_repository.h"
#include "shared/utils/arabic_digit_input_formatter.h"
#include "shared/utils/character_filter.h"
#include "shared/widgets/app_toast.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSerialIntakeDialog, "norvale.inventory.serial_intake_dialog")

namespace norvale {

namespace {

// How long the error message of a failed save stays up.
constexpr std::chrono::seconds kNoticeFor{4};

} // namespace

SerialIntakeDialog::SerialIntakeDialog(QString productId, QString shopId, std::shared_ptr<SerialNumberRepository> serials,
                                       Clock *clock, QWidget *parent)
    : KitDialog(kTitle, parent), m_productId(std::move(productId)), m_shopId(std::move(shopId)),
      m_serials(std::move(serials)), m_clock(clock ? *clock : Clock::system())
{
    setObjectName(u"SerialIntakeDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(10);
    auto *hint = new QLabel(u"أدخل رقمًا واحدًا لكل سطر (أو افصل بفاصلة)."_s, this);
    hint->setWordWrap(true);
    column->addWidget(hint);

    m_input = new QPlainTextEdit(this);
    m_input->setObjectName(u"serial_intake_input"_s);
    // Serial numbers read left to right whatever the interface's direction.
    m_input->setLayoutDirection(Qt::LeftToRight);
    QTextOption leftToRight(Qt::AlignLeft);
    leftToRight.setTextDirection(Qt::LeftToRight);
    m_input->document()->setDefaultTextOption(leftToRight);
    m_input->setPlaceholderText(u"356789...\n356790..."_s);
    m_input->setTabChangesFocus(true);
    const int line = QFontMetrics(m_input->font()).lineSpacing();
    // Room for six lines plus 16 pixels: a line spacing of 20 gives a height of 136.
    m_input->setFixedHeight(line * 6 + 16);
    m_input->setMinimumWidth(380);
    column->addWidget(m_input);

    m_count = new QLabel(this);
    m_count->setObjectName(u"serialIntakeCount"_s);
    m_count->setStyleSheet(u"font-weight: bold;"_s);
    column->addWidget(m_count);
    m_error = new QLabel(this);
    m_error->setObjectName(u"serialIntakeError"_s);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(u"color: #C62828;"_s);
    m_error->hide();
    column->addWidget(m_error);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = new QPushButton(u"إلغاء"_s, this);
    m_save = new QPushButton(this);
    m_save->setObjectName(u"serial_intake_save"_s);
    m_save->setProperty("kitRole", u"primary"_s);
    // Push buttons in a QDialog are auto-default, which lets Return press one of them. Both are
    // switched off, so Return does not save or cancel from elsewhere in the dialog.
    m_save->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    column->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &SerialIntakeDialog::_save);
    connect(m_input, &QPlainTextEdit::textChanged, this, &SerialIntakeDialog::onTextChanged);
    // Sets the zero count and the disabled save button for the empty input. It has to run after
    // the labels and buttons exist, because it writes to them.
    onTextChanged();
}

// Normalizing comes first because the filter keeps only ASCII letters and digits, hyphens, line
// breaks, commas and spaces; a digit still in another script would be dropped.
QString SerialIntakeDialog::filtered(const QString &text)
{
    const CharacterFilter allowed(u"A-Za-z0-9\\-\\n, "_s);
    return allowed.filtered(ArabicDigitInputFormatter::normalize(text));
}

void SerialIntakeDialog::onTextChanged()
{
    // setPlainText below emits textChanged before it returns, which would enter this method again
    // halfway through the rewrite.
    if (m_filtering)
        return;
    const QString text = m_input->toPlainText();
    const QString kept = filtered(text);
    if (kept != text) {
        // Put the caret where it was, less the characters dropped before it.
        QTextCursor cursor = m_input->textCursor();
        // Filtering just the text before the caret gives its new place. In "12#4" with the caret
        // at 3, "12#" becomes "12", so the caret moves to 2.
        const int before = int(filtered(text.left(cursor.position())).size());
        m_filtering = true;
        m_input->setPlainText(kept);
        m_filtering = false;
        cursor = m_input->textCursor();
        cursor.setPosition(std::min(before, int(kept.size())));
        m_input->setTextCursor(cursor);
    }
    m_numbers = parseSerialInput(kept);
    const int count = int(m_numbers.size());
    m_count->setText(u"العدد: "_s + QString::number(count));
    m_save->setText(u"حفظ ("_s + QString::number(count) + u")"_s);
    // Typing stays possible during a save, so the running save has to be checked here too, or an
    // edit would enable the button again.
    m_save->setEnabled(count > 0 && !m_saving);
}

void SerialIntakeDialog::_save()
{
    const QStringList numbers = parseSerialInput(m_input->toPlainText());
    if (numbers.isEmpty() || m_saving || !m_serials)
        return;
    m_saving = true;
    m_save->setEnabled(false);
    m_error->hide();
    // The records are fixed before the coroutine starts, so edits made during the save do not
    // change the batch. One reading of the clock serves them all.
    const QList<SerialNumber> records = buildIntakeSerials(numbers, m_clock.now(), m_productId, m_shopId);
    // The lambda captures nothing: parameters are copied into the coroutine's frame, while
    // captures would be gone with the temporary lambda after the first suspension. The shared
    // pointer keeps the repository alive even if the dialog is closed.
    startDetached(
        [](QPointer<SerialIntakeDialog> self, std::shared_ptr<SerialNumberRepository> serials, QList<SerialNumber> batch,
           QString shopId) -> QCoro::Task<void> {
            QString failure;
            bool failed = false;
            // The exception is held as text instead of leaving the coroutine, so that the steps
            // below still clear m_saving and show the message.
            try {
                co_await serials->addSerialNumbersBatch(batch, shopId);
            } catch (const std::exception &e) {
                failed = true;
                failure = QString::fromUtf8(e.what());
                qCWarning(lcSerialIntakeDialog) << "the serial numbers were not stored:" << failure;
            }
            // Cancelled meanwhile: the numbers are stored, and nobody waits for the count.
            if (!self)
                co_return;
            // Must be cleared before onTextChanged runs in the failure branch, since that call
            // enables the save button only when no save is running.
            self->m_saving = false;
            if (failed) {
                // The refusal of numbers already in stock names them; anything else is the general
                // failure. Either way the typed text stays for another try.
                const QString shown =
                    failure.startsWith(SerialNumberRepository::kDuplicatesPrefix) ? failure : SerialIntakeDialog::kFailed;
                self->m_error->setText(shown);
                self->m_error->show();
                // Recounts from the text as it is now, which may have been edited during the save,
                // and enables the button if numbers remain.
                self->onTextChanged();
                showSnackBar(self, shown, ToastKind::error, kNoticeFor);
                co_return;
            }
            self->m_saved = int(batch.size());
            // Emitted before accept, so listeners get the count while the dialog is still open; it
            // may be set to delete itself on closing.
            Q_EMIT self->saved(int(batch.size()));
            self->accept();
        }(QPointer<SerialIntakeDialog>(this), m_serials, records, m_shopId),
        u"serial intake"_s);
}

} // namespace norvale
