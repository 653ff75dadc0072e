#pragma once

#include "shared/widgets/text_input_kinds.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace norvale {

// The settings of a UnifiedTextField beyond its label.
struct UnifiedTextFieldOptions {
    QString hint;
    int maxLines = 1;
    std::optional<int> minLines;
    KeyboardType keyboardType = KeyboardType::text;
    TextInputAction inputAction = TextInputAction::none;
    std::function<std::optional<QString>(const QString &)> validator;
    std::function<void(const QString &)> onChanged;
    QString prefixIcon;       // Material icon name
    QWidget *suffix = nullptr; // e.g. a currency label; the field takes ownership
    bool autocorrect = true;
    bool enableSuggestions = true;
};

// A labelled text field in the application's common look: the label above, the field below,
// and the check's error text under it after the form validates.
class UnifiedTextField : public QWidget {
    Q_OBJECT
public:
    // A check returns an error text, or nothing when the text is fine.
    using Validator = std::function<std::optional<QString>(const QString &text)>;

    using Options = UnifiedTextFieldOptions;

    explicit UnifiedTextField(const QString &label, QWidget *parent = nullptr);
    UnifiedTextField(const QString &label, Options options, QWidget *parent = nullptr);

    // An amount: numeric keyboard with a decimal point, no autocorrection or suggestions, one line.
    static UnifiedTextField *amount(const QString &label, Options options = {}, QWidget *parent = nullptr);
    // A note: multi-line keyboard, at least 2 and at most 3 lines.
    static UnifiedTextField *note(const QString &label, Options options = {}, QWidget *parent = nullptr);

    QString label() const;
    // A field whose meaning changes with a choice beside it (a percentage or an amount).
    void setLabel(const QString &label);
    void setHint(const QString &hint);
    QString text() const;
    void setText(const QString &text);
    bool isMultiline() const { return m_multi != nullptr; }
    QLineEdit *lineEdit() const { return m_line; }
    QPlainTextEdit *plainTextEdit() const { return m_multi; }
    QWidget *editor() const;

    // Runs the check and shows its error under the field; true when there is none.
    bool validate();
    QString errorText() const { return m_error; }

Q_SIGNALS:
    void textChanged(const QString &text);
    void submitted();

private:
    void build(const QString &label);
    void setError(const QString &error);

    Options m_options;
    QLabel *m_label = nullptr;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    QLabel *m_errorLabel = nullptr;
    QString m_error;
};

} // namespace norvale
