#pragma once

#include "features/pos/presentation/widgets/pos_palette.h"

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
    // The shop's dinar text, as every other amount of the application: "11,500 د.ع".
    static QString totalText(double totalIqd);

    QString badge() const;
    QString linesText() const;
    QString total() const;
    QPushButton *payButton() const { return m_pay; }
    bool isBadgeShown() const;
    // The selling screen's palette flag.
    void setDark(bool dark);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void follow();
    void applyPalette();

    QPointer<CartNotifier> m_cart;
    std::function<void()> m_onOpenCart;
    QLabel *m_icon;
    QLabel *m_badge;
    QLabel *m_lines;
    QLabel *m_total;
    QLabel *m_arrow;
    QPushButton *m_pay;
    PosPalette m_palette;
};

} // namespace norvale
