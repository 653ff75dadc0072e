#pragma once

#include "features/products/domain/composite_product.h"

#include <QFrame>
#include <QString>

#include <functional>

class QTimer;

namespace norvale {

// One bundle of the bundle grid: a tap adds it, a long press opens its details, and resting the
// pointer on it lists its components.
class PosCompositeCard final : public QFrame {
    Q_OBJECT
public:
    static constexpr int kTooltipDelayMs = 300;
    static constexpr int kLongPressMs = 500;

    PosCompositeCard(CompositeProduct composite, double priceIqd, std::function<void()> onQuickAdd,
                     std::function<void()> onShowDetails, QWidget *parent = nullptr);

    const CompositeProduct &composite() const { return m_composite; }
    // "5 منتجات: شاي، سكر، رز…"; empty without components.
    QString componentSummary() const;
    // One line per component: "شاي × 2".
    QString componentNames() const;
    // "المكونات:", a line break and componentNames().
    QString tooltipText() const;
    QString priceText() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    CompositeProduct m_composite;
    double m_price;
    std::function<void()> m_onQuickAdd;
    std::function<void()> m_onShowDetails;
    QTimer *m_longPress;
    QTimer *m_hover;
    bool m_longPressed = false;
};

} // namespace norvale
