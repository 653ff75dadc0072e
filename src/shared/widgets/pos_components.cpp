/*
 * Builds sign-in widgets from plain options and hands each back, already wired to its action,
 * under the parent the caller names.
 */
#include "shared/widgets/pos_components.h"

#include <QLineEdit>

namespace norvale {

QLineEdit *POSComponents::textField(const TextFieldOptions &options, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(options.hint);
    field->setAccessibleName(options.label);
    field->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    field->setInputMethodHints(inputHintsFor(options.keyboardType));
    field->setEchoMode(options.obscureText ? QLineEdit::Password : QLineEdit::Normal);
    // Calling an empty std::function throws, so Enter is connected only when there is an action.
    // The lambda holds its own copy, since the options may be gone by the time Enter is pressed.
    if (options.onSubmit)
        QObject::connect(field, &QLineEdit::returnPressed, field, [fn = options.onSubmit] { fn(); });
    return field;
}

GradientButton *POSComponents::gradientButton(const QList<QColor> &colors, bool loading, std::function<void()> action,
                                              const QString &label, bool disabled, QWidget *parent)
{
    auto *button = new GradientButton(colors, label, std::move(action), parent);
    button->setLoading(loading);
    button->setDisabledLook(disabled);
    return button;
}

} // namespace norvale
