#pragma once

#include "features/clients/domain/client.h"

#include <QCoroTask>
#include "shared/widgets/kit_dialog.h"

#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace norvale {

class ClientWatch;
class ProviderContainer;

// What the management screen's and the hub's payment dialogs do differently; the rest is one dialog.
struct QuickPaymentOptions {
    // Follow the live client (clientProvider) for the debt panel and the cap, falling back to the
    // client handed over; otherwise the client as handed over, fixed.
    bool liveDebt = false;
    QString symbol;
    QString submitLabel;
    QString successPrefix;
    QString failureText;

    static QuickPaymentOptions management();
    static QuickPaymentOptions hub();
};

// Takes a cash payment in dinars against a client's debt, inside the drawer-session prompt. The
// amount is checked against the debt cap on submit; while a payment runs the dialog does nothing
// else: a second submit, "ارجع" and Escape are ignored.
class QuickClientPaymentDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kEmptyAmount = QStringLiteral("اكتب المبلغ اللي دفعه");
    static inline const QString kBadAmount = QStringLiteral("الرقم هذا ما يصلح");
    static inline const QString kAboveDebt = QStringLiteral("أكثر من الدين! الدين هو ");

    QuickClientPaymentDialog(Client client, QuickPaymentOptions options, ProviderContainer &container,
                             QWidget *parent);

    // Opens the dialog over `screen` (which shows its messages) and returns at once.
    static QuickClientPaymentDialog *openFor(QWidget *screen, Client client, QuickPaymentOptions options,
                                             ProviderContainer &container);

    // The amount's message, or nothing when `text` is a payment the cap allows: a number in the
    // usual decimal syntax (no thousands separators, Western digits only) above 0 and at most `cap`.
    static std::optional<QString> validateAmount(const QString &text, double cap);

    double debtCap() const;
    bool isProcessing() const { return m_processing; }

    QLineEdit *amountEdit() const { return m_amount; }
    QPlainTextEdit *notesEdit() const { return m_notes; }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *backButton() const { return m_back; }
    QLabel *debtLabel() const { return m_debt; }
    QLabel *amountError() const { return m_amountError; }
    QLabel *titleLabel() const { return m_title; }

    void reject() override;

private:
    QCoro::Task<void> submit();
    void refreshDebt();
    void setProcessing(bool processing);

    Client m_client;
    QuickPaymentOptions m_options;
    ProviderContainer &m_container;
    std::shared_ptr<ClientWatch> m_live;
    bool m_processing = false;
    QLabel *m_title;
    QWidget *m_debtPanel;
    QLabel *m_debt;
    QLineEdit *m_amount;
    QLabel *m_amountError;
    QPlainTextEdit *m_notes;
    QPushButton *m_back;
    QPushButton *m_submit;
};

} // namespace norvale
