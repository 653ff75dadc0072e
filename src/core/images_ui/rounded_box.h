#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace norvale {

// The outline of a box with rounded corners; a plain rectangle for a radius of 0 or less. A radius
// larger than half the shorter side is taken as half of it.
QPainterPath roundedOutline(const QRectF &box, qreal radius);

// A filled box with rounded, antialiased corners and an optional 1-pixel border, on which its
// child widgets are laid out. Outside the corners it draws nothing, so what lies below shows.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    explicit RoundedBox(QColor fill, std::optional<QColor> border = std::nullopt, QWidget *parent = nullptr);

    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    std::optional<QColor> m_border;
    qreal m_radius = 0;
};

} // namespace norvale
