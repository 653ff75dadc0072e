/*
 * Presents a shop's sales staff performance as a right-to-left page with a period, team totals, a
 * top performer and one ranked card per employee. A shop change runs followShop(), which binds a
 * controller for that shop; the controller's stateChanged then runs redraw(), which picks the
 * loading, error, empty or report page. The quick chips, the retry button and the date picker
 * merely ask the controller to load, and the result comes back through redraw(). m_controller is
 * null until a shop is known, so the handlers check it first. The report widgets are rebuilt from
 * the state each time, while the surrounding stacks are built once.
 */
#include "features/reports/presentation/cashier_performance/cashier_performance_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/domain/report_date_range.h"
#include "features/reports/presentation/_shared/report_data_notice.h"
#include "features/reports/presentation/colored_report_bar.h"
#include "shared/features/access_sources.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/unified_loading.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kRed(0xE5, 0x39, 0x35);
const QColor kGold(0xFF, 0xB3, 0x00);

// The day is taken in Iraq's calendar, not the machine's time zone, so an instant near midnight is
// labelled with the day the shop would give it.
QString dayText(const QDateTime &instant)
{
    return ShopDateUtils::iraqDate(instant).toString(u"yyyy/MM/dd"_s);
}

// "#,###": grouped thousands, Western digits.
QString countText(int n)
{
    // The C locale leaves out group separators by default; resetting the number options brings
    // them back, so 12345 becomes "12,345" whatever the system locale.
    QLocale western = QLocale::c();
    western.setNumberOptions(QLocale::DefaultNumberOptions);
    return western.toString(n);
}

// Expects a value already in percent, not a fraction: 12.34 gives "12.3%", and 0.5 gives "0.5%",
// not 50%.
QString percentText(double value)
{
    return QString::number(value, 'f', 1) + u'%';
}

// A figure as the neighbouring report screens show it: digits first, then the unit.
QString figureText(const QString &text)
{
    return text;
}

// A value shrunk to the width it is given, never below a readable size.
class FitLabel : public QLabel {
public:
    FitLabel(const QString &text, int largest, QWidget *parent) : QLabel(text, parent), m_largest(largest)
    {
        // An explicit small minimum lets the layout squeeze the label below its text's natural
        // width; otherwise the label's own size hint would hold the column wide and fit() would
        // have nothing to shrink for.
        setMinimumWidth(10);
        fit();
    }

protected:
    // The width is known only once the layout has run, so the size chosen in the constructor is
    // provisional and is worked out again at each resize.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    // Steps down one pixel at a time from the largest size until the bold text fits. With a
    // largest size of 17 it measures 17 down to 10; if none fits it settles on 9 without
    // measuring, and the text may then be cut off. It starts from m_largest each time, so the text
    // grows back when the label widens.
    void fit()
    {
        QFont f = font();
        f.setBold(true);
        int size = m_largest;
        for (; size > 9; --size) {
            f.setPixelSize(size);
            if (QFontMetrics(f).horizontalAdvance(text()) <= std::max(10, width()))
                break;
        }
        f.setPixelSize(size);
        setFont(f);
    }

    int m_largest;
};

QLabel *styled(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

} // namespace

CashierTotalsGrid::CashierTotalsGrid(QWidget *parent) : QWidget(parent), m_grid(new QGridLayout(this))
{
    setObjectName(u"cashierTotalsGrid"_s);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(kSpacing);
}

// Takes the whole set of tiles at once and makes them children of the grid. Zeroing m_columns
// makes place() lay them out even when the column count is the same as before; without it the
// early return would leave new tiles out of the grid.
void CashierTotalsGrid::setTiles(const QList<QWidget *> &tiles)
{
    m_tiles = tiles;
    for (QWidget *tile : tiles)
        tile->setParent(this);
    m_columns = 0;
    place(width());
}

void CashierTotalsGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(event->size().width());
}

