// A client's statement, in one run:
// - the statement rows of a client with 2,000 sales and 2,000 payments in a shop of 200,000 sales
//   and 100,000 client payments, within 1 s (the first call, which reads the boxes, is reported
//   as `first_call_ms`; the timed calls are the ones after it);
// - one statement page rendered off-screen, encoded and captured into a one-page PDF.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "features/cash_drawer/data/cash_movement_repository.h"
#include "core/storage/box_store.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/clients/data/client_repository.h"
#include "features/clients/application/client_transaction_history.h"
#include "features/clients/presentation/client_statement_pdf_service.h"
#include "features/clients/presentation/statement_canvas.h"
#include "features/receipt_customizer/presentation/widget_capture_service.h"
#include "features/sales/data/sales_repository.h"
#include "shared/utils/shop_date_utils.h"
#include "features/clients/data/client_local_records.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
// Cannot collide with the other clients, whose ids end in a number from 0 to 996.
const QString kClient = u"client-target"_s;

// Members are destroyed in reverse order: the repositories go first, then the till they refer to,
// then the clock and the temporary folders.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<CashMovementRepository> movements;
    std::shared_ptr<CashDrawerRepository> cash;
    std::unique_ptr<ClientRepository> clients;
    std::unique_ptr<SalesRepository> sales;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        // Shares the till's connectivity object, so the repositories see the offline state set
        // just above.
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        // Built in order of need: the cash drawer takes the movements, and the clients take the
        // cash drawer.
        movements = std::make_shared<CashMovementRepository>(till->database, *till->local, *till->sync, *till->queue,
                                                             *till->ids, &till->auth, environment);
        cash = std::make_shared<CashDrawerRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                      movements, environment);
        clients = std::make_unique<ClientRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                     cash, environment);
        sales = std::make_unique<SalesRepository>(till->database, *till->local, *till->sync, &till->auth, environment);
    }

    // `count` sales over two years, every `every`-th one the target client's.
    void seedSales(int count, int every)
    {
        const std::shared_ptr<Box> box = till->local->box(u"sales"_s);
        // The LL suffix matters: two years are 63,072,000,000 ms, more than a 32-bit int holds.
        const Timestamp start = clock.now().addMillis(-2LL * 365 * 24 * 3600 * 1000);
        QMap<QString, QVariant> entries;
        for (int i = 0; i < count; ++i) {
            Sale sale;
            sale.id = u"S-"_s + QString::number(i);
            sale.shopId = kShop;
            sale.employeeId = u"emp"_s;
            // Five minutes apart: 200,000 sales span about 694 days, so the last one still lies
            // before the clock's now, 730 days after the start.
            sale.createdAt = start.addMillis(qint64(i) * 300'000);
            // Sale 0 is the target's, then each multiple of `every`, which must not be zero. The
            // remaining sales are spread over up to 997 other clients.
            sale.clientId = i % every == 0 ? kClient : u"client-"_s + QString::number(i % 997);
            sale.totalInPrimaryCurrency = 25000;
            sale.finalTotalAmount = 25000;
            // Paid and due add up to the total of 25,000, so each sale leaves 10,000 owing.
            sale.paidInPrimaryCurrency = 15000;
            sale.dueInPrimaryCurrency = 10000;
            entries.insert(kShop + u'_' + *sale.id, sale.toMap());
            // Written in batches of 10,000 to keep the map small. The second condition flushes the
            // remainder: with 25,000 sales the last 5,000 go out at the final index.
            if (entries.size() >= 10000 || i == count - 1) {
                box->putAll(entries);
                entries.clear();
            }
        }
    }

    // `count` client payments over two years, every `every`-th one the target client's.
    void seedPayments(int count, int every)
    {
        const std::shared_ptr<Box> box = till->local->box(ClientRepository::kPaymentsBox);
        const Timestamp start = clock.now().addMillis(-2LL * 365 * 24 * 3600 * 1000);
        QMap<QString, QVariant> entries;
        for (int i = 0; i < count; ++i) {
            const QString id = u"P-"_s + QString::number(i);
            // Payments come ten minutes apart, so 100,000 of them cover the same 694 days or so as
            // the 200,000 sales. The date is stored as ISO text.
            entries.insert(kShop + u'_' + id,
                           QVariantMap{{u"clientId"_s, i % every == 0 ? kClient : u"client-"_s + QString::number(i % 997)},
                                       {u"amountInPrimaryCurrency"_s, 5000},
                                       {u"paymentDate"_s, start.addMillis(qint64(i) * 600'000).toIso()},
                                       {u"intoDrawer"_s, true}});
            if (entries.size() >= 10000 || i == count - 1) {
                box->putAll(entries);
                entries.clear();
            }
        }
        Client client(kShop, u"زبون المقياس"_s, clock);
        // Replaces the id so that the record matches the clientId of the seeded sales and
        // payments; the debt set below gives the statement its opening balance row.
        client.id = kClient;
        client.initialDebtInPrimaryCurrency = 50000;
        ClientLocalRecords(*till->local).saveClient(kShop, client);
    }
};

void BM_ClientTransactionsInABusyShop(benchmark::State &state)
{
    // A world of its own, filled before any timer starts. With a fixed iteration count the library
    // does not re-enter the function to search for one, so this costly seeding is not repeated for
    // that.
    World w;
    // One sale in 100 of 200,000 and one payment in 50 of 100,000 give the target 2,000 of each.
    w.seedSales(200000, 100);
    w.seedPayments(100000, 50);
    ClientTransactionHistory history(*w.till->local, *w.sales, *w.clients, ClientTransactionHistory::customerHub());
    QElapsedTimer first;
    first.start();
    // Timed apart from the loop below, so the cost of reading the boxes does not raise the figure
    // held against the 1,000 ms target. The rows are kept for the count check.
    const QList<ClientTransaction> rows = norvale::waitFor(history._getClientTransactions(kClient, kShop));
    bench::Figure firstFigure("statement_bench", "the first call after a start, which reads the boxes", bench::kNoTarget, "ms");
    firstFigure.add(static_cast<double>(first.nsecsElapsed()) / 1e6);
    // Offline, the statement leads with the row saying the cloud's part is unread.
    if (rows.size() != 4002) {
        // The expected count is 1 + 2,000 + 2,000 + 1 = 4,002. Any other count ends the benchmark
        // before the timed loop, so no figure is reported for an incomplete statement.
        state.SkipWithError("the client's rows are not the unread row, 2,000 sales, 2,000 payments and the opening "
                            "balance");
        return;
    }
    bench::Figure figure("statement_bench", "a client's statement rows, 2,000 sales and 2,000 payments in a busy shop", 1000, "ms");
    for (auto _ : state) {
        // A timer for each pass gives the figure separate samples, where the library itself
        // reports an average over the iterations.
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(norvale::waitFor(history._getClientTransactions(kClient, kShop)));
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    state.counters["rows"] = static_cast<double>(rows.size());
    figure.report();
    firstFigure.report();
}
BENCHMARK(BM_ClientTransactionsInABusyShop)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RenderAndCaptureOnePage(benchmark::State &state)
{
    // Filled by hand, with no store behind it, so the loop measures only drawing, capturing and
    // writing.
    StatementPage page;
    page.client = Client(kShop, u"زبون المقياس"_s);
    page.client.id = kClient;
    page.client.debtInPrimaryCurrency = 125000;
    page.shop.name = u"متجر النور"_s;
    page.shop.address = u"بغداد"_s;
    page.shop.phone = u"07800000001"_s;
    page.shop.websiteSlug = u"al-noor"_s;
    page.storeBaseAddress = u"https://norvale.app"_s;
    page.generatedAt = ShopDateUtils::todayInIraq();
    // Fills the first page to its row limit. Dates step back a day per row and the balance grows
    // by 10,000, so the row at index 2 is two days old and shows 30,000.
    for (int i = 0; i < ClientStatementPdfService::kFirstPageRows; ++i)
        page.transactions.append({ClientTransaction::kSale, page.generatedAt.addDays(-i), 10000,
                                  u"مبيعات - فاتورة #S-%1 (25,000 د.ع - مدفوع جزئياً)"_s.arg(i), 10000.0 * (i + 1),
                                  u"S-"_s + QString::number(i)});
    qint64 bytes = 0;
    const WidgetCaptureService capture;
    bench::Figure figure("statement_bench", "one statement page rendered, encoded and captured", bench::kNoTarget, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Built anew inside the timed part, so each sample pays for setting up the canvas as well.
        StatementCanvas canvas(page);
        const WidgetCaptureService::Captured picture =
            capture._captureRaw(canvas, 595, ClientStatementPdfService::kPixelRatio);
        // One picture in the list makes a one-page document. It gets the same pixel ratio as the
        // capture; change both together.
        const QByteArray pdf = WidgetCaptureService::writePdf({picture}, ClientStatementPdfService::a4Format(),
                                                              ClientStatementPdfService::kPixelRatio, false);
        figure.add(timer.nsecsElapsed() / 1e6);
        // Read after the sample is taken; the counter shows the size from the last pass.
        bytes = pdf.size();
    }
    state.counters["pdf_kib"] = static_cast<double>(bytes) / 1024.0;
    figure.report();
}
BENCHMARK(BM_RenderAndCaptureOnePage)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin while it is constructed;
    // offscreen lets the bench run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Takes the library's own flags out of argc and argv, after QApplication has removed the ones
    // it knows.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
