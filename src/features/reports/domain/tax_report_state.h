#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// The period's sales and their tax, in dinars. Selling prices include the tax: the tax part of an
// amount A at the shop's rate r is A × r / (r + 100).
struct TaxSummary {
    // Point-of-sale sales plus delivered online orders.
    int invoiceCount = 0;
    // Sales before their discounts.
    double grossSales = 0;
    // Sales after their discounts (before refunds).
    double netSales = 0;
    // taxCollected − taxRefunded.
    double netTax = 0;
    // The three parts of netSales by how it was paid, as the payment split divides every sale:
    // the cash part, the credit part, and everything else (card, transfer and any other way).
    double cashSales = 0;
    double creditSales = 0;
    double cardSales = 0;
    // The tax part of netSales.
    double taxCollected = 0;
    // The tax part of the refunds of the period's returns.
    double taxRefunded = 0;

    friend bool operator==(const TaxSummary &, const TaxSummary &) = default;
};

struct TaxByCategory {
    static inline const QString kUncategorisedKey = QStringLiteral("uncategorized");
    static inline const QString kUncategorisedName = QStringLiteral("غير مصنّف");

    QString categoryName;
    // The category's sale lines.
    int transactionCount = 0;
    // Those lines' shares of their sales' totals: the rows add up to the point-of-sale sales.
    double sales = 0;

    friend bool operator==(const TaxByCategory &, const TaxByCategory &) = default;
};

// One Iraq calendar day.
struct DailyTaxSummary {
    QDate date;
    // Point-of-sale sales made that day.
    int transactionCount = 0;
    // Their totals.
    double sales = 0;
    // The refunds of the returns made that day, whatever the day of their sales.
    double returns = 0;

    friend bool operator==(const DailyTaxSummary &, const DailyTaxSummary &) = default;
};

struct TaxReportModel {
    TaxSummary summary;
    // Highest sales first.
    QList<TaxByCategory> categories;
    // Newest day first.
    QList<DailyTaxSummary> dailyBreakdown;
    // The rate the tax was taken out at (0: the shop charges no tax, and the report shows none).
    double taxRate = 0;
    // The orders or returns could be read only from this machine.
    bool fromThisMachineOnly = false;

    friend bool operator==(const TaxReportModel &, const TaxReportModel &) = default;
};

// The fields a copy changes: the report, the period and the instalment figures keep their values
// when not given, the loading flag is always given, and the message is cleared unless one is given.
struct TaxReportStateChanges {
    std::optional<std::optional<TaxReportModel>> report;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
    std::optional<double> totalInstallmentPaymentsInPrimaryCurrency;
    std::optional<int> installmentPaymentCount;
};

struct TaxReportState {
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    std::optional<TaxReportModel> report;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    QDateTime startDate;
    QDateTime endDate;
    // The instalment payments received in the period: cash, not sales, and carrying no tax of their
    // own (the tax was counted on the sale).
    double totalInstallmentPaymentsInPrimaryCurrency = 0;
    int installmentPaymentCount = 0;

    TaxReportState copyWith(const TaxReportStateChanges &changes) const;

    friend bool operator==(const TaxReportState &, const TaxReportState &) = default;
};

} // namespace norvale
