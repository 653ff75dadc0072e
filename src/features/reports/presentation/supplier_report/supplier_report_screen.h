#pragma once

#include "core/base/clock.h"
#include "features/reports/application/supplier_report_controller.h"
#include "features/reports/domain/report_date_range.h"

#include <QCoroTask>
#include <QDate>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTableWidget;

namespace norvale {

class CurrentShopSource;
class FileExportService;
class KitDialog;
class ProviderContainer;
class ReportQuickRangeChips;
class ReportTitleBar;
class SupplierDetailsDialog;

// The supplier report of the current shop: the quick periods and the period's banner, the search
// and the sort, three summary cards over the rows that pass the search, and the table, with a
// details dialog per supplier and the spreadsheet of every supplier.
//
// A search that matches nothing shows the empty state in place of the table only: the chips, the
// banner, the search field with its text and the cards stay, so the search can be cleared.
class SupplierReportScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تقرير الموردين");
    static inline const QString kNoShop = QStringLiteral("ما انتحمّلت بيانات المحل");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kLoadError = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kExportNotDone = QStringLiteral("ما اشتغل — تصدير التقرير");

    struct Services {
        CurrentShopSource *shop = nullptr;
        std::function<QString(const QString &shopId)> shopName;
        std::function<std::shared_ptr<SupplierReportController>(const QString &shopId)> controller;
        // The brand name of a product of the shop; none without one.
        std::function<QCoro::Task<std::optional<QString>>(QString shopId, QString productId)> brandName;
        std::function<FileExportService *()> files;
        std::shared_ptr<const Clock> clock;
        // The date-range dialog: the picked first and last day, none when cancelled.
        std::function<std::optional<std::pair<QDate, QDate>>(QWidget *parent, QDate first, QDate last, QDate start,
                                                             QDate end)>
            pickRange;
    };

    SupplierReportScreen(Services services, QWidget *parent = nullptr);
    // Over the application's providers.
    SupplierReportScreen(ProviderContainer &container, QWidget *parent = nullptr);
    static Services servicesOf(ProviderContainer &container);
    ~SupplierReportScreen() override;

    enum class Content { shopLoading, shopFailed, noShop, loading, error, report };
    Content content() const { return m_content; }
    // The controller of the shop on show, null without one.
    SupplierReportController *controller() const { return m_controller.get(); }

    // A quick range, as its chip does.
    void chooseRange(const ReportDateRange &range);
    // A range from the picker, first to last day.
    void pickRange(QDate first, QDate last);
    void openPicker();
    // Runs the export; answers whether a file was saved.
    bool exportReport();
    bool isExporting() const { return m_exporting; }
    // The maps handed to the spreadsheet: every supplier of the report, unfiltered.
    QList<QVariantMap> exportMaps() const;
    // Opens the details of a row of the table.
    SupplierDetailsDialog *openDetails(int row);

    ReportTitleBar *titleBar() const { return m_bar; }
    QPushButton *rangeButton() const { return m_rangeButton; }
    QPushButton *exportButton() const { return m_exportButton; }
    ReportQuickRangeChips *chips() const { return m_chips; }
    QLabel *banner() const { return m_banner; }
    // The banner's text as read, without the marks that keep its dates left to right.
    QString bannerShown() const;
    QLineEdit *searchField() const { return m_search; }
    QComboBox *sortMenu() const { return m_sort; }
    QLabel *purchasesCard() const { return m_purchasesValue; }
    QLabel *countCard() const { return m_countValue; }
    QLabel *outstandingCard() const { return m_outstandingValue; }
    QTableWidget *table() const { return m_table; }
    // Whether the empty state stands in place of the table.
    bool showsEmptyState() const;
    QWidget *errorView() const { return m_errorPage; }
    QPushButton *retryButton() const { return m_retry; }
    QWidget *searchAndCards() const { return m_reportTop; }

    // The period banner: one date for a one-day period.
    static QString bannerText(Timestamp start, Timestamp end);

private:
    void build();
    void followShop();
    void redraw();
    void fillTable(const QList<SupplierReportModel> &rows);
    void showContent(Content content);

    Services m_services;
    std::shared_ptr<SupplierReportController> m_controller;
    QMetaObject::Connection m_controllerConnection;
    Content m_content = Content::shopLoading;
    ReportQuickRange m_preset = ReportQuickRange::thisMonth;
    QDate m_pickerStart;
    QDate m_pickerEnd;
    bool m_exporting = false;
    QList<SupplierReportModel> m_shown;

    ReportTitleBar *m_bar = nullptr;
    QWidget *m_shopSpinner = nullptr;
    QPushButton *m_rangeButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_shopLoadingPage = nullptr;
    QWidget *m_shopFailedPage = nullptr;
    QWidget *m_noShopPage = nullptr;
    QWidget *m_reportPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QPushButton *m_retry = nullptr;
    ReportQuickRangeChips *m_chips = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_reportTop = nullptr;
    QLabel *m_banner = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_sort = nullptr;
    QLabel *m_purchasesValue = nullptr;
    QLabel *m_countValue = nullptr;
    QLabel *m_outstandingValue = nullptr;
    QStackedLayout *m_tableOrEmpty = nullptr;
    QTableWidget *m_table = nullptr;
    QWidget *m_empty = nullptr;
};

} // namespace norvale
