/*
 * Draws one shop's variant sales report for a chosen period and keeps it in step with two sources:
 * the shop source and the report controller. The first loaded shop leads to the controller being
 * read, and the chips, the range picker and the error view's callback then ask it for loads.
 * Changes of either source end in redraw(), which picks one page from the current states and hands
 * a ready report to showReport(). That rebuilds the scrolled content from scratch, so the pointers
 * kept to its widgets hold only until the next report.
 */
#include "features/reports/presentation/variant_performance/variant_performance_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/application/variant_performance_controller.h"
#include "features/reports/domain/report_date_range.h"
#include "features/reports/presentation/_shared/compact_metric_card.h"
#include "features/reports/presentation/_shared/report_data_notice.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "shared/features/access_sources.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/error_mapper.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/loading_spinner.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kBlue(0x19, 0x76, 0xD2);
constexpr int kSpacing = 16;

// Day, month and year without leading zeros, of the Iraq day.
QString dayText(const QDateTime &instant)
{
    // Iraq is three hours ahead of UTC, so an instant at 22:30 UTC on 4 March falls on the next
    // day there and reads 5/3 with its year.
    return ShopDateUtils::iraqDate(instant).toString(u"d/M/yyyy"_s);
}

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

// The object name doubles as the style sheet's id selector, which keeps the border and background
// on this frame and off the widgets inside it. The name must therefore be usable as an id, without
// spaces.
QFrame *card(const QString &name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(u"#%1 { background: white; border-radius: 12px; border: 1px solid #EEEEEE; }"_s.arg(name));
    return frame;
}

QLabel *label(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Latin sizes and digits would otherwise pull a line to the left of a right-to-left page.
    l->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(u"color: #EEEEEE;"_s);
    return line;
}

struct Badge {
    // The badge's text (what a test reads) and its Material icon.
    QString text;
    QString icon;
    QString colour;
};

// Each status returns from its case except overStock, which leaves the switch for the last return.
// That return also serves a value outside the enumerators, so the function always yields a badge.
// With no default label, compilers can warn when a new status is not handled here.
Badge badgeOf(StockStatus status)
{
    switch (status) {
    case StockStatus::outOfStock:
        return {u"!"_s, u"error"_s, u"#E53935"_s};
    case StockStatus::lowStock:
        return {u"⚠"_s, u"warning"_s, u"#FB8C00"_s};
    case StockStatus::healthy:
        return {u"✓"_s, u"check_circle"_s, u"#43A047"_s};
    case StockStatus::overStock:
        break;
    }
    return {u"▣"_s, u"inventory_2"_s, u"#1E88E5"_s};
}

// A tinted circle holding a Material icon; its text stays readable for the tests.
QLabel *iconCircle(const QString &text, const QString &icon, const QString &colour, QWidget *parent)
{
    auto *c = new QLabel(parent);
    c->setText(text);
    c->setPixmap(MaterialIcons::icon(icon, QColor(colour), 20).pixmap(20, 20));
    // setPixmap() clears the label's text, so text() is empty afterwards. The property keeps a
    // copy, and VariantProductRow::badgeText() reads that instead.
    c->setProperty("badgeText", text);
    c->setAlignment(Qt::AlignCenter);
    c->setFixedSize(36, 36);
    // The radius is half the fixed 36 pixel side, which makes the square a circle; the two must
    // change together.
    c->setStyleSheet(u"background: %1; border-radius: 18px;"_s.arg(QColor(colour).lighter(185).name()));
    return c;
}

QLabel *circle(const QString &text, const QString &colour, QWidget *parent)
{
    auto *c = new QLabel(text, parent);
    c->setAlignment(Qt::AlignCenter);
    c->setFixedSize(36, 36);
    c->setStyleSheet(u"background: %1; color: %2; border-radius: 18px; font-weight: bold; font-size: 15px;"_s.arg(
        QColor(colour).lighter(185).name(), colour));
    return c;
}

} // namespace

