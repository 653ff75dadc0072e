#pragma once

#include "core/providers/provider_container.h"
#include "features/products/application/catalogue_access.h"
#include "features/products/application/pending_product_edit.h"
#include "features/products/application/product_list_columns.h"
#include "features/products/application/product_list_rules.h"
#include "features/products/application/product_list_state.h"
#include "features/products/application/variant_aggregation_service.h"
#include "features/purchase_orders/domain/purchase_order_item.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class QToolButton;

namespace norvale {

class BaseProducts;
class CloudFileStore;
class ColumnSettingsDialog;
class Clock;
class EditableProductCards;
class FormBottomSheet;
class LocalImageService;
class NetworkImageCache;
class PaginationBar;
class ProductAggregates;
class ProductCardsView;
class ProductController;
class ProductSearchKeys;
class ProductTableView;
class QuickPriceDialog;
class SidePanel;
class TavoFilterBar;
class TavoSearchBox;

// What the product list works with. Pages left empty open the shell's "قريباً" page under
// their title.
struct UnifiedProductsServices {
    CurrentShopSource *shop = nullptr;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
    // The whole catalogue: never the list the till's search narrows.
    BaseProducts *products = nullptr;
    // The catalogue's search keys, when they follow that same list (the search then scans them).
    ProductSearchKeys *searchKeys = nullptr;
    ProductController *controller = nullptr;
    // The stored copy of a product, read at the moment a pending edit is saved.
    std::function<QCoro::Task<std::optional<Product>>(QString shopId, QString productId)> storedProduct;
    // How many variants a product has stored.
    std::function<QCoro::Task<int>(QString productId, QString shopId)> variantCount;
    std::function<QCoro::Task<ProductAggregatedData>(Product product, QString shopId)> aggregate;
    // Pictures; without them the list draws its placeholders.
    LocalImageService *images = nullptr;
    CloudFileStore *fileStore = nullptr;
    NetworkImageCache *networkImages = nullptr;
    Clock *clock = nullptr;

    using Page = std::function<QWidget *(QWidget *parent)>;
    Page brandsPage;
    Page bulkEntryPage;
    Page compositesPage;
    Page expiryReportPage;
    std::function<QWidget *(QList<PurchaseOrderItem> items, QWidget *parent)> purchaseOrderPage;
    std::function<QWidget *(Product product, QWidget *parent)> supplierComparisonPage;
    std::function<QWidget *(Product product, QWidget *parent)> detailPage;
    // The product form: a product to edit (editing true) or to start from, and a first name.
    std::function<QWidget *(std::optional<Product> product, bool editing, QString initialName, QWidget *parent)> formPage;

    // From the application's container; the screens of other features come from the caller.
    static UnifiedProductsServices from(ProviderContainer &container, CloudFileStore *fileStore);
};

// The catalogue's main screen: the whole catalogue searched, filtered and paged, its stock
// figures, and the products as a table or as cards, with the actions on one product.
class UnifiedProductsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إدارة المنتجات");
    static inline const QString kSearchHint = QStringLiteral("بحث سريع عن المنتجات...");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNoShop = QStringLiteral("ما انتحمّلت بيانات المحل — جرب مرة ثانية");
    static constexpr std::chrono::seconds kMessageFor{4};
    static constexpr int kViewSwitchWidth = 700;
    static constexpr int kSidePanelWidth = 800;
    static constexpr int kTableMinWidth = 400;
    static constexpr int kRowCardsWidth = 600;

    UnifiedProductsScreen(UnifiedProductsServices services, QWidget *parent = nullptr);
    ~UnifiedProductsScreen() override;

    // ---- state, as the tests read it ----
    bool _isTableView() const { return m_isTableView; }
    bool _isEditMode() const { return m_isEditMode; }
    const QString &_selectedFilter() const { return m_selectedFilter; }
    int _currentPage() const { return m_currentPage; }
    const QString &_searchQuery() const { return m_searchQuery; }
    const ColumnVisibility &_columnVisibility() const { return m_columnVisibility; }
    const QList<PendingProductEdit> &_editedProducts() const { return m_editedProducts; }
    const CatalogueAccess &access() const { return m_access; }
    // The products of the page shown now.
    const QList<Product> &pageProducts() const { return m_page; }
    qsizetype filteredCount() const { return m_filteredCount; }

    TavoSearchBox *searchBox() const { return m_search; }
    TavoFilterBar *filterBar() const { return m_filters; }
    QWidget *statsBand() const { return m_band; }
    // The pagination bars above and below the products (hidden at 100 or fewer).
    PaginationBar *topPagination() const { return m_topBar; }
    PaginationBar *bottomPagination() const { return m_bottomBar; }
    ProductTableView *tableView() const { return m_table; }
    ProductCardsView *cardsView() const { return m_cards; }
    EditableProductCards *editableCards() const { return m_editable; }
    QPushButton *floatingButton() const { return m_fab; }
    // The bar's buttons by their tooltips, and the "المزيد" menu (null when the buttons show).
    QToolButton *barButton(const QString &tooltip) const;
    QToolButton *moreButton() const { return m_more; }
    QMenu *moreMenu() const { return m_moreMenu; }
    // The text the content shows instead of the products (the no-match line, an error), if any.
    QString contentMessage() const;
    // The dialog, panel or sheet open over the screen, or null.
    QWidget *openDialog() const { return m_dialog; }
    QWidget *openPanel() const;

