/*
 * Paints two report charts by hand and answers their tooltips. Each widget holds a ready-made
 * series and derives its geometry from the current size on every call, so nothing has to be
 * refreshed after a resize. Painting and hit testing go through the same helpers: yOf() and
 * centreOf() place the bars, cellRect() places the heatmap cells. A tooltip event maps the mouse
 * position to a bar or cell and takes its text from SalesChartSeries.
 */
#include "features/reports/presentation/advanced_sales_report/sales_chart_views.h"

#include "shared/utils/compact_number.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QToolTip>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr double kLeftBand = 40;
constexpr double kBottomBand = 30;
const QColor kGrid(0xE0, 0xE0, 0xE0);
const QColor kDarkBlue(0x0D, 0x47, 0xA1);

// Each channel moves on its own from one colour (t = 0) to the other (t = 1); red from 245 to 25
// at 0.5 gives 135. Expects t between 0 and 1.
QColor blend(const QColor &from, const QColor &to, double t)
{
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t));
}

} // namespace

ProfitBarsChart::ProfitBarsChart(SalesChartSeries::Profit series, QWidget *parent)
    : QWidget(parent), m_series(std::move(series))
{
    setObjectName(u"profitBarsChart"_s);
    setLayoutDirection(Qt::LeftToRight);
    setMouseTracking(true);
    setMinimumHeight(120);
}

QRectF ProfitBarsChart::plotArea() const
{
    // At least 1 by 1, so a widget smaller than its label bands still yields a usable rectangle
    // for the divisions elsewhere.
    return QRectF(kLeftBand + 4, 8, std::max(1.0, width() - kLeftBand - 12), std::max(1.0, height() - kBottomBand - 8));
}

QList<double> ProfitBarsChart::gridValues() const
{
    const SalesChartSeries::ValueAxis &axis = m_series.axis;
    QList<double> values;
    const double step = axis.interval;
    // Starts on a multiple of the step so that 0 falls on a line. With bottom -33, top 220 and
    // step 40 it starts at -40, skips that as below the bottom, then gives 0, 40 and so on to 200.
    // The small tolerance absorbs rounding from the repeated additions.
    for (double v = std::floor(axis.bottom / step) * step; v <= axis.top + 1e-9; v += step) {
        if (v >= axis.bottom - 1e-9)
            values.append(v);
        // Bounds the count: with only negative values the step is 1 however far down the bottom
        // lies.
        if (values.size() > 64)
            break;
    }
    return values;
}

double ProfitBarsChart::yOf(double value) const
{
    const QRectF plot = plotArea();
    const SalesChartSeries::ValueAxis &axis = m_series.axis;
    const double span = axis.top - axis.bottom;
    // Screen y grows downwards, so the value's share of the span is taken off the plot's bottom:
    // 110 on an axis from 0 to 220 lands halfway up.
    return plot.bottom() - (value - axis.bottom) / (span > 0 ? span : 1) * plot.height();
}

double ProfitBarsChart::centreOf(int bar) const
{
    const QRectF plot = plotArea();
    const auto n = static_cast<double>(std::max<qsizetype>(1, m_series.bars.size()));
    // The plot is cut into equal slots with a bar in the middle of each; four bars in a plot 400
    // wide stand at 50, 150, 250 and 350.
    return plot.left() + (bar + 0.5) * plot.width() / n;
}

QRectF ProfitBarsChart::revenueRect(int bar) const
{
    const double v = m_series.bars[bar].revenue;
    // One edge is the zero line in either case: a positive value rises from it, a negative one
    // hangs below it, and the height doesn't turn negative.
    const double top = yOf(std::max(v, 0.0));
    const double bottom = yOf(std::min(v, 0.0));
    return QRectF(centreOf(bar) - m_series.barWidth / 2, top, m_series.barWidth, bottom - top);
}

