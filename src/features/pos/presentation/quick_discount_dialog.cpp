/*
 * Asks the cashier for a percentage or fixed discount and hands the resulting Discount, or an
 * empty optional for removal, to a callback before closing. The radio buttons and the quick chips
 * both go through setType, which keeps m_type, the checked radio and the field's texts in step.
 * Applying runs the field's validator, reads the text as a number, builds the Discount and calls
 * the callback; a failure there leaves the dialog open. ask() wraps this in a blocking call and
 * turns the callback's outcome into a QuickDiscountChoice. The chips and quickPercentages() are
 * matched by index, so their order must agree.
 */
#include "features/pos/presentation/quick_discount_dialog.h"

#include "core/providers/provider_container.h"
#include "features/pos/application/current_shop_id.h"
#include "features/pos/presentation/pos_dialog_frame.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/arabic_digit_input_formatter.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/keyboard_submittable.h"
#include "shared/widgets/unified_text_field.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcQuickDiscount, "norvale.pos.quick_discount")

namespace norvale {

namespace {

// The typed value as a number: Arabic-Indic digits read as Western ones. Not-a-number and the
// infinities are no amount a cart can take, so they read as nothing.
std::optional<double> readValue(const QString &text)
{
    // The C locale fixes the decimal point as '.', whatever the system language. It also parses
    // "inf" and "nan" successfully, which is why ok alone is not enough.
    bool ok = false;
    const double value = QLocale::c().toDouble(ArabicDigitInputFormatter::normalize(text.trimmed()), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

QuickDiscountDialog::QuickDiscountDialog(ProviderContainer &container, bool isCartLevel,
                                         std::function<void(std::optional<Discount>)> onApply,
                                         std::optional<double> linePrice, QWidget *parent)
    : KitDialog(parent ? parent->window() : nullptr), m_container(container), m_isCartLevel(isCartLevel),
      m_onApply(std::move(onApply)),
      // A cart discount has no single price to stay under.
      m_linePrice(isCartLevel ? std::nullopt : linePrice)
{
    const QString title = u"🏷️ "_s + (isCartLevel ? u"خصم على كل السلة"_s : u"خصم على المادة"_s);
    const PosDialogFrame frame = buildPosDialogFrame(this, u"quickDiscountDialog"_s, title);
    QFrame *card = frame.card;
    QVBoxLayout *column = frame.column;
    setMinimumWidth(420);
    setMaximumWidth(520);

    m_title = new QLabel(title, card);
    m_title->setObjectName(u"quickDiscountTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setProperty("kitRole", u"dialogTitle"_s);
    column->addWidget(m_title);

    // The caption and chips sit in one widget so that refreshForType can hide them together for a
    // fixed amount.
    m_chipsRow = new QWidget(card);
    m_chipsRow->setObjectName(u"quickDiscountChips"_s);
    auto *chipsColumn = new QVBoxLayout(m_chipsRow);
    chipsColumn->setContentsMargins(0, 0, 0, 0);
    chipsColumn->setSpacing(6);
    auto *caption = new QLabel(u"خصم سريع %"_s, m_chipsRow);
    caption->setTextFormat(Qt::PlainText);
    caption->setProperty("kitRole", u"fieldLabel"_s);
    chipsColumn->addWidget(caption);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    const PosPalette palette;
    const QString chipStyle =
        u"QPushButton { color:%1; border:1px solid %2; border-radius:14px; padding:4px 12px; background:transparent;"
        " min-width:0; min-height:0; }"
        " QPushButton:hover { background:%3; }"
        " QPushButton[highlighted=\"true\"] { background:%1; color:white; border-color:%1; }"_s.arg(
            PosPalette::css(palette.accent()), PosPalette::css(palette.scheme().primaryContainer),
            PosPalette::css(withOpacity(palette.accent(), 0.08)));
    // Appending in list order keeps m_chips[i] paired with quickPercentages()[i], which chip(),
    // highlightedChip() and refreshChips() rely on.
    for (int n : quickPercentages()) {
        auto *chip = new QPushButton(QString::number(n) + u'%', m_chipsRow);
        chip->setObjectName(u"quickDiscountChip_"_s + QString::number(n));
        chip->setCursor(Qt::PointingHandCursor);
        // Every chip reads before any is chosen: its text in the primary colour on the dialog's
        // card, never the raised button's white on a cleared fill.
        chip->setAutoDefault(false);
        chip->setStyleSheet(chipStyle);
        connect(chip, &QPushButton::clicked, this, [this, n] { _selectQuickPercentage(n); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    chipsColumn->addLayout(chips);
    column->addWidget(m_chipsRow);

    auto *kinds = new QHBoxLayout;
    m_percentage = new QRadioButton(u"نسبة مئوية %"_s, card);
    m_percentage->setObjectName(u"quickDiscountPercentage"_s);
    m_fixed = new QRadioButton(u"قيمة ثابتة"_s, card);
    m_fixed->setObjectName(u"quickDiscountFixed"_s);
    auto *group = new QButtonGroup(this);
    group->addButton(m_percentage);
    group->addButton(m_fixed);
    // Matches m_type's initial value and comes before the handlers are connected, because the
    // field and unit label that refreshForType writes to don't exist yet.
    m_percentage->setChecked(true);
    kinds->addWidget(m_percentage);
    kinds->addWidget(m_fixed);
    kinds->addStretch(1);
    column->addLayout(kinds);
    // Switching radios emits toggled twice, once for the one going off and once for the one going
    // on; only the latter sets the type.
    connect(m_percentage, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setType(DiscountType::percentage);
    });
    connect(m_fixed, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setType(DiscountType::fixedAmount);
    });

    m_unit = new QLabel(u"%"_s);
    m_unit->setObjectName(u"quickDiscountUnit"_s);
    UnifiedTextField::Options options;
    options.hint = u"مثال: 10"_s;
    options.suffix = m_unit;
    // Reads m_type at the moment of checking, so the same text is judged by the type chosen then:
    // 150 fails as a percentage but can pass as a fixed amount.
    options.validator = [this](const QString &text) { return validate(text, m_type, m_linePrice); };
    m_value = UnifiedTextField::amount(u"نسبة الخصم %"_s, std::move(options), card);
    m_value->setObjectName(u"quickDiscountValue"_s);
    column->addWidget(m_value);
    connect(m_value, &UnifiedTextField::textChanged, this, &QuickDiscountDialog::refreshChips);

    m_reasonBox = new QComboBox(card);
    m_reasonBox->setObjectName(u"quickDiscountReason"_s);
    m_reasonBox->setPlaceholderText(u"سبب الخصم (اختياري)"_s);
    m_reasonBox->addItems(reasons());
    // Starts with no reason chosen, so m_reason stays empty and the label is made from the value
    // unless the cashier picks one.
    m_reasonBox->setCurrentIndex(-1);
    column->addWidget(m_reasonBox);
    // An index of -1 is no selection and leaves the last chosen reason in place.
    connect(m_reasonBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_reason = m_reasonBox->itemText(index);
    });

    auto *buttons = new QHBoxLayout;
    m_back = new QPushButton(u"ارجع"_s, card);
    m_back->setObjectName(u"quickDiscountBack"_s);
    m_back->setProperty("kitVariant", u"outlined"_s);
    m_remove = new QPushButton(u"شيل الخصم"_s, card);
    m_remove->setObjectName(u"quickDiscountRemove"_s);
    // The check icon alone marks the button: a "✓" after the words would show it twice.
    m_apply = new QPushButton(MaterialIcons::icon(u"check"_s, Qt::white, 18), kApply, card);
    m_apply->setObjectName(u"quickDiscountApply"_s);
    m_apply->setStyleSheet(u"QPushButton { background:%1; color:white; border-radius:8px; padding:8px 16px; }"_s.arg(
        PosPalette::css(PosPalette::blue())));
    // Push buttons in a QDialog are auto-default, so Enter could click one of them, even Back or
    // Remove. All three opt out, leaving submit and cancel to the two KeyboardSubmittable
    // callbacks.
    m_apply->setDefault(false);
    m_apply->setAutoDefault(false);
    m_back->setAutoDefault(false);
    m_remove->setAutoDefault(false);
    // Centred in the row: a row of fixed-height buttons is as tall as the lowest of them, which
    // would cut the taller ones' text.
    buttons->addWidget(m_back, 0, Qt::AlignVCenter);
    buttons->addWidget(m_remove, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(m_apply, 0, Qt::AlignVCenter);
    column->addLayout(buttons);
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_remove, &QPushButton::clicked, this, &QuickDiscountDialog::removeDiscount);
    connect(m_apply, &QPushButton::clicked, this, &QuickDiscountDialog::_applyDiscount);

    frame.outer->addWidget(new KeyboardSubmittable(card, [this] { _applyDiscount(); }, [this] { reject(); }, this));
    // setType returns early for the type already held, so the first fill of label, hint and unit
    // has to be made directly.
    refreshForType();
    m_value->editor()->setFocus();
}

// Blocks in exec() until the dialog closes. Back or any other rejection never calls the callback,
// so the choice keeps its initial Kind::cancelled; that is how cancelling differs from removing.
// The callback holds a reference to the local choice, which is declared before the dialog and so
// outlives it.
QuickDiscountChoice QuickDiscountDialog::ask(QWidget *parent, ProviderContainer &container, bool isCartLevel,
                                             std::optional<double> linePrice)
{
    QuickDiscountChoice choice;
    QuickDiscountDialog dialog(
        container, isCartLevel,
        [&choice](std::optional<Discount> discount) {
            choice.kind = discount ? QuickDiscountChoice::Kind::applied : QuickDiscountChoice::Kind::removed;
            choice.discount = std::move(discount);
        },
        linePrice, parent);
    dialog.exec();
    return choice;
}

const QList<int> &QuickDiscountDialog::quickPercentages()
{
    static const QList<int> values{5, 10, 15, 20, 25, 50};
    return values;
}

const QStringList &QuickDiscountDialog::reasons()
{
    static const QStringList values{u"خصم العميل"_s, u"عرض ترويجي"_s, u"خصم الكمية"_s, u"أخرى"_s};
    return values;
}

// The first failing rule gives the message, so empty text is reported before an unreadable number,
// and that before a range error. Both limits are inclusive: 100% passes, and so does a fixed 5000
// on a line priced 5000, while 6000 is refused with "(5000)" after the message. The price is
// written with up to 12 significant digits, so 1250000 doesn't turn into 1.25e+06.
std::optional<QString> QuickDiscountDialog::validate(const QString &text, DiscountType type,
                                                     std::optional<double> linePrice)
{
    if (text.trimmed().isEmpty())
        return kEmpty;
    const std::optional<double> value = readValue(text);
    if (!value)
        return kNotANumber;
    if (*value <= 0)
        return kNotPositive;
    if (type == DiscountType::percentage && *value > 100)
        return kAbove100;
    // The cart would clamp such a line quietly; the cashier is told instead.
    if (type == DiscountType::fixedAmount && linePrice && *value > *linePrice)
        return kAbovePrice + u" ("_s + QString::number(*linePrice, 'g', 12) + u')';
    return std::nullopt;
}

QString QuickDiscountDialog::labelFor(double value, DiscountType type, const std::optional<QString> &reason)
{
    // An empty reason counts as none, so the label is never blank.
    if (reason && !reason->isEmpty())
        return *reason;
    // Halves go up: 12.5 is labelled 13.
    const QString whole = QString::number(std::floor(value + 0.5), 'f', 0);
    // Only the label is rounded: a 12.5 percent discount reads "خصم 13%" while the Discount is
    // built with 12.5.
    return u"خصم "_s + whole + (type == DiscountType::percentage ? u"%"_s : u" د.ع"_s);
}

// Reached from the apply button and from the keyboard submit. Invalid text or no current shop id
// ends it early with the dialog still open, and the callback is not called.
void QuickDiscountDialog::_applyDiscount()
{
    if (!m_value->validate())
        return;
    const std::optional<QString> shopId = m_container.read(currentShopIdProvider)->value();
    if (!shopId)
        return;
    try {
        const std::optional<double> value = readValue(m_value->text());
        // Thrown so that an unreadable value takes the same path as a failure in building the
        // Discount or in the callback: a log line, a toast, and the dialog stays open.
        if (!value)
            throw std::invalid_argument("unreadable discount value");
        const QString label = labelFor(*value, m_type, m_reason);
        Discount discount = m_type == DiscountType::percentage
                                ? Discount::percentage(m_isCartLevel, label, m_reason, *shopId, *value)
                                : Discount::fixedAmount(m_isCartLevel, label, m_reason, *shopId, *value);
        // Called before accept(), so ask() has its choice filled in by the time exec() returns.
        if (m_onApply)
            m_onApply(std::move(discount));
        accept();
    } catch (const std::exception &e) {
        qCWarning(lcQuickDiscount) << "the discount could not be applied:" << e.what();
        showSnackBar(this, kFailed, ToastKind::error, std::chrono::seconds(4));
    }
}

// Fills the field without applying. Checking the radio may already set the type through its
// toggled handler; the setType call then finds nothing to change.
void QuickDiscountDialog::_selectQuickPercentage(int n)
{
    m_percentage->setChecked(true);
    setType(DiscountType::percentage);
    m_value->setText(QString::number(n));
}

// Skips validation, since whatever is in the value field doesn't matter for a removal.
void QuickDiscountDialog::removeDiscount()
{
    if (m_onApply)
        m_onApply(std::nullopt);
    accept();
}

void QuickDiscountDialog::setType(DiscountType type)
{
    // Also ends the recursion: setChecked below emits toggled, whose handler calls setType again
    // with the type just stored. m_type must therefore be assigned before the radio is checked.
    if (type == m_type)
        return;
    m_type = type;
    (type == DiscountType::percentage ? m_percentage : m_fixed)->setChecked(true);
    refreshForType();
}

// Goes through the combo box so that its index handler stores m_reason. A text that is not in the
// list is ignored and the current reason stays.
void QuickDiscountDialog::setReason(const QString &reason)
{
    const int index = m_reasonBox->findText(reason);
    if (index >= 0)
        m_reasonBox->setCurrentIndex(index);
}

QPushButton *QuickDiscountDialog::chip(int n) const
{
    const qsizetype index = quickPercentages().indexOf(n);
    return index < 0 ? nullptr : m_chips.value(index);
}

std::optional<int> QuickDiscountDialog::highlightedChip() const
{
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        if (m_chips[i]->property("highlighted").toBool())
            return quickPercentages()[i];
    }
    return std::nullopt;
}

// Changes only the texts around the field and the chips' visibility; a value already typed is kept
// when the type switches.
void QuickDiscountDialog::refreshForType()
{
    const bool percentage = m_type == DiscountType::percentage;
    m_chipsRow->setVisible(percentage);
    m_value->setLabel(percentage ? u"نسبة الخصم %"_s : u"قيمة الخصم"_s);
    m_value->setHint(percentage ? u"مثال: 10"_s : u"مثال: 5000"_s);
    m_unit->setText(percentage ? u"%"_s : u"د.ع"_s);
}

void QuickDiscountDialog::refreshChips()
{
    // Exactly the whole number of the chip: 7.5 or 10.0 highlight none.
    const QString text = m_value->text();
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        QPushButton *chip = m_chips[i];
        const bool on = text == QString::number(quickPercentages()[i]);
        // Typing runs this on each change, so chips whose state is unchanged skip the restyling. A
        // property not yet set reads as false.
        if (chip->property("highlighted").toBool() == on)
            continue;
        chip->setProperty("highlighted", on);
        // A style sheet's [highlighted="true"] selector is not re-evaluated when the property
        // changes; unpolishing and polishing again makes the new look appear.
        chip->style()->unpolish(chip);
        chip->style()->polish(chip);
    }
}

} // namespace norvale
