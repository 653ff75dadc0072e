// The bulk entry of 500 rows, 100 of them with four sizes and colours, in a shop of 300,000 local
// products, offline:
// - the dry run (drafts, the entry service's check, the rows marked) within 500 ms; the first
//   run looks the table's names and codes up in one walk of the shop's products, the later ones
//   reuse what it found while the catalogue stays;
// - the screen's save within 1.5 times the entry service's addOrUpdateMany and the variant
//   controller's addVariant called directly on the same drafts and variants, in the same run;
// - a keystroke in a cell of the 500-row table within 16 ms.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "core/base/async.h"
#include "features/brands/data/brand_repository.h"
#include "features/products/application/base_products.h"
#include "features/products/application/bulk_entry_save.h"
#include "features/products/application/live_products_table_controller.h"
#include "features/products/application/product_entry_service.h"
#include "features/products/application/product_variant_controller.h"
#include "features/products/data/product_variant_repository.h"
#include "features/products/presentation/unified_add_products_screen.h"
#include "features/products/presentation/widgets/live_products_table.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/data/exchange_rate_repository.h"
#include "shared/features/access_sources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

constexpr int kLocalProducts = 300000;
constexpr int kRows = 500;
constexpr int kRowsWithVariants = 100;
const QString kShop = StoreMachine::kShop;

Product productNumber(int i)
{
    Product p;
    p.id = u"منتج-"_s + QString::number(i).rightJustified(6, QChar(u'0'));
    p.name = u"صنف رقم "_s + QString::number(i);
    p.shopId = kShop;
    p.barcode = u"2"_s + QString::number(i).rightJustified(12, QChar(u'0'));
    p.category = u"فئة "_s + QString::number(i % 40);
    p.brand = u"ماركة "_s + QString::number(i % 25);
    p.pricesIqd = {{u"retail"_s, 2500.0 + i % 100}};
    p.costPriceInPrimaryCurrency = 1800;
    p.stock = i % 40;
    p.createdAt = p.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + i);
    return p;
}

// The rows a shop types in an afternoon: every fifth with four sizes and colours.
void fillTable(LiveProductsTableController &table, const QString &round)
{
    while (table.rowCount() > 0)
        table.removeRow(0);
    for (int i = 0; i < kRows; ++i) {
        table.addEmptyRow();
        table.editRow(table.rows().last().key, [&](TableRowData &r) {
            r.name = u"بضاعة "_s + round + u"-"_s + QString::number(i);
            r.category = u"فئة "_s + QString::number(i % 40);
            r.retailPrice = 4000;
            if (i % (kRows / kRowsWithVariants) == 0) {
                r.hasVariants = true;
                for (const QString &size : {u"S"_s, u"M"_s, u"L"_s, u"XL"_s})
                    r.variants.append(VariantEntryData(size, u"أسود"_s, 2500, 4000, std::nullopt, std::nullopt, 3,
                                                       u"IQD"_s, 2500));
            } else {
                r.costPrice = 2500;
                r.stock = 1 + i % 9;
            }
        }, false);
    }
}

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
    std::shared_ptr<ProductVariantController> variants;
    // The catalogue as the screen watches it; it stays as it is between the dry runs.
    std::shared_ptr<BaseProducts> catalogue = BaseProducts::fixed({});
    int round = 0;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const std::shared_ptr<Box> box = till->local->box(u"products"_s);
        for (int first = 0; first < kLocalProducts; first += 20000) {
            QMap<QString, QVariant> entries;
            for (int i = first; i < first + 20000; ++i)
                entries.insert(kShop + u'_' + *productNumber(i).id, productNumber(i).toFirestore());
            box->putAll(entries);
        }
        brands = std::make_unique<BrandRepository>(till->database, *till->local, *till->sync, *till->ids,
                                                   RepositoryEnvironment{&clock, &till->connectivity});
        auto rates = std::make_shared<ExchangeRateRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                              RepositoryEnvironment{&clock, &till->connectivity});
        till->local->saveExchangeRate(kShop, ExchangeRate{1460, clock.now()}.toMap());
        container.overrideWithValue<ExchangeRateRepository>(exchangeRateRepositoryProvider, rates);
        auto controller = std::make_shared<ExchangeRateController>(rates, &shop);
        till->runUntil([&] { return controller->currentRate().has_value(); });
        container.overrideWithValue<ExchangeRateController>(exchangeRateControllerProvider, controller);
        service = std::make_unique<ProductEntryService>(container);
        variants = std::make_shared<ProductVariantController>(std::make_shared<ProductVariantRepository>(
            till->database, *till->local, *till->sync, &till->auth, *till->ids,
            RepositoryEnvironment{&clock, &till->connectivity}));
        // The first walk of the catalogue reads it in, as the app's product stream does at start.
        service->_loadExisting(kShop, *till->products);
    }

    UnifiedAddProductsServices services()
    {
        UnifiedAddProductsServices s;
        s.shop = &shop;
        s.employee = &employee;
        s.account = &account;
        s.clock = &clock;
        s.products = catalogue.get();
        s.useEntryService(std::shared_ptr<ProductEntryService>(service.get(), [](ProductEntryService *) {}),
                          std::shared_ptr<ProductRepository>(till->products.get(), [](ProductRepository *) {}),
                          std::shared_ptr<BrandRepository>(brands.get(), [](BrandRepository *) {}));
        s.addVariant = [this](QString productId, QString shopId, ProductVariant variant) {
            return variants->addVariant(std::move(productId), std::move(shopId), std::move(variant));
        };
        return s;
    }
    QString nextRound() { return QString::number(++round); }
};

