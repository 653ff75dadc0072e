/*
 * Shows one of four outer pages according to the shop's state, and builds the report itself only
 * when a shop with a new id arrives. Inside the report, a second stack switches between loading,
 * error and content as the controller's state changes. User actions go one way: chips, picked
 * days, refresh and the comparison button call the controller, whose stateChanged signal brings
 * redrawReport() back to read the result. The tab bar in the app bar and the hidden one of the tab
 * widget are kept in step by signals. The export reads the controller's sales and reports its
 * outcome in toasts.
 */
#include "features/reports/presentation/advanced_sales_report/advanced_sales_report_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/reports/application/advanced_sales_report_controller.h"
#include "features/reports/presentation/_shared/report_data_notice.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "features/reports/presentation/advanced_sales_report/advanced_sales_export.h"
#include "features/reports/presentation/advanced_sales_report/sales_charts_section.h"
#include "features/reports/presentation/advanced_sales_report/sales_data_table.h"
#include "features/reports/presentation/advanced_sales_report/sales_filter_panel.h"
#include "features/reports/presentation/advanced_sales_report/sales_summary_section.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcAdvancedSalesScreen, "norvale.reports.advanced_sales.screen")

namespace norvale {

namespace {

constexpr std::chrono::seconds kMessageTime{4};

QToolButton *barButton(const QString &icon, const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setIcon(MaterialIcons::icon(icon, Qt::white, 22));
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    return b;
}

// The blue bar of the report and of its locked page: back and the title.
QFrame *appBar(QWidget *screen, QHBoxLayout *&row)
{
    auto *bar = new QFrame;
    bar->setObjectName(u"advancedSalesBar"_s);
    bar->setStyleSheet(u"#advancedSalesBar { background: #1976D2; }"_s);
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(8, 8, 8, 0);
    column->setSpacing(4);
    // Handed back through `row` so that the report can add its buttons after the title. The locked
    // page leaves it with only back and title.
    row = new QHBoxLayout;
    QToolButton *back = barButton(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), u"رجوع"_s, bar);
    back->setProperty("navigatorBack", true);
    QObject::connect(back, &QToolButton::clicked, screen, [screen] {
        // The navigator is looked up at the click, not when the bar is built, so the screen may be
        // placed into one later. Without one the click does nothing.
        if (Navigator *navigator = Navigator::enclosing(screen))
            navigator->goBack();
    });
    row->addWidget(back);
    auto *title = new QLabel(AdvancedSalesReportScreen::kTitle, bar);
    title->setStyleSheet(u"color: white; font-size: 18px; font-weight: bold;"_s);
    row->addWidget(title, 1);
    column->addLayout(row);
    return bar;
}

// A stack as tall as its current page: the other tabs' heights don't leave blank space under a
// short one.
void followCurrentPage(QTabWidget *tabs)
{
    // A stacked layout counts a page with an Ignored policy as zero in its size hint, so only the
    // current page sets the height. This has to run again after every tab change.
    for (int i = 0; i < tabs->count(); ++i) {
        const bool current = i == tabs->currentIndex();
        tabs->widget(i)->setSizePolicy(current ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                       current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    tabs->updateGeometry();
}

// Holds a row wider than a narrow window: the row scrolls sideways on its own, and the page
// keeps the window's width. As tall as the row, and its scroll bar when it shows.
class SidewaysScroll : public QScrollArea {
public:
    explicit SidewaysScroll(QWidget *parent) : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The height depends on the width the row will really get. With a row that needs at least 900
    // in a viewport of 360, the height is taken at 900 and the scroll bar's height is added. In a
    // viewport of 1200 it is taken at 1200 and nothing is added.
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        const int least = widget()->minimumSizeHint().width();
        const bool sideways = least > viewport()->width();
        const int width = std::max(viewport()->width(), least);
        const int height = widget()->hasHeightForWidth() ? widget()->heightForWidth(width) : widget()->sizeHint().height();
        return {widget()->sizeHint().width(), height + (sideways ? horizontalScrollBar()->sizeHint().height() : 0)};
    }
    // A least width of zero lets the page become narrower than the row. The least height is the
    // full one, so the row isn't cut off from below.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        // sizeHint() reads the viewport's width, so the parent layout must ask again after each
        // resize. Otherwise the height would stay that of the old width.
        updateGeometry();
    }
};

} // namespace

