/*
 * Builds the two dialogs that collect a payment to a supplier, one for a single purchase order and
 * one on account. Neither records anything: confirm() checks the typed amount, shows an error line
 * and stays open when it refuses, or closes the dialog and emits confirmed() with the values for
 * the caller to act on. The order dialog also holds the amount due and refuses more than that,
 * while the account dialog has no upper limit. Both constructors lay out the same kind of form
 * with the small helpers at the top.
 */
#include "features/suppliers/presentation/supplier_payment_dialogs.h"

#include "features/suppliers/application/supplier_account_rules.h"
#include "features/suppliers/application/supplier_order_payment.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// The label starts hidden, and errorText() reads that as "no error", so it must stay hidden until
// showError() fills it.
QLabel *errorLine(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(u"paymentError"_s);
    label->setStyleSheet(u"QLabel { color: #B71C1C; }"_s);
    label->setWordWrap(true);
    label->hide();
    return label;
}

void showError(QLabel *label, const QString &text)
{
    label->setText(text);
    label->show();
}

QPushButton *button(const QString &text, const QString &name, const QString &style, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the amount
    // field could then click one of them.
    b->setAutoDefault(false);
    // An empty style leaves the button its inherited look, as the cancel buttons have it.
    if (!style.isEmpty())
        b->setStyleSheet(style);
    return b;
}

const QString kGreenButton =
    QStringLiteral("QPushButton { background: #2E7D32; color: white; border-radius: 8px; padding: 6px 16px; }");

} // namespace

// The amount due is used three times: shown in red, written into the amount field in advance, and
// kept in m_due as the limit confirm() checks against.
SupplierOrderPaymentDialog::SupplierOrderPaymentDialog(const PurchaseOrder &order, double amountDue, QWidget *parent)
    : KitDialog(u"دفع طلب الشراء"_s, parent), m_due(amountDue)
{
    setObjectName(u"SupplierOrderPaymentDialog"_s);
    setMinimumWidth(380);
    auto *layout = new QVBoxLayout(this);
    auto *number = new QLabel(order.orderNumber, this);
    number->setObjectName(u"paymentOrderNumber"_s);
    number->setStyleSheet(u"QLabel { background: #E3F2FD; color: #0D47A1; border-radius: 8px; padding: 3px 10px; }"_s);
    layout->addWidget(number, 0, Qt::AlignLeading);
    auto *due = new QLabel(u"المبلغ المستحق: "_s + supplierMoney(amountDue), this);
    due->setObjectName(u"paymentAmountDue"_s);
    due->setStyleSheet(u"QLabel { color: #B71C1C; font-weight: bold; }"_s);
    layout->addWidget(due);

    layout->addWidget(caption(u"مبلغ الدفعة (د.ع)"_s, this));
    m_amount = new QLineEdit(number_text::fixed(amountDue, 0), this);
    m_amount->setObjectName(u"paymentAmount"_s);
    m_amount->setPlaceholderText(u"أدخل مبلغ الدفعة"_s);
    // This is a hint for on-screen keyboards and input methods; it does not stop other text from
    // being typed or pasted, so confirm() still has to parse the field.
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(m_amount);

    layout->addWidget(caption(u"طريقة الدفع"_s, this));
    m_method = new QComboBox(this);
    m_method->setObjectName(u"paymentMethod"_s);
    // Only cash leaves the drawer: a transfer or a cheque would lower the drawer's expected cash
    // by money that never left it.
    m_method->addItem(kCash);
    layout->addWidget(m_method);

    layout->addWidget(caption(u"ملاحظات"_s, this));
    m_notes = new QPlainTextEdit(u"دفعة لطلب الشراء "_s + order.orderNumber, this);
    m_notes->setObjectName(u"paymentNotes"_s);
    m_notes->setPlaceholderText(u"ملاحظات إضافية (اختيارية)"_s);
    // Two lines of text plus 16 px for the frame and margins: with a line spacing of 17 px the
    // field is 50 px high.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 2 + 16);
    layout->addWidget(m_notes);

    m_error = errorLine(this);
    layout->addWidget(m_error);

    auto *actions = new QHBoxLayout;
    m_cancel = button(u"إلغاء"_s, u"paymentCancel"_s, QString(), this);
    m_confirm = button(u"تأكيد الدفع"_s, u"paymentConfirm"_s, kGreenButton, this);
    actions->addWidget(m_cancel);
    actions->addStretch();
    actions->addWidget(m_confirm);
    layout->addLayout(actions);
    // Cancelling goes straight to reject(), so confirmed() is not emitted.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &SupplierOrderPaymentDialog::confirm);
}

