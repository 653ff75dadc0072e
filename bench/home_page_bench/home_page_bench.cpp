// The home page over a busy shop's local store: 300,000 products and a year of 200,000 sales, 500
// of them today, offline, on a till whose sales box the live list has filled.
// - From the page's first show to the page painted with today's figures and the stock alerts:
//   once over the catalogue the shell already follows (the selling screen and the home page read
//   the same catalogue from the start), target at most 300 ms; and once with the catalogue read
//   from disk as well, recorded beside it.
// - A new sale's silent refresh: from the sales list's change to the repainted figures, target at
//   most 50 ms.

#include "features/products/product_store_machine.h"
#include "../support/bench_figures.h"
#include "../support/catalogue_first_emission.h"

#include "core/base/async.h"
#include "features/dashboard/application/dashboard_controller.h"
#include "features/dashboard/presentation/daily_snapshot_dashboard.h"
#include "features/products/application/base_products.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/payment_entry.h"
#include "shared/features/access_sources.h"
#include "shared/utils/shop_date_utils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

// Times the home page over a large local store: its first show with the catalogue in memory, its
// first show with the catalogue read from disk, and its refresh after a new sale. One World,
// filled on first use, serves all three benchmarks and makes fresh controllers and catalogues on
// request. Each benchmark drives the event loop until the controller's state and the page's alerts
// have arrived, then forces a repaint and reads its timer. Sales rung up by the refresh benchmark
// stay in the shared store.
const QString kShop = StoreMachine::kShop;
constexpr int kProducts = 300'000;
constexpr int kSales = 200'000;
constexpr int kToday = 500;
constexpr qint64 kDayMs = 86'400'000;
// Noon in Iraq.
const Timestamp kNow = Timestamp::fromMillis(1'765'000'000'000LL - 1'765'000'000'000LL % kDayMs + 9 * 3'600'000LL);

// Builds product i from its number alone, so the catalogue is the same in each run. The numbers
// are padded to fixed widths, which gives distinct ids and 13-digit barcodes.
Product productNumber(int i)
{
    Product p;
    p.id = u"منتج-"_s + QString::number(i).rightJustified(6, QChar(u'0'));
    p.name = u"صنف "_s + QString::number(i);
    p.shopId = kShop;
    p.barcode = u"2"_s + QString::number(i).rightJustified(12, QChar(u'0'));
    p.pricesIqd = {{u"retail"_s, 2500.0 + i % 100}};
    p.costPriceInPrimaryCurrency = 1800;
    // Runs from -2 to 37: of each 40 products three have no stock left (i % 40 of 0, 1 and 2 give
    // -2, -1 and 0). The page needs such products, since painted() waits for at least one stock
    // alert.
    p.stock = i % 40 - 2;
    // One product in three has a threshold of its own, 10; the others leave it unset, so both
    // cases occur in the catalogue.
    p.lowStockThreshold = i % 3 == 0 ? std::optional<int>(10) : std::nullopt;
    p.createdAt = p.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + i);
    return p;
}