// Fills Services from the container and hands over to the other constructor. The lambdas keep a
// pointer to the container, so it must outlive the screen, while `access` is copied into them.
AdvancedSalesReportScreen::AdvancedSalesReportScreen(ProviderContainer &container, const AppAccess &access,
                                                     QWidget *parent)
    : AdvancedSalesReportScreen(
          [&container, access] {
              Services s;
              s.shop = access.shop;
              ProviderContainer *c = &container;
              s.controllerFor = [c](const QString &shopId) { return AdvancedSalesReportHold(*c, shopId).shared(); };
              s.clock = container.read(clockProvider);
              // Read at each export, not when the screen is built.
              s.files = [c]() -> FileExportService * { return c->read(fileExportServiceProvider).get(); };
              s.detailsTable = [c, access](AdvancedSalesReportController &controller, const ShopAccess &shop) {
                  // Only the id, the owner and the primary currency are carried over; the record's
                  // other fields keep their defaults.
                  Shop record;
                  record.id = shop.id;
                  record.ownerId = shop.ownerId;
                  record.primaryCurrency = shop.primaryCurrency;
                  return new SalesDataTable(controller, record, SalesDataTable::applicationServices(*c, access));
              };
              return s;
          }(),
          parent)
{
}

// Creates the outer pages once, with the gate holder still empty: buildReport() fills it when a
// shop is known. `services` must bring a clock, a controllerFor and a detailsTable, as these are
// used without a check, while `shop` and `files` may be empty.
AdvancedSalesReportScreen::AdvancedSalesReportScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"advancedSalesReportScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#advancedSalesReportScreen { background: #F5F5F5; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);
    m_shopLoading = new ReportSkeleton(3, m_pages);
    m_pages->addWidget(m_shopLoading);
    m_shopFailed = new ErrorMessageWidget(kShopFailed, nullptr, m_pages);
    m_pages->addWidget(m_shopFailed);
    auto *noShop = new QLabel(kNoShop, m_pages);
    noShop->setAlignment(Qt::AlignCenter);
    noShop->setStyleSheet(u"font-size: 15px; color: #424242;"_s);
    m_noShop = noShop;
    m_pages->addWidget(m_noShop);
    m_gateHolder = new QWidget(m_pages);
    auto *holder = new QVBoxLayout(m_gateHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_gateHolder);

    if (m_services.shop)
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, &AdvancedSalesReportScreen::redraw);
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, &AdvancedSalesReportScreen::refresh);
    // The signal only tells of later changes, so the state the shop already has is drawn here.
    redraw();
}

AdvancedSalesReportScreen::~AdvancedSalesReportScreen() = default;

// Asks from the outside in: the outer page, then the gate, then the report's own stack. The order
// matters because m_body keeps a current page even while the gate or an outer page hides it. The
// check of m_gate also covers the time before the first buildReport(), when m_body is still null.
AdvancedSalesReportScreen::Body AdvancedSalesReportScreen::body() const
{
    QWidget *page = m_pages->currentWidget();
    if (page == m_shopLoading)
        return Body::shopLoading;
    if (page == m_shopFailed)
        return Body::shopFailed;
    if (page == m_noShop || !m_gate)
        return Body::noShop;
    if (m_gate->showing() != FeatureGate::Showing::child)
        return Body::featureOff;
    if (m_body->currentWidget() == m_loading)
        return Body::loading;
    if (m_body->currentWidget() == m_errorPage)
        return Body::error;
    return Body::tabs;
}

// Loading and failure are looked at before the shop itself. They only change the visible page, so
// a report already built stays behind them.
void AdvancedSalesReportScreen::redraw()
{
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::none();
    if (shop.status == LoadStatus::loading) {
        m_pages->setCurrentWidget(m_shopLoading);
        return;
    }
    if (shop.status == LoadStatus::failed) {
        m_pages->setCurrentWidget(m_shopFailed);
        return;
    }
    if (!shop.shop) {
        m_pages->setCurrentWidget(m_noShop);
        return;
    }
    // The same shop coming back after a loading spell keeps its controller, period and open tab.
    // Only another id builds the report anew.
    if (shop.shop->id != m_shopId)
        buildReport(*shop.shop);
    m_pages->setCurrentWidget(m_gateHolder);
}