QRectF ProfitBarsChart::costRect(int bar) const
{
    const double v = m_series.bars[bar].cost;
    const double top = yOf(std::max(v, 0.0));
    const double bottom = yOf(std::min(v, 0.0));
    // Same centre and width as the revenue bar, so the two overlap exactly in x.
    return QRectF(centreOf(bar) - m_series.barWidth / 2, top, m_series.barWidth, bottom - top);
}

// Only x decides within the plot, so pointing above a short bar still finds it.
int ProfitBarsChart::barAt(const QPointF &point) const
{
    const QRectF plot = plotArea();
    if (m_series.bars.isEmpty() || !plot.contains(point))
        return -1;
    const auto n = static_cast<int>(m_series.bars.size());
    const int slot = static_cast<int>((point.x() - plot.left()) / (plot.width() / n));
    // A point on the plot's right edge counts as inside and would give slot n.
    if (slot < 0 || slot >= n)
        return -1;
    // Reaches at least 6 to each side, so a bar only 10 wide is still easy to hit.
    return std::abs(point.x() - centreOf(slot)) <= std::max(m_series.barWidth / 2, 6.0) ? slot : -1;
}

// Grid and frame go first so the bars cover them; the cost goes over the revenue, which shows
// through its translucent colour.
void ProfitBarsChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotArea();
    QFont labels = font();
    labels.setPixelSize(10);
    labels.setBold(true);
    p.setFont(labels);
    for (const double v : gridValues()) {
        const double y = yOf(v);
        p.setPen(QPen(kGrid, 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(kDarkBlue);
        p.drawText(QRectF(0, y - 8, kLeftBand, 16), Qt::AlignRight | Qt::AlignVCenter, formatCompactNumber(v));
    }
    p.setPen(QPen(kGrid, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
    for (int i = 0; i < m_series.bars.size(); ++i) {
        const QRectF revenue = revenueRect(i);
        // Only the top corners round: the foot stands square on the axis.
        const double r = std::min({4.0, revenue.width() / 2, revenue.height()});
        // The clip has to be undone before the cost and label are drawn; the label lies below the
        // plot and would be cut away entirely.
        p.save();
        p.setClipRect(revenue);
        p.setPen(Qt::NoPen);
        p.setBrush(kRevenue);
        // Drawn r taller than the bar, so the rounded lower corners fall outside the clip: a bar
        // 100 high is drawn 104 high and loses the last 4.
        p.drawRoundedRect(revenue.adjusted(0, 0, 0, r), r, r);
        p.restore();
        p.fillRect(costRect(i), kCost);
        p.setPen(QColor(0x42, 0x42, 0x42));
        p.drawText(QRectF(centreOf(i) - 40, plot.bottom() + 4, 80, kBottomBand - 6), Qt::AlignHCenter | Qt::AlignTop,
                   m_series.bars[i].label);
    }
}

bool ProfitBarsChart::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int bar = barAt(help->pos());
        // Between bars, a tip left over from the previous one is hidden.
        if (bar < 0) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), SalesChartSeries::profitTooltip(m_series.bars[bar]), this);
        }
        return true;
    }
    return QWidget::event(event);
}

SalesHeatmapView::SalesHeatmapView(SalesChartSeries::Heatmap table, QWidget *parent)
    : QWidget(parent), m_table(table)
{
    setObjectName(u"salesHeatmap"_s);
    setLayoutDirection(Qt::LeftToRight);
    setMouseTracking(true);
}

QSize SalesHeatmapView::sizeHint() const
{
    // The 44 below the grid hold the legend: a gap of 8, the bar of 10, another 2 and the text of
    // 16, with 8 to spare.
    return QSize(400, kHeaderHeight + kGridHeight + 44);
}

double SalesHeatmapView::cellWidth() const
{
    // Seven columns have six gaps between them: at a width of 396, (396 - 40 - 6) / 7 gives 50.
    return std::max(1.0, (width() - kLabelWidth - 6.0 * kGap) / 7.0);
}

