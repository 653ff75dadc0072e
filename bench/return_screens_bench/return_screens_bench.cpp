// The returns' search page over a busy shop's local store: 200,000 sales spread over a year, on a
// till whose sales box the live list has filled (so the range answers from the box), offline.
// - the list of the default range (the last seven Iraq days and today, about 4,400 sales), as
//   after a start: from the sales box's opening (nothing decoded yet) and the range's stream
//   asked over it to the list's first rows painted; target 300 ms;
//   and the same while the box is already decoded;
// - one keystroke of the filter over that list, until the rows are painted again; target 16 ms.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "core/base/async.h"
#include "core/base/large_page_heap.h"
#include "core/storage/box_store.h"
#include "features/returns/application/return_sale_search.h"
#include "features/returns/presentation/return_sales_list_model.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/payment_entry.h"
#include "shared/features/access_sources.h"
#include "shared/utils/shop_date_utils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
constexpr int kSales = 200'000;
constexpr qint64 kDayMs = 86'400'000;
const Timestamp kNow = Timestamp::fromMillis(1'765'000'000'000LL);
const Timestamp kYearAgo = kNow.addMillis(-365 * kDayMs);

qint64 g_listed = 0;

Sale saleOf(int i)
{
    Sale sale;
    sale.id = u"s%1"_s.arg(i, 6, 10, QChar(u'0'));
    sale.shopId = kShop;
    sale.employeeId = u"seller-"_s + QString::number(i % 10);
    for (int n = 0; n < 3; ++n) {
        CartItem line;
        line.productId = u"p%1"_s.arg((i * 3 + n) % 5000, 5, 10, QChar(u'0'));
        line.name = u"منتج رقم %1"_s.arg(n);
        line.quantity = 1 + n;
        line.pricesIqd = {{u"retail"_s, 2500.0}};
        line.costInPrimaryCurrency = 1800;
        sale.items.append(line);
    }
    sale.createdAt = kYearAgo.addMillis(static_cast<qint64>(i) * (365 * kDayMs / kSales));
    sale.paymentMethods = {PaymentEntry::cash(15'000).toMap()};
    sale.finalTotalAmount = 15'000;
    sale.totalInPrimaryCurrency = 15'000;
    sale.paidInPrimaryCurrency = 15'000;
    return sale;
}

struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock{kNow};
    std::unique_ptr<StoreMachine> till;
    std::unique_ptr<SalesRepository> sales;
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        sales = newRepository();
        const std::shared_ptr<Box> box = till->local->box(u"sales"_s);
        QMap<QString, QVariant> batch;
        for (int i = 0; i < kSales; ++i) {
            const Sale sale = saleOf(i);
            batch.insert(kShop + u"_"_s + *sale.id, sale.toMap());
            if (batch.size() >= 20'000 || i == kSales - 1) {
                box->putAll(batch);
                batch.clear();
            }
        }
        sales->markSalesBoxWhole(kShop);
    }
    std::unique_ptr<SalesRepository> newRepository()
    {
        return std::make_unique<SalesRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                 RepositoryEnvironment{&clock, &till->connectivity});
    }
    // As before a start: a till started afresh over the same store (nothing of an earlier run's
    // mirror or decoded records left to free), its sales box closed again and no repository over
    // it, so the timed start opens the box from disk as a start does.
    void close()
    {
        sales.reset();
        till.reset();
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        till->local->closeBox(u"sales"_s);
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }

    // As at a start: the sales box opened and a new repository over it.
    void open()
    {
        (void)till->local->box(u"sales"_s);
        sales = newRepository();
    }
};

World &world()
{
    static World w;
    return w;
}

// The page's list as the screen builds it: the model, its row delegate and the view.
struct ListView {
    ListView()
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1280, 800);
        auto *layout = new QVBoxLayout(&window);
        view = new QListView(&window);
        model = new ReturnSalesListModel(&window);
        view->setModel(model);
        view->setItemDelegate(new ReturnSaleRowDelegate(view));
        view->setUniformItemSizes(true);
        layout->addWidget(view);
        window.show();
        QCoreApplication::processEvents();
    }
    void paint() { benchmark::DoNotOptimize(view->viewport()->grab()); }

    QWidget window;
    QListView *view = nullptr;
    ReturnSalesListModel *model = nullptr;
};

// The default range of the page, and the stream's first list in the model, painted.
std::shared_ptr<ReturnsSalesList> listInto(World &w, ListView &list)
{
    const QDate today = ShopDateUtils::iraqDate(kNow.toDateTime());
    auto start = std::make_shared<ReturnsDate>(today.addDays(-7));
    auto end = std::make_shared<ReturnsDate>(today);
    SalesRepository *repository = w.sales.get();
    auto sales = std::make_shared<ReturnsSalesList>(
        &w.shop, start, end, [repository](const QString &shopId, const QDateTime &from, const QDateTime &to) {
            return repository->getSalesForDateRangeStream(shopId, from, to);
        });
    while (sales->state().status == LoadStatus::loading)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    list.model->setSales(sales->state().sales);
    list.paint();
    return sales;
}

void BM_SevenDayListFirstPaintedRows(benchmark::State &state)
{
    World &w = world();
    bench::Figure figure("return_screens_bench",
                         "the returns' seven-day list (of 200,000 stored sales) to its first painted rows after a start, the box's opening included",
                         300, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        w.close();
        auto list = std::make_unique<ListView>();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        w.open();
        std::shared_ptr<ReturnsSalesList> sales = listInto(w, *list);
        figure.add(double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        g_listed = list->model->rowCount();
        if (g_listed == 0)
            state.SkipWithError("the range listed no sale");
        sales.reset();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["listed"] = double(g_listed);
    figure.report();
}
BENCHMARK(BM_SevenDayListFirstPaintedRows)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

// The page opened while the sales box is already decoded (the application's earlier readers of
// the day's sales, or the page opened a second time).
void BM_SevenDayListBoxDecoded(benchmark::State &state)
{
    World &w = world();
    {
        ListView warm;
        (void)listInto(w, warm);
    }
    bench::Figure figure("return_screens_bench", "the same with the sales box already decoded", 300, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<ListView>();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        std::shared_ptr<ReturnsSalesList> sales = listInto(w, *list);
        figure.add(double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        sales.reset();
        list.reset();
        state.ResumeTiming();
    }
    figure.report();
}
BENCHMARK(BM_SevenDayListBoxDecoded)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_FilterKeystroke(benchmark::State &state)
{
    World &w = world();
    ListView list;
    std::shared_ptr<ReturnsSalesList> sales = listInto(w, list);
    const QString filters[] = {u"1"_s, u"12"_s};
    int turn = 0;
    bench::Figure figure("return_screens_bench", "one filter keystroke over that list, painted", 16, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list.model->setFilter(filters[turn++ % 2]);
        list.paint();
        figure.add(double(timer.nsecsElapsed()) / 1e6);
    }
    figure.report();
    state.counters["shown"] = list.model->rowCount();
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The heap as the application sets it, since a start is what is timed.
    norvale::useLargePageHeap(argv);
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
