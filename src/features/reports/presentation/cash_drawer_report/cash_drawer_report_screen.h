#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/cash_drawer_report_controller.h"

#include <QDate>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QGridLayout;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class ColoredReportBar;
class CurrentShopSource;
class ReportQuickRangeChips;

// The four figures over the sessions, in 4 columns where the grid has over 800 pixels, 3 over
// 600, else 2.
class CashDrawerMetricsGrid : public QWidget {
    Q_OBJECT
public:
    explicit CashDrawerMetricsGrid(QWidget *parent = nullptr);

    static int columnsForWidth(int width);
    int columns() const { return m_columns; }
    void setCards(const QList<QWidget *> &cards);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(int columns);

    QGridLayout *m_grid;
    QList<QWidget *> m_cards;
    int m_columns = 0;
};

// The cash drawer report of the current shop: the quick-range chips, the preset chips, the
// period, the four figures and a card per session, newest first. It follows the shop's
// controller, one per shop, which outlives the screen.
class CashDrawerReportScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تقرير صندوق النقد");
    static inline const QString kErrorText = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kNoSessions = QStringLiteral("لا توجد جلسات في هذه الفترة");
    static inline const QString kUnknownEmployee = QStringLiteral("موظف غير معروف");
    static inline const QColor kGreen = QColor(0x00, 0xC8, 0x53);
    static inline const QColor kOrange = QColor(0xFF, 0x6F, 0x00);
    static inline const QColor kRed = QColor(0xE5, 0x39, 0x35);
    static inline const QColor kBlue = QColor(0x21, 0x96, 0xF3);

    using ControllerFor = std::function<std::shared_ptr<CashDrawerReportController>(const QString &shopId)>;

    CashDrawerReportScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent = nullptr);
    CashDrawerReportScreen(ControllerFor controllerFor, CurrentShopSource *shop, std::shared_ptr<const Clock> clock,
                           QWidget *parent = nullptr);

    enum class Content { noShop, loading, error, report };
    Content content() const { return m_content; }

    CashDrawerReportController *controller() const { return m_controller.get(); }
    ColoredReportBar *bar() const { return m_bar; }
    ReportQuickRangeChips *quickChips() const { return m_chips; }
    // "اليوم", "هذا الأسبوع", "هذا الشهر".
    const QList<QPushButton *> &actionChips() const { return m_actions; }
    QPushButton *errorRetry() const { return m_retry; }
    QLabel *periodLine() const { return m_period; }
    CashDrawerMetricsGrid *metricsGrid() const { return m_grid; }
    // The shown value of a figure by its label, and its icon's colour.
    QString metricValue(const QString &label) const;
    QColor metricIconColor(const QString &label) const;
    // The session cards as shown, newest first; each carries the properties "discrepancy" (its
    // orange border) and "employeeName", "opened", "closed", "sales", "operations", "difference".
    QList<QFrame *> sessionCards() const;
    QWidget *emptySessions() const { return m_emptySessions; }

    // A range picked on the calendar: its first to its last Iraq day.
    void pickRange(QDate first, QDate last);
    void openPicker();

private:
    void followShop();
    void bind(const QString &shopId);
    void redraw();
    void fillReport(const CashDrawerReportModel &report);
    QWidget *metricCard(const QString &label, const QString &value, const QString &icon, const QColor &color);
    QFrame *sessionCard(const CashDrawerSessionSummary &s);

    ControllerFor m_controllerFor;
    QPointer<CurrentShopSource> m_shop;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<CashDrawerReportController> m_controller;
    QMetaObject::Connection m_stateConnection;
    Content m_content = Content::noShop;

    ColoredReportBar *m_bar;
    QStackedLayout *m_outer;
    QWidget *m_spinner;
    QWidget *m_reportPage;
    ReportQuickRangeChips *m_chips;
    QStackedLayout *m_body;
    QWidget *m_skeleton;
    QWidget *m_errorPage;
    QPushButton *m_retry = nullptr;
    QWidget *m_listPage;
    QList<QPushButton *> m_actions;
    QLabel *m_period;
    CashDrawerMetricsGrid *m_grid;
    QWidget *m_sessionsHolder;
    QVBoxLayout *m_sessions;
    QWidget *m_emptySessions = nullptr;
    QHash<QString, QPair<QLabel *, QColor>> m_metricValues;
};

} // namespace norvale
