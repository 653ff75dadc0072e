#pragma once

#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/reports/presentation/_shared/analysis_report_view.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace norvale {

class OnlineSalesReportController;

// The online sales report of a period: the banner with the period and the change against the
// period before, the six summary tiles and the twenty newest orders. It shows the controller it
// is given and asks for loads through its services.
class OnlineSalesReportView : public AnalysisReportView {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("المبيعات الإلكترونية");
    static inline const QString kError = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kNothing = QStringLiteral("لا توجد مبيعات إلكترونية في هذه الفترة");
    static constexpr int kListedOrders = 20;

    enum class Trend { none, rising, falling };

    // One order's row as shown.
    struct OrderRow {
        QString title;
        QString when;
        QString status;
        QString statusColour;
        QString total;
    };

    explicit OnlineSalesReportView(Services services, QWidget *parent = nullptr);

    void setReport(const OnlineSalesReportController &controller);

    // The banner's second line: its icon and its text; none and empty without a change figure.
    Trend trend() const { return m_trend; }
    QString changeText() const { return m_changeText; }
    const QList<OrderRow> &orderRows() const { return m_orderRows; }
    // Null unless orders are listed.
    QWidget *ordersCard() const;

private:
    void fillOrders(const OnlineSalesReportController &controller);

    QWidget *m_ordersCard;
    QVBoxLayout *m_ordersLayout;
    QList<OrderRow> m_orderRows;
    Trend m_trend = Trend::none;
    QString m_changeText;
};

// The page the hub's "المبيعات الإلكترونية" opens: the current shop's online sales. It holds the
// shop's controller while it is open, so every opening starts from a fresh report.
class OnlineSalesReportScreen : public QWidget {
    Q_OBJECT
public:
    OnlineSalesReportScreen(ProviderContainer &container, AppAccess access, QWidget *parent = nullptr);

    OnlineSalesReportView *view() const { return m_view; }
    OnlineSalesReportController *controller() const { return m_controller.get(); }

private:
    void build(const QString &shopId);

    ProviderContainer &m_container;
    AppAccess m_access;
    QPointer<OnlineSalesReportView> m_view;
    std::shared_ptr<OnlineSalesReportController> m_controller;
    QWidget *m_waiting;
};

} // namespace norvale
