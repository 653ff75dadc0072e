// The sales-and-tax report over a busy shop's year (bench/report_year_fixture: 200,000 three-line
// sales, 5,000 returns, 3,000 online orders, 10,000 products, here in 20 categories) in the local
// store, offline. Timed: the report of 366 Iraq days (the payment split of every sale, the line
// shares by category, the day rows), target 1 s; beside it, in the same run, a plain decode of the
// same records, and the report's own computation over the records the load read.

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/categories/data/category_local_records.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/products/data/product_local_records.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/tax_report_controller.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sales_repository.h"
#include "report_year_fixture.h"
#include "shared/utils/shop_date_utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "../support/report_year_till.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::bench::ReportYearFixture;

// Files a product catalogue into categories, wires a tax report controller to local sources and
// times three kinds of work over the same data. One World, built by the first call of world() and
// shared by the three benchmarks, holds the store and the controller, so filling it stays outside
// the timed loops. The report and the bare computation are checked against the seeded sizes after
// each run, so a nearly empty result cannot pass as a fast one. Samples gather in figures at
// namespace scope, which main prints after the benchmarks have run.
constexpr int kCategories = 20;

// A free coroutine takes its arguments by value into its own frame, so the task does not depend on
// the lambda that called it. The storage pointer is not owned and must outlive the task.
QCoro::Task<QList<Product>> productsOf(LocalStorageService *local, QString shop)
{
    co_return ProductLocalRecords(*local).getAllProducts(shop);
}

QCoro::Task<QList<InstallmentPayment>> noPayments()
{
    co_return QList<InstallmentPayment>{};
}

// The base is complete before this constructor body runs, which is why till, clock and facts can
// be used in it. The controller belongs to the derived part, so it is destroyed before the base
// members its sources point at.
struct World : bench::ReportYearTill {
    std::unique_ptr<TaxReportController> tax;

    World()
    {
        // The catalogue in categories, as a shop files it.
        LocalStorageService *local = till->local.get();
        ProductLocalRecords products(*local);
        for (int p = 0; p < ReportYearFixture::kProducts; ++p) {
            Product product = ReportYearFixture::product(p);
            // The remainder deals products out in turn: products 0, 20 and 40 go to cat0, and
            // 10,000 products put 500 in each category. The id format must stay the same as in the
            // category loop below, or the shares would point at categories that do not exist.
            product.categoryId = QStringLiteral("cat%1").arg(p % kCategories);
            products.saveProduct(ReportYearFixture::kShop, product);
        }
        CategoryLocalRecords categories(*local);
        for (int c = 0; c < kCategories; ++c) {
            Category category;
            category.id = QStringLiteral("cat%1").arg(c);
            category.name = QStringLiteral("فئة %1").arg(c);
            category.shopId = ReportYearFixture::kShop;
            categories.saveCategory(ReportYearFixture::kShop, category);
        }
        // The clock is a member of the world, so this pointer gets a deleter that does nothing.
        // With the default deleter the last copy would delete an object that was not allocated on
        // its own.
        const std::shared_ptr<const Clock> clockRef(&clock, [](const Clock *) {});
        TaxReportController::Sources sources;
        sources.facts = facts;
        // The storage pointer is captured by value because the constructor's local variable is
        // gone when the controller calls this later.
        sources.products = [local](QString shop) { return productsOf(local, shop); };
        sources.categories = [local](QString shop) { return CategoryLocalRecords(*local).getAllCategories(shop); };
        sources.installmentPayments = [](QString, Timestamp, Timestamp) { return noPayments(); };
        // BM_BuildAlone sets the same 15 in its inputs; change both together, or the two figures
        // time different reports.
        sources.taxRate = [](const QString &) { return std::optional<double>(15); };
        sources.clock = clockRef;
        tax = std::make_unique<TaxReportController>(ReportYearFixture::kShop, std::move(sources));
        // One load runs to its end here, before the timed loops, so the first use of the
        // controller is not part of a sample.
        wait(tax->loadThisMonth());
    }

