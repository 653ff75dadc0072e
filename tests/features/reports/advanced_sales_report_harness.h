/*
 * Gives the report tests a fixture that owns the clock, the cloud, the machine and the
 * repositories, and lends them to a controller through sources(). A test stores its records, calls
 * open(), then reads the controller's state. Time moves only when a helper advances the fake
 * clock, so slow reads are played out without real waiting. Counters, waits and failure flags are
 * plain members that the source functions read at each call, so a test can change them between
 * loads.
 */
#pragma once

// One machine of a shop, offline on the embedded backend with a fake clock, whose local store the
// tests fill with sales, returns, orders, rows, products and clients, and the advanced sales
// report's controller over it as the application builds it.

#include "features/reports/application/advanced_sales_report_controller.h"

#include "core/data/repo_test_fixture.h"
#include "features/clients/data/client_local_records.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/products/data/product_local_records.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sale_local_records.h"
#include "features/sales/data/sales_repository.h"
#include "shared/utils/shop_date_utils.h"
#include "support/drive.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <chrono>
#include <memory>

namespace norvale::test {

// The same id stands for the shop, its owner, the machine's user and the employee on stored
// records.
inline const QString kReportShop = QStringLiteral("owner1");

// Uses a fixed offset of three hours and returns UTC: 10:00 in Iraq becomes 07:00 UTC.
inline QDateTime iraqAt(QDate date, int hour, int minute = 0)
{
    return QDateTime(date, QTime(hour, minute), QTimeZone(3 * 3600)).toUTC();
}

// Keeps the order of the list. A sale without an id gives an empty string, so the lengths still
// match.
inline QStringList idsOf(const QList<Sale> &sales)
{
    QStringList out;
    for (const Sale &s : sales)
        out.append(s.id.value_or(QString()));
    return out;
}

class AdvancedSalesHarness : public ::testing::Test {
protected:
    // Today on the fake clock: 20 May 2026, 10:00 in Iraq.
    static inline const QDate kToday{2026, 5, 20};

