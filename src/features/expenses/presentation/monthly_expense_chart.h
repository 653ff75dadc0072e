#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <utility>

namespace norvale {

// The twelve month bars of a year's expenses, January to December in reading order, with the
// scale (the largest month, its half and "0") at the start side. Fixed geometry: the chart is 200
// high, a bar at most 180 high and 20 wide, so months compare at a glance on any window.
class MonthlyExpenseChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChartHeight = 200;
    static constexpr int kMaxBarHeight = 180;
    static constexpr int kBarWidth = 20;
    static constexpr int kMonthLabelWidth = 72;  // the widest a month's label may be

    explicit MonthlyExpenseChart(const QList<std::pair<int, double>> &totals, QWidget *parent = nullptr);

    // By month, January first: the month's total and its bar's height.
    double monthValue(int month) const { return m_values.at(month - 1); }
    int barHeight(int month) const;
    // Top to bottom: the largest month and its half, whole and without grouping, then "0".
    QStringList scaleLabels() const;
    // "آذار: 750 د.ع".
    QString barTooltip(int month) const;
    // Where month's bar stands, in the widget's coordinates.
    QRect barRect(int month) const;

    // What stands under each bar, January first: the Iraq month names when all fit the bars'
    // spacing at this width, else the months' numbers.
    QStringList monthLabels() const;
    QString monthLabel(int month) const;
    // The width a month's label may take under its bar.
    int monthLabelRoom() const;
    static constexpr int kMonthLabelPixels = 12;
    static QString monthName(int month);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    int scaleWidth() const;
    int barsLeft() const;
    int barsWidth() const;

    std::array<double, 12> m_values{};
    double m_max = 0;
};

} // namespace norvale
