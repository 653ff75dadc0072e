#pragma once

#include <QFrame>

class QLabel;
class QPushButton;
class QWidget;

namespace norvale {

struct CartState;

// The cart panel's foot: the discount row (only with a discount), "المجموع" with the total of both
// currencies in dinars and its dollar value beneath, and the three rows of buttons, or a progress
// indicator in their place while a one-tap sale runs. The buttons only tell what was pressed.
class PosCartPanelSummary final : public QFrame {
    Q_OBJECT
public:
    explicit PosCartPanelSummary(bool dark, QWidget *parent = nullptr);

    void setCart(const CartState &state, double rate, bool shopRate);
    void setBusy(bool busy);
    void setDark(bool dark);

    bool showsDiscount() const;
    QString discountText() const;
    QString totalText() const;
    QString dollarTotalText() const;
    bool showsRateMark() const;
    bool showsButtons() const;
    QPushButton *cashButton() const { return m_cash; }
    QPushButton *debtButton() const { return m_debt; }
    QPushButton *installmentButton() const { return m_installment; }
    QPushButton *discountButton() const { return m_discount; }
    QPushButton *checkoutButton() const { return m_checkout; }

Q_SIGNALS:
    void cashSaleRequested();
    void debtSaleRequested();
    void installmentSaleRequested();
    void cartDiscountRequested();
    void checkoutRequested();

private:
    void applyColours();

    bool m_dark;
    QWidget *m_discountRow;
    QLabel *m_discountValue;
    QLabel *m_total;
    QLabel *m_dollarTotal;
    QLabel *m_rateMark;
    QWidget *m_buttons;
    QWidget *m_progress;
    QPushButton *m_cash;
    QPushButton *m_debt;
    QPushButton *m_installment;
    QPushButton *m_discount;
    QPushButton *m_checkout;
};

} // namespace norvale
