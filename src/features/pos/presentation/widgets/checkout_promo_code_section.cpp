/*
 * Draws the promo-code row from the state held in CheckoutPromo and sends the cashier's input back
 * to it. A click or Enter calls into m_promo; when its stateChanged signal arrives, one render
 * method rewrites the texts, visibility and enabled flag from the state. The constructor builds
 * both boxes once, and rendering then switches between them. Nothing here remembers whether a code
 * is applied, so a change must go through CheckoutPromo to reach the screen.
 */
#include "features/pos/presentation/widgets/checkout_promo_code_section.h"

#include "core/base/async.h"
#include "features/pos/application/checkout_promo.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kGrey(0x75, 0x75, 0x75);

} // namespace

// The promo is kept by reference and must outlive this widget. Fields are initialised in the
// header's order, where m_applied and m_entry come before the widgets that take them as parent;
// moving them later would hand out an uninitialised pointer.
CheckoutPromoCodeSection::CheckoutPromoCodeSection(CheckoutPromo &promo, QWidget *parent)
    : QFrame(parent), m_promo(promo), m_applied(new QFrame(this)), m_appliedText(new QLabel(m_applied)),
      m_remove(new QToolButton(m_applied)), m_entry(new QFrame(this)), m_field(new QLineEdit(m_entry)),
      m_apply(new QPushButton(u"تفعيل"_s, m_entry)), m_error(new QLabel(this))
{
    setObjectName(u"checkoutPromoCodeSection"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_applied->setObjectName(u"checkoutPromoApplied"_s);
    // Naming the object in the selector keeps the border on this frame: QLabel is a QFrame too,
    // and a bare QFrame rule would box each child label.
    m_applied->setStyleSheet(PosPalette{}.styled(u"QFrame#checkoutPromoApplied { background:{greenTint}; border:1px solid {greenLine};"
                             " border-radius:10px; } QLabel { border:none; background:transparent; }"_s));
    auto *appliedRow = new QHBoxLayout(m_applied);
    appliedRow->setContentsMargins(12, 8, 8, 8);
    auto *offer = new QLabel(m_applied);
    offer->setPixmap(MaterialIcons::icon(u"local_offer"_s, kGreen, 20).pixmap(20, 20));
    appliedRow->addWidget(offer);
    // Plain text, so that a label containing angle brackets is shown as written and not parsed as
    // rich text.
    m_appliedText->setTextFormat(Qt::PlainText);
    m_appliedText->setStyleSheet(PosPalette{}.styled(u"color:{green}; font-weight:bold;"_s));
    appliedRow->addWidget(m_appliedText, 1);
    m_remove->setObjectName(u"checkoutPromoRemove"_s);
    m_remove->setAutoRaise(true);
    m_remove->setIcon(MaterialIcons::icon(u"close"_s, kRed, 18));
    m_remove->setToolTip(u"إزالة"_s);
    appliedRow->addWidget(m_remove);
    column->addWidget(m_applied);

    m_entry->setObjectName(u"checkoutPromoEntry"_s);
    m_entry->setStyleSheet(PosPalette{}.styled(u"QFrame#checkoutPromoEntry { background:{card}; border:1px solid {outline};"
                           " border-radius:10px; } QLabel { border:none; background:transparent; }"_s));
    auto *entryColumn = new QVBoxLayout(m_entry);
    entryColumn->setContentsMargins(10, 6, 10, 8);
    entryColumn->setSpacing(2);
    auto *caption = new QLabel(u"كود الخصم"_s, m_entry);
    caption->setStyleSheet(PosPalette{}.styled(u"color:{muted}; font-size:11px;"_s));
    entryColumn->addWidget(caption);
    auto *entryRow = new QHBoxLayout;
    m_field->setObjectName(u"checkoutPromoField"_s);
    m_field->setPlaceholderText(u"أدخل كود الخصم"_s);
    m_field->addAction(MaterialIcons::icon(u"local_offer"_s, kGrey, 18), QLineEdit::LeadingPosition);
    entryRow->addWidget(m_field, 1);
    m_apply->setObjectName(u"checkoutPromoApply"_s);
    entryRow->addWidget(m_apply);
    entryColumn->addLayout(entryRow);
    column->addWidget(m_entry);

    m_error->setObjectName(u"checkoutPromoError"_s);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(PosPalette{}.styled(u"color:{red}; font-size:11px;"_s));
    column->addWidget(m_error);

    connect(m_field, &QLineEdit::returnPressed, this, &CheckoutPromoCodeSection::apply);
    connect(m_apply, &QPushButton::clicked, this, &CheckoutPromoCodeSection::apply);
    connect(m_remove, &QToolButton::clicked, this, &CheckoutPromoCodeSection::remove);
    connect(&m_promo, &CheckoutPromo::stateChanged, this, &CheckoutPromoCodeSection::_buildPromoCodeSection);
    // The signal reports later changes only, so the state at construction has to be drawn by hand.
    _buildPromoCodeSection();
}

// Both boxes take their visibility from promoApplied, one directly and one negated, so exactly one
// of them is shown.
void CheckoutPromoCodeSection::_buildPromoCodeSection()
{
    const CheckoutPromoState &state = m_promo.state();
    m_applied->setVisible(state.promoApplied);
    m_entry->setVisible(!state.promoApplied);
    m_appliedText->setText(u"كود خصم مفعّل: "_s + state.appliedPromoLabel.value_or(QString()));
    // An error still in the state while a code is applied is not shown: promoApplied true with
    // promoError set gives false here, which empties and hides the label.
    const bool refused = !state.promoApplied && state.promoError.has_value();
    m_error->setText(refused ? *state.promoError : QString());
    m_error->setVisible(refused);
    m_apply->setEnabled(!state.isApplying);
}

void CheckoutPromoCodeSection::apply()
{
    // The text goes over as typed, with no trimming here. The slot returns without waiting for the
    // task.
    startDetached(m_promo._applyPromoCode(m_field->text()), u"applying a promo code"_s);
}

void CheckoutPromoCodeSection::remove()
{
    // Cleared before the removal, so the field is already empty when a state change brings the
    // entry box back.
    m_field->clear();
    m_promo._removePromoCode();
}

// isHidden looks at the widget's own flag, so the answer is right even while the parent window is
// not on screen; isVisible would be false then.
bool CheckoutPromoCodeSection::showsApplied() const { return !m_applied->isHidden(); }
QString CheckoutPromoCodeSection::appliedText() const { return m_appliedText->text(); }
QString CheckoutPromoCodeSection::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

} // namespace norvale
