#pragma once

#include "features/clients/domain/client.h"

#include <QCoroTask>
#include "shared/widgets/kit_dialog.h"

#include <QList>
#include <QStringList>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace norvale {

// The terms a cashier chose for a sale on installments.
struct InstallmentConfig {
    double downPayment = 0;       // as typed; 0 for an empty field or one that is no number
    int numberOfInstallments = 3;
    int dayOfMonth = 1;
    double installmentAmount = 0; // (total - down payment) / installments, unrounded
    std::optional<QString> notes; // as typed, blanks kept; none when the field is empty

    friend bool operator==(const InstallmentConfig &, const InstallmentConfig &) = default;
};

// Sets up an installment plan at the checkout: the down payment paid now (with shortcuts of 10,
// 20, 30 and 50 % of the total), the number of monthly installments and their day, and notes,
// with a live summary of what is paid now, what remains as debt and what falls due each month.
// It writes nothing: it answers the terms, or none when the cashier backs out. Clicks outside
// it and Escape do not close it; only its close button, "ارجع" and the confirm button do.
class InstallmentCheckoutDialog final : public KitDialog {
    Q_OBJECT
public:
    static constexpr int kMaxInstallmentsOffered = 12;
    static constexpr int kMaxInstallments = 24;
    static constexpr int kMaxDayOfMonth = 28;
    static constexpr int kDefaultDownPaymentPercent = 20;
    static constexpr int kShortcutPercents[] = {10, 20, 30, 50};

    InstallmentCheckoutDialog(const Client &client, QStringList productNames, double totalAmount,
                              QWidget *parent = nullptr);

    // Opens the dialog over the context's window and answers once, when it closes. (A
    // static of the name hides QWidget::show on this class; the dialog opens with open().)
    static QCoro::Task<std::optional<InstallmentConfig>> show(QWidget *context, Client client,
                                                              QStringList productNames, double totalAmount);

    // Whether the terms may be confirmed: a down payment (blank is 0) that passes the price
    // check, is not negative and is below the total, and 1 to 24 installments.
    bool _isValid() const;
    // Closes with the terms when they are valid; does nothing otherwise.
    void _confirm();
    // The terms confirmed, none until then (and after "ارجع" or the close button).
    const std::optional<InstallmentConfig> &chosenConfig() const { return m_result; }

    QLineEdit *downPaymentField() const { return m_downPayment; }
    QComboBox *installmentsBox() const { return m_installments; }
    QComboBox *dayBox() const { return m_day; }
    QPlainTextEdit *notesField() const { return m_notes; }
    QPushButton *confirmButton() const { return m_confirmButton; }
    QPushButton *backButton() const { return m_back; }
    QToolButton *closeButton() const { return m_close; }
    const QList<QPushButton *> &percentChips() const { return m_chips; }
    // The four summary lines, top to bottom.
    QStringList summaryLines() const;
    QString totalText() const;
    // The product section, none for an empty product list.
    QWidget *productSection() const { return m_products; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    double _downPayment() const;
    double _remainingAmount() const;
    double _installmentAmount() const;
    int chosenInstallments() const;
    int chosenDay() const;
    void refresh();
    QWidget *buildHeader(const Client &client);
    QWidget *buildBody(const QStringList &productNames);
    QWidget *buildFooter();
    void applySize();

    double m_total;
    std::optional<InstallmentConfig> m_result;
    QLineEdit *m_downPayment = nullptr;
    QComboBox *m_installments = nullptr;
    QComboBox *m_day = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QPushButton *m_confirmButton = nullptr;
    QPushButton *m_back = nullptr;
    QToolButton *m_close = nullptr;
    QList<QPushButton *> m_chips;
    QList<QLabel *> m_summary;
    QLabel *m_totalValue = nullptr;
    QWidget *m_products = nullptr;
    int m_installmentCount = 3;
    int m_dayOfMonth = 1;
};

} // namespace norvale
