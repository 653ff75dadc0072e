// The balance sheet of a shop of three years, offline, in the local store: 200,000 drawer
// movements, 20,000 products with 50,000 cost layers, 2,000 clients, 200 suppliers and 1,000 owner
// transactions. The sheet is timed with the boxes as the application holds them after its first
// report, and set against a plain decode, in the same run, of the records it reads (target: at
// most twice the decode).

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/clients/data/client_local_records.h"
#include "features/clients/domain/client.h"
#include "features/deposits/data/owner_transaction_local_records.h"
#include "features/products/data/product_local_records.h"
#include "features/deposits/domain/owner_transaction.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/products/domain/product.h"
#include "features/reports/application/balance_sheet_controller.h"
#include "features/shop_setup/data/shop_repository.h"
#include "features/suppliers/domain/supplier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "../support/bench_figures.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

constexpr int kMovements = 200'000;
constexpr int kProducts = 20'000;
constexpr int kLayers = 50'000;
constexpr int kClients = 2'000;
constexpr int kSuppliers = 200;
constexpr int kOwnerTransactions = 1'000;
constexpr qint64 kDayMs = 86'400'000;
const QString kShop = StoreMachine::kShop;

// A fixed instant rather than the real time, so the seeded dates and the day of the sheet are the
// same in each run.
Timestamp now()
{
    return Timestamp::fromMillis(1'765'000'000'000LL);
}

// Three times 365 days, 1,095 in all, with no leap day counted; seed() spreads its dates over the
// same span.
Timestamp threeYearsAgo()
{
    return now().addMillis(-3 * 365 * kDayMs);
}

// Deals the kinds out in a fixed rotation of eight. Sale payments hold two of the places, so they
// make up a quarter of the movements: m = 13 gives place 5, a sale payment.
CashMovementType movementType(int m)
{
    static const CashMovementType kinds[] = {CashMovementType::expensePayment,  CashMovementType::refundPayment,
                                             CashMovementType::purchasePayment, CashMovementType::cardSalePayment,
                                             CashMovementType::initial,         CashMovementType::salePayment,
                                             CashMovementType::salePayment,     CashMovementType::cashIn};
    return kinds[m % 8];
}

// Runs a coroutine to its end from ordinary code by turning the event loop on this thread. The
// result is moved into an optional, so T needs no default constructor. The task must end with a
// value, since only that ends the loop.
template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    // The lambda captures nothing and takes the task as a parameter, so the task lives in the
    // coroutine's own frame. The reference to the optional holds because await() doesn't return
    // before it is filled.
    auto run = [](QCoro::Task<T> t, std::optional<T> &o) -> QCoro::Task<void> { o.emplace(co_await std::move(t)); };
    startDetached(run(std::move(task), out), u"bench balance sheet"_s);
    while (!out)
        QCoreApplication::processEvents();
    return std::move(*out);
}

