#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QStackedWidget>

#include <functional>

class QPropertyAnimation;

namespace norvale {

// Pages side by side: only its owner's buttons move between them (no swiping), and each move
// slides the new page in over the given time. The page index changes at once; the slide is only
// what the eye sees.
class SlidingPageStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit SlidingPageStack(QWidget *parent = nullptr);

    // Shows page `index`, sliding in from the side it lies on; `done` runs once the slide ends.
    void animateToPage(int index, int durationMs, QEasingCurve curve = QEasingCurve::InOutCubic,
                       std::function<void()> done = {});

    // The last slide's length and curve.
    int lastDurationMs() const { return m_lastDuration; }
    QEasingCurve::Type lastCurve() const { return m_lastCurve; }
    bool isAnimating() const;

private:
    QPointer<QPropertyAnimation> m_animation;
    int m_lastDuration = 0;
    QEasingCurve::Type m_lastCurve = QEasingCurve::Linear;
};

} // namespace norvale
