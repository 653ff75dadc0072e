#pragma once

#include "shared/widgets/text_input_kinds.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QValidator;

namespace norvale {

class TextController;

// The labelled field the product form's sections share: an outlined white field with its label
// above, a leading icon and an optional element at its end, kept in step with the form's text
// holder. A required field is invalid while its text is empty or only spaces.
class ProductFormTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString hint;
        QString icon;
        bool required = false;
        bool readOnly = false;
        KeyboardType keyboard = KeyboardType::text;
        // Judges what is typed and pasted, after Arabic-Indic and Persian digits become Western
        // ones for the numeric keyboards; the field owns it.
        QValidator *filter = nullptr;
        QWidget *trailing = nullptr;
        TextInputAction action = TextInputAction::next;
        std::function<void()> onSubmit;
    };

    ProductFormTextField(TextController *controller, const QString &label, Options options,
                         QWidget *parent = nullptr);

    static QString requiredMessage();

    QLineEdit *lineEdit() const { return m_edit; }
    QLabel *labelView() const { return m_label; }
    QWidget *trailing() const { return m_trailing; }
    bool isRequired() const { return m_required; }
    // The form's validation: the message, or nothing when the text passes. Shows the message
    // under the field.
    std::optional<QString> validate();
    QString errorText() const;

private:
    void submit();

    QPointer<TextController> m_controller;
    QLineEdit *m_edit;
    QLabel *m_label;
    QLabel *m_error;
    QWidget *m_trailing;
    bool m_required;
    TextInputAction m_action;
    std::function<void()> m_onSubmit;
};

} // namespace norvale
