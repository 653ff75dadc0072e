/*
 * Builds the product form's top bar once, in the constructor, from one Inputs value. Editing and
 * loading choose which widgets exist, and the class has no setters, so another state takes a new
 * bar. Accessors return null for pieces that were left out: the name and delete button outside
 * editing, and either the save button or the ring.
 */
#include "features/products/presentation/widgets/product_form_app_bar.h"

#include "features/products/presentation/widgets/simple_currency_selector.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/loading_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

ProductFormAppBar::ProductFormAppBar(Inputs inputs, QWidget *parent) : QFrame(parent)
{
    setObjectName(u"productFormAppBar"_s);
    setFixedHeight(56);
    // White on these greens and blues reads only in bold at this size; the shades are the deep ones.
    setStyleSheet(u"QFrame#productFormAppBar { background:%1; } QLabel { color:white; background:transparent; }"_s.arg(
        inputs.editing ? u"#2E7D32"_s : u"#1565C0"_s));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(10);
    auto *tile = MaterialIcons::label(inputs.editing ? u"edit"_s : u"add_box"_s, Qt::white, 22, this);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    // Appended, so the label's own style stays; alpha 51 of 255 is a 20% white tint.
    tile->setStyleSheet(tile->styleSheet() + u" background:rgba(255,255,255,51); border-radius:8px;"_s);
    row->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = new QLabel(inputs.editing ? u"تعديل المنتج"_s : u"منتج جديد"_s, this);
    m_title->setStyleSheet(u"font-weight:bold; font-size:17px;"_s);
    titles->addWidget(m_title);
    if (inputs.editing && inputs.productName) {
        auto *name = new ElidedLabel(*inputs.productName, this);
        name->setStyleSheet(u"font-size:12px;"_s);
        m_name = name;
        titles->addWidget(m_name);
    }
    // The stretch gives the titles the spare width and pushes the controls to the far end.
    row->addLayout(titles, 1);

    m_currency = new SimpleCurrencySelector(inputs.costCurrency, inputs.onCurrencyChanged, true, this);
    row->addWidget(m_currency);
    if (inputs.editing) {
        m_delete = new QToolButton(this);
        m_delete->setAutoRaise(true);
        m_delete->setToolTip(u"حذف المنتج"_s);
        m_delete->setIcon(MaterialIcons::icon(u"delete"_s, Qt::white, 22));
        // The callback is copied into the lambda because inputs ends with the constructor; calling
        // an empty std::function would throw, hence the test.
        connect(m_delete, &QToolButton::clicked, this, [action = inputs.onDelete] {
            if (action)
                action();
        });
        row->addWidget(m_delete);
    }
    // With no save button in the row, a second save can't be started from the bar while one runs.
    if (inputs.loading) {
        auto *ring = new LoadingSpinner(this);
        ring->setColor(Qt::white);
        ring->setDiameter(22);
        m_ring = ring;
        row->addWidget(m_ring);
    } else {
        // The same two shades as the bar's background above; change both places together.
        const QColor text = inputs.editing ? QColor(0x2E, 0x7D, 0x32) : QColor(0x15, 0x65, 0xC0);
        m_save = new QPushButton(MaterialIcons::icon(u"save"_s, text, 18),
                                 inputs.editing ? u"حفظ التغييرات"_s : u"إضافة"_s, this);
        m_save->setStyleSheet(u"QPushButton { background:white; color:%1; border:none; border-radius:8px;"
                              " font-weight:bold; font-size:14px; padding:8px 14px; }"_s.arg(text.name()));
        connect(m_save, &QPushButton::clicked, this, [action = inputs.onSave] {
            if (action)
                action();
        });
        row->addWidget(m_save);
    }
}

} // namespace norvale
