// The supplier screens over a busy shop, local, offscreen:
// - the records page over 200,000 stored drawer movements, as after a start (the box opened again,
//   its entries undecoded, a new repository): from the page's building to its first list (target
//   300 ms), and from a payment's movement reaching the box to the list holding it,
//   the 150 ms debounce left out (target 100 ms);
// - the comparison of one product over 20,000 stored orders, as after a start: from the page's
//   building to its cards (target 300 ms). Both boxes are among those the store opens at its start,
//   so their opening is the start's cost, not the page's.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "features/cash_drawer/data/cash_movement_repository.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/suppliers/data/supplier_repository.h"
#include "features/suppliers/presentation/supplier_comparison_screen.h"
#include "features/suppliers/presentation/supplier_transaction_records_screen.h"
#include "shared/features/access_sources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
const Timestamp kFirstDay = Timestamp::fromMillis(1'700'000'000'000);
constexpr qint64 kDayMs = 86'400'000;

struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock{kFirstDay.addMillis(400 * kDayMs)};
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<CashMovementRepository> movements;
    std::shared_ptr<SupplierRepository> suppliers;
    std::shared_ptr<PurchaseOrderRepository> orders;
    ManualShopSource shop;
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{kShop};

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        movements = std::make_shared<CashMovementRepository>(till->database, *till->local, *till->sync, *till->queue,
                                                             *till->ids, &till->auth, environment);
        suppliers = std::make_shared<SupplierRepository>(till->database, *till->local, *till->sync, *till->ids, environment);
        orders = std::make_shared<PurchaseOrderRepository>(till->database, *till->local, *till->sync, suppliers, *till->ids,
                                                           environment);
        shop.setShopState(ShopState::of({kShop, kShop, {}}));
        for (int s = 0; s < 40; ++s) {
            Supplier supplier;
            supplier.id = u"s"_s + QString::number(s);
            supplier.name = u"مورد رقم "_s + QString::number(s);
            supplier.debtInPrimaryCurrency = 1000 * s;
            till->local->saveSupplier(kShop, supplier.toMap());
        }
    }

    SupplierScreensServices services()
    {
        SupplierScreensServices s;
        s.suppliers = suppliers;
        s.orders = orders;
        s.movements = movements;
        s.store = till->local.get();
        s.currentShopId = [] { return std::optional<QString>(kShop); };
        s.shop = &shop;
        s.employee = &employee;
        s.account = &account;
        s.clock = &clock;
        return s;
    }

    // `count` movements over a year; one in forty is a payment to supplier s7.
    void seedMovements(int count)
    {
        const std::shared_ptr<Box> box = till->local->box(u"cash_movements"_s);
        QMap<QString, QVariant> entries;
        for (int i = 0; i < count; ++i) {
            const bool supplier = i % 40 == 7;
            const CashMovement m = CashMovement::create(
                {.shopId = kShop,
                 .sessionId = u"s"_s + QString::number(i / 500),
                 .employeeId = kShop,
                 .type = supplier ? CashMovementType::purchasePayment : CashMovementType::salePayment,
                 .amountIqd = 1000.0 + i % 97,
                 .amountUsd = 0,
                 .reason = supplier ? u"دفعة للمورد: مورد رقم 7 - دفعة"_s : u"Sale payment"_s,
                 .relatedDocumentId = supplier ? u"s7"_s : u"sale-"_s + QString::number(i),
                 .createdAt = kFirstDay.addMillis(static_cast<qint64>(i) * (365 * kDayMs / count))});
            entries.insert(u"نقدي-"_s + QString::number(i), m.toMap());
            if (entries.size() >= 20000 || i == count - 1) {
                box->putAll(entries);
                entries.clear();
            }
        }
    }

    // `count` orders of 20 lines over 3,000 products and 40 suppliers.
    void seedOrders(int count)
    {
        const std::shared_ptr<Box> box = till->local->box(u"purchase_orders"_s);
        QMap<QString, QVariant> entries;
        for (int i = 0; i < count; ++i) {
            PurchaseOrder o;
            o.id = u"po"_s + QString::number(i);
            o.orderNumber = *o.id;
            o.supplierId = u"s"_s + QString::number(i % 40);
            o.supplierName = u"مورد رقم "_s + QString::number(i % 40);
            o.shopId = kShop;
            o.status = i % 9 == 0 ? PurchaseOrderStatus::cancelled : PurchaseOrderStatus::received;
            o.orderDate = kFirstDay.addMillis(static_cast<qint64>(i % 997) * 3'600'000);
            o.createdAt = o.orderDate;
            o.updatedAt = o.orderDate;
            for (int l = 0; l < 20; ++l) {
                PurchaseOrderItem item;
                item.productId = u"p"_s + QString::number((i * 7 + l) % 3000);
                item.productName = u"منتج رقم "_s + QString::number((i * 7 + l) % 3000);
                item.quantity = 10 + l;
                item.costPriceInTransactionCurrency = 1250 + i % 50;
                item.costPriceInPrimaryCurrency = 1250 + i % 50;
                o.items.append(item);
                o.totalAmount += item.lineTotal();
            }
            o.totalInPrimaryCurrency = o.totalAmount;
            entries.insert(kShop + u'_' + *o.id, o.toFirestore());
            if (entries.size() >= 1000 || i == count - 1) {
                box->putAll(entries);
                entries.clear();
            }
        }
    }
};

