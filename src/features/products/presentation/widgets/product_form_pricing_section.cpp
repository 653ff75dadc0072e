/*
 * Builds the form's pricing in one of two shapes, chosen once in the constructor. With variants
 * there is a notice and, when the product has an id, a button that leads to the variant manager.
 * Otherwise there is a card with cost and sale price in the first row, VIP and wholesale prices in
 * the second, and unit conversion below. Prices live in the controllers from the inputs, and each
 * price field reports edits through the same onChanged callback. Access to wholesale prices and
 * unit conversion goes through feature gates.
 */
#include "features/products/presentation/widgets/product_form_pricing_section.h"

#include "core/presentation/placeholder_screen.h"
#include "core/routing/navigator.h"
#include "features/products/presentation/widgets/product_form_card.h"
#include "features/products/presentation/widgets/product_form_price_field.h"
#include "features/products/presentation/widgets/unit_conversion_section.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/text_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kPurple(0x9C, 0x27, 0xB0);
const QColor kOrange(0xFF, 0x98, 0x00);

} // namespace

// Only the exact text "USD" gives the dollar label; "usd" gets the dinar one.
// _buildDynamicCostField makes the same comparison to pick the controller, so both must change
// together or the label would name the wrong currency.
QString ProductFormPricingSection::costLabelFor(const QString &currency)
{
    return currency == u"USD"_s ? u"سعر التكلفة (دولار)"_s : u"سعر التكلفة (دينار)"_s;
}

ProductFormPricingSection::ProductFormPricingSection(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (m_inputs.hasVariants) {
        outer->addWidget(_buildVariantPricingInfo());
        // Leaves before the card is built, so none of the price or unit fields are created for a
        // product with variants.
        return;
    }
    auto *card = new ProductFormCard(u"التسعير"_s, u"local_offer"_s, this);
    outer->addWidget(card);
    QVBoxLayout *body = card->body();

    auto *first = new QHBoxLayout;
    first->setSpacing(12);
    // Without this right the cost is left out altogether, not shown locked, and the sale price
    // takes the whole row.
    if (m_inputs.canTypeCost) {
        m_cost = _buildDynamicCostField();
        first->addWidget(m_cost, 1, Qt::AlignTop);
    }
    // The options are filled by position: hint, icon, accent, required, help text, callback. Hint
    // and icon are both strings, so swapping them would still compile. Of the three selling prices
    // only this one is required.
    m_sale = new ProductFormPriceField(
        m_inputs.salePrice, u"سعر البيع"_s,
        {u"0"_s, u"sell"_s, QColor(0x21, 0x96, 0xF3), true, u"السعر للزبائن (الافتراضي)"_s, m_inputs.onChanged}, card);
    first->addWidget(m_sale, 1, Qt::AlignTop);
    // Attaching the row also gives its widgets their parent, which the cost field for a new
    // product does not have until then.
    body->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(12);
    m_vip = new ProductFormPriceField(
        m_inputs.vipPrice, u"سعر مميز (اختياري)"_s,
        {u"(نفس سعر البيع)"_s, u"star"_s, kPurple, false, u"السعر للزبائن المميزين"_s, m_inputs.onChanged}, card);
    second->addWidget(m_vip, 1, Qt::AlignTop);
    auto *wholesale = new ProductFormPriceField(m_inputs.wholesalePrice, u"سعر الجملة (اختياري)"_s,
                                                {u"(نفس سعر البيع)"_s, u"business"_s, QColor(0x4C, 0xAF, 0x50), false,
                                                 u"السعر للبيع بكميات كبيرة"_s, m_inputs.onChanged});
    // Without the feature the half stays empty rather than the VIP price widening.
    m_wholesaleGate = new FeatureGate(m_inputs.shop, AppFeature::wholesalePricing, wholesale, nullptr, false, card);
    auto *wholesaleHalf = new QWidget(card);
    auto *halfLayout = new QVBoxLayout(wholesaleHalf);
    halfLayout->setContentsMargins(0, 0, 0, 0);
    halfLayout->addWidget(m_wholesaleGate);
    // Keeps the wholesale field at the top of its half, in line with the VIP field, which is
    // aligned to the top.
    halfLayout->addStretch();
    second->addWidget(wholesaleHalf, 1);
    body->addLayout(second);

    m_units = new UnitConversionSection(m_inputs.purchaseUnit, m_inputs.saleUnit, m_inputs.conversionFactor);
    m_unitGate = new FeatureGate(m_inputs.shop, AppFeature::unitConversion, m_units, nullptr, false, card);
    body->addWidget(m_unitGate);
}

