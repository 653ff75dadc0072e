/*
 * Builds a form that crosses chosen sizes with chosen colours and gives each pair the same
 * quantity, cost and prices. The selections in m_sizes and m_colors are the source of truth: a
 * chip click or a custom entry changes them, then rebuildChips draws the chips anew and refresh
 * updates the dependent labels. The currency box feeds m_currency, which decides the cost's unit
 * and its conversion. create checks the input, makes one model row, hands the extended list to the
 * callback and accepts the dialog; refused input shows a toast and leaves the form open.
 */
#include "features/products/presentation/widgets/bulk_variant_dialog.h"

#include "features/products/presentation/widgets/inline_variant_entry.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/chip_flow_layout.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(u"font-weight:bold; font-size:14px; color:#424242;"_s);
    return label;
}

// Collects the values of one optional member that are not presets, in order of first appearance,
// so that sizes and colours share one routine. With M a preset, rows of M, 47, none and 47 give
// just 47.
QStringList distinctOutside(const QList<VariantEntryData> &rows, const QStringList &presets,
                            const std::optional<QString> VariantEntryData::*member)
{
    QStringList custom;
    for (const VariantEntryData &row : rows) {
        const std::optional<QString> &value = row.*member;
        if (value && !presets.contains(*value) && !custom.contains(*value))
            custom.append(*value);
    }
    return custom;
}

} // namespace

