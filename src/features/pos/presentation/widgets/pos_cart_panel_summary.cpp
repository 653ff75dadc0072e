/*
 * Shows the cart's totals above the sale buttons and passes each press on as a signal. setCart
 * fills the amounts, setBusy swaps the buttons for the loading mark and setDark remakes the
 * colours; none of the three depends on the others. The cart is not kept, only the texts made from
 * it, so setCart has to be called again after a change of cart or rate. The style sheet finds its
 * widgets by object name, which ties the names given in the constructor to the rules in
 * applyColours.
 */
#include "features/pos/presentation/widgets/pos_cart_panel_summary.h"

#include "features/pos/application/cart_state.h"
#include "features/pos/application/pos_exchange_rate.h"
#include "features/pos/presentation/widgets/pos_cart_panel_amounts.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/named_sizes.h"
#include "shared/widgets/unified_loading.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

// Members are initialised in the order the class declares them, not in the order of this list.
// m_discountRow must therefore be declared before the label inside it, and m_buttons before the
// five buttons, because each is passed on as a parent. The amounts stay blank until the first
// setCart.
PosCartPanelSummary::PosCartPanelSummary(bool dark, QWidget *parent)
    : QFrame(parent), m_dark(dark), m_discountRow(new QWidget(this)), m_discountValue(new QLabel(m_discountRow)),
      m_total(new QLabel(this)), m_dollarTotal(new QLabel(this)),
      m_rateMark(new QLabel(PosExchangeRate::kNotShopRateMark, this)), m_buttons(new QWidget(this)),
      m_progress(new UnifiedLoading(this)), m_cash(new QPushButton(u"💵 بيع نقداً"_s, m_buttons)),
      m_debt(new QPushButton(u"تسجيل كدين"_s, m_buttons)), m_installment(new QPushButton(u"بيع بالتقسيط"_s, m_buttons)),
      m_discount(new QPushButton(u"خصم"_s, m_buttons)),
      m_checkout(new QPushButton(u"دفع مختلط / خيارات متقدمة"_s, m_buttons))
{
    setObjectName(u"posCartSummary"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(6);

    // The title and the value sit in one widget, so setCart shows or hides both with a single
    // call.
    auto *discount = new QHBoxLayout(m_discountRow);
    discount->setContentsMargins(0, 0, 0, 0);
    auto *discountTitle = new QLabel(u"الخصم"_s, m_discountRow);
    discountTitle->setObjectName(u"posCartSummaryDiscountTitle"_s);
    discount->addWidget(discountTitle);
    discount->addStretch(1);
    m_discountValue->setObjectName(u"posCartSummaryDiscount"_s);
    discount->addWidget(m_discountValue);
    column->addWidget(m_discountRow);

    auto *total = new QHBoxLayout;
    auto *totalTitle = new QLabel(u"المجموع"_s, this);
    totalTitle->setObjectName(u"posCartSummaryTotalTitle"_s);
    total->addWidget(totalTitle);
    total->addStretch(1);
    auto *amounts = new QVBoxLayout;
    amounts->setSpacing(0);
    m_total->setObjectName(u"posCartSummaryTotal"_s);
    m_dollarTotal->setObjectName(u"posCartSummaryDollars"_s);
    // AlignLeading follows the layout direction: in a right-to-left window the total stands at the
    // right.
    m_total->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    amounts->addWidget(m_total);
    amounts->addWidget(m_dollarTotal);
    total->addLayout(amounts);
    column->addLayout(total);
    m_rateMark->setObjectName(u"posCartSummaryRateMark"_s);
    m_rateMark->setWordWrap(true);
    column->addWidget(m_rateMark);

    auto *grid = new QGridLayout(m_buttons);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setSpacing(6);
    m_cash->setObjectName(u"posCartCashSale"_s);
    m_debt->setObjectName(u"posCartDebtSale"_s);
    m_installment->setObjectName(u"posCartInstallmentSale"_s);
    m_discount->setObjectName(u"posCartDiscount"_s);
    m_checkout->setObjectName(u"posCartCheckout"_s);
    // Six columns: row two halves them, row three gives the checkout twice the discount's width.
    grid->addWidget(m_cash, 0, 0, 1, 6);
    grid->addWidget(m_debt, 1, 0, 1, 3);
    grid->addWidget(m_installment, 1, 3, 1, 3);
    grid->addWidget(m_discount, 2, 0, 1, 2);
    grid->addWidget(m_checkout, 2, 2, 1, 4);
    const int height = int(MobileTouchTarget::buttonHeight(this));
    for (QPushButton *b : {m_debt, m_installment, m_discount, m_checkout})
        b->setFixedHeight(height);
    // Cash gets a minimum and not a fixed height, so its larger text can make it grow, while the
    // other four stay level with each other. If the common height is 48, cash starts at 54.
    m_cash->setMinimumHeight(height + 6);
    for (QPushButton *b : {m_cash, m_debt, m_installment, m_discount, m_checkout})
        b->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_buttons);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    // Starts in the same state as after setBusy(false).
    m_progress->hide();

    connect(m_cash, &QPushButton::clicked, this, &PosCartPanelSummary::cashSaleRequested);
    connect(m_debt, &QPushButton::clicked, this, &PosCartPanelSummary::debtSaleRequested);
    connect(m_installment, &QPushButton::clicked, this, &PosCartPanelSummary::installmentSaleRequested);
    connect(m_discount, &QPushButton::clicked, this, &PosCartPanelSummary::cartDiscountRequested);
    connect(m_checkout, &QPushButton::clicked, this, &PosCartPanelSummary::checkoutRequested);
    // Comes last, when the children the sheet names already carry their object names.
    applyColours();
}

