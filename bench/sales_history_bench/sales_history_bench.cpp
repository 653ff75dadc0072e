// The sales history's table over 200,000 sales as the shop's sales stream delivers them (the read
// of the box itself is the sale reads bench's):
// - the first painted table: the list ordered, its search keys made, the table shown and painted;
//   target within 1 s;
// - one search keystroke, and one payment chip change, until the table is painted again; target
//   within 50 ms each.

#include "../support/bench_figures.h"

#include "features/sales/presentation/sales_history_delegates.h"
#include "features/sales/presentation/sales_history_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

// The time step in shopSales() multiplies the index by 7919 in int: the largest product here is
// 1,583,792,081, which fits, but a count much above 271,000 would overflow.
constexpr int kSales = 200'000;

// The list is made once, on the first call, and later calls return an implicitly shared copy, so
// the benchmarks get the same sales without paying for them again.
QList<Sale> shopSales()
{
    static const QList<Sale> sales = [] {
        QList<Sale> list;
        list.reserve(kSales);
        const char *types[] = {"cash", "card", "qr", "credit"};
        for (int i = 0; i < kSales; ++i) {
            Sale sale;
            // Counting from 100000 keeps the numbers six digits long, from 100000 to 299999.
            sale.id = u"بيع-"_s + QString::number(100000 + i);
            sale.shopId = u"shop"_s;
            sale.employeeId = u"u"_s + QString::number(i % 7);
            sale.cashierName = u"سارة"_s;
            // Every third sale has a client and the rest have none. The ids run from c0 to c499,
            // the same range that clientNames() fills, so each client id has a name.
            sale.clientId = i % 3 == 0 ? std::optional<QString>(u"c"_s + QString::number(i % 500)) : std::nullopt;
            // Totals stay between 1,000 and 250,999: sale 10,000 gives 370,000 % 250,000 + 1,000 =
            // 121,000.
            sale.totalInPrimaryCurrency = 1000 + (i * 37) % 250000;
            // One payment per sale, its type taken in turn, so each of the four types has 50,000
            // sales.
            sale.paymentMethods = {{{u"type"_s, QString::fromUtf8(types[i % 4])}}};
            // Key order, as the stream delivers them: not time order.
            sale.createdAt = Timestamp::fromMillis(1'765'000'000'000LL + qint64((i * 7919) % kSales) * 60'000);
            list.append(sale);
        }
        return list;
    }();
    return sales;
}

QHash<QString, QString> clientNames()
{
    QHash<QString, QString> names;
    for (int i = 0; i < 500; ++i)
        names.insert(u"c"_s + QString::number(i), u"زبون "_s + QString::number(i));
    return names;
}

// A shown window with the history's table and no sales yet. The view and the model are children of
// the window, which deletes them when the Table goes; the two pointers own nothing.
struct Table {
    Table()
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1280, 800);
        auto *layout = new QVBoxLayout(&window);
        view = new QTableView(&window);
        view->verticalHeader()->hide();
        // A view does not take ownership of a column's delegate, so the delegate is given the view
        // as its parent.
        view->setItemDelegateForColumn(SalesHistoryModel::actionsColumn, new SaleActionsDelegate(view));
        // The lookup answers that no employee is known, whatever id it is asked for.
        model = new SalesHistoryModel([](const QString &) { return std::pair<std::optional<Employee>, bool>{}; }, &window);
        // The names are set before the sales arrive, so the timed setSales already has them.
        model->setClientNames(clientNames(), false);
        view->setModel(model);
        layout->addWidget(view);
        window.show();
        // Handles the events of showing the window here, so that they do not fall into the first
        // timed paint.
        QCoreApplication::processEvents();
    }
    // grab() renders the viewport at once into a pixmap, so the painting is over when the call
    // returns and needs no turn of the event loop. The headers lie outside the viewport and are
    // not part of it.
    void paint() { benchmark::DoNotOptimize(view->viewport()->grab()); }

    QWidget window;
    QTableView *view = nullptr;
    SalesHistoryModel *model = nullptr;
};

// Each iteration fills a new table, since one filled before would not show the first delivery.
// Building and destroying it happen with the timing paused.
void BM_FirstPaintedTableOf200k(benchmark::State &state)
{
    // Fetched before the loop, so making the 200,000 sales is not timed.
    const QList<Sale> sales = shopSales();
    bench::Figure figure("sales_history_bench", "the sales history's first painted table over 200,000 stored sales, once delivered",
                         1000, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<Table>();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        table->model->setSales(sales);
        table->paint();
        figure.add(timer.nsecsElapsed() / 1e6);
        if (table->model->rowCount() != kSales)
            state.SkipWithError("the table did not hold every sale");
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    figure.report();
}
BENCHMARK(BM_FirstPaintedTableOf200k)->Unit(benchmark::kMillisecond)->Iterations(5);

// One table serves all iterations. The two queries alternate, so each turn really changes the
// criteria and the table has to be filtered again.
void BM_SearchKeystroke(benchmark::State &state)
{
    Table table;
    table.model->setSales(shopSales());
    table.paint();
    const QString queries[] = {u"1"_s, u"15"_s};
    int turn = 0;
    bench::Figure figure("sales_history_bench", "one search keystroke over 200,000 sales", 50, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Starts from the model's present criteria and changes the query alone, as typing in the
        // search field would.
        SalesHistoryCriteria criteria = table.model->criteria();
        criteria.query = queries[turn++ % 2];
        table.model->setCriteria(criteria);
        table.paint();
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
    // With 20 iterations the last turn has index 19, so this is the number of rows left by the
    // query 15.
    state.counters["shown"] = table.model->rowCount();
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20);

// Alternates between one payment type and no choice of type, so the table narrows to the 50,000
// card sales on one turn and widens to the full list on the next.
void BM_ChipChange(benchmark::State &state)
{
    Table table;
    table.model->setSales(shopSales());
    table.paint();
    const std::optional<QString> methods[] = {u"card"_s, std::nullopt};
    int turn = 0;
    bench::Figure figure("sales_history_bench", "one chip change over 200,000 sales", 50, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        SalesHistoryCriteria criteria = table.model->criteria();
        criteria.method = methods[turn++ % 2];
        table.model->setCriteria(criteria);
        table.paint();
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
BENCHMARK(BM_ChipChange)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
