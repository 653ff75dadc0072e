#pragma once

#include "features/inventory/application/bulk_adjust_plan.h"
#include "core/data/list_delta_stream.h"
#include "shared/widgets/kit_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace norvale {

class BaseProducts;
class CurrentEmployeeSource;
class CurrentShopSource;
class ProviderContainer;
class RoleGuard;
class SignedInAccountSource;
class SimpleCurrencySelector;
class SupplierDirectory;

// What the bulk stock adjustment works with.
struct BulkAdjustServices {
    CurrentShopSource *shop = nullptr;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
    std::shared_ptr<BaseProducts> products;
    std::shared_ptr<SupplierDirectory> suppliers;
    // The shop id of the inventory controller; none without a shop.
    std::function<std::optional<QString>()> shopId;
    // The current shop's variants flag, negative-stock switch and primary currency.
    std::function<BulkAdjustPlan::Shop()> shopRules;
    std::function<bool()> expiryTracking;
    // Dinars per dollar in force; none without a value.
    std::function<std::optional<double>()> exchangeRate;
    // The shop's suppliers: the local ones first, again after each cloud change.
    std::function<std::shared_ptr<ListDeltaStream<Supplier>>(QString shopId)> streamSuppliers;
    // The one call of a run.
    std::function<QCoro::Task<BulkAdjustBatchOutcome>(QList<BulkInventoryAdjustment>, QList<SupplierAdjustment>)> execute;
    // The variant dialog for a product; none when it is dismissed.
    std::function<QCoro::Task<std::optional<ProductVariant>>(Product product, QString shopId, bool onlyInStock,
                                                             QWidget *parent)>
        pickVariant;

    static BulkAdjustServices from(ProviderContainer &container);
};

// Where a supplier's delivery (or a count's corrections) is entered as many rows at once and
// recorded in one batch. It holds a plan and shows it as a grid; nothing is stored before "تنفيذ".
class InventoryBulkAdjustScreenV3 : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تعديل المخزون الجماعي");
    static inline const QString kLoadFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static constexpr int kMinWidth = 1200;
    static constexpr int kVariantsWidth = 1350;
    static constexpr int kExpiryExtra = 160;

    enum Column { product, variant, stock, quantity, type, cost, expiry, supplier, paid, reason, notes, remove, columnCount };

    explicit InventoryBulkAdjustScreenV3(BulkAdjustServices services, QWidget *parent = nullptr);
    ~InventoryBulkAdjustScreenV3() override;

    // The screen behind its own role guard: owners and managers, whoever pushes it.
    static RoleGuard *guarded(BulkAdjustServices services, QWidget *parent = nullptr);

    BulkAdjustPlan &plan() { return m_plan; }
    const BulkAdjustPlan &plan() const { return m_plan; }
    bool isExecuting() const { return m_isExecuting; }
    QTableWidget *table() const { return m_table; }
    QWidget *gridHost() const { return m_gridHost; }
    QPushButton *previewButton() const { return m_previewButton; }
    QPushButton *executeButton() const { return m_executeButton; }
    SimpleCurrencySelector *currencySelector() const { return m_currency; }
    KitDialog *previewDialog() const { return m_previewDialog; }
    // The grid's cell widget of a row and column (null when the column is hidden).
    QWidget *cell(int row, Column column) const;
    int minimumGridWidth() const;
    bool variantsShown() const;
    bool _expiryTrackingEnabled() const;

    void _loadData();
    void _addEmptyRow();
    void _removeRow(int index);
    void _showPreview();
    void _showPreviewDialog();
    QCoro::Task<void> _execute();
    void setCurrency(const QString &code);
    // Rebuilds the grid from the plan: every table row shows its own row's values.
    void _buildDataTable();

Q_SIGNALS:
    void executionFinished();
    // A fully recorded batch: the screen leaves.
    void done();

private:
    QWidget *_buildActionButtons();
    QWidget *buildProductCell(int index);
    QWidget *buildVariantCell(int index);
    QWidget *buildQuantityCell(int index);
    QWidget *buildExpiryCell(int index);
    QWidget *buildSupplierCell(int index);
    void refreshExecuteButton();
    double rate() const;
    void leave();
    QCoro::Task<void> chooseVariant(int index);

    BulkAdjustServices m_services;
    BulkAdjustPlan m_plan;
    bool m_isExecuting = false;
    QTableWidget *m_table = nullptr;
    QWidget *m_gridHost = nullptr;
    QPushButton *m_previewButton = nullptr;
    QPushButton *m_executeButton = nullptr;
    SimpleCurrencySelector *m_currency = nullptr;
    QPointer<KitDialog> m_previewDialog;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<ListDeltaStream<Supplier>> m_suppliersStream;
    DeltaSubscription _suppliersSubscription;
};

} // namespace norvale
