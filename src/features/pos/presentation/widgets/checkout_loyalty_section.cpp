/*
 * Shows the chosen client's loyalty points and offers to redeem them. What is drawn is worked out
 * afresh from three sources, the selected client, the checkout's loyalty state and the
 * controller's programme, and a change signal from each one leads to rebuild. Rebuild picks one of
 * three looks: a spinner, the points box or nothing. It also remembers the shop and client of the
 * drawn row, which a click on the button then uses. The loyalty object is held by reference and
 * must outlive the section.
 */
#include "features/pos/presentation/widgets/checkout_loyalty_section.h"

#include "core/base/async.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "features/pos/application/checkout_loyalty.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/loading_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Fixed colours for the two icons; they do not come from the palette as the style sheets do.
const QColor kAmber(0xFF, 0xA0, 0x00);
const QColor kDeepAmber(0xE6, 0x51, 0x00);

} // namespace

CheckoutLoyaltySection::CheckoutLoyaltySection(CheckoutLoyalty &loyalty, std::shared_ptr<SelectedClient> selected,
                                               std::function<QString()> shopId, QWidget *parent)
    : QFrame(parent), m_loyalty(loyalty), m_selected(std::move(selected)), m_shopId(std::move(shopId)),
      m_spinner(new LoadingSpinner(this)), m_box(new QFrame(this)), m_points(new QLabel(m_box)),
      m_worth(new QLabel(m_box)), m_redeem(new QPushButton(u"استبدل"_s, m_box))
{
    setObjectName(u"checkoutLoyaltySection"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_spinner->setDiameter(20);
    m_spinner->setStrokeWidth(2);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);

    m_box->setObjectName(u"checkoutLoyaltyBox"_s);
    m_box->setStyleSheet(PosPalette{}.styled(u"QFrame#checkoutLoyaltyBox { background:{orangeTint}; border:1px solid {orangeLine};"
                         " border-radius:10px; } QLabel { border:none; background:transparent; }"_s));
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(12, 8, 8, 8);
    auto *star = new QLabel(m_box);
    star->setPixmap(MaterialIcons::icon(u"star"_s, kAmber, 24).pixmap(24, 24));
    row->addWidget(star);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_points->setStyleSheet(PosPalette{}.styled(u"font-weight:bold; color:{text};"_s));
    m_worth->setStyleSheet(PosPalette{}.styled(u"color:{muted}; font-size:11px;"_s));
    texts->addWidget(m_points);
    texts->addWidget(m_worth);
    row->addLayout(texts, 1);
    m_redeem->setObjectName(u"checkoutLoyaltyRedeem"_s);
    m_redeem->setFlat(true);
    m_redeem->setIcon(MaterialIcons::icon(u"card_giftcard"_s, kDeepAmber, 18));
    m_redeem->setStyleSheet(PosPalette{}.styled(u"QPushButton { color:{orange}; font-weight:bold; padding:4px 10px; }"_s));
    row->addWidget(m_redeem);
    column->addWidget(m_box);

    connect(m_redeem, &QPushButton::clicked, this, &CheckoutLoyaltySection::redeem);
    connect(&m_loyalty, &CheckoutLoyalty::stateChanged, this, &CheckoutLoyaltySection::rebuild);
    // The programme lives in the controller and the account in CheckoutLoyalty, so either can
    // arrive last. Listening to both lets the box appear whichever order they come in.
    connect(&m_loyalty.controller(), &LoyaltyController::stateChanged, this, &CheckoutLoyaltySection::rebuild);
    connect(m_selected.get(), &SelectedClient::changed, this, &CheckoutLoyaltySection::rebuild);
    rebuild();
}

void CheckoutLoyaltySection::rebuild() { _buildLoyaltySection(m_selected->value()); }

void CheckoutLoyaltySection::_buildLoyaltySection(const std::optional<Client> &client)
{
    // A client without an id is treated like no client at all: neither spinner nor points are
    // shown.
    const QString clientId = client ? client->id.value_or(QString()) : QString();
    const CheckoutLoyaltyState &state = m_loyalty.state();
    const std::optional<LoyaltyProgram> &program = m_loyalty.controller().state().program;
    const bool loading = !clientId.isEmpty() && state.isLoadingLoyalty;
    // An account still in the state is not shown while loading is on, so the spinner and the box
    // never appear together. The programme is checked for presence before isActive is read.
    const bool points = !clientId.isEmpty() && !loading && state.loyaltyAccount && program && program->isActive;
    m_spinner->setVisible(loading);
    m_box->setVisible(points);
    setVisible(loading || points);
    if (!points)
        return;
    // Both ids are stored with the figures they belong to, so a click redeems for the row on
    // screen and does not ask for the shop again. An empty shop function gives an empty id.
    m_rowShopId = m_shopId ? m_shopId() : QString();
    m_rowClientId = clientId;
    const int held = state.spendablePoints;
    m_points->setText(u"نقاط الولاء: "_s + QString::number(held) + u" نقطة"_s);
    // The worth is the spendable points times the programme's rate, without decimals: 250 points
    // at 5 dinars each are worth 1250.
    m_worth->setText(u"تساوي "_s + number_text::fixed(held * program->dinarPerPoint, 0) + u" د.ع"_s);
    // The minimum itself is enough: with a minimum of 100 the button shows at 100 points and not
    // at 99.
    m_redeem->setVisible(held >= program->minPointsToRedeem);
}

void CheckoutLoyaltySection::redeem()
{
    // The call is started and not waited for; the section redraws only when one of the connected
    // signals arrives.
    startDetached(m_loyalty._redeemLoyaltyPoints(m_rowShopId, m_rowClientId), u"redeeming loyalty points"_s);
}

// isHidden reads the widget's own flag, so these answers do not depend on the window around the
// section being on screen.
bool CheckoutLoyaltySection::showsSpinner() const { return !isHidden() && !m_spinner->isHidden(); }
bool CheckoutLoyaltySection::showsPoints() const { return !isHidden() && !m_box->isHidden(); }
// Rebuild leaves old texts in the labels when it hides the box, so the text getters check the box
// first.
QString CheckoutLoyaltySection::pointsText() const { return showsPoints() ? m_points->text() : QString(); }
QString CheckoutLoyaltySection::worthText() const { return showsPoints() ? m_worth->text() : QString(); }
QPushButton *CheckoutLoyaltySection::redeemButton() const
{
    return showsPoints() && !m_redeem->isHidden() ? m_redeem : nullptr;
}

} // namespace norvale
