#pragma once

#include "features/purchase_orders/domain/purchase_order.h"
#include "features/suppliers/domain/supplier.h"
#include "shared/widgets/kit_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace norvale {

// Paying one purchase order: the amount (the amount due written in advance), the method and
// notes. "تأكيد الدفع" closes it only for an amount above 0 that the order still owes; the drawer
// pays cash alone, so cash is the one method offered.
class SupplierOrderPaymentDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kInvalid = QStringLiteral("اكتب مبلغ صحيح");
    static inline const QString kCash = QStringLiteral("نقداً");

    SupplierOrderPaymentDialog(const PurchaseOrder &order, double amountDue, QWidget *parent = nullptr);

    QLineEdit *amountField() const { return m_amount; }
    QComboBox *methodBox() const { return m_method; }
    QPlainTextEdit *notesField() const { return m_notes; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *errorLabel() const { return m_error; }
    QString errorText() const;

    void confirm();

Q_SIGNALS:
    void confirmed(const QString &method, const QString &notes, double amount);

private:
    double m_due;
    QLineEdit *m_amount;
    QComboBox *m_method;
    QPlainTextEdit *m_notes;
    QLabel *m_error;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
};

// A payment to the supplier on account from its records page: amount, method and notes.
class SupplierPaymentDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kBlank = QStringLiteral("اكتب مبلغ الدفعة");
    static inline const QString kInvalid = QStringLiteral("اكتب مبلغ صحيح");

    SupplierPaymentDialog(const Supplier &supplier, QWidget *parent = nullptr);

    QLineEdit *amountField() const { return m_amount; }
    QComboBox *methodBox() const { return m_method; }
    QPlainTextEdit *notesField() const { return m_notes; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QString errorText() const;

    void confirm();

Q_SIGNALS:
    void confirmed(const QString &notes, double amount);

private:
    QLineEdit *m_amount;
    QComboBox *m_method;
    QPlainTextEdit *m_notes;
    QLabel *m_error;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
};

} // namespace norvale
