#pragma once

#include "core/base/timestamp.h"
#include "features/suppliers/domain/supplier.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// A product a supplier sold the shop in the period, with the unit cost of its latest order.
struct SupplierProductDetail {
    QString id;
    QString name;
    double latestCostPriceInPrimaryCurrency = 0;

    QVariantMap toMap() const;
    // Throws FormatError unless "id" and "name" are texts and the cost a number.
    static SupplierProductDetail fromMap(const QVariantMap &map);

    friend bool operator==(const SupplierProductDetail &, const SupplierProductDetail &) = default;
};

// One supplier's figures over a period: what the shop bought from it (cancelled orders bought
// nothing), in how many orders, which products at what latest cost, what was paid on those
// orders, and what the shop owes it today.
struct SupplierReportModel {
    // Never filled by the builders; kept in the stored form.
    std::optional<QString> id;
    Supplier supplier;
    double totalPurchasesInPrimaryCurrency = 0;
    int purchaseOrderCount = 0;
    int productCount = 0;
    QList<SupplierProductDetail> productDetails;
    // The supplier's debt now, not limited to the period.
    double outstandingAmountInPrimaryCurrency = 0;
    // What was paid on the supplier's orders of the period.
    double totalPaymentsInPrimaryCurrency = 0;
    std::optional<Timestamp> firstPurchaseDate;
    std::optional<Timestamp> lastPurchaseDate;
    // "yyyy-MM" of the Iraq calendar month -> the order totals of that month.
    QMap<QString, double> monthlyPurchasesInPrimaryCurrency;

    // The cache's report map: the supplier as Supplier::toMap writes it, the dates as ISO text
    // (empty when none).
    QVariantMap toMap() const;
    // Throws FormatError for a map that lacks a required figure or holds another kind of value.
    static SupplierReportModel fromMap(const QVariantMap &map);

    // "2024-03" for an order of March 2024, Iraq time.
    static QString monthKey(Timestamp orderDate);

    friend bool operator==(const SupplierReportModel &, const SupplierReportModel &) = default;
};

} // namespace norvale