    // ---- the operations of the screen's controls, menus and cards ----
    ProductListView _applySmartFilter(const QList<Product> &products) const;
    QList<Product> _applyPagination(const ProductListView &filtered);
    void setSearchText(const QString &text);
    void setFilter(const QString &key);
    void setPage(int page);
    void toggleView();
    void toggleEditMode();
    void _showQuickDetails(const Product &product);
    void _editProduct(const Product &product);
    void _duplicateProduct(const Product &product);
    void _compareSuppliers(const Product &product);
    void _deleteProduct(const Product &product, const QString &shopId);
    void _createPOFromLowStock();
    void _exportToExcel();
    void _quickEditPrice(const Product &product);
    void _showColumnSettings();
    void _saveAllEditedProducts();
    void _applyRoleColumnVisibility();
    void openAddForm(const QString &initialName = QString());
    void openBrands();
    void openBulkEntry();
    void openComposites();
    void openExpiryReport();
    // The pending copy of an edited card, made from the listed product on the first change.
    PendingProductEdit &pendingEdit(const Product &listed);

    // Whether a run of the action is still going (a second start does nothing meanwhile).
    bool isDeleting() const { return m_deleting; }
    bool isExporting() const { return m_exporting; }
    bool isSaving() const { return m_saving; }

Q_SIGNALS:
    // After a save of the pending edits ends, with how many were saved (0 after a failure).
    void editsSaved(int saved);
    void deleteFinished(bool deleted);
    void exportFinished();
    void quickPriceFinished(bool saved);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildPage();
    void rebuildBar();
    void rebuildBand();
    void refresh();
    void refreshAccess();
    void placeFab();
    void openPage(const UnifiedProductsServices::Page &page, const QString &title);
    void openPageWidget(QWidget *page);
    void openModal(QWidget *dialog);
    QString shopId() const;
    bool partNumberSearch() const;
    std::optional<Product> listedProduct(const QString &id) const;
    QWidget *detailWidget(const Product &product, QWidget *parent);
    static QCoro::Task<void> runDelete(QPointer<UnifiedProductsScreen> self, Product product, QString shopId);
    static QCoro::Task<void> confirmedDelete(QPointer<UnifiedProductsScreen> self, Product product);
    static QCoro::Task<void> runExport(QPointer<UnifiedProductsScreen> self);
    static QCoro::Task<void> runSave(QPointer<UnifiedProductsScreen> self);
    static QCoro::Task<void> runQuickPrice(QPointer<UnifiedProductsScreen> self, QPointer<QuickPriceDialog> dialog,
                                           Product product);

    UnifiedProductsServices m_services;
    ProductAggregates *m_aggregates;
    CatalogueAccess m_access;

    bool m_isTableView = true;
    bool m_isEditMode = false;
    QString m_selectedFilter = ProductListRules::kAll;
    int m_currentPage = 1;
    QString m_searchQuery;
    QList<PendingProductEdit> m_editedProducts;
    ColumnVisibility m_columnVisibility = ProductListColumns::initial();
    bool m_firstFrameSeen = false;

    QList<Product> m_page;
    qsizetype m_filteredCount = 0;
    bool m_deleting = false;
    bool m_exporting = false;
    bool m_saving = false;
    bool m_savingPrice = false;
    int m_barLayout = -1;
    // What the last drawing computed over the whole catalogue, kept until the list, the search or
    // the filter changes: a page change or a resize does not walk 300,000 products again.
    quint64 m_listGeneration = 0;
    struct FilterCache {
        quint64 generation = 0;
        QString query;
        QString filter;
        bool partNumbers = false;
        ProductListView view;
    };
    std::optional<FilterCache> m_filterCache;
    QString m_bandKey;

    QStackedLayout *m_shopPages = nullptr;
    QWidget *m_shopLoading = nullptr;
    QLabel *m_shopMessage = nullptr;
    QWidget *m_productsPage = nullptr;
    QWidget *m_barHolder = nullptr;
    QWidget *m_actions = nullptr;
    QToolButton *m_more = nullptr;
    QMenu *m_moreMenu = nullptr;
    TavoSearchBox *m_search = nullptr;
    TavoFilterBar *m_filters = nullptr;
    QWidget *m_band = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_contentLoading = nullptr;
    QLabel *m_contentError = nullptr;
    QWidget *m_emptyCatalogue = nullptr;
    QWidget *m_noMatch = nullptr;
    QLabel *m_noMatchText = nullptr;
    QPushButton *m_noMatchAdd = nullptr;
    QPushButton *m_noMatchClear = nullptr;
    QWidget *m_listPage = nullptr;
    PaginationBar *m_topBar = nullptr;
    PaginationBar *m_bottomBar = nullptr;
    QStackedWidget *m_views = nullptr;
    ProductTableView *m_table = nullptr;
    ProductCardsView *m_cards = nullptr;
    EditableProductCards *m_editable = nullptr;
    QPushButton *m_fab = nullptr;
    QPointer<QWidget> m_dialog;
    QPointer<SidePanel> m_panel;
    QPointer<FormBottomSheet> m_sheet;
};

} // namespace norvale
