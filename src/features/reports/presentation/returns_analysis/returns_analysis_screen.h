#pragma once

#include "core/base/clock.h"
#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/reports/domain/report_date_range.h"
#include "features/reports/domain/returns_analysis_state.h"
#include "features/reports/presentation/_shared/analysis_report_view.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>


namespace norvale {

class ReturnsAnalysisController;

// The returns analysis of a period: the banner, the five summary tiles and the ten products
// returned most. It shows the states it is given and asks for loads through its services.
class ReturnsAnalysisView : public AnalysisReportView {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("أسباب المرتجعات وتحليلها");
    static inline const QString kError = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kNothing = QStringLiteral("لا توجد مرتجعات في هذه الفترة");

    explicit ReturnsAnalysisView(Services services, QWidget *parent = nullptr);

    void setState(const ReturnsAnalysisState &state);
};

// The page the hub's "المرتجعات" opens: the current shop's returns analysis behind the returns
// feature (the controller loads either way).
class ReturnsAnalysisScreen : public QWidget {
    Q_OBJECT
public:
    ReturnsAnalysisScreen(ProviderContainer &container, AppAccess access, QWidget *parent = nullptr);

    ReturnsAnalysisView *view() const { return m_view; }

private:
    void build(const QString &shopId);

    ProviderContainer &m_container;
    AppAccess m_access;
    QPointer<ReturnsAnalysisView> m_view;
    std::shared_ptr<ReturnsAnalysisController> m_controller;
    QWidget *m_waiting;
};

} // namespace norvale
