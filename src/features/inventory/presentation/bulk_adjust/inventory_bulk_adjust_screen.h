#pragma once

#include "features/inventory/application/bulk_adjust_plan.h"
#include "features/inventory/application/bulk_adjust_workbook.h"
#include "features/inventory/presentation/widgets/mobile_inventory_adjust_card.h"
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
class QScrollArea;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;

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
    // A product's variants in the shop, for the narrow window's cards.
    std::function<QCoro::Task<QList<ProductVariant>>(QString productId, QString shopId)> loadVariants;
    // The save dialog with its title and proposed name; whether the bytes were written.
    std::function<bool(const QByteArray &bytes, const QString &title, const QString &fileName)> saveFile;
    // The open dialog for one workbook; none when it is dismissed.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)> pickWorkbook;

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
    // Below this window width the rows show as cards.
    static constexpr int kNarrowWidth = 600;
    // Cards are made this many at a time as the list scrolls.
    static constexpr int kCardBatch = 8;
    static inline const QString kNoRows = QStringLiteral("ما في تعديلات");
    static inline const QString kNoRowsHint = QStringLiteral("اضغط \"إضافة تعديل\" للبدء");
    static inline const QString kTemplateNotSaved = QStringLiteral("⚠️ ما انحفظ القالب");
    static inline const QString kReportCopied = QStringLiteral("📋 انتنسخ تقرير الأخطاء");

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
    // Whether the rows show as cards (the window is narrower than kNarrowWidth).
    bool isNarrow() const { return m_narrow; }
    QStackedWidget *pages() const { return m_pages; }
    QWidget *cardsView() const { return m_cardsView; }
    QScrollArea *cardsScroll() const { return m_cardsScroll; }
    QWidget *cardsEmpty() const { return m_cardsEmpty; }
    QLabel *narrowCount() const { return m_narrowCount; }
    QPushButton *narrowAdd() const { return m_narrowAdd; }
    // The cards made so far, in row order.
    QList<MobileInventoryAdjustCard *> cards() const { return m_cards; }
    KitDialog *importReport() const { return m_importReport; }

    void _loadData();
    void _addEmptyRow();
    void _removeRow(int index);
    void _showPreview();
    void _showPreviewDialog();
    QCoro::Task<void> _execute();
    void setCurrency(const QString &code);
    // Rebuilds the grid from the plan: every table row shows its own row's values.
    void _buildDataTable();
    // Shows the plan's rows in whichever view is on show.
    void refreshRows();

    QWidget *_buildMobileCardView();
    // Loads the variants of `productId` into the row with `rowKey`; a list that arrives after
    // the row took another product (or left) is dropped.
    QCoro::Task<void> _loadVariantsForRow(std::uint64_t rowKey, QString productId);

    // The template through the save dialog, with its message.
    void _exportTemplate();
    // Asks for a workbook and imports it.
    QCoro::Task<void> _importExcel();
    // Reads the workbook's bytes into rows appended to the plan, with the message and the report.
    QCoro::Task<void> _processExcelImport(QByteArray bytes);
    QCoro::Task<void> _showImportErrorsDialog(QStringList messages, int importedCount);

Q_SIGNALS:
    void executionFinished();
    // A fully recorded batch: the screen leaves.
    void done();
    void importFinished();
    void variantsLoaded(std::uint64_t rowKey);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *_buildActionButtons();
    void refreshLayout();
    // Makes the cards again when their rows changed places; otherwise hands each its values.
    void syncCards(bool texts);
    void buildMoreCards();
    MobileInventoryAdjustCard *makeCard(int index);
    MobileInventoryAdjustCard::Inputs cardInputs(int index) const;
    void refreshCard(int index, bool texts);
    void refreshNarrowCount();
    // The row of the card with this key, -1 when it is gone.
    int rowOf(std::uint64_t key) const { return m_plan.indexOfKey(key); }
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
    QPointer<KitDialog> m_importReport;
    bool m_narrow = false;
    bool m_importing = false;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_gridPage = nullptr;
    QWidget *m_cardsView = nullptr;
    QScrollArea *m_cardsScroll = nullptr;
    QWidget *m_cardsEmpty = nullptr;
    QWidget *m_cardsHolder = nullptr;
    QVBoxLayout *m_cardsColumn = nullptr;
    QLabel *m_narrowCount = nullptr;
    QPushButton *m_narrowAdd = nullptr;
    QList<MobileInventoryAdjustCard *> m_cards;
    QList<std::uint64_t> m_cardKeys;
    int m_cardsWanted = kCardBatch;
    AdjustProductListModel *m_productModel = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<ListDeltaStream<Supplier>> m_suppliersStream;
    DeltaSubscription _suppliersSubscription;
};

} // namespace norvale