// The folders and the clock are declared before the store machine that is built on them, so they
// are destroyed after it.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock{now()};
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<ConsumedCostLayerRepository> consumed;
    std::shared_ptr<CostLayerRepository> layers;
    std::shared_ptr<ShopRepository> shops;
    std::shared_ptr<BalanceSheetSources> sources;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        // Set before the first record is written, so both the seeding and the sheet work offline.
        till->setOnline(false);
        const RepositoryEnvironment env{&clock, &till->connectivity};
        LocalStorageService &local = *till->local;
        consumed = std::make_shared<ConsumedCostLayerRepository>(till->database, local, *till->sync, &till->auth, env);
        layers = std::make_shared<CostLayerRepository>(till->database, local, *till->sync, &till->auth, *till->ids,
                                                       consumed, env);
        shops = std::make_shared<ShopRepository>(till->database, local, *till->sync, &till->auth, env);
        // The records are in place before the sheet's sources are made.
        seed();

        BalanceSheetSources::Repositories r;
        // A shop that isn't found gives an empty currency instead of an error.
        r.currency = [this](QString shop) -> QCoro::Task<QString> {
            const std::optional<Shop> s = co_await shops->getShop(shop);
            co_return s ? s->primaryCurrency : QString();
        };
        r.local = &local;
        // The clock is a member of this struct, so the shared pointer gets a deleter that does
        // nothing; the default one would try to free memory that was never allocated on its own.
        r.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        // This lambda and the currency one keep a pointer to this object, so a World must stay
        // where it was built. The static in world() sees to that.
        r.costLayers = [this](QString shop) { return layers->getAllCostLayers(std::move(shop)); };
        sources = std::make_shared<BalanceSheetSources>(r);
    }

    // Derives each amount, date and link from a running index, so the boxes hold the same records
    // in each run. The batch map is reused and has to be cleared after each putAll, or one box's
    // records would land in the next.
    void seed()
    {
        LocalStorageService &local = *till->local;
        const qint64 span = 3 * 365 * kDayMs;
        QMap<QString, QVariant> batch;
        for (int m = 0; m < kMovements; ++m) {
            CashMovement::Args a;
            a.shopId = kShop;
            // A session gets 180 movements, so the 200,000 fall into 1,112 sessions, the last one
            // only partly filled.
            a.sessionId = u"session%1"_s.arg(m / 180);
            a.employeeId = kShop;
            a.type = movementType(m);
            // Amounts run from 500 to 10,250 in steps of 250, so none is zero.
            a.amountIqd = 500 + m % 40 * 250;
            a.reason = u"حركة"_s;
            // The step is 94,608,000,000 / 200,000 = 473,040 ms, a movement about every eight
            // minutes, with the last just short of now().
            a.createdAt = threeYearsAgo().addMillis(qint64(m) * (span / kMovements));
            // Padding to six digits, as in m000042, makes the order of the keys the order of
            // creation.
            batch.insert(u"m%1"_s.arg(m, 6, 10, QChar(u'0')), CashMovement::create(a, clock).toMap());
        }
        local.box(u"cash_movements"_s)->putAll(batch);
        batch.clear();
        QList<Product> products;
        for (int p = 0; p < kProducts; ++p) {
            Product product;
            product.id = u"p%1"_s.arg(p, 5, 10, QChar(u'0'));
            product.name = u"منتج %1"_s.arg(p);
            product.shopId = kShop;
            // Every tenth product is sold out; the others hold 2 to 8 pieces.
            product.stock = p % 10 == 0 ? 0 : 2 + p % 7;
            product.costPriceInPrimaryCurrency = 1'000 + p % 30 * 50;
            product.createdAt = product.updatedAt = threeYearsAgo();
            products.append(product);
        }
        ProductLocalRecords(local).saveProductsBatch(kShop, products);
        for (int l = 0; l < kLayers; ++l) {
            CostLayer layer;
            layer.id = u"l%1"_s.arg(l, 5, 10, QChar(u'0'));
            // The remainder spreads 50,000 layers over 20,000 products: the first 10,000 products
            // get three layers each and the rest two.
            layer.productId = u"p%1"_s.arg(l % kProducts, 5, 10, QChar(u'0'));
            layer.shopId = kShop;
            layer.purchaseOrderId = u"po%1"_s.arg(l / 50);
            layer.costInPrimaryCurrency = 900 + l % 40 * 25;
            layer.initialQuantity = 5;
            // Every fourth layer is used up. The others keep 2 to 4 pieces, below the initial 5,
            // so 37,500 layers still hold stock.
            layer.remainingQuantity = l % 4 == 0 ? 0 : 1 + l % 4;
            layer.createdAt = threeYearsAgo().addMillis(qint64(l) * (span / kLayers));
            // The id follows the last underscore of the key, which is where decode() looks for it.
            batch.insert(kShop + u'_' + *layer.id, layer.toMap());
        }
        local.box(u"cost_layers"_s)->putAll(batch);
        batch.clear();
        for (int c = 0; c < kClients; ++c) {
            Client client(kShop, u"زبون %1"_s.arg(c), clock);
            client.id = u"c%1"_s.arg(c, 4, 10, QChar(u'0'));
            // Gives balances of all three signs: c = 21 has -500, c = 20 has 0 and c = 22 has
            // 2,000.
            client.debtInPrimaryCurrency = c % 3 == 0 ? -500 : 1'000 * (c % 20);
            ClientLocalRecords(local).saveClient(kShop, client);
        }
        for (int s = 0; s < kSuppliers; ++s) {
            Supplier supplier;
            supplier.id = u"sup%1"_s.arg(s, 3, 10, QChar(u'0'));
            supplier.name = u"مورد %1"_s.arg(s);
            // Debts run from 0 to 80,000, and every ninth supplier is owed nothing.
            supplier.debtInPrimaryCurrency = 10'000 * (s % 9);
            batch.insert(kShop + u'_' + *supplier.id, supplier.toMap());
        }
        local.box(u"suppliers"_s)->putAll(batch);
        batch.clear();
        for (int t = 0; t < kOwnerTransactions; ++t) {
            OwnerTransaction tx;
            tx.id = u"t%1"_s.arg(t, 4, 10, QChar(u'0'));
            tx.shopId = kShop;
            tx.userId = kShop;
            // 334 withdrawals stand against 666 deposits of similar size, so the deposits outweigh
            // them and the owner's capital comes out above zero, as the benchmark's check
            // requires.
            tx.type = t % 3 == 0 ? OwnerTransaction::kWithdrawal : OwnerTransaction::kDeposit;
            tx.amountIqd = tx.amountInPrimaryCurrency = 50'000 + t % 10 * 5'000;
            tx.date = threeYearsAgo().addMillis(qint64(t) * (span / kOwnerTransactions));
            OwnerTransactionLocalRecords(local).saveOwnerTransaction(kShop, tx);
        }
    }

    BalanceSheetData sheet() { return await(sources->compute(kShop, now())); }

    // The records the sheet reads, decoded from their boxes, with nothing kept between reads.
    qsizetype decode()
    {
        qsizetype read = 0;
        for (const QString &name : {u"cash_movements"_s, u"products"_s, u"cost_layers"_s, u"clients"_s,
                                    u"suppliers"_s, u"owner_transactions"_s}) {
            const std::shared_ptr<Box> box = till->local->box(name);
            for (auto it = box->entries().constBegin(); it != box->entries().constEnd(); ++it) {
                const QVariantMap map = it.value().toMap();
                // Takes what follows the last underscore, so a key ending in _c0042 gives c0042.
                // With no underscore lastIndexOf returns -1, and the whole key is kept.
                const QString id = it.key().mid(it.key().lastIndexOf(u'_') + 1);
                // Each branch tests a field of the decoded object, so the decoding has a result
                // that is used. The sum counts the records that pass these tests, not all the
                // records: a client at -500 adds nothing.
                if (name == u"cash_movements"_s)
                    read += CashMovement::fromMap(map, it.key()).amountIqd > 0;
                else if (name == u"products"_s)
                    read += Product::fromMap(map).stock >= 0;
                else if (name == u"cost_layers"_s)
                    read += CostLayer::fromMap(map, id).remainingQuantity > 0;
                else if (name == u"clients"_s)
                    read += Client::fromMap(map, id, clock).debtInPrimaryCurrency > 0;
                else if (name == u"suppliers"_s)
                    read += Supplier::fromMap(map, id).debtInPrimaryCurrency > 0;
                else
                    read += OwnerTransaction::fromMap(map, id).amountIqd > 0;
            }
        }
        return read;
    }
};