// Builds sale i from its number. From kSales - kToday upwards the sale belongs to today, and below
// that to the year before.
Sale saleOf(int i)
{
    // Midnight by Iraq's calendar, not UTC, so that today's sales fall in the shop's own day.
    const Timestamp todayStart = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(ShopDateUtils::toIraqTime(kNow.toDateTime())));
    Sale sale;
    sale.id = u"s%1"_s.arg(i, 6, 10, QChar(u'0'));
    sale.shopId = kShop;
    sale.employeeId = u"seller-"_s + QString::number(i % 10);
    CartItem line;
    line.productId = u"p%1"_s.arg(i % 5000);
    line.name = u"منتج"_s;
    line.quantity = 2;
    line.pricesIqd = {{u"retail"_s, 7500.0}};
    line.costInPrimaryCurrency = 5000;
    // Today's sales are a minute apart: number 199,500 falls at midnight and 199,999 at 08:19,
    // before the clock's noon. The older ones are 157,680 ms apart, and the last of them, 199,499,
    // falls about 22 hours before today's midnight, so today holds exactly 500.
    sale.items = {line, line};
    // The last 500 fall in today's morning; the rest spread over the year before it.
    sale.createdAt = i >= kSales - kToday ? todayStart.addMillis(qint64(i - (kSales - kToday)) * 60'000)
                                          : todayStart.addMillis(-365 * kDayMs + qint64(i) * (365 * kDayMs / kSales));
    sale.paymentMethods = {PaymentEntry::cash(15'000).toMap()};
    sale.totalInPrimaryCurrency = 15'000;
    sale.paidInPrimaryCurrency = 15'000;
    // One sale in ten carries a discount, 50 of today's 500, so the figures have discounts to add
    // up.
    if (i % 10 == 0)
        sale.cartLevelDiscountInPrimaryCurrency = 500;
    return sale;
}

// The order of members matters: the sales repository is built on the till's parts and declared
// after it, so it is destroyed first, and the two directories outlast everything stored in them.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock{kNow};
    std::unique_ptr<StoreMachine> till;
    std::unique_ptr<SalesRepository> sales;
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{kShop};
    int nextSale = kSales;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const std::shared_ptr<Box> products = till->local->box(u"products"_s);
        // Written in 15 batches of 20,000 to bound the size of each map. The inner loop does not
        // look at kProducts, so that count must stay a multiple of 20,000; otherwise extra
        // products are stored and the waits for exactly kProducts do not end.
        for (int first = 0; first < kProducts; first += 20000) {
            QMap<QString, QVariant> entries;
            for (int i = first; i < first + 20000; ++i)
                entries.insert(kShop + u'_' + *productNumber(i).id, productNumber(i).toFirestore());
            products->putAll(entries);
        }
        sales = std::make_unique<SalesRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                  RepositoryEnvironment{&clock, &till->connectivity});
        const std::shared_ptr<Box> box = till->local->box(u"sales"_s);
        QMap<QString, QVariant> batch;
        for (int i = 0; i < kSales; ++i) {
            const Sale sale = saleOf(i);
            batch.insert(kShop + u"_"_s + *sale.id, sale.toMap());
            // A batch is written at 20,000 sales or at the last one, so a shorter remainder would
            // be stored too.
            if (batch.size() >= 20'000 || i == kSales - 1) {
                box->putAll(batch);
                batch.clear();
            }
        }
        // Comes after the last batch, so the box is marked whole only when all the sales are in
        // it.
        sales->markSalesBoxWhole(kShop);
    }

    // Gives a new follower of the shop's products. The lambda keeps a plain pointer into the till,
    // so the result must not outlive the World.
    std::shared_ptr<BaseProducts> catalogue()
    {
        ProductRepository *products = till->products.get();
        return std::make_shared<BaseProducts>(shop, [products](const QString &shopId) {
            return products->getProductsStream(shopId);
        });
    }

    // Gives a controller with nothing loaded yet; build() has to be called on it. It reads sales
    // through the repository, again by plain pointer, and takes the present from the fixed clock.
    std::shared_ptr<DashboardController> dashboard()
    {
        DashboardController::Reads reads;
        SalesRepository *repository = sales.get();
        reads.sales = [repository](QString shopId, QDateTime start, QDateTime end) {
            return repository->getSalesForDateRange(std::move(shopId), std::move(start), std::move(end));
        };
        reads.fallbackRate = 1500;
        return std::make_shared<DashboardController>(&shop, std::move(reads), clock);
    }

    // The controller and the catalogue are shared with the page, while the sources and the clock
    // stay the World's and are only pointed at.
    DailySnapshotServices services(std::shared_ptr<DashboardController> figures, std::shared_ptr<BaseProducts> products)
    {
        DailySnapshotServices s;
        s.dashboard = std::move(figures);
        s.products = std::move(products);
        s.shop = &shop;
        s.employee = &employee;
        s.account = &account;
        s.clock = &clock;
        return s;
    }

    // A sale rung up now, stored as the sale saga stores it.
    void ringUpASale()
    {
        // The counter starts at kSales, so the first new sale is s200000. A used id would
        // overwrite a stored row, and the refresh benchmark would wait for a count that does not
        // change.
        Sale sale = saleOf(nextSale++);
        // Replaces the time saleOf worked out with the clock's, as for a sale made at this moment.
        sale.createdAt = clock.now();
        till->local->box(u"sales"_s)->put(kShop + u"_"_s + *sale.id, sale.toMap());
    }
};

World &world()
{
    static World w;
    return w;
}

