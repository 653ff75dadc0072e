/*
 * Makes the target page current at once, then animates only that page's position from one side
 * edge to the origin.
 */
#include "features/shop_setup/presentation/sliding_page_stack.h"

#include <QPropertyAnimation>

namespace norvale {

SlidingPageStack::SlidingPageStack(QWidget *parent) : QStackedWidget(parent) {}

bool SlidingPageStack::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void SlidingPageStack::animateToPage(int index, int durationMs, QEasingCurve curve, std::function<void()> done)
{
    m_lastDuration = durationMs;
    m_lastCurve = curve.type();
    // Only one slide runs at a time. A slide stopped before its end does not emit finished, so its
    // done callback is dropped.
    if (m_animation)
        m_animation->stop();
    const int from = currentIndex();
    QWidget *page = widget(index);
    // With no page to slide, done runs before this call returns.
    if (!page || index == from) {
        setCurrentIndex(index);
        if (done)
            done();
        return;
    }
    setCurrentIndex(index);
    // A later page lies in the reading direction: to the left in right-to-left.
    const bool forward = index > from;
    // Moving from page 0 to 2 starts at +width in left-to-right and at -width in right-to-left;
    // moving back swaps the sides.
    const bool fromRight = forward == (layoutDirection() == Qt::LeftToRight);
    const QPoint start(fromRight ? width() : -width(), 0);
    auto *animation = new QPropertyAnimation(page, "pos", this);
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    animation->setStartValue(start);
    animation->setEndValue(QPoint(0, 0));
    connect(animation, &QPropertyAnimation::finished, this, [done = std::move(done)] {
        if (done)
            done();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace norvale
