/*
 * Builds a right-to-left form for one variant, fills it from an existing row or from defaults, and
 * turns what was typed into a VariantEntryData on confirm. Size, colour and currency live in
 * m_size, m_color and m_currency: user actions on the widgets write into them, and confirm() reads
 * them instead of the combo boxes. The numbers stay as text in their fields until confirm() parses
 * them. The constructor builds the widgets first, then sets the starting values, and connects the
 * choice and typing signals last. The caller's callback decides whether a complete row closes the
 * dialog.
 */
#include "features/products/presentation/widgets/variant_entry_dialog.h"

#include "features/products/presentation/widgets/inline_variant_entry.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_toast.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Last entry of the size list, after the presets. The handler recognises it by its index, at or
// past the number of presets, and not by this text, so nothing may be added between the presets
// and it. kNewColor works the same way.
const QString kNewSize = u"➕ مقاس جديد (كتابة)"_s;
const QString kNewColor = u"➕ لون جديد (كتابة)"_s;

QLabel *fieldTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(u"color:#424242; font-size:13px;"_s);
    return label;
}

// A number as it was stored, written back into a field: 10 reads "10", 12.5 "12.5".
QString writtenBack(double value)
{
    return value == std::floor(value) ? number_text::fixed(value, 0) : number_text::shortest(value);
}

} // namespace

