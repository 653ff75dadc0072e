/*
 * Builds the stock card in one pass: a stock field, or a notice in its place when the product has
 * variants, and then the low-stock threshold in either case. The text controllers are handed to
 * the fields, and no quantity is read or checked here. The two flags are used only during
 * construction, so the card has to be built again when one of them changes.
 */
#include "features/products/presentation/widgets/product_form_inventory_section.h"

#include "features/products/presentation/widgets/product_form_card.h"
#include "features/products/presentation/widgets/product_form_text_field.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/character_filter.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

// With hasVariants set, the stock controller and the editing flag have no effect.
ProductFormInventorySection::ProductFormInventorySection(TextController *stock, TextController *lowStockThreshold,
                                                         bool editing, bool hasVariants, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ProductFormCard(u"المخزون"_s, u"inventory_2"_s, this);
    outer->addWidget(card);
    if (hasVariants) {
        m_notice = productFormNotice(u"المخزون والكميات تُدار الآن عبر قسم (المتغيرات) أعلاه في هذه الشاشة."_s,
                                     QColor(0x9C, 0x27, 0xB0), u"info"_s, card);
        card->body()->addWidget(m_notice);
    } else {
        ProductFormTextField::Options options;
        options.hint = u"0"_s;
        options.icon = u"warehouse"_s;
        options.required = true;
        options.keyboard = KeyboardType::number;
        // The pattern lists digits without the point that price fields accept, so quantities are
        // whole numbers.
        options.filter = new CharacterFilter(u"0-9"_s);
        options.action = TextInputAction::next;
        // The field stays in place when locked, still showing its quantity, and the lock's tooltip
        // tells the user where stock is changed instead.
        if (editing) {
            options.readOnly = true;
            auto *lock = MaterialIcons::label(u"lock"_s, QColor(0x9E, 0x9E, 0x9E), 20);
            lock->setObjectName(u"stockLock"_s);
            lock->setToolTip(u"لا يمكن تعديل المخزون من شاشة تعديل المنتج. استخدم الجرد أو أوامر الشراء."_s);
            options.trailing = lock;
        }
        // The options are moved away here, so each setting, the lock included, must be made before
        // this line.
        m_stock = new ProductFormTextField(stock, u"الكمية المتوفرة *"_s, std::move(options), card);
        card->body()->addWidget(m_stock);
    }
    ProductFormTextField::Options threshold;
    threshold.hint = u"مثال: 10 - سيتم التنبيه عندما يقل المخزون عن 10"_s;
    threshold.icon = u"warning"_s;
    threshold.keyboard = KeyboardType::number;
    threshold.filter = new CharacterFilter(u"0-9"_s);
    threshold.action = TextInputAction::done;
    m_threshold = new ProductFormTextField(lowStockThreshold, u"🚨 حد التنبيه للمخزون المنخفض (اختياري)"_s,
                                           std::move(threshold), card);
    card->body()->addWidget(m_threshold);
}

} // namespace norvale
