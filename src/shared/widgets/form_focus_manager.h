#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <map>

namespace norvale {

// Moves the keyboard focus from one named field of a form to the next, in form order. The form
// names its fields at construction and attaches each field widget to its name; `next` from the
// last field (or from a name the form never gave) takes the focus away, as closing the keyboard
// does. Lives as long as its form.
class FormFocusManager {
public:
    explicit FormFocusManager(QStringList names);

    // Binds a name to its field; the field must be one of the names given at construction.
    void attach(const QString &name, QWidget *field);
    // The field of that name, or null while nothing is attached. Throws std::logic_error for a
    // name the form never gave: that is a programming error.
    QWidget *node(const QString &name) const;
    // Focuses the field after `name`; from the last or an unknown name, clears the focus of the
    // window that holds `context`.
    void next(QWidget *context, const QString &name) const;
    // Forgets every field.
    void dispose();

    const QStringList &names() const { return m_names; }

private:
    QStringList m_names;
    std::map<QString, QPointer<QWidget>> m_nodes;
};

} // namespace norvale
