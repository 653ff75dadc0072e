/*
 * Turns the state of a shop's discount analysis into what the page shows. The screen holds a
 * placeholder until a shop id arrives, then reads that shop's controller, puts a view in the
 * placeholder's place and passes it the current state and later changes. Requests for days go the
 * other way, through the view's services to the controller. The view fills the report layout it
 * inherits and adds one card of its own, with a row per kind of discount.
 */
#include "features/reports/presentation/discount_analysis/discount_analysis_screen.h"

#include "features/reports/presentation/_shared/report_first_load.h"
#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/application/discount_analysis_controller.h"
#include "shared/features/access_sources.h"
#include "shared/utils/iraqi_formatter.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A kind's colour: the cart purple, the items blue, the till teal, the online store orange.
QString kindColour(const QString &type)
{
    if (type == u"cart_level"_s)
        return u"#7B1FA2"_s;
    if (type == u"item_level"_s)
        return u"#1E88E5"_s;
    if (type == u"pos_source"_s)
        return u"#00897B"_s;
    // A type that none of the tests above names ends up here too and is drawn in orange.
    return u"#FB8C00"_s;
}

AnalysisReportView::Look discountLook()
{
    AnalysisReportView::Look look;
    look.name = u"discount"_s;
    look.colour = u"#7B1FA2"_s;
    look.title = DiscountAnalysisView::kTitle;
    look.errorText = DiscountAnalysisView::kError;
    look.nothingText = DiscountAnalysisView::kNothing;
    look.emptyIcon = u"🏷"_s;
    look.bannerIcon = u"🏷"_s;
    look.summaryHeading = u"📊 ملخص الخصومات"_s;
    const QString purple = look.colour;
    // The values setState gives to showReport stand in this same order, from total discount to net
    // sales, so a tile moved, added or dropped here needs the same change there.
    look.tiles = {{u"إجمالي الخصومات"_s, u"🏷"_s, purple},      {u"نسبة الخصم"_s, u"%"_s, purple},
                  {u"فواتير بخصم"_s, u"🧾"_s, purple},          {u"متوسط الخصم للفاتورة"_s, u"💵"_s, purple},
                  {u"إجمالي المبيعات قبل"_s, u"$"_s, purple}, {u"المبيعات الصافية"_s, u"🏦"_s, purple}};
    look.wideColumns = 4;
    look.productsTitle = u"📦 أكثر المنتجات المخصومة (أعلى 10)"_s;
    look.productsHeaders = {u"المنتج"_s, u"إجمالي الخصم"_s, u"المرات"_s};
    return look;
}

} // namespace

// The card is built once, with its heading and an empty column; fillBreakdown later replaces only
// the rows in that column.
DiscountAnalysisView::DiscountAnalysisView(Services services, QWidget *parent)
    : AnalysisReportView(discountLook(), std::move(services), parent)
{
    m_breakdownCard = new QFrame(reportContent());
    m_breakdownCard->setObjectName(u"discountBreakdown"_s);
    m_breakdownCard->setStyleSheet(u"#discountBreakdown { background: white; border-radius: 12px; }"_s);
    auto *breakdownColumn = new QVBoxLayout(m_breakdownCard);
    breakdownColumn->setContentsMargins(12, 12, 12, 12);
    auto *breakdownTitle = new QLabel(u"📊 تفاصيل أنواع الخصومات"_s, m_breakdownCard);
    breakdownTitle->setStyleSheet(u"font-weight: bold; font-size: 15px;"_s);
    breakdownColumn->addWidget(breakdownTitle);
    m_breakdownRowsLayout = new QVBoxLayout;
    m_breakdownRowsLayout->setSpacing(10);
    breakdownColumn->addLayout(m_breakdownRowsLayout);
    addCard(m_breakdownCard);
}

// Loading is tested before the error, and the error before the missing report, so a loading state
// that still carries an error shows the skeleton. These cases leave the last report's breakdown
// rows in place, which is why breakdownCard() also asks which content is shown.
void DiscountAnalysisView::setState(const DiscountAnalysisState &state)
{
    if (state.isLoading || state.errorMessage || !state.report) {
        showContent(state.isLoading ? Content::skeleton : state.errorMessage ? Content::error : Content::empty,
                    state.startDate, state.endDate);
        return;
    }
    const DiscountAnalysisReportModel &report = *state.report;
    const DiscountSummary &s = report.summary;
    fillBreakdown(report.byType);
    QList<ProductRow> products;
    for (const TopDiscountedProduct &p : report.topProducts)
        products.append({p.name, p.totalDiscount, p.count});
    // The rate is printed without scaling, as a percentage with one decimal: 7.46 reads 7.5%.
    showReport(state.startDate, state.endDate,
               QString::number(s.discountedSalesCount) + u" فاتورة بخصم من أصل "_s + QString::number(s.totalSalesCount),
               {IraqiFormatter::formatIqd(s.totalDiscount), QString::number(s.discountRate, 'f', 1) + u'%',
                QString::number(s.discountedSalesCount), IraqiFormatter::formatIqd(s.averageDiscount),
                IraqiFormatter::formatIqd(s.grossSales), IraqiFormatter::formatIqd(s.netSales)},
               products);
    showContent(Content::report, state.startDate, state.endDate);
}

