/*
 * Shows a shop's online orders for a period as a banner, six tiles and a list of orders, and ties
 * that view to the controller that loads them. The screen starts with a loading widget and, once
 * the shop's id is known, builds the services and the view and puts the view in its place. From
 * then on each state change of the controller runs setReport(), which chooses between skeleton,
 * error, empty and report and refills the view. Requests go the other way through the services,
 * which start detached loads, so their results come back only as a later state change.
 */
#include "features/reports/presentation/online_sales_report/online_sales_report_screen.h"

#include "features/reports/presentation/_shared/report_first_load.h"
#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/application/online_sales_report_controller.h"
#include "shared/features/access_sources.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/unified_loading.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kBlue = u"#1976D2"_s;
const QString kGreen = u"#43A047"_s;
const QString kOrange = u"#FB8C00"_s;
const QString kRed = u"#E53935"_s;
const QString kGrey = u"#9E9E9E"_s;
// The trend icons on the blue banner: light green up, light red down.
const QString kLightGreen = u"#B9F6CA"_s;
const QString kLightRed = u"#FF8A80"_s;

QString statusColour(OrderStatus status)
{
    switch (status) {
    case OrderStatus::cancelled:
        return kRed;
    case OrderStatus::pending:
        return kOrange;
    case OrderStatus::delivered:
        return kGreen;
    default:
        return kGrey;
    }
}

// The tiles carry no values here. setReport() passes the values as a plain list in this same
// order, so moving or adding a tile means changing that list too, or a figure lands under the
// wrong caption.
AnalysisReportView::Look onlineLook()
{
    AnalysisReportView::Look look;
    look.name = u"onlineSales"_s;
    look.colour = kBlue;
    look.title = OnlineSalesReportView::kTitle;
    look.errorText = OnlineSalesReportView::kError;
    look.nothingText = OnlineSalesReportView::kNothing;
    look.emptyIcon = u"🛒"_s;
    look.bannerIcon = u"🛒"_s;
    look.summaryHeading = u"📊 نظرة عامة"_s;
    look.tiles = {{u"إيرادات الطلبات المستلمة"_s, u"💵"_s, kGreen}, {u"إيرادات معلقة"_s, u"🕒"_s, kOrange},
                  {u"إجمالي الطلبات"_s, u"🧾"_s, kBlue},           {u"طلبات مستلمة"_s, u"✅"_s, kGreen},
                  {u"طلبات معلقة"_s, u"⏳"_s, kOrange},           {u"طلبات ملغاة"_s, u"❌"_s, kRed}};
    look.wideColumns = 4;
    look.tileValuesInColour = true;
    return look;
}

} // namespace

// The card and its heading are built once and handed to the base view; later reports only refill
// the rows.
OnlineSalesReportView::OnlineSalesReportView(Services services, QWidget *parent)
    : AnalysisReportView(onlineLook(), std::move(services), parent)
{
    m_ordersCard = new QFrame(reportContent());
    m_ordersCard->setObjectName(u"onlineSalesOrders"_s);
    m_ordersCard->setStyleSheet(u"#onlineSalesOrders { background: white; border-radius: 12px; }"_s);
    auto *column = new QVBoxLayout(m_ordersCard);
    column->setContentsMargins(12, 12, 12, 12);
    auto *title = new QLabel(u"📋 تفاصيل الطلبات"_s, m_ordersCard);
    title->setStyleSheet(u"font-weight: bold; font-size: 15px;"_s);
    column->addWidget(title);
    // The rows have a layout of their own so that fillOrders() can empty it completely without
    // touching the heading above.
    m_ordersLayout = new QVBoxLayout;
    m_ordersLayout->setSpacing(0);
    column->addLayout(m_ordersLayout);
    addCard(m_ordersCard);
}