double SalesHeatmapView::cellHeight() const
{
    // 24 rows with 23 gaps in 200 come to 7.375 each, which is why the sizes are doubles.
    return (kGridHeight - 23.0 * kGap) / 24.0;
}

QRectF SalesHeatmapView::cellRect(int cell) const
{
    // Cell 17 is column 3, row 2: Thursday at 2 AM.
    const int column = cell % 7;
    const int row = cell / 7;
    return QRectF(kLabelWidth + column * (cellWidth() + kGap), kHeaderHeight + row * (cellHeight() + kGap), cellWidth(),
                  cellHeight());
}

QColor SalesHeatmapView::cellColor(int cell) const
{
    const double value = m_table.at(SalesChartSeries::heatmapCellDay(cell), SalesChartSeries::heatmapCellHour(cell));
    // The busiest cell gets the full primary colour. When no cell is above 0, each stays at the
    // empty colour.
    return blend(kEmpty, kPrimary, SalesChartSeries::heatmapIntensity(value, m_table.largest));
}

QString SalesHeatmapView::cellTooltip(int cell) const
{
    const int day = SalesChartSeries::heatmapCellDay(cell);
    const int hour = SalesChartSeries::heatmapCellHour(cell);
    return SalesChartSeries::heatmapTooltip(day, hour, m_table.at(day, hour));
}

// Tests the rectangles that are painted, so hits match the picture; a point in a gap, a label band
// or the legend gives -1.
int SalesHeatmapView::cellAt(const QPointF &point) const
{
    for (int c = 0; c < 7 * 24; ++c) {
        if (cellRect(c).contains(point))
            return c;
    }
    return -1;
}

QRectF SalesHeatmapView::hourLabelRect(int hour) const
{
    const QRectF row = cellRect(hour * 7);
    // At 14 the label is taller than its row and is centred on it. Labels stand four rows, 33.5,
    // apart, so they don't touch.
    return QRectF(0, row.center().y() - 7, kLabelWidth - 4, 14);
}

void SalesHeatmapView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont bold = font();
    bold.setPixelSize(10);
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(QColor(0x42, 0x42, 0x42));
    // The first seven cells are the top row, one per weekday, and lend their columns to the
    // headings.
    for (int day = 1; day <= 7; ++day) {
        const QRectF column = cellRect(day - 1);
        p.drawText(QRectF(column.left(), 0, column.width(), kHeaderHeight - 2), Qt::AlignCenter,
                   SalesChartSeries::weekdayShortName(day));
    }
    QFont small = font();
    small.setPixelSize(9);
    p.setFont(small);
    for (int hour = 0; hour < 24; hour += 4)
        p.drawText(hourLabelRect(hour), Qt::AlignRight | Qt::AlignVCenter, SalesChartSeries::_formatHour(hour));
    p.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 0.5));
    for (int c = 0; c < 7 * 24; ++c) {
        p.setBrush(cellColor(c));
        p.drawRect(cellRect(c));
    }
    // The legend: white to the primary colour.
    const double legendTop = kHeaderHeight + kGridHeight + 8;
    // Centred and 200 wide whatever the widget's width.
    const QRectF bar((width() - 200) / 2.0, legendTop, 200, 10);
    QLinearGradient shade(bar.topLeft(), bar.topRight());
    shade.setColorAt(0, Qt::white);
    shade.setColorAt(1, kPrimary);
    p.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 0.5));
    p.setBrush(shade);
    p.drawRect(bar);
    p.setPen(QColor(0x61, 0x61, 0x61));
    p.drawText(QRectF(0, bar.bottom() + 2, width(), 16), Qt::AlignHCenter | Qt::AlignTop, u"Sales Volume"_s);
}

bool SalesHeatmapView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int cell = cellAt(help->pos());
        if (cell < 0) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), cellTooltip(cell), this);
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace norvale
