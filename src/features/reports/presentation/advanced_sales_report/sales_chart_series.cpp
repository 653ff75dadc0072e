/*
 * Turns sales and period figures into plain values that chart widgets can draw: axes, points,
 * slices, bars, heatmap cells and their texts. The trend and the profit bars both sort their
 * periods by key first and then take their scale from valueAxis(). The category slices and the
 * heatmap walk the sales themselves, line by line or sale by sale. The functions keep no state
 * between calls; lists that get sorted are taken by value, so the caller's order stays as it was.
 */
#include "features/reports/presentation/advanced_sales_report/sales_chart_series.h"

#include "features/reports/application/sale_line_shares.h"
#include "shared/utils/currency_formatter.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace norvale::SalesChartSeries {

namespace {

constexpr qint64 kDayMillis = 86'400'000;
// Added to UTC at every date alike.
constexpr qint64 kIraqOffsetMillis = 3LL * 3600 * 1000;

const QString kUncategorised = u"غير مصنف"_s;
const QString kOther = u"أخرى"_s;

void sortByKey(QList<TimeGroupFigures> &periods)
{
    std::stable_sort(periods.begin(), periods.end(),
                     [](const TimeGroupFigures &a, const TimeGroupFigures &b) { return a.key < b.key; });
}

} // namespace

// Values 50, 200 and -30 give largest 200, top 220, bottom -33 and interval 40. An empty list
// gives an axis from 0 to 1, so a span taken from it isn't zero.
ValueAxis valueAxis(const QList<double> &values)
{
    ValueAxis axis;
    double smallest = 0;
    for (const double v : values) {
        axis.largest = std::max(axis.largest, v);
        smallest = std::min(smallest, v);
    }
    axis.top = axis.largest > 0 ? axis.largest * 1.1 : 1;
    axis.bottom = smallest < 0 ? smallest * 1.1 : 0;
    axis.interval = axis.largest > 0 ? std::max(axis.largest / 5, 1.0) : 1;
    return axis;
}

// Keys written as "yyyy-MM" or "yyyy-MM-dd" sort by time when sorted as text, which puts the
// points in date order.
Trend trend(QList<TimeGroupFigures> periods)
{
    sortByKey(periods);
    Trend t;
    for (const TimeGroupFigures &p : std::as_const(periods)) {
        t.keys.append(p.key);
        t.values.append(p.sales);
    }
    t.axis = valueAxis(t.values);
    const auto n = static_cast<int>(t.keys.size());
    // Twelve points give (12 + 4) / 5 = 3, so labels stand at 0, 3, 6 and 9.
    t.labelInterval = n <= 10 ? 1 : (n + 4) / 5;
    t.dots = n < 15;
    return t;
}

QString trendLabel(const Trend &series, int x)
{
    // The lower bound of 1 keeps the modulo from dividing by zero when a series carries an
    // interval of 0.
    if (x < 0 || x >= series.keys.size() || x % std::max(1, series.labelInterval) != 0)
        return QString();
    return series.keys[x];
}

QColor categoryColor(int n)
{
    static const std::array<QColor, 11> palette{
        QColor(0x21, 0x96, 0xF3), // blue
        QColor(0x4C, 0xAF, 0x50), // green
        QColor(0xFF, 0x98, 0x00), // orange
        QColor(0x9C, 0x27, 0xB0), // purple
        QColor(0x00, 0x96, 0x88), // teal
        QColor(0x3F, 0x51, 0xB5), // indigo
        QColor(0xF4, 0x43, 0x36), // red
        QColor(0xFF, 0xC1, 0x07), // amber
        QColor(0x00, 0xBC, 0xD4), // cyan
        QColor(0xE9, 0x1E, 0x63), // pink
        QColor(0xCD, 0xDC, 0x39), // lime
    };
    // The second modulo brings a negative remainder back into range: -1 gives 10, the last colour.
    return palette[static_cast<std::size_t>(((n % 11) + 11) % 11)];
}

QColor otherCategoryColor()
{
    return QColor(0x9E, 0x9E, 0x9E);
}