VariantProductRow::VariantProductRow(const ProductVariantPerformance &row, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"variantProductRow"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    const Badge badge = badgeOf(row.stockStatus());
    m_badge = iconCircle(badge.text, badge.icon, badge.colour, this);
    head->addWidget(m_badge);
    auto *texts = new QVBoxLayout;
    m_title = label(row.productName, u"font-weight: bold; font-size: 14px;"_s, this);
    m_subtitle = label(QString::number(row.variantCount) + u" متغير • "_s + QString::number(row.totalSold) + u" مباع"_s,
                       u"color: #757575; font-size: 12px;"_s, this);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    head->addLayout(texts, 1);
    auto *trailing = new QVBoxLayout;
    m_revenue = label(IraqiFormatter::formatIqd(row.revenue), u"color: #2E7D32; font-weight: bold;"_s, this);
    m_rate = label(u"معدل البيع: "_s + oneDecimal(row.sellThroughRate) + u'%', u"color: #757575; font-size: 11px;"_s, this);
    trailing->addWidget(m_revenue, 0, Qt::AlignLeft);
    trailing->addWidget(m_rate, 0, Qt::AlignLeft);
    head->addLayout(trailing);
    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(u"variantRowToggle"_s);
    m_toggle->setAutoRaise(true);
    m_toggle->setText(u"▾"_s);
    m_toggle->setCursor(Qt::PointingHandCursor);
    head->addWidget(m_toggle);
    column->addLayout(head);

    m_variants = new QWidget(this);
    auto *lines = new QVBoxLayout(m_variants);
    lines->setContentsMargins(24, 0, 8, 0);
    for (const VariantSalesData &v : row.variants) {
        auto *line = new QHBoxLayout;
        const QString initial = v.displayName.isEmpty() ? u"?"_s : v.displayName.left(1);
        QLabel *c = circle(initial, kBlue.name(), m_variants);
        m_initials.append(c);
        line->addWidget(c);
        auto *names = new QVBoxLayout;
        const QString details =
            u"مخزون: "_s + QString::number(v.stock) + u" • سعر: "_s + IraqiFormatter::formatIqd(v.price);
        names->addWidget(label(v.displayName, u"font-weight: bold;"_s, m_variants));
        names->addWidget(label(details, u"color: #757575; font-size: 12px;"_s, m_variants));
        line->addLayout(names, 1);
        auto *end = new QVBoxLayout;
        const QString sold = u"بيع: "_s + QString::number(v.soldQuantity);
        end->addWidget(label(sold, u"font-size: 12px;"_s, m_variants), 0, Qt::AlignLeft);
        end->addWidget(label(IraqiFormatter::formatIqd(v.revenue), u"color: #2E7D32;"_s, m_variants), 0, Qt::AlignLeft);
        line->addLayout(end);
        lines->addLayout(line);
        m_lines.append(v.displayName + u'|' + details + u'|' + sold + u'|' + IraqiFormatter::formatIqd(v.revenue));
    }
    column->addWidget(m_variants);
    // An explicit hide is needed: a child that was never hidden by a call is shown along with its
    // parent, and the row would then appear open while its arrow points down.
    m_variants->setVisible(false);
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded()); });
}

QString VariantProductRow::badgeText() const { return m_badge->property("badgeText").toString(); }
QString VariantProductRow::title() const { return m_title->text(); }
QString VariantProductRow::subtitle() const { return m_subtitle->text(); }
QString VariantProductRow::trailingText() const { return m_revenue->text() + u'|' + m_rate->text(); }
// isHidden() tells the widget's own state. isVisible() would also be false while the row or a page
// above it is not on screen, and an open row would then be taken for a closed one.
bool VariantProductRow::isExpanded() const { return !m_variants->isHidden(); }

void VariantProductRow::setExpanded(bool expanded)
{
    m_variants->setVisible(expanded);
    m_toggle->setText(expanded ? u"▴"_s : u"▾"_s);
}

QStringList VariantProductRow::variantInitials() const
{
    QStringList out;
    for (const QLabel *c : m_initials)
        out << c->text();
    return out;
}

QStringList VariantProductRow::variantLines() const { return m_lines; }

