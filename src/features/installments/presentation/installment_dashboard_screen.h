#pragma once

#include "core/providers/provider_container.h"
#include "features/installments/application/installment_dashboard_rules.h"
#include "features/installments/domain/installment_plan.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class Clock;
class CurrentShopSource;
class EffectiveRemainingMap;
class ErrorMessageWidget;
class FeatureGate;
class FormBottomSheet;
class InstallmentDashboardPlans;
class InstallmentPlanCard;
class PlanDecisionDialog;
class PlanDetailsSheet;
class RecordInstallmentPaymentDialog;

// The shop's installment plans at a glance, behind the installments feature's gate: four key
// figures, the late plans' alert box, a search and a status filter, a card per plan (opening its
// details sheet and the plan's actions) and the spreadsheet export. The screen only reads plans;
// the actions go through the installment service, and the plans stream brings their outcome.
class InstallmentDashboardScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إدارة الأقساط");
    static inline const QString kGateTitle = QStringLiteral("الأقساط");
    static inline const QString kFeatureOff = QStringLiteral("هذه الميزة غير مفعّلة لمتجرك");
    static inline const QString kNoPlans = QStringLiteral("ما في خطط أقساط");
    static inline const QString kExported = QStringLiteral("تم تصدير الأقساط بنجاح");
    static inline const QString kExportFailed = QStringLiteral("فشل تصدير الأقساط");
    static inline const QString kCancelled = QStringLiteral("✅ ألغيت الخطة وانحدث رصيد الزبون");
    static inline const QString kCancelFailed = QStringLiteral("⚠️ ما انلغت — جرب مرة ثانية");
    static inline const QString kDefaulted = QStringLiteral("⚠️ علّمت الخطة كمتعثرة");
    static inline const QString kDefaultFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    // Cards are made as the list scrolls to them, this many at a time.
    static constexpr int kCardBatch = 40;

    explicit InstallmentDashboardScreen(ProviderContainer &container, QWidget *parent = nullptr);
    // The screen's providers go with it; the next opening builds them anew.
    ~InstallmentDashboardScreen() override;

    // The figures, the alert box's plans and the listed plans, as shown now.
    std::optional<InstallmentStats> _statsFromPlans() const;
    QList<InstallmentPlan> _getOverduePlans() const;
    QList<InstallmentPlan> _buildPlansList() const;

    std::optional<InstallmentStatus> statusFilter() const { return m_statusFilter; }
    void setStatusFilter(std::optional<InstallmentStatus> status);
    QString searchText() const { return m_search; }
    bool isExporting() const { return m_exporting; }

    void _exportToExcel();
    void _showPlanDetails(const InstallmentPlan &plan);
    void _showRecordPaymentDialog(const InstallmentPlan &plan);
    void _showCancelPlanDialog(const InstallmentPlan &plan);
    void _showMarkDefaultedDialog(const InstallmentPlan &plan);
    void _showNewPlanSheet();

    FeatureGate *gate() const { return m_gate; }
    QToolButton *exportButton() const { return m_exportButton; }
    QLineEdit *searchField() const { return m_searchField; }
    QComboBox *statusBox() const { return m_statusBox; }
    QPushButton *newPlanButton() const { return m_newPlan; }
    // The body's page shown now: the loading ring, the error view or the scrolling content.
    QWidget *currentPage() const;
    QWidget *loadingPage() const { return m_loadingPage; }
    // The ring shown in place of the whole screen while the shop itself is still loading.
    QWidget *shopLoadingRing() const { return m_shopLoading; }
    QScrollArea *contentPage() const { return m_contentPage; }
    ErrorMessageWidget *errorView() const { return m_errorView; }
    QWidget *statsStrip() const { return m_strip; }
    // Null while no plan is late.
    QWidget *alertBox() const { return m_alert; }
    QList<InstallmentPlanCard *> planCards() const;
    QWidget *emptyState() const { return m_empty; }
    // The open sheet or dialog of each kind, while it is open.
    PlanDetailsSheet *detailsSheet() const;
    RecordInstallmentPaymentDialog *paymentDialog() const;
    PlanDecisionDialog *decisionDialog() const;
    FormBottomSheet *newPlanSheet() const;

Q_SIGNALS:
    // After each export that ran, whether the file was saved.
    void exportFinished(bool saved);
    // After each cancellation or default that ran, whether it went through.
    void planActionFinished(bool done);

private:
    void build();
    QWidget *buildContent(QWidget *parent);
    void redraw();
    void redrawList();
    void appendCards();
    void showExporting(bool exporting);
    QCoro::Task<void> runPlanAction(bool cancel, InstallmentPlan plan);

    ProviderContainer &m_container;
    std::shared_ptr<CurrentShopSource> m_shop;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<InstallmentDashboardPlans> m_plans;
    std::shared_ptr<EffectiveRemainingMap> m_effective;

    std::optional<InstallmentStatus> m_statusFilter;
    QString m_search;
    bool m_exporting = false;
    QList<InstallmentPlan> m_listed;
    int m_builtCards = 0;

    FeatureGate *m_gate = nullptr;
    QToolButton *m_exportButton = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_shopLoading = nullptr;
    QWidget *m_errorPage = nullptr;
    ErrorMessageWidget *m_errorView = nullptr;
    QScrollArea *m_contentPage = nullptr;
    QVBoxLayout *m_headColumn = nullptr;
    QWidget *m_strip = nullptr;
    QWidget *m_alert = nullptr;
    QLineEdit *m_searchField = nullptr;
    QComboBox *m_statusBox = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    QWidget *m_empty = nullptr;
    QPushButton *m_newPlan = nullptr;
    QPointer<PlanDetailsSheet> m_detailsSheet;
    QPointer<RecordInstallmentPaymentDialog> m_paymentDialog;
    QPointer<PlanDecisionDialog> m_decisionDialog;
    QPointer<FormBottomSheet> m_newPlanSheet;
};

} // namespace norvale
