/*
 * Builds the basic fields of the product form on top of the caller's text controllers and
 * callbacks. The name is written back when its field reports a valid value, category and brand
 * choices go straight to the owner, and a unit choice passes through applyUnit, which may carry
 * the sale unit along. The static helpers hold the rules for units, barcodes and brands without
 * needing a widget. The controllers are kept as plain pointers, so they must outlive the section.
 */
#include "features/products/presentation/widgets/product_form_basic_info.h"

#include "features/products/presentation/widgets/product_form_card.h"
#include "features/products/presentation/widgets/product_form_text_field.h"
#include "features/products/presentation/widgets/smart_category_selector.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/character_filter.h"
#include "shared/widgets/text_controller.h"
#include "shared/widgets/validated_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Shared by the field's filter and filterBarcode, so both work from the same set.
const QString kBarcodeCharacters = u"0-9A-Za-z"_s;

// The button has no parent yet; adding it to a widget's layout gives it one. With an empty action
// a click does nothing.
QToolButton *iconButton(const QString &icon, const QString &tip, const QColor &color, std::function<void()> action)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setIcon(MaterialIcons::icon(icon, color, 20));
    QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

const QStringList &ProductFormBasicInfo::units()
{
    // Built once, on the first call; later calls return the same list.
    static const QStringList list{u"حبة"_s, u"شريط"_s, u"علبة"_s,  u"قارورة"_s, u"أمبولة"_s, u"كغ"_s,
                                  u"غ"_s,   u"لتر"_s,  u"مل"_s,   u"قطعة"_s,  u"كرتون"_s,  u"رزمة"_s};
    return list;
}

QString ProductFormBasicInfo::filterBarcode(const QString &text)
{
    static const CharacterFilter filter(kBarcodeCharacters);
    return filter.filtered(text);
}

// The picker works with names while the owner passes an id. An id missing from the list gives no
// choice even if brand text is present: the typed text counts only when there is no id at all.
std::optional<QString> ProductFormBasicInfo::brandSelection(const std::optional<QString> &brandId,
                                                            const QList<Brand> &brands, const QString &brandText)
{
    if (!brandId)
        return nonEmpty(brandText);
    for (const Brand &brand : brands) {
        if (brand.id == *brandId)
            return brand.name;
    }
    return std::nullopt;
}

void ProductFormBasicInfo::applyUnit(TextController &unit, TextController &saleUnit,
                                     const std::optional<QString> &chosen)
{
    // Read before setText overwrites it, as the sale unit is compared with the old unit below.
    const QString previous = unit.text().trimmed();
    const QString next = chosen.value_or(QString());
    unit.setText(next);
    const QString sale = saleUnit.text().trimmed();
    // With unit and sale unit both "حبة", choosing "علبة" changes both, while a sale unit of
    // "شريط" stays. Clearing the unit also empties a sale unit that followed it.
    if (sale.isEmpty() || sale == previous)
        saleUnit.setText(next);
}

