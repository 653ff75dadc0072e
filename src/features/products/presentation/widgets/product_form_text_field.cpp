/*
 * Builds a labelled line edit with an error line beneath it, and ties it to the form's text
 * controller. The owner calls validate() when it checks the form; once an error shows, each edit
 * validates again, so the message goes away as soon as the text passes. Enter goes through
 * submit(), which runs the caller's callback or moves the focus on.
 */
#include "features/products/presentation/widgets/product_form_text_field.h"

#include "features/products/presentation/widgets/product_form_card.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/arabic_digit_validator.h"
#include "shared/widgets/text_controller.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

ProductFormTextField::ProductFormTextField(TextController *controller, const QString &label, Options options,
                                           QWidget *parent)
    : QWidget(parent), m_controller(controller), m_trailing(options.trailing), m_required(options.required),
      m_action(options.action), m_onSubmit(std::move(options.onSubmit))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label = new QLabel(label, this);
    m_label->setStyleSheet(u"color:#424242; font-size:13px;"_s);
    column->addWidget(m_label);

    auto *box = new QFrame(this);
    box->setObjectName(u"fieldBox"_s);
    box->setStyleSheet(u"QFrame#fieldBox { background:%1; border:1px solid #BDBDBD; border-radius:8px; }"_s.arg(
        options.readOnly ? u"#F5F5F5"_s : u"white"_s));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(6);
    if (!options.icon.isEmpty())
        row->addWidget(MaterialIcons::label(options.icon, QColor(0x75, 0x75, 0x75), 20, box));
    m_edit = new QLineEdit(box);
    m_edit->setFrame(false);
    m_edit->setStyleSheet(u"background:transparent; border:none; font-size:14px; padding:6px 0;"_s);
    m_edit->setPlaceholderText(options.hint);
    m_edit->setReadOnly(options.readOnly);
    m_edit->setInputMethodHints(inputHintsFor(options.keyboard));
    m_edit->setAccessibleName(label);
    if (options.filter) {
        // A line edit does not take ownership of its validator, so the filter and its
        // digit-converting wrapper are both parented to the edit and are freed with it.
        options.filter->setParent(m_edit);
        m_edit->setValidator(new ArabicDigitValidator(m_edit, options.filter));
    }
    row->addWidget(m_edit, 1);
    if (m_trailing) {
        // Reparenting hands the trailing widget to the box, which deletes it along with the field.
        m_trailing->setParent(box);
        row->addWidget(m_trailing);
    }
    column->addWidget(box);

    m_error = new QLabel(this);
    m_error->setObjectName(u"fieldError"_s);
    m_error->setStyleSheet(u"color:#D32F2F; font-size:12px;"_s);
    m_error->hide();
    column->addWidget(m_error);

    // Without a controller the edit still works, but its text lives in the edit alone.
    if (controller)
        bindTextField(m_edit, controller);
    // With a validator set, QLineEdit sends returnPressed only when the text is acceptable, so
    // Enter on a half-typed value does not reach submit().
    connect(m_edit, &QLineEdit::returnPressed, this, &ProductFormTextField::submit);
    // Typing does not bring up the first error; that waits for a call to validate().
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        if (m_error->isVisible())
            validate();
    });
}

QString ProductFormTextField::requiredMessage()
{
    return u"هذا الحقل مطلوب"_s;
}

std::optional<QString> ProductFormTextField::validate()
{
    std::optional<QString> message;
    // Spaces count as empty: "  " trims to nothing and gives the message, while " a " passes.
    // Optional fields pass with any text.
    if (m_required && m_edit->text().trimmed().isEmpty())
        message = requiredMessage();
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
    return message;
}

QString ProductFormTextField::errorText() const
{
    return m_error->isVisible() ? m_error->text() : QString();
}

// A callback replaces the focus move instead of adding to it. Without one, actions other than next
// do nothing.
void ProductFormTextField::submit()
{
    if (m_onSubmit) {
        m_onSubmit();
        return;
    }
    if (m_action == TextInputAction::next)
        focusNextField(m_edit);
}

} // namespace norvale
