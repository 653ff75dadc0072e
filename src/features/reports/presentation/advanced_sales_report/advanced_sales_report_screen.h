#pragma once

#include "core/base/clock.h"
#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/reports/domain/report_date_range.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QToolButton;

namespace norvale {

class AdvancedSalesReportController;
class CurrentShopSource;
struct ShopAccess;
class DateRangePickerDialog;
class FeatureGate;
class FileExportService;
class ReportDataNotice;
class ReportQuickRangeChips;
class SalesChartsSection;
class SalesFilterPanel;
class SalesSummarySection;
class SalesDataTable;

// The advanced sales report of the current shop: an app bar with its title, the date range, the
// comparison switch, the spreadsheet export and the three tabs; under it the chips with "مخصص",
// the this-machine notice and the filter panel in a header that scrolls away, then the summary,
// the charts or the sales table. It opens on "هذا الشهر" and loads this month at once. Behind
// the shop's `advancedReports` switch.
class AdvancedSalesReportScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تقرير المبيعات المتقدم");
    static inline const QString kShopFailed = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kNoShop = QStringLiteral("المحل ما موجود — اكمل الإعداد");
    static inline const QString kNothingToExport = QStringLiteral("ما في بيانات للتصدير");
    static inline const QString kExportStarted = QStringLiteral("بدء تصدير التقرير.");
    static inline const QString kFileNotMade = QStringLiteral("فشل إنشاء ملف التصدير.");
    static inline const QString kExportError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    struct Services {
        CurrentShopSource *shop = nullptr;
        // The shop's controller; the screen holds it while it lives.
        std::function<std::shared_ptr<AdvancedSalesReportController>(const QString &shopId)> controllerFor;
        std::shared_ptr<const Clock> clock;
        // Where the export is saved; none: the export fails.
        std::function<FileExportService *()> files;
        // The sales table of the third tab, over the controller, for the shop.
        std::function<QWidget *(AdvancedSalesReportController &controller, const ShopAccess &shop)> detailsTable;
    };

    // Over the container's controller, clock, file saver and the sales table's services.
    AdvancedSalesReportScreen(ProviderContainer &container, const AppAccess &access, QWidget *parent = nullptr);
    AdvancedSalesReportScreen(Services services, QWidget *parent = nullptr);
    ~AdvancedSalesReportScreen() override;

    enum class Body { shopLoading, shopFailed, noShop, featureOff, loading, error, tabs };
    Body body() const;

    AdvancedSalesReportController *controller() const { return m_controller.get(); }
    ReportQuickRangeChips *chips() const { return m_chips; }
    ReportQuickRange selectedRange() const { return m_selectedRange; }
    QToolButton *rangeButton() const { return m_rangeButton; }
    QToolButton *comparisonButton() const { return m_comparisonButton; }
    QToolButton *exportButton() const { return m_exportButton; }
    QTabBar *tabBar() const { return m_tabBar; }
    QTabWidget *tabs() const { return m_tabs; }
    SalesSummarySection *summary() const { return m_summary; }
    SalesChartsSection *charts() const { return m_charts; }
    QWidget *detailsTab() const { return m_details; }
    ReportDataNotice *dataNotice() const { return m_notice; }
    FeatureGate *gate() const { return m_gate; }
    QPointer<DateRangePickerDialog> picker() const { return m_picker; }

    // The report of the period again (the F5 key, in place of pulling the page down).
    void refresh();
    void _showDatePicker();
    // A range of whole days picked by hand: "مخصص", and the report reloads for them.
    void pickRange(QDate first, QDate last);
    // Answers whether a file was saved.
    bool _exportToExcel();

private:
    void redraw();
    void buildReport(const ShopAccess &shop);
    void redrawReport();
    void choosePreset(const ReportDateRange &range);

    Services m_services;
    ReportQuickRange m_selectedRange = ReportQuickRange::thisMonth;
    std::shared_ptr<AdvancedSalesReportController> m_controller;
    QString m_shopId;

    QStackedWidget *m_pages = nullptr;
    QWidget *m_shopLoading = nullptr;
    QWidget *m_shopFailed = nullptr;
    QWidget *m_noShop = nullptr;
    QWidget *m_gateHolder = nullptr;
    FeatureGate *m_gate = nullptr;
    QWidget *m_locked = nullptr;
    QWidget *m_report = nullptr;
    QToolButton *m_rangeButton = nullptr;
    QToolButton *m_comparisonButton = nullptr;
    QToolButton *m_exportButton = nullptr;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_content = nullptr;
    ReportQuickRangeChips *m_chips = nullptr;
    ReportDataNotice *m_notice = nullptr;
    QTabWidget *m_tabs = nullptr;
    SalesSummarySection *m_summary = nullptr;
    SalesChartsSection *m_charts = nullptr;
    QWidget *m_details = nullptr;
    QPointer<DateRangePickerDialog> m_picker;
};

} // namespace norvale
