/*
 * Keeps the form order in a list and the widgets in a map under the same names. The map holds
 * QPointers, so a destroyed field reads as null instead of dangling.
 */
#include "shared/widgets/form_focus_manager.h"

#include <QApplication>

#include <stdexcept>

namespace norvale {

FormFocusManager::FormFocusManager(QStringList names) : m_names(std::move(names))
{
    // Every name gets a null entry, which lets attach() and node() tell an unattached field from
    // an unknown name.
    for (const QString &name : std::as_const(m_names))
        m_nodes.emplace(name, QPointer<QWidget>());
}

void FormFocusManager::attach(const QString &name, QWidget *field)
{
    auto it = m_nodes.find(name);
    if (it == m_nodes.end())
        throw std::logic_error("FormFocusManager: no field named " + name.toStdString());
    it->second = field;
}

QWidget *FormFocusManager::node(const QString &name) const
{
    const auto it = m_nodes.find(name);
    if (it == m_nodes.end())
        throw std::logic_error("FormFocusManager: no field named " + name.toStdString());
    return it->second.data();
}

void FormFocusManager::next(QWidget *context, const QString &name) const
{
    const qsizetype index = m_names.indexOf(name);
    if (index >= 0 && index + 1 < m_names.size()) {
        // An unattached field is not skipped: with a, b and c, next from a clears the focus if b
        // has no widget.
        if (QWidget *following = node(m_names.at(index + 1))) {
            following->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    QWidget *focused = context && context->window() ? context->window()->focusWidget() : QApplication::focusWidget();
    if (focused)
        focused->clearFocus();
}

void FormFocusManager::dispose()
{
    // Afterwards attach() and node() throw for every name.
    m_nodes.clear();
    m_names.clear();
}

} // namespace norvale