    void SetUp() override
    {
        // The clock is set before the machine and the repositories are built on it.
        clock.setNow(Timestamp::fromDateTime(iraqAt(kToday, 10)));
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kReportShop}), {{u"ownerId"_s, kReportShop}}));
        machine = std::make_unique<Machine>(cloud, kReportShop);
        // Holds pointers to the clock and to the machine's connectivity, so going offline below is
        // seen by the repositories already made.
        const RepositoryEnvironment env{&clock, &machine->connectivity};
        sales = std::make_shared<SalesRepository>(machine->database, *machine->local, *machine->sync, &machine->auth, env);
        orders = std::make_shared<OnlineOrdersRepository>(machine->database, *machine->local, *machine->sync,
                                                          &machine->auth, env);
        returns = std::make_shared<ReturnRepository>(machine->database, *machine->local, *machine->sync, &machine->auth, env);
        // The machine holds the shop's sales: an old one, before every period the tests read.
        storeSale(u"ANCIENT"_s, iraqAt(QDate(2020, 1, 5), 12), 1000, 100);
        sales->markSalesBoxWhole(kReportShop);
        FinancialFactsService::Sources s;
        s.sales = sales;
        s.orders = orders;
        s.returns = returns;
        s.local = machine->local.get();
        // Reads the member at each call, so a test may change rate after set-up.
        s.currentRate = [this] { return rate; };
        facts = std::make_shared<FinancialFactsService>(std::move(s));
        // Comes last, once the shop's document is written and the repositories are in place.
        machine->setOnline(false);
    }

    void TearDown() override
    {
        // The controller's sources point into this fixture, so it is released while the members
        // still exist, and pending events are run before they go.
        controller.reset();
        settleEvents();
    }

    // Takes the list and the failure flag by value, because the coroutine may sleep long after its
    // caller has returned. Both are fixed at the call: a product stored during the wait isn't in
    // the result.
    static QCoro::Task<QList<Product>> productsAfter(FakeClock *clock, std::chrono::milliseconds wait, QList<Product> list,
                                                     bool fail)
    {
        if (wait.count() > 0)
            co_await clock->sleep(wait);
        if (fail)
            throw std::runtime_error("the catalogue can't be read");
        co_return list;
    }

    static QCoro::Task<QList<InstallmentPayment>> paymentsOf(QList<InstallmentPayment> list, bool fail)
    {
        if (fail)
            throw std::runtime_error("the installment payments can't be read");
        co_return list;
    }

    AdvancedSalesReportController::Sources sources()
    {
        AdvancedSalesReportController::Sources s;
        s.facts = facts;
        s.salesForRange = [this](QString shop, QDateTime start, QDateTime end) {
            // Only reads made through this function are counted; the facts service goes to the
            // sales repository on its own.
            ++comparisonReads;
            return sales->getSalesForDateRange(std::move(shop), std::move(start), std::move(end));
        };
        s.returnsForRange = [this](QString shop, QDateTime start, QDateTime end) {
            return returns->getReturnsForDateRange(std::move(shop), std::move(start), std::move(end));
        };
        s.products = [this](QString shop) {
            // Numbers the reads from 0 across every controller of the test. The number picks the
            // wait of the same place in productWaits, and a read beyond the list doesn't wait.
            const int call = productReads++;
            const std::chrono::milliseconds wait = productWaits.value(call, std::chrono::milliseconds(0));
            return productsAfter(&clock, wait, ProductLocalRecords(*machine->local).getAllProducts(shop), productsFail);
        };
        s.clients = [this](QString shop) { return ClientLocalRecords(*machine->local).getAllClients(shop); };
        // Ignores the shop and the period: the test's list is returned whatever range is loaded.
        s.installmentPayments = [this](QString, Timestamp, Timestamp) {
            return paymentsOf(installmentPayments, installmentsFail);
        };
        // The clock is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing.
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        return s;
    }

    // A new controller, its first load (and comparison) run to its end.
    AdvancedSalesReportController &open()
    {
        controller = std::make_shared<AdvancedSalesReportController>(kReportShop, sources());
        settle();
        return *controller;
    }

    void settleEvents()
    {
        // Runs what is already due without moving the clock, so a sleeping read stays asleep.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    // Runs the loop, moving the fake clock, until no load runs.
    void settle()
    {
        // Needs controller to be set. Events run before the flags are read, then time moves by 100
        // ms, so a read waiting 1000 ms takes about ten rounds. The limit of 2000 rounds is 200
        // seconds of fake time, after which the test fails instead of hanging.
        for (int round = 0; round < 2000; ++round) {
            QCoreApplication::processEvents();
            const AdvancedSalesReportState &s = controller->state();
            if (!s.isLoading && !s.isComputingComparison)
                return;
            clock.advance(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "the report never finished loading";
    }

    // Returns when this task is done; a comparison it started may still be running, so callers
    // follow it with settle().
    void run(QCoro::Task<void> task) { drive(std::move(task), clock); }

    Sale makeSale(const QString &id, const QDateTime &at, double total, double cost,
                  const QList<std::pair<QString, double>> &lines = {{u"P1"_s, 0}})
    {
        Sale s;
        s.id = id;
        s.shopId = kReportShop;
        s.employeeId = kReportShop;
        s.createdAt = Timestamp::fromDateTime(at);
        s.totalInPrimaryCurrency = s.finalTotalAmount = s.paidInPrimaryCurrency = total;
        s.costInPrimaryCurrency = cost;
        // The sum decides how lines are priced. Two lines without values in a sale of 1,000 get
        // 500 each; as soon as one line has a value, each line keeps its own, even 0, and nothing
        // makes them add up to the total.
        double sum = 0;
        for (const auto &l : lines)
            sum += l.second;
        for (const auto &[productId, value] : lines) {
            CartItem line;
            line.productId = productId;
            line.name = productId;
            line.quantity = 1;
            // Lines without a value of their own share the total evenly.
            line.pricesIqd = {{u"retail"_s, sum > 0 ? value : total / static_cast<double>(lines.size())}};
            s.items.append(line);
        }
        // Paid in full by a single cash payment, in step with the paid amount above.
        s.paymentMethods = {QVariantMap{{u"method"_s, u"cash"_s}, {u"amount"_s, total}}};
        return s;
    }

    void store(const Sale &sale) { SaleLocalRecords(*machine->local).saveSale(kReportShop, sale); }

    void storeSale(const QString &id, const QDateTime &at, double total, double cost)
    {
        store(makeSale(id, at, total, cost));
    }

    // Doesn't touch the original sale or check that saleId exists. The cost is the part of the
    // goods' cost taken back with the refund.
    void storeReturn(const QString &id, const QString &saleId, const QDateTime &at, double refund, double cost)
    {
        ReturnTransaction r;
        r.id = id;
        r.shopId = kReportShop;
        r.originalSaleId = saleId;
        r.processedByEmployeeId = kReportShop;
        r.refundAmountInPrimaryCurrency = r.originalRefundAmount = refund;
        r.refundedCogsInPrimaryCurrency = cost;
        r.createdAt = Timestamp::fromDateTime(at);
        CartItem line;
        line.productId = u"P1"_s;
        line.name = u"P1"_s;
        r.returnedItems = {line};
        machine->local->saveReturn(kReportShop, r.toMap());
    }

    // One unit of P1 consumed by the given sale, with a cost of its own that need not match the
    // sale's.
    void storeRow(const QString &id, const QString &saleId, const QDateTime &at, double cost)
    {
        ConsumedCostLayer row;
        row.id = id;
        row.originalCostLayerId = u"L1"_s;
        row.saleId = saleId;
        row.productId = u"P1"_s;
        row.quantityConsumed = 1;
        row.costAtTimeOfConsumption = cost;
        row.createdAt = Timestamp::fromDateTime(at);
        InventoryLocalRecords(*machine->local).saveConsumedCostLayer(kReportShop, row);
    }

    // Without a currency the order is in dinars, and without a stored rate it carries none.
    void storeOrder(const QString &id, const QDateTime &at, double total, OrderStatus status,
                    const QString &currency = u"IQD"_s, std::optional<double> storedRate = std::nullopt)
    {
        OnlineOrder o;
        o.id = id;
        o.shopId = kReportShop;
        o.orderNumber = 1;
        o.status = status;
        o.total = o.subtotal = total;
        o.currency = currency;
        o.createdAt = o.updatedAt = Timestamp::fromDateTime(at);
        // Delivery falls forty days after creation, to tell the two dates apart. The LL keeps the
        // product in 64 bits: 40 * 86,400,000 = 3,456,000,000 is too large for a 32-bit int.
        if (status == OrderStatus::delivered)
            o.deliveredAt = o.createdAt.addMillis(40LL * 86'400'000);
        if (storedRate)
            o.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, *storedRate}};
        orders->storeLocally(o);
    }

    void storeProduct(const QString &id, const QString &name, std::optional<QString> category = std::nullopt,
                      std::optional<QString> brand = std::nullopt, std::optional<QString> categoryId = std::nullopt)
    {
        Product p;
        p.id = id;
        p.shopId = kReportShop;
        p.name = name;
        p.category = std::move(category);
        p.categoryId = std::move(categoryId);
        p.brand = std::move(brand);
        p.createdAt = p.updatedAt = clock.now();
        ProductLocalRecords(*machine->local).saveProduct(kReportShop, p);
    }

    void storeClient(const QString &id, const QString &name)
    {
        Client c(kReportShop, name, clock);
        c.id = id;
        ClientLocalRecords(*machine->local).saveClient(kReportShop, c);
    }

    // Declared first because the cloud refers to the clock and the machine to the cloud; members
    // are destroyed in reverse, so each goes before what it uses.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::shared_ptr<SalesRepository> sales;
    std::shared_ptr<OnlineOrdersRepository> orders;
    std::shared_ptr<ReturnRepository> returns;
    std::shared_ptr<FinancialFactsService> facts;
    // The plain members below would be destroyed before this one, which is why TearDown resets it
    // by hand.
    std::shared_ptr<AdvancedSalesReportController> controller;
    double rate = 1500;
    int comparisonReads = 0;
    int productReads = 0;
    // The wait of each catalogue read, by its number in productReads; an empty list means no read
    // waits.
    QList<std::chrono::milliseconds> productWaits;
    QList<InstallmentPayment> installmentPayments;
    bool installmentsFail = false;
    bool productsFail = false;
};

} // namespace norvale::test