// The inputs are kept as a member because the callbacks below read them long after the constructor
// has returned.
ProductFormBasicInfo::ProductFormBasicInfo(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ProductFormCard(u"المعلومات الأساسية"_s, u"info"_s, this);
    outer->addWidget(card);
    QVBoxLayout *body = card->body();

    m_name = new ValidatedTextField(u"اسم المنتج"_s, ValidationType::productName,
                                    m_inputs.name ? m_inputs.name->text() : QString(), card);
    m_name->setAutofocus(true);
    m_name->setInputAction(TextInputAction::next);
    connect(m_name, &ValidatedTextField::validValueChanged, this, [this](const QString &value) {
        if (m_inputs.name)
            m_inputs.name->setText(value);
    });
    body->addWidget(m_name);

    // Category and brand.
    auto *pickers = new QHBoxLayout;
    pickers->setSpacing(12);
    // Repeated names are dropped and the first place is kept: A, B, A becomes A, B.
    QStringList categories;
    for (const QString &name : m_inputs.categoryNames) {
        if (!categories.contains(name))
            categories.append(name);
    }
    m_category = new SmartCategorySelector(u"فئة المنتج (اختياري)"_s, u"اكتب للبحث أو إنشاء فئة جديدة"_s,
                                           u"category"_s, categories, m_inputs.selectedCategory,
                                           m_inputs.onCategoryChanged, QColor(0x21, 0x96, 0xF3), card);
    QStringList brandNames;
    for (const Brand &brand : m_inputs.brands)
        brandNames.append(brand.name);
    m_brand = new SmartCategorySelector(
        u"العلامة التجارية (اختياري)"_s, u"اكتب للبحث أو إنشاء علامة جديدة"_s, u"branding_watermark"_s, brandNames,
        brandSelection(m_inputs.selectedBrandId, m_inputs.brands,
                       m_inputs.brandText ? m_inputs.brandText->text() : QString()),
        m_inputs.onBrandChanged, QColor(0xFF, 0x98, 0x00), card);
    pickers->addWidget(m_category, 1, Qt::AlignTop);
    pickers->addWidget(m_brand, 1, Qt::AlignTop);
    body->addLayout(pickers);

    // Barcode and unit.
    auto *codes = new QHBoxLayout;
    codes->setSpacing(12);
    ProductFormTextField::Options barcode;
    barcode.icon = u"qr_code"_s;
    barcode.action = TextInputAction::next;
    // With variants the field gets neither the filter nor the scan and generate buttons, as
    // nothing is entered here.
    if (m_inputs.hasVariants) {
        barcode.hint = u"كل موديل له باركود خاص — عدّل من إدارة المتغيرات"_s;
        barcode.readOnly = true;
        auto *info = MaterialIcons::label(u"info_outline"_s, QColor(0x9E, 0x9E, 0x9E), 20);
        info->setToolTip(u"كل متغير له باركود خاص — عدّل من إدارة المتغيرات"_s);
        barcode.trailing = info;
    } else {
        barcode.hint = u"امسح أو أدخل الباركود"_s;
        barcode.keyboard = KeyboardType::text;
        barcode.filter = new CharacterFilter(kBarcodeCharacters);
        auto *buttons = new QWidget;
        auto *row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *scan = iconButton(u"qr_code_scanner"_s, u"مسح باركود بالكاميرا"_s, QColor(0x21, 0x96, 0xF3),
                                m_inputs.onScanBarcode);
        scan->setObjectName(u"scanBarcodeButton"_s);
        auto *generate = iconButton(u"casino"_s, u"🎲 توليد باركود تلقائي"_s, QColor(0x4C, 0xAF, 0x50),
                                    m_inputs.onGenerateBarcode);
        generate->setObjectName(u"generateBarcodeButton"_s);
        row->addWidget(scan);
        row->addWidget(generate);
        barcode.trailing = buttons;
    }
    // The options are moved away here, so every setting has to come before this line.
    m_barcode = new ProductFormTextField(m_inputs.barcode, u"الباركود"_s, std::move(barcode), card);
    codes->addWidget(m_barcode, 1, Qt::AlignTop);

    // The callback uses m_unit, which is assigned only after the selector's constructor returns,
    // so it has to run on a later choice, not during construction.
    m_unit = new SmartCategorySelector(
        u"📦 وحدة القياس"_s, u"اختر أو اكتب وحدة (حبة، شريط، لتر...)"_s, u"straighten"_s, units(),
        m_inputs.unit ? nonEmpty(m_inputs.unit->text()) : std::nullopt,
        [this](std::optional<QString> chosen) {
            // Both controllers are needed; if either is missing, only the picker changes.
            if (m_inputs.unit && m_inputs.saleUnit)
                applyUnit(*m_inputs.unit, *m_inputs.saleUnit, chosen);
            // The picker is told its new value here, an empty choice included.
            m_unit->setSelectedValue(chosen);
        },
        QColor(0x00, 0x96, 0x88), card);
    codes->addWidget(m_unit, 1, Qt::AlignTop);
    body->addLayout(codes);
}

} // namespace norvale
