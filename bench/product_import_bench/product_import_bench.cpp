// The spreadsheet import of a supplier's list, offline:
// - a workbook of 20,000 rows by 12 columns read, its sheet chosen and its rows parsed within 2 s;
// - the preview of those 20,000 rows painted for the first time within 200 ms;
// - the screen's import within 1.2 times the entry service's addOrUpdateMany called directly on the
//   same drafts, in the same run (on 2,000 rows a round, new names each time so every row is
//   created; the two take turns at going first).

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "core/base/async.h"
#include "features/brands/data/brand_repository.h"
#include "features/products/application/parsed_row.h"
#include "features/products/application/product_entry_service.h"
#include "features/products/presentation/bulk_import_products_screen.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/data/exchange_rate_repository.h"
#include "shared/features/access_sources.h"
#include "shared/services/xlsx_sheet_writer.h"
#include "shared/services/xlsx_workbook_reader.h"
#include "shared/widgets/kit_message_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

constexpr int kWorkbookRows = 20000;
constexpr int kImportRows = 2000;
const QString kShop = StoreMachine::kShop;

// Writes the headers in row 0 and item i in row i + 1, with the columns in the order of
// ProductImport::headerTexts(), so a change to that order has to be repeated here. Values repeat
// in small cycles, such as 40 categories and 25 brands, while names and barcodes are unique within
// a workbook. If the writer fails, the result is an empty byte array.
QByteArray workbook(int rows, const QString &prefix, double barcodeBase = 6290000000000.0)
{
    XlsxSheetWriter writer(u"المنتجات"_s);
    const QStringList &headers = ProductImport::headerTexts();
    for (int c = 0; c < headers.size(); ++c)
        writer.writeText(0, c, headers[c]);
    for (int i = 0; i < rows; ++i) {
        const int r = i + 1;
        writer.writeText(r, 0, QString(prefix + QString::number(i)));
        writer.writeText(r, 1, QString(u"فئة "_s + QString::number(i % 40)));
        writer.writeText(r, 2, QString(u"ماركة "_s + QString::number(i % 25)));
        writer.writeNumber(r, 3, 1500);
        writer.writeNumber(r, 4, 2500 + i % 100);
        writer.writeNumber(r, 5, 2300);
        writer.writeNumber(r, 6, 2400);
        // Runs from 1 to 9, so no row has a zero in this column.
        writer.writeNumber(r, 7, 1 + i % 9);
        writer.writeText(r, 8, QString(u"رف "_s + QString::number(i % 12)));
        writer.writeNumber(r, 9, 3);
        // The barcode is written as a number. A double holds whole numbers exactly up to 2^53,
        // about 9.0e15, so 13 digits keep their last one: row 19,999 of the default base is
        // 6290000019999.
        writer.writeNumber(r, 10, barcodeBase + i);
        writer.writeText(r, 11, u"ملاحظة"_s);
    }
    return writer.finish().value_or(QByteArray());
}

// An offline till with the entry service and the sources the import screen asks for. The later
// members hold pointers to the earlier ones, such as the clock, the till's storage and the shop,
// so the order of declaration matters both for building and for the reverse order of destruction.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::unique_ptr<BrandRepository> brands;
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{kShop};
    ProviderContainer container;
    std::unique_ptr<ProductEntryService> service;
    int round = 0;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        brands = std::make_unique<BrandRepository>(till->database, *till->local, *till->sync, *till->ids,
                                                   RepositoryEnvironment{&clock, &till->connectivity});
        auto rates = std::make_shared<ExchangeRateRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                              RepositoryEnvironment{&clock, &till->connectivity});
        // The rate is stored on the till before the controller is created, because the till is
        // offline and the wait below ends only once the controller has a rate.
        till->local->saveExchangeRate(kShop, ExchangeRate{1460, clock.now()}.toMap());
        container.overrideWithValue<ExchangeRateRepository>(exchangeRateRepositoryProvider, rates);
        auto controller = std::make_shared<ExchangeRateController>(rates, &shop);
        till->runUntil([&] { return controller->currentRate().has_value(); });
        // Both overrides are in place before the entry service is built on this container.
        container.overrideWithValue<ExchangeRateController>(exchangeRateControllerProvider, controller);
        service = std::make_unique<ProductEntryService>(container);
    }

    // Bundles pointers and callbacks into this World for a screen. They own nothing, so a screen
    // must not outlive the World, which world() ensures by keeping it for the whole process.
    BulkImportProductsServices services()
    {
        BulkImportProductsServices s;
        s.shop = &shop;
        s.employee = &employee;
        s.account = &account;
        ProductRepository *products = till->products.get();
        // The body has no co_await, so the names are gathered within the call itself and the task
        // comes back finished.
        s.productNames = [products](QString shopId) -> QCoro::Task<QStringList> {
            QStringList names;
            products->forEachLocalProductKeys(shopId, [&names](const ProductLocalStorage::ListedKeys &p) {
                names.append(p.name);
            });
            co_return names;
        };
        // Leads to the same service, brands and products that the direct run uses, so the ratio
        // shows what the screen adds.
        s.addOrUpdateMany = [this](QList<ProductDraft> drafts, QString shopId) {
            return service->addOrUpdateMany(*brands, std::move(drafts), *till->products, std::move(shopId));
        };
        return s;
    }
    // Raises the round first, so the callers that read `round` afterwards get the matching number.
    // The dash keeps names apart: round 1, row 11 ends in 1-11, and round 11, row 1 in 11-1.
    QString nextPrefix() { return u"بضاعة "_s + QString::number(++round) + u"-"_s; }
};

World &world()
{
    static World w;
    return w;
}

