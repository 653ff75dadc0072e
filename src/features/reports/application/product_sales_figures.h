#pragma once

#include "features/online_store/domain/online_order.h"
#include "features/reports/application/financial_facts.h"
#include "features/returns/domain/return_transaction.h"
#include "features/sales/domain/sale.h"

#include <QHash>
#include <QList>
#include <QString>

namespace norvale {

struct SalesPeriodData;

// What a product or a variant brought in over a period, in dinars.
struct SoldFigures {
    double revenue = 0;
    double cost = 0;
    // Fractions allowed: a line sold by weight.
    double quantity = 0;

    double profit() const { return revenue - cost; }

    friend bool operator==(const SoldFigures &, const SoldFigures &) = default;
};

// One product's figures, under the name of the first line met for it.
struct ProductSoldFigures {
    QString productId;
    QString name;
    SoldFigures figures;
};

// The one split of a period's sales figures by product and by variant, which every report that
// shows a product's revenue, cost or quantity takes: a product's figures are its lines' shares
// (SaleLineShares) of the period's sales, after the cart discount and in dinars, plus its items'
// shares of the period's delivered online orders, less its returned lines' shares and quantities
// of the period's returns. So the products add up to the period's revenue and cost of goods as
// the profit report shows them, but for records without lines (a sale, order or return that lists
// nothing has nothing to give a product).
class ProductSalesFigures {
public:
    ProductSalesFigures() = default;

    static ProductSalesFigures of(const SalesPeriodData &period, double currentRate);
    static ProductSalesFigures of(const QList<Sale> &sales, const QList<OnlineOrder> &orders,
                                  const QList<ReturnTransaction> &returns, const CostResolutionInputs &inputs,
                                  double currentRate);

    // In the order they are first met: the sales as given, then the orders, then the returns.
    const QList<ProductSoldFigures> &products() const { return m_products; }
    // Zero for a product or variant that did not sell.
    SoldFigures product(const QString &productId) const;
    SoldFigures variant(const QString &variantId) const;
    // The products' sums.
    SoldFigures total() const;

private:
    void add(const QString &productId, const QString &name, const std::optional<QString> &variantId,
             double revenue, double cost, double quantity);

    QList<ProductSoldFigures> m_products;
    QHash<QString, qsizetype> m_productAt;
    QHash<QString, SoldFigures> m_variants;
};

} // namespace norvale