// Seeded on the first call, inside the benchmark and before its timed loop. By then main has made
// the QCoreApplication that await() needs.
World &world()
{
    static World w;
    return w;
}

bench::Figure g_sheet("balance_sheet_bench", "balance sheet of three years, the boxes as after the first report",
                      bench::kNoTarget, "ms");
bench::Figure g_decode("balance_sheet_bench", "a plain decode of the records the sheet reads", bench::kNoTarget,
                       "ms");
// Made of one ratio per round, so sheet and decode are always compared within the same round.
bench::Figure g_ratio("balance_sheet_bench", "balance sheet against its decode", 2, "x");

double millisOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The first sheet is computed untimed, so that whatever is kept after a first report is already
// there. Each round then times one sheet and one full decode back to back, under the same load of
// the machine.
void BM_BalanceSheet(benchmark::State &state)
{
    World &w = world();
    (void)w.sheet();
    for (auto _ : state) {
        // Declared outside the timed lambda, so the sheet can be checked after the clock has
        // stopped.
        BalanceSheetData d;
        const double sheet = millisOf([&] { d = w.sheet(); });
        qsizetype read = 0;
        const double decode = millisOf([&] { read = w.decode(); });
        // Keeps the compiler from dropping the decode, whose count is otherwise unused.
        benchmark::DoNotOptimize(read);
        g_sheet.add(sheet);
        g_decode.add(decode);
        // A sheet of 300 ms over a decode of 200 ms gives 1.5, within the target of 2.
        g_ratio.add(sheet / decode);
        // The seeded records make each of these parts positive. A sheet that skipped a box would
        // be quick but wrong, and is reported as an error here.
        if (d.cash <= 0 || d.inventoryValue <= 0 || d.accountsReceivable <= 0 || d.accountsPayable <= 0
            || d.ownerCapital <= 0 || !d.isBalanced())
            state.SkipWithError("the sheet missed records");
    }
}
BENCHMARK(BM_BalanceSheet)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    // Has to exist before the benchmarks run, as await() turns its event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nThe balance sheet of three years\n");
    g_sheet.report();
    g_decode.report();
    g_ratio.report();
    return 0;
}
