/*
 * Shows the sales report as four chart cards, or a spinner or an empty notice, by switching the
 * pages of a stack. A change in the controller marks the section dirty; rebuild() then reads the
 * state at once if the section is visible, or from showEvent() if it is not. A rebuild throws the
 * old cards away and builds new ones, with period figures kept in m_periods just for its duration.
 * placePair() afterwards sets the category and profit cards beside or below each other by width,
 * and runs again on each resize.
 */
#include "features/reports/presentation/advanced_sales_report/sales_charts_section.h"

#include "features/reports/application/advanced_sales_report_controller.h"
#include "features/reports/presentation/advanced_sales_report/sales_chart_series.h"
#include "features/reports/presentation/advanced_sales_report/sales_chart_views.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/compact_number.h"
#include "shared/utils/currency_formatter.h"
#include "shared/widgets/chip_flow_layout.h"
#include "shared/widgets/loading_spinner.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScatterSeries>
#include <QSet>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kPrimary(0x19, 0x76, 0xD2);
const QColor kLightBlue(0x64, 0xB5, 0xF6);
const QColor kDarkBlue(0x0D, 0x47, 0xA1);

// Category axes need distinct labels: two values that read alike get an invisible mark.
QString distinct(QString label, QSet<QString> &used)
{
    // A loop, because the marked text may be taken as well: a third "1K" ends up with two marks.
    while (used.contains(label))
        label += QChar(0x200B);
    used.insert(label);
    return label;
}

// The view takes ownership of the chart. It may be made without a parent, in which case the caller
// must place it in a widget that will own it.
QChartView *chartView(QChart *chart, QWidget *parent)
{
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    // The charts are built anew on a state change, and an animation would replay each time.
    chart->setAnimationOptions(QChart::NoAnimation);
    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setLayoutDirection(Qt::LeftToRight);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(Qt::white);
    view->setStyleSheet(u"background: white;"_s);
    return view;
}

// An axis of category bands whose labels stand on the values themselves.
QCategoryAxis *valueLabels(double from, double to, const QList<std::pair<double, QString>> &labels)
{
    auto *axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Starts the axis a hair below `from`, so a label standing exactly on `from` lies inside the
    // range and not on its start. From 0 to 220 that is 0.00000022, too little to see; the fixed
    // minimum covers an empty range.
    const double margin = std::max(1e-9, std::abs(to - from) * 1e-9);
    axis->setStartValue(from - margin);
    axis->setRange(from - margin, to);
    QSet<QString> used;
    for (const auto &[value, text] : labels)
        axis->append(distinct(text, used), value);
    QPen grid(QColor(33, 150, 243, 51));
    grid.setWidthF(1.5);
    axis->setGridLinePen(grid);
    axis->setLinePen(QPen(QColor(0xE0, 0xE0, 0xE0)));
    return axis;
}

} // namespace

SalesChartsSection::SalesChartsSection(AdvancedSalesReportController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(u"salesChartsSection"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    m_loading = new QWidget(m_pages);
    auto *loadingColumn = new QVBoxLayout(m_loading);
    auto *spinner = new LoadingSpinner(m_loading);
    spinner->setObjectName(u"salesChartsLoading"_s);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);
    m_pages->addWidget(m_loading);

    m_empty = new QWidget(m_pages);
    m_empty->setObjectName(u"salesChartsEmpty"_s);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(24, 48, 24, 48);
    emptyColumn->setSpacing(12);
    auto *circle = new QLabel(m_empty);
    circle->setFixedSize(120, 120);
    circle->setAlignment(Qt::AlignCenter);
    circle->setStyleSheet(u"background: #EEEEEE; border-radius: 60px;"_s);
    circle->setPixmap(MaterialIcons::icon(u"receipt_long"_s, QColor(0x9E, 0x9E, 0x9E), 64).pixmap(64, 64));
    emptyColumn->addWidget(circle, 0, Qt::AlignHCenter);
    auto *line = new QLabel(u"ما في مبيعات في هذه الفترة"_s, m_empty);
    line->setStyleSheet(u"font-size: 18px; font-weight: bold; color: #424242;"_s);
    line->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(line);
    auto *hint = new QLabel(u"جرب تغيير نطاق التاريخ أو امسح الفلاتر"_s, m_empty);
    hint->setStyleSheet(u"font-size: 14px; color: #757575;"_s);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    emptyColumn->addWidget(hint);
    m_reset = new QPushButton(MaterialIcons::icon(u"filter_alt_off"_s, Qt::white, 18), u"امسح كل الفلاتر"_s, m_empty);
    m_reset->setObjectName(u"salesChartsReset"_s);
    m_reset->setStyleSheet(u"QPushButton { background: #1976D2; color: white; border-radius: 8px; padding: 8px 18px;"
                           u" font-weight: bold; }"_s);
    // Only the filters are reset here; the page changes when the controller reports its new state.
    connect(m_reset, &QPushButton::clicked, this, [this] { m_controller.resetFilters(); });
    emptyColumn->addWidget(m_reset, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_pages->addWidget(m_empty);

    m_charts = new QWidget(m_pages);
    m_charts->setObjectName(u"salesCharts"_s);
    m_column = new QVBoxLayout(m_charts);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    m_pages->addWidget(m_charts);

    // The direct call after connecting covers the state that already exists. The widget isn't
    // visible during construction, so the call just marks it dirty and the first showEvent()
    // draws.
    connect(&m_controller, &AdvancedSalesReportController::stateChanged, this, &SalesChartsSection::stateChanged);
    stateChanged();
}

void SalesChartsSection::stateChanged()
{
    // Set even when the rebuild follows at once; rebuild() clears it. Several changes while hidden
    // therefore cost a single rebuild.
    m_dirty = true;
    // A hidden tab draws when it is shown: the other tabs don't wait for four charts.
    if (isVisible())
        rebuild();
}

void SalesChartsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_dirty)
        rebuild();
}

void SalesChartsSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePair();
}

// Called after a resize and at the end of a rebuild, as new cards start without the arrangement
// that fits the current width.
void SalesChartsSection::placePair()
{
    // No row exists before the first charts are built, and the box pointers below are only valid
    // along with it.
    if (!m_pair)
        return;
    const bool side = width() >= kPairWidth;
    m_sideBySide = side;
    // Side by side the category card comes first in the reading direction.
    m_pair->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    for (QWidget *box : {m_categoryBox, m_profitBox}) {
        // Replaces the height given when the card was built: the boxes are lower when they share a
        // row.
        if (box)
            box->setFixedHeight(side ? 250 : 300);
    }
}

void SalesChartsSection::rebuild()
{
    // Cleared before the early returns, because showing the spinner or the notice also settles the
    // change.
    m_dirty = false;
    const AdvancedSalesReportState &s = m_controller.state();
    // Loading is checked before emptiness, so a load that has no sales yet shows the spinner and
    // not the notice. Both branches only switch the page; cards built earlier stay in their column
    // until the next charts are drawn.
    if (s.isLoading) {
        m_showing = Showing::loading;
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    if (s.sales.isEmpty()) {
        m_showing = Showing::empty;
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    m_showing = Showing::charts;
    // Deleting a layout item doesn't delete its widget, so the widgets are released separately.
    // deleteLater() puts that off until control is back in the event loop.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        if (QLayout *l = item->layout()) {
            // The category and profit cards sit in a nested row. Their parent is the charts page
            // and not the row, so deleting the row alone would leave them behind.
            while (QLayoutItem *inner = l->takeAt(0)) {
                if (QWidget *w = inner->widget())
                    w->deleteLater();
                delete inner;
            }
        }
        // For the nested row the item is the layout itself, so this also deletes what m_pair
        // points to.
        delete item;
    }
    // Null until the new row exists, which keeps placePair() away from the deleted row and the old
    // boxes.
    m_pair = nullptr;
    // Once for both the trend and the bars: a year of sales is walked once.
    m_periods = AdvancedSalesReportController::isTimeGrouping(s.groupBy) ? m_controller.timeGroupFigures()
                                                                          : QList<TimeGroupFigures>();

    // The cast holds because _buildChartCard() creates a QFrame and returns it as a QWidget. The
    // builders read m_periods, so they must run after it is filled.
    m_trendCard = static_cast<QFrame *>(
        _buildChartCard(_buildSalesTrendChart(), u"إجمالي المبيعات عبر الزمن"_s, u"اتجاه المبيعات"_s, 220));
    m_trendCard->setObjectName(u"trendCard"_s);
    m_column->addWidget(m_trendCard);

    m_categoryCard = static_cast<QFrame *>(
        _buildChartCard(_buildCategoryPieChart(), u"المبيعات حسب فئة المنتج"_s, u"توزيع الفئات"_s, 300));
    m_categoryCard->setObjectName(u"categoryCard"_s);
    // Both cards name their box alike, so the search has to start from the card itself.
    m_categoryBox = m_categoryCard->findChild<QWidget *>(u"chartBox"_s);
    m_profitCard = static_cast<QFrame *>(
        _buildChartCard(_buildProfitBarChart(), u"هامش الربح عبر الزمن"_s, u"هامش الربح"_s, 300));
    m_profitCard->setObjectName(u"profitCard"_s);
    m_profitBox = m_profitCard->findChild<QWidget *>(u"chartBox"_s);
    // The direction given here is provisional; placePair() sets the one that fits the width.
    m_pair = new QBoxLayout(QBoxLayout::TopToBottom);
    m_pair->setSpacing(16);
    m_pair->addWidget(m_categoryCard, 1);
    m_pair->addWidget(m_profitCard, 1);
    m_column->addLayout(m_pair);

    m_heatmapCard = static_cast<QFrame *>(_buildChartCard(_buildSalesHeatmap(), u"كثافة المبيعات حسب اليوم والساعة"_s,
                                                          u"خريطة المبيعات اليومية"_s, 300));
    m_heatmapCard->setObjectName(u"heatmapCard"_s);
    m_column->addWidget(m_heatmapCard);
    m_column->addStretch(1);
    // The figures serve only the builders above, so they aren't held between rebuilds.
    m_periods.clear();
    placePair();
    m_pages->setCurrentWidget(m_charts);
}

