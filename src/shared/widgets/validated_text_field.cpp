#include "shared/widgets/validated_text_field.h"

#include "shared/utils/arabic_digit_input_formatter.h"
#include "shared/utils/character_filter.h"
#include "shared/utils/input_validation_service.h"

#include "shared/theme/named_sizes.h"
#include "shared/theme/unified_responsive.h"
#include "shared/widgets/icon_label.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>
#include <QValidator>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// ---- Input filters ---------------------------------------------------------------------------
// Only the ASCII digits 0-9 count as digits here; other digit forms are dropped.

// Keeps the leading part of the text that matches the pattern (anchored at the start).
class LeadingMatchFilter final : public QValidator {
public:
    LeadingMatchFilter(const QString &pattern, QObject *parent) : QValidator(parent), m_re(pattern) {}

    State validate(QString &input, int &pos) const override
    {
        const QRegularExpressionMatch m = m_re.match(input);
        const QString kept = m.hasMatch() ? m.captured(0) : QString();
        if (kept != input) {
            input = kept;
            pos = std::min(pos, static_cast<int>(input.size()));
        }
        return Acceptable;
    }

private:
    QRegularExpression m_re;
};

// ---- Checks ------------------------------------------------------------------------------------
// The shared input validation service is being written alongside this field; until it lands, the
// field carries the few checks it needs here, with the same texts and rules.

struct Check {
    bool isValid = false;
    QString errorMessage;
    QString value;  // the valid value in its text form
};

Check ok(QString value)
{
    return {true, QString(), std::move(value)};
}

Check fail(QString message)
{
    return {false, std::move(message), QString()};
}

// A double in the shortest form that reads back as the same value, with ".0" for whole numbers
// (12 -> "12.0", 1500.50 -> "1500.5").
QString shortestDouble(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += u".0"_s;
    return text;
}

// The checks are the shared input validation; the field keeps each valid value in its text form.
Check fromResult(const ValidationResult &result, ValidationType type)
{
    if (!result.isValid)
        return fail(result.errorMessage.value_or(QString()));
    switch (type) {
    case ValidationType::price:
        return ok(shortestDouble(result.value.toDouble()));
    case ValidationType::quantity:
        return ok(QString::number(result.value.toLongLong()));
    default:
        return ok(result.value.toString());
    }
}

Check runCheck(ValidationType type, const QString &text, const QString &label)
{
    switch (type) {
    case ValidationType::price:
        return fromResult(InputValidationService::validatePrice(text), type);
    case ValidationType::productName:
        return fromResult(InputValidationService::validateProductName(text), type);
    case ValidationType::email:
        return fromResult(InputValidationService::validateEmail(text), type);
    case ValidationType::phone:
        return fromResult(InputValidationService::validatePhoneNumber(text), type);
    case ValidationType::quantity:
        return fromResult(InputValidationService::validateQuantity(text), type);
    case ValidationType::shopName:
        return fromResult(InputValidationService::validateShopName(text), type);
    case ValidationType::text:
        return fromResult(InputValidationService::validateText(text, label), type);
    }
    return fail(QString());
}

// A price as people copy it from elsewhere: "12,500", "١٢٬٥٠٠", "12 500.75". Arabic-Indic and
// Persian digits become 0-9 and the Arabic decimal separator a point; thousands separators and
// spaces go. Nothing when what is left is not a price the field takes.
std::optional<QString> pastedPrice(QStringView clipboard)
{
    QString text = ArabicDigitInputFormatter::normalize(clipboard.trimmed());
    static const QRegularExpression separators(uR"([,\x{066C}\x{060C}\s\x{00A0}\x{202F}])"_s,
                                               QRegularExpression::UseUnicodePropertiesOption);
    text.remove(separators);
    static const QRegularExpression price(u"^[0-9]+(\\.[0-9]{0,2})?$"_s);
    if (!price.match(text).hasMatch())
        return std::nullopt;
    return text;
}

void repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

} // namespace

