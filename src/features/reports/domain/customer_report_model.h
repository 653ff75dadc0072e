#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "features/clients/domain/client.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// The load status of the customer report, as its controller keeps it.
enum class CustomerReportStatus { initial, loading, loaded, error };

// One client's figures over a period: net sales (refunds taken off) and their cost, the profit
// and margin, how often the client bought, when first and last, the Iraq months' gross amounts and
// counts, and how fully the client's sales were paid.
struct CustomerReportModel {
    Client client{QString(), QString()};
    double totalSalesInPrimaryCurrency = 0;
    int salesCount = 0;
    std::optional<Timestamp> lastPurchaseDate;
    double totalCostInPrimaryCurrency = 0;
    double profitInPrimaryCurrency = 0;
    double profitMarginPercentage = 0;
    QMap<QString, double> monthlySalesInPrimaryCurrency;
    QMap<QString, int> monthlySalesCount;
    double averagePurchaseValueInPrimaryCurrency = 0;
    double customerLifetimeValueInPrimaryCurrency = 0;
    int daysSinceFirstPurchase = 0;
    std::optional<Timestamp> firstPurchaseDate;
    double averageDaysToPayment = 0;
    double percentPaidOnTime = 0;
    QMap<QString, double> paymentHistory;

    friend bool operator==(const CustomerReportModel &, const CustomerReportModel &) = default;
};

namespace CustomerReportModelSerialization {
// The cache's report map: the client as Client::toMap writes it, the dates as milliseconds since
// the epoch (absent when none), reals as reals and counts as integers.
QVariantMap toMap(const CustomerReportModel &model);
} // namespace CustomerReportModelSerialization

// Reads a report map back. Throws FormatError for a value of another kind than toMap writes (an
// integer where a real is written, text in place of a map) or a client map without a text "id";
// an absent figure reads as 0 or empty.
CustomerReportModel customerReportFromMap(const QVariantMap &map, const Clock &clock = Clock::system());

} // namespace norvale
