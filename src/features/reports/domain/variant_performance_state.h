#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace norvale {

enum class StockStatus { outOfStock, lowStock, healthy, overStock };

// One variant of a product over the period, in dinars.
struct VariantSalesData {
    // The attribute values joined with " - ".
    QString displayName;
    int soldQuantity = 0;
    // The variant's stock now.
    int stock = 0;
    double revenue = 0;
    // Its "retail" price, 0 without one.
    double price = 0;

    friend bool operator==(const VariantSalesData &, const VariantSalesData &) = default;
};

// One product with variants: its variants in the order the catalogue keeps them, and their sums.
struct ProductVariantPerformance {
    QString productId;
    QString productName;
    QList<VariantSalesData> variants;
    int variantCount = 0;
    int totalSold = 0;
    int totalStock = 0;
    double revenue = 0;
    double profit = 0;
    // totalSold / (totalSold + totalStock) × 100 when that sum is at least 1, else 0.
    double sellThroughRate = 0;

    // No stock at all is out of stock, however much sold; otherwise above 80 % sold through is
    // low, from 20 % healthy, below that too much stock.
    StockStatus stockStatus() const;

    // The rate as the row computes it, exact at the thresholds (80 of 100 is 80, not 80.000…01).
    static double sellThroughOf(int sold, int stock);

    friend bool operator==(const ProductVariantPerformance &, const ProductVariantPerformance &) = default;
};

// One size or colour value across all products.
struct AttributePerformance {
    QString value;
    int soldQuantity = 0;
    int stock = 0;
    double revenue = 0;
    // soldQuantity / the report's totalSold × 100 when that is at least 1, else 0.
    double salesShare = 0;

    friend bool operator==(const AttributePerformance &, const AttributePerformance &) = default;
};

struct VariantPerformanceTotals {
    int productCount = 0;
    int variantCount = 0;
    int totalSold = 0;
    int totalStock = 0;
    double totalRevenue = 0;
    // The plain mean of the rows' sell-through rates, 0 without rows.
    double averageSellThrough = 0;

    friend bool operator==(const VariantPerformanceTotals &, const VariantPerformanceTotals &) = default;
};

struct VariantPerformanceReportModel {
    // By revenue, highest first.
    QList<ProductVariantPerformance> products;
    VariantPerformanceTotals totals;
    // By quantity sold, highest first.
    QList<AttributePerformance> sizePerformance;
    QList<AttributePerformance> colorPerformance;
    // The sales, orders or returns, or the variants of a product with none here, could be read
    // only from this machine: figures of other machines may be missing.
    bool fromThisMachineOnly = false;

    friend bool operator==(const VariantPerformanceReportModel &, const VariantPerformanceReportModel &) = default;
};

// The fields a copy changes: the report and the period keep their values when not given, the
// loading flag is always given, and the message is cleared unless one is given.
struct VariantPerformanceStateChanges {
    std::optional<VariantPerformanceReportModel> report;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
};

struct VariantPerformanceState {
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    // None until the first load that succeeded.
    std::optional<VariantPerformanceReportModel> report;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    QDateTime startDate;
    QDateTime endDate;

    VariantPerformanceState copyWith(const VariantPerformanceStateChanges &changes) const;
};

} // namespace norvale