ValidatedTextField::ValidatedTextField(const QString &label, ValidationType type, const QString &initialValue,
                                       QWidget *parent)
    : QWidget(parent), m_label(label), m_type(type)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (!label.isEmpty()) {
        auto *title = new QLabel(label + u" *"_s, this);
        title->setObjectName(u"validatedLabel"_s);
        title->setProperty("kitRole", u"validatedLabel"_s);
        column->addWidget(title);
        column->addSpacing(static_cast<int>(std::lround(UnifiedResponsive::spacing(this, 8.0))));
    }

    m_edit = new QLineEdit(this);
    m_edit->setProperty("kitField", u"validated"_s);
    // Absolute: Qt otherwise mirrors a right alignment in a right-to-left layout, and a line edit
    // would follow the direction of what was typed (digits would cling to the left).
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_edit->setPlaceholderText(_getDefaultHint());
    m_edit->setInputMethodHints(inputHintsFor(_getKeyboardType()));
    QPalette hintPalette = m_edit->palette();
    hintPalette.setColor(QPalette::PlaceholderText, QColor(0xFFBDBDBDu));
    m_edit->setPalette(hintPalette);
    if (QValidator *filter = _getInputFormatters())
        m_edit->setValidator(filter);
    // The price filter keeps the leading part it accepts, so "12,500" pasted as it stands would
    // become 12: a pasted price is read as a whole first.
    if (m_type == ValidationType::price)
        m_edit->installEventFilter(this);
    m_edit->setText(initialValue);
    column->addWidget(m_edit);

    m_errorRow = new QWidget(this);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, static_cast<int>(std::lround(UnifiedResponsive::spacing(this, 8.0))), 0, 0);
    errorLayout->setSpacing(8);
    m_errorIcon = new IconLabel(u"error"_s, UnifiedIconSizes::sm(this), QColor(0xFFF44336u), m_errorRow);
    m_errorLabel = new QLabel(m_errorRow);
    m_errorLabel->setProperty("kitRole", u"validatedError"_s);
    m_errorLabel->setWordWrap(true);
    errorLayout->addWidget(m_errorIcon, 0, Qt::AlignTop);
    errorLayout->addWidget(m_errorLabel, 1);
    m_errorRow->hide();
    column->addWidget(m_errorRow);

    connect(m_edit, &QLineEdit::textChanged, this, &ValidatedTextField::_validateInput);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_inputAction == TextInputAction::next)
            focusNextPrevChild(true);
    });
}

bool ValidatedTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
        _pastePrice();
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        // The standard menu, with its paste going the same way as the key.
        std::unique_ptr<QMenu> menu(m_edit->createStandardContextMenu());
        if (QAction *paste = menu->findChild<QAction *>(u"edit-paste"_s)) {
            paste->disconnect(m_edit);
            connect(paste, &QAction::triggered, this, &ValidatedTextField::_pastePrice);
        }
        menu->exec(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ValidatedTextField::_pastePrice()
{
    if (m_edit->isReadOnly())
        return;
    const std::optional<QString> price = pastedPrice(QApplication::clipboard()->text());
    if (!price) {
        m_touched = true;
        setErrorText(u"النص الملصق ليس سعراً صالحاً"_s);
        return;
    }
    m_edit->insert(*price);
}

void ValidatedTextField::setAutofocus(bool autofocus)
{
    m_autofocus = autofocus;
}

void ValidatedTextField::setInputAction(TextInputAction action)
{
    m_inputAction = action;
}

QString ValidatedTextField::text() const
{
    return m_edit->text();
}

void ValidatedTextField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_autofocus)
        m_edit->setFocus(Qt::OtherFocusReason);
}

std::optional<QString> ValidatedTextField::validate()
{
    _validateInput(m_edit->text());
    if (m_errorText.isEmpty())
        return std::nullopt;
    return m_errorText;
}

void ValidatedTextField::_validateInput(const QString &text)
{
    if (!m_touched && text.isEmpty())
        return;
    m_touched = true;
    const Check result = runCheck(m_type, text, m_label);
    setErrorText(result.isValid ? QString() : result.errorMessage);
    if (result.isValid)
        Q_EMIT validValueChanged(result.value);
}

QString ValidatedTextField::_getDefaultHint() const
{
    switch (m_type) {
    case ValidationType::price:
        return u"أدخل السعر (مثال: 1500.50)"_s;
    case ValidationType::productName:
        return u"أدخل اسم المنتج"_s;
    case ValidationType::email:
        return u"أدخل البريد الإلكتروني"_s;
    case ValidationType::phone:
        return u"أدخل رقم الهاتف"_s;
    case ValidationType::quantity:
        return u"أدخل الكمية"_s;
    case ValidationType::shopName:
        return u"أدخل اسم المتجر"_s;
    case ValidationType::text:
        return u"أدخل "_s + m_label;
    }
    return QString();
}

QValidator *ValidatedTextField::_getInputFormatters()
{
    switch (m_type) {
    case ValidationType::price:
        return new LeadingMatchFilter(u"^[0-9]*\\.?[0-9]{0,2}"_s, this);
    case ValidationType::phone:
        return new CharacterFilter(u"0-9+\\-\\s()"_s, this);
    case ValidationType::quantity:
        return new CharacterFilter(u"0-9"_s, this);
    default:
        return nullptr;
    }
}

KeyboardType ValidatedTextField::_getKeyboardType() const
{
    switch (m_type) {
    case ValidationType::price:
        return KeyboardType::decimal;
    case ValidationType::email:
        return KeyboardType::email;
    case ValidationType::phone:
        return KeyboardType::phone;
    case ValidationType::quantity:
        return KeyboardType::number;
    default:
        return KeyboardType::text;
    }
}

void ValidatedTextField::setErrorText(const QString &text)
{
    const bool changed = text != m_errorText;
    m_errorText = text;
    m_errorLabel->setText(text);
    m_errorRow->setVisible(!text.isEmpty());
    if (changed) {
        m_edit->setProperty("hasError", !text.isEmpty());
        repolish(m_edit);
    }
}

} // namespace norvale
