#pragma once

#include "shared/widgets/gradient_button.h"
#include "shared/widgets/text_input_kinds.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QWidget;

namespace norvale {

// Builders of the sign-in screens' look. Their content carries the fixed light theme
// (POSTheme::applyTo(screen, POSTheme::lightTheme())), which gives the fields their shape.
class POSComponents {
public:
    struct TextFieldOptions {
        QString hint;
        QString label;  // shown by the screen above the field; kept as the field's accessible name
        std::function<void()> onSubmit;
        KeyboardType keyboardType = KeyboardType::text;
        bool obscureText = false;
    };

    // A one-line, right-aligned field; the submit action runs on the field's action key (Enter).
    static QLineEdit *textField(const TextFieldOptions &options, QWidget *parent = nullptr);
    // The 56-high gradient button; see GradientButton for loading and the disabled look.
    static GradientButton *gradientButton(const QList<QColor> &colors, bool loading, std::function<void()> action,
                                          const QString &label, bool disabled = false, QWidget *parent = nullptr);
};

} // namespace norvale
