// The comparison of one product's suppliers: the figures of each supplier, the badge, the sorts,
// the summary, stock units, cancelled orders and the Iraq day of the last purchase.

#include "features/suppliers/application/supplier_product_info.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Sets no unit and no conversion, so a line's quantity and cost count as they stand. The unit
// tests add fields to a copy of this product.
Product tea()
{
    Product p;
    p.id = u"p1"_s;
    p.name = u"شاي"_s;
    return p;
}

// Cost is per unit of the line. Leaving the unit out models a line that names none.
PurchaseOrderItem line(const QString &productId, int quantity, double cost, std::optional<QString> unit = std::nullopt)
{
    PurchaseOrderItem item;
    item.productId = productId;
    item.productName = productId;
    item.quantity = quantity;
    item.costPriceInPrimaryCurrency = cost;
    item.unit = std::move(unit);
    return item;
}

// Received by default, at one fixed time, so a test states a status or date just where it matters.
PurchaseOrder order(const QString &supplierId, QList<PurchaseOrderItem> lines, qint64 seconds = 1000,
                    PurchaseOrderStatus status = PurchaseOrderStatus::received)
{
    PurchaseOrder o;
    o.supplierId = supplierId;
    o.items = std::move(lines);
    o.orderDate = Timestamp(seconds, 0);
    o.status = status;
    return o;
}

Supplier supplier(const QString &id, double debt = 0)
{
    Supplier s;
    s.id = id;
    s.name = id;
    s.debtInPrimaryCurrency = debt;
    return s;
}

// Runs the two steps in the order the code needs: group the orders by supplier, then calculate one
// group. The orders must all belong to one supplier. ASSERT can't be used in a function that
// returns a value, so the size is checked with EXPECT and an empty list is caught separately
// before groups[0] is read.
SupplierProductInfo infoOf(const QList<PurchaseOrder> &orders, const Product &product = tea(), double debt = 0)
{
    const auto groups = SupplierComparison::ordersBySupplier(orders, product.id.value_or(QString()));
    EXPECT_EQ(groups.size(), 1);
    return groups.isEmpty() ? SupplierProductInfo{} : SupplierComparison::calculate(supplier(groups[0].first, debt), groups[0].second, product);
}

TEST(SupplierProductInfoTest, TheFiguresOfOneSupplierAsATable)
{
    // The average is the plain mean of the line costs, not weighted by quantity. In the first row
    // (1000 + 1200 + 1100) / 3 = 1100, where weighting would give 1125; in the second (500 + 700)
    // / 2 = 600, where it would give 620. That second row also has two matching lines in one
    // order, so the count is 1 and the p2 line adds nothing.
    const struct {
        const char *name;
        QList<PurchaseOrder> orders;
        double best, average, quantity;
        int count;
    } rows[] = {
        {"three orders",
         {order(u"s1"_s, {line(u"p1"_s, 5, 1000)}), order(u"s1"_s, {line(u"p1"_s, 10, 1200)}),
          order(u"s1"_s, {line(u"p1"_s, 5, 1100)})},
         1000, 1100, 20, 3},
        {"two variant lines in one order count once",
         {order(u"s1"_s, {line(u"p1"_s, 2, 500), line(u"p1"_s, 3, 700), line(u"p2"_s, 9, 1)})}, 500, 600, 5, 1},
        {"a pending order counts", {order(u"s1"_s, {line(u"p1"_s, 4, 900)}, 1000, PurchaseOrderStatus::pending)}, 900, 900, 4, 1},
        {"a cost of 0", {order(u"s1"_s, {line(u"p1"_s, 1, 0)}), order(u"s1"_s, {line(u"p1"_s, 1, 800)})}, 0, 400, 2, 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const SupplierProductInfo info = infoOf(row.orders);
        EXPECT_DOUBLE_EQ(info.bestPrice, row.best);
        EXPECT_DOUBLE_EQ(info.averagePrice, row.average);
        EXPECT_DOUBLE_EQ(info.totalQuantity, row.quantity);
        EXPECT_EQ(info.purchaseCount, row.count);
    }
    // A cost of 0 still enters the best price and the average, as the last row shows, but it can't
    // earn the badge.
    EXPECT_FALSE(infoOf({order(u"s1"_s, {line(u"p1"_s, 1, 0)})}).isRecommended) << "a cost of 0 is not recommended";
}

TEST(SupplierProductInfoTest, TheBadgeNeedsAPriceAndADebtBelowOneHundredThousand)
{
    const QList<PurchaseOrder> orders{order(u"s1"_s, {line(u"p1"_s, 1, 1000)})};
    // The limit is exclusive: a debt of exactly 100000 loses the badge and 99999 keeps it.
    EXPECT_FALSE(infoOf(orders, tea(), 100000).isRecommended);
    EXPECT_TRUE(infoOf(orders, tea(), 99999).isRecommended);
}

TEST(SupplierProductInfoTest, CancelledOrdersAndOtherProductsAreLeftOutGroupsKeepTheirFirstOrder)
{
    // s2 comes first because its order is met first, and its later order joins that group instead
    // of opening a new one. s3 drops out as cancelled and s4 because its order holds another
    // product.
    const auto groups = SupplierComparison::ordersBySupplier(
        {order(u"s2"_s, {line(u"p1"_s, 1, 1)}), order(u"s1"_s, {line(u"p1"_s, 1, 1)}),
         order(u"s3"_s, {line(u"p1"_s, 1, 1)}, 1000, PurchaseOrderStatus::cancelled), order(u"s4"_s, {line(u"p2"_s, 1, 1)}),
         order(u"s2"_s, {line(u"p1"_s, 1, 1)})},
        u"p1"_s);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].first, u"s2"_s);
    EXPECT_EQ(groups[0].second.size(), 2);
    EXPECT_EQ(groups[1].first, u"s1"_s);
}

