/*
 * Declares a widget that presents one shop's stock valuation and switches between eight body
 * states, from a loading shop to a tabbed report. What it needs comes in through Services, a
 * bundle of a shop source, a clock and functions that yield a controller, a product or a brand for
 * given ids, so the screen can run over any implementation of them. The container constructor is
 * the convenience route, and the Services one takes the pieces directly. Reads of products, brands
 * and brand names are coroutines with optional results. The accessors hand out the inner widgets,
 * which stay null until they have been created.
 */
#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/brands/domain/brand.h"
#include "features/products/domain/product.h"
#include "features/reports/presentation/inventory_valuation/inventory_valuation_views.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/kit_dialog.h"

#include <QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// The header uses these classes through pointers alone, so forward declarations are enough. A
// source file that calls into one of them has to include its full header.
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace norvale {

// A shared_ptr may name an incomplete type, because its deleter is fixed where the object is
// created. That lets the controller stay a forward declaration here, even as the return type of a
// function in Services.
class CurrentShopSource;
class InventoryValuationController;
class ValuationCategoriesPage;

// The stock at cost for the current shop: the summary with its warnings and top lists, the
// product entries with their layers (searchable), and the category totals; it regenerates on
// demand and exports the table as a spreadsheet or as CSV.
class InventoryValuationScreen : public QWidget {
    Q_OBJECT
public:
    // Inline static members can be defined in the header without a duplicate symbol for each file
    // that includes it. QStringLiteral lays the text out at compile time, so these strings need no
    // heap allocation.
    static inline const QString kTitle = QStringLiteral("تقييم المخزون");
    static inline const QString kLoadError = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kNoShop = QStringLiteral("ما انتحمّلت بيانات المحل");
    static inline const QString kNotYet = QStringLiteral("لم يتم إنشاء التقرير بعد.");
    static inline const QString kEmptyTitle = QStringLiteral("ما في منتجات بمخزون موجود");
    static inline const QString kExcelDone = QStringLiteral("✅ انتصدّر تقرير تقييم المخزون");
    static inline const QString kExcelFailed = QStringLiteral("فشل تصدير تقرير تقييم المخزون");
    static inline const QString kCsvDone = QStringLiteral("✅ انتصدّر التقرير");
    static inline const QString kExportError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    struct Services {
        // A plain pointer that owns nothing: copying Services copies the address, and whoever
        // supplies the source must keep it alive for as long as it is used.
        CurrentShopSource *shop = nullptr;
        // The shop's controller, held while the screen lives.
        std::function<std::shared_ptr<InventoryValuationController>(const QString &shopId)> controller;
        // The ids are passed by value so that the coroutine keeps its own copies while suspended.
        // A reference could dangle once the caller's strings are gone.
        std::function<QCoro::Task<std::optional<Product>>(QString shopId, QString productId)> product;
        std::function<QCoro::Task<std::optional<Brand>>(QString shopId, QString brandId)> brand;
        std::shared_ptr<const Clock> clock;
    };

    // Over the container's current shop, valuation controllers, products and brands.
    explicit InventoryValuationScreen(ProviderContainer &container, QWidget *parent = nullptr);
    explicit InventoryValuationScreen(Services services, QWidget *parent = nullptr);

    // The states follow the order in which the data becomes available: first the shop, then its
    // report, then whether that report has anything in it.
    enum class Body { shopLoading, shopError, noShop, reportLoading, reportError, noReport, emptyReport, tabs };
    Body body() const { return m_body; }

    void _refreshReport(const QString &shopId);
    void _selectDateRange(const QString &shopId);
    void _exportReportExcel(const QString &shopId);
    void _exportReport(const QString &shopId);
    // Has the same shape as BrandNameLookup, a product id in and an optional name out, so a small
    // lambda is enough to hand it to the row widgets as their lookup.
    QCoro::Task<std::optional<QString>> _getProductBrandName(QString productId);

    // For the tests and the screenshots.
    QToolButton *searchToggle() const { return m_searchToggle; }
    QLineEdit *searchField() const { return m_search; }
    QLabel *titleLabel() const { return m_title; }
    QToolButton *dateButton() const { return m_dateButton; }
    QToolButton *exportButton() const { return m_exportButton; }
    QMenu *exportMenu() const { return m_exportMenu; }
    QTabBar *tabBar() const { return m_tabBar; }
    QWidget *currentBodyWidget() const;
    QWidget *retryButton() const;
    QPushButton *actionButton() const { return m_actionButton; }
    QLabel *generatedChip() const { return m_generated; }
    QWidget *zeroCostBox() const { return m_zeroCostBox; }
    QLabel *zeroCostLine() const { return m_zeroCostLine; }
    QWidget *reconciliationBox() const { return m_reconciliationBox; }
    QLabel *reconciliationLine() const { return m_reconciliationLine; }
    QToolButton *reconciliationInfo() const { return m_reconciliationInfo; }
    QList<CompactMetricCard *> metricCards() const { return m_metrics; }
    ValuationTopList *topValueList() const { return m_topValue; }
    ValuationTopList *lowStockList() const { return m_lowStock; }
    ValuationProductsPage *productsPage() const { return m_products; }
    ValuationCategoriesPage *categoriesPage() const { return m_categories; }
    // Null when no picker has been opened or once it has been destroyed, so check the result
    // before using it.
    DateRangePickerDialog *picker() const { return m_picker; }
    KitDialog *reconciliationDialog() const { return m_reconciliationDialog; }
    QDate rangeStart() const { return m_rangeStart; }
    QDate rangeEnd() const { return m_rangeEnd; }
    void openReconciliationDetails();

private:
    void buildHeader(QVBoxLayout *column);
    QWidget *buildSummary(QWidget *parent);
    void followShop();
    void redraw();
    void fillReport();
    void applySearch();
    void setSearching(bool searching);
    std::optional<QString> shopId() const;
    void setBody(Body body, QWidget *page);

    Services m_services;
    std::shared_ptr<InventoryValuationController> m_controller;
    bool m_searching = false;
    // A default QDate is null, so both ends of the range are invalid until something assigns them.
    QDate m_rangeStart;
    QDate m_rangeEnd;
    // Holds a bare address for identity comparison: it can't be dereferenced as a report, and it
    // keeps no report alive.
    const void *m_shownReport = nullptr;
    // Starts as shopLoading, so body() has a defined answer before the first call to setBody().
    Body m_body = Body::shopLoading;

    QLabel *m_title = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_searchToggle = nullptr;
    QToolButton *m_dateButton = nullptr;
    QToolButton *m_exportButton = nullptr;
    QMenu *m_exportMenu = nullptr;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_shopErrorPage = nullptr;
    QWidget *m_reportErrorPage = nullptr;
    QLabel *m_noShop = nullptr;
    QWidget *m_noReportPage = nullptr;
    QWidget *m_emptyPage = nullptr;
    QPushButton *m_actionButton = nullptr;
    QPushButton *m_generateButton = nullptr;
    QPushButton *m_refreshButton = nullptr;
    QStackedWidget *m_tabPages = nullptr;
    QLabel *m_generated = nullptr;
    QWidget *m_zeroCostBox = nullptr;
    QLabel *m_zeroCostLine = nullptr;
    QWidget *m_reconciliationBox = nullptr;
    QLabel *m_reconciliationLine = nullptr;
    QToolButton *m_reconciliationInfo = nullptr;
    QVBoxLayout *m_metricsHost = nullptr;
    QList<CompactMetricCard *> m_metrics;
    QVBoxLayout *m_topValueHost = nullptr;
    QVBoxLayout *m_lowStockHost = nullptr;
    ValuationTopList *m_topValue = nullptr;
    ValuationTopList *m_lowStock = nullptr;
    ValuationProductsPage *m_products = nullptr;
    ValuationCategoriesPage *m_categories = nullptr;
    // A QPointer turns null by itself when its dialog is destroyed, whoever deletes it, so no
    // dangling pointer is left behind here.
    QPointer<DateRangePickerDialog> m_picker;
    QPointer<KitDialog> m_reconciliationDialog;
};

} // namespace norvale