// isHidden() tells whether the label itself was hidden, whatever its window's state; isVisible()
// would also be false while the dialog is not on screen and would lose the message.
QString SupplierOrderPaymentDialog::errorText() const
{
    return !m_error->isHidden() ? m_error->text() : QString();
}

// A refused amount leaves the dialog open with what was typed. The limit allows 0.005 over the due
// for floating-point error: with 1000 due, 1000.004 passes and 1000.01 is refused.
void SupplierOrderPaymentDialog::confirm()
{
    const std::optional<double> amount = parsePaymentAmount(m_amount->text());
    if (!amount) {
        showError(m_error, kInvalid);
        return;
    }
    // The order can't be paid beyond what it still owes: the drawer and the supplier's debt would
    // take the whole amount while the order keeps only its due.
    if (*amount > m_due + 0.005) {
        showError(m_error, SupplierOrderPayment::kAboveDuePrefix + supplierMoney(m_due));
        return;
    }
    // The fields are read before accept(), so the signal's values don't depend on the widgets once
    // the dialog is closed.
    const QString method = m_method->currentText();
    const QString notes = m_notes->toPlainText();
    accept();
    Q_EMIT confirmed(method, notes, *amount);
}

// No amount due is given here, so the amount starts empty and confirm() has no upper limit to
// check.
SupplierPaymentDialog::SupplierPaymentDialog(const Supplier &supplier, QWidget *parent)
    : KitDialog(u"دفعة جديدة للمورد"_s, parent)
{
    setObjectName(u"SupplierPaymentDialog"_s);
    setMinimumWidth(380);
    auto *layout = new QVBoxLayout(this);
    auto *box = new QFrame(this);
    box->setObjectName(u"paymentSupplierBox"_s);
    // The id selector keeps the background on this frame; a plain QFrame rule would also match the
    // labels inside, since QLabel is a QFrame.
    box->setStyleSheet(u"QFrame#paymentSupplierBox { background: #FFF3E0; border-radius: 8px; }"_s);
    auto *boxLayout = new QHBoxLayout(box);
    auto *icon = new QLabel(box);
    icon->setPixmap(MaterialIcons::icon(u"business"_s, QColor(0xE65100), 20).pixmap(20, 20));
    boxLayout->addWidget(icon);
    auto *name = new QLabel(supplier.name, box);
    name->setObjectName(u"paymentSupplierName"_s);
    name->setStyleSheet(u"QLabel { color: #BF360C; font-weight: bold; }"_s);
    boxLayout->addWidget(name, 1);
    layout->addWidget(box);

    layout->addWidget(caption(u"مبلغ الدفعة (د.ع)"_s, this));
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(u"paymentAmount"_s);
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(m_amount);

    layout->addWidget(caption(u"طريقة الدفع"_s, this));
    // The choice is shown but not sent: confirmed() carries just the notes and the amount.
    m_method = new QComboBox(this);
    m_method->setObjectName(u"paymentMethod"_s);
    // The payment leaves the drawer: cash is the one method it can be.
    m_method->addItem(u"نقدي"_s, u"cash"_s);
    layout->addWidget(m_method);

    layout->addWidget(caption(u"ملاحظات (اختياري)"_s, this));
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(u"paymentNotes"_s);
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 3 + 16);
    layout->addWidget(m_notes);

    m_error = errorLine(this);
    layout->addWidget(m_error);

    auto *actions = new QHBoxLayout;
    m_cancel = button(u"إلغاء"_s, u"paymentCancel"_s, QString(), this);
    m_confirm = button(u"تسجيل الدفعة"_s, u"paymentConfirm"_s, kGreenButton, this);
    actions->addWidget(m_cancel);
    actions->addStretch();
    actions->addWidget(m_confirm);
    layout->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &SupplierPaymentDialog::confirm);
}

QString SupplierPaymentDialog::errorText() const
{
    return !m_error->isHidden() ? m_error->text() : QString();
}

void SupplierPaymentDialog::confirm()
{
    // Blank is tested before parsing to give its own message: a field of spaces shows kBlank,
    // while text that does not parse shows kInvalid.
    if (m_amount->text().trimmed().isEmpty()) {
        showError(m_error, kBlank);
        return;
    }
    const std::optional<double> amount = parsePaymentAmount(m_amount->text());
    if (!amount) {
        showError(m_error, kInvalid);
        return;
    }
    const QString notes = m_notes->toPlainText();
    // The dialog closes before the signal goes out, so a prompt the receiver opens does not appear
    // over a form still waiting. If the dialog is set to delete on close, Qt defers the deletion
    // to the event loop, so emitting afterwards still has a live object.
    accept();
    Q_EMIT confirmed(notes, *amount);
}

} // namespace norvale
