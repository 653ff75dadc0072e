#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace norvale {

// The profit and loss of a period, as the profit report shows it. All amounts are in dinars.
struct ProfitReportState {
    // Point-of-sale sales plus delivered online orders.
    int numberOfSales = 0;
    // The period's net revenue: refunds of the period's returns deducted, delivered orders in.
    double totalRevenueInPrimaryCurrency = 0;
    double totalCogsInPrimaryCurrency = 0;
    double grossProfitInPrimaryCurrency = 0;
    // Gross profit as a percentage of revenue (0 without revenue).
    double grossMargin = 0;
    // Operating expenses: supplier payments left out.
    double totalExpensesInPrimaryCurrency = 0;
    // The stock the period lost, at the products' cost.
    double totalDamageCostInPrimaryCurrency = 0;
    double netProfitInPrimaryCurrency = 0;
    double netMargin = 0;
    // Every expense record of the period, supplier payments included.
    int numberOfExpenses = 0;
    int numberOfDamageIncidents = 0;
    // Cash collected on instalment plans: not revenue, shown apart.
    double totalInstallmentPaymentsInPrimaryCurrency = 0;
    int installmentPaymentCount = 0;
    // The period the figures cover, after the cap.
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
    bool isLoading = false;
    std::optional<QString> errorMessage;

    // Field by field; a field not given keeps its value. The three optional fields take an
    // optional of their own, so a caller can set them back to none.
    struct Changes {
        std::optional<int> numberOfSales;
        std::optional<double> totalRevenueInPrimaryCurrency;
        std::optional<double> totalCogsInPrimaryCurrency;
        std::optional<double> grossProfitInPrimaryCurrency;
        std::optional<double> grossMargin;
        std::optional<double> totalExpensesInPrimaryCurrency;
        std::optional<double> totalDamageCostInPrimaryCurrency;
        std::optional<double> netProfitInPrimaryCurrency;
        std::optional<double> netMargin;
        std::optional<int> numberOfExpenses;
        std::optional<int> numberOfDamageIncidents;
        std::optional<double> totalInstallmentPaymentsInPrimaryCurrency;
        std::optional<int> installmentPaymentCount;
        std::optional<std::optional<QDateTime>> startDate;
        std::optional<std::optional<QDateTime>> endDate;
        std::optional<bool> isLoading;
        std::optional<std::optional<QString>> errorMessage;
    };
    ProfitReportState copyWith(const Changes &changes) const;

    // "ProfitReportState(numberOfSales: 3, totalRevenueInPrimaryCurrency: 1000000, …,
    // errorMessage: null)", every field in order.
    QString toString() const;

    friend bool operator==(const ProfitReportState &, const ProfitReportState &) = default;
};

} // namespace norvale
