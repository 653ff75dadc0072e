#pragma once

#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/brands/domain/brand.h"
#include "features/clients/domain/client.h"
#include "features/reports/domain/advanced_sales_report_state.h"
#include "features/reports/presentation/advanced_sales_report/product_brand_names.h"
#include "features/reports/presentation/advanced_sales_report/sales_table_delegates.h"
#include "features/sales/domain/sale.h"
#include "features/shop_setup/domain/shop.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace norvale {

class AdvancedSalesReportController;
class SalesTableModel;

// The advanced sales report's table tab: the search, the sort and the quick payment filter, one
// page of the filtered sales in twelve columns, and the pager. Sorting, filtering and paging are
// the controller's; the table shows its page and calls its setters. From a row the sale's receipt
// is printed, or the sales management screen opened.
class SalesDataTable : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تفاصيل المبيعات");
    static inline const QString kSearchHint = QStringLiteral("البحث بالفاتورة، العميل، أو المنتج");
    static inline const QString kNoMatch = QStringLiteral("ما في مبيعات تطابق الفلاتر الحالية");
    static inline const QString kPrintFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static constexpr int kSearchWidth = 250;

    struct Services {
        // A brand by id, from the device first.
        ProductBrandNames::BrandLookup getBrand;
        // The device's copy of a client (shop id, client id), or none.
        std::function<std::optional<Client>(QString shopId, QString clientId)> getClient;
        // Prints the sale's receipt; completes when the print is done or refused.
        std::function<QCoro::Task<bool>(QPointer<QWidget> context, Sale sale, std::optional<Client> client)> printReceipt;
        // The sales management screen as a new page; none: the open button is not shown.
        std::function<QWidget *()> salesManagementPage;
    };

    enum class PagerButton { first, previous, next, last };

    // The container's brand, client and receipt services, and the sales management screen.
    static Services applicationServices(ProviderContainer &container, const AppAccess &access);

    SalesDataTable(AdvancedSalesReportController &controller, Shop shop, Services services, QWidget *parent = nullptr);
    ~SalesDataTable() override;

    QLineEdit *searchField() const { return m_search; }
    QComboBox *sortSelector() const { return m_sort; }
    QToolButton *directionButton() const { return m_direction; }
    QAbstractButton *chip(PaymentMethodFilter filter) const;
    QTableView *table() const { return m_table; }
    SalesTableModel *model() const { return m_model; }
    SalesActionsDelegate *actionsDelegate() const { return m_actions; }
    QLabel *emptyText() const { return m_empty; }
    QComboBox *pageSizeSelector() const { return m_pageSize; }
    QLabel *pageLabel() const { return m_pageLabel; }
    QToolButton *pagerButton(PagerButton button) const;
    // Whether the search field stands under the title (narrow windows).
    bool searchUnderTitle() const;

    // The row's print action, as its button runs it.
    QCoro::Task<void> printSale(Sale sale);

Q_SIGNALS:
    // A print action has ended, whatever its outcome.
    void receiptFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeading();
    QWidget *buildToolbar();
    QWidget *buildBody();
    QWidget *buildPager();
    void redraw();
    void _buildTableHeader();
    void _buildSalesTable();
    void _buildPagination();
    void applySizes();
    void openSalesManagement();

    QPointer<AdvancedSalesReportController> m_controller;
    Shop m_shop;
    Services m_services;
    ProductBrandNames *m_brands = nullptr;

    QBoxLayout *m_headingLayout = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_sort = nullptr;
    QToolButton *m_direction = nullptr;
    QHash<int, QAbstractButton *> m_chips;
    QStackedWidget *m_body = nullptr;
    QLabel *m_empty = nullptr;
    QTableView *m_table = nullptr;
    SalesTableModel *m_model = nullptr;
    SalesActionsDelegate *m_actions = nullptr;
    QComboBox *m_pageSize = nullptr;
    QLabel *m_pageLabel = nullptr;
    QHash<int, QToolButton *> m_pager;
    QBoxLayout *m_pagerLayout = nullptr;
};

} // namespace norvale
