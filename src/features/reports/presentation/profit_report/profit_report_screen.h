#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/profit_report_controller.h"
#include "features/reports/domain/report_date_range.h"

#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class CurrentShopSource;
class DateRangePickerDialog;
class FileExportService;
class ReportQuickRangeChips;

// The profit and loss report of a period: the chips with "مخصص", the period line, the net-profit
// banner, the sections of cards and the instalments collected, a date-range picker and the
// nine-row spreadsheet. It opens on "هذا الشهر" and asks for this month's report at once. The
// period line shows the period the figures cover, after the cap.
class ProfitReportScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تقرير الأرباح والخسائر");
    static inline const QString kNoShop = QStringLiteral("ما انحملت بيانات المتجر — أعد تشغيل التطبيق");
    static inline const QString kShopFailed = QStringLiteral("فشل تحميل بيانات المتجر: ");
    static inline const QString kPickPeriod = QStringLiteral("اختر نطاق تاريخ لإنشاء التقرير.");
    static inline const QString kNotReady = QStringLiteral("بيانات التقرير غير جاهزة للتصدير.");
    static inline const QString kSheet = QStringLiteral("تقرير الأرباح والخسائر");
    static inline const QString kExported = QStringLiteral("✅ انتصدّر تقرير الأرباح");
    static inline const QString kExportFailed = QStringLiteral("فشل في تصدير تقرير الأرباح");
    static inline const QString kInstallmentTooltip =
        QStringLiteral("هذا تدفق نقدي للفترة، وليس إيراداً — الإيراد سُجِّل تاريخ البيع الأصلي.");

    struct Services {
        CurrentShopSource *shop = nullptr;
        std::shared_ptr<ProfitReportController> controller;
        std::shared_ptr<const Clock> clock;
        // Where the export is saved; none: the export fails.
        std::function<FileExportService *()> files;
    };

    // Over the container's controller (a fresh one for each opening), clock and file saver.
    ProfitReportScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent = nullptr);
    ProfitReportScreen(Services services, QWidget *parent = nullptr);

    enum class Body { shopLoading, shopFailed, noShop, loading, error, pickPeriod, report };
    Body body() const { return m_body; }
    const ReportDateRange &period() const { return m_period; }
    ProfitReportController *controller() const { return m_services.controller.get(); }

    // The report of the screen's period again (the F5 key).
    void refresh();
    // A range of days picked by hand: their Iraq bounds, preset custom.
    void pickRange(QDate first, QDate last);
    void openPicker();
    // Answers whether a file was saved; says why not otherwise.
    bool exportReport();
    // The rows of the export: metric, value, share.
    QList<QVariantList> exportRows() const;
    static const QStringList &exportHeaders();

    // For the tests and the screenshots.
    ReportQuickRangeChips *chips() const { return m_chips; }
    QLabel *periodLine() const { return m_periodLine; }
    QWidget *banner() const { return m_banner; }
    QLabel *bannerAmount() const { return m_bannerAmount; }
    QLabel *bannerMargin() const { return m_bannerMargin; }
    QWidget *installmentSection() const { return m_installments; }
    QToolButton *rangeButton() const { return m_rangeButton; }
    QToolButton *exportButton() const { return m_exportButton; }
    QPointer<DateRangePickerDialog> picker() const { return m_picker; }
    // The value label of a card by its state field's name ("netProfitInPrimaryCurrency" …).
    QLabel *cardValue(const QString &field) const;

private:
    void build();
    void redraw();
    void request();
    void setPeriod(const ReportDateRange &period);
    void fillReport(const ProfitReportState &s);
    std::optional<QString> primaryCurrency() const;
    QString money(double amount) const;

    Services m_services;
    ReportDateRange m_period;
    Body m_body = Body::shopLoading;
    bool m_firstAsked = false;

    QToolButton *m_rangeButton = nullptr;
    QToolButton *m_exportButton = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_shopLoading = nullptr;
    QWidget *m_shopFailed = nullptr;
    QWidget *m_noShop = nullptr;
    QWidget *m_reportPage = nullptr;
    ReportQuickRangeChips *m_chips = nullptr;
    QLabel *m_periodLine = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_pickPage = nullptr;
    QWidget *m_reportBody = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerIcon = nullptr;
    QLabel *m_bannerAmount = nullptr;
    QLabel *m_bannerMargin = nullptr;
    QWidget *m_installments = nullptr;
    QHash<QString, QLabel *> m_values;
    QPointer<DateRangePickerDialog> m_picker;
};

} // namespace norvale