Supplier supplierSeven()
{
    Supplier s;
    s.id = u"s7"_s;
    s.name = u"مورد رقم 7"_s;
    s.debtInPrimaryCurrency = 7000;
    return s;
}

void BM_RecordsPageOver200kMovements(benchmark::State &state)
{
    World w;
    w.seedMovements(200000);
    bench::Figure first("supplier_screens_bench",
                        "the supplier's records page over 200,000 stored movements to its first list after a start", 300, "ms");
    bench::Figure reload("supplier_screens_bench", "the reload after a payment, the debounce left out", 100, "ms");
    int extra = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.movements.reset();
        w.till->local->store()->closeBox(CashMovementRepository::kBox);
        // The store opens the journal at its start, before any page: the page waits for the index
        // over the entries as the opening left them, undecoded, not for the opening itself.
        (void)w.till->local->box(CashMovementRepository::kBox);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        // A repository of its own each time over the box opened again: the journal's index is
        // built anew, as after a start.
        w.movements = std::make_shared<CashMovementRepository>(w.till->database, *w.till->local, *w.till->sync,
                                                               *w.till->queue, *w.till->ids, &w.till->auth,
                                                               RepositoryEnvironment{&w.clock, &w.till->connectivity});
        SupplierTransactionRecordsScreen screen(w.services(), supplierSeven());
        screen.resize(1280, 800);
        screen.show();
        while (screen.bodyState() != u"list"_s)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        first.add(t.nsecsElapsed() / 1e6);
        const qsizetype shown = screen.shownMovements().size();

        // A payment's movement reaches the box; the debounce is the fake clock's, skipped here.
        const CashMovement payment = CashMovement::create({.shopId = kShop,
                                                           .sessionId = u"now"_s,
                                                           .employeeId = kShop,
                                                           .type = CashMovementType::purchasePayment,
                                                           .amountIqd = 2500,
                                                           .amountUsd = 0,
                                                           .reason = u"دفعة للمورد: مورد رقم 7 - نقد"_s,
                                                           .relatedDocumentId = u"s7"_s},
                                                          w.clock);
        t.restart();
        w.movements->saveCashMovement(payment.copyWith(u"نقدي-x"_s + QString::number(extra++)));
        QCoreApplication::processEvents();
        w.clock.advance(SupplierTransactionsFeed::kDebounce);
        while (screen.shownMovements().size() == shown)
            QCoreApplication::processEvents();
        reload.add(t.nsecsElapsed() / 1e6);
    }
    first.report();
    reload.report();
}
BENCHMARK(BM_RecordsPageOver200kMovements)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_ComparisonOver20kOrders(benchmark::State &state)
{
    World w;
    w.seedOrders(20000);
    Product product;
    product.id = u"p42"_s;
    product.name = u"منتج رقم 42"_s;
    qsizetype cards = 0;
    bench::Figure figure("supplier_screens_bench", "the supplier comparison over 20,000 stored orders after a start", 300, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        w.orders.reset();
        w.till->local->store()->closeBox(PurchaseOrderRepository::kBox);
        // Opened at the store's start, as the journal is.
        (void)w.till->local->box(PurchaseOrderRepository::kBox);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        // A repository of its own each time over the box opened again: the orders are decoded
        // anew, as after a start.
        w.orders = std::make_shared<PurchaseOrderRepository>(w.till->database, *w.till->local, *w.till->sync, w.suppliers,
                                                             *w.till->ids, RepositoryEnvironment{&w.clock, &w.till->connectivity});
        SupplierComparisonScreen screen(w.services(), product);
        screen.resize(1280, 800);
        screen.show();
        while (screen.isLoading())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        figure.add(t.nsecsElapsed() / 1e6);
        cards = screen.supplierInfos().size();
    }
    if (cards == 0)
        state.SkipWithError("no supplier was compared");
    state.counters["suppliers"] = static_cast<double>(cards);
    figure.report();
}
BENCHMARK(BM_ComparisonOver20kOrders)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