// Takes a shop source that may be null, which is then treated as no shop. The outer stack chooses
// between shop loading, shop message and report page; the inner one, below the bar and chips,
// between skeleton, error, no data and the report. Widgets are built first because onShop() at the
// end already draws into them.
VariantPerformanceScreen::VariantPerformanceScreen(ProviderContainer &container, CurrentShopSource *shop,
                                                   QWidget *parent)
    : QWidget(parent), m_container(container), m_shop(shop), m_clock(container.read(clockProvider))
{
    setObjectName(u"variantPerformanceScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#variantPerformanceScreen { background: #F8F9FA; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    m_shopLoading = new QWidget(m_pages);
    auto *loadingColumn = new QVBoxLayout(m_shopLoading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new LoadingSpinner(m_shopLoading), 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);
    m_pages->addWidget(m_shopLoading);
    m_shopMessage = new QLabel(m_pages);
    m_shopMessage->setAlignment(Qt::AlignCenter);
    m_shopMessage->setWordWrap(true);
    m_pages->addWidget(m_shopMessage);

    m_reportPage = new QWidget(m_pages);
    auto *page = new QVBoxLayout(m_reportPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *bar = new QFrame(m_reportPage);
    bar->setObjectName(u"variantAppBar"_s);
    bar->setStyleSheet(u"#variantAppBar { background: %1; } #variantAppBar QLabel, #variantAppBar QToolButton "
                       u"{ color: white; font-weight: bold; font-size: 16px; border: none; }"_s.arg(kBlue.name()));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    // Room on the reading side for the navigator's back button, laid over this page's top corner.
    barRow->addSpacing(40);
    barRow->addWidget(new QLabel(kTitle, bar), 1);
    m_rangeButton = new QToolButton(bar);
    m_rangeButton->setIcon(MaterialIcons::icon(u"calendar_today"_s, Qt::white, 22));
    m_rangeButton->setIconSize(QSize(22, 22));
    m_rangeButton->setToolTip(kPickTooltip);
    m_rangeButton->setCursor(Qt::PointingHandCursor);
    connect(m_rangeButton, &QToolButton::clicked, this, &VariantPerformanceScreen::openPicker);
    barRow->addWidget(m_rangeButton);
    page->addWidget(bar);
    m_chips = new ReportQuickRangeChips(
        ReportQuickRange::thisMonth,
        [this](const ReportDateRange &range) {
            m_chips->setSelected(range.preset);
            if (m_controller)
                startDetached(m_controller->loadReport(range.start, range.end), u"variant performance: chip"_s);
        },
        true, *m_clock, m_reportPage);
    page->addWidget(m_chips);
    m_notice = new ReportDataNotice(m_reportPage);
    m_notice->hide();
    page->addWidget(m_notice);
    m_content = new QStackedWidget(m_reportPage);
    m_skeleton = new ReportSkeleton(3, m_content);
    m_content->addWidget(m_skeleton);
    // The view is given this fixed text; the controller's errorMessage only decides whether the
    // view appears.
    m_errorView = new ErrorMessageWidget(kError, [this] { reloadCurrent(); }, m_content);
    m_content->addWidget(m_errorView);
    m_noData = new QLabel(kNoData, m_content);
    m_noData->setAlignment(Qt::AlignCenter);
    m_content->addWidget(m_noData);
    auto *scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_scroll = scroll;
    m_content->addWidget(scroll);
    page->addWidget(m_content, 1);
    m_pages->addWidget(m_reportPage);

    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, &VariantPerformanceScreen::onShop);
    // The signal only reports later changes, so the state the shop source already holds is taken
    // in by hand.
    onShop();
}

VariantPerformanceScreen::~VariantPerformanceScreen() = default;

// The controller is read on the first loaded shop and then kept; later signals with a controller
// in place only redraw. build() must come before redraw(), which reads the controller's state for
// the report page.
void VariantPerformanceScreen::onShop()
{
    const ShopState shop = m_shop ? m_shop->shopState() : ShopState::none();
    if (shop.status == LoadStatus::loaded && shop.shop && !m_controller)
        build(shop.shop->id);
    redraw();
}

// The signal is connected before a load is started from here, so a change made at the start of the
// load also reaches redraw(), not just the result. The load itself is queued: it runs from the
// event loop, after the constructor or signal handler that led here has returned.
void VariantPerformanceScreen::build(const QString &shopId)
{
    m_controller = m_container.read(variantPerformanceControllerProvider, shopId);
    connect(m_controller.get(), &VariantPerformanceController::stateChanged, this, &VariantPerformanceScreen::redraw);
    // The first load is the highlighted chip's month, once the screen has been drawn.
    QMetaObject::invokeMethod(this, [self = QPointer<VariantPerformanceScreen>(this)] {
        if (!self || !self->m_controller)
            return;
        const ReportDateRange month = ReportDateRange::forPreset(ReportQuickRange::thisMonth, *self->m_clock);
        self->m_chips->setSelected(ReportQuickRange::thisMonth);
        startDetached(self->m_controller->loadReport(month.start, month.end), u"variant performance: first load"_s);
    }, Qt::QueuedConnection);
}

// Asks for a load without dates, leaving the period to the controller, and doesn't touch the
// chips. It is the callback given to the error view.
void VariantPerformanceScreen::reloadCurrent()
{
    if (m_controller)
        startDetached(m_controller->loadReport(), u"variant performance: retry"_s);
}

// Passes plain calendar days to loadDays(), while the chips use loadReport() with a range's own
// bounds. The custom chip is marked even when there is no controller to load from.
void VariantPerformanceScreen::pickDays(QDate first, QDate last)
{
    m_chips->setSelected(ReportQuickRange::custom);
    if (m_controller)
        startDetached(m_controller->loadDays(first, last), u"variant performance: picked range"_s);
}

// Needs the controller because the picker opens on the period in its state. That period and today
// are turned into Iraq days, so a machine in another zone offers the shop's dates. The state is
// read before exec(), which runs its own event loop in which a load could change it; a cancelled
// picker changes nothing.
void VariantPerformanceScreen::openPicker()
{
    if (!m_controller)
        return;
    const VariantPerformanceState &s = m_controller->state();
    const QDate today = ShopDateUtils::iraqDate(m_clock->now().toDateTime());
    DateRangePickerDialog picker(QDate(2020, 1, 1), today, ShopDateUtils::iraqDate(s.startDate),
                                 ShopDateUtils::iraqDate(s.endDate), this);
    if (picker.exec() == QDialog::Accepted)
        pickDays(picker.startDate(), picker.endDate());
}

// Chooses the page from the current states on each call, so it doesn't depend on the order in
// which signals arrive. Shop states come first: while the shop is loading, failed or missing, the
// report page stays covered, whatever the controller holds. m_body records the choice for callers
// of body().
void VariantPerformanceScreen::redraw()
{
    const ShopState shop = m_shop ? m_shop->shopState() : ShopState::none();
    if (shop.status == LoadStatus::loading) {
        m_body = Body::shopLoading;
        m_pages->setCurrentWidget(m_shopLoading);
        return;
    }
    if (shop.status == LoadStatus::failed || !shop.shop) {
        m_body = shop.status == LoadStatus::failed ? Body::shopError : Body::noShop;
        m_shopMessage->setText(shop.status == LoadStatus::failed
                                   ? ErrorMapper::getFriendlyMessage(static_cast<const std::exception *>(nullptr))
                                   : kNoShop);
        m_pages->setCurrentWidget(m_shopMessage);
        return;
    }
    m_pages->setCurrentWidget(m_reportPage);
    if (!m_controller)
        return;
    const VariantPerformanceState &s = m_controller->state();
    // The notice belongs to a visible report, so it is hidden while loading or after an error even
    // if an older report is still in the state. The report is tested before its field is read.
    m_notice->setVisible(!s.isLoading && !s.errorMessage && s.report && s.report->fromThisMachineOnly);
    // The order is the priority: loading hides an earlier error or report, an error hides an
    // earlier report, and only then does a missing report count as no data.
    if (s.isLoading) {
        m_body = Body::loading;
        m_content->setCurrentWidget(m_skeleton);
    } else if (s.errorMessage) {
        m_body = Body::error;
        m_content->setCurrentWidget(m_errorView);
    } else if (!s.report) {
        m_body = Body::noReport;
        m_content->setCurrentWidget(m_noData);
    } else {
        m_body = Body::report;
        showReport(s);
        m_content->setCurrentWidget(m_scroll);
    }
}

// Requires state.report to be set, which redraw() checks. The lists and pointers are emptied first
// because they point into the old content, which setWidget() deletes near the end; the section and
// empty-box pointers stay null unless this report creates them.
void VariantPerformanceScreen::showReport(const VariantPerformanceState &state)
{
    const VariantPerformanceReportModel &report = *state.report;
    auto *scroll = static_cast<QScrollArea *>(m_scroll);
    m_headerLines.clear();
    m_metricCards.clear();
    m_rows.clear();
    m_sizeLines.clear();
    m_colorLines.clear();
    m_sizeSection = m_colorSection = nullptr;
    m_noProducts = nullptr;
    // Zero matches no real column count, so layoutMetrics() at the end must place the new cards.
    // With the old count kept and the width unchanged, it would return early and leave them
    // outside the grid.
    m_columns = 0;
    auto *content = new QWidget;
    content->setObjectName(u"variantReportContent"_s);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    body->setSpacing(kSpacing);

    // The header: title and period, the counts, the total.
    QFrame *header = card(u"variantHeaderCard"_s, content);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 12, 16, 12);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(label(u"تقرير أداء المتغيرات"_s, u"font-weight: bold; font-size: 16px;"_s, header), 1);
    QLabel *period = label(dayText(state.startDate) + u" - "_s + dayText(state.endDate),
                           u"background: #E3F2FD; color: #1565C0; border-radius: 8px; padding: 2px 8px; font-size: 11px;"_s,
                           header);
    titleRow->addWidget(period);
    headerColumn->addLayout(titleRow);
    const VariantPerformanceTotals &t = report.totals;
    QLabel *counts = label(QString::number(t.productCount) + u" منتج • "_s + QString::number(t.variantCount) + u" متغير"_s,
                           u"color: #616161;"_s, header);
    QLabel *total = label(u"إجمالي المبيعات: "_s + IraqiFormatter::formatIqd(t.totalRevenue),
                          u"font-weight: bold; color: #2E7D32;"_s, header);
    headerColumn->addWidget(counts);
    headerColumn->addWidget(total);
    m_headerLines = {period, counts, total};
    body->addWidget(header);

    // The four metric cards.
    auto *grid = new QWidget(content);
    // The grid starts empty: cards are created as its holder's children but get their cells in
    // layoutMetrics().
    m_metrics = new QGridLayout(grid);
    m_metrics->setContentsMargins(0, 0, 0, 0);
    m_metrics->setSpacing(kSpacing);
    const struct {
        QString title;
        QString value;
        QString icon;
        QColor colour;
    } metrics[] = {
        {u"الإيرادات"_s, IraqiFormatter::formatIqd(t.totalRevenue), u"bar_chart"_s, QColor(0x43, 0xA0, 0x47)},
        {u"الكميات المباعة"_s, QString::number(t.totalSold), u"shopping_cart"_s, kBlue},
        {u"المخزون الحالي"_s, QString::number(t.totalStock), u"inventory_2"_s, QColor(0xFB, 0x8C, 0x00)},
        {u"معدل البيع"_s, oneDecimal(t.averageSellThrough) + u'%', u"trending_up"_s, QColor(0x8E, 0x24, 0xAA)},
    };
    for (const auto &m : metrics) {
        auto *c = new CompactMetricCard(m.title, m.value, m.icon, m.colour, grid);
        c->setMinimumHeight(88);
        m_metricCards.append(c);
    }
    body->addWidget(grid);

    if (!report.sizePerformance.isEmpty()) {
        m_sizeSection = attributeSection(u"أداء حسب المقاس"_s, u"straighten"_s, report.sizePerformance, m_sizeLines, content);
        body->addWidget(m_sizeSection);
    }
    if (!report.colorPerformance.isEmpty()) {
        m_colorSection = attributeSection(u"أداء حسب اللون"_s, u"palette"_s, report.colorPerformance, m_colorLines, content);
        body->addWidget(m_colorSection);
    }

    body->addWidget(label(u"المنتجات بمتغيرات"_s, u"font-weight: bold; font-size: 15px;"_s, content));
    if (report.products.isEmpty()) {
        m_noProducts = label(kNoProducts, u"background: white; border-radius: 12px; padding: 24px; color: #9E9E9E;"_s,
                             content);
        m_noProducts->setAlignment(Qt::AlignCenter);
        body->addWidget(m_noProducts);
    } else {
        QFrame *list = card(u"variantProductsCard"_s, content);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(12, 6, 12, 6);
        for (qsizetype i = 0; i < report.products.size(); ++i) {
            // Lines go between rows only: three products give two dividers, one gives none.
            if (i > 0)
                rows->addWidget(divider(list));
            auto *row = new VariantProductRow(report.products[i], list);
            m_rows.append(row);
            rows->addWidget(row);
        }
        body->addWidget(list);
    }
    body->addStretch(1);
    // QScrollArea deletes its former widget here and owns the new one. The layout has to be set on
    // the content before this call.
    scroll->setWidget(content);
    m_reportContent = content;
    layoutMetrics();
}