// Wraps a chart in a titled card and takes it over as a child. The height is that of the chart's
// box alone; the title band comes on top of it. The card has no parent until a layout adopts it.
QWidget *SalesChartsSection::_buildChartCard(QWidget *chart, const QString &subtitle, const QString &title, int height)
{
    auto *card = new QFrame;
    // Styled by a property: the callers name their cards.
    card->setProperty("chartCard", true);
    card->setStyleSheet(u"QFrame[chartCard=\"true\"] { background: white; border: 1px solid #BBDEFB;"
                        u" border-radius: 16px; }"_s);
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 30));
    card->setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(card);
    // The margin of 1 leaves the card's border uncovered by the band, and the band's corner radius
    // of 15 is the card's 16 less that 1.
    column->setContentsMargins(1, 1, 1, 12);
    column->setSpacing(8);
    auto *band = new QFrame(card);
    band->setObjectName(u"chartBand"_s);
    band->setStyleSheet(u"#chartBand { background: #E3F2FD; border-top-left-radius: 15px;"
                        u" border-top-right-radius: 15px; }"_s);
    auto *bandColumn = new QVBoxLayout(band);
    bandColumn->setContentsMargins(16, 12, 16, 12);
    bandColumn->setSpacing(2);
    auto *heading = new QLabel(title, band);
    heading->setObjectName(u"chartTitle"_s);
    heading->setStyleSheet(u"font-size: 20px; font-weight: bold; color: #0D47A1;"_s);
    bandColumn->addWidget(heading);
    auto *under = new QLabel(subtitle, band);
    under->setStyleSheet(u"font-size: 14px; color: #616161;"_s);
    bandColumn->addWidget(under);
    column->addWidget(band);
    auto *box = new QWidget(card);
    box->setObjectName(u"chartBox"_s);
    box->setFixedHeight(height);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 0, 12, 0);
    chart->setParent(box);
    boxColumn->addWidget(chart);
    column->addWidget(box);
    return card;
}

