#pragma once

#include "core/base/timestamp.h"
#include "features/inventory/domain/bulk_adjust_reason_code.h"
#include "features/inventory/domain/bulk_adjust_results.h"
#include "features/inventory/domain/bulk_inventory_adjustment.h"
#include "features/inventory/domain/bulk_supplier_adjustment.h"
#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"
#include "features/suppliers/domain/supplier.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace norvale {

// One editable row of the bulk stock adjustment. Its amounts (`costPrice`, `paidAmount`) are in
// the row's `currency`; `quantity` is the size of the change, its direction is `adjustmentType`.
struct BulkRowData {
    static inline const QString kIncrease = QStringLiteral("زيادة");
    static inline const QString kDecrease = QStringLiteral("نقصان");

    // The row's identity for its whole life in a plan (0 until the plan takes it): an answer that
    // arrives later, such as a variant list, finds its row by key, whatever was removed meanwhile.
    std::uint64_t key = 0;
    std::optional<QString> productId;
    std::optional<QString> productName;
    std::optional<QString> variantId;
    std::optional<QString> supplierId;
    std::optional<QString> supplierName;
    int currentStock = 0;
    int quantity = 0;
    QString adjustmentType = kIncrease;
    std::optional<QString> reason;
    BulkAdjustReasonCode reasonCode = BulkAdjustReasonCode::purchase;
    std::optional<double> costPrice;
    std::optional<double> paidAmount;
    std::optional<QString> notes;
    QString currency = QStringLiteral("IQD");
    std::optional<Product> product;
    std::optional<ProductVariant> variant;
    std::optional<Supplier> supplier;
    std::optional<QString> unit;
    QList<ProductVariant> variants;
    std::optional<Timestamp> expiryDate;

    bool isIncrease() const { return adjustmentType != kDecrease; }
    bool isPurchase() const { return isIncrease() && reasonCode == BulkAdjustReasonCode::purchase; }
    // `supplierId`, else the id of `supplier`; none when missing or empty.
    std::optional<QString> resolvedSupplierId() const;
};

// The rows of the bulk stock adjustment and their rules, without any widget: which rows may go,
// what the preview counts, and the one batch the rows become. The screen holds a plan, edits its
// rows through it and shows it.
class BulkAdjustPlan {
public:
    static constexpr double kDefaultRate = 1500;
    static inline const QString kNeedsVariant = QStringLiteral("اختار المتغير للمنتجات التي لديها متغيرات");
    static inline const QString kNothingToPreview = QStringLiteral("ما في صفوف صالحة للمعاينة");
    static inline const QString kNothingToExecute = QStringLiteral("ما في صفوف صالحة للتنفيذ");
    static inline const QString kNoShop = QStringLiteral("لا يمكن تنفيذ التعديلات بدون متجر");
    static inline const QString kExecutionFailed = QStringLiteral("⚠️ ما اتنفّذت — جرب مرة ثانية");

    // What the shop brings to the rules.
    struct Shop {
        bool variantsEnabled = false;
        bool allowsNegativeStock = false;
        QString primaryCurrency = QStringLiteral("IQD");
    };

    struct SupplierTotals {
        QString supplierId;
        QString name;
        int rows = 0;
        double chargeIqd = 0;
        double paidIqd = 0;
        double chargeUsd = 0;
        double paidUsd = 0;
        bool hasIqd = false;
        bool hasUsd = false;
    };

    struct Preview {
        int validRows = 0;
        int purchaseRows = 0;
        int nonPurchaseRows = 0;
        int withoutCost = 0;
        int withoutSupplier = 0;
        // Decrease rows held back because they ask for more than the stock.
        int overStock = 0;
        double chargeIqd = 0;
        double paidIqd = 0;
        double chargeUsd = 0;
        double paidUsd = 0;
        double rate = kDefaultRate;
        bool mixedCurrency = false;
        QList<SupplierTotals> suppliers;
    };

    // The one call the valid rows become; `rowIndices[i]` is the row of `adjustments[i]`.
    struct Batch {
        QList<BulkInventoryAdjustment> adjustments;
        QList<SupplierAdjustment> entries;
        QList<int> rowIndices;
        int withoutCost = 0;
        int withoutSupplier = 0;
        int overStock = 0;
    };

    // What the screen does with an outcome: the message, and whether it closes.
    struct Verdict {
        QString message;
        bool success = false;
        bool close = false;
    };

    QList<BulkRowData> rows;
    QString currency = QStringLiteral("IQD");
    QList<Product> products;
    QList<Supplier> suppliers;
    std::optional<QString> shopId;
    Shop shop;

    // The six reason codes with the labels the grid and the cards show, in their order.
    static const QList<std::pair<BulkAdjustReasonCode, QString>> &reasonCodeLabels();
    // The rate in force, 1500 without one (or with one not above 0).
    static double rateOr(std::optional<double> rate);
    // "⚠️ {n} صف نقصان أكبر من المخزون".
    static QString overStockMessage(int count);

    void _addEmptyRow();
    void _removeRow(int index);
    // Appends a row made elsewhere (an imported one), giving it its key.
    void appendRow(BulkRowData row);
    // The position of the row with this key; -1 when it is gone.
    int indexOfKey(std::uint64_t key) const;

    // The rows that may go, in screen order (indices into `rows`).
    QList<int> validRowIndices() const;
    QList<BulkRowData> _getValidRows() const;
    bool _hasRowsMissingVariantSelection() const;
    // A decrease above the row's stock (the variant's, else the product's as last delivered),
    // unless the shop allows negative stock.
    bool isOverStock(const BulkRowData &row) const;
    int overStockCount() const;
    // The message that keeps the preview (or the execution) from starting, none when it may.
    std::optional<QString> refusal(bool forExecution) const;

    Preview preview(double rate) const;
    Batch batch(double rate) const;

    // Editing a row as the grid and the cards do; each converts what it takes from the catalogue
    // into the row's currency.
    void pickProduct(int index, const Product &product, double rate);
    void pickVariant(int index, const ProductVariant &variant, double rate);
    void setAdjustmentType(int index, const QString &type);
    void pickSupplier(int index, const QString &supplierId, const QString &name);
    // Sets the screen currency and converts each row's cost and paid amount at `rate`.
    void setCurrency(const QString &code, double rate);

    // The message of an outcome; the recorded rows leave `rows` (failed ones stay as they were),
    // so executing again records only what was not recorded.
    Verdict applyOutcome(const Batch &batch, const BulkAdjustBatchOutcome &outcome);

    // The units a row's product can be counted in: purchase unit, sale unit, unit, each once.
    static QStringList unitsOf(const Product &product);
    // `amount` of currency `from` in currency `to`, rounded as `to` is shown.
    static double convert(double amount, const QString &from, const QString &to, double rate);

private:
    std::uint64_t m_nextKey = 1;

    // The row's own cost when set and not 0, else the product's cost in the row's currency.
    double effectiveCost(const BulkRowData &row, double rate) const;
    std::optional<int> storedStock(const BulkRowData &row) const;
    bool isValid(const BulkRowData &row) const;
};

} // namespace norvale
