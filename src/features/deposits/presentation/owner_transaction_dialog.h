#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include "shared/widgets/kit_dialog.h"

#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace norvale {

class CurrentShopSource;

// The entry dialog's state: the busy flag and the error text above the fields.
struct _OwnerTransactionDialogState {
    bool busy = false;
    std::optional<QString> error;
};

// The owner's deposit into the drawer or withdrawal from it, in dinars: an amount and an optional
// note. The submit does nothing while its first run is going, and the dialog can't be closed then.
class OwnerTransactionDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kAmountRequired = QStringLiteral("اكتب المبلغ");
    static inline const QString kAmountInvalid = QStringLiteral("اكتب مبلغ صحيح");
    static inline const QString kNoShop = QStringLiteral("No active shop selected");

    OwnerTransactionDialog(ProviderContainer &container, CurrentShopSource *shop, bool isDeposit,
                           QWidget *parent = nullptr);

    bool isDeposit() const { return m_isDeposit; }
    const _OwnerTransactionDialogState &state() const { return m_state; }
    QLineEdit *amountField() const { return m_amount; }
    QPlainTextEdit *noteField() const { return m_note; }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The amount field's message after a submit, empty while valid.
    QString amountError() const;
    // The red text above the fields, empty when none.
    QString errorText() const;

    // The amount field's check: a decimal number in Western digits (sign, point and exponent
    // allowed, spaces around ignored), finite and above 0.
    static std::optional<QString> validateAmount(const QString &text);

    void _handleSubmit();

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    void submitFinished(bool recorded);

private:
    static QCoro::Task<void> submit(QPointer<OwnerTransactionDialog> self);
    void setBusy(bool busy);
    void setError(const std::optional<QString> &error);

    ProviderContainer &m_container;
    QPointer<CurrentShopSource> m_shop;
    bool m_isDeposit;
    _OwnerTransactionDialogState m_state;
    QLabel *m_error = nullptr;
    QLineEdit *m_amount = nullptr;
    QLabel *m_amountError = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_submit = nullptr;
    QStackedWidget *m_submitStack = nullptr;
};

// Shows the dialog window-modal over `context` and answers true once a transaction was recorded,
// nothing when it was closed otherwise.
QCoro::Task<std::optional<bool>> showOwnerTransactionDialog(ProviderContainer &container, CurrentShopSource *shop,
                                                            QWidget *context, bool isDeposit);

} // namespace norvale
