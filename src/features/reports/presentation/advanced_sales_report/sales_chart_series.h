#pragma once

#include "features/products/domain/product.h"
#include "features/reports/application/advanced_sales_report_controller.h"
#include "features/reports/domain/advanced_sales_report_state.h"
#include "features/sales/domain/sale.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace norvale {

// The series the charts of the advanced sales report draw, built from the report's data alone so
// that every rule of an axis, a label or a colour can be checked without a widget.
namespace SalesChartSeries {

// An axis from 0 up to its top, with its grid lines (and labels) every `interval`.
struct ValueAxis {
    // The largest value drawn (0 when there is none).
    double largest = 0;
    // The top of the axis: the largest value and a tenth more, or 1 when the largest is 0.
    double top = 1;
    // The bottom: 0, or the smallest value and a tenth more when one lies below 0.
    double bottom = 0;
    // A fifth of the largest value, but at least 1; 1 when the largest is 0. So a month of
    // millions draws five lines, never thousands.
    double interval = 1;
};
ValueAxis valueAxis(const QList<double> &values);

// The trend: one point per period in key order.
struct Trend {
    QStringList keys;
    QList<double> values;
    ValueAxis axis;
    // A label every this many points: every one up to 10 points, else the count over 5 rounded up.
    int labelInterval = 1;
    // Dots on the points only below 15 of them.
    bool dots = true;
};
Trend trend(QList<TimeGroupFigures> periods);
// The bottom label at x: the key of that point at each label interval, nothing elsewhere.
QString trendLabel(const Trend &series, int x);

// One section of the category donut.
struct CategorySlice {
    QString name;
    double value = 0;
    QColor color;
};
// The palette's colour of the n-th category met (counted from 1): position n mod 11 of blue,
// green, orange, purple, teal, indigo, red, amber, cyan, pink, lime; so the first is green.
QColor categoryColor(int n);
QColor otherCategoryColor();
// The sales' lines by their product's category ("غير مصنف" for a product not known or without
// one), each line at its share of its sale's total in dinars (SaleLineShares), so the sections
// add up to the sales. More than six categories keep the six largest in the order first met and
// merge the rest into "أخرى" last, when the rest is above 0.
QList<CategorySlice> categorySlices(const QList<Sale> &sales, const QHash<QString, Product> &products,
                                    double currentRate);
// A section's title: its share of `sum` in percent with one decimal ("37.5%"); empty when the
// sum is not above 0 (the chart then shows no section at all).
QString sliceTitle(double value, double sum);

// The revenue-and-cost bars: the last seven periods.
struct ProfitBar {
    QString key;
    QString label;
    double revenue = 0;
    double cost = 0;
};
struct Profit {
    QList<ProfitBar> bars;
    double barWidth = 22;
    ValueAxis axis;
};
// 22 up to four bars, else 150 over the count held between 10 and 22.
double barWidth(int count);
// A period's label: the short month name of a month ("May"), the day of the month of a day
// ("06"), any other key whole up to 8 characters, else its first 6 and "..."; the key itself
// when it can't be read.
QString profitLabel(const QString &key, GroupByOption groupBy);
Profit profit(QList<TimeGroupFigures> periods, GroupByOption groupBy);
// The bar's tooltip (rich text): the key, then the revenue, cost, profit and margin lines.
QString profitTooltip(const ProfitBar &bar);

// The weekday-by-hour table of the sales' totals on Iraq's clock.
struct Heatmap {
    // Days 1 (Monday) to 7 (Sunday), hours 0 to 23.
    std::array<double, 7 * 24> cells{};
    double largest = 0;
    double at(int day, int hour) const { return cells[static_cast<std::size_t>((day - 1) * 24 + hour)]; }
};
Heatmap heatmap(const QList<Sale> &sales);
// value over the largest held between 0 and 1; 0 when the largest is 0.
double heatmapIntensity(double value, double largest);
// Cell c of the grid (seven to a row): day c mod 7 + 1, hour c div 7.
inline int heatmapCellDay(int cell) { return cell % 7 + 1; }
inline int heatmapCellHour(int cell) { return cell / 7; }
QString heatmapTooltip(int day, int hour, double value);
QString weekdayShortName(int day);
QString weekdayName(int day);

// 0 → "12 AM", 4 → "4 AM", 12 → "12 PM", 13 → "1 PM".
QString _formatHour(int hour);

} // namespace SalesChartSeries

} // namespace norvale
