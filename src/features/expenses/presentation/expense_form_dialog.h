#pragma once

#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "features/expenses/domain/expense_category.h"
#include "features/expenses/presentation/expense_receipt.h"

#include <QCoroTask>
#include <QDate>
#include "shared/widgets/kit_dialog.h"

#include <QPointer>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace norvale {

class Clock;
class CloudFileStore;
class LoadingSpinner;

// What the expense form holds between its openings: nothing. Each opening starts from this.
struct _ExpenseFormDialogState {
    ExpenseCategory category = ExpenseCategory::other;
    bool isRecurring = false;
    bool saving = false;
    // The moment the form opened; a picked day replaces it with that day's Iraq midnight.
    Timestamp date;
    std::optional<ExpenseReceipt> receipt;
    // The picked receipt's address once uploaded, so a retried save does not upload it again.
    std::optional<QString> uploadedReceiptUrl;
};

// The modal form in which one expense is recorded: category, description, amount in dinars, day,
// recurring mark and an optional receipt photo. The photo is uploaded before the expense is
// recorded; an upload that fails stops the save with the input kept, so a receipt is never lost
// without a word. The save does nothing while its first run is going.
class ExpenseFormDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إضافة مصروف جديد");
    static inline const QString kAmountNotPositive = QStringLiteral("⚠️ اكتب مبلغ صحيح");
    static inline const QString kSaved = QStringLiteral("✅ انتسجّل المصروف");
    static inline const QString kFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kUploadFailed = QStringLiteral("ما انرفعت صورة الإيصال — جرب مرة ثانية أو احذف الصورة");
    static inline const QString kDescriptionField = QStringLiteral("الوصف");

    ExpenseFormDialog(ProviderContainer &container, CloudFileStore &fileStore, QString shopId,
                      QWidget *parent = nullptr);

    const _ExpenseFormDialogState &state() const { return m_state; }
    QComboBox *categoryField() const { return m_category; }
    QLineEdit *descriptionField() const { return m_description; }
    QLineEdit *amountField() const { return m_amount; }
    QPushButton *dateButton() const { return m_dateButton; }
    QCheckBox *recurringBox() const { return m_recurring; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *addReceiptButton() const { return m_addReceipt; }
    QPushButton *removeReceiptButton() const { return m_removeReceipt; }
    // Under each field, empty while it is valid; the dialog's own error line.
    QString descriptionError() const;
    QString amountError() const;
    QString formError() const;

    // The checks the fields run when the user saves.
    static std::optional<QString> validateDescription(const QString &text);
    static std::optional<QString> validateAmount(const QString &text);

    // A picture file as the picker gives it: taken, or refused with "نوع الصورة غير مدعوم".
    bool setReceiptFile(const QString &path);
    void removeReceipt();
    // A day picked in the date picker: its Iraq midnight.
    void setPickedDate(QDate day);

    void _pickDate();
    void _pickReceipt();
    void _submitExpense();

Q_SIGNALS:
    // After every save that ran, recorded or not.
    void submitFinished(bool recorded);

private:
    QWidget *_buildGeneralExpenseFields();
    QWidget *_buildDescriptionField();
    QWidget *_buildAmountFields();
    QWidget *_buildDatePicker();
    QWidget *_buildRecurringCheckbox();
    QWidget *_buildReceiptPicker();
    static QCoro::Task<void> save(QPointer<ExpenseFormDialog> self);
    // The receipt's address, or nothing when no picture is picked; throws when the upload fails.
    QCoro::Task<std::optional<QString>> _uploadReceipt(QString shopId);
    void showReceipt();
    void showSaving(bool saving);
    void setFormError(const QString &text);
    void notify(const QString &message);

    ProviderContainer &m_container;
    CloudFileStore &m_fileStore;
    QString m_shopId;
    Clock *m_clock;
    _ExpenseFormDialogState m_state;
    QComboBox *m_category = nullptr;
    QLineEdit *m_description = nullptr;
    QLabel *m_descriptionError = nullptr;
    QLineEdit *m_amount = nullptr;
    QLabel *m_amountError = nullptr;
    QPushButton *m_dateButton = nullptr;
    QCheckBox *m_recurring = nullptr;
    QStackedWidget *m_receiptStack = nullptr;
    QPushButton *m_addReceipt = nullptr;
    QPushButton *m_removeReceipt = nullptr;
    QLabel *m_preview = nullptr;
    QLabel *m_formError = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_save = nullptr;
    QStackedWidget *m_saveStack = nullptr;
};

} // namespace norvale