    qsizetype plainDecode()
    {
        // The callback ignores the collection name and decodes whatever it is handed as a Product.
        // It returns 1 for a product with a name and 0 otherwise, so the decoded value is really
        // used.
        return ReportYearTill::plainDecode({u"sales"_s, u"returns"_s, u"online_orders"_s, u"products"_s},
                                           [](const QString &, const QVariantMap &map, const QString &id) -> qsizetype {
                                               return Product::fromMap(map, id).name.size() > 0;
                                           });
    }
};

World &world()
{
    // Construction waits for the first benchmark that runs, by which time main has created the
    // application object that event processing needs.
    static World w;
    return w;
}

// The report alone has a target, 1000 ms; the other two figures are there to compare it with.
bench::Figure g_tax("tax_report_bench", "the tax report over 366 days", 1000, "ms");
bench::Figure g_build("tax_report_bench", "its computation alone over the records read", bench::kNoTarget, "ms");
bench::Figure g_decode("tax_report_bench", "a plain decode of the same records", bench::kNoTarget, "ms");

void BM_TaxReport(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Both ends count, so going back 365 days from the last day gives the 366 days of the
        // figure.
        World::wait(w.tax->loadDays(World::last().addDays(-365), World::last()));
        g_tax.add(timer.nsecsElapsed() / 1e6);
        const auto &report = w.tax->state().report;
        // The null test comes first because the later tests dereference the report. The limits
        // leave some slack: with 200,000 sales, 190,000 invoices are enough, and 360 day rows. The
        // negated comparison also rejects a refunded tax that is not a number.
        if (!report || report->summary.invoiceCount < ReportYearFixture::kSales * 0.95
            || report->categories.size() != kCategories || report->dailyBreakdown.size() < 360
            || !(report->summary.taxRefunded > 0))
            state.SkipWithError("the tax report missed the year's sales, categories, days or returns");
    }
}
BENCHMARK(BM_TaxReport)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_BuildAlone(benchmark::State &state)
{
    World &w = world();
    // The records are read once, before the loop, and kept const, so each sample holds the
    // computation and no storage access.
    static const TaxReportController::Inputs inputs = [&w] {
        TaxReportController::Inputs in;
        bool done = false;
        // The coroutine lambda captures nothing and takes pointers as parameters. Parameters are
        // copied into the coroutine frame, while captures would live in the lambda object and not
        // in the frame.
        auto read = [](World *world, TaxReportController::Inputs *out, bool *d) -> QCoro::Task<void> {
            const QDateTime from = ShopDateUtils::startOfDayIraq(World::last().addDays(-365));
            const QDateTime to = ShopDateUtils::endOfDayIraq(World::last());
            SalesPeriodData period = co_await world->facts->loadSalesPeriod(ReportYearFixture::kShop, from, to);
            out->sales = std::move(period.sales);
            out->orders = std::move(period.orders);
            out->returns = std::move(period.returns);
            out->products = ProductLocalRecords(*world->till->local).getAllProducts(ReportYearFixture::kShop);
            out->categories = CategoryLocalRecords(*world->till->local).getAllCategories(ReportYearFixture::kShop);
            out->taxRate = 15;
            out->currentRate = 1500;
            *d = true;
        };
        startDetached(read(&w, &in, &done), u"bench read"_s);
        // Processing events lets the detached read go on. The loop also keeps in and done alive on
        // this stack until the read has finished writing through its pointers.
        while (!done)
            QCoreApplication::processEvents();
        return in;
    }();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const TaxReportModel report = TaxReportController::buildReport(inputs);
        g_build.add(timer.nsecsElapsed() / 1e6);
        if (report.summary.invoiceCount < ReportYearFixture::kSales * 0.95)
            state.SkipWithError("the computation missed the year's sales");
    }
}
BENCHMARK(BM_BuildAlone)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_PlainDecode(benchmark::State &state)
{
    World &w = world();
    bench::timePlainDecode(state, g_decode, [&w] { return w.plainDecode(); });
}
BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nThe sales-and-tax report of a year\n");
    g_tax.report();
    g_build.report();
    g_decode.report();
    return 0;
}
