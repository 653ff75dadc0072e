#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace norvale {

class TextController;

// A money field of the product form: the icon and bold label in the accent colour (a red "*"
// when required), a white box with the fixed "د.ع " prefix, digits and "." only (Arabic-Indic
// and Persian digits become Western ones first), and the help text in small grey italics.
class ProductFormPriceField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString hint;
        QString icon;
        QColor accent;
        bool required = false;
        QString helpText;
        std::function<void()> onChanged;
    };

    ProductFormPriceField(TextController *controller, const QString &label, Options options,
                          QWidget *parent = nullptr);

    // The check of a price's text: nothing when it passes. An optional price always passes.
    static std::optional<QString> check(const QString &text, bool required);

    QLineEdit *lineEdit() const { return m_edit; }
    QLabel *labelView() const { return m_label; }
    QLabel *helpView() const { return m_help; }
    bool isRequired() const { return m_required; }
    // The form's validation; shows the message under the field.
    std::optional<QString> validate();
    QString errorText() const;

private:
    QLineEdit *m_edit;
    QLabel *m_label;
    QLabel *m_help;
    QLabel *m_error;
    bool m_required;
};

} // namespace norvale
