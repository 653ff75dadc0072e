#pragma once

// A busy shop's year, written straight into a local store in the records' stored forms (the keys
// and maps the repositories write), for the benches of the reports:
// - 200,000 three-line sales spread over 365 days; a tenth carry a dollar line, at one of two
//   stored rates; 30 % carry a cart discount; 2,000 more were voided and are absent, with their
//   rows;
// - 600,000 consumed rows, three per sale;
// - 5,000 returns of one line each, a fifth of them in a later month than their sale, each
//   lowering its stored sale's cost and rows as a return does;
// - 3,000 online orders, 2,400 of them delivered and a tenth in dollars;
// - 10,000 products with their cost prices.
// Every figure a bench checks can be computed from the constants here.

#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "features/inventory/domain/consumed_cost_layer.h"
#include "features/online_store/domain/online_order.h"
#include "features/products/data/product_local_records.h"
#include "features/products/domain/product.h"
#include "features/returns/domain/return_transaction.h"
#include "features/sales/domain/sale.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

namespace norvale::bench {

class ReportYearFixture {
public:
    static inline const QString kShop = QStringLiteral("owner1");
    static constexpr int kSales = 200'000;
    static constexpr int kVoided = 2'000;
    static constexpr int kRowsPerSale = 3;
    static constexpr int kReturns = 5'000;
    static constexpr int kOrders = 3'000;
    static constexpr int kDeliveredOrders = 2'400;
    static constexpr int kProducts = 10'000;
    static constexpr qint64 kDayMs = 86'400'000;
    // The sale's lines: three at 2,500, 5,000 and 7,500 dinars a unit, one unit each.
    static constexpr double kSaleTotal = 15'000;
    static constexpr double kLineCost = 1'000;
    static constexpr double kSaleCost = kRowsPerSale * kLineCost;
    static constexpr double kCartDiscount = 1'000;
    static constexpr double kRefund = 2'500;
    static constexpr double kReturnedCost = kLineCost;

    // The end of the year the records are spread over.
    static Timestamp now() { return Timestamp::fromMillis(1'765'000'000'000LL); }
    static Timestamp yearAgo() { return now().addMillis(-365 * kDayMs); }

    // Sale number i of the kSales + kVoided made; every 101st was voided.
    static bool voided(int i) { return i % 101 == 100; }
    static QString saleId(int i) { return QStringLiteral("s%1").arg(i, 6, 10, QChar(u'0')); }
    static Timestamp saleTime(int i) { return yearAgo().addMillis(static_cast<qint64>(i) * (365 * kDayMs / (kSales + kVoided))); }
    static bool discounted(int i) { return i % 10 < 3; }
    static bool hasDollarLine(int i) { return i % 10 == 9; }
    static double storedRate(int i) { return i % 20 == 9 ? 1'310 : 1'480; }
    // The sale a return gives back to: spread over the sales made; a fifth come back in a later
    // month (40 days after the sale), the others on the sale's day.
    static int returnedSale(int r)
    {
        int i = r * ((kSales + kVoided) / kReturns);
        return voided(i) ? i + 1 : i;
    }
    static bool returnedLater(int r) { return r % 5 == 0; }
    static Timestamp returnTime(int r)
    {
        const Timestamp sold = saleTime(returnedSale(r));
        return returnedLater(r) ? sold.addMillis(40 * kDayMs) : sold.addMillis(3'600'000);
    }
    static bool orderDelivered(int o) { return o % 5 != 0; }
    static bool orderInDollars(int o) { return o % 10 == 3; }

