/*
 * Builds a labelled form field around a single-line or a multi-line editor and presents both
 * through one set of methods. The constructors end in build(), which creates m_line or m_multi
 * according to maxLines; later methods test m_line to pick the editor, so that choice stays fixed.
 * Edits pass to the onChanged callback and then to the textChanged signal. validate() runs the
 * caller's validator on the current text and hands the result to setError(), which drives the
 * error label and the editor's error styling.
 */
#include "shared/widgets/unified_text_field.h"

#include "shared/widgets/icon_label.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "shared/theme/material_icons.h"

using namespace Qt::StringLiterals;

namespace norvale {

Qt::InputMethodHints inputHintsFor(KeyboardType type)
{
    switch (type) {
    case KeyboardType::text:
        return Qt::ImhNone;
    case KeyboardType::number:
        return Qt::ImhDigitsOnly;
    case KeyboardType::decimal:
        return Qt::ImhFormattedNumbersOnly;
    case KeyboardType::email:
        return Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase;
    case KeyboardType::phone:
        return Qt::ImhDialableCharactersOnly;
    case KeyboardType::multiline:
        return Qt::ImhMultiLine;
    }
    // Reached for a value outside the enumerators, such as one cast from an integer.
    return Qt::ImhNone;
}

namespace {

void repolish(QWidget *w)
{
    // A style sheet's property selectors are matched when a widget is polished, so a changed
    // dynamic property needs this pair of calls to show.
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

} // namespace

UnifiedTextField::UnifiedTextField(const QString &label, QWidget *parent) : UnifiedTextField(label, Options{}, parent)
{
}

UnifiedTextField::UnifiedTextField(const QString &label, Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    build(label);
}

UnifiedTextField *UnifiedTextField::amount(const QString &label, Options options, QWidget *parent)
{
    // These assignments override what the caller passed; a maxLines of 1 makes build() choose the
    // QLineEdit.
    options.keyboardType = KeyboardType::decimal;
    options.autocorrect = false;
    options.enableSuggestions = false;
    options.maxLines = 1;
    options.minLines.reset();
    return new UnifiedTextField(label, std::move(options), parent);
}

UnifiedTextField *UnifiedTextField::note(const QString &label, Options options, QWidget *parent)
{
    options.keyboardType = KeyboardType::multiline;
    // More than one line makes build() choose the QPlainTextEdit.
    options.maxLines = 3;
    options.minLines = 2;
    return new UnifiedTextField(label, std::move(options), parent);
}

void UnifiedTextField::build(const QString &label)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_label = new QLabel(label, this);
    m_label->setProperty("kitRole", u"fieldLabel"_s);
    column->addWidget(m_label);

    Qt::InputMethodHints hints = inputHintsFor(m_options.keyboardType);
    if (!m_options.autocorrect || !m_options.enableSuggestions)
        hints |= Qt::ImhNoPredictiveText;

    QWidget *field = nullptr;
    if (m_options.maxLines > 1) {
        m_multi = new QPlainTextEdit(this);
        m_multi->setProperty("kitField", u"unified"_s);
        m_multi->setPlaceholderText(m_options.hint);
        m_multi->setInputMethodHints(hints);
        // Otherwise Tab would insert a tab character and keyboard users couldn't leave the field
        // with it.
        m_multi->setTabChangesFocus(true);
        const int lineHeight = QFontMetrics(m_multi->font()).lineSpacing();
        const int frame = 16 + 6;
        const int minLines = m_options.minLines.value_or(1);
        // With a line spacing of 20, a note() field is at least 20 * 2 + 22 = 62 high and at most
        // 20 * 3 + 22 + 6 = 88; longer text scrolls.
        m_multi->setMinimumHeight(lineHeight * minLines + frame);
        m_multi->setMaximumHeight(lineHeight * m_options.maxLines + frame + 6);
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            const QString t = m_multi->toPlainText();
            if (m_options.onChanged)
                m_options.onChanged(t);
            Q_EMIT textChanged(t);
        });
        field = m_multi;
    } else {
        // AlignAbsolute in the alignment below stops Qt from mirroring the side: in a
        // right-to-left interface a bare AlignRight would end up on the left.
        m_line = new QLineEdit(this);
        m_line->setProperty("kitField", u"unified"_s);
        m_line->setPlaceholderText(m_options.hint);
        m_line->setInputMethodHints(hints);
        // The start of the line in the interface's direction, whatever the typed text's direction.
        m_line->setAlignment((QApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft)
                             | Qt::AlignAbsolute | Qt::AlignVCenter);
        if (!m_options.prefixIcon.isEmpty())
            m_line->addAction(MaterialIcons::icon(m_options.prefixIcon, QColor(0xFF757575u), 20),
                              QLineEdit::LeadingPosition);
        // textChanged also fires for setText(), so the owner hears its own writes as well as
        // typing.
        connect(m_line, &QLineEdit::textChanged, this, [this](const QString &t) {
            if (m_options.onChanged)
                m_options.onChanged(t);
            Q_EMIT textChanged(t);
        });
        // Enter in the multi-line editor adds a line instead, so submitted() comes from this
        // branch alone. It is emitted for every inputAction, and with next the focus is moved
        // first.
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            if (m_options.inputAction == TextInputAction::next)
                focusNextChild();
            Q_EMIT submitted();
        });
        field = m_line;
    }

    if (m_options.suffix) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(field, 1);
        m_options.suffix->setParent(this);
        // A suffix that is a QLabel gets the suffix role unless the caller already gave it one,
        // which is kept.
        if (auto *suffixLabel = qobject_cast<QLabel *>(m_options.suffix);
            suffixLabel && suffixLabel->property("kitRole").isNull())
            suffixLabel->setProperty("kitRole", u"fieldSuffix"_s);
        row->addWidget(m_options.suffix);
        column->addLayout(row);
    } else {
        column->addWidget(field);
    }

    m_errorLabel = new QLabel(this);
    m_errorLabel->setProperty("kitRole", u"fieldError"_s);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
}

QString UnifiedTextField::label() const
{
    return m_label->text();
}

void UnifiedTextField::setLabel(const QString &label)
{
    m_label->setText(label);
}

void UnifiedTextField::setHint(const QString &hint)
{
    m_options.hint = hint;
    if (m_line)
        m_line->setPlaceholderText(hint);
    else
        m_multi->setPlaceholderText(hint);
}

QString UnifiedTextField::text() const
{
    return m_line ? m_line->text() : m_multi->toPlainText();
}

void UnifiedTextField::setText(const QString &text)
{
    if (m_line)
        m_line->setText(text);
    else
        m_multi->setPlainText(text);
}

QWidget *UnifiedTextField::editor() const
{
    return m_line ? static_cast<QWidget *>(m_line) : static_cast<QWidget *>(m_multi);
}

bool UnifiedTextField::validate()
{
    std::optional<QString> error;
    // Without a validator the field counts as valid and any earlier error is cleared. An empty
    // string from the validator still fails the field, though no message shows.
    if (m_options.validator)
        error = m_options.validator(text());
    setError(error.value_or(QString()));
    return !error.has_value();
}

void UnifiedTextField::setError(const QString &error)
{
    m_error = error;
    m_errorLabel->setText(error);
    m_errorLabel->setVisible(!error.isEmpty());
    // The property must change before repolish(), which makes the style read it again.
    editor()->setProperty("hasError", !error.isEmpty());
    repolish(editor());
}

} // namespace norvale