// Replaces the whole report for another shop: drops the old gate and connections, takes the new
// controller, builds the widgets, and only then connects to the controller and starts the load.
// redrawReport() uses m_notice, m_body and its pages, so these must exist before the first state
// change arrives.
void AdvancedSalesReportScreen::buildReport(const ShopAccess &shop)
{
    const QString &shopId = shop.id;
    if (m_gate) {
        // The old gate goes once control is back in the event loop. The pointer is cleared at
        // once, so nothing here uses it in between.
        m_gate->deleteLater();
        m_gate = nullptr;
    }
    // The controller is shared and may live on after this screen lets go of it. Still connected,
    // the old shop's changes would go on calling redrawReport().
    if (m_controller)
        disconnect(m_controller.get(), nullptr, this, nullptr);
    m_shopId = shopId;
    m_controller = m_services.controllerFor(shopId);
    // Another shop starts from this month again, whatever was chosen for the last one. The chips
    // below take their first selection from this field.
    m_selectedRange = ReportQuickRange::thisMonth;

    m_report = new QWidget;
    m_report->setObjectName(u"advancedSalesReport"_s);
    auto *column = new QVBoxLayout(m_report);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QHBoxLayout *barRow = nullptr;
    QFrame *bar = appBar(this, barRow);
    m_rangeButton = barButton(u"date_range"_s, u"تحديد نطاق التاريخ"_s, bar);
    m_rangeButton->setObjectName(u"advancedSalesRange"_s);
    connect(m_rangeButton, &QToolButton::clicked, this, &AdvancedSalesReportScreen::_showDatePicker);
    barRow->addWidget(m_rangeButton);
    m_comparisonButton = barButton(u"compare_arrows"_s, u"تفعيل المقارنة"_s, bar);
    m_comparisonButton->setObjectName(u"advancedSalesComparison"_s);
    // The switch is read from the controller's state at the click, so the button holds no state
    // that could drift from it.
    connect(m_comparisonButton, &QToolButton::clicked, this, [this] {
        m_controller->toggleComparison(!m_controller->state().showComparison);
    });
    barRow->addWidget(m_comparisonButton);
    m_exportButton = barButton(u"file_download"_s, u"تصدير إلى Excel"_s, bar);
    m_exportButton->setObjectName(u"advancedSalesExport"_s);
    connect(m_exportButton, &QToolButton::clicked, this, [this] { _exportToExcel(); });
    barRow->addWidget(m_exportButton);
    m_tabBar = new QTabBar(bar);
    m_tabBar->setObjectName(u"advancedSalesTabBar"_s);
    m_tabBar->setExpanding(true);
    m_tabBar->setUsesScrollButtons(false);
    m_tabBar->setElideMode(Qt::ElideRight);
    m_tabBar->setDrawBase(false);
    m_tabBar->setStyleSheet(u"QTabBar::tab { color: #BBDEFB; background: transparent; padding: 8px 6px;"
                            u" font-weight: bold; border-bottom: 3px solid transparent; }"
                            u" QTabBar::tab:selected { color: white; border-bottom: 3px solid white; }"_s);
    m_tabBar->addTab(MaterialIcons::icon(u"dashboard"_s, Qt::white, 18), u"الملخص"_s);
    m_tabBar->addTab(MaterialIcons::icon(u"bar_chart"_s, Qt::white, 18), u"الرسوم البيانية"_s);
    m_tabBar->addTab(MaterialIcons::icon(u"view_list"_s, Qt::white, 18), u"تفاصيل المبيعات"_s);
    bar->layout()->addWidget(m_tabBar);
    column->addWidget(bar);

    m_body = new QStackedWidget(m_report);
    column->addWidget(m_body, 1);
    m_loading = new ReportTableSkeleton(6, m_body);
    m_body->addWidget(m_loading);
    m_errorPage = new QWidget(m_body);
    // Left empty here; redrawReport() puts a fresh message in it for each error.
    new QVBoxLayout(m_errorPage);
    m_body->addWidget(m_errorPage);

    auto *scroll = new QScrollArea(m_body);
    scroll->setObjectName(u"advancedSalesScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    inner->setObjectName(u"advancedSalesContent"_s);
    auto *innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(12, 10, 12, 16);
    innerColumn->setSpacing(10);
    // The chips keep a reference to the clock, which stays alive through the shared pointer in
    // m_services.
    m_chips = new ReportQuickRangeChips(
        m_selectedRange, [this](const ReportDateRange &range) { choosePreset(range); }, true, *m_services.clock, inner);
    innerColumn->addWidget(m_chips);
    m_notice = new ReportDataNotice(inner);
    innerColumn->addWidget(m_notice);
    auto *filterCard = new QFrame(inner);
    filterCard->setObjectName(u"advancedSalesFilterCard"_s);
    filterCard->setStyleSheet(u"#advancedSalesFilterCard { background: white; border-radius: 12px; }"_s);
    auto *filterColumn = new QVBoxLayout(filterCard);
    filterColumn->setContentsMargins(8, 8, 8, 8);
    auto *filterScroll = new SidewaysScroll(filterCard);
    filterScroll->setObjectName(u"advancedSalesFilterScroll"_s);
    filterScroll->setWidget(new SalesFilterPanel(*m_controller));
    filterColumn->addWidget(filterScroll);
    innerColumn->addWidget(filterCard);
    m_tabs = new QTabWidget(inner);
    m_tabs->setObjectName(u"advancedSalesTabs"_s);
    m_tabs->setDocumentMode(true);
    m_summary = new SalesSummarySection(*m_controller, m_tabs);
    m_charts = new SalesChartsSection(*m_controller);
    m_details = m_services.detailsTable(*m_controller, shop);
    m_tabs->addTab(m_summary, u"الملخص"_s);
    m_tabs->addTab(m_charts, u"الرسوم البيانية"_s);
    m_tabs->addTab(m_details, u"تفاصيل المبيعات"_s);
    // The tabs are chosen in the app bar.
    m_tabs->tabBar()->hide();
    // The two connections form a loop that ends by itself, because setting an index that is
    // already current emits nothing. Going from tab 0 to 2, the bar moves the pages to 2, the
    // pages set the bar to 2, and there it stops. A change made on the tab widget directly reaches
    // the bar the same way.
    connect(m_tabBar, &QTabBar::currentChanged, m_tabs, &QTabWidget::setCurrentIndex);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        m_tabBar->setCurrentIndex(index);
        followCurrentPage(m_tabs);
    });
    // The first tab became current while the tabs were added, before the connection above existed,
    // so its height is fitted here.
    followCurrentPage(m_tabs);
    innerColumn->addWidget(m_tabs, 1);
    scroll->setWidget(inner);
    m_content = scroll;
    m_body->addWidget(m_content);

    m_locked = new QWidget;
    m_locked->setObjectName(u"advancedSalesLocked"_s);
    auto *lockedColumn = new QVBoxLayout(m_locked);
    lockedColumn->setContentsMargins(0, 0, 0, 0);
    QHBoxLayout *lockedRow = nullptr;
    lockedColumn->addWidget(appBar(this, lockedRow));
    lockedColumn->addWidget(new FriendlyEmptyState({u"🔒"_s, u"هذه الميزة غير مفعّلة"_s,
                                                    u"فعّل الميزة من الإعدادات → الميزات الإضافية"_s},
                                                   m_locked),
                            1);
    // The report and the locked page are both built up front and given to the gate, and body()
    // later asks the gate which one is showing.
    m_gate = new FeatureGate(m_services.shop, AppFeature::advancedReports, m_report, m_locked, false, m_gateHolder);
    m_gateHolder->layout()->addWidget(m_gate);

    // Connected before the load starts, so that no change it makes is missed.
    connect(m_controller.get(), &AdvancedSalesReportController::stateChanged, this,
            &AdvancedSalesReportScreen::redrawReport);
    // The highlighted preset is the period loaded: this month's load takes over from the
    // controller's own first one.
    const ReportDateRange month = ReportDateRange::forPreset(ReportQuickRange::thisMonth, *m_services.clock);
    startDetached(m_controller->setDateRange(month.firstDay(), month.lastDay()), u"advanced sales report: this month"_s);
    // Draws the state the controller has now, without waiting for its next signal.
    redrawReport();
}