// Works in two passes: the first adds each line's share to its category's slice, the second folds
// the smaller slices together when there are more than six. Positions are stored instead of
// pointers, because appending to the list can move its elements.
QList<CategorySlice> categorySlices(const QList<Sale> &sales, const QHash<QString, Product> &products,
                                    double currentRate)
{
    QList<CategorySlice> slices;
    QHash<QString, qsizetype> indexOf;
    // Each product's slice once met: most lines repeat a few products.
    QHash<QString, qsizetype> sliceOfProduct;
    std::vector<double> shares;
    for (const Sale &sale : sales) {
        shares.clear();
        SaleLineShares::appendRevenueShares(sale, currentRate, shares);
        // One share per item whatever was appended: gaps become 0, so the index below stays in
        // range.
        shares.resize(static_cast<std::size_t>(sale.items.size()), 0.0);
        for (qsizetype i = 0; i < sale.items.size(); ++i) {
            const QString &productId = sale.items[i].productId;
            auto slice = sliceOfProduct.constFind(productId);
            if (slice == sliceOfProduct.cend()) {
                const auto product = products.constFind(productId);
                QString name = product != products.cend() ? product->category.value_or(QString()) : QString();
                if (name.isEmpty())
                    name = kUncategorised;
                auto known = indexOf.constFind(name);
                if (known == indexOf.cend()) {
                    // The colour follows the order of meeting and is fixed here, so a slice keeps
                    // it when others are merged later. The first slice is number 1.
                    slices.append({name, 0, categoryColor(static_cast<int>(slices.size()) + 1)});
                    known = indexOf.insert(name, slices.size() - 1);
                }
                slice = sliceOfProduct.insert(productId, *known);
            }
            slices[*slice].value += shares[static_cast<std::size_t>(i)];
        }
    }
    if (slices.size() <= 6)
        return slices;
    std::vector<qsizetype> byValue(static_cast<std::size_t>(slices.size()));
    std::iota(byValue.begin(), byValue.end(), 0);
    // Stable, so of two equal categories the one met first is kept.
    std::stable_sort(byValue.begin(), byValue.end(),
                     [&slices](qsizetype a, qsizetype b) { return slices[a].value > slices[b].value; });
    std::vector<bool> kept(static_cast<std::size_t>(slices.size()), false);
    for (std::size_t i = 0; i < 6; ++i)
        kept[static_cast<std::size_t>(byValue[i])] = true;
    QList<CategorySlice> out;
    double rest = 0;
    // Walks the slices in their first order, not by size, so merging doesn't reshuffle the kept
    // ones.
    for (qsizetype i = 0; i < slices.size(); ++i) {
        if (kept[static_cast<std::size_t>(i)])
            out.append(slices[i]);
        else
            rest += slices[i].value;
    }
    if (rest > 0)
        out.append({kOther, rest, otherCategoryColor()});
    return out;
}

QString sliceTitle(double value, double sum)
{
    // Written as a negation so that a NaN sum also ends here.
    if (!(sum > 0))
        return QString();
    return QString::number(value / sum * 100, 'f', 1) + u"%"_s;
}

double barWidth(int count)
{
    if (count <= 4)
        return 22;
    // Five bars would get 30 and are held at 22; seven get about 21.4; fifteen or more get 10.
    return std::clamp(150.0 / count, 10.0, 22.0);
}

QString profitLabel(const QString &key, GroupByOption groupBy)
{
    if (groupBy == GroupByOption::month) {
        // The day is added only to make a full date that can be parsed; the length check then
        // turns away keys that aren't exactly "yyyy-MM".
        const QDate d = QDate::fromString(key + u"-01"_s, u"yyyy-MM-dd"_s);
        if (!d.isValid() || key.size() != 7)
            return key;
        static const std::array<QString, 12> months{u"Jan"_s, u"Feb"_s, u"Mar"_s, u"Apr"_s, u"May"_s, u"Jun"_s,
                                                    u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s};
        return months[static_cast<std::size_t>(d.month() - 1)];
    }
    if (groupBy == GroupByOption::day && key.size() > 5) {
        const QDate d = QDate::fromString(key, u"yyyy-MM-dd"_s);
        return d.isValid() ? d.toString(u"dd"_s) : key;
    }
    return key.size() <= 8 ? key : key.left(6) + u"..."_s;
}

