#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/daily_sales_summary_controller.h"

#include <QColor>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class CompactMetricCard;
class CurrentShopSource;
class FileExportService;

// The daily sales report of one Iraq day for the current shop: the sales figures, the drawer's
// opening and closing balances and the money by payment method, with a day picker and the
// nine-row spreadsheet. The day lives in the shop's controller, so a reopened screen shows the day
// chosen last.
class DailySalesSummaryScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تقرير المبيعات اليومي");
    static inline const QString kFailed = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kNoShop = QStringLiteral("ما انتحمّلت بيانات المحل");
    static inline const QString kNoData = QStringLiteral("لم يتم العثور على بيانات للتاريخ المحدد.");
    static inline const QString kNothingToExport = QStringLiteral("ما في بيانات للتصدير");
    static inline const QString kExporting = QStringLiteral("جاري تصدير التقرير...");
    static inline const QString kSheet = QStringLiteral("تقرير المبيعات اليومي");
    static inline const QString kServiceExported = QStringLiteral("✅ انتصدّر تقرير المبيعات اليومي");
    static inline const QString kExportFailed = QStringLiteral("فشل في تصدير تقرير المبيعات اليومي");
    static inline const QString kExported = QStringLiteral("✅ انتصدّر التقرير");
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    struct Services {
        CurrentShopSource *shop = nullptr;
        // The shop's controller, kept for the run.
        std::function<std::shared_ptr<DailySalesSummaryController>(const QString &shopId)> controllerFor;
        std::shared_ptr<const Clock> clock;
        std::function<FileExportService *()> files;
    };

    DailySalesSummaryScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent = nullptr);
    DailySalesSummaryScreen(Services services, QWidget *parent = nullptr);

    enum class Body { shopLoading, shopFailed, noShop, loading, error, noSummary, report };
    Body body() const { return m_body; }
    DailySalesSummaryController *controller() const { return m_controller.get(); }

    // A tile of money by Arabic label: the buckets merged under it.
    struct PaymentTile {
        QString label;
        double amount = 0;
        int count = 0;
    };
    // The buckets merged by label, highest amount first, ties in the order their labels first came.
    static QList<PaymentTile> _buildPaymentMethodTiles(const QList<PaymentMethodSummary> &buckets);
    static QString _localizePaymentMethod(const QString &key);
    static QString _paymentIcon(const QString &label);
    static QColor _paymentColor(const QString &label);

    // The money format of this screen and its export: whole dinars, "," groups, " د.ع".
    static QString currencyFormatIqd(double amount);

    // Opens the day picker.
    void _selectDate();
    // What a picked day does: another day than the one shown is fetched.
    void selectDate(QDate date);
    // The error view's retry: the day that failed again.
    void retry();
    bool exportReport();
    QList<QVariantList> exportRows() const;
    QString exportFileName() const;

    // For the tests and the screenshots.
    QToolButton *calendarButton() const { return m_calendar; }
    QToolButton *exportButton() const { return m_export; }
    QList<CompactMetricCard *> metricCards() const;
    QWidget *tilesBox() const { return m_tiles; }
    QWidget *installmentRow() const { return m_installmentRow; }
    QWidget *dataNotice() const { return m_notice; }
    QPointer<QDialog> datePicker() const { return m_picker; }
    int progressDialogsShown() const { return m_progressShown; }

private:
    void build();
    void redraw();
    void bindController();
    void fillReport(const DailySalesSummary &summary);

    Services m_services;
    std::shared_ptr<DailySalesSummaryController> m_controller;
    QString m_controllerShop;
    Body m_body = Body::shopLoading;
    int m_progressShown = 0;

    QToolButton *m_calendar = nullptr;
    QToolButton *m_export = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_shopLoading = nullptr;
    QWidget *m_shopFailed = nullptr;
    QWidget *m_noShop = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_noSummary = nullptr;
    QWidget *m_reportPage = nullptr;
    QVBoxLayout *m_reportColumn = nullptr;
    QWidget *m_tiles = nullptr;
    QWidget *m_installmentRow = nullptr;
    QWidget *m_notice = nullptr;
    QPointer<QDialog> m_picker;
};

} // namespace norvale