void OnlineSalesReportView::setReport(const OnlineSalesReportController &c)
{
    const OnlineSalesReportState &state = c.state();
    const bool figures = !state.isLoading && !state.error;
    // Orders of other machines or of the web store may be missing: an empty period is then not
    // a fact either.
    setDataNotice(figures && state.fromThisMachineOnly);
    if (!figures || state.orders.isEmpty()) {
        // Loading is tested first: a state that is loading and still carries an error shows the
        // skeleton, not the old error.
        showContent(state.isLoading ? Content::skeleton : state.error ? Content::error : Content::empty,
                    state.startDate, state.endDate);
        return;
    }
    // Cleared first because the controller may have no change to give, and the previous period's
    // trend must not stay on the banner.
    m_trend = Trend::none;
    m_changeText.clear();
    QString changeLine;
    if (const std::optional<double> change = c.revenueChangePercent()) {
        m_trend = *change > 0 ? Trend::rising : Trend::falling;
        // The change is a fraction and its sign is dropped, since the arrow carries the direction:
        // -0.25 gives "25.0%" beside the falling arrow.
        m_changeText = QString::number(std::abs(*change) * 100, 'f', 1) + u"% مقارنة بالفترة السابقة"_s;
        // The banner line is rich text, so the plain text is escaped. All three values go in with
        // one arg() call, which keeps the percent sign inside the text from being read as a place
        // marker.
        changeLine = u"<span style=\"color: %1; font-size: 16px;\">%2</span> %3"_s.arg(
            m_trend == Trend::rising ? kLightGreen : kLightRed, m_trend == Trend::rising ? u"▲"_s : u"▼"_s,
            m_changeText.toHtmlEscaped());
    }
    // Rows and figures are filled in before showContent() turns to the report.
    fillOrders(c);
    // One value per tile, in the order of the tiles in onlineLook().
    showReport(state.startDate, state.endDate, changeLine,
               {IraqiFormatter::formatIqd(c.totalRevenue()), IraqiFormatter::formatIqd(c.totalPendingRevenue()),
                QString::number(c.totalOrders()), QString::number(c.deliveredOrders()),
                QString::number(c.pendingOrders()), QString::number(c.cancelledOrders())},
               {});
    showContent(Content::report, state.startDate, state.endDate);
}