void BM_ReadChooseAndParse20000Rows(benchmark::State &state)
{
    // Written once before the loop; only reading and parsing are timed.
    const QByteArray bytes = workbook(kWorkbookRows, u"صنف "_s);
    bench::Figure figure("product_import_bench", "a workbook of 20,000 rows by 12 columns read, its sheet chosen and its rows parsed",
                         2000, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto read = XlsxWorkbookReader::read(bytes);
        const auto parsed = ProductImport::parseWorkbook(read.sheets);
        figure.add(timer.nsecsElapsed() / 1e6);
        // Also catches a workbook that could not be written, since empty bytes do not yield the
        // expected rows.
        if (parsed.rows.size() != kWorkbookRows)
            state.SkipWithError("rows were lost");
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["workbook_kb"] = bytes.size() / 1024.0;
    figure.report();
}
BENCHMARK(BM_ReadChooseAndParse20000Rows)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_PreviewFirstPaintOf20000Rows(benchmark::State &state)
{
    World &w = world();
    const auto parsed = ProductImport::parseWorkbook(XlsxWorkbookReader::read(workbook(kWorkbookRows, u"صنف "_s)).sheets);
    bench::Figure figure("product_import_bench", "the preview's first paint of those 20,000 rows", 200, "ms");
    for (auto _ : state) {
        BulkImportProductsScreen screen(w.services());
        screen.resize(1280, 800);
        screen.show();
        // Lets the screen deal with its first show and layout before the timer starts, so the
        // figure holds only the rows' arrival and their paint.
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        screen.showRows(parsed.rows);
        // Paints the table's viewport at once. A hidden widget is not painted by repaint(), which
        // is why the visibility is checked after the timing.
        screen.previewTable()->viewport()->repaint();
        // The case is registered with manual time, which the library expects in seconds, hence 1e9
        // here and 1e6 for the figure in milliseconds.
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        figure.add(timer.nsecsElapsed() / 1e6);
        if (!screen.previewTable()->isVisible())
            state.SkipWithError("the preview is not shown");
    }
    figure.report();
}
BENCHMARK(BM_PreviewFirstPaintOf20000Rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImportAgainstTheService(benchmark::State &state)
{
    World &w = world();
    bench::Figure ratio("product_import_bench", "the screen's import of 2,000 rows, against addOrUpdateMany of the same drafts", 1.2, "x");
    bench::Figure screenFigure("product_import_bench", "the screen's import", bench::kNoTarget, "ms");
    bench::Figure directFigure("product_import_bench", "addOrUpdateMany of the same drafts", bench::kNoTarget, "ms");
    int rounds = 0;
    for (auto _ : state) {
        double screenMs = 0;
        double directMs = 0;
        // One import through the screen. Writing and parsing the workbook and showing the preview
        // come before the timer, which runs from the start of the import until the result dialog
        // is visible.
        const auto viaScreen = [&] {
            const QString prefix = w.nextPrefix();
            // Each round gets its own span of 100,000 barcodes, well over the 2,000 rows used:
            // round 3 starts at 6200000300000 and ends at 6200000301999. nextPrefix() has to be
            // called first, as it moves `round` on.
            auto parsed = ProductImport::parseWorkbook(
                XlsxWorkbookReader::read(workbook(kImportRows, prefix, 6200000000000.0 + w.round * 100000.0)).sheets);
            auto screen = std::make_unique<BulkImportProductsScreen>(w.services());
            screen->showRows(parsed.rows);
            QElapsedTimer timer;
            timer.start();
            startDetached(screen->_startImport(kShop), u"bench import"_s);
            // The dialog is recognised by its title, so the loop ends only if the screen still
            // uses exactly this wording.
            while (!(screen->openDialog() && screen->openDialog()->windowTitle() == u"نتيجة الاستيراد"_s
                     && screen->openDialog()->isVisible()))
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            screenMs += timer.nsecsElapsed() / 1e6;
            // Closing the dialog and running events gives the waiting import a chance to finish
            // before the screen is destroyed at the end of the lambda.
            screen->openDialog()->accept();
            QApplication::processEvents();
        };
        // The same kind of rows under a prefix and barcodes of its own, since the names of the
        // screen's run are already in the shop. The rows are turned into drafts before the timer
        // starts, so the service call stands alone in the figure.
        const auto direct = [&] {
            const QString prefix = w.nextPrefix();
            const auto parsed = ProductImport::parseWorkbook(
                XlsxWorkbookReader::read(workbook(kImportRows, prefix, 6200000000000.0 + w.round * 100000.0)).sheets);
            QList<ProductDraft> drafts;
            for (const ParsedRow &row : parsed.rows)
                drafts.append(ProductImport::draftOf(row, u"IQD"_s));
            QElapsedTimer timer;
            timer.start();
            const auto results = norvale::waitFor(w.service->addOrUpdateMany(*w.brands, drafts, *w.till->products, kShop));
            directMs += timer.nsecsElapsed() / 1e6;
            if (results.size() != kImportRows || results.last().action != ProductEntryAction::created)
                state.SkipWithError("a draft was refused");
        };
        // The store grows with every import, so a fixed order would favour the side that goes
        // first. Even rounds start with the screen, odd ones with the service.
        if (rounds % 2 == 0) {
            viaScreen();
            direct();
        } else {
            direct();
            viaScreen();
        }
        ++rounds;
        screenFigure.add(screenMs);
        directFigure.add(directMs);
        // Taken per round, from two runs on a store of nearly the same size: 600 ms against 500 ms
        // gives 1.2, just at the target. A zero direct time is recorded as 0 instead of being
        // divided by.
        ratio.add(directMs > 0 ? screenMs / directMs : 0);
    }
    ratio.report();
    screenFigure.report();
    directFigure.report();
}
BENCHMARK(BM_ImportAgainstTheService)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace
