#pragma once

#include "core/base/clock.h"
#include "features/reports/application/customer_report_controller.h"
#include "features/reports/domain/report_date_range.h"

#include <QDate>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTableWidget;

namespace norvale {

class CurrentShopSource;
class CustomerDetailsDialog;
class FileExportService;
class ProviderContainer;
class ReportQuickRangeChips;
class ReportTitleBar;

// The customer report of the current shop: the quick periods, the search, the sort and client
// type menus, and the customer table with a details dialog per client and the spreadsheet of the
// rows as filtered and sorted.
class CustomerReportScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("📈 تقرير العملاء");
    static inline const QString kNoShop = QStringLiteral("ما انتحمّلت بيانات المحل");
    static inline const QString kLoadError = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kNothingToExport = QStringLiteral("ما في بيانات للتصدير");
    static inline const QString kExported = QStringLiteral("✅ انتصدّر التقرير");
    static inline const QString kNotSaved = QStringLiteral("ما انحفظ الملف");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kEmptyMessage = QStringLiteral("ما في بيانات زبائن للفترة المحددة");
    // Below this width the search and the menus take a line each.
    static constexpr int kNarrowWidth = 600;

    struct Services {
        CurrentShopSource *shop = nullptr;
        std::function<QString(const QString &shopId)> shopName;
        std::function<std::shared_ptr<CustomerReportController>(const QString &shopId)> controller;
        // Lets go of the screen's hold on a shop's controller (the last holder releases it).
        std::function<void(const QString &shopId, std::shared_ptr<CustomerReportController> &held)> release;
        std::function<FileExportService *()> files;
        std::shared_ptr<const Clock> clock;
        // The date-range dialog: the picked first and last day, none when cancelled.
        std::function<std::optional<std::pair<QDate, QDate>>(QWidget *parent, QDate first, QDate last)> pickRange;
        // Where the notices go (the app's snack bar by default).
        std::function<void(QWidget *over, const QString &text, bool isError)> notify;
    };

    explicit CustomerReportScreen(Services services, QWidget *parent = nullptr);
    explicit CustomerReportScreen(ProviderContainer &container, QWidget *parent = nullptr);
    static Services servicesOf(ProviderContainer &container);
    ~CustomerReportScreen() override;

    enum class Content { shopLoading, shopFailed, noShop, loading, error, empty, table };
    Content content() const { return m_content; }
    CustomerReportController *controller() const { return m_controller.get(); }

    void chooseRange(const ReportDateRange &range);
    // A range from the picker: first day to last day, each at Iraq midnight; the chip stays.
    void pickRange(QDate first, QDate last);
    void openPicker();
    // Runs the export; answers whether a file was saved.
    bool exportReport();
    bool isExporting() const { return m_exporting; }
    // The 13 cells per row handed to the spreadsheet, and their headers.
    QList<QVariantList> exportRows() const;
    static QStringList exportHeaders();
    // The proposed file name (the service appends ".xlsx").
    QString exportFileName() const;
    CustomerDetailsDialog *openDetails(int row);

    ReportTitleBar *titleBar() const { return m_bar; }
    QPushButton *rangeButton() const { return m_rangeButton; }
    QPushButton *exportButton() const { return m_exportButton; }
    ReportQuickRangeChips *chips() const { return m_chips; }
    QLineEdit *searchField() const { return m_search; }
    QComboBox *sortMenu() const { return m_sort; }
    QComboBox *typeMenu() const { return m_type; }
    QTableWidget *table() const { return m_table; }
    QPushButton *retryButton() const { return m_retry; }
    QWidget *emptyView() const { return m_empty; }

    // Two decimals exactly ("NaN" for a value that is not a number).
    static QString twoDecimals(double value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void placeTools();
    void followShop();
    void redraw();
    void fillTable(const QList<CustomerReportModel> &rows);
    void showContent(Content content);
    void notify(const QString &text, bool isError);

    Services m_services;
    std::shared_ptr<CustomerReportController> m_controller;
    QMetaObject::Connection m_controllerConnection;
    Content m_content = Content::shopLoading;
    ReportQuickRange m_preset = ReportQuickRange::thisMonth;
    bool m_exporting = false;

    ReportTitleBar *m_bar = nullptr;
    QPushButton *m_rangeButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_shopLoadingPage = nullptr;
    QWidget *m_shopFailedPage = nullptr;
    QWidget *m_noShopPage = nullptr;
    QWidget *m_reportPage = nullptr;
    ReportQuickRangeChips *m_chips = nullptr;
    QBoxLayout *m_tools = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_sort = nullptr;
    QComboBox *m_type = nullptr;
    QStackedLayout *m_body = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_error = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_empty = nullptr;
    QTableWidget *m_table = nullptr;
};

} // namespace norvale
