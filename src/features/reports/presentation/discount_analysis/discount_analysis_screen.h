#pragma once

#include "core/base/clock.h"
#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/reports/domain/report_date_range.h"
#include "features/reports/domain/discount_analysis_state.h"
#include "features/reports/presentation/_shared/analysis_report_view.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace norvale {

class DiscountAnalysisController;

// The discount analysis of a period: the banner, the six summary tiles, the kinds of discount and
// the ten products discounted most. It shows the states it is given and asks for loads through its services.
class DiscountAnalysisView : public AnalysisReportView {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تحليل الخصومات");
    static inline const QString kError = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kNothing = QStringLiteral("لا توجد مبيعات بخصم في هذه الفترة");

    explicit DiscountAnalysisView(Services services, QWidget *parent = nullptr);

    void setState(const DiscountAnalysisState &state);

    // The kinds' rows as shown: {label, "n مرة", amount, colour name}; empty while there are none.
    QList<QStringList> breakdownRows() const { return m_breakdownRows; }
    // Null while there is no kind to show.
    QWidget *breakdownCard() const;

private:
    void fillBreakdown(const QList<DiscountTypeData> &rows);

    QWidget *m_breakdownCard;
    QVBoxLayout *m_breakdownRowsLayout;
    QList<QStringList> m_breakdownRows;
};

// The page the hub's "الخصومات" opens: the current shop's discount analysis.
class DiscountAnalysisScreen : public QWidget {
    Q_OBJECT
public:
    DiscountAnalysisScreen(ProviderContainer &container, AppAccess access, QWidget *parent = nullptr);

    DiscountAnalysisView *view() const { return m_view; }

private:
    void build(const QString &shopId);

    ProviderContainer &m_container;
    AppAccess m_access;
    QPointer<DiscountAnalysisView> m_view;
    std::shared_ptr<DiscountAnalysisController> m_controller;
    QWidget *m_waiting;
};

} // namespace norvale
