// The advanced sales report's screen over a busy shop's year (bench/report_year_fixture: 200,000
// three-line sales, 5,000 returns, 2,400 delivered orders among 3,000, 10,000 products), offline,
// opened on the 366 days. Timed, each with a target of 1 s:
// - from the year's data published by the controller to the summary tab painted;
// - from the charts tab chosen (after a sort change, so nothing of the last drawing is reused) to
//   its four charts painted;
// beside them, in the same run, a plain decode of the same records (the sales, returns, orders,
// products and clients read from their boxes into records).

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/clients/data/client_local_records.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/products/data/product_local_records.h"
#include "features/reports/application/advanced_sales_report_controller.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/presentation/advanced_sales_report/advanced_sales_report_screen.h"
#include "features/reports/presentation/advanced_sales_report/sales_charts_section.h"
#include "features/reports/presentation/advanced_sales_report/sales_data_table.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sales_repository.h"
#include "report_year_fixture.h"
#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "shared/utils/shop_date_utils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>

#include "../support/report_year_till.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::bench::ReportYearFixture;

constexpr int kClients = 2'000;

QCoro::Task<QList<InstallmentPayment>> noPayments()
{
    co_return QList<InstallmentPayment>();
}

QCoro::Task<QList<Product>> productsOf(LocalStorageService *local, QString shop)
{
    co_return ProductLocalRecords(*local).getAllProducts(shop);
}

// Adds a controller and a visible screen to the shared till, which supplies the store, clock,
// repositories and facts. The base is built first, so its members are ready in this constructor.
// The screen is declared after the controller and the shop source it uses, and so is destroyed
// before them.
struct World : bench::ReportYearTill {
    std::shared_ptr<AdvancedSalesReportController> controller;
    // A fixed shop whose access has advancedReports switched on, with IQD as its primary currency.
    ManualShopSource shop{ShopState::of(
        ShopAccess{ReportYearFixture::kShop, ReportYearFixture::kShop, {{u"advancedReports"_s, true}}, u"IQD"_s})};
    std::unique_ptr<AdvancedSalesReportScreen> screen;
    // When the controller last published loaded data.
    QElapsedTimer published;
    // The loading flag as the last state change left it, kept so that the end of a load can be
    // told from any other change.
    bool wasLoading = false;

    World()
    {
        AppFonts::install();
        ClientLocalRecords clients(*till->local);
        for (int c = 0; c < kClients; ++c) {
            Client client(ReportYearFixture::kShop, QStringLiteral("زبون %1").arg(c), clock);
            client.id = QStringLiteral("c%1").arg(c, 4, 10, QChar(u'0'));
            clients.saveClient(ReportYearFixture::kShop, client);
        }
        controller = std::make_shared<AdvancedSalesReportController>(ReportYearFixture::kShop, sources());
        // Before the screen's own: the clock starts as the data are published, before any view
        // redraws.
        QObject::connect(controller.get(), &AdvancedSalesReportController::stateChanged, controller.get(), [this] {
            const bool loading = controller->state().isLoading;
            // Only a step from loading to not loading restarts the clock. Changes of sort or
            // grouping also arrive here but leave it running.
            if (wasLoading && !loading)
                published.start();
            wasLoading = loading;
        });
        settle();
        // Done once the first load has settled and before the screen exists, so the timed loads
        // run with the comparison off.
        controller->toggleComparison(false);

        AdvancedSalesReportScreen::Services services;
        services.shop = &shop;
        // Hands back the same controller whatever id is asked for, so the loads the screen shows
        // are the ones the handler above has timed.
        services.controllerFor = [this](const QString &) { return controller; };
        services.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        // Builds the details table from the shop's id and currency alone. Brand and client lookups
        // answer nothing and printing answers false, so the table needs no further repositories.
        services.detailsTable = [](AdvancedSalesReportController &c, const ShopAccess &access) -> QWidget * {
            Shop record;
            record.id = access.id;
            record.primaryCurrency = access.primaryCurrency;
            SalesDataTable::Services table;
            table.getBrand = [](QString, QString) -> QCoro::Task<std::optional<Brand>> { co_return std::nullopt; };
            table.getClient = [](QString, QString) { return std::optional<Client>(); };
            table.printReceipt = [](QPointer<QWidget>, Sale, std::optional<Client>) -> QCoro::Task<bool> {
                co_return false;
            };
            return new SalesDataTable(c, record, table);
        };
        screen = std::make_unique<AdvancedSalesReportScreen>(std::move(services));
        screen->resize(1280, 900);
        screen->show();
        // Lets the screen finish its first showing here, so that work stays out of the first
        // sample.
        settle();
    }

