#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/brands/domain/brand.h"
#include "features/inventory/domain/inventory_movement.h"
#include "features/products/domain/product.h"
#include "features/reports/domain/report_date_range.h"
#include "features/reports/domain/stock_movement_report_model.h"
#include "shared/widgets/date_range_picker_dialog.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace norvale {

class ReportQuickRangeChips;
class StockMovementController;

// One movement as a row: the type's icon and colour, the product (when shown), the type, the Iraq
// time, the category and notes; at its end the signed change, the unit and before → after.
class MovementListItem {
public:
    MovementListItem(StockMovementEntry entry, bool showProduct);
    const StockMovementEntry &entry() const { return m_entry; }
    bool showProduct() const { return m_showProduct; }
    // The row's lines, top to bottom, and its end column.
    QStringList lines() const;
    QStringList endLines() const;
    QString changeText() const;
    QIcon icon() const;
    static QColor typeColour(InventoryMovementType type);
    static QString typeIcon(InventoryMovementType type);
    // "dd/MM/yyyy  HH:mm" on Iraq's clock.
    static QString timeText(const Timestamp &instant);

private:
    StockMovementEntry m_entry;
    bool m_showProduct;
};

// The shop's stock movements of a period of Iraq days: the quick chips ("هذا الشهر" at first), the
// period, a search, the four figures and three pages (all movements, by product, by type), with
// the CSV and spreadsheet exports.
class StockMovementScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("📈 تقرير حركة المخزون");
    static inline const QString kNoShop = QStringLiteral("no-shop-id");
    static inline const QString kLoadError = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kNoReport = QStringLiteral("ما في حركات مخزون في هذه الفترة");
    static inline const QString kNoMovementMatch = QStringLiteral("ما في حركات مخزون مطابقة للبحث");
    static inline const QString kNoProductMatch = QStringLiteral("ما في منتجات مطابقة للبحث");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");

    struct Services {
        // Read once at opening; none: "no-shop-id".
        std::optional<QString> shopId;
        std::function<std::shared_ptr<StockMovementController>(const QString &shopId)> controller;
        std::function<QCoro::Task<std::optional<Product>>(QString shopId, QString productId)> product;
        std::function<QCoro::Task<std::optional<Brand>>(QString shopId, QString brandId)> brand;
        std::shared_ptr<const Clock> clock;
    };

    // Over the container's current shop, movement controllers, products and brands.
    explicit StockMovementScreen(ProviderContainer &container, QWidget *parent = nullptr);
    explicit StockMovementScreen(Services services, QWidget *parent = nullptr);
    ~StockMovementScreen() override;

    void _fetchData();
    void _selectDateRange();
    void _exportReportExcel();
    void _exportReport();
    QCoro::Task<std::optional<QString>> _getProductBrandName(QString productId);
    // A picked range of whole Iraq days; the marked chip stays.
    void pickDays(QDate first, QDate last);

    enum class Content { loading, failed, empty, lists };
    Content content() const { return m_content; }
    const QString &shopId() const { return m_shopId; }
    QDateTime periodStart() const { return m_start; }
    QDateTime periodEnd() const { return m_end; }
    QDate firstDay() const;
    int totalIn() const;
    int totalOut() const;
    StockMovementController *controller() const { return m_controller.get(); }
    ReportQuickRangeChips *chips() const { return m_chips; }
    QLabel *periodLabel() const { return m_period; }
    QLineEdit *searchField() const { return m_search; }
    QWidget *statisticsCard() const { return m_stats; }
    QStringList statisticsValues() const;
    QTabBar *tabBar() const { return m_tabBar; }
    QListWidget *byMovement() const { return m_byMovement; }
    QTreeWidget *byProduct() const { return m_byProduct; }
    QTreeWidget *byType() const { return m_byType; }
    QLabel *movementNoMatch() const { return m_movementNoMatch; }
    QLabel *productNoMatch() const { return m_productNoMatch; }
    QToolButton *dateButton() const { return m_dateButton; }
    QToolButton *exportButton() const { return m_exportButton; }
    QMenu *exportMenu() const { return m_exportMenu; }
    QToolButton *backButton() const { return m_back; }
    DateRangePickerDialog *picker() const { return m_picker; }
    QWidget *currentContent() const;

    static QString typeLabel(InventoryMovementType type);

Q_SIGNALS:
    void loaded();
    void backRequested();

private:
    void setRange(const ReportDateRange &range);
    void updateFilter();
    void redraw();
    void fillPages();
    bool matches(const StockMovementEntry &e) const;

    Services m_services;
    QString m_shopId;
    std::shared_ptr<StockMovementController> m_controller;
    QDateTime m_start;
    QDateTime m_end;
    Content m_content = Content::empty;
    quint64 m_pageGeneration = 0;
    QHash<QString, QTreeWidgetItem *> m_productItems;

    QToolButton *m_back = nullptr;
    QToolButton *m_dateButton = nullptr;
    QToolButton *m_exportButton = nullptr;
    QMenu *m_exportMenu = nullptr;
    QTabBar *m_tabBar = nullptr;
    ReportQuickRangeChips *m_chips = nullptr;
    QLabel *m_period = nullptr;
    QLineEdit *m_search = nullptr;
    QWidget *m_stats = nullptr;
    QList<QLabel *> m_statValues;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_noReportPage = nullptr;
    QStackedWidget *m_pages = nullptr;
    QListWidget *m_byMovement = nullptr;
    QLabel *m_movementNoMatch = nullptr;
    QTreeWidget *m_byProduct = nullptr;
    QLabel *m_productNoMatch = nullptr;
    QTreeWidget *m_byType = nullptr;
    QPointer<DateRangePickerDialog> m_picker;
};

} // namespace norvale
