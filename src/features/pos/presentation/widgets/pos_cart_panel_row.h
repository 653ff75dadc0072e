#pragma once

#include "features/pos/domain/cart_item.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QToolButton;

namespace norvale {

class ElidedLabel;

// One line of the cart panel: the quantity column ("+", the quantity, "−" or delete), the name
// column (name, the first three bundle components, the price row with its "خصم" chip, the applied
// discount) and the amount column. It only shows the line and tells what was pressed; the panel
// decides what the press does. setLine relabels only what changed.
class PosCartPanelRow final : public QFrame {
    Q_OBJECT
public:
    // "cart_item_" + product id + "_" + variant id (empty without a variant).
    static QString key(const CartItem &item);
    // The first three components, "name ×quantity" joined by "، "; empty unless the line is a
    // bundle with components.
    static QString componentsText(const CartItem &item);
    // True when the two lines look the same in a row, so an unchanged line is not relabelled.
    static bool showsSame(const CartItem &a, const CartItem &b);

    PosCartPanelRow(const CartItem &item, double rate, bool shopRate, bool dark, QWidget *parent = nullptr);

    void setLine(const CartItem &item, double rate, bool shopRate);
    // Takes a line that shows the same (showsSame) without relabelling.
    void keepLine(const CartItem &item) { m_item = item; }
    void setDark(bool dark);
    const CartItem &line() const { return m_item; }

    // "−" removes (asks first) at a quantity of 1 or less.
    bool minusRemoves() const { return m_item.quantity <= 1; }

    QToolButton *plusButton() const { return m_plus; }
    QToolButton *minusButton() const { return m_minus; }
    QPushButton *quantityButton() const { return m_quantity; }
    QPushButton *discountChip() const { return m_chip; }
    QString nameText() const;
    QString componentsLabelText() const;
    QString priceText() const;
    QString discountedPriceText() const;
    QString dollarPriceText() const;
    QString appliedDiscountText() const;
    QString grossText() const;
    QString totalText() const;
    bool showsRateMark() const;
    // How many times the row was relabelled, for the panel's in-place updates.
    int relabelCount() const { return m_relabels; }

Q_SIGNALS:
    void plusClicked();
    void minusClicked();
    void quantityClicked();
    void discountClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void relabel(double rate, bool shopRate);
    void applyColours();
    void fitQuantity();

    CartItem m_item;
    bool m_dark;
    bool m_discounted = false;
    bool m_styled = false;
    bool m_styledDiscounted = false;
    bool m_styledRemoves = false;
    int m_relabels = 0;
    QToolButton *m_plus;
    QPushButton *m_quantity;
    QToolButton *m_minus;
    ElidedLabel *m_name;
    QLabel *m_components;
    QLabel *m_price;
    QLabel *m_discountedPrice;
    QLabel *m_dollarPrice;
    QLabel *m_rateMark;
    QPushButton *m_chip;
    QLabel *m_applied;
    QLabel *m_gross;
    QLabel *m_total;
    QLabel *m_caption;
};

} // namespace norvale
