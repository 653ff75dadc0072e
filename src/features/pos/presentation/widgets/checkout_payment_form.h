#pragma once

#include "features/clients/domain/client.h"

#include <QFrame>
#include <QString>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvale {

class CartNotifier;
class CheckoutAmountRow;
class TextController;
class CurrentShopSource;
class FeatureGate;

// The checkout's payment block: the method buttons, the installment button, the amount fields,
// the split's remaining row, the discount box, the old-debt box and the card or transfer field.
// It decides nothing: the checkout owns the method, the total and the field texts, hands them in
// through setInputs and the controllers, and hears every action through the signals. A tapped
// method shows as chosen only once the checkout hands it back.
class CheckoutPaymentForm final : public QFrame {
    Q_OBJECT
public:
    // The field texts, owned by the checkout; all must outlive the form.
    struct Controllers {
        TextController *amount = nullptr;
        TextController *cardNumber = nullptr;
        TextController *reference = nullptr;
        TextController *cashAmount = nullptr;
        TextController *cardAmount = nullptr;
    };
    // What the checkout hands in at each of its rebuilds.
    struct Inputs {
        std::optional<Client> client;
        double totalAmount = 0;  // the checkout's total in dinars
        QString paymentMethod = QStringLiteral("cash");
        // The cashier chose to pay the client's old debt with this sale.
        bool payOldDebt = false;
    };
    static inline const QString kPayOldDebtLabel = QStringLiteral("سداد الدين السابق مع هذه الفاتورة");
    static inline const QString kOldDebtPartLabel = QStringLiteral("يُسدَّد من الدين السابق:");

    static inline const QStringList kMethods = {QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("qr"),
                                                QStringLiteral("split")};

    // The cart is watched for the discount box; the shop for the installment and debt gates.
    CheckoutPaymentForm(std::shared_ptr<CartNotifier> cart, CurrentShopSource *shop, Controllers controllers,
                        QWidget *parent = nullptr);
    ~CheckoutPaymentForm() override;

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }

    // ---- what a test or the checkout reads ----
    QPushButton *methodButton(const QString &method) const;
    bool methodShownChosen(const QString &method) const;
    QPushButton *installmentButton() const { return m_installment; }
    FeatureGate *installmentGate() const { return m_installmentGate; }
    QLineEdit *amountField() const { return m_amountField; }
    QLineEdit *cashField() const { return m_cashField; }
    QLineEdit *cardField() const { return m_cardField; }
    QLineEdit *cardNumberField() const { return m_cardNumberField; }
    QLineEdit *referenceField() const { return m_referenceField; }
    // Empty unless the split is chosen.
    QString remainingText() const;
    bool showsDiscountBox() const;
    // The discount box's rows, label then amount, top to bottom; empty while it is hidden.
    QList<QPair<QString, QString>> discountRows() const;
    // True when the debt box is shown: a client in debt in a shop with debts and credit.
    bool showsDebtBox() const;
    // The debt box's rows, label then amount; empty while it is not shown.
    QList<QPair<QString, QString>> debtRows() const;
    // The cashier's switch to pay the old debt with the sale, in the debt box.
    QCheckBox *payOldDebtBox() const { return m_payOldDebt; }

Q_SIGNALS:
    // A method button was tapped; the method stays as it was until the checkout hands it back.
    void paymentMethodChanged(const QString &method);
    // The paid amount or a split part was edited; the checkout rebuilds from the texts.
    void amountChanged();
    // Enter in the paid-amount field.
    void submitted();
    void installmentSaleRequested();
    // The old-debt switch was flipped; it shows flipped only once the checkout hands it back.
    void payOldDebtToggled(bool on);

private:
    QPushButton *_buildPaymentMethodButton(const QString &method, const QString &label);
    QLineEdit *_buildSplitField(TextController *controller, const QString &label);
    enum class Field { text, amount, largeAmount };
    // A captioned field bound to its controller, in a box of its own (the field's parent).
    QLineEdit *buildField(TextController *controller, const QString &label, const QString &objectName,
                          Field kind);
    void onSplitEdited();
    void refresh();
    void refreshDiscountBox();
    void refreshDebtBox();

    std::shared_ptr<CartNotifier> m_cart;
    Controllers m_controllers;
    Inputs m_inputs;
    QList<QPair<QString, QPushButton *>> m_methodButtons;
    QPushButton *m_installment = nullptr;
    FeatureGate *m_installmentGate = nullptr;
    QWidget *m_splitBox = nullptr;
    QLineEdit *m_cashField = nullptr;
    QLineEdit *m_cardField = nullptr;
    QLabel *m_remaining = nullptr;
    QWidget *m_amountBox = nullptr;
    QLineEdit *m_amountField = nullptr;
    QFrame *m_discountBox = nullptr;
    CheckoutAmountRow *m_subtotal = nullptr;
    CheckoutAmountRow *m_lineDiscounts = nullptr;
    CheckoutAmountRow *m_cartDiscount = nullptr;
    CheckoutAmountRow *m_due = nullptr;
    FeatureGate *m_debtGate = nullptr;
    QFrame *m_debtBox = nullptr;
    CheckoutAmountRow *m_purchases = nullptr;
    CheckoutAmountRow *m_previousDebt = nullptr;
    CheckoutAmountRow *m_withDebt = nullptr;
    QCheckBox *m_payOldDebt = nullptr;
    CheckoutAmountRow *m_oldDebtPart = nullptr;
    QWidget *m_cardNumberBox = nullptr;
    QLineEdit *m_cardNumberField = nullptr;
    QWidget *m_referenceBox = nullptr;
    QLineEdit *m_referenceField = nullptr;
};

} // namespace norvale
