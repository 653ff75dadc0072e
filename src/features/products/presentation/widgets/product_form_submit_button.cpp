/*
 * Builds the form's submit button in one of three looks: saving, updating or adding. The look is
 * chosen in the constructor from the two flags, with loading taking precedence over editing, and
 * nothing here switches it later.
 */
#include "features/products/presentation/widgets/product_form_submit_button.h"

#include "shared/theme/material_icons.h"
#include "shared/widgets/loading_spinner.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

ProductFormSubmitButton::ProductFormSubmitButton(bool loading, bool editing, std::function<void()> onSubmit,
                                                 QWidget *parent)
    : QPushButton(parent)
{
    setObjectName(u"productFormSubmit"_s);
    setFixedHeight(56);
    // The disabled rule repeats the normal colours so that the button stays blue, not greyed,
    // while it is disabled for saving.
    setStyleSheet(u"QPushButton { background:#1976D2; color:white; border:none; border-radius:10px; font-weight:bold; text-align:center;"
                  " font-size:16px; } QPushButton:disabled { background:#1976D2; color:white; }"_s);
    const QIcon icon = MaterialIcons::icon(editing ? u"update"_s : u"add"_s, Qt::white, 22);
    if (loading) {
        setText(u"جاري الحفظ..."_s);
        setEnabled(false);
        // The ring sits at the start edge, clear of the centred text.
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(20, 0, 20, 0);
        auto *ring = new LoadingSpinner(this);
        ring->setObjectName(u"submitRing"_s);
        ring->setColor(Qt::white);
        ring->setDiameter(20);
        row->addWidget(ring);
        row->addStretch();
        // Returning before the click is connected means onSubmit is never attached to a button
        // built in the saving state.
        return;
    }
    setIcon(icon);
    setText(editing ? u"تحديث المنتج"_s : u"إضافة المنتج"_s);
    connect(this, &QPushButton::clicked, this, [action = std::move(onSubmit)] {
        if (action)
            action();
    });
}

} // namespace norvale
