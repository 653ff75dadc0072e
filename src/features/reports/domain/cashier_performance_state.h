#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace norvale {

class Clock;

// The four steps of a person's score, best first.
enum class PerformanceRating { excellent, good, average, needsImprovement };

// One person's figures over a period, in dinars, percentages as 0 to 100. The period's returns
// are charged to whoever made the sale they bring back, so the rows add up to the period's
// point-of-sale revenue after refunds.
struct CashierPerformance {
    // The key of the rows of sales without an employee.
    static inline const QString kOwnerKey = QStringLiteral("shop_owner");
    static inline const QString kOwnerName = QStringLiteral("صاحب المحل");
    static inline const QString kUnknownName = QStringLiteral("موظف غير معروف");

    // The seller's user id, or kOwnerKey.
    QString employeeId;
    QString employeeName;
    // The employee record's role as stored; none without a record.
    std::optional<QString> role;
    int salesCount = 0;
    // Its sales' totals less the refunds of the period's returns charged to it.
    double netSales = 0;
    double averageSale = 0;
    // netSales less its sales' cost as sold, plus the cost its charged returns gave back.
    double grossProfit = 0;
    double profitMargin = 0;
    // The period's returns charged to it, and their refunds.
    int returnsCount = 0;
    double refundedAmount = 0;
    double returnRate = 0;
    double discountTotal = 0;
    double discountRate = 0;
    int sessionsCount = 0;
    // Counted less expected cash over its sessions, signed, in dinars.
    double cashDifference = 0;
    std::chrono::milliseconds workDuration{0};
    double salesPerHour = 0;

    // The five terms (volume, margin, returns, cash accuracy, discount discipline), summed and
    // held between 0 and 100.
    double performanceScore() const;
    PerformanceRating rating() const;
    // The hours worked: the whole minutes of workDuration over 60.
    double hoursWorked() const;

    friend bool operator==(const CashierPerformance &, const CashierPerformance &) = default;
};

struct CashierPerformanceTotals {
    int totalSalesCount = 0;
    double totalNetSales = 0;
    double totalGrossProfit = 0;
    int totalReturns = 0;
    double totalDiscounts = 0;
    // Plain means over every row, drawer-only rows included; 0 without rows.
    double averageProfitMargin = 0;
    double averageReturnRate = 0;

    friend bool operator==(const CashierPerformanceTotals &, const CashierPerformanceTotals &) = default;
};

struct CashierPerformanceReportModel {
    // The highest net sales first.
    QList<CashierPerformance> employees;
    CashierPerformanceTotals totals;
    // The returns could be read only from this machine: the screen says so.
    bool fromThisMachineOnly = false;

    // The first row of the highest net sales; none without rows. The list is left as it is.
    std::optional<CashierPerformance> topPerformer() const;

    friend bool operator==(const CashierPerformanceReportModel &, const CashierPerformanceReportModel &) = default;
};

// The fields a copy changes: the report and the period keep their values when not given, the
// loading flag is always given, and the message is cleared unless one is given.
struct CashierPerformanceStateChanges {
    bool isLoading = false;
    std::optional<CashierPerformanceReportModel> report;
    std::optional<QString> errorMessage;
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
};

struct CashierPerformanceState {
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    std::optional<CashierPerformanceReportModel> report;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    QDateTime startDate;
    QDateTime endDate;

    // The start of the Iraq day 30 days back to the end of today.
    static CashierPerformanceState initial(const Clock &clock);
    CashierPerformanceState copyWith(const CashierPerformanceStateChanges &changes) const;
};

} // namespace norvale