BulkVariantDialog::BulkVariantDialog(QList<VariantEntryData> current, std::optional<double> defaultRetailPrice,
                                     ExchangeRateReading rate, std::function<void(QList<VariantEntryData>)> onCreate,
                                     QWidget *parent)
    : KitDialog(parent), m_current(std::move(current)), m_rate(rate), m_onCreate(std::move(onCreate))
{
    setWindowTitle(u"إضافة متغيرات جماعية"_s);
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(520);
    // Custom values already used by the current rows get chips of their own, though they start
    // unselected. This has to come before rebuildChips at the end of the constructor, which reads
    // both lists.
    m_customSizes = distinctOutside(m_current, VariantEntryData::presetSizes(), &VariantEntryData::size);
    m_customColors = distinctOutside(m_current, VariantEntryData::presetColors(), &VariantEntryData::color);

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
    auto *content = new QWidget;
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    resize(580, 760);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 14);
    column->setSpacing(10);
    // Widgets made with the dialog as parent move into the scrolled content when they are put in
    // its layout, so they scroll with it.
    auto *title = new QLabel(windowTitle(), this);
    title->setStyleSheet(u"font-weight:bold; font-size:17px; color:#212121;"_s);
    column->addWidget(title);

    column->addWidget(heading(u"اختر المقاسات:"_s, this));
    m_sizeChips = new QWidget(this);
    // The layout installs itself on its parent widget, and rebuildChips reaches it through
    // holder->layout().
    new ChipFlowLayout(m_sizeChips, 6, 6);
    column->addWidget(m_sizeChips);
    auto *sizeRow = new QHBoxLayout;
    m_sizeField = new QLineEdit(this);
    m_sizeField->setPlaceholderText(u"إضافة مقاس مخصص..."_s);
    m_sizeField->setAccessibleName(u"إضافة مقاس مخصص"_s);
    m_addSize = new QPushButton(MaterialIcons::icon(u"add"_s, QColor(0x7B, 0x1F, 0xA2), 18), QString(), this);
    m_addSize->setToolTip(u"إضافة"_s);
    // In a QDialog push buttons are auto-default from the start, and Enter in a line edit would
    // press one. Switching that off on the buttons here leaves Enter to the returnPressed
    // connections below, so adding a custom size cannot also create the variants or close the
    // dialog.
    m_addSize->setAutoDefault(false);
    sizeRow->addWidget(m_sizeField, 1);
    sizeRow->addWidget(m_addSize);
    column->addLayout(sizeRow);

    column->addWidget(heading(u"اختر الألوان:"_s, this));
    m_colorChips = new QWidget(this);
    new ChipFlowLayout(m_colorChips, 6, 6);
    column->addWidget(m_colorChips);
    auto *colorRow = new QHBoxLayout;
    m_colorField = new QLineEdit(this);
    m_colorField->setPlaceholderText(u"إضافة لون مخصص..."_s);
    m_colorField->setAccessibleName(u"إضافة لون مخصص"_s);
    m_addColor = new QPushButton(MaterialIcons::icon(u"add"_s, QColor(0x7B, 0x1F, 0xA2), 18), QString(), this);
    m_addColor->setToolTip(u"إضافة"_s);
    m_addColor->setAutoDefault(false);
    colorRow->addWidget(m_colorField, 1);
    colorRow->addWidget(m_addColor);
    column->addLayout(colorRow);

    m_count = new QLabel(this);
    m_count->setObjectName(u"variantCount"_s);
    m_count->setStyleSheet(u"color:#6A1B9A; font-weight:bold; font-size:14px;"_s);
    column->addWidget(m_count);

    column->addWidget(heading(u"القيم الافتراضية لكل متغير:"_s, this));
    auto *currencyRow = new QHBoxLayout;
    currencyRow->addWidget(new QLabel(u"عملة الشراء"_s, this));
    m_currencyBox = new QComboBox(this);
    m_currencyBox->setAccessibleName(u"عملة الشراء"_s);
    // The visible text is the currency sign, while the item data carries the code that m_currency
    // holds and that refresh and create compare with.
    m_currencyBox->addItem(u"د.ع"_s, u"IQD"_s);
    m_currencyBox->addItem(u"$"_s, u"USD"_s);
    currencyRow->addWidget(m_currencyBox);
    m_rateLine = new QLabel(variant_entry::rateLine(m_rate), this);
    m_rateLine->setObjectName(u"rateLine"_s);
    m_rateLine->setWordWrap(true);
    // A rate that is not the shop's own is set in bold orange to stand out from the usual blue.
    m_rateLine->setStyleSheet(m_rate.isShopRate ? u"color:#1565C0; font-size:12px;"_s
                                                : u"color:#E65100; font-size:12px; font-weight:bold;"_s);
    currencyRow->addWidget(m_rateLine, 1);
    column->addLayout(currencyRow);

    auto *values = new QHBoxLayout;
    // numberField returns the line edit and hands back its surrounding box through the last
    // argument. The variable is reused, so each box has to be added to a layout before the next
    // call overwrites it.
    QWidget *box = nullptr;
    // A minus may be typed here, to be refused on create rather than silently dropped.
    m_quantity = variant_entry::numberField(this, u"الكمية"_s, u"قطعة"_s, QString(), u"0-9\\-"_s, nullptr, &box);
    values->addWidget(box, 1);
    // Only the cost keeps its suffix label, because its unit follows the chosen currency; the
    // selling prices stay in dinars.
    m_cost = variant_entry::numberField(this, u"التكلفة"_s, u"د.ع"_s, QString(), u"0-9."_s, &m_costSuffix, &box);
    values->addWidget(box, 1);
    m_retail = variant_entry::numberField(this, u"البيع"_s, u"د.ع"_s, QString(), u"0-9."_s, nullptr, &box);
    values->addWidget(box, 1);
    column->addLayout(values);
    auto *optional = new QHBoxLayout;
    m_wholesale = variant_entry::numberField(this, u"الجملة (اختياري)"_s, u"د.ع"_s, u"مثل البيع"_s, u"0-9."_s, nullptr,
                                             &box);
    optional->addWidget(box, 1);
    m_vip = variant_entry::numberField(this, u"مميز (اختياري)"_s, u"د.ع"_s, u"مثل البيع"_s, u"0-9."_s, nullptr, &box);
    optional->addWidget(box, 1);
    column->addLayout(optional);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *back = new QPushButton(u"ارجع"_s, this);
    back->setAutoDefault(false);
    back->setStyleSheet(u"QPushButton { color:#616161; background:transparent; border:none; font-size:14px;"
                        " padding:8px 14px; }"_s);
    m_create = new QPushButton(u"إنشاء المتغيرات"_s, this);
    m_create->setAutoDefault(false);
    m_create->setStyleSheet(u"QPushButton { color:white; background:#7B1FA2; border:none; border-radius:8px;"
                            " font-weight:bold; font-size:14px; padding:8px 20px; }"_s);
    buttons->addWidget(back);
    buttons->addWidget(m_create);
    buttons->setContentsMargins(20, 0, 20, 0);
    outer->addLayout(buttons);

    m_quantity->setText(u"1"_s);
    // A whole price such as 25000.0 is shown without decimals, while 12.5 keeps its fraction.
    // Without a default the field stays empty and has to be filled in before create accepts it.
    if (defaultRetailPrice) {
        m_retail->setText(*defaultRetailPrice == std::floor(*defaultRetailPrice)
                              ? number_text::fixed(*defaultRetailPrice, 0)
                              : number_text::shortest(*defaultRetailPrice));
    }

    connect(m_addSize, &QPushButton::clicked, this,
            [this] { addCustom(m_sizeField, VariantEntryData::presetSizes(), m_customSizes, m_sizes); });
    // Enter goes through the button's click, so both ways of adding run the same handler.
    connect(m_sizeField, &QLineEdit::returnPressed, m_addSize, &QPushButton::click);
    connect(m_addColor, &QPushButton::clicked, this,
            [this] { addCustom(m_colorField, VariantEntryData::presetColors(), m_customColors, m_colors); });
    connect(m_colorField, &QLineEdit::returnPressed, m_addColor, &QPushButton::click);
    // activated fires for a choice made by the user and not for an index set from code, so code
    // that changes the box does not update m_currency by itself.
    connect(m_currencyBox, &QComboBox::activated, this, [this](int index) {
        m_currency = m_currencyBox->itemData(index).toString();
        refresh();
    });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, &BulkVariantDialog::create);
    // Both calls are needed to bring the fresh form in line with its state: the chips do not exist
    // before the first one, and the second hides the count and the rate line.
    rebuildChips();
    refresh();
}

