#pragma once

#include "core/base/clock.h"
#include "features/inventory/application/stock_overview_rules.h"
#include "features/inventory/presentation/inventory_screens_services.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class BarcodeMultiSelectDialog;
class DamageSpoilageForm;
class ProductAggregates;
class ProductStockAdjustmentDialog;
class ProductStockCardDelegate;
class ProductStockCardModel;
class RoleGuard;

// Where the owner or a manager sees the shop's stock as a whole, over the whole catalogue: the
// overview's figures and alerts, the products' stock cards searched and filtered, the spreadsheet
// export and the barcode choice; the stock dialog, the damage form and the movement report open
// from here. It changes no stock itself.
class InventoryManagementScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إدارة المخزون");
    static inline const QString kLoading = QStringLiteral("جاري تحميل بيانات المخزون...");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNoBarcodes = QStringLiteral("لا توجد منتجات تحتوي على باركود");
    static constexpr std::chrono::milliseconds kSearchDebounce{300};

    InventoryManagementScreen(InventoryScreensServices services, QWidget *parent = nullptr);
    ~InventoryManagementScreen() override;

    // The screen behind the role guard: owners and managers only.
    static RoleGuard *guarded(InventoryScreensServices services, QWidget *parent = nullptr);

    enum class Frame { loading, failed, noShop, tabs };
    Frame frame() const { return m_frame; }
    int currentTab() const;
    void setCurrentTab(int tab);
    bool isSearchVisible() const { return m_searchVisible; }
    void setSearchVisible(bool visible);
    QLineEdit *searchField() const { return m_search; }
    StockOverviewRules::Chip stockFilter() const { return m_chip; }
    void setStockFilter(StockOverviewRules::Chip chip);
    bool isExporting() const { return m_exporting; }

    // What the overview shows: the four figures' texts and the alert cards (null when absent).
    QStringList metricTexts() const;
    QWidget *outAlert() const { return m_outAlert; }
    QWidget *lowAlert() const { return m_lowAlert; }
    QPushButton *movementsButton() const { return m_movements; }
    // The products tab: the chips, the list or its empty view's title.
    QPushButton *chip(StockOverviewRules::Chip chip) const;
    QListView *cardList() const { return m_cards; }
    ProductStockCardModel *cardModel() const { return m_model; }
    QString emptyTitle() const;
    QToolButton *barButton(const QString &tooltip) const;
    QPushButton *damageButton() const { return m_fab; }
    QWidget *openDialog() const { return m_dialog; }

    QList<Product> _getFilteredProducts() const;
    void _showBarcodeMultiSelectDialog();
    void _exportToExcel();
    void _showDamageSpoilageForm();
    void openStockDialog(const Product &product);
    void openMovements();
    void openBulk();
    // After a stock change made from here: the product's variant figures are read again.
    void onStockChanged(const QString &productId);

Q_SIGNALS:
    void exportFinished(bool saved);
    // The products tab was rebuilt (after the debounce of a search, a chip, a new list).
    void productsRebuilt();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_buildModernAppBar();
    QWidget *_buildOverviewTab();
    QWidget *_buildProductsTab();
    QWidget *_buildDamageSpoilageFAB();
    void _buildInventoryMetrics(QVBoxLayout *into, const StockOverviewRules::Metrics &metrics);
    void _buildStockAlerts(QVBoxLayout *into, const StockOverviewRules::Metrics &metrics);
    void _buildMovementViewPrompt(QVBoxLayout *into);
    void _buildStockFilterChips(const StockOverviewRules::ChipCounts &counts);
    void refresh();
    void rebuildOverview();
    void rebuildProducts();
    void showAlertList(const QString &keyword);
    void pushPage(QWidget *page);
    void placeFab();
    QList<Product> catalogue() const;
    QString shopId() const;
    QString currency() const;
    void runExport();

    InventoryScreensServices m_services;
    Clock &m_clock;
    Frame m_frame = Frame::loading;
    bool m_searchVisible = false;
    StockOverviewRules::Chip m_chip = StockOverviewRules::Chip::all;
    bool m_exporting = false;
    TimerHandle m_debounce;
    StockOverviewRules::SearchIndex m_searchIndex;
    QList<Product> m_searchIndexFor;

    QStackedLayout *m_frames = nullptr;
    QLabel *m_frameMessage = nullptr;
    QWidget *m_frameNoShop = nullptr;
    QWidget *m_searchRow = nullptr;
    QLineEdit *m_search = nullptr;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QScrollArea *m_overviewScroll = nullptr;
    QWidget *m_overviewBody = nullptr;
    QList<QLabel *> m_metricValues;
    QWidget *m_outAlert = nullptr;
    QWidget *m_lowAlert = nullptr;
    QPushButton *m_movements = nullptr;
    QWidget *m_chipRow = nullptr;
    QPushButton *m_chips[3] = {nullptr, nullptr, nullptr};
    QStackedLayout *m_productsStack = nullptr;
    QWidget *m_emptyHolder = nullptr;
    QString m_emptyTitle;
    QListView *m_cards = nullptr;
    ProductAggregates *m_aggregates = nullptr;
    ProductStockCardModel *m_model = nullptr;
    ProductStockCardDelegate *m_delegate = nullptr;
    QWidget *m_actions = nullptr;
    QToolButton *m_exportButton = nullptr;
    QPushButton *m_fab = nullptr;
    QPointer<QWidget> m_dialog;
};

} // namespace norvale