void AdvancedSalesReportScreen::redrawReport()
{
    if (!m_controller)
        return;
    const AdvancedSalesReportState &s = m_controller->state();
    m_notice->setVisible(s.fromThisMachineOnly);
    // Loading wins over an error: while a new load runs, an error still in the state isn't shown.
    if (s.isLoading) {
        m_body->setCurrentWidget(m_loading);
    } else if (s.error) {
        QLayout *holder = m_errorPage->layout();
        // takeAt() gives up the layout item but doesn't delete the widget in it, so both are
        // deleted. Otherwise old messages would stay on the page beside the new one.
        while (QLayoutItem *item = holder->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        holder->addWidget(new ErrorMessageWidget(*s.error, [this] { refresh(); }, m_errorPage));
        m_body->setCurrentWidget(m_errorPage);
    } else {
        m_body->setCurrentWidget(m_content);
    }
}

// Marks the chip before the load has finished, as the row doesn't select a tapped chip by itself.
// The load is started and not waited for; its outcome arrives through redrawReport().
void AdvancedSalesReportScreen::choosePreset(const ReportDateRange &range)
{
    m_selectedRange = range.preset;
    m_chips->setSelected(range.preset);
    startDetached(m_controller->setDateRange(range.firstDay(), range.lastDay()), u"advanced sales report: preset"_s);
}

// Passes no dates, so the period and the chosen chip stay as they are. The error page's message
// calls this too. Before the first shop there is no controller, and F5 does nothing.
void AdvancedSalesReportScreen::refresh()
{
    if (m_controller)
        startDetached(m_controller->fetchSalesReport(), u"advanced sales report: refresh"_s);
}

void AdvancedSalesReportScreen::pickRange(QDate first, QDate last)
{
    if (!m_controller)
        return;
    m_selectedRange = ReportQuickRange::custom;
    m_chips->setSelected(ReportQuickRange::custom);
    startDetached(m_controller->setDateRange(first, last), u"advanced sales report: picked days"_s);
}

void AdvancedSalesReportScreen::_showDatePicker()
{
    if (!m_controller)
        return;
    const AdvancedSalesReportState &s = m_controller->state();
    // The last day on offer is today by Iraq's calendar, not the machine's. Iraq is three hours
    // ahead of UTC, so at 22:30 UTC on 31 January it is already 1 February there.
    const QDate today = ShopDateUtils::iraqDate(m_services.clock->now().toDateTime());
    auto *dialog = new DateRangePickerDialog(QDate(2020, 1, 1), today, ShopDateUtils::iraqDate(s.startDate),
                                             ShopDateUtils::iraqDate(s.endDate), this);
    // The dialog deletes itself after closing, and m_picker, being a QPointer, then turns null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog still exists when it emits accepted, so its dates can be read. Closing it without
    // accepting leaves the period alone.
    connect(dialog, &QDialog::accepted, this, [this, dialog] { pickRange(dialog->startDate(), dialog->endDate()); });
    m_picker = dialog;
    // open() returns at once, so the picked days come only through the signal above.
    dialog->open();
}

// Checks that there is something to export, announces the start, then hands rows, titles and names
// to the Excel service. A false answer means that nothing was loaded, no file service was there,
// the service saved nothing, or an exception was caught.
bool AdvancedSalesReportScreen::_exportToExcel()
{
    if (!m_controller)
        return false;
    const AdvancedSalesReportState &s = m_controller->state();
    if (s.isLoading || s.sales.isEmpty()) {
        AppToast::of(this)->enqueue(kNothingToExport, ToastKind::info, kMessageTime);
        return false;
    }
    AppToast::of(this)->enqueue(kExportStarted, ToastKind::info, kMessageTime);
    // The screen may be closed while the save dialog is open. What follows the export call
    // therefore uses only locals and static texts, never a member of the screen.
    QPointer<AdvancedSalesReportScreen> self(this);
    // Messages after the save dialog only while the screen is still there, one after another.
    const auto say = [self](const QString &text, ToastKind kind) {
        if (self)
            AppToast::of(self)->enqueue(text, kind, kMessageTime);
    };
    try {
        FileExportService *files = m_services.files ? m_services.files() : nullptr;
        bool saved = false;
        if (files) {
            UnifiedExcelExportService excel(*files, *m_services.clock);
            // The rows and the file name are made before the service is entered, so the file holds
            // the sales as filtered and sorted at that moment.
            saved = excel.exportExcel(AdvancedSalesExport::rows(*m_controller), AdvancedSalesExport::kFailed,
                                      AdvancedSalesExport::fileName(m_services.clock->now()),
                                      AdvancedSalesExport::headers(), AdvancedSalesExport::kSheet,
                                      AdvancedSalesExport::kSucceeded, [say](const QString &text, bool isError) {
                                          say(text, isError ? ToastKind::error : ToastKind::success);
                                      });
        } else {
            // Without a file service two errors are queued: this one, and then kFileNotMade, since
            // `saved` is still false.
            say(AdvancedSalesExport::kFailed, ToastKind::error);
        }
        if (!saved)
            say(kFileNotMade, ToastKind::error);
        return saved;
    } catch (const std::exception &e) {
        // The exception's own text goes only to the log; the user sees a general message.
        qCWarning(lcAdvancedSalesScreen) << "the advanced sales export failed:" << e.what();
        say(kExportError, ToastKind::error);
        return false;
    }
}

} // namespace norvale