void PosCartPanelSummary::setCart(const CartState &state, double rate, bool shopRate)
{
    const PosCartPanelTotals totals = PosCartPanelTotals::of(state, rate);
    // Only a discount above 0 shows the row. Otherwise the value is emptied as well, so
    // discountText() does not return the amount of an earlier cart.
    m_discountRow->setVisible(totals.discountIqd > 0);
    m_discountValue->setText(totals.discountIqd > 0 ? u"-"_s + pos_cart_text::iqd(totals.discountIqd) : QString());
    m_total->setText(pos_cart_text::iqd(totals.totalIqd));
    // Filled for every cart, also one without dollar lines. That is why the mark here depends on
    // the rate alone, while a row's mark needs a dollar line too.
    m_dollarTotal->setText(pos_cart_text::usd(totals.totalUsd));
    // The dollar value, and the dinars of any dollar line, are conversions.
    m_rateMark->setVisible(!shopRate);
}

void PosCartPanelSummary::setBusy(bool busy)
{
    // Hiding the container takes all five buttons away together, so no other sale can be started
    // by mouse or keyboard while one is running. setCart still updates the amounts meanwhile.
    m_buttons->setVisible(!busy);
    m_progress->setVisible(busy);
}

void PosCartPanelSummary::setDark(bool dark)
{
    // Setting a style sheet restyles the frame and all its children, so an unchanged theme stops
    // here.
    if (dark == m_dark)
        return;
    m_dark = dark;
    applyColours();
}

void PosCartPanelSummary::applyColours()
{
    const PosPalette palette{m_dark};
    const ColorScheme &c = palette.scheme();
    // The fills of the five buttons come from static functions that take no dark flag, and their
    // text is white in both themes. The other colours follow the palette made from m_dark.
    auto css = [](const QColor &colour) { return PosPalette::css(colour); };
    // The first arg() call fills the nine lowest numbers, %1 to %9, and the second the three left,
    // %10 to %12. The number decides, not the place in the text: %5 stands before %4 and still
    // gets the fifth colour. A new colour therefore needs its number and its argument in matching
    // order. The frame rule carries the object name because QLabel is a QFrame too and would
    // otherwise get the card's background and top border.
    setStyleSheet(u"QFrame#posCartSummary { background:%1; border-top:1px solid %2; }"
                  " QLabel { color:%3; background:transparent; }"
                  " QLabel#posCartSummaryDiscount, QLabel#posCartSummaryDiscountTitle { color:%5; font-weight:bold; }"
                  " QLabel#posCartSummaryTotalTitle { font-size:16px; font-weight:bold; }"
                  " QLabel#posCartSummaryTotal { font-size:20px; font-weight:bold; color:%6; }"
                  " QLabel#posCartSummaryDollars { color:%4; }"
                  " QLabel#posCartSummaryRateMark { color:%7; font-size:11px; }"
                  " QPushButton { border-radius:8px; padding:6px 10px; font-weight:bold; color:white; min-width:0; min-height:0; }"
                  " QPushButton#posCartCashSale { background:%8; font-size:16px; }"
                  " QPushButton#posCartDebtSale { background:%9; }"
                  " QPushButton#posCartInstallmentSale { background:%10; }"
                  " QPushButton#posCartDiscount { background:%11; }"
                  " QPushButton#posCartCheckout { background:%12; }"_s
                      .arg(css(palette.card()), css(palette.outline()), css(palette.text()), css(palette.muted()),
                           css(palette.ink(c.tertiary)), css(palette.ink(c.secondary)), css(palette.ink(c.error)),
                           css(PosPalette::green()), css(PosPalette::red()))
                      .arg(css(PosPalette::purple()), css(PosPalette::orange()), css(PosPalette::blue())));
}

// The three shows... getters ask for the widget's own hidden flag, so they tell what setCart and
// setBusy chose even while the panel or its window is not on screen.
bool PosCartPanelSummary::showsDiscount() const { return !m_discountRow->isHidden(); }
QString PosCartPanelSummary::discountText() const { return m_discountValue->text(); }
QString PosCartPanelSummary::totalText() const { return m_total->text(); }
QString PosCartPanelSummary::dollarTotalText() const { return m_dollarTotal->text(); }
bool PosCartPanelSummary::showsRateMark() const { return !m_rateMark->isHidden(); }
bool PosCartPanelSummary::showsButtons() const { return !m_buttons->isHidden(); }

} // namespace norvale
