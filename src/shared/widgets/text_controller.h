#pragma once

#include <QObject>
#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace norvale {

// The text of one form field, owned by the screen and handed to the views that show or read it.
// It outlives the field widgets: a field hidden or rebuilt keeps its text, and two views of one
// value (the checkout's payment form and its order summary, a form's unit picker and its
// conversion block) read and write the same text.
class TextController final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString &text() const { return m_text; }
    // Announces only a real change.
    void setText(const QString &text);
    void clear() { setText(QString()); }

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    QString m_text;
};

// Keeps a field and its holder in step both ways; the holder's text wins at the start. The link
// ends with either of them.
void bindTextField(QLineEdit *field, TextController *holder);
void bindTextField(QPlainTextEdit *field, TextController *holder);

} // namespace norvale
