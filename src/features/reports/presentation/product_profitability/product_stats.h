#pragma once

#include <QList>
#include <QString>

namespace norvale {

class ProductSalesFigures;

// One product of the profitability report, in dinars.
struct ProductStats {
    QString productId;
    QString name;
    double revenue = 0;
    double cost = 0;
    // Fractions allowed.
    double qty = 0;

    double profit() const { return revenue - cost; }
    // (revenue − cost) ÷ revenue × 100 when revenue is above 0, else 0.
    double margin() const { return revenue > 0 ? (revenue - cost) / revenue * 100 : 0; }

    friend bool operator==(const ProductStats &, const ProductStats &) = default;
};

// The metric the products are ranked by, in the order of its chips.
enum class SortField { profit, revenue, margin, qty };

QString sortFieldLabel(SortField field);
const QList<SortField> &sortFieldOrder();

// Largest first by the field; equal values keep their order.
void applySort(QList<ProductStats> &stats, SortField field);

// The products of the period's figures, in the order they were first met.
QList<ProductStats> productStatsOf(const ProductSalesFigures &figures);

} // namespace norvale
