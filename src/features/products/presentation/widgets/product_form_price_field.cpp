/*
 * Builds a labelled price input and checks its text. What is typed passes the validator on the
 * line edit and is bound to the controller if there is one. The error line starts hidden:
 * validate() runs check() and shows or hides the message, and while it shows, each edit validates
 * again so that it clears once the price is right. Return moves the focus to the next field.
 */
#include "features/products/presentation/widgets/product_form_price_field.h"

#include "features/products/presentation/widgets/product_form_card.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/arabic_digit_validator.h"
#include "shared/utils/character_filter.h"
#include "shared/widgets/text_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

std::optional<QString> ProductFormPriceField::check(const QString &text, bool required)
{
    if (!required)
        return std::nullopt;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return u"هذا الحقل مطلوب"_s;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (!ok || !(value > 0))
        return u"يجب أن يكون السعر أكبر من صفر"_s;
    return std::nullopt;
}

ProductFormPriceField::ProductFormPriceField(TextController *controller, const QString &label, Options options,
                                             QWidget *parent)
    : QWidget(parent), m_required(options.required)
{
    const QString accent = cssColor(options.accent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(MaterialIcons::label(options.icon, options.accent, 18, this));
    // The label is shown as rich text for the sake of the red star, so the caller's text is
    // escaped; otherwise a "<" in it would be read as markup.
    m_label = new QLabel(options.required ? u"%1 <span style=\"color:#D32F2F\">*</span>"_s.arg(label.toHtmlEscaped())
                                          : label.toHtmlEscaped(),
                         this);
    m_label->setTextFormat(Qt::RichText);
    // darker(130) divides the brightness by 1.3, so a value of 130 becomes 100.
    m_label->setStyleSheet(u"font-weight:bold; font-size:14px; color:%1;"_s.arg(cssColor(options.accent.darker(130))));
    title->addWidget(m_label, 1);
    column->addLayout(title);

    auto *box = new QFrame(this);
    box->setObjectName(u"priceBox"_s);
    box->setStyleSheet(u"QFrame#priceBox { background:white; border:1px solid %1; border-radius:10px; }"
                       " QLabel { background:transparent; border:none; }"_s.arg(cssColor(options.accent, 77)));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 2, 10, 2);
    row->setSpacing(4);
    auto *prefix = new QLabel(u"د.ع "_s, box);
    prefix->setStyleSheet(u"font-weight:bold; color:%1; font-size:14px;"_s.arg(accent));
    row->addWidget(prefix);
    m_edit = new QLineEdit(box);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(options.hint);
    m_edit->setAccessibleName(label);
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_edit->setStyleSheet(u"QLineEdit { background:transparent; border:none; font-size:15px; padding:7px 0; }"_s);
    // QLineEdit does not own its validator, so the validator and its filter are parented to the
    // edit and are deleted with it.
    m_edit->setValidator(new ArabicDigitValidator(m_edit, new CharacterFilter(u"0-9."_s, m_edit)));
    row->addWidget(m_edit, 1);
    column->addWidget(box);

    m_error = new QLabel(this);
    m_error->setObjectName(u"fieldError"_s);
    m_error->setStyleSheet(u"color:#D32F2F; font-size:12px;"_s);
    // A hidden widget takes no room in the layout, so the help text sits right under the box until
    // there is an error.
    m_error->hide();
    column->addWidget(m_error);
    m_help = new QLabel(options.helpText, this);
    m_help->setStyleSheet(u"color:#616161; font-size:12px; font-style:italic;"_s);
    m_help->setWordWrap(true);
    column->addWidget(m_help);

    // Bound before the connection below, so text that arrives while binding does not count as a
    // change.
    if (controller)
        bindTextField(m_edit, controller);
    connect(m_edit, &QLineEdit::textChanged, this, [this, onChanged = std::move(options.onChanged)] {
        // A field without a visible error is left alone while typing. The message is brought up to
        // date before onChanged runs.
        if (m_error->isVisible())
            validate();
        if (onChanged)
            onChanged();
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { focusNextField(m_edit); });
}

std::optional<QString> ProductFormPriceField::validate()
{
    const std::optional<QString> message = check(m_edit->text(), m_required);
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
    return message;
}

// isVisible() is also false while a parent is hidden, so a message set on a hidden form reads as
// empty here.
QString ProductFormPriceField::errorText() const
{
    return m_error->isVisible() ? m_error->text() : QString();
}

} // namespace norvale
