#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QAbstractButton;

namespace norvale {

class Clock;
class FrameTicker;

// A circular spinner: an arc that turns once a second while the spinner is shown.
class LoadingSpinner : public QWidget {
    Q_OBJECT
public:
    explicit LoadingSpinner(QWidget *parent = nullptr);

    // An icon button's busy look: while busy it is disabled and its icon gives way to a small
    // spinner in its middle; once done it takes `idleIcon` back and is enabled again. The spinner
    // is made on the first busy call and kept for later ones.
    static void showOnButton(QAbstractButton &button, bool busy, const QIcon &idleIcon,
                             const QColor &color = Qt::white);
    static constexpr int kButtonDiameter = 20;

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setStrokeWidth(double width);
    void setDiameter(int diameter);
    void setClock(Clock *clock);
    // The arc's start angle in degrees for the current frame.
    double angle() const;

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    double m_stroke = 3;
    int m_diameter = 32;
    FrameTicker *m_ticker;
};

} // namespace norvale