void BulkVariantDialog::toggleSize(const QString &size)
{
    // removeOne tells whether the size was selected. With S selected, toggling M gives S, M, and
    // toggling M again gives S. New picks go to the end, so the list keeps the order of selection.
    if (!m_sizes.removeOne(size))
        m_sizes.append(size);
    rebuildChips();
    refresh();
}

void BulkVariantDialog::toggleColor(const QString &color)
{
    if (!m_colors.removeOne(color))
        m_colors.append(color);
    rebuildChips();
    refresh();
}

// Adds the trimmed text as a chip and selects it. A text that matches a preset gets no second chip
// but is still selected, and one already selected stays so rather than being toggled off. Blank
// input changes nothing and leaves the field as it is. The comparison is exact, so a different
// letter case counts as another value.
void BulkVariantDialog::addCustom(QLineEdit *field, const QStringList &presets, QStringList &custom,
                                  QStringList &selected)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return;
    if (!presets.contains(text) && !custom.contains(text))
        custom.append(text);
    if (!selected.contains(text))
        selected.append(text);
    field->clear();
    rebuildChips();
    refresh();
}

QPushButton *BulkVariantDialog::sizeChip(const QString &size) const
{
    // Chips are found by their value property. The pointer is good only until the next
    // rebuildChips, which replaces every chip.
    for (QPushButton *chip : m_sizeChips->findChildren<QPushButton *>()) {
        if (chip->property("value").toString() == size)
            return chip;
    }
    return nullptr;
}

QPushButton *BulkVariantDialog::colorChip(const QString &color) const
{
    for (QPushButton *chip : m_colorChips->findChildren<QPushButton *>()) {
        if (chip->property("value").toString() == color)
            return chip;
    }
    return nullptr;
}