void DiscountAnalysisView::fillBreakdown(const QList<DiscountTypeData> &rows)
{
    // takeAt hands the item over to the caller, and deleting a layout item does not delete its
    // widget, so both are deleted here, the widget first because it is reached through the item.
    while (QLayoutItem *item = m_breakdownRowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_breakdownRows.clear();
    m_breakdownCard->setVisible(!rows.isEmpty());
    for (const DiscountTypeData &d : rows) {
        const QString colour = kindColour(d.type);
        auto *rowWidget = new QWidget(m_breakdownCard);
        auto *rowColumn = new QVBoxLayout(rowWidget);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        auto *line = new QHBoxLayout;
        auto *label = new QLabel(d.label, rowWidget);
        label->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(colour));
        auto *times = new QLabel(QString::number(d.count) + u" مرة"_s, rowWidget);
        times->setStyleSheet(u"color: #757575;"_s);
        auto *amount = new QLabel(IraqiFormatter::formatIqd(d.amount), rowWidget);
        amount->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(colour));
        line->addWidget(label);
        line->addWidget(times);
        line->addStretch(1);
        line->addWidget(amount);
        rowColumn->addLayout(line);
        auto *bar = new QProgressBar(rowWidget);
        bar->setRange(0, 1000);
        // The bar counts in tenths of a percent and drops what is finer: 12.57 gives 125 of 1000.
        // The clamp keeps the value in the bar's range, so 104 fills it at 1000.
        bar->setValue(static_cast<int>(std::clamp(d.percentage, 0.0, 100.0) * 10));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        bar->setStyleSheet(u"QProgressBar { background: #EEEEEE; border: none; border-radius: 3px; }"
                           u"QProgressBar::chunk { background: %1; border-radius: 3px; }"_s.arg(colour));
        rowColumn->addWidget(bar);
        m_breakdownRowsLayout->addWidget(rowWidget);
        m_breakdownRows.append({d.label, times->text(), amount->text(), colour});
    }
}

QWidget *DiscountAnalysisView::breakdownCard() const
{
    return content() == Content::report && !m_breakdownRows.isEmpty() ? m_breakdownCard : nullptr;
}

DiscountAnalysisScreen::DiscountAnalysisScreen(ProviderContainer &container, AppAccess access, QWidget *parent)
    : QWidget(parent), m_container(container), m_access(access)
{
    setObjectName(u"discountAnalysisScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_waiting = new QLabel(u"…"_s, this);
    static_cast<QLabel *>(m_waiting)->setAlignment(Qt::AlignCenter);
    column->addWidget(m_waiting);
    // The first function reports whether the view exists, which tells a page already built from
    // one still waiting for its shop.
    buildOnceShopKnown(this, m_access.shop, [this] { return m_view != nullptr; },
                       [this](const QString &shopId) { build(shopId); });
}

void DiscountAnalysisScreen::build(const QString &shopId)
{
    m_controller = m_container.read(discountAnalysisControllerProvider, shopId);
    DiscountAnalysisView::Services services;
    services.clock = m_container.read(clockProvider);
    // The services hold the controller weakly, so the view's callbacks do not keep it alive; the
    // screen's m_controller does that. A request made after the controller is gone does nothing.
    const std::weak_ptr<DiscountAnalysisController> controller = m_controller;
    services.loadDays = [controller](QDate first, QDate last) {
        if (const std::shared_ptr<DiscountAnalysisController> c = controller.lock())
            startDetached(c->loadDays(first, last), u"discount analysis"_s);
    };
    services.loadThisMonth = [controller] {
        if (const std::shared_ptr<DiscountAnalysisController> c = controller.lock())
            startDetached(c->loadThisMonth(), u"discount analysis: this month"_s);
    };
    m_view = new DiscountAnalysisView(std::move(services), nullptr);
    // The signal reports only later changes, so the state the controller already has is shown by
    // hand first.
    m_view->setState(m_controller->state());
    // With the view as context, Qt drops the connection when the view is destroyed, even if the
    // controller lives on.
    connect(m_controller.get(), &DiscountAnalysisController::stateChanged, m_view, [this] {
        if (m_view && m_controller)
            m_view->setState(m_controller->state());
    });
    // The view was made without a parent; entering this layout makes it a child of the screen,
    // which then owns it.
    layout()->replaceWidget(m_waiting, m_view);
    m_waiting->deleteLater();
}

} // namespace norvale
