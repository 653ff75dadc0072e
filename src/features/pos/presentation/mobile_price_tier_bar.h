#pragma once

#include "features/pos/application/pos_selections.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QColor>
#include <QFrame>

#include <memory>

class QLabel;

namespace norvale {

// The narrow layout's price-tier chip: "السعر: " and the tier, tinted in its colour; a tap moves
// to the next tier.
class MobilePriceTierBar final : public QFrame {
    Q_OBJECT
public:
    explicit MobilePriceTierBar(std::shared_ptr<PosSelection<QString>> tier, QWidget *parent = nullptr);

    QString text() const;
    void cycle();
    // The selling screen's palette flag.
    void setDark(bool dark);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    std::shared_ptr<PosSelection<QString>> m_tier;
    QLabel *m_icon;
    QLabel *m_text;
    QLabel *m_swap;
    PosPalette m_palette;
    QColor m_tint;
};

} // namespace norvale