// Replaces all chips of both groups from the presets, the custom lists and the selections, so a
// chip's checked state is derived from the lists and never read back.
void BulkVariantDialog::rebuildChips()
{
    const auto fill = [this](QWidget *holder, const QStringList &values, const QStringList &selected, bool colors) {
        for (QPushButton *old : holder->findChildren<QPushButton *>()) {
            old->hide();
            // Detached at once so that sizeChip and colorChip no longer find the old chip next to
            // its replacement.
            old->setParent(nullptr);
            // The rebuild can run inside the click handler of one of these chips, so deleting it
            // directly would destroy the sender in the middle of its own signal.
            old->deleteLater();
        }
        for (const QString &value : values) {
            auto *chip = new QPushButton(value, holder);
            chip->setProperty("value", value);
            chip->setCheckable(true);
            chip->setChecked(selected.contains(value));
            chip->setAutoDefault(false);
            if (colors)
                chip->setIcon(variant_entry::swatch(InlineVariantEntry::_getColorForName(value)));
            chip->setStyleSheet(u"QPushButton { background:white; border:1px solid #E0E0E0; border-radius:14px;"
                                " padding:4px 12px; font-size:13px; color:#424242; }"
                                " QPushButton:checked { background:#7B1FA2; border-color:#7B1FA2; color:white;"
                                " font-weight:bold; }"_s);
            // The value is captured by copy because the loop's list does not live until the click.
            connect(chip, &QPushButton::clicked, this, [this, value, colors] {
                if (colors)
                    toggleColor(value);
                else
                    toggleSize(value);
            });
            holder->layout()->addWidget(chip);
        }
    };
    fill(m_sizeChips, VariantEntryData::presetSizes() + m_customSizes, m_sizes, false);
    fill(m_colorChips, VariantEntryData::presetColors() + m_customColors, m_colors, true);
}

void BulkVariantDialog::refresh()
{
    const bool both = !m_sizes.isEmpty() && !m_colors.isEmpty();
    m_count->setVisible(both);
    m_count->setText(u"سيتم إنشاء %1 متغير"_s.arg(m_sizes.size() * m_colors.size()));
    // The rate matters only for a cost typed in dollars, so its line is hidden for dinars.
    // Changing the currency alters the suffix but leaves the typed number alone.
    const bool usd = m_currency == u"USD"_s;
    m_rateLine->setVisible(usd);
    m_costSuffix->setText(usd ? u"$"_s : u"د.ع"_s);
}

void BulkVariantDialog::create()
{
    if (m_sizes.isEmpty() || m_colors.isEmpty()) {
        AppToast::of(this)->show(u"اختر مقاس ولون واحد على الأقل"_s, ToastKind::warning, std::chrono::seconds(4));
        return;
    }
    // A quantity that cannot be read counts as one piece, the same as the field's starting value.
    // Zero is accepted.
    const std::int64_t quantity = variant_entry::readWhole(m_quantity->text()).value_or(1);
    // Pieces below none would enter the catalogue as negative stock.
    if (quantity < 0) {
        AppToast::of(this)->show(u"اكتب الكمية والتكلفة والسعر"_s, ToastKind::error, std::chrono::seconds(4));
        return;
    }
    // An unreadable cost or price becomes 0 and is then refused by the check below, so both have
    // to be above zero.
    const double cost = variant_entry::readReal(m_cost->text()).value_or(0);
    const double price = variant_entry::readReal(m_retail->text()).value_or(0);
    if (cost <= 0 || price <= 0) {
        AppToast::of(this)->show(u"اكتب التكلفة والسعر"_s, ToastKind::error, std::chrono::seconds(4));
        return;
    }
    const bool usd = m_currency == u"USD"_s;
    // The model has no size or colour; the grid supplies them. The first cost is in dinars and the
    // last one is the amount as typed: 10 dollars at a rate of 1500 gives 15000 and 10. Wholesale
    // and VIP prices are passed on as optionals, so a blank one is not turned into zero.
    const VariantEntryData model(std::nullopt, std::nullopt, usd ? cost * m_rate.rate : cost, price,
                                 variant_entry::readReal(m_wholesale->text()), variant_entry::readReal(m_vip->text()),
                                 quantity, m_currency, cost);
    // The selections are passed in the order they were picked. The callback runs before accept(),
    // so the caller has the new list by the time the dialog reports its result.
    if (m_onCreate)
        m_onCreate(appendVariantGrid(m_current, m_sizes, m_colors, model));
    accept();
}

} // namespace norvale
