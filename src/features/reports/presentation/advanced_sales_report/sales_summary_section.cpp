/*
 * Shows the report's figures in cards: metric tiles, the largest groups, the payment split and a
 * comparison note. The constructor builds the lasting parts, namely the cards, their headings and
 * the button that leads to the details tab. After that redraw(), run once at the end of
 * construction and then on each stateChanged, deletes the tiles, group rows and split boxes and
 * creates them again. The totals come from the controller; what is worked out here is the ranking
 * of the groups and the shares of the payment methods.
 */
#include "features/reports/presentation/advanced_sales_report/sales_summary_section.h"

#include "features/reports/presentation/_shared/compact_metric_card.h"
#include "features/reports/presentation/advanced_sales_report/sales_filter_panel.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/widgets/chip_flow_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kBlue(0x19, 0x76, 0xD2);
const QColor kPurple(0x8E, 0x24, 0xAA);
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kOrange(0xEF, 0x6C, 0x00);

// The amounts shown in the section are formatted here, so they all carry the same currency code.
QString money(double amount)
{
    return formatAmount(amount, u"IQD");
}

// An empty card with a vertical layout, which callers reach through layout(). The style is tied to
// the object name, so the border and background stay on the frame and are not taken over by the
// labels inside; the name therefore has to be unique among the cards.
QFrame *card(const QString &name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(u"#%1 { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"_s.arg(name));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    return frame;
}

QLabel *title(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(u"font-size: 16px; font-weight: bold; color: #263238;"_s);
    return l;
}

// Empties a layout but keeps the layout itself for refilling. takeAt() hands the item over to the
// caller, so each one is deleted here, after its widget or the contents of its nested layout.
// Widgets go at once and not through deleteLater(), so a lookup after a redraw finds only the new
// ones. For the same reason a redraw must not be started from a signal of a widget inside a
// cleared layout; m_showAll stands outside them.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            delete w;
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

// Icon name and base color of one box in the payment split.
struct SplitLook {
    QString icon;
    QColor color;
};

// Chooses by the label's text, so the first two must stay the same as the labels given in
// _buildPaymentMethodsBreakdown(). Any other label gets the card look.
SplitLook lookOf(const QString &label)
{
    if (label == u"نقد"_s)
        return {u"payments"_s, kGreen};
    if (label == u"آجل"_s)
        return {u"schedule"_s, kOrange};
    return {u"credit_card"_s, kBlue};
}

} // namespace

// Reduces the split to at most three cards: cash, credit, and one sum for parts of any other kind.
// Amounts of 60,000, 30,000 and 10,000 give 60%, 30% and 10%. With 80 in cash, -20 on credit and
// 20 by card the sum is 100, so cash has 80%, card 20%, and credit gets no card.
QList<SalesSummarySection::SplitCard> SalesSummarySection::_buildPaymentMethodsBreakdown(const PaymentSplit &split)
{
    const double cash = split.cash();
    const double credit = split.credit();
    double card = 0;
    for (const PaymentSplit::Part &part : split.parts) {
        if (part.kind != PaymentSplit::kCash && part.kind != PaymentSplit::kCredit)
            card += part.amount;
    }
    // The shares are of the cards shown, so they add up to 100% even when a negative sale (an old
    // correction) leaves one part below 0.
    const double sum = std::max(cash, 0.0) + std::max(credit, 0.0) + std::max(card, 0.0);
    QList<SplitCard> cards;
    const auto add = [&](const QString &label, double amount) {
        // An amount above 0 is itself part of the sum, so the division never meets a sum of 0. If
        // no amount is positive, the list stays empty.
        if (amount > 0)
            cards.append({label, amount, amount / sum * 100});
    };
    add(u"نقد"_s, cash);
    add(u"آجل"_s, credit);
    add(u"كارد"_s, card);
    return cards;
}

// Largest amount first. The sort is stable, so groups with equal amounts keep the controller's
// order: 5, 9, 5 becomes 9 and then the two fives as they came. It works on its own copy of the
// list.
QList<SaleGroupTotal> SalesSummarySection::rankedGroups(QList<SaleGroupTotal> groups)
{
    std::stable_sort(groups.begin(), groups.end(),
                     [](const SaleGroupTotal &a, const SaleGroupTotal &b) { return a.amount > b.amount; });
    return groups;
}