VariantEntryDialog::VariantEntryDialog(const std::optional<VariantEntryData> &edited,
                                       std::optional<double> defaultRetailPrice, ExchangeRateReading rate,
                                       std::function<bool(const VariantEntryData &)> onConfirm, QWidget *parent)
    : KitDialog(parent), m_editing(edited.has_value()), m_rate(rate), m_onConfirm(std::move(onConfirm))
{
    setWindowTitle(m_editing ? u"تعديل متغير"_s : u"إضافة متغير جديد"_s);
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(420);
    const QStringList &sizes = VariantEntryData::presetSizes();
    const QStringList &colors = VariantEntryData::presetColors();
    // A new row starts on XS and black, and so does an edited row that carries no size or colour.
    // The two close buttons go back to the same values.
    m_size = edited && edited->size ? *edited->size : u"XS"_s;
    m_color = edited && edited->color ? *edited->color : u"أسود"_s;
    m_currency = edited ? edited->purchaseCurrency : u"IQD"_s;

    // The fields scroll when the window is short; the buttons stay in view under them.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fields lie on the frame's rounded card: a ground of the scroll area's own would fill its
    // square corners.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background:transparent; }"_s);
    // No parent is given because setWidget() hands the widget over to the scroll area. Fields
    // created with `this` below move under it once its layout takes them in.
    auto *content = new QWidget;
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    resize(440, 720);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 14);
    column->setSpacing(10);
    auto *title = new QLabel(windowTitle(), this);
    title->setStyleSheet(u"font-weight:bold; font-size:17px; color:#212121;"_s);
    column->addWidget(title);

    // Size.
    column->addWidget(fieldTitle(u"المقاس"_s, this));
    m_sizeBox = new QComboBox(this);
    m_sizeBox->setAccessibleName(u"المقاس"_s);
    m_sizeBox->addItems(sizes);
    // Added after the presets so that a preset has the same index in the box as in presetSizes().
    // The starting index and the activated handler both depend on that.
    m_sizeBox->addItem(kNewSize);
    column->addWidget(m_sizeBox);
    m_sizeCustomRow = new QWidget(this);
    auto *sizeRow = new QHBoxLayout(m_sizeCustomRow);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    m_sizeText = new QLineEdit(m_sizeCustomRow);
    m_sizeText->setPlaceholderText(u"كتابة مقاس مخصص"_s);
    m_sizeText->setAccessibleName(u"كتابة مقاس مخصص"_s);
    sizeRow->addWidget(m_sizeText, 1);
    auto *sizeClose = new QToolButton(m_sizeCustomRow);
    sizeClose->setObjectName(u"closeCustomSize"_s);
    sizeClose->setAutoRaise(true);
    sizeClose->setToolTip(u"رجوع للقائمة"_s);
    sizeClose->setIcon(MaterialIcons::icon(u"close"_s, QColor(0x61, 0x61, 0x61), 18));
    sizeRow->addWidget(sizeClose);
    column->addWidget(m_sizeCustomRow);

    // Colour.
    column->addWidget(fieldTitle(u"اللون"_s, this));
    m_colorBox = new QComboBox(this);
    m_colorBox->setAccessibleName(u"اللون"_s);
    for (const QString &name : colors)
        m_colorBox->addItem(variant_entry::swatch(InlineVariantEntry::_getColorForName(name)), name);
    m_colorBox->addItem(kNewColor);
    column->addWidget(m_colorBox);
    m_colorCustomRow = new QWidget(this);
    auto *colorRow = new QHBoxLayout(m_colorCustomRow);
    colorRow->setContentsMargins(0, 0, 0, 0);
    m_colorText = new QLineEdit(m_colorCustomRow);
    m_colorText->setPlaceholderText(u"كتابة لون مخصص"_s);
    m_colorText->setAccessibleName(u"كتابة لون مخصص"_s);
    colorRow->addWidget(m_colorText, 1);
    auto *colorClose = new QToolButton(m_colorCustomRow);
    colorClose->setObjectName(u"closeCustomColor"_s);
    colorClose->setAutoRaise(true);
    colorClose->setToolTip(u"رجوع للقائمة"_s);
    colorClose->setIcon(MaterialIcons::icon(u"close"_s, QColor(0x61, 0x61, 0x61), 18));
    colorRow->addWidget(colorClose);
    column->addWidget(m_colorCustomRow);

    m_quantity = variant_entry::numberField(this, u"الكمية المتوفرة *"_s, u"قطعة"_s, QString(), u"0-9"_s);
    // numberField() returns the edit itself, which sits in a frame inside a holder with the title.
    // Two steps up the parent chain reach that holder, the piece the layout needs, so a change to
    // that nesting would break this line. The fields below get the holder through the box argument
    // instead.
    column->addWidget(m_quantity->parentWidget()->parentWidget());

    auto *costRow = new QHBoxLayout;
    costRow->setSpacing(10);
    auto *currencyColumn = new QVBoxLayout;
    currencyColumn->setSpacing(3);
    currencyColumn->addWidget(fieldTitle(u"عملة الشراء"_s, this));
    m_currencyBox = new QComboBox(this);
    m_currencyBox->setAccessibleName(u"عملة الشراء"_s);
    // The visible text is for reading; the code in the item data is what goes into m_currency and
    // is compared with USD.
    m_currencyBox->addItem(u"د.ع"_s, u"IQD"_s);
    m_currencyBox->addItem(u"$ (USD)"_s, u"USD"_s);
    currencyColumn->addWidget(m_currencyBox);
    costRow->addLayout(currencyColumn, 1);
    QWidget *costBox = nullptr;
    // The suffix label is kept because refreshCurrency() switches it between dinar and dollar.
    m_cost = variant_entry::numberField(this, u"سعر التكلفة *"_s, u"د.ع"_s, QString(), u"0-9."_s, &m_costSuffix,
                                        &costBox);
    costRow->addWidget(costBox, 1);
    column->addLayout(costRow);
    m_rateLine = new QLabel(variant_entry::rateLine(m_rate), this);
    m_rateLine->setObjectName(u"rateLine"_s);
    m_rateLine->setWordWrap(true);
    m_rateLine->setStyleSheet(m_rate.isShopRate ? u"color:#1565C0; font-size:12px;"_s
                                                : u"color:#E65100; font-size:12px; font-weight:bold;"_s);
    column->addWidget(m_rateLine);

    // Shared by the three calls below, each of which overwrites it, so a field's box has to go
    // into the column before the next field is made.
    QWidget *box = nullptr;
    m_retail = variant_entry::numberField(this, u"سعر البيع *"_s, u"د.ع"_s, QString(), u"0-9."_s, nullptr, &box);
    column->addWidget(box);
    m_wholesale = variant_entry::numberField(this, u"سعر الجملة (اختياري)"_s, u"د.ع"_s, u"افتراضي: سعر البيع"_s,
                                             u"0-9."_s, nullptr, &box);
    column->addWidget(box);
    m_vip = variant_entry::numberField(this, u"سعر مميز (اختياري)"_s, u"د.ع"_s, u"افتراضي: سعر البيع"_s, u"0-9."_s,
                                       nullptr, &box);
    column->addWidget(box);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_back = new QPushButton(u"ارجع"_s, this);
    // QDialog lets Enter in a line edit press an autoDefault button, and buttons in a dialog are
    // autoDefault unless told otherwise. Turning it off on both keeps Enter in a field from
    // leaving or confirming that way.
    m_back->setAutoDefault(false);
    m_back->setStyleSheet(u"QPushButton { color:#616161; background:transparent; border:none; font-size:14px;"
                          " padding:8px 14px; }"_s);
    m_confirm = new QPushButton(m_editing ? u"حفظ"_s : u"إضافة"_s, this);
    m_confirm->setAutoDefault(false);
    m_confirm->setStyleSheet(u"QPushButton { color:white; background:#7B1FA2; border:none; border-radius:8px;"
                             " font-weight:bold; font-size:14px; padding:8px 20px; }"_s);
    buttons->addWidget(m_back);
    buttons->addWidget(m_confirm);
    // The outer layout has no side margins, so this row brings its own 20 pixels to line up with
    // the fields' column.
    buttons->setContentsMargins(20, 0, 20, 0);
    outer->addLayout(buttons);

    // Starting values.
    if (edited) {
        m_quantity->setText(QString::number(edited->quantity));
        // The cost goes back in the currency of the purchase, matching the currency box, and not
        // as its dinar equivalent: a cost of 10 USD reads 10 with USD selected.
        m_cost->setText(writtenBack(edited->unitCostInPurchaseCurrency));
        m_retail->setText(writtenBack(edited->retailPrice));
        if (edited->wholesalePrice)
            m_wholesale->setText(writtenBack(*edited->wholesalePrice));
        if (edited->vipPrice)
            m_vip->setText(writtenBack(*edited->vipPrice));
    } else {
        // A new row starts with one piece and, if the caller gave one, the default retail price.
        // The cost stays empty, so confirm() refuses the row until one is typed.
        m_quantity->setText(u"1"_s);
        if (defaultRetailPrice)
            m_retail->setText(writtenBack(*defaultRetailPrice));
    }
    const bool sizePreset = sizes.contains(m_size);
    // A size outside the presets selects the entry past them and goes into the text field. With
    // six presets, for instance, a preset would get 0 to 5 and a typed size 6.
    m_sizeBox->setCurrentIndex(sizePreset ? sizes.indexOf(m_size) : sizes.size());
    if (!sizePreset)
        m_sizeText->setText(m_size);
    setCustomSize(!sizePreset);
    const bool colorPreset = colors.contains(m_color);
    m_colorBox->setCurrentIndex(colorPreset ? colors.indexOf(m_color) : colors.size());
    if (!colorPreset)
        m_colorText->setText(m_color);
    setCustomColor(!colorPreset);
    m_currencyBox->setCurrentIndex(m_currencyBox->findData(m_currency) < 0 ? 0 : m_currencyBox->findData(m_currency));
    // Brings the suffix and the rate line in step with the starting currency, since the handler
    // connected below reacts only to the user's choice.
    refreshCurrency();

    // activated reports the user's choices, not setCurrentIndex(). Choosing the last entry empties
    // m_size as well as the field, because clearing the field does not emit textEdited and the old
    // preset would otherwise stay as the value.
    connect(m_sizeBox, &QComboBox::activated, this, [this](int index) {
        const QStringList &presets = VariantEntryData::presetSizes();
        if (index >= presets.size()) {
            m_size.clear();
            m_sizeText->clear();
            setCustomSize(true);
        } else {
            m_size = presets.at(index);
        }
    });
    connect(m_sizeText, &QLineEdit::textEdited, this, [this](const QString &text) { m_size = text; });
    connect(sizeClose, &QToolButton::clicked, this, [this] {
        // Value and index are set separately because setCurrentIndex() does not emit activated.
        // They agree only while XS is the first entry of presetSizes().
        m_size = u"XS"_s;
        m_sizeBox->setCurrentIndex(0);
        setCustomSize(false);
    });
    connect(m_colorBox, &QComboBox::activated, this, [this](int index) {
        const QStringList &presets = VariantEntryData::presetColors();
        if (index >= presets.size()) {
            m_color.clear();
            m_colorText->clear();
            setCustomColor(true);
        } else {
            m_color = presets.at(index);
        }
    });
    connect(m_colorText, &QLineEdit::textEdited, this, [this](const QString &text) { m_color = text; });
    connect(colorClose, &QToolButton::clicked, this, [this] {
        // The same pairing for colour: black has to be the first entry of presetColors() for the
        // box to show what m_color holds.
        m_color = u"أسود"_s;
        m_colorBox->setCurrentIndex(0);
        setCustomColor(false);
    });
    connect(m_currencyBox, &QComboBox::activated, this, [this](int index) {
        m_currency = m_currencyBox->itemData(index).toString();
        refreshCurrency();
    });
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &VariantEntryDialog::confirm);
}