// Serves both the size and the colour list. Entries are appended to lines, which is not emptied
// here, so the caller clears it first, as showReport() does. The order of groups is kept as given.
QWidget *VariantPerformanceScreen::attributeSection(const QString &title, const QString &icon,
                                                    const QList<AttributePerformance> &groups, QStringList &lines,
                                                    QWidget *parent)
{
    auto *section = new QWidget(parent);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(label(title, u"font-weight: bold; font-size: 15px;"_s, section));
    QFrame *list = card(u"variantAttributeCard"_s, section);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(12, 6, 12, 6);
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const AttributePerformance &g = groups[i];
        if (i > 0)
            rows->addWidget(divider(list));
        auto *line = new QHBoxLayout;
        line->addWidget(iconCircle(g.value, icon, kBlue.name(), list));
        auto *names = new QVBoxLayout;
        const QString counts = u"بيع: "_s + QString::number(g.soldQuantity) + u" • مخزون: "_s + QString::number(g.stock);
        names->addWidget(label(g.value, u"font-weight: bold;"_s, list));
        names->addWidget(label(counts, u"color: #757575; font-size: 12px;"_s, list));
        line->addLayout(names, 1);
        auto *end = new QVBoxLayout;
        const QString revenue = IraqiFormatter::formatIqd(g.revenue);
        const QString share = oneDecimal(g.salesShare) + u"% من المبيعات"_s;
        end->addWidget(label(revenue, u"font-weight: bold; color: #2E7D32;"_s, list), 0, Qt::AlignLeft);
        end->addWidget(label(share, u"color: #757575; font-size: 11px;"_s, list), 0, Qt::AlignLeft);
        line->addLayout(end);
        rows->addLayout(line);
        lines.append(g.value + u'|' + counts + u'|' + revenue + u'|' + share);
    }
    column->addWidget(list);
    return section;
}

void VariantPerformanceScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutMetrics();
}

// Uses the screen's own width, less the margin on both sides, so it also works before new content
// has been laid out. At 833 wide, 801 is left and gives four columns; at 832, 800 gives three; at
// 632, 600 gives two. Nothing is moved while the count stays the same.
void VariantPerformanceScreen::layoutMetrics()
{
    // Resizes can come before the first report, when there is no grid yet and nothing to place.
    if (!m_metrics || m_metricCards.isEmpty())
        return;
    const int available = width() - 2 * kSpacing;
    const int columns = available > 800 ? 4 : available > 600 ? 3 : 2;
    if (columns == m_columns)
        return;
    m_columns = columns;
    // Cards leave their old cells first; removeWidget() takes them out of the layout without
    // deleting them, and does nothing for new cards that are not in it yet.
    for (CompactMetricCard *c : std::as_const(m_metricCards))
        m_metrics->removeWidget(c);
    // Fills row by row: with three columns the fourth card, i = 3, gets row 3 / 3 = 1 and column 3
    // % 3 = 0.
    for (int i = 0; i < m_metricCards.size(); ++i)
        m_metrics->addWidget(m_metricCards[i], i / columns, i % columns);
}

// Reads the labels of the last drawn report, so the list is empty until showReport() has run.
// While an error or the skeleton is shown, it still gives the earlier report's lines.
QStringList VariantPerformanceScreen::headerLines() const
{
    QStringList out;
    for (const QLabel *l : m_headerLines)
        out << l->text();
    return out;
}

QStringList VariantPerformanceScreen::metricLabels() const
{
    QStringList out;
    for (const CompactMetricCard *c : m_metricCards)
        out << c->title();
    return out;
}

QStringList VariantPerformanceScreen::metricValues() const
{
    QStringList out;
    for (const CompactMetricCard *c : m_metricCards)
        out << c->value();
    return out;
}

} // namespace norvale
