#pragma once

#include "core/base/timestamp.h"
#include "features/products/domain/product.h"
#include "features/purchase_orders/domain/purchase_order.h"
#include "features/suppliers/domain/supplier.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace norvale {

// One supplier's figures for one product, from the orders of the product placed with it; worked
// out at each opening, never stored. Costs and quantities are in the product's stock unit, as a
// receipt books them: a carton line counts its pieces and costs per piece.
struct SupplierProductInfo {
    Supplier supplier;
    double averagePrice = 0;  // plain mean of the lines' unit costs
    double bestPrice = 0;     // the lowest of them
    double totalQuantity = 0;
    int purchaseCount = 0;    // orders holding the product, each once
    std::optional<Timestamp> lastPurchaseDate;
    bool isRecommended = false;  // a best price above 0 and a debt below kRecommendDebtLimit

    static constexpr double kRecommendDebtLimit = 100000;
};

namespace SupplierComparison {

// The sort keys of the menu.
inline const QString kByPrice = QStringLiteral("price");
inline const QString kByLastPurchase = QStringLiteral("last_purchase");
inline const QString kByQuantity = QStringLiteral("quantity");

// The orders holding the product, grouped by supplier in the order their first order comes;
// cancelled orders are left out (nothing was bought at their price), pending ones count.
QList<std::pair<QString, QList<PurchaseOrder>>> ordersBySupplier(const QList<PurchaseOrder> &orders,
                                                                 const QString &productId);

// The product's line converted to its stock unit: (quantity, cost of one stock unit).
std::pair<double, double> inStockUnits(const PurchaseOrderItem &line, const Product &product);

// The supplier's figures over its orders holding the product.
SupplierProductInfo calculate(const Supplier &supplier, const QList<PurchaseOrder> &orders, const Product &product);

// In place: "price" best price up, "last_purchase" newest first with undated last, "quantity"
// most first; any other key leaves the list as it is.
void sort(QList<SupplierProductInfo> &infos, const QString &key);

struct Summary {
    int count = 0;
    double meanPrice = 0;   // the mean of the suppliers' averages
    double bestPrice = 0;   // the lowest best price
    double totalQuantity = 0;

    static Summary of(const QList<SupplierProductInfo> &infos);
};

// The Iraq day of the instant as "d/M/yyyy" (6/3/2025).
QString formatDate(const Timestamp &at);
// The unit quantities are counted in: the sale unit, else the purchase unit, else the unit, else
// "قطعة".
QString stockUnitLabel(const Product &product);

} // namespace SupplierComparison

} // namespace norvale