QWidget *ProductFormPricingSection::_buildVariantPricingInfo()
{
    auto *card = new QFrame(this);
    card->setObjectName(u"variantPricingInfo"_s);
    card->setStyleSheet(u"QFrame#variantPricingInfo { background:%1; border:1px solid %2; border-radius:12px; }"
                        " QLabel { background:transparent; border:none; }"_s
                            .arg(cssColor(kPurple, 20), cssColor(kPurple, 77)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(u"palette"_s, kPurple, 24, card));
    auto *title = new QLabel(u"هذا المنتج يحتوي على متغيرات (مقاسات/ألوان)"_s, card);
    title->setWordWrap(true);
    title->setStyleSheet(u"font-weight:bold; font-size:15px; color:#6A1B9A;"_s);
    head->addWidget(title, 1);
    column->addLayout(head);
    column->addWidget(productFormNotice(u"الأسعار والتكلفة تُدار الآن من خلال قسم (المتغيرات والمخزون)."_s, kPurple,
                                        u"info"_s, card));
    // The button needs a product to open, so without an id, or with an empty one, only the notice
    // is shown.
    if (m_inputs.productId && !m_inputs.productId->isEmpty()) {
        m_manage = new QPushButton(MaterialIcons::icon(u"edit"_s, Qt::white, 18), u"إدارة المتغيرات والأسعار"_s, card);
        m_manage->setObjectName(u"manageVariantsButton"_s);
        m_manage->setStyleSheet(u"QPushButton { background:#7B1FA2; color:white; border:none; border-radius:8px;"
                                " font-weight:bold; font-size:14px; padding:10px; text-align:center; }"_s);
        connect(m_manage, &QPushButton::clicked, this, &ProductFormPricingSection::openVariants);
        column->addWidget(m_manage);
    }
    return card;
}

// The shop is looked up at the click, not when the section is built, so the id is the one current
// at that moment. With no shop source or no shop the id stays empty and the call still goes ahead.
void ProductFormPricingSection::openVariants()
{
    QString shopId;
    if (m_inputs.shop) {
        const ShopState state = m_inputs.shop->shopState();
        if (state.shop)
            shopId = state.shop->id;
    }
    const QString productId = m_inputs.productId.value_or(QString());
    // The callback from the inputs comes first and ends the method. Only without it is a
    // placeholder screen pushed, and with no navigator either the click does nothing.
    if (m_inputs.openVariantManager) {
        m_inputs.openVariantManager(productId, shopId);
        return;
    }
    if (Navigator *navigator = Navigator::enclosing(this))
        navigator->push(new PlaceholderScreen(u"إدارة المتغيرات"_s));
}

// Sets m_costEdit and m_costLabel in both shapes: a required price field for a new product, a
// locked box for one being edited.
QWidget *ProductFormPricingSection::_buildDynamicCostField()
{
    const bool usd = m_inputs.costCurrency == u"USD"_s;
    // Only the controller of the chosen currency is used, and it is picked once, so a change of
    // currency needs the section built again.
    TextController *holder = usd ? m_inputs.costUsd : m_inputs.costIqd;
    const QString label = costLabelFor(m_inputs.costCurrency);
    if (!m_inputs.editing) {
        // The help text names the code and its sign: for USD it ends in "USD ($)", otherwise in
        // the code followed by the dinar sign.
        auto *field = new ProductFormPriceField(
            holder, label,
            {u"0"_s, u"shopping_cart"_s, kOrange, true,
             u"السعر بـ %1 (%2)"_s.arg(m_inputs.costCurrency, usd ? u"$"_s : u"د.ع"_s), m_inputs.onChanged});
        m_costEdit = field->lineEdit();
        m_costLabel = field->labelView();
        return field;
    }
    // A stored product's cost comes from its purchase orders (the cost layers), never typed here.
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_costLabel = new QLabel(label + u" (مقفل)"_s, box);
    m_costLabel->setStyleSheet(u"color:#424242; font-size:13px;"_s);
    column->addWidget(m_costLabel);
    auto *frame = new QFrame(box);
    frame->setObjectName(u"lockedCost"_s);
    frame->setStyleSheet(u"QFrame#lockedCost { background:#EEEEEE; border:1px solid #BDBDBD; border-radius:8px; }"
                         " QLabel { background:transparent; border:none; }"_s);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 2, 8, 2);
    row->addWidget(MaterialIcons::label(u"shopping_cart"_s, QColor(0x75, 0x75, 0x75), 20, frame));
    m_costEdit = new QLineEdit(frame);
    m_costEdit->setFrame(false);
    m_costEdit->setPlaceholderText(u"0"_s);
    m_costEdit->setAccessibleName(m_costLabel->text());
    m_costEdit->setStyleSheet(u"background:transparent; border:none; font-size:14px; padding:6px 0; color:#424242;"_s);
    // Copies the present text first, because the signal below only tells of later changes. A null
    // controller leaves the box with its placeholder.
    m_costEdit->setText(holder ? holder->text() : QString());
    if (holder) {
        // One way only: the box follows the controller and never writes back. With the line edit
        // as receiver, the connection ends when it is deleted, even if the controller lives on.
        connect(holder, &TextController::textChanged, m_costEdit, &QLineEdit::setText);
    }
    m_costEdit->setReadOnly(true);
    // Read-only alone would still let the field take focus; disabled, it is skipped by Tab and
    // clicks. setText keeps working, so the cost still follows its controller.
    m_costEdit->setEnabled(false);
    row->addWidget(m_costEdit, 1);
    auto *lock = MaterialIcons::label(u"lock"_s, kOrange, 20, frame);
    lock->setObjectName(u"costLock"_s);
    lock->setToolTip(u"سعر التكلفة يتم تحديثه تلقائياً من أوامر الشراء (FIFO)"_s);
    row->addWidget(lock);
    column->addWidget(frame);
    column->addWidget(productFormNotice(u"لتحديث التكلفة، أضف مخزون جديد من \"أمر الشراء\""_s, kOrange, u"info"_s, box));
    return box;
}

} // namespace norvale
