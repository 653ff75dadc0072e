#pragma once

#include "features/reports/presentation/advanced_sales_report/sales_chart_series.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

namespace norvale {

// Revenue against cost per period, painted: each revenue bar rises from 0 with rounded top
// corners, and the cost is drawn inside it from 0 (never stacked on top of it), so the part of
// the bar above the cost is the profit. Grid lines every axis interval, compact labels on the
// left, the periods' labels below, and each bar's figures in its tooltip.
class ProfitBarsChart : public QWidget {
    Q_OBJECT
public:
    static inline const QColor kRevenue{0x19, 0x76, 0xD2};
    static inline const QColor kCost{0xD3, 0x2F, 0x2F, 178};

    explicit ProfitBarsChart(SalesChartSeries::Profit series, QWidget *parent = nullptr);

    const SalesChartSeries::Profit &series() const { return m_series; }
    // The area the bars stand in, within the left and bottom label bands.
    QRectF plotArea() const;
    // The values of the grid lines, bottom to top.
    QList<double> gridValues() const;
    QRectF revenueRect(int bar) const;
    QRectF costRect(int bar) const;
    // The bar under the point, or -1.
    int barAt(const QPointF &point) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    double yOf(double value) const;
    double centreOf(int bar) const;

    SalesChartSeries::Profit m_series;
};

// The weekday-by-hour grid: seven columns (Monday to Sunday), a row for each hour, each cell
// blended from light grey to the primary colour by its share of the busiest cell. The grid keeps
// 200 units of height and its cells take the height the 24 rows leave; the six hour labels stand
// at their rows; the legend is below.
class SalesHeatmapView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 40;
    static constexpr int kHeaderHeight = 22;
    static constexpr int kGridHeight = 200;
    static constexpr int kGap = 1;
    static inline const QColor kPrimary{0x19, 0x76, 0xD2};
    static inline const QColor kEmpty{0xF5, 0xF5, 0xF5};

    explicit SalesHeatmapView(SalesChartSeries::Heatmap table, QWidget *parent = nullptr);

    const SalesChartSeries::Heatmap &table() const { return m_table; }
    // Cell c counted from 0, seven to a row.
    QRectF cellRect(int cell) const;
    QColor cellColor(int cell) const;
    QString cellTooltip(int cell) const;
    int cellAt(const QPointF &point) const;
    // Where the label of `hour` (0, 4, … 20) stands: beside its row.
    QRectF hourLabelRect(int hour) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    double cellWidth() const;
    double cellHeight() const;

    SalesChartSeries::Heatmap m_table;
};

} // namespace norvale
