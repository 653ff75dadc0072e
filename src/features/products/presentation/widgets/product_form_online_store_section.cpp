/*
 * Builds a card with a description editor above a coloured box that holds the online-store
 * checkbox. The description travels through its text controller, while the checkbox reports
 * through a callback. The box's colours, icon and texts are picked once from the starting flag; a
 * toggle only calls the callback, so their look belongs to the value the section was built with.
 */
#include "features/products/presentation/widgets/product_form_online_store_section.h"

#include "features/products/presentation/widgets/product_form_card.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/text_controller.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

ProductFormOnlineStoreSection::ProductFormOnlineStoreSection(TextController *description, bool showInOnlineStore,
                                                             std::function<void(bool)> onShowChanged, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ProductFormCard(u"المتجر الإلكتروني"_s, u"storefront"_s, this);
    outer->addWidget(card);
    QVBoxLayout *body = card->body();

    auto *label = new QLabel(u"وصف المنتج (يظهر في المتجر الإلكتروني)"_s, card);
    label->setStyleSheet(u"color:#424242; font-size:13px;"_s);
    body->addWidget(label);
    auto *frame = new QFrame(card);
    frame->setObjectName(u"descriptionBox"_s);
    // Tied to the object name because the label and the text editor inside are QFrames too and
    // would otherwise get the same border.
    frame->setStyleSheet(u"QFrame#descriptionBox { background:#E3F2FD; border:1px solid #BBDEFB; border-radius:8px; }"_s);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 6, 8, 6);
    row->addWidget(MaterialIcons::label(u"description"_s, QColor(0x19, 0x76, 0xD2), 20, frame), 0, Qt::AlignTop);
    m_description = new QPlainTextEdit(frame);
    m_description->setPlaceholderText(u"اكتب وصفاً جذاباً للمنتج يراه الزبائن"_s);
    // The visible label is a separate widget, so its text is repeated here to give screen readers
    // a name for the editor.
    m_description->setAccessibleName(label->text());
    m_description->setFrameShape(QFrame::NoFrame);
    m_description->setStyleSheet(u"QPlainTextEdit { background:transparent; font-size:14px; }"_s);
    // Tab moves on to the next control instead of typing a tab character, so the keyboard can
    // leave the field.
    m_description->setTabChangesFocus(true);
    const int line = m_description->fontMetrics().lineSpacing();
    // Three lines of text plus 14 pixels: a line spacing of 18 gives a height of 68. Longer text
    // scrolls inside.
    m_description->setFixedHeight(line * 3 + 14);
    row->addWidget(m_description, 1);
    body->addWidget(frame);
    // Without a controller the editor still accepts text, but nothing here passes it on.
    if (description)
        bindTextField(m_description, description);
    auto *help = new QLabel(u"الوصف يظهر عند الضغط على المنتج في المتجر"_s, card);
    help->setStyleSheet(u"color:#616161; font-size:12px;"_s);
    body->addWidget(help);

    auto *box = new QFrame(card);
    box->setObjectName(u"onlineSwitchBox"_s);
    const bool on = showInOnlineStore;
    box->setStyleSheet(on ? u"QFrame#onlineSwitchBox { background:#E8F5E9; border:1px solid #A5D6A7; border-radius:10px; }"_s
                          : u"QFrame#onlineSwitchBox { background:#FFEBEE; border:1px solid #EF9A9A; border-radius:10px; }"_s);
    auto *switchRow = new QHBoxLayout(box);
    switchRow->setContentsMargins(12, 8, 12, 8);
    switchRow->addWidget(MaterialIcons::label(on ? u"storefront"_s : u"store_mall_directory"_s,
                                              on ? QColor(0x2E, 0x7D, 0x32) : QColor(0xC6, 0x28, 0x28), 24, box));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(on ? u"ظاهر في المتجر الإلكتروني"_s : u"مخفي من المتجر الإلكتروني"_s, box);
    m_title->setStyleSheet(u"font-weight:bold; font-size:14px; color:%1; background:transparent; border:none;"_s.arg(
        on ? u"#1B5E20"_s : u"#B71C1C"_s));
    texts->addWidget(m_title);
    m_subtitle = new QLabel(on ? u"الزبائن يشوفون هذا المنتج في المتجر"_s : u"الزبائن ما يشوفون هذا المنتج"_s, box);
    m_subtitle->setStyleSheet(u"color:#424242; font-size:12px; background:transparent; border:none;"_s);
    texts->addWidget(m_subtitle);
    switchRow->addLayout(texts, 1);
    m_switch = new QCheckBox(box);
    m_switch->setObjectName(u"online_store_switch"_s);
    // The checkbox has no text of its own, so it needs a name for screen readers. The name is the
    // same in both states because the tick already tells them apart.
    m_switch->setAccessibleName(u"ظاهر في المتجر الإلكتروني"_s);
    m_switch->setChecked(on);
    switchRow->addWidget(m_switch);
    body->addWidget(box);
    // Connected after setChecked, so the starting value is not reported as a change. toggled also
    // fires when code changes the box later, not just on a click.
    connect(m_switch, &QCheckBox::toggled, this, [onShowChanged = std::move(onShowChanged)](bool value) {
        if (onShowChanged)
            onShowChanged(value);
    });
}

} // namespace norvale
