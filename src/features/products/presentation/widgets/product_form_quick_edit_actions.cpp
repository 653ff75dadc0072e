/*
 * Builds the green strip with its two coloured buttons and wires each button to a callback
 * supplied by the caller. The strip moves the callbacks into the buttons, and a click runs the
 * matching one; neither class edits prices or images itself. The layout is made once, in the
 * constructors.
 */
#include "features/products/presentation/widgets/product_form_quick_edit_actions.h"

#include "features/products/presentation/widgets/product_form_card.h"
#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

// The icon and label are child widgets in a layout, not the button's own icon and text.
// QPushButton takes its size hint and accessible name from its own text, which is empty here, so
// both the minimum height and the name are set by hand.
QuickActionButton::QuickActionButton(const QString &icon, const QString &label, std::function<void()> action,
                                     const QColor &color, QWidget *parent)
    : QPushButton(parent)
{
    setAccessibleName(label);
    setMinimumHeight(68);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(u"QPushButton { background:%1; border:1px solid %2; border-radius:10px; }"_s.arg(
        cssColor(color, 26), cssColor(color, 77)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto *glyph = MaterialIcons::label(icon, color, 24, this);
    // Lets a press on the icon reach the button beneath it; the text label needs the same.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    auto *text = new QLabel(label, this);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    text->setStyleSheet(u"background:transparent; border:none; font-weight:bold; font-size:13px; color:%1;"_s.arg(
        cssColor(color.darker(160))));
    column->addWidget(text, 0, Qt::AlignHCenter);
    // Calling an empty std::function throws, so a button built without an action just ignores the
    // click.
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

ProductFormQuickEditActions::ProductFormQuickEditActions(std::function<void()> onEditPrices,
                                                         std::function<void()> onChangeImage, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"quickEditActions"_s);
    // The selector names this object because QLabel is a QFrame too, and a plain QFrame rule would
    // also match the labels inside.
    setStyleSheet(u"QFrame#quickEditActions { background:#F1F8E9; border:1px solid #C5E1A5; border-radius:12px; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(u"speed"_s, QColor(0x38, 0x8E, 0x3C), 20, this));
    auto *title = new QLabel(u"تعديل سريع"_s, this);
    title->setStyleSheet(u"font-weight:bold; font-size:14px; color:#2E7D32; background:transparent; border:none;"_s);
    head->addWidget(title, 1);
    column->addLayout(head);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_prices = new QuickActionButton(u"attach_money"_s, u"تعديل الأسعار"_s, std::move(onEditPrices),
                                     QColor(0x21, 0x96, 0xF3), this);
    m_image = new QuickActionButton(u"photo_camera"_s, u"تغيير الصورة"_s, std::move(onChangeImage),
                                    QColor(0xE9, 0x1E, 0x63), this);
    row->addWidget(m_prices, 1);
    row->addWidget(m_image, 1);
    column->addLayout(row);
}

} // namespace norvale