TEST(SupplierProductInfoTest, ACartonLineCountsItsPiecesAndCostsPerPiece)
{
    // One carton is 12 pieces, so the carton line gives 12000 / 12 = 1000 a piece and 12 pieces.
    // With 6 loose pieces at 1100 the quantity is 18 and the average (1000 + 1100) / 2 = 1050.
    Product cartons = tea();
    cartons.hasUnitConversion = true;
    cartons.conversionFactor = 12;
    cartons.purchaseUnit = u"كرتون"_s;
    cartons.saleUnit = u"قطعة"_s;
    const SupplierProductInfo info =
        infoOf({order(u"s1"_s, {line(u"p1"_s, 1, 12000, u"كرتون"_s)}), order(u"s1"_s, {line(u"p1"_s, 6, 1100, u"قطعة"_s)})},
               cartons);
    EXPECT_DOUBLE_EQ(info.bestPrice, 1000);
    EXPECT_DOUBLE_EQ(info.averagePrice, 1050);
    EXPECT_DOUBLE_EQ(info.totalQuantity, 18);
    // The label follows what the product has: the sale unit when a conversion is set, otherwise a
    // purchase unit or a plain unit, and the word for piece when none is given.
    EXPECT_EQ(SupplierComparison::stockUnitLabel(cartons), u"قطعة"_s);
    Product boxes = tea();
    boxes.purchaseUnit = u"علبة"_s;
    EXPECT_EQ(SupplierComparison::stockUnitLabel(boxes), u"علبة"_s);
    Product kilos = tea();
    kilos.unit = u"كغم"_s;
    EXPECT_EQ(SupplierComparison::stockUnitLabel(kilos), u"كغم"_s);
    EXPECT_EQ(SupplierComparison::stockUnitLabel(tea()), u"قطعة"_s);
}

TEST(SupplierProductInfoTest, TheThreeSortsAndTheSummary)
{
    // Builds the figures directly, without orders, so that the sorts are tested apart from the
    // calculation. Without a time, lastPurchaseDate stays unset.
    const auto make = [](const QString &id, double best, double average, double quantity, std::optional<qint64> at) {
        SupplierProductInfo info;
        info.supplier = supplier(id);
        info.bestPrice = best;
        info.averagePrice = average;
        info.totalQuantity = quantity;
        if (at)
            info.lastPurchaseDate = Timestamp(*at, 0);
        return info;
    };
    // The values tell the keys apart: c has the lowest best price but not the lowest average, and
    // a has no purchase date.
    const QList<SupplierProductInfo> infos{make(u"a"_s, 1250, 1300, 5, std::nullopt), make(u"b"_s, 900, 1000, 50, 100),
                                           make(u"c"_s, 0, 1150, 10, 300)};
    // Takes the list by value because the sort works in place; each key thus starts again from a,
    // b, c.
    const auto order = [](QList<SupplierProductInfo> list, const QString &key) {
        SupplierComparison::sort(list, key);
        QStringList ids;
        for (const auto &i : list)
            ids.append(*i.supplier.id);
        return ids.join(u',');
    };
    // Sorted by best price ascending: 0, 900, 1250. By average it would be b, c, a, and a price of
    // 0 isn't moved to the end.
    EXPECT_EQ(order(infos, SupplierComparison::kByPrice), u"c,b,a"_s);
    // Newest first, with the supplier without a date last.
    EXPECT_EQ(order(infos, SupplierComparison::kByLastPurchase), u"c,b,a"_s);
    EXPECT_EQ(order(infos, SupplierComparison::kByQuantity), u"b,c,a"_s);
    // An unknown key leaves the list in the order it came in.
    EXPECT_EQ(order(infos, u"other"_s), u"a,b,c"_s);

    const auto summary = SupplierComparison::Summary::of({make(u"a"_s, 900, 1000, 5, {}), make(u"b"_s, 1250, 1300, 7, {})});
    EXPECT_EQ(summary.count, 2);
    // The mean of the suppliers' averages, (1000 + 1300) / 2 = 1150, with each supplier counting
    // once whatever its quantity.
    EXPECT_DOUBLE_EQ(summary.meanPrice, 1150);
    EXPECT_DOUBLE_EQ(summary.bestPrice, 900);
    EXPECT_DOUBLE_EQ(summary.totalQuantity, 12);
    // An empty list must give a summary and not fail, though there is nothing to average.
    EXPECT_EQ(SupplierComparison::Summary::of({}).count, 0);
}

TEST(SupplierProductInfoTest, TheLastPurchaseReadsAsItsIraqDay)
{
    // 01:30 in Baghdad on 6 March 2025 is 22:30 UTC on the 5th.
    const Timestamp at = Timestamp::fromMillis(QDateTime(QDate(2025, 3, 5), QTime(22, 30), Qt::UTC).toMSecsSinceEpoch());
    // Converting to Baghdad time, three hours ahead of UTC, moves the date to the next day. Day
    // and month are written without leading zeros.
    EXPECT_EQ(SupplierComparison::formatDate(at), u"6/3/2025"_s);
}

} // namespace
} // namespace norvale