void OnlineSalesReportView::fillOrders(const OnlineSalesReportController &c)
{
    // takeAt() hands the item over, and deleting an item does not delete its widget, so both are
    // deleted. A row's labels are children of the row widget and go with it.
    while (QLayoutItem *item = m_ordersLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_orderRows.clear();
    // The controller's order is kept. With fewer than kListedOrders orders, mid() returns them
    // all.
    const QList<OnlineOrder> newest = c.filteredAndSortedOrders().mid(0, kListedOrders);
    // This list is the controller's filtered one, so it can be empty although the state has
    // orders; the card with its heading is then hidden.
    m_ordersCard->setVisible(!newest.isEmpty());
    for (qsizetype i = 0; i < newest.size(); ++i) {
        const OnlineOrder &order = newest[i];
        // The texts are made once and both stored and shown, so orderRows() matches the labels.
        const OrderRow row{u"#"_s + QString::number(order.orderNumber) + u" - "_s + order.customer.name,
                           ShopDateUtils::toIraqTime(order.createdAt.toDateTime()).toString(u"MM/dd HH:mm"_s),
                           orderStatusLabel(order.status), statusColour(order.status),
                           IraqiFormatter::formatIqd(c.orderTotalInPrimaryCurrency(order))};
        m_orderRows.append(row);
        // A line goes above each row but the first: three rows get two lines.
        if (i > 0) {
            auto *line = new QFrame(m_ordersCard);
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(u"color: #EEEEEE;"_s);
            m_ordersLayout->addWidget(line);
        }
        auto *rowWidget = new QWidget(m_ordersCard);
        rowWidget->setObjectName(u"onlineSalesOrderRow"_s);
        auto *rowLayout = new QHBoxLayout(rowWidget);
        rowLayout->setContentsMargins(0, 8, 0, 8);
        auto *badge = new QLabel(u"🛍"_s, rowWidget);
        // A radius of half the side turns the square into a circle.
        badge->setFixedSize(36, 36);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(u"background: #E3F2FD; border-radius: 18px; font-size: 16px;"_s);
        rowLayout->addWidget(badge);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new QLabel(row.title, rowWidget);
        title->setStyleSheet(u"font-weight: bold;"_s);
        auto *subtitle = new QLabel(u"%1 • <span style=\"color: %2;\">%3</span>"_s.arg(
                                        row.when, row.statusColour, row.status.toHtmlEscaped()),
                                    rowWidget);
        subtitle->setStyleSheet(u"color: #757575; font-size: 12px;"_s);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        // The texts take the spare width, which pushes the total to the far edge.
        rowLayout->addLayout(texts, 1);
        auto *total = new QLabel(row.total, rowWidget);
        total->setStyleSheet(u"font-weight: bold;"_s);
        rowLayout->addWidget(total);
        m_ordersLayout->addWidget(rowWidget);
    }
}

QWidget *OnlineSalesReportView::ordersCard() const
{
    // The content is checked as well because the rows of an earlier report stay in m_orderRows
    // while the skeleton, the error or the empty state shows.
    return content() == Content::report && !m_orderRows.isEmpty() ? m_ordersCard : nullptr;
}

// The container is kept by reference and read only in build(), so it must still exist when the
// shop becomes known.
OnlineSalesReportScreen::OnlineSalesReportScreen(ProviderContainer &container, AppAccess access, QWidget *parent)
    : QWidget(parent), m_container(container), m_access(access)
{
    setObjectName(u"onlineSalesReportScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_waiting = new UnifiedLoading(this);
    column->addWidget(m_waiting);
    // The first function tells whether the view already exists, the second builds it.
    buildOnceShopKnown(this, m_access.shop, [this] { return m_view != nullptr; },
                       [this](const QString &shopId) { build(shopId); });
}

void OnlineSalesReportScreen::build(const QString &shopId)
{
    // The member keeps the controller alive; the services below hold it weakly.
    m_controller = m_container.read(onlineSalesReportControllerProvider, shopId)->acquire();
    OnlineSalesReportView::Services services;
    services.clock = m_container.read(clockProvider);
    // Once the controller is gone, lock() gives null and a request does nothing.
    const std::weak_ptr<OnlineSalesReportController> controller = m_controller;
    services.loadDays = [controller](QDate first, QDate last) {
        if (const std::shared_ptr<OnlineSalesReportController> c = controller.lock())
            startDetached(c->setDays(first, last), u"online sales report"_s);
    };
    // The clock is read at each call, so a screen left open into a new month asks for the new one.
    // On 14 March the period is 1 to 14 March.
    services.loadThisMonth = [controller, clock = services.clock] {
        if (const std::shared_ptr<OnlineSalesReportController> c = controller.lock()) {
            const QDate today = ShopDateUtils::iraqDate(clock->now().toDateTime());
            startDetached(c->setDays(QDate(today.year(), today.month(), 1), today), u"online sales report: this month"_s);
        }
    };
    // The same period again.
    services.retry = [controller] {
        if (const std::shared_ptr<OnlineSalesReportController> c = controller.lock())
            startDetached(c->fetchOnlineSalesReport(), u"online sales report: retry"_s);
    };
    m_view = new OnlineSalesReportView(std::move(services), nullptr);
    // Draws the state the controller already has; the connection below brings only later changes.
    m_view->setReport(*m_controller);
    // With the view as context, the connection ends when the view is destroyed.
    connect(m_controller.get(), &OnlineSalesReportController::stateChanged, m_view, [this] {
        if (m_view && m_controller)
            m_view->setReport(*m_controller);
    });
    // The view was made without a parent; the layout gives it this screen as parent when it takes
    // the old widget's place.
    layout()->replaceWidget(m_waiting, m_view);
    // The replaced widget leaves the layout but is still a child of the screen, so it has to be
    // deleted separately.
    m_waiting->deleteLater();
}

} // namespace norvale
