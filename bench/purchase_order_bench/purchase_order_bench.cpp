// The purchase orders, local, in one run: the first list of getPurchaseOrders with 5,000 stored
// orders of 20 lines each (what the order list and the supplier details wait on), against reading
// the same entries from the box; both are reported, and the ratio as `ratio` (goal: at most 3).

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/suppliers/data/supplier_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;

// The members stand in the order they depend on one another. The machine is built from the two
// directories' paths and the clock, and the repositories from the machine's parts. Destruction
// runs backwards, so the repositories go before the machine and the machine goes before its
// directories are removed.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<SupplierRepository> suppliers;
    std::shared_ptr<PurchaseOrderRepository> orders;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        // Holds plain pointers to the clock and to the machine's connectivity, so both must
        // outlive every repository built with it.
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        suppliers = std::make_shared<SupplierRepository>(till->database, *till->local, *till->sync, *till->ids, environment);
        orders = std::make_shared<PurchaseOrderRepository>(till->database, *till->local, *till->sync, suppliers,
                                                           *till->ids, environment);
    }

    // Puts entries straight into the box, so key and map must have the form the repository reads
    // back. Ids start at po0 on each call, so a second call would overwrite the first orders
    // instead of adding more.
    void seedOrders(int count, int lines)
    {
        const std::shared_ptr<Box> box = till->local->box(u"purchase_orders"_s);
        QMap<QString, QVariant> entries;
        for (int i = 0; i < count; ++i) {
            PurchaseOrder o;
            o.id = u"po"_s + QString::number(i);
            o.orderNumber = *o.id;
            o.supplierId = u"s"_s + QString::number(i % 40);
            o.supplierName = u"مورد "_s + QString::number(i % 40);
            o.shopId = kShop;
            // The hour offset wraps after 997 orders, so po0 and po997 share a date. With 5,000
            // orders each date is held by five or six of them, and the list meets both equal dates
            // and dates out of id order.
            o.orderDate = Timestamp::fromMillis(1'700'000'000'000 + qint64(i % 997) * 3'600'000);
            o.createdAt = o.orderDate;
            o.updatedAt = o.orderDate;
            o.notes = u"ملاحظة الطلب"_s;
            for (int l = 0; l < lines; ++l) {
                PurchaseOrderItem item;
                // Neighbouring orders share all but one of their products: with 20 lines, po0 has
                // p0 to p19 and po1 has p1 to p20. Past the end it wraps, so po2999 has p2999 and
                // then p0 to p18.
                item.productId = u"p"_s + QString::number((i + l) % 3000);
                item.productName = u"منتج رقم "_s + QString::number((i + l) % 3000);
                item.quantity = 10 + l;
                // Gives 0, 1 or 2, below the ordered quantity of at least 10, so no line is fully
                // received.
                item.receivedQuantity = l % 3;
                item.costPriceInTransactionCurrency = 1250;
                item.costPriceInPrimaryCurrency = 1250;
                item.unit = u"كرتون"_s;
                if (l % 4 == 0)
                    item.variantId = u"v"_s + QString::number(l);
                o.items.append(item);
                o.totalAmount += item.lineTotal();
            }
            o.totalInPrimaryCurrency = o.totalAmount;
            entries.insert(kShop + u'_' + *o.id, o.toFirestore());
            // Writes in batches of 1,000, which keeps the map small. The second condition flushes
            // the remainder: 2,500 orders go out after i = 999, 1999 and 2499.
            if (entries.size() >= 1000 || i == count - 1) {
                box->putAll(entries);
                entries.clear();
            }
        }
    }
};

// Each iteration times the list and then the plain read, and adds their quotient as one sample: 30
// ms against 10 ms gives 3. Seeding comes before the loop and is in no figure.
void BM_FirstOrderListAgainstReadingTheBox(benchmark::State &state)
{
    World w;
    w.seedOrders(5000, 20);
    bench::Figure ratio("purchase_order_bench", "the first list of getPurchaseOrders, 5,000 orders of 20 lines, against reading the box", 3, "x");
    bench::Figure listFigure("purchase_order_bench", "the first list", bench::kNoTarget, "ms");
    bench::Figure boxRead("purchase_order_bench", "the same entries read from the box", bench::kNoTarget, "ms");
    bench::Figure create("purchase_order_bench", "of the first list, the stream's making", bench::kNoTarget, "ms");
    for (auto _ : state) {
        // A repository of its own each time: what a start of the application meets.
        const PurchaseOrderRepository orders(w.till->database, *w.till->local, *w.till->sync, w.suppliers, *w.till->ids,
                                             RepositoryEnvironment{&w.clock, &w.till->connectivity});
        QElapsedTimer t;
        t.start();
        // Minus one means that no list has arrived. Zero could not serve, because an empty first
        // list would then keep the wait below going.
        qsizetype listed = -1;
        {
            QObject context;
            const auto stream = orders.getPurchaseOrders(kShop);
            // The timer runs on, so the making of the stream is also part of the list's time.
            create.add(t.nsecsElapsed() / 1e6);
            DeltaSubscription sub = stream->listen(&context, [&](const QList<PurchaseOrder> &list) {
                if (listed < 0)
                    listed = list.size();
            });
            while (listed < 0)
                QCoreApplication::processEvents();
        }
        // Read after the block closes, so the list's time includes taking down the subscription,
        // the stream and the context.
        const double listMs = t.nsecsElapsed() / 1e6;
        // Returns ahead of the reports, so a list of the wrong length gives an error and no
        // figures.
        if (listed != 5000) {
            state.SkipWithError("the list did not hold every order");
            return;
        }

        t.restart();
        const QList<QVariantMap> read = w.till->local->getAllPurchaseOrders(kShop);
        benchmark::DoNotOptimize(read);
        const double boxMs = t.nsecsElapsed() / 1e6;
        listFigure.add(listMs);
        boxRead.add(boxMs);
        ratio.add(listMs / boxMs);
    }
    ratio.report();
    listFigure.report();
    boxRead.report();
    create.report();
}
// A fixed iteration count replaces the library's own choice, so each figure gets at most
// bench::kRuns samples.
BENCHMARK(BM_FirstOrderListAgainstReadingTheBox)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

// The repository's reading of the same entries as records, without the stream around it: the
// first listing, and a listing again with nothing changed.
void BM_StoredOrdersAsRecords(benchmark::State &state)
{
    World w;
    w.seedOrders(5000, 20);
    bench::Figure first("purchase_order_bench", "the stored orders as records, a first listing", bench::kNoTarget, "ms");
    bench::Figure again("purchase_order_bench", "the same again with nothing changed", bench::kNoTarget, "ms");
    for (auto _ : state) {
        // Built anew in each iteration and before the timer starts. A repository kept across
        // iterations would make only the first iteration's listing a first one.
        const PurchaseOrderRepository orders(w.till->database, *w.till->local, *w.till->sync, w.suppliers, *w.till->ids,
                                             RepositoryEnvironment{&w.clock, &w.till->connectivity});
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(orders.storedOrders(kShop));
        first.add(t.nsecsElapsed() / 1e6);
        t.restart();
        // Must go to the same repository object as the call above, with no write between them, or
        // it would measure another first listing.
        benchmark::DoNotOptimize(orders.storedOrders(kShop));
        again.add(t.nsecsElapsed() / 1e6);
    }
    first.report();
    again.report();
}
BENCHMARK(BM_StoredOrdersAsRecords)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run, because the list benchmark waits by processing Qt
    // events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
