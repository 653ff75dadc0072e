/*
 * Filters the target widget's key events and turns a Backspace press that no editable field wants
 * into one pop of a navigator. Every early return leaves the key to its normal handling; the press
 * is consumed only once a page has been popped.
 */
#include "core/presentation/backspace_navigation_wrapper.h"

#include "core/routing/navigator.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace norvale {

BackspaceNavigationWrapper::BackspaceNavigationWrapper(QWidget *target, bool enabled)
    : QObject(target), m_target(target), m_enabled(enabled)
{
    if (target && enabled)
        target->installEventFilter(this);
}

bool BackspaceNavigationWrapper::isEditableTextField(const QWidget *w)
{
    // Focus can sit on a child inside a composite field, so the walk climbs the parents and the
    // nearest text-capable type decides. A read-only field answers false at once, without looking
    // further up.
    for (; w; w = w->parentWidget()) {
        if (auto *line = qobject_cast<const QLineEdit *>(w))
            return !line->isReadOnly();
        if (auto *text = qobject_cast<const QTextEdit *>(w))
            return !text->isReadOnly();
        if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
            return !plain->isReadOnly();
        if (auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
            return !spin->isReadOnly();
        if (auto *combo = qobject_cast<const QComboBox *>(w))
            return combo->isEditable();
    }
    return false;
}

bool BackspaceNavigationWrapper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_target || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Backspace || key->isAutoRepeat())
        return false;
    if (isEditableTextField(QApplication::focusWidget()))
        return false;
    if (!m_target->isVisible())
        return false;
    // The target may itself be the navigator; otherwise the one that encloses it is used.
    auto *navigator = qobject_cast<Navigator *>(m_target.data());
    if (!navigator)
        navigator = Navigator::enclosing(m_target);
    if (!navigator || !navigator->canPop())
        return false;
    navigator->pop();
    return true;
}

} // namespace norvale