// Tile heights are refreshed at every width, but the tiles are moved only when the column count
// changes, which spares a new layout during an ordinary resize. columnsForWidth() must give at
// least 1, because the width is divided by it.
void CashierTotalsGrid::place(int width)
{
    const int columns = columnsForWidth(width);
    // The gaps between columns come off before the division: four columns lose three gaps, one
    // column loses none. The floor of 60 keeps a width of zero or nearly zero, as before the first
    // layout, from giving a zero or negative height.
    const int tileWidth = std::max(60, (width - (columns - 1) * kSpacing) / columns);
    const int tileHeight = static_cast<int>(std::lround(tileWidth / kTileAspect));
    for (QWidget *tile : std::as_const(m_tiles))
        tile->setFixedHeight(tileHeight);
    if (columns == m_columns)
        return;
    // Removing a tile from the layout neither deletes nor hides it, so the same widgets can be
    // added again at their new cells.
    for (QWidget *tile : std::as_const(m_tiles))
        m_grid->removeWidget(tile);
    // All four possible columns are visited, so those no longer used go back to stretch 0;
    // otherwise, after going from four columns to two, the empty ones would still claim half the
    // width.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    for (int i = 0; i < m_tiles.size(); ++i) {
        // Fills row by row: tile 5 lands in row 1, column 1 with four columns, and in row 2,
        // column 1 with two.
        m_grid->addWidget(m_tiles.at(i), i / columns, i % columns);
        // setParent() hides a widget, so each tile has to be shown again explicitly.
        m_tiles.at(i)->show();
    }
    m_columns = columns;
}

// needsImprovement leaves the switch and shares the final red with any value outside the enum, so
// a colour is returned in every case.
QColor CashierPerformanceScreen::ratingColor(PerformanceRating rating)
{
    switch (rating) {
    case PerformanceRating::excellent:
        return QColor(0x22, 0xC5, 0x5E);
    case PerformanceRating::good:
        return QColor(0x21, 0x96, 0xF3);
    case PerformanceRating::average:
        return QColor(0xFF, 0x6F, 0x00);
    case PerformanceRating::needsImprovement:
        break;
    }
    return kRed;
}

// Falls through to the lowest rating in the same way as ratingColor(), so an unexpected value gets
// a matching colour and label.
QString CashierPerformanceScreen::ratingLabel(PerformanceRating rating)
{
    switch (rating) {
    case PerformanceRating::excellent:
        return u"ممتاز"_s;
    case PerformanceRating::good:
        return u"جيد"_s;
    case PerformanceRating::average:
        return u"متوسط"_s;
    case PerformanceRating::needsImprovement:
        break;
    }
    return u"يحتاج تحسين"_s;
}

// Delegates with a lookup that reads the provider for a given shop id. The lambda holds the
// container by reference, so the container must outlive the screen.
CashierPerformanceScreen::CashierPerformanceScreen(ProviderContainer &container, CurrentShopSource *shop,
                                                   QWidget *parent)
    : CashierPerformanceScreen(
          [&container](const QString &shopId) { return container.read(cashierPerformanceControllerProvider, shopId); },
          shop, container.read(clockProvider), parent)
{
}

