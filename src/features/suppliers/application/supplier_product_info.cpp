/*
 * Works out what each supplier charged for one product so that suppliers can be ranked and summed
 * up. ordersBySupplier drops cancelled orders and those without the product, and calculate depends
 * on that, since it counts each order it is given. The resulting figures are what sort and
 * Summary::of take.
 */
#include "features/suppliers/application/supplier_product_info.h"

#include "features/purchase_orders/data/purchase_order_repository.h"
#include "shared/utils/shop_date_utils.h"

#include <QHash>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale::SupplierComparison {

QList<std::pair<QString, QList<PurchaseOrder>>> ordersBySupplier(const QList<PurchaseOrder> &orders,
                                                                 const QString &productId)
{
    QList<std::pair<QString, QList<PurchaseOrder>>> groups;
    // Maps a supplier id to its position in groups. Positions stay valid when the list grows, and
    // the list itself keeps the first-seen order that a hash would lose.
    QHash<QString, qsizetype> indexOf;
    for (const PurchaseOrder &order : orders) {
        if (order.status == PurchaseOrderStatus::cancelled)
            continue;
        // Asking whether any line matches adds an order once, even when the product is on several
        // of its lines.
        const bool holds = std::any_of(order.items.cbegin(), order.items.cend(),
                                       [&](const PurchaseOrderItem &line) { return line.productId == productId; });
        if (!holds)
            continue;
        auto it = indexOf.constFind(order.supplierId);
        if (it == indexOf.cend()) {
            indexOf.insert(order.supplierId, groups.size());
            groups.append({order.supplierId, {order}});
        } else {
            groups[*it].second.append(order);
        }
    }
    return groups;
}

std::pair<double, double> inStockUnits(const PurchaseOrderItem &line, const Product &product)
{
    const int units = PurchaseOrderRepository::_calculateInternalReceivedQuantity(line, product, line.quantity);
    // Without a positive converted count the line's own figures stand, which also avoids dividing
    // by zero below. Equal counts need no conversion.
    if (units <= 0 || units == line.quantity)
        return {double(line.quantity), line.costPriceInPrimaryCurrency};
    // The line's total cost is preserved: 2 cartons at 12000 that convert to 48 pieces give 12000
    // * 2 / 48 = 500 per piece.
    return {double(units), line.costPriceInPrimaryCurrency * line.quantity / units};
}

SupplierProductInfo calculate(const Supplier &supplier, const QList<PurchaseOrder> &orders, const Product &product)
{
    SupplierProductInfo info;
    info.supplier = supplier;
    const QString productId = product.id.value_or(QString());
    double sum = 0;
    int prices = 0;
    // Starting at infinity lets the first cost become the minimum; with no matching line the
    // result is set to 0 further down.
    double best = std::numeric_limits<double>::infinity();
    for (const PurchaseOrder &order : orders) {
        for (const PurchaseOrderItem &line : order.items) {
            if (line.productId != productId)
                continue;
            const auto [quantity, cost] = inStockUnits(line, product);
            // Lines weigh the same whatever their quantity: 1 piece at 400 and 99 at 600 average
            // 500.
            sum += cost;
            ++prices;
            best = std::min(best, cost);
            info.totalQuantity += quantity;
            // Of equal dates the one found first stays.
            if (!info.lastPurchaseDate || *info.lastPurchaseDate < order.orderDate)
                info.lastPurchaseDate = order.orderDate;
        }
    }
    info.averagePrice = prices > 0 ? sum / prices : 0;
    info.bestPrice = prices > 0 ? best : 0;
    info.purchaseCount = int(orders.size());
    // A best price of 0, from no matching line or a free one, rules the supplier out, and so does
    // a debt of exactly the limit.
    info.isRecommended = info.bestPrice > 0 && supplier.debtInPrimaryCurrency < SupplierProductInfo::kRecommendDebtLimit;
    return info;
}

void sort(QList<SupplierProductInfo> &infos, const QString &key)
{
    if (key == kByPrice) {
        std::stable_sort(infos.begin(), infos.end(),
                         [](const auto &a, const auto &b) { return a.bestPrice < b.bestPrice; });
    } else if (key == kByLastPurchase) {
        std::stable_sort(infos.begin(), infos.end(), [](const auto &a, const auto &b) {
            // Two undated entries compare as equal, which keeps the ordering valid for the sort
            // and leaves them in their earlier order.
            if (!a.lastPurchaseDate || !b.lastPurchaseDate)
                return a.lastPurchaseDate.has_value() && !b.lastPurchaseDate.has_value();
            return *b.lastPurchaseDate < *a.lastPurchaseDate;
        });
    } else if (key == kByQuantity) {
        std::stable_sort(infos.begin(), infos.end(),
                         [](const auto &a, const auto &b) { return b.totalQuantity < a.totalQuantity; });
    }
}

Summary Summary::of(const QList<SupplierProductInfo> &infos)
{
    Summary s;
    s.count = int(infos.size());
    // Returning here avoids a division by zero and keeps infinity from showing as the best price.
    if (infos.isEmpty())
        return s;
    double sum = 0;
    double best = std::numeric_limits<double>::infinity();
    for (const SupplierProductInfo &info : infos) {
        // Each supplier counts once, however much was bought: averages of 400 and 600 give a mean
        // of 500.
        sum += info.averagePrice;
        best = std::min(best, info.bestPrice);
        s.totalQuantity += info.totalQuantity;
    }
    s.meanPrice = sum / s.count;
    s.bestPrice = best;
    return s;
}

QString formatDate(const Timestamp &at)
{
    // The calendar day can differ from the UTC one: 22:30 UTC on 5 March is already 6 March in
    // Iraq.
    const QDate day = ShopDateUtils::iraqDate(at.toDateTime());
    return u"%1/%2/%3"_s.arg(day.day()).arg(day.month()).arg(day.year());
}

QString stockUnitLabel(const Product &product)
{
    for (const std::optional<QString> &unit : {product.saleUnit, product.purchaseUnit, product.unit}) {
        // A unit of blanks only is skipped like a missing one, but the chosen unit is returned
        // untrimmed.
        if (unit && !unit->trimmed().isEmpty())
            return *unit;
    }
    return u"قطعة"_s;
}

} // namespace norvale::SupplierComparison
