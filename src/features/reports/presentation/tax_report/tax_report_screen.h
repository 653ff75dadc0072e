#pragma once

#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/reports/domain/tax_report_state.h"
#include "features/reports/presentation/_shared/analysis_report_view.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class FeatureGate;
class ReportDataNotice;
class TaxReportController;

// The sales-and-tax report of a period: the banner, the six sales tiles, the tax tiles while the
// shop charges tax, the instalment note, the payment breakdown, the first 20 categories and the
// first 31 days. It shows the states it is given and asks for loads through its services.
class TaxReportView : public AnalysisReportView {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تقرير المبيعات والضرائب");
    static inline const QString kNothing = QStringLiteral("لا توجد فواتير في هذه الفترة");
    static constexpr int kCategoryRows = 20;
    static constexpr int kDayRows = 31;

    struct TaxServices {
        Services frame;
        std::function<void()> loadThisQuarter;
    };

    explicit TaxReportView(TaxServices services, QWidget *parent = nullptr);

    void setState(const TaxReportState &state);

    // The app bar's menu: "هذا الشهر" and "هذا الربع".
    QToolButton *menuButton() const { return m_menuButton; }
    QAction *monthAction() const { return m_month; }
    QAction *quarterAction() const { return m_quarter; }
    // Null while hidden.
    QWidget *taxCard() const;
    QWidget *installmentNote() const;
    QWidget *paymentCard() const;
    QTableWidget *dayTable() const;
    ReportDataNotice *dataNotice() const;
    // The three tax tiles' values, empty while hidden.
    QStringList taxTileValues() const;
    // The payment rows as shown (without the marks that keep the share left to right):
    // {label, "amount   (share%)"}.
    QList<QStringList> paymentRows() const { return m_paymentRows; }

private:
    void fillPayments(const TaxSummary &summary);
    void fillDays(const QList<DailyTaxSummary> &days);

    std::function<void()> m_loadThisMonth;
    std::function<void()> m_loadThisQuarter;
    QToolButton *m_menuButton;
    QAction *m_month;
    QAction *m_quarter;
    ReportDataNotice *m_notice;
    QWidget *m_taxCard;
    QList<QLabel *> m_taxValues;
    QWidget *m_installments;
    QLabel *m_installmentLine;
    QWidget *m_paymentCard;
    QVBoxLayout *m_paymentRowsLayout;
    QList<QStringList> m_paymentRows;
    QWidget *m_dayCard;
    QTableWidget *m_days;
};

// The page the hub's "الضرائب والمبيعات" opens: the current shop's tax report, behind the shop's
// tax-tracking switch.
class TaxReportScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kLockedTitle = QStringLiteral("هذه الميزة غير مفعّلة");
    static inline const QString kLockedMessage = QStringLiteral("فعّل الميزة من الإعدادات → الميزات الإضافية");

    TaxReportScreen(ProviderContainer &container, AppAccess access, QWidget *parent = nullptr);

    // Null until the shop is known.
    TaxReportView *view() const { return m_view; }
    FeatureGate *gate() const { return m_gate; }

private:
    void build(const QString &shopId);

    ProviderContainer &m_container;
    AppAccess m_access;
    QPointer<TaxReportView> m_view;
    FeatureGate *m_gate = nullptr;
    std::shared_ptr<TaxReportController> m_controller;
    QWidget *m_waiting;
};

} // namespace norvale