    static CartItem line(int sale, int n)
    {
        CartItem item;
        item.productId = QStringLiteral("p%1").arg((sale * 3 + n) % kProducts, 5, 10, QChar(u'0'));
        item.name = QStringLiteral("منتج رقم %1").arg(n);
        item.quantity = 1;
        item.pricesIqd = {{QStringLiteral("retail"), 2'500.0 * (n + 1)}, {QStringLiteral("wholesale"), 2'250.0}};
        item.pricesUsd = {{QStringLiteral("retail"), 2'500.0 * (n + 1) / storedRate(sale)}};
        item.costInPrimaryCurrency = kLineCost;
        item.unit = QStringLiteral("piece");
        if (n == 2 && hasDollarLine(sale))
            item.selectedCurrency = QStringLiteral("USD");
        return item;
    }

    static Sale sale(int i, int returns)
    {
        Sale s;
        s.id = saleId(i);
        s.shopId = kShop;
        s.employeeId = QStringLiteral("seller-%1").arg(i % 10);
        s.items = {line(i, 0), line(i, 1), line(i, 2)};
        s.createdAt = saleTime(i);
        s.paymentMethods = {QVariantMap{{QStringLiteral("method"), QStringLiteral("cash")}, {QStringLiteral("amount"), kSaleTotal}}};
        s.exchangeRateUsed = QVariantMap{{QStringLiteral("usdToIqdRate"), storedRate(i)}};
        const double discount = discounted(i) ? kCartDiscount : 0;
        if (discount > 0)
            s.cartLevelDiscountInPrimaryCurrency = discount;
        s.finalTotalAmount = s.totalInPrimaryCurrency = s.paidInPrimaryCurrency = kSaleTotal - discount;
        s.costInPrimaryCurrency = kSaleCost - returns * kReturnedCost;
        s.refundedInPrimaryCurrency = returns * kRefund;
        s.hasReturns = returns > 0;
        return s;
    }

    static ReturnTransaction returnOf(int r)
    {
        const int i = returnedSale(r);
        ReturnTransaction t;
        t.id = QStringLiteral("r%1").arg(r, 5, 10, QChar(u'0'));
        t.shopId = kShop;
        t.originalSaleId = saleId(i);
        t.returnedItems = {line(i, 0)};
        t.refundAmountInPrimaryCurrency = t.originalRefundAmount = kRefund;
        t.refundedCogsInPrimaryCurrency = kReturnedCost;
        t.processedByEmployeeId = QStringLiteral("seller-%1").arg(i % 10);
        t.createdAt = returnTime(r);
        return t;
    }

    static ConsumedCostLayer row(int sale, int n)
    {
        ConsumedCostLayer c;
        c.id = QStringLiteral("c%1-%2").arg(sale, 6, 10, QChar(u'0')).arg(n);
        c.originalCostLayerId = QStringLiteral("layer-%1").arg(sale % 997);
        c.saleId = saleId(sale);
        c.productId = line(sale, n).productId;
        c.quantityConsumed = 1;
        c.costAtTimeOfConsumption = kLineCost;
        c.createdAt = saleTime(sale);
        return c;
    }

    static OnlineOrder order(int o)
    {
        OnlineOrder order;
        order.id = QStringLiteral("o%1").arg(o, 5, 10, QChar(u'0'));
        order.shopId = kShop;
        order.orderNumber = o + 1;
        order.customer.name = QStringLiteral("زبون %1").arg(o);
        OrderItem item;
        item.productId = QStringLiteral("p%1").arg(o % kProducts, 5, 10, QChar(u'0'));
        item.productName = QStringLiteral("منتج");
        item.quantity = 2;
        item.price = orderInDollars(o) ? 10 : 15'000;
        order.items = {item};
        order.status = orderDelivered(o) ? OrderStatus::delivered : OrderStatus::cancelled;
        order.currency = orderInDollars(o) ? QStringLiteral("USD") : QStringLiteral("IQD");
        order.subtotal = order.total = item.price * item.quantity;
        order.createdAt = order.updatedAt = yearAgo().addMillis(static_cast<qint64>(o) * (365 * kDayMs / kOrders));
        return order;
    }

    static Product product(int p)
    {
        Product product;
        product.id = QStringLiteral("p%1").arg(p, 5, 10, QChar(u'0'));
        product.shopId = kShop;
        product.name = QStringLiteral("منتج رقم %1").arg(p);
        product.stock = 100;
        product.pricesIqd = {{QStringLiteral("retail"), 2'500.0}};
        product.costPriceInPrimaryCurrency = kLineCost;
        return product;
    }

    // How many returns each sale has.
    static QHash<int, int> returnsBySale()
    {
        QHash<int, int> counts;
        for (int r = 0; r < kReturns; ++r)
            ++counts[returnedSale(r)];
        return counts;
    }

    // Writes the year into `store`; `orderKey` is the online-order box's key of an order.
    static void seed(LocalStorageService &store, const std::function<QString(const OnlineOrder &)> &orderKey,
                     const std::function<QVariantMap(const OnlineOrder &)> &orderForm)
    {
        const QHash<int, int> returns = returnsBySale();
        const auto inBatches = [](const std::shared_ptr<Box> &box, int count, const auto &entryOf) {
            QMap<QString, QVariant> batch;
            for (int i = 0; i < count; ++i) {
                std::optional<std::pair<QString, QVariant>> entry = entryOf(i);
                if (entry)
                    batch.insert(entry->first, entry->second);
                if (batch.size() >= 20'000 || (i == count - 1 && !batch.isEmpty())) {
                    box->putAll(batch);
                    batch.clear();
                }
            }
        };
        const QString prefix = kShop + u'_';
        inBatches(store.box(QStringLiteral("sales")), kSales + kVoided,
                  [&](int i) -> std::optional<std::pair<QString, QVariant>> {
                      if (voided(i))
                          return std::nullopt;
                      return std::pair{prefix + saleId(i), QVariant(sale(i, returns.value(i)).toMap())};
                  });
        // A sale's rows, the first one lowered by each of its returns (the returned line).
        inBatches(store.box(QStringLiteral("consumed_cost_layers")), (kSales + kVoided) * kRowsPerSale,
                  [&](int k) -> std::optional<std::pair<QString, QVariant>> {
                      const int i = k / kRowsPerSale;
                      const int n = k % kRowsPerSale;
                      if (voided(i) || (n == 0 && returns.value(i) > 0))
                          return std::nullopt;
                      const ConsumedCostLayer c = row(i, n);
                      return std::pair{prefix + c.id, QVariant(c.toFirestore())};
                  });
        inBatches(store.box(QStringLiteral("returns")), kReturns, [&](int r) -> std::optional<std::pair<QString, QVariant>> {
            const ReturnTransaction t = returnOf(r);
            return std::pair{prefix + *t.id, QVariant(t.toMap())};
        });
        inBatches(store.box(QStringLiteral("online_orders")), kOrders,
                  [&](int o) -> std::optional<std::pair<QString, QVariant>> {
                      const OnlineOrder ord = order(o);
                      return std::pair{orderKey(ord), QVariant(orderForm(ord))};
                  });
        QList<Product> products;
        for (int p = 0; p < kProducts; ++p)
            products.append(product(p));
        ProductLocalRecords(store).saveProductsBatch(kShop, products);
    }
};

} // namespace norvale::bench