// Takes the controller lookup and the clock as arguments, so the screen can run without a
// container. shop may be null: nothing is connected then and the spinner stays.
CashierPerformanceScreen::CashierPerformanceScreen(ControllerFor controllerFor, CurrentShopSource *shop,
                                                   std::shared_ptr<const Clock> clock, QWidget *parent)
    : QWidget(parent), m_controllerFor(std::move(controllerFor)), m_shop(shop), m_clock(std::move(clock))
{
    setObjectName(u"cashierPerformanceScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#cashierPerformanceScreen { background: #F5F5F5; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Two stacks are nested. The outer one switches between the bare spinner and the page with its
    // bar; the inner one, below the bar, switches between loading, error, empty and report, so the
    // bar stays in place through these states.
    auto *outerHolder = new QWidget(this);
    m_outer = new QStackedLayout(outerHolder);
    // No shop yet: the progress indicator alone, without the bar.
    m_spinner = new UnifiedLoading(outerHolder);
    m_outer->addWidget(m_spinner);

    m_page = new QWidget(outerHolder);
    auto *page = new QVBoxLayout(m_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_bar = new ColoredReportBar(kTitle, kBlue, true, m_page);
    connect(m_bar->pickButton(), &QToolButton::clicked, this, &CashierPerformanceScreen::_selectDateRange);
    page->addWidget(m_bar);

    auto *bodyHolder = new QWidget(m_page);
    m_body = new QStackedLayout(bodyHolder);
    m_loading = new UnifiedLoading(bodyHolder);
    m_body->addWidget(m_loading);
    m_errorPage = new QWidget(bodyHolder);
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    // The state's own text is for the log; the person is told what to check. The retry loads the
    // month, whatever period failed.
    auto *error = new ErrorMessageWidget(kErrorText, [this] {
        if (m_controller)
            m_controller->loadThisMonth();
    }, m_errorPage);
    m_retry = error->retryButton();
    errorColumn->addWidget(error, 0, Qt::AlignCenter);
    m_body->addWidget(m_errorPage);

    m_emptyPage = new QWidget(bodyHolder);
    m_emptyPage->setObjectName(u"cashierPerformanceEmpty"_s);
    auto *emptyColumn = new QVBoxLayout(m_emptyPage);
    emptyColumn->addStretch(1);
    QLabel *people = MaterialIcons::label(u"people"_s, kGrey, 64, m_emptyPage);
    emptyColumn->addWidget(people, 0, Qt::AlignHCenter);
    QLabel *nothing = styled(kNothing, u"color:#9E9E9E; font-size:16px;"_s, m_emptyPage);
    nothing->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(nothing);
    emptyColumn->addStretch(1);
    m_body->addWidget(m_emptyPage);

    m_scroll = new QScrollArea(bodyHolder);
    m_scroll->setObjectName(u"cashierPerformanceScroll"_s);
    // Makes the report follow the viewport's width, which is what sends the totals grid and the
    // fitted labels their resize events.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_body->addWidget(m_scroll);
    page->addWidget(bodyHolder, 1);
    m_outer->addWidget(m_page);
    column->addWidget(outerHolder, 1);

    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, &CashierPerformanceScreen::followShop);
    // The signal tells only of later changes, so the current shop is picked up here. This has to
    // come last, since followShop() may at once switch stacks and pages that must already exist.
    followShop();
}

// Reacts to changes in the shop state and does something only when the shop itself is new.
void CashierPerformanceScreen::followShop()
{
    const std::optional<ShopAccess> shop = m_shop ? m_shop->shopState().shop : std::nullopt;
    if (!shop || shop->id.isEmpty()) {
        // The spinner is for the time before the first shop. If the shop disappears after one was
        // bound, the page and its controller stay as they are.
        if (!m_controller) {
            m_content = Content::noShop;
            m_outer->setCurrentWidget(m_spinner);
        }
        return;
    }
    // The shop state can change without the shop being another one; returning here keeps the
    // chosen period and avoids a reload.
    if (m_controller && m_controller->shopId() == shop->id)
        return;
    bind(shop->id);
}

// Moves the screen to the controller of another shop. The old connection goes first, so a late
// result for the previous shop can no longer trigger a redraw.
void CashierPerformanceScreen::bind(const QString &shopId)
{
    if (m_stateConnection)
        disconnect(m_stateConnection);
    m_controller = m_controllerFor(shopId);
    m_stateConnection = connect(m_controller.get(), &CashierPerformanceController::stateChanged, this,
                                &CashierPerformanceScreen::redraw);
    m_outer->setCurrentWidget(m_page);
    // Shows at once whatever the controller already holds, rather than waiting for its next
    // signal.
    redraw();
    // After the first frame: this month, as the controller's own first load.
    QPointer<CashierPerformanceScreen> self(this);
    // The weak pointer keeps the queued call from prolonging the life of a replaced controller,
    // and the comparison drops calls that are out of date. If shop A and then shop B are bound
    // before the event loop runs, A's call finds B's controller in place and does nothing; only B
    // loads its month.
    QMetaObject::invokeMethod(this, [self, controller = std::weak_ptr(m_controller)] {
        const std::shared_ptr<CashierPerformanceController> c = controller.lock();
        if (self && c && self->m_controller == c)
            c->loadThisMonth();
    }, Qt::QueuedConnection);
}

// The order of the tests is the order of precedence: loading hides an error, and an error hides a
// report the state may still carry. m_content records the choice alongside the visible page.
void CashierPerformanceScreen::redraw()
{
    if (!m_controller)
        return;
    const CashierPerformanceState &s = m_controller->state();
    if (s.isLoading) {
        m_content = Content::loading;
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (s.errorMessage) {
        m_content = Content::error;
        m_body->setCurrentWidget(m_errorPage);
        return;
    }
    // A report without employees counts as empty, so its totals are not shown either. Past this
    // point s.report is set, as buildReport() requires.
    if (!s.report || s.report->employees.isEmpty()) {
        m_content = Content::empty;
        m_body->setCurrentWidget(m_emptyPage);
        return;
    }
    m_content = Content::report;
    m_report = buildReport(s);
    // QScrollArea deletes its previous widget when given a new one, so the old report goes with
    // all its children. Pointers into it must not be kept across a redraw.
    m_scroll->setWidget(m_report);
    m_body->setCurrentWidget(m_scroll);
}

// Requires s.report to be set. The returned widget has no parent; the scroll area takes ownership
// of it in redraw().
QWidget *CashierPerformanceScreen::buildReport(const CashierPerformanceState &s)
{
    auto *content = new QWidget;
    content->setObjectName(u"cashierPerformanceReport"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    const CashierPerformanceReportModel &report = *s.report;
    if (report.fromThisMachineOnly)
        column->addWidget(new ReportDataNotice(content));
    column->addWidget(_buildPeriodBanner(s, content));
    column->addWidget(_buildQuickFilters(content));
    column->addWidget(_buildTotalsCard(report.totals, content));
    // The banner is left out when the report names no top performer.
    if (const std::optional<CashierPerformance> top = report.topPerformer())
        column->addWidget(_buildTopPerformerBanner(*top, content));
    column->addWidget(_buildEmployeeCards(report.employees, content));
    column->addStretch(1);
    return content;
}

// The dates come from the state's period rather than from the report's rows, so the banner shows
// the range asked for, even where there were no sales on its first or last day.
QWidget *CashierPerformanceScreen::_buildPeriodBanner(const CashierPerformanceState &s, QWidget *parent)
{
    auto *banner = new QFrame(parent);
    banner->setObjectName(u"cashierPeriodBanner"_s);
    // The id selector confines the background and radius to the frame; a bare declaration would
    // pass down to the labels inside. The other cards here follow the same pattern.
    banner->setStyleSheet(u"#cashierPeriodBanner { background:white; border-radius:12px; }"_s);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 10, 14, 10);
    row->addWidget(MaterialIcons::label(u"calendar_today"_s, kBlue, 22, banner));
    QLabel *period = styled(dayText(s.startDate) + u" — "_s + dayText(s.endDate),
                            u"font-weight:bold; font-size:15px; color:#424242;"_s, banner);
    period->setObjectName(u"cashierPeriod"_s);
    // Digits and dashes would otherwise pull the line to the left of a right-to-left page.
    period->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(period, 1);
    return banner;
}

QPushButton *CashierPerformanceScreen::_chip(const QString &label, const QString &icon, std::function<void()> onTap,
                                             QWidget *parent)
{
    auto *chip = new QPushButton(label, parent);
    chip->setObjectName(u"cashierQuickChip"_s);
    chip->setIcon(MaterialIcons::icon(icon, QColor(0x15, 0x65, 0xC0), 18));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(u"QPushButton { background:#E3F2FD; color:#1565C0; border:1px solid #90CAF9;"
                        " border-radius:14px; padding:5px 14px; }"_s);
    // onTap is moved into the connection and lives as long as the chip. The chips are rebuilt with
    // each report, so their connections do not pile up.
    connect(chip, &QPushButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    return chip;
}

// Puts the chips in a strip that scrolls sideways when the window is too narrow, instead of
// widening the whole page.
QWidget *CashierPerformanceScreen::_buildQuickFilters(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(u"cashierQuickFilters"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto *strip = new QWidget(scroll);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(_chip(u"هذا الشهر"_s, u"date_range"_s, [this] {
        if (m_controller)
            m_controller->loadThisMonth();
    }, strip));
    row->addWidget(_chip(u"هذا الأسبوع"_s, u"view_week"_s, [this] {
        if (m_controller)
            m_controller->loadThisWeek();
    }, strip));
    row->addStretch(1);
    scroll->setWidget(strip);
    // The height is fixed from the strip's size hint, so it must be read after the chips are
    // added. Vertical scrolling is off, which leaves this height as the only room the chips have.
    scroll->setFixedHeight(strip->sizeHint().height() + 6);
    return scroll;
}

// Builds one tile for the totals grid. Its height is not set here, since place() derives it from
// the width; the stretches above and below keep the content centred in whatever height results.
QWidget *CashierPerformanceScreen::_buildMetricTile(const QString &label, const QString &value, const QString &icon,
                                                    const QColor &color, QWidget *parent)
{
    auto *tile = new QFrame(parent);
    tile->setObjectName(u"cashierTotalsTile"_s);
    tile->setStyleSheet(u"#cashierTotalsTile { background:#FAFAFA; border-radius:10px; border:1px solid #EEEEEE; }"_s);
    // Label and value are also kept as properties, so they can be read from the tile without
    // searching its child labels.
    tile->setProperty("label", label);
    tile->setProperty("value", value);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    column->addStretch(1);
    column->addWidget(MaterialIcons::label(icon, color, 24, tile), 0, Qt::AlignHCenter);
    QLabel *name = styled(label, u"color:#757575; font-size:12px;"_s, tile);
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    column->addWidget(name);
    auto *shown = new FitLabel(figureText(value), 17, tile);
    shown->setObjectName(u"cashierTotalsValue"_s);
    shown->setAlignment(Qt::AlignCenter);
    // The sheet sets only the colour: a font size in it would override the font that FitLabel
    // picks. darker(120) makes the figure somewhat deeper than the icon of the same hue.
    shown->setStyleSheet(u"color:%1;"_s.arg(color.darker(120).name()));
    column->addWidget(shown);
    column->addStretch(1);
    return tile;
}

QWidget *CashierPerformanceScreen::_buildTotalsCard(const CashierPerformanceTotals &t, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"cashierTotalsCard"_s);
    card->setStyleSheet(u"#cashierTotalsCard { background:white; border-radius:12px; }"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(10);
    column->addWidget(styled(u"📊 ملخص الفريق"_s, u"font-weight:bold; font-size:16px;"_s, card));
    auto *grid = new CashierTotalsGrid(card);
    // The tiles are created with the grid as parent, and their order in this list is the order in
    // which place() fills the cells.
    grid->setTiles({
        _buildMetricTile(u"إجمالي المبيعات"_s, IraqiFormatter::formatIqd(t.totalNetSales), u"payments"_s,
                         QColor(0x2E, 0x7D, 0x32), grid),
        _buildMetricTile(u"إجمالي الفواتير"_s, countText(t.totalSalesCount), u"receipt"_s, kBlue, grid),
        _buildMetricTile(u"صافي الربح"_s, IraqiFormatter::formatIqd(t.totalGrossProfit), u"trending_up"_s,
                         QColor(0x00, 0x89, 0x7B), grid),
        _buildMetricTile(u"هامش الربح الوسطي"_s, percentText(t.averageProfitMargin), u"pie_chart"_s,
                         QColor(0x8E, 0x24, 0xAA), grid),
        _buildMetricTile(u"المرتجعات"_s, countText(t.totalReturns) + u" فاتورة"_s, u"undo"_s, kRed, grid),
        _buildMetricTile(u"إجمالي الخصومات"_s, IraqiFormatter::formatIqd(t.totalDiscounts), u"local_offer"_s,
                         QColor(0xFF, 0x6F, 0x00), grid),
        _buildMetricTile(u"معدل المرتجعات"_s, percentText(t.averageReturnRate), u"swap_horiz"_s,
                         QColor(0xD8, 0x1B, 0x60), grid),
        // Not a count of the rows: the rows are people who sold or ran the drawer, not the staff.
        _buildMetricTile(u"عدد الموظفين"_s, u"—"_s, u"people"_s, QColor(0x54, 0x6E, 0x7A), grid),
    });
    column->addWidget(grid);
    return card;
}

QWidget *CashierPerformanceScreen::_buildTopPerformerBanner(const CashierPerformance &top, QWidget *parent)
{
    auto *banner = new QFrame(parent);
    banner->setObjectName(u"cashierTopPerformer"_s);
    // The QLabel rule turns every label in the banner white, so the labels below set only their
    // fonts. A colour in a label's own sheet would win over this rule.
    banner->setStyleSheet(u"#cashierTopPerformer { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                          " stop:0 #FFC107, stop:1 #FF8F00); border-radius:12px; }"
                          " #cashierTopPerformer QLabel { color:white; }"_s);
    banner->setProperty("employeeName", top.employeeName);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(MaterialIcons::label(u"star"_s, Qt::white, 36, banner));
    auto *who = new QVBoxLayout;
    who->addWidget(styled(u"🏆 الموظف الأفضل"_s, u"font-size:13px;"_s, banner));
    QLabel *name = styled(top.employeeName, u"font-weight:bold; font-size:18px;"_s, banner);
    name->setObjectName(u"cashierTopName"_s);
    who->addWidget(name);
    row->addLayout(who, 1);
    auto *figures = new QVBoxLayout;
    QLabel *sales = styled(figureText(IraqiFormatter::formatIqd(top.netSales)), u"font-weight:bold; font-size:16px;"_s,
                           banner);
    sales->setObjectName(u"cashierTopSales"_s);
    // In a right-to-left page Qt mirrors AlignLeft to the right; AlignAbsolute keeps the figures
    // at the physical left edge, away from the name.
    sales->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
    figures->addWidget(sales);
    QLabel *count = styled(countText(top.salesCount) + u" فاتورة"_s, u"font-size:12px;"_s, banner);
    count->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
    figures->addWidget(count);
    row->addLayout(figures);
    return banner;
}

// Rank is simply the position in the list: nothing is sorted here, so the rows must already arrive
// best first. The first card gets 1, and equal performers still get different ranks.
QWidget *CashierPerformanceScreen::_buildEmployeeCards(const QList<CashierPerformance> &rows, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(u"cashierEmployeeCards"_s);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel *heading = styled(u"تفاصيل أداء الموظفين ("_s + QString::number(rows.size()) + u")"_s,
                             u"font-weight:bold; font-size:16px;"_s, holder);
    heading->setObjectName(u"cashierCardsHeading"_s);
    column->addWidget(heading);
    int rank = 1;
    for (const CashierPerformance &row : rows)
        column->addWidget(_buildEmployeeCard(row, rank++, holder));
    return holder;
}

// One small figure with its caption. An invalid colour means the default dark text, and the
// valueColor property is then not set at all.
QWidget *CashierPerformanceScreen::_empMetric(const QString &label, const QString &value, QWidget *parent,
                                              const QColor &color)
{
    auto *box = new QWidget(parent);
    box->setObjectName(u"cashierEmpMetric"_s);
    box->setProperty("label", label);
    box->setProperty("value", value);
    if (color.isValid())
        box->setProperty("valueColor", color);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *shown = new FitLabel(figureText(value), 15, box);
    shown->setAlignment(Qt::AlignCenter);
    shown->setStyleSheet(color.isValid() ? u"color:%1;"_s.arg(color.name()) : u"color:#212121;"_s);
    column->addWidget(shown);
    QLabel *name = styled(label, u"color:#757575; font-size:11px;"_s, box);
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    return box;
}

// Builds one employee's card. The rating is read once, and its colour drives the border, header
// tint, rating badge, score and bar, so they cannot disagree.
QFrame *CashierPerformanceScreen::_buildEmployeeCard(const CashierPerformance &row, int rank, QWidget *parent)
{
    const PerformanceRating rating = row.rating();
    const QColor colour = ratingColor(rating);
    // An alpha of 26 out of 255 is about a tenth, which leaves a pale wash of the rating colour.
    // An excellent rating gives "rgba(34,197,94,26)".
    QColor tint = colour;
    tint.setAlpha(26);
    const QString tintCss = u"rgba(%1,%2,%3,%4)"_s.arg(tint.red()).arg(tint.green()).arg(tint.blue()).arg(tint.alpha());

    auto *card = new QFrame(parent);
    card->setObjectName(u"cashierEmployeeCard"_s);
    card->setStyleSheet(u"#cashierEmployeeCard { background:white; border-radius:12px; border:2px solid %1; }"_s.arg(
        colour.name()));
    card->setProperty("employeeId", row.employeeId);
    card->setProperty("employeeName", row.employeeName);
    card->setProperty("ratingColor", colour);
    card->setProperty("ratingLabel", ratingLabel(rating));
    card->setProperty("rank", rank);
    auto *column = new QVBoxLayout(card);
    // The 2-pixel margins equal the card's border width and keep the header from painting over it.
    // The header's radius of 10 is the card's 12 less those 2, so the corners run parallel; change
    // the three together.
    column->setContentsMargins(2, 2, 2, 12);
    column->setSpacing(10);

    auto *header = new QFrame(card);
    header->setObjectName(u"cashierCardHeader"_s);
    header->setStyleSheet(u"#cashierCardHeader { background:%1; border-top-left-radius:10px;"
                          " border-top-right-radius:10px; }"_s.arg(tintCss));
    auto *top = new QHBoxLayout(header);
    top->setContentsMargins(12, 10, 12, 10);
    top->setSpacing(10);
    // Ranks 1 to 3 get a badge in the rating's colour, and from 4 on it is grey. The colour tells
    // the rating, not the place, so a first place with a weak rating is still red.
    const bool podium = rank <= 3;
    QLabel *badge = styled(QString::number(rank),
                           u"background:%1; color:%2; border-radius:16px; font-weight:bold;"_s.arg(
                               podium ? colour.name() : u"#E0E0E0"_s, podium ? u"white"_s : u"#757575"_s),
                           header);
    badge->setObjectName(u"cashierRankBadge"_s);
    // A square of 32 with a radius of 16 makes the badge a circle; the two numbers belong
    // together.
    badge->setFixedSize(32, 32);
    badge->setAlignment(Qt::AlignCenter);
    top->addWidget(badge, 0, Qt::AlignVCenter);
    auto *who = new QVBoxLayout;
    who->setSpacing(0);
    QLabel *name = styled(row.employeeName, u"font-weight:bold; font-size:15px;"_s, header);
    name->setObjectName(u"cashierCardName"_s);
    who->addWidget(name);
    // The role is optional; without one the line is left out and the name stands alone.
    if (row.role) {
        QLabel *role = styled(*row.role, u"color:#757575; font-size:12px;"_s, header);
        role->setObjectName(u"cashierCardRole"_s);
        who->addWidget(role);
    }
    top->addLayout(who, 1);
    QLabel *ratingBadge = styled(ratingLabel(rating),
                                 u"background:%1; color:white; border-radius:10px; padding:3px 12px;"
                                 " font-weight:bold;"_s.arg(colour.name()),
                                 header);
    ratingBadge->setObjectName(u"cashierRatingBadge"_s);
    top->addWidget(ratingBadge, 0, Qt::AlignVCenter);
    column->addWidget(header);

    // Four lines of three figures, each already a child of the card. A drawer difference is red
    // whether it is over or short, and grey only at exactly 0. Working hours are cut to whole
    // hours, not rounded: 7 hours 59 minutes shows as 7.
    const QList<QList<QWidget *>> lines{
        {_empMetric(u"المبيعات"_s, IraqiFormatter::formatIqd(row.netSales), card),
         _empMetric(u"عدد الفواتير"_s, QString::number(row.salesCount), card),
         _empMetric(u"متوسط الفاتورة"_s, IraqiFormatter::formatIqd(row.averageSale), card)},
        {_empMetric(u"الربح"_s, IraqiFormatter::formatIqd(row.grossProfit), card),
         _empMetric(u"هامش الربح"_s, percentText(row.profitMargin), card),
         _empMetric(u"المرتجعات"_s, QString::number(row.returnsCount), card)},
        {_empMetric(u"الخصومات"_s, IraqiFormatter::formatIqd(row.discountTotal), card),
         _empMetric(u"نسبة الخصم"_s, percentText(row.discountRate), card),
         _empMetric(u"فروقات الصندوق"_s, IraqiFormatter::formatIqd(row.cashDifference), card,
                    row.cashDifference != 0 ? kRed : kGrey)},
        {_empMetric(u"جلسات الصندوق"_s, QString::number(row.sessionsCount), card),
         _empMetric(u"ساعات العمل"_s,
                    QString::number(std::chrono::duration_cast<std::chrono::hours>(row.workDuration).count()) +
                        u" ساعة"_s,
                    card),
         _empMetric(u"مبيعات/ساعة"_s, QString::number(row.salesPerHour, 'f', 1), card)},
    };
    for (const QList<QWidget *> &figures : lines) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(12, 0, 12, 0);
        // Equal stretch gives each figure a third of the line, so the columns align from one line
        // to the next.
        for (QWidget *figure : figures)
            line->addWidget(figure, 1);
        column->addLayout(line);
    }

    const double score = row.performanceScore();
    auto *scoreRow = new QHBoxLayout;
    scoreRow->setContentsMargins(12, 4, 12, 0);
    scoreRow->addWidget(styled(u"نقاط الأداء"_s, u"color:#616161; font-size:13px;"_s, card), 1);
    QLabel *scoreText = styled(figureText(QString::number(score, 'f', 0) + u"/100"_s),
                               u"color:%1; font-weight:bold; font-size:15px;"_s.arg(colour.name()), card);
    scoreText->setObjectName(u"cashierScore"_s);
    scoreRow->addWidget(scoreText);
    column->addLayout(scoreRow);
    auto *bar = new QProgressBar(card);
    bar->setObjectName(u"cashierScoreBar"_s);
    // The bar counts in tenths of a point for a finer length than the rounded text: a score of
    // 87.34 sets 873 of 1000, while the label reads 87/100. QProgressBar ignores values outside
    // its range, so the score has to lie between 0 and 100.
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(std::lround(score * 10)));
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    bar->setStyleSheet(u"QProgressBar { background:#EEEEEE; border:none; border-radius:4px; margin: 0 12px; }"
                       " QProgressBar::chunk { background:%1; border-radius:4px; }"_s.arg(colour.name()));
    column->addWidget(bar);
    return card;
}

// Loads the report for whole days, both ends included. It returns at once, and the outcome reaches
// the page through stateChanged and redraw().
void CashierPerformanceScreen::pickRange(QDate first, QDate last)
{
    if (!m_controller)
        return;
    // The picked days as the report rules read them: the first instant of the first Iraq day to
    // the last instant of the last, so the last day's sessions count as its sales do.
    const ReportDateRange range = ReportDateRange::forDays(first, last);
    startDetached(m_controller->loadReport(range.start, range.end), u"cashier performance: picked days"_s);
}

void CashierPerformanceScreen::_selectDateRange()
{
    if (!m_controller)
        return;
    // Today is Iraq's date from the injected clock, so the latest day on offer does not depend on
    // the machine's time zone.
    const QDate today = ShopDateUtils::iraqDate(m_clock->now().toDateTime());
    const CashierPerformanceState &s = m_controller->state();
    // The state's period may run past today, which the dialog does not offer, so the end is capped
    // first and the start then capped to that end. On 10 March, a period of 1 to 31 March opens as
    // 1 to 10 March; one lying wholly in the future opens as today alone.
    QDate last = std::min(ShopDateUtils::iraqDate(s.endDate), today);
    QDate first = std::min(ShopDateUtils::iraqDate(s.startDate), last);
    auto *dialog = new DateRangePickerDialog(QDate(2020, 1, 1), today, first, last, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns immediately, so the choice is handled in this signal. Deletion on close is
    // deferred to the event loop, so the dialog still exists while its dates are read; cancelling
    // loads nothing.
    connect(dialog, &QDialog::accepted, this, [this, dialog] { pickRange(dialog->startDate(), dialog->endDate()); });
    dialog->open();
}

} // namespace norvale
