#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// The period's returns against its sales, in dinars.
struct ReturnsSummary {
    int salesCount = 0;
    int returnsCount = 0;
    // returnsCount / salesCount × 100; 0 without sales. Returns of older sales count too, so it can
    // pass 100.
    double returnRatePercent = 0;
    // The period's returns' refunds: the same figure as the other reports' refunds.
    double totalRefundAmountInPrimaryCurrency = 0;
    // Returns that listed at least as many lines as their sale (a sale of the period) has.
    int fullReturnsCount = 0;
    int partialReturnsCount = 0;

    friend bool operator==(const ReturnsSummary &, const ReturnsSummary &) = default;
};

// One returned product of the period.
struct ProductReturnData {
    static inline const QString kUnknownName = QStringLiteral("منتج غير معروف");

    QString productId;
    // The catalogue's name, or kUnknownName.
    QString name;
    // The returned quantity, each line cut to whole units before it is added.
    int count = 0;
    // Its returned lines' shares of their returns' refunds, in dinars.
    double amount = 0;

    friend bool operator==(const ProductReturnData &, const ProductReturnData &) = default;
};

struct ReturnsAnalysisReportModel {
    ReturnsSummary summary;
    // At most ten, the most returned first.
    QList<ProductReturnData> topReturnedProducts;

    friend bool operator==(const ReturnsAnalysisReportModel &, const ReturnsAnalysisReportModel &) = default;
};

// The fields a copy changes: the report and the period keep their values when not given, the
// loading flag is always given, and the message is cleared unless one is given.
struct ReturnsAnalysisStateChanges {
    std::optional<std::optional<ReturnsAnalysisReportModel>> report;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
};

struct ReturnsAnalysisState {
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    std::optional<ReturnsAnalysisReportModel> report;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    QDateTime startDate;
    QDateTime endDate;

    ReturnsAnalysisState copyWith(const ReturnsAnalysisStateChanges &changes) const;
};

} // namespace norvale
