#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// The period's discounts, in dinars.
struct DiscountSummary {
    // Point-of-sale sales and delivered online orders.
    int totalSalesCount = 0;
    int discountedSalesCount = 0;
    double totalDiscount = 0;
    // totalDiscount over netSales × 100; 0 when netSales is not above 0.
    double discountRate = 0;
    double averageDiscount = 0;
    double grossSales = 0;
    // The sales' totals and the delivered orders' totals: the period's sales before refunds.
    double netSales = 0;

    friend bool operator==(const DiscountSummary &, const DiscountSummary &) = default;
};

// One kind of discount: by what it was given on ("cart_level", "item_level") or by channel
// ("pos_source", "online_source"). `count` is the discounted sales of this kind.
struct DiscountTypeData {
    QString type;
    QString label;
    int count = 0;
    double amount = 0;
    double percentage = 0;

    friend bool operator==(const DiscountTypeData &, const DiscountTypeData &) = default;
};

struct TopDiscountedProduct {
    static inline const QString kUnknownName = QStringLiteral("منتج غير معروف");

    QString productId;
    QString name;
    // The product's sale lines that carried a discount.
    int count = 0;
    double totalDiscount = 0;

    friend bool operator==(const TopDiscountedProduct &, const TopDiscountedProduct &) = default;
};

struct DiscountAnalysisReportModel {
    DiscountSummary summary;
    // Zero to four rows, in the order cart_level, item_level, pos_source, online_source; a row only
    // when its amount is above 0.
    QList<DiscountTypeData> byType;
    // At most ten, the largest discount first.
    QList<TopDiscountedProduct> topProducts;

    friend bool operator==(const DiscountAnalysisReportModel &, const DiscountAnalysisReportModel &) = default;
};

// The fields a copy changes: the report and the period keep their values when not given, the
// loading flag is always given, and the message is cleared unless one is given.
struct DiscountAnalysisStateChanges {
    std::optional<std::optional<DiscountAnalysisReportModel>> report;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
};

struct DiscountAnalysisState {
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    std::optional<DiscountAnalysisReportModel> report;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    QDateTime startDate;
    QDateTime endDate;

    DiscountAnalysisState copyWith(const DiscountAnalysisStateChanges &changes) const;
};

} // namespace norvale