// The sort must come before the cut, or the seven periods kept would not be the latest ones.
Profit profit(QList<TimeGroupFigures> periods, GroupByOption groupBy)
{
    sortByKey(periods);
    if (periods.size() > 7)
        periods = periods.mid(periods.size() - 7);
    Profit p;
    QList<double> values;
    for (const TimeGroupFigures &period : std::as_const(periods)) {
        p.bars.append({period.key, profitLabel(period.key, groupBy), period.revenue, period.cost});
        // Both figures feed the axis, so a cost above its revenue still fits in the plot.
        values << period.revenue << period.cost;
    }
    p.barWidth = barWidth(static_cast<int>(p.bars.size()));
    p.axis = valueAxis(values);
    return p;
}

QString profitTooltip(const ProfitBar &bar)
{
    const double gain = bar.revenue - bar.cost;
    // Revenue 200 and cost 150 give a gain of 50 and a margin of 25.0%. Without revenue the margin
    // reads 0 instead of dividing by zero.
    const double margin = bar.revenue > 0 ? gain / bar.revenue * 100 : 0;
    const QString tone = gain >= 0 ? u"#1B5E20"_s : u"#B71C1C"_s;
    const auto amount = [](double v) { return formatAmount(v, u"IQD").toHtmlEscaped(); };
    // The texts go in through a single arg() call, which replaces all places in one pass, so a key
    // that contains "%2" is not filled in by the next argument.
    return u"<div dir='ltr' align='center'><b style='font-size:12px'>%1</b><br/>"
           u"<span style='font-size:10px'>الإيرادات: %2<br/>التكلفة: %3<br/>"
           u"<b style='color:%6'>الربح: %4</b><br/><b style='color:%6'>الهامش: %5%</b></span></div>"_s
        .arg(bar.key.toHtmlEscaped(), amount(bar.revenue), amount(bar.cost), amount(gain),
             QString::number(margin, 'f', 1), tone);
}

Heatmap heatmap(const QList<Sale> &sales)
{
    Heatmap h;
    for (const Sale &sale : sales) {
        // The same Iraq clock as the group keys, whatever the machine's zone.
        const qint64 local = sale.createdAt.toMillis() + kIraqOffsetMillis;
        // Rounds down for times before 1970 too, where plain division would round towards zero: -1
        // ms gives day -1 with 86,399,999 ms within it, hour 23, so the hour stays between 0 and
        // 23.
        const qint64 day = local >= 0 ? local / kDayMillis : -((-local + kDayMillis - 1) / kDayMillis);
        const qint64 within = local - day * kDayMillis;
        // Shifts days counted from 1970-01-01 to Julian days; day 0 comes out as 4, a Thursday.
        const int weekday = QDate::fromJulianDay(day + 2'440'588).dayOfWeek();
        const int hour = static_cast<int>(within / 3'600'000);
        // Stored day by day: Thursday at 15 is cell 3 * 24 + 15 = 87. The drawn grid counts hour
        // by hour instead, so its cell numbers must go through heatmapCellDay() and
        // heatmapCellHour().
        h.cells[static_cast<std::size_t>((weekday - 1) * 24 + hour)] += sale.totalInPrimaryCurrency;
    }
    for (const double v : h.cells)
        h.largest = std::max(h.largest, v);
    return h;
}

double heatmapIntensity(double value, double largest)
{
    if (!(largest > 0))
        return 0;
    // A cell whose total is negative is held at 0, so it looks like an empty one.
    return std::clamp(value / largest, 0.0, 1.0);
}

QString weekdayShortName(int day)
{
    static const std::array<QString, 7> names{u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s, u"Sat"_s, u"Sun"_s};
    // A day outside 1 to 7 takes the nearest end of the week instead of reading past the array.
    return names[static_cast<std::size_t>(std::clamp(day, 1, 7) - 1)];
}

QString weekdayName(int day)
{
    static const std::array<QString, 7> names{u"Monday"_s, u"Tuesday"_s,  u"Wednesday"_s, u"Thursday"_s,
                                              u"Friday"_s, u"Saturday"_s, u"Sunday"_s};
    return names[static_cast<std::size_t>(std::clamp(day, 1, 7) - 1)];
}

QString heatmapTooltip(int day, int hour, double value)
{
    return u"Day: "_s + weekdayName(day) + u"\nTime: "_s + _formatHour(hour) + u"\nSales: "_s
           + formatAmount(value, u"IQD");
}

QString _formatHour(int hour)
{
    const int h = hour % 12;
    return QString::number(h == 0 ? 12 : h) + (hour < 12 ? u" AM"_s : u" PM"_s);
}

} // namespace norvale::SalesChartSeries