// The tab widget may be null; the button then only emits its signal.
SalesSummarySection::SalesSummarySection(AdvancedSalesReportController &controller, QTabWidget *tabs, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_tabs(tabs)
{
    setObjectName(u"salesSummarySection"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QFrame *summary = card(u"salesSummaryCard"_s, this);
    summary->layout()->addWidget(title(u"ملخص المبيعات"_s, summary));
    m_tilesBox = new QWidget(summary);
    // The layout installs itself on the box it is given, so its pointer is not kept; later code
    // reaches it through m_tilesBox->layout().
    new ChipFlowLayout(m_tilesBox, 12, 12);
    m_tilesBox->layout()->setContentsMargins(0, 0, 0, 0);
    summary->layout()->addWidget(m_tilesBox);
    column->addWidget(summary);
    column->addSpacing(24);

    QFrame *groups = card(u"salesGroupsCard"_s, this);
    m_groupsCard = groups;
    m_groupsTitle = title(QString(), groups);
    groups->layout()->addWidget(m_groupsTitle);
    m_groupRows = new QVBoxLayout;
    m_groupRows->setSpacing(8);
    // QLayout has no addLayout(). The cast holds because card() gives its frame a QVBoxLayout.
    static_cast<QVBoxLayout *>(groups->layout())->addLayout(m_groupRows);
    m_showAll = new QToolButton(groups);
    m_showAll->setObjectName(u"salesShowAllGroups"_s);
    m_showAll->setIcon(MaterialIcons::icon(u"visibility"_s, kBlue, 18));
    m_showAll->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_showAll->setAutoRaise(true);
    m_showAll->setStyleSheet(u"QToolButton { color: #1976D2; }"_s);
    // The tab is switched before the signal goes out, so a receiver already finds the details tab
    // in front. The count is checked first, and the signal is sent even when that tab does not
    // exist.
    connect(m_showAll, &QToolButton::clicked, this, [this] {
        if (m_tabs && m_tabs->count() > kDetailsTab)
            m_tabs->setCurrentIndex(kDetailsTab);
        Q_EMIT showAllGroupsRequested();
    });
    groups->layout()->addWidget(m_showAll);
    column->addWidget(groups);
    column->addSpacing(16);

    QFrame *split = card(u"salesPaymentSplitCard"_s, this);
    m_splitCard = split;
    split->layout()->addWidget(title(kSplitTitle, split));
    m_splitRow = new QWidget(split);
    auto *splitRow = new QHBoxLayout(m_splitRow);
    splitRow->setContentsMargins(0, 0, 0, 0);
    splitRow->setSpacing(12);
    split->layout()->addWidget(m_splitRow);
    column->addWidget(split);
    column->addSpacing(16);

    QFrame *comparison = card(u"salesComparisonCard"_s, this);
    m_comparisonCard = comparison;
    comparison->layout()->addWidget(title(u"مقارنة الفترات"_s, comparison));
    auto *note = new QLabel(u"يتم عرض المقارنات عند توفر بيانات الفترة السابقة"_s, comparison);
    note->setStyleSheet(u"color: #757575;"_s);
    note->setWordWrap(true);
    comparison->layout()->addWidget(note);
    column->addWidget(comparison);
    column->addStretch(1);

    connect(&controller, &AdvancedSalesReportController::stateChanged, this, &SalesSummarySection::redraw);
    redraw();
}

// Direct children only, in the order redraw() created them, which is the order on screen. The
// pointers are good until the next redraw, which deletes the tiles.
QList<CompactMetricCard *> SalesSummarySection::tiles() const
{
    return m_tilesBox->findChildren<CompactMetricCard *>(QString(), Qt::FindDirectChildrenOnly);
}

// Rebuilds the variable contents from nothing instead of updating them in place, so no row or tile
// of the previous state can remain.
void SalesSummarySection::redraw()
{
    if (!m_controller)
        return;
    const AdvancedSalesReportController &c = *m_controller;
    const AdvancedSalesReportState &s = c.state();

    clearLayout(m_tilesBox->layout());
    const int count = c.totalTransactionCount();
    struct Tile {
        QString label;
        QString value;
        QString icon;
        QColor accent;
    };
    // The order here is the order on screen. Without any sale the average tile shows a plain "0",
    // and the controller is not asked for an average over no invoices.
    QList<Tile> tiles{
        {u"صافي المبيعات"_s, money(c.totalNetInPrimaryCurrency()), u"account_balance_wallet"_s, kBlue},
        {u"إجمالي المبيعات"_s, money(c.totalGrossInPrimaryCurrency()), u"attach_money"_s, kBlue},
        {u"التكلفة"_s, money(c.totalCogsInPrimaryCurrency()), u"inventory_2"_s, kBlue},
        {u"الربح"_s, money(c.totalProfitInPrimaryCurrency()), u"trending_up"_s, kBlue},
        {u"عدد المبيعات"_s, QString::number(count), u"receipt_long"_s, kBlue},
        {u"متوسط الفاتورة"_s, count < 1 ? u"0"_s : money(c.averageInvoiceInPrimaryCurrency()), u"analytics"_s, kBlue},
    };
    // The two installment tiles come as a pair, so the section has six tiles, or eight once there
    // is at least one installment payment.
    if (s.installmentPaymentCount > 0) {
        tiles.append({u"مدفوعات الأقساط"_s, money(s.totalInstallmentPaymentsInPrimaryCurrency), u"payments"_s, kPurple});
        tiles.append({u"عدد دفعات الأقساط"_s, QString::number(s.installmentPaymentCount), u"calendar_month"_s, kPurple});
    }
    for (const Tile &t : std::as_const(tiles)) {
        auto *tile = new CompactMetricCard(t.label, t.value, t.icon, t.accent, m_tilesBox);
        tile->setFixedWidth(kTileWidth);
        m_tilesBox->layout()->addWidget(tile);
    }

    const QList<SaleGroupTotal> groups = rankedGroups(c.groupTotals());
    m_groupsCard->setVisible(!groups.isEmpty());
    clearLayout(m_groupRows);
    m_groupsTitle->setText(u"أفضل المجموعات حسب "_s + SalesFilterPanel::groupByLabel(s.groupBy));
    // Shows the first kGroupRows of the ranked groups, or all of them when there are fewer.
    for (int i = 0; i < groups.size() && i < kGroupRows; ++i) {
        const SaleGroupTotal &g = groups[i];
        auto *row = new QFrame(m_groupsCard);
        row->setObjectName(u"salesGroupRow"_s);
        row->setStyleSheet(u"#salesGroupRow { background: #F7F9FC; border-radius: 8px; }"_s);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        auto *name = new QLabel(g.key, row);
        name->setObjectName(u"salesGroupName"_s);
        name->setStyleSheet(u"font-weight: bold; color: #263238;"_s);
        names->addWidget(name);
        auto *sales = new QLabel(QString::number(g.count) + u" عملية بيع"_s, row);
        sales->setStyleSheet(u"color: #757575; font-size: 12px;"_s);
        names->addWidget(sales);
        line->addLayout(names, 1);
        auto *amount = new QLabel(money(g.amount), row);
        amount->setObjectName(u"salesGroupAmount"_s);
        amount->setStyleSheet(u"font-weight: bold; color: #1976D2;"_s);
        line->addWidget(amount);
        m_groupRows->addWidget(row);
    }
    // Offered only if the loop above left groups out; exactly kGroupRows groups need no button.
    // The number in its text counts all groups, including those already shown.
    m_showAll->setVisible(groups.size() > kGroupRows);
    m_showAll->setText(u"عرض كل المجموعات ("_s + QString::number(groups.size()) + u")"_s);

    clearLayout(m_splitRow->layout());
    const QList<SplitCard> split = _buildPaymentMethodsBreakdown(c.periodPaymentSplit());
    // Hides the row of boxes only; the card and its heading stay.
    m_splitRow->setVisible(!split.isEmpty());
    for (const SplitCard &part : split) {
        const SplitLook look = lookOf(part.label);
        auto *box = new QFrame(m_splitRow);
        box->setObjectName(u"salesSplitPart"_s);
        // The boxes share one object name for the style, so the label is kept as a property to
        // tell them apart.
        box->setProperty("splitLabel", part.label);
        // The look's color serves as a faint fill (alpha 25 of 255) and a stronger border (alpha
        // 90). HexArgb is needed because the plain name() drops the alpha: the green fill becomes
        // #192e7d32, where 19 is 25 in hex.
        box->setStyleSheet(u"#salesSplitPart { background: %1; border: 1px solid %2; border-radius: 10px; }"_s.arg(
            QColor(look.color.red(), look.color.green(), look.color.blue(), 25).name(QColor::HexArgb),
            QColor(look.color.red(), look.color.green(), look.color.blue(), 90).name(QColor::HexArgb)));
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(12, 12, 12, 12);
        inner->setSpacing(4);
        inner->addWidget(MaterialIcons::label(look.icon, look.color, 24, box), 0, Qt::AlignHCenter);
        auto *label = new QLabel(part.label, box);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(look.color.name()));
        inner->addWidget(label);
        auto *amount = new QLabel(money(part.amount), box);
        amount->setObjectName(u"salesSplitAmount"_s);
        amount->setAlignment(Qt::AlignCenter);
        amount->setStyleSheet(u"font-weight: bold; color: #263238;"_s);
        inner->addWidget(amount);
        // Rounded to one decimal for display only: three equal parts each read 33.3%, though the
        // shares themselves add up to 100.
        auto *share = new QLabel(QString::number(part.share, 'f', 1) + u"%"_s, box);
        share->setObjectName(u"salesSplitShare"_s);
        share->setAlignment(Qt::AlignCenter);
        share->setStyleSheet(u"color: #616161; font-size: 12px;"_s);
        inner->addWidget(share);
        // An equal stretch gives the boxes the same claim on the width, whatever their percentage.
        // The cast reaches the addWidget() that takes a stretch.
        static_cast<QHBoxLayout *>(m_splitRow->layout())->addWidget(box, 1);
    }

    m_comparisonCard->setVisible(s.showComparison);
}

} // namespace norvale