World &world()
{
    static World w;
    return w;
}

// Each run opens a new screen, so its first dry run walks the shop's 300,000 products for the
// table's keys as a cashier's first press does; a second press on the same screen reuses what it
// found and is told beside it.
void BM_DryRunOf500Rows(benchmark::State &state)
{
    World &w = world();
    bench::Figure first("bulk_entry_bench", "the first dry run of 500 rows (100 with four variants) on a new screen", 500, "ms");
    bench::Figure again("bulk_entry_bench", "a second dry run on the same screen", bench::kNoTarget, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        UnifiedAddProductsScreen screen(w.services());
        fillTable(*screen.controller(), w.nextRound());
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        norvale::waitFor(screen._dryRunValidate());
        first.add(timer.nsecsElapsed() / 1e6);
        if (screen.controller()->rows().last().status != RowStatus::ready)
            state.SkipWithError("a row was refused");
        timer.restart();
        norvale::waitFor(screen._dryRunValidate());
        again.add(timer.nsecsElapsed() / 1e6);
    }
    first.report();
    again.report();
}
BENCHMARK(BM_DryRunOf500Rows)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

// The same drafts and variants, once through the screen's save and once by the two services
// directly, with new names each time so every row is created. The two take turns at going first,
// as each save makes the store a little larger for the one after it.
void BM_SaveOf500RowsAgainstTheServices(benchmark::State &state)
{
    World &w = world();
    bench::Figure ratio("bulk_entry_bench", "the screen's save of those rows, against addOrUpdateMany and addVariant", 1.5, "x");
    bench::Figure screenFigure("bulk_entry_bench", "the screen's save of 500 rows", bench::kNoTarget, "ms");
    bench::Figure directFigure("bulk_entry_bench", "the services called directly on the same drafts", bench::kNoTarget, "ms");
    int rounds = 0;
    for (auto _ : state) {
        double screenMs = 0;
        double directMs = 0;
        const auto viaScreen = [&] {
        {
            UnifiedAddProductsScreen screen(w.services());
            fillTable(*screen.controller(), w.nextRound());
            QElapsedTimer timer;
            timer.start();
            norvale::waitFor(screen._saveAll());
            screenMs += timer.nsecsElapsed() / 1e6;
            if (screen.controller()->rowCount() != 0)
                state.SkipWithError("rows were left after the save");
        }
        };
        const auto direct = [&] {
        {
            LiveProductsTableController table;
            fillTable(table, w.nextRound());
            const QList<TableRowData> rows = table.rows();
            QElapsedTimer timer;
            timer.start();
            const QList<ProductEntryResult> results =
                norvale::waitFor(w.service->addOrUpdateMany(*w.brands, table.toDrafts(), *w.till->products, kShop));
            for (int j = 0; j < results.size(); ++j) {
                if (!results[j].product || !rows[j].derivesFromVariants())
                    continue;
                for (const VariantEntryData &entry : rows[j].variants)
                    norvale::waitFor(w.variants->addVariant(*results[j].product->id, kShop,
                                                       BulkEntrySave::variantOf(entry, *results[j].product, rows[j], kShop)));
            }
            directMs += timer.nsecsElapsed() / 1e6;
        }
        };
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
        ratio.add(directMs > 0 ? screenMs / directMs : 0);
    }
    ratio.report();
    screenFigure.report();
    directFigure.report();
}
BENCHMARK(BM_SaveOf500RowsAgainstTheServices)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_KeystrokeIn500RowTable(benchmark::State &state)
{
    World &w = world();
    LiveProductsTableController table;
    fillTable(table, w.nextRound());
    LiveProductsTable view(&table, LiveProductsTable::Services{nullptr, &w.clock, {}});
    view.resize(1280, 800);
    view.show();
    QApplication::processEvents();
    auto *cell = qobject_cast<QLineEdit *>(view.cell(kRows / 2, LiveProductsTable::Column::name));
    if (!cell) {
        state.SkipWithError("no name cell");
        return;
    }
    cell->setFocus();
    bench::Figure figure("bulk_entry_bench", "a keystroke in a cell of the 500-row table", 16, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(cell, Qt::Key_A);
        QApplication::processEvents();
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
BENCHMARK(BM_KeystrokeIn500RowTable)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
