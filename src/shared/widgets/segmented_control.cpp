/*
 * Keeps one choice among checkable buttons and tells listeners when it moves. Clicks, arrow keys
 * and calls from code all end in choose(), which checks the button, stores the index and emits the
 * signal. A segment's index is at once its button group id, its place in the value list and its
 * place in the row, so the three must stay in step. Corner marks are worked out again when a
 * segment is added, the choice moves or the reading direction changes.
 */
#include "shared/widgets/segmented_control.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale {

SegmentedControl::SegmentedControl(QWidget *parent)
    : QWidget(parent),
      m_layout(new QHBoxLayout(this)),
      m_group(new QButtonGroup(this))
{
    setProperty("kitRole", u"segmented"_s);
    setFocusPolicy(Qt::StrongFocus);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_group->setExclusive(true);
    // idClicked comes from a click and not from setChecked(), so choose() can check a button
    // without being called again.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::choose);
}

int SegmentedControl::addSegment(const QString &label, const QVariant &value)
{
    auto *button = new QToolButton(this);
    button->setText(label);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setProperty("kitRole", u"segment"_s);
    const int index = static_cast<int>(m_values.size());
    m_values.append(value);
    m_group->addButton(button, index);
    m_layout->addWidget(button);
    // The first segment is chosen quietly: no currentIndexChanged is emitted for it.
    if (m_current < 0) {
        m_current = 0;
        button->setChecked(true);
    }
    // Every segment is redone, as the one that was last has just lost its outer edge.
    restyle();
    return index;
}

int SegmentedControl::count() const
{
    return static_cast<int>(m_values.size());
}

QAbstractButton *SegmentedControl::segment(int index) const
{
    return m_group->button(index);
}

QVariant SegmentedControl::valueAt(int index) const
{
    return index >= 0 && index < count() ? m_values.at(index) : QVariant();
}

void SegmentedControl::setCurrentIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    choose(index);
}

bool SegmentedControl::setCurrentValue(const QVariant &value)
{
    const auto at = m_values.indexOf(value);
    if (at < 0)
        return false;
    setCurrentIndex(static_cast<int>(at));
    return true;
}

void SegmentedControl::choose(int index)
{
    if (QAbstractButton *button = segment(index))
        button->setChecked(true);
    if (index == m_current)
        return;
    m_current = index;
    restyle();
    Q_EMIT currentIndexChanged(index);
}

void SegmentedControl::keyPressEvent(QKeyEvent *event)
{
    // The arrow that points the way the segments read moves to the next one.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    if (event->key() == Qt::Key_Left)
        step = rtl ? 1 : -1;
    else if (event->key() == Qt::Key_Right)
        step = rtl ? -1 : 1;
    if (step == 0 || count() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // At either end the clamp gives the current index again, so the arrow is taken but nothing is
    // emitted.
    setCurrentIndex(std::clamp(m_current + step, 0, count() - 1));
}

void SegmentedControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        restyle();
}

void SegmentedControl::restyle()
{
    // The outer corners are rounded and the joins square. Style sheet corners are physical, so
    // the edge is told as left or right after the reading direction.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < count(); ++i) {
        QAbstractButton *button = segment(i);
        const bool leading = i == 0;
        const bool trailing = i == count() - 1;
        // Of three segments read right to left, index 0 gets "right", 1 "none" and 2 "left"; a
        // lone segment gets "both".
        const bool left = rtl ? trailing : leading;
        const bool right = rtl ? leading : trailing;
        const QString edge = left && right ? u"both"_s : left ? u"left"_s : right ? u"right"_s : u"none"_s;
        button->setProperty("segmentEdge", edge);
        // A style sheet rule that selects on a property isn't matched again when the property
        // changes, so the style is taken off and put back.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}

} // namespace norvale