    // The functions point into this World and the clock is lent with a deleter that does nothing,
    // so the controller must not be used after the World is gone.
    AdvancedSalesReportController::Sources sources()
    {
        AdvancedSalesReportController::Sources s;
        s.facts = facts;
        s.salesForRange = [this](QString shop, QDateTime start, QDateTime end) {
            return sales->getSalesForDateRange(std::move(shop), std::move(start), std::move(end));
        };
        s.returnsForRange = [this](QString shop, QDateTime start, QDateTime end) {
            return returns->getReturnsForDateRange(std::move(shop), std::move(start), std::move(end));
        };
        LocalStorageService *local = till->local.get();
        s.products = [local](QString shop) { return productsOf(local, std::move(shop)); };
        s.clients = [local](QString shop) { return ClientLocalRecords(*local).getAllClients(shop); };
        s.installmentPayments = [](QString, Timestamp, Timestamp) { return noPayments(); };
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        return s;
    }

    // Handles events at least once before looking at the flags, so a load that is only queued gets
    // the chance to start and be seen. The last pass delivers what the end of the load has queued.
    void settle()
    {
        do {
            QCoreApplication::processEvents();
        } while (controller->state().isLoading || controller->state().isComputingComparison);
        QCoreApplication::processEvents();
    }

    // The year loaded anew with the summary tab shown; answers the time from the data published
    // to the summary painted.
    double openYear()
    {
        // The summary tab has to be the current one, or the grab below would draw another.
        screen->tabs()->setCurrentIndex(0);
        bool done = false;
        auto run = [](AdvancedSalesReportController &c, bool &d) -> QCoro::Task<void> {
            const QDate last = ShopDateUtils::iraqDate(ReportYearFixture::now().toDateTime());
            co_await c.setDateRange(last.addDays(-365), last);
            d = true;
        };
        startDetached(run(*controller, done), u"bench year"_s);
        // The coroutine writes to done on this stack frame, so the wait also keeps that reference
        // valid.
        while (!done)
            QCoreApplication::processEvents();
        // Runs the updates queued by the published data. The published clock is already running,
        // so they count in the result.
        QCoreApplication::processEvents();
        // Painted: every visible widget of the screen drawn once.
        benchmark::DoNotOptimize(screen->grab());
        // The clock was restarted inside the load, at the moment of publishing. If loading takes 3
        // s and painting 400 ms more, this answers 400.
        return published.nsecsElapsed() / 1e6;
    }

    // Goes back to the summary and flips the sort direction before the timer starts, so only the
    // tab change, its events and the drawing are measured.
    double showCharts()
    {
        screen->tabs()->setCurrentIndex(0);
        controller->toggleSortDirection();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        screen->tabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        // grab() renders the whole screen into a pixmap before it returns, so the drawing is
        // finished when the timer is read.
        benchmark::DoNotOptimize(screen->grab());
        return timer.nsecsElapsed() / 1e6;
    }

    // The callback takes every box that is not products for clients, so it must be reached for
    // those two boxes only.
    qsizetype plainDecode()
    {
        return ReportYearTill::plainDecode(
            {u"sales"_s, u"returns"_s, u"online_orders"_s, u"products"_s, u"clients"_s},
            [](const QString &box, const QVariantMap &map, const QString &id) -> qsizetype {
                if (box == u"products"_s)
                    return Product::fromMap(map, id).name.size() > 0;
                return Client::fromMap(map, id).name.size() > 0;
            });
    }
};

// Made on first use, and gone before the application: its widgets need it.
std::unique_ptr<World> g_world;

World &world()
{
    // The first call has to come after main has made the application, since World builds widgets.
    if (!g_world)
        g_world = std::make_unique<World>();
    return *g_world;
}

bench::Figure g_summary("advanced_sales_screen_bench", "the year's data published to the summary tab painted", 1000,
                        "ms");
bench::Figure g_charts("advanced_sales_screen_bench", "the charts tab chosen to its four charts painted", 1000, "ms");
bench::Figure g_decode("advanced_sales_screen_bench", "a plain decode of the same records", bench::kNoTarget, "ms");

void BM_SummaryPainted(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        g_summary.add(w.openYear());
        // With 200,000 sales in the year, fewer than 198,000 loaded or any error marks the run as
        // failed.
        if (w.controller->state().sales.size() < ReportYearFixture::kSales * 0.99 || w.controller->state().error)
            state.SkipWithError("the report missed sales of the year");
    }
}
BENCHMARK(BM_SummaryPainted)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

// Loads nothing itself: it draws the year left in the controller by the summary benchmark, which
// is registered before it.
void BM_ChartsPainted(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        g_charts.add(w.showCharts());
        // The section has states other than showing charts, and painting one of those would give a
        // meaningless time.
        if (w.screen->charts()->showing() != SalesChartsSection::Showing::charts)
            state.SkipWithError("the charts were not drawn");
    }
}
BENCHMARK(BM_ChartsPainted)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_PlainDecode(benchmark::State &state)
{
    World &w = world();
    bench::timePlainDecode(state, g_decode, [&w] { return w.plainDecode(); });
}
BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already set in the environment is kept, so the screen can still be watched on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Set before any widget exists, so the whole screen is laid out right to left from the start.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Destroys the screen while the application is still alive; left to the end of the program,
    // the widgets would outlive it.
    g_world.reset();
    std::printf("\nThe advanced sales report's screen over a year\n");
    g_summary.report();
    g_charts.report();
    g_decode.report();
    return 0;
}
