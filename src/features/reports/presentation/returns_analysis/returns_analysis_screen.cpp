/*
 * Turns a shop's returns report into the texts and rows of a general report view, and builds the
 * page around that view once the shop is known. The screen starts with a placeholder; build then
 * reads the shop's controller, creates the view and puts it behind the feature gate. The
 * controller's state flows through setState into the view, while requests for a period go back
 * through two load callbacks.
 */
#include "features/reports/presentation/returns_analysis/returns_analysis_screen.h"

#include "features/reports/presentation/_shared/report_first_load.h"
#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/application/returns_analysis_controller.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

AnalysisReportView::Look returnsLook()
{
    AnalysisReportView::Look look;
    look.name = u"returns"_s;
    look.colour = u"#E64A19"_s;
    look.title = ReturnsAnalysisView::kTitle;
    look.errorText = ReturnsAnalysisView::kError;
    look.nothingText = ReturnsAnalysisView::kNothing;
    look.emptyIcon = u"↶"_s;
    look.bannerIcon = u"↩"_s;
    look.summaryHeading = u"📊 ملخص المرتجعات"_s;
    // setState passes the tile values as a plain list without keys, so this order has to match it:
    // refund total, rate, number of returns, full returns, partial returns. A tile moved here
    // needs its value moved there.
    look.tiles = {{u"إجمالي المرتجعات"_s, u"↩"_s, u"#E64A19"_s},
                  {u"نسبة المرتجعات (كوقت)"_s, u"%"_s, u"#FB8C00"_s},
                  {u"عدد المرتجعات"_s, u"🧾"_s, u"#1E88E5"_s},
                  {u"إرجاع كلي"_s, u"🛒"_s, u"#E53935"_s},
                  {u"إرجاع جزئي"_s, u"−1"_s, u"#EF6C00"_s}};
    look.wideColumns = 5;
    look.productsTitle = u"📦 أكثر المنتجات إرجاعاً (أعلى 10)"_s;
    look.productsHeaders = {u"المنتج"_s, u"قيمة المرتجع"_s, u"الكمية"_s};
    return look;
}

} // namespace

ReturnsAnalysisView::ReturnsAnalysisView(Services services, QWidget *parent)
    : AnalysisReportView(returnsLook(), std::move(services), parent)
{
}

void ReturnsAnalysisView::setState(const ReturnsAnalysisState &state)
{
    // Loading wins over an error, and an error over a missing report, so a reload shows the
    // skeleton even when the state still carries an earlier report or message.
    if (state.isLoading || state.errorMessage || !state.report) {
        showContent(state.isLoading ? Content::skeleton : state.errorMessage ? Content::error : Content::empty,
                    state.startDate, state.endDate);
        return;
    }
    const ReturnsAnalysisReportModel &report = *state.report;
    const ReturnsSummary &s = report.summary;
    QList<ProductRow> products;
    // The rows keep the report's order and number; nothing here cuts them to the ten that the
    // heading names.
    for (const ProductReturnData &p : report.topReturnedProducts)
        products.append({p.name, p.amount, p.count});
    // The rate is already a percentage and is only rounded to one decimal: 12.34 becomes "12.3%".
    showReport(state.startDate, state.endDate,
               QString::number(s.returnsCount) + u" مرتجعات من أصل "_s + QString::number(s.salesCount) + u" فاتورة"_s,
               {IraqiFormatter::formatIqd(s.totalRefundAmountInPrimaryCurrency),
                QString::number(s.returnRatePercent, 'f', 1) + u'%', QString::number(s.returnsCount),
                QString::number(s.fullReturnsCount), QString::number(s.partialReturnsCount)},
               products);
    showContent(Content::report, state.startDate, state.endDate);
}

ReturnsAnalysisScreen::ReturnsAnalysisScreen(ProviderContainer &container, AppAccess access, QWidget *parent)
    : QWidget(parent), m_container(container), m_access(access)
{
    setObjectName(u"returnsAnalysisScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_waiting = new QLabel(u"…"_s, this);
    static_cast<QLabel *>(m_waiting)->setAlignment(Qt::AlignCenter);
    column->addWidget(m_waiting);
    // The view pointer tells whether the page is already built; it stays null until build has run.
    buildOnceShopKnown(this, m_access.shop, [this] { return m_view != nullptr; },
                       [this](const QString &shopId) { build(shopId); });
}

void ReturnsAnalysisScreen::build(const QString &shopId)
{
    m_controller = m_container.read(returnsAnalysisControllerProvider, shopId);
    ReturnsAnalysisView::Services services;
    services.clock = m_container.read(clockProvider);
    // The view keeps these callbacks, so they hold the controller weakly: the screen's own pointer
    // decides its lifetime, and a request made after it has gone does nothing.
    const std::weak_ptr<ReturnsAnalysisController> controller = m_controller;
    services.loadDays = [controller](QDate first, QDate last) {
        if (const std::shared_ptr<ReturnsAnalysisController> c = controller.lock())
            startDetached(c->loadDays(first, last), u"returns analysis"_s);
    };
    services.loadThisMonth = [controller] {
        if (const std::shared_ptr<ReturnsAnalysisController> c = controller.lock())
            startDetached(c->loadThisMonth(), u"returns analysis: this month"_s);
    };
    m_view = new ReturnsAnalysisView(std::move(services), nullptr);
    // The signal reports later changes only, so the state the controller already holds is drawn by
    // hand first. With the view as the connection's context, the connection ends when the view is
    // destroyed.
    m_view->setState(m_controller->state());
    connect(m_controller.get(), &ReturnsAnalysisController::stateChanged, m_view, [this] {
        if (m_view && m_controller)
            m_view->setState(m_controller->state());
    });
    auto *off = new QWidget;
    auto *offColumn = new QVBoxLayout(off);
    auto *offTitle = new QLabel(ReturnsAnalysisView::kTitle, off);
    offTitle->setProperty("kitRole", u"sectionTitle"_s);
    offColumn->addWidget(offTitle);
    offColumn->addWidget(new FriendlyEmptyState({u"🔒"_s, u"هذه الميزة غير مفعّلة"_s,
                                                 u"فعّل الميزة من الإعدادات → الميزات الإضافية"_s},
                                                off),
                         1);
    auto *gate = new FeatureGate(m_access.shop, AppFeature::returnsManagement, m_view, off, false, this);
    // replaceWidget puts the gate in the placeholder's position but does not delete the
    // placeholder, which is why it is disposed of separately.
    layout()->replaceWidget(m_waiting, gate);
    m_waiting->deleteLater();
}

} // namespace norvale