// Takes the chart's place inside a card, so the card keeps its title and size when there is
// nothing to draw.
QWidget *SalesChartsSection::message(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(u"chartMessage"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(u"font-size: 15px; color: #757575;"_s);
    return label;
}

// Points are placed by their index, not by date, so they stand evenly spaced whatever time lies
// between two keys.
QWidget *SalesChartsSection::_buildSalesTrendChart()
{
    const AdvancedSalesReportState &s = m_controller.state();
    // A grouping that isn't by time has no trend. With totals the text asks for a time grouping;
    // without any it says that there is no data.
    if (!AdvancedSalesReportController::isTimeGrouping(s.groupBy))
        return message(m_controller.groupTotals().isEmpty() ? kNoData : kPickTimeForTrend);
    const SalesChartSeries::Trend t = SalesChartSeries::trend(m_periods);
    if (t.keys.isEmpty())
        return message(kNoData);

    auto *chart = new QChart;
    auto *line = new QLineSeries;
    // A second line with the same points: the area series needs its own upper edge, while the
    // first line is drawn as the stroke.
    auto *base = new QLineSeries;
    for (qsizetype i = 0; i < t.values.size(); ++i) {
        line->append(static_cast<double>(i), t.values[i]);
        base->append(static_cast<double>(i), t.values[i]);
    }
    auto *area = new QAreaSeries(base);
    // Measured in shares of the area's own box, so the fade from 30% opacity to none fits any
    // size.
    QLinearGradient fill(0, 0, 0, 1);
    fill.setCoordinateMode(QGradient::ObjectBoundingMode);
    QColor top = kPrimary;
    top.setAlphaF(0.3f);
    QColor bottom = kPrimary;
    bottom.setAlphaF(0.0f);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    area->setBrush(fill);
    area->setPen(Qt::NoPen);
    // Series are added from back to front: the fill, then the line, then the dots.
    chart->addSeries(area);
    // Across the whole chart: the line is drawn a segment at a time, and a gradient of each
    // segment's own box would start afresh at every point.
    QLinearGradient stroke(0, 0, 1, 0);
    stroke.setCoordinateMode(QGradient::StretchToDeviceMode);
    stroke.setColorAt(0, kLightBlue);
    stroke.setColorAt(1, kDarkBlue);
    QPen pen(QBrush(stroke), 4);
    pen.setCapStyle(Qt::RoundCap);
    line->setPen(pen);
    chart->addSeries(line);
    const QStringList keys = t.keys;
    // The keys are captured by value because the series is a local and the slot runs long after
    // this method returns. The chart as context ends the connection with it.
    connect(line, &QLineSeries::hovered, chart, [keys](const QPointF &point, bool state) {
        if (!state)
            return;
        // The cursor is rarely exactly on a point, so x is rounded to the nearest index: 2.6 reads
        // the key at 3. The bounds check covers positions beyond either end.
        const auto i = static_cast<qsizetype>(std::lround(point.x()));
        if (i >= 0 && i < keys.size())
            QToolTip::showText(QCursor::pos(), keys[i] + u"\n"_s + formatAmount(point.y(), u"IQD"));
    });
    QScatterSeries *dots = nullptr;
    if (t.dots) {
        dots = new QScatterSeries;
        dots->setMarkerSize(8);
        dots->setColor(kDarkBlue);
        dots->setBorderColor(Qt::white);
        for (qsizetype i = 0; i < t.values.size(); ++i)
            dots->append(static_cast<double>(i), t.values[i]);
        chart->addSeries(dots);
    }

    const auto n = static_cast<int>(t.keys.size());
    QList<std::pair<double, QString>> xLabels;
    for (int x = 0; x < n; ++x) {
        const QString label = SalesChartSeries::trendLabel(t, x);
        // trendLabel() returns an empty text between label intervals, and those positions get no
        // label or grid line.
        if (!label.isEmpty())
            xLabels.append({double(x), label});
    }
    // One point would give a range of zero width, so it gets half a unit on each side and stands
    // in the middle. Five points run from 0 to 4.
    const double xFrom = n > 1 ? 0.0 : -0.5;
    const double xTo = n > 1 ? n - 1.0 : 0.5;
    QCategoryAxis *xAxis = valueLabels(xFrom, xTo, xLabels);
    QFont small;
    small.setPixelSize(9);
    xAxis->setLabelsFont(small);
    QList<std::pair<double, QString>> yLabels;
    // With a largest value of 200 the top is 220 and the interval 40, giving six labels from 0 to
    // 200. The cap of 64 bounds the loop whatever the interval.
    for (double v = 0; v <= t.axis.top + 1e-9 && yLabels.size() < 64; v += t.axis.interval)
        yLabels.append({v, formatCompactNumber(v)});
    QCategoryAxis *yAxis = valueLabels(0, t.axis.top, yLabels);
    QFont bold;
    bold.setPixelSize(10);
    bold.setBold(true);
    yAxis->setLabelsFont(bold);
    yAxis->setLabelsColor(kDarkBlue);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    // Runs after the series and axes have been added to the chart, which attaching requires. Fill,
    // line and dots share both axes, so they stay aligned.
    for (QAbstractSeries *series : chart->series()) {
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
    chart->setPlotAreaBackgroundBrush(Qt::white);
    chart->setPlotAreaBackgroundPen(QPen(QColor(0xE0, 0xE0, 0xE0)));
    chart->setPlotAreaBackgroundVisible(true);
    QChartView *view = chartView(chart, nullptr);
    view->setObjectName(u"trendChart"_s);
    return view;
}

QWidget *SalesChartsSection::_buildLegendItem(const QColor &color, const QString &label)
{
    auto *item = new QWidget;
    item->setObjectName(u"legendItem"_s);
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *dot = new QLabel(item);
    // A square of 12 with a corner radius of 6 comes out as a circle.
    dot->setFixedSize(12, 12);
    dot->setStyleSheet(u"background: %1; border-radius: 6px;"_s.arg(color.name()));
    row->addWidget(dot);
    auto *text = new QLabel(label, item);
    text->setStyleSheet(u"font-size: 12px; color: #424242;"_s);
    row->addWidget(text);
    return item;
}

QWidget *SalesChartsSection::_buildCategoryPieChart()
{
    const AdvancedSalesReportState &s = m_controller.state();
    if (s.sales.isEmpty())
        return message(kNoData);
    const QList<SalesChartSeries::CategorySlice> slices =
        SalesChartSeries::categorySlices(s.sales, s.products, m_controller.currentRate());
    // The slice titles divide by this sum, so the percentages refer to exactly the slices drawn,
    // the merged one included.
    double sum = 0;
    for (const SalesChartSeries::CategorySlice &slice : slices)
        sum += slice.value;
    // Every line priced at 0: no share to draw.
    if (!(sum > 0))
        return message(kNoData);

    auto *holder = new QWidget;
    holder->setObjectName(u"categoryChart"_s);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *chart = new QChart;
    auto *pie = new QPieSeries;
    pie->setObjectName(u"categoryPie"_s);
    // A ring 50 wide around a hole of 40.
    pie->setPieSize(0.95);
    // Both sizes are relative to the same area. With an outer radius of 90 and a hole of 40 the
    // factor is 40 / 90, which gives a hole size of about 0.42.
    pie->setHoleSize(0.95 * 40.0 / 90.0);
    QFont bold;
    bold.setPixelSize(10);
    bold.setBold(true);
    for (const SalesChartSeries::CategorySlice &c : slices) {
        // The title doubles as the label drawn on the ring; the category's name appears only in
        // the legend.
        auto *slice = pie->append(SalesChartSeries::sliceTitle(c.value, sum), c.value);
        slice->setColor(c.color);
        slice->setBorderColor(Qt::white);
        slice->setBorderWidth(2);
        slice->setLabelVisible(true);
        slice->setLabelPosition(QPieSlice::LabelInsideHorizontal);
        slice->setLabelColor(Qt::white);
        slice->setLabelFont(bold);
    }
    chart->addSeries(pie);
    QChartView *view = chartView(chart, holder);
    view->setObjectName(u"categoryPieView"_s);
    // The stretch gives the ring whatever height the legend leaves.
    column->addWidget(view, 1);
    auto *legend = new QWidget(holder);
    legend->setObjectName(u"categoryLegend"_s);
    auto *flow = new ChipFlowLayout(legend, 12, 6);
    for (const SalesChartSeries::CategorySlice &c : slices) {
        QWidget *item = _buildLegendItem(c.color, c.name);
        // Legend items are created without a parent, so each is handed to the legend that will
        // delete it.
        item->setParent(legend);
        flow->addWidget(item);
    }
    column->addWidget(legend);
    return holder;
}

// Depends on m_periods like the trend, so it gives real bars only while rebuild() is running.
// profit() cuts them to the last seven periods.
QWidget *SalesChartsSection::_buildProfitBarChart()
{
    const AdvancedSalesReportState &s = m_controller.state();
    if (s.sales.isEmpty())
        return message(kNoData);
    if (!AdvancedSalesReportController::isTimeGrouping(s.groupBy))
        return message(kPickTimeForProfit);
    return new ProfitBarsChart(SalesChartSeries::profit(m_periods, s.groupBy));
}

// Reads the sales directly and not the periods, so it is drawn under any grouping.
QWidget *SalesChartsSection::_buildSalesHeatmap()
{
    const AdvancedSalesReportState &s = m_controller.state();
    if (s.sales.isEmpty())
        return message(kNoData);
    return new SalesHeatmapView(SalesChartSeries::heatmap(s.sales));
}

} // namespace norvale
