#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/cashier_performance_controller.h"

#include <QColor>
#include <QDate>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace norvale {

class ColoredReportBar;
class CurrentShopSource;

// The eight team figures: 4 columns where the grid has over 600 pixels, else 2, each tile 1.6
// times as wide as it is high.
class CashierTotalsGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTileAspect = 1.6;
    static constexpr int kSpacing = 10;

    explicit CashierTotalsGrid(QWidget *parent = nullptr);

    static int columnsForWidth(int width) { return width > 600 ? 4 : 2; }
    int columns() const { return m_columns; }
    void setTiles(const QList<QWidget *> &tiles);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(int width);

    QGridLayout *m_grid;
    QList<QWidget *> m_tiles;
    int m_columns = 0;
};

// The employee performance report of the current shop: the period, two quick periods, the team's
// figures, the best employee of the period and one card per person with the figures, the score
// and the rating. It follows the shop's controller, one per shop, which outlives the screen.
class CashierPerformanceScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("👥 أداء الموظفين");
    static inline const QString kErrorText = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kNothing = QStringLiteral("لا توجد مبيعات في هذه الفترة");
    static inline const QColor kBlue = QColor(0x21, 0x96, 0xF3);

    using ControllerFor = std::function<std::shared_ptr<CashierPerformanceController>(const QString &shopId)>;

    CashierPerformanceScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent = nullptr);
    CashierPerformanceScreen(ControllerFor controllerFor, CurrentShopSource *shop, std::shared_ptr<const Clock> clock,
                             QWidget *parent = nullptr);

    enum class Content { noShop, loading, error, empty, report };
    Content content() const { return m_content; }

    static QColor ratingColor(PerformanceRating rating);
    static QString ratingLabel(PerformanceRating rating);

    CashierPerformanceController *controller() const { return m_controller.get(); }
    ColoredReportBar *bar() const { return m_bar; }
    QPushButton *errorRetry() const { return m_retry; }
    QWidget *emptyPage() const { return m_emptyPage; }
    // Null unless a report is shown.
    QWidget *reportContent() const { return m_content == Content::report ? m_report.data() : nullptr; }

    // A range picked on the calendar: its first to its last Iraq day.
    void pickRange(QDate first, QDate last);
    void _selectDateRange();

private:
    void followShop();
    void bind(const QString &shopId);
    void redraw();
    QWidget *buildReport(const CashierPerformanceState &state);
    QWidget *_buildPeriodBanner(const CashierPerformanceState &state, QWidget *parent);
    QWidget *_buildQuickFilters(QWidget *parent);
    QPushButton *_chip(const QString &label, const QString &icon, std::function<void()> onTap, QWidget *parent);
    QWidget *_buildTotalsCard(const CashierPerformanceTotals &totals, QWidget *parent);
    QWidget *_buildMetricTile(const QString &label, const QString &value, const QString &icon, const QColor &color,
                              QWidget *parent);
    QWidget *_buildTopPerformerBanner(const CashierPerformance &top, QWidget *parent);
    QWidget *_buildEmployeeCards(const QList<CashierPerformance> &rows, QWidget *parent);
    QFrame *_buildEmployeeCard(const CashierPerformance &row, int rank, QWidget *parent);
    QWidget *_empMetric(const QString &label, const QString &value, QWidget *parent, const QColor &color = QColor());

    ControllerFor m_controllerFor;
    QPointer<CurrentShopSource> m_shop;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<CashierPerformanceController> m_controller;
    QMetaObject::Connection m_stateConnection;
    Content m_content = Content::noShop;

    ColoredReportBar *m_bar;
    QStackedLayout *m_outer;
    QWidget *m_spinner;
    QWidget *m_page;
    QStackedLayout *m_body;
    QWidget *m_loading;
    QWidget *m_errorPage;
    QPushButton *m_retry = nullptr;
    QWidget *m_emptyPage;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_report;
};

} // namespace norvale