// Tells that the figures and alerts have reached the page, not that they are drawn; callers follow
// it with repaint().
bool painted(const DailySnapshotDashboard &page, const DashboardController &figures)
{
    return figures.state().status == LoadStatus::loaded && !page.stockAlerts().isEmpty();
}

// The page from its first show to its figures and alerts painted, the catalogue already followed.
void BM_FirstShowToPaintedFigures(benchmark::State &state)
{
    World &w = world();
    auto products = w.catalogue();
    // The catalogue is followed in full before any timer starts, which leaves its loading out of
    // this figure.
    while (products->state().products.size() != kProducts)
        QCoreApplication::processEvents();
    bench::Figure figure("home_page_bench",
                         "the home page from its first show to today's figures and stock alerts painted, the catalogue followed",
                         300, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // A new controller in each round, so no loaded figures are carried over from the round
        // before.
        auto figures = w.dashboard();
        QWidget window;
        window.resize(1280, 900);
        auto *page = new DailySnapshotDashboard(w.services(figures, products), &window);
        // No layout holds the page, so it has to be given the window's size by hand.
        page->resize(window.size());
        figures->build();
        window.show();
        while (!painted(*page, *figures))
            QCoreApplication::processEvents();
        // repaint() draws at once, whereas update() would only queue the drawing and let the timer
        // stop too early.
        window.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        delete page;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    figure.report();
}
BENCHMARK(BM_FirstShowToPaintedFigures)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

// The same with the catalogue read from disk too, as at the first opening after a start.
void BM_FirstShowWithTheCatalogueFromDisk(benchmark::State &state)
{
    World &w = world();
    bench::Figure stream("home_page_bench", "the product stream's own first emission of 300,000 products", bench::kNoTarget, "ms");
    // Measures the product stream alone first, as a yardstick for how much of the page's time the
    // catalogue takes.
    bench::catalogueFirstEmissions(stream, *w.till->local, *w.till->products, kShop, kProducts);
    bench::Figure figure("home_page_bench", "the same with the catalogue read from disk", bench::kNoTarget, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        // The box stays open once read; closing it makes the next catalogue load from disk again.
        // This is preparation, so the clock is paused.
        w.till->local->store()->closeBox(u"products"_s);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        // Unlike in the benchmark above, the catalogue is created after the timer starts, so its
        // loading is part of the figure.
        auto products = w.catalogue();
        auto figures = w.dashboard();
        QWidget window;
        window.resize(1280, 900);
        auto *page = new DailySnapshotDashboard(w.services(figures, products), &window);
        page->resize(window.size());
        figures->build();
        window.show();
        while (!painted(*page, *figures))
            QCoreApplication::processEvents();
        window.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        delete page;
        // The page goes first and then this handle, so the round's catalogue is let go before the
        // box is closed again.
        products.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    figure.report();
    stream.report();
}
BENCHMARK(BM_FirstShowWithTheCatalogueFromDisk)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

// A sale rung up while the page shows: the silent refresh to the repainted figures.
void BM_SilentRefreshAfterASale(benchmark::State &state)
{
    World &w = world();
    auto products = w.catalogue();
    while (products->state().products.size() != kProducts)
        QCoreApplication::processEvents();
    auto figures = w.dashboard();
    QWidget window;
    window.resize(1280, 900);
    auto *page = new DailySnapshotDashboard(w.services(figures, products), &window);
    page->resize(window.size());
    figures->build();
    window.show();
    while (!painted(*page, *figures))
        QCoreApplication::processEvents();
    // The refresh has no signal of its own here, so a changed transaction count marks its end;
    // this is the count to compare with.
    int transactions = figures->state().metrics.transactionCount;
    bench::Figure figure("home_page_bench", "a new sale's silent refresh to the repainted figures", 50, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        // Storing the sale is kept out of the time; only the refresh that finds it is measured.
        w.ringUpASale();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        // Called directly, so the figure starts at the refresh itself.
        figures->_silentRefresh();
        while (figures->state().metrics.transactionCount == transactions)
            QCoreApplication::processEvents();
        window.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
        // Moves the mark on, so the next round waits for its own sale: after 501 it waits for the
        // count to leave 501.
        transactions = figures->state().metrics.transactionCount;
    }
    state.counters["transactions"] = transactions;
    figure.report();
    delete page;
}
BENCHMARK(BM_SilentRefreshAfterASale)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