// Swaps the drop-down and the typing row so that one of them shows at a time. It leaves m_size
// alone; the caller sets the value that goes with the new mode.
void VariantEntryDialog::setCustomSize(bool on)
{
    m_customSize = on;
    m_sizeBox->setVisible(!on);
    m_sizeCustomRow->setVisible(on);
}

// Colour's counterpart of setCustomSize(), with m_color likewise left to the caller.
void VariantEntryDialog::setCustomColor(bool on)
{
    m_customColor = on;
    m_colorBox->setVisible(!on);
    m_colorCustomRow->setVisible(on);
}

// Changes only what is shown around the cost. The number already typed is not converted, so 10
// typed as dinars stands for 10 dollars after a switch to USD.
void VariantEntryDialog::refreshCurrency()
{
    const bool usd = m_currency == u"USD"_s;
    m_costSuffix->setText(usd ? u"$"_s : u"د.ع"_s);
    m_rateLine->setVisible(usd);
}

void VariantEntryDialog::confirm()
{
    // Empty or unreadable text counts as 0 here, so the one test below catches missing, malformed,
    // zero and negative entries alike.
    const std::int64_t quantity = variant_entry::readWhole(m_quantity->text()).value_or(0);
    const double cost = variant_entry::readReal(m_cost->text()).value_or(0);
    const double price = variant_entry::readReal(m_retail->text()).value_or(0);
    if (quantity <= 0 || cost <= 0 || price <= 0) {
        AppToast::of(this)->show(u"اكتب الكمية والتكلفة والسعر"_s, ToastKind::error, std::chrono::seconds(4));
        return;
    }
    const bool usd = m_currency == u"USD"_s;
    // The row carries the cost twice: in dinars, converted with the rate given at opening, and as
    // typed next to its currency. 10 USD at a rate of 1500 gives 15000 and 10; a dinar cost is the
    // same in both. An empty or unreadable wholesale or VIP price is passed as absent, not as 0.
    const VariantEntryData row(m_size, m_color, usd ? cost * m_rate.rate : cost, price,
                               variant_entry::readReal(m_wholesale->text()), variant_entry::readReal(m_vip->text()),
                               quantity, m_currency, cost);
    // The callback runs before accept(), while the dialog is still open. With no callback set, a
    // complete row closes the dialog directly.
    if (m_onConfirm && !m_onConfirm(row))
        return;
    accept();
}

} // namespace norvale
