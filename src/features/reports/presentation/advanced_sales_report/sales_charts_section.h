#pragma once

#include "features/reports/application/advanced_sales_report_controller.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace norvale {

// The charts tab of the advanced sales report: the sales trend, the categories' donut, revenue
// against cost per period and the weekday-by-hour heatmap, drawn afresh from the report's state
// whenever it changes and the tab is shown. It only reads; the empty state's one button clears
// the filters.
class SalesChartsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPairWidth = 800;
    static inline const QString kNoData = QStringLiteral("ما في بيانات متاحة");
    static inline const QString kPickTimeForTrend = QStringLiteral("اختر تجميعًا زمنيًا لعرض الرسم البياني للاتجاه");
    static inline const QString kPickTimeForProfit = QStringLiteral("اختر تجميع زمني لهامش الربح");

    explicit SalesChartsSection(AdvancedSalesReportController &controller, QWidget *parent = nullptr);

    enum class Showing { loading, empty, charts };
    Showing showing() const { return m_showing; }
    // The category and profit cards side by side (else stacked, the category card first).
    bool pairSideBySide() const { return m_sideBySide; }

    // The cards, and the chart (or message) each holds; for the tests and the screenshots.
    QFrame *trendCard() const { return m_trendCard; }
    QFrame *categoryCard() const { return m_categoryCard; }
    QFrame *profitCard() const { return m_profitCard; }
    QFrame *heatmapCard() const { return m_heatmapCard; }
    QPushButton *resetButton() const { return m_reset; }

    // Draws the charts now (the section does so itself when shown after a change).
    void rebuild();

    QWidget *_buildChartCard(QWidget *chart, const QString &subtitle, const QString &title, int height);
    QWidget *_buildLegendItem(const QColor &color, const QString &label);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void stateChanged();
    void placePair();
    QWidget *_buildSalesTrendChart();
    QWidget *_buildCategoryPieChart();
    QWidget *_buildProfitBarChart();
    QWidget *_buildSalesHeatmap();
    QWidget *message(const QString &text);

    AdvancedSalesReportController &m_controller;
    Showing m_showing = Showing::loading;
    bool m_dirty = true;
    bool m_sideBySide = false;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_empty = nullptr;
    QPushButton *m_reset = nullptr;
    QWidget *m_charts = nullptr;
    QVBoxLayout *m_column = nullptr;
    QBoxLayout *m_pair = nullptr;
    QFrame *m_trendCard = nullptr;
    QFrame *m_categoryCard = nullptr;
    QFrame *m_profitCard = nullptr;
    QFrame *m_heatmapCard = nullptr;
    // The boxes whose height follows the pair's placement.
    QWidget *m_categoryBox = nullptr;
    QWidget *m_profitBox = nullptr;
    // The periods of the drawing under way.
    QList<TimeGroupFigures> m_periods;
};

} // namespace norvale
