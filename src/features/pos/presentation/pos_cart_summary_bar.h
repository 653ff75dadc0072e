#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;

namespace norvale {

class CartNotifier;

// The narrow layout's cart bar: how many units and lines the cart holds and its dinar total; a
// tap opens the cart sheet. An empty cart reads "السلة فارغة" and opens nothing.
class PosCartSummaryBar final : public QFrame {
    Q_OBJECT
public:
    PosCartSummaryBar(CartNotifier &cart, std::function<void()> onOpenCart, QWidget *parent = nullptr);

    // The unit count in its plain real form: 3 units read "3.0", two and a half "2.5".
    static QString badgeText(double units);
    // "#,##0" in the Arabic locale's digits and grouping sign, followed by " د.ع".
    static QString totalText(double totalIqd);

    QString badge() const;
    QString linesText() const;
    QString total() const;
    QPushButton *payButton() const { return m_pay; }
    bool isBadgeShown() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void follow();

    QPointer<CartNotifier> m_cart;
    std::function<void()> m_onOpenCart;
    QLabel *m_icon;
    QLabel *m_badge;
    QLabel *m_lines;
    QLabel *m_total;
    QLabel *m_arrow;
    QPushButton *m_pay;
};

} // namespace norvale
