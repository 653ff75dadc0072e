/*
 * Shares one string between form fields and their holder: each side writes to the other on a
 * change, and comparing first ends the echo.
 */
#include "shared/widgets/text_controller.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace norvale {

void TextController::setText(const QString &text)
{
    // A field updated by the holder reports the same text back, and the loop stops here. Null and
    // empty compare equal, so clear() on an empty holder emits nothing.
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged(m_text);
}

void bindTextField(QLineEdit *field, TextController *holder)
{
    field->setText(holder->text());
    QObject::connect(holder, &TextController::textChanged, field, [field](const QString &text) {
        // setText would move the cursor to the end, so a field being typed in is left alone.
        if (field->text() != text)
            field->setText(text);
    });
    QObject::connect(field, &QLineEdit::textChanged, holder, [holder](const QString &text) { holder->setText(text); });
}

void bindTextField(QPlainTextEdit *field, TextController *holder)
{
    field->setPlainText(holder->text());
    QObject::connect(holder, &TextController::textChanged, field, [field](const QString &text) {
        if (field->toPlainText() != text)
            field->setPlainText(text);
    });
    QObject::connect(field, &QPlainTextEdit::textChanged, holder,
                     [field, holder] { holder->setText(field->toPlainText()); });
}

} // namespace norvale
