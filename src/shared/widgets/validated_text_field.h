#pragma once

#include "shared/widgets/text_input_kinds.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QValidator;

namespace norvale {

class IconLabel;

// The kinds of input a ValidatedTextField checks; each chooses hint, keyboard, filter and check.
enum class ValidationType { price, productName, email, phone, quantity, shopName, text };

// A text field that filters what can be typed, checks the text on every change, and reports only
// valid values to its owner (through validValueChanged). No error shows until the user has typed.
class ValidatedTextField : public QWidget {
    Q_OBJECT
public:
    ValidatedTextField(const QString &label, ValidationType type, const QString &initialValue = QString(),
                       QWidget *parent = nullptr);

    void setAutofocus(bool autofocus);
    void setInputAction(TextInputAction action);

    QString label() const { return m_label; }
    ValidationType type() const { return m_type; }
    QString text() const;
    QLineEdit *lineEdit() const { return m_edit; }
    bool isTouched() const { return m_touched; }
    QString errorText() const { return m_errorText; }

    // The form's validation: runs the check on the current text and answers the current error
    // text, or nothing. An untouched empty field reports nothing.
    std::optional<QString> validate();
    // Counts the field as typed in, so that validate() reports an empty text too (a form whose
    // field is required even when never touched).
    void markTouched() { m_touched = true; }

Q_SIGNALS:
    // The valid value in its text form after each change that passes the check (a price of 12
    // comes as "12.0", names trimmed, an e-mail in lower case, a phone number in its canonical form).
    void validValueChanged(const QString &value);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _pastePrice();
    void _validateInput(const QString &text);
    QString _getDefaultHint() const;
    QValidator *_getInputFormatters();
    KeyboardType _getKeyboardType() const;
    void setErrorText(const QString &text);

    QString m_label;
    ValidationType m_type;
    QLineEdit *m_edit = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorLabel = nullptr;
    IconLabel *m_errorIcon = nullptr;
    QString m_errorText;
    bool m_touched = false;
    bool m_autofocus = false;
    TextInputAction m_inputAction = TextInputAction::none;
};

} // namespace norvale
