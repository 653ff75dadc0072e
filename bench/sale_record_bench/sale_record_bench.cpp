// The sale record's cost on the local store's read path: getAllSales of 200,000 stored three-line
// sales against the box's own decode of the same entries, in the same run. Both start from the
// box just opened again, its entries not decoded yet, as after a start; the conversion alone is
// timed too, by listing again once the entries are decoded. Target: the record
// conversion (copying the stored maps and reading them into sales) adds at most half of the box's
// own time, so the listing takes at most 1.5 times the decode. The summary prints the ratio and
// the time per sale.
#include "core/base/async.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"
#include "features/sales/domain/payment_entry.h"
#include "features/sales/data/sale_local_records.h"

#include <benchmark/benchmark.h>

#include "../support/bench_figures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

const QString kShop = u"shop1"_s;
constexpr int kSales = 200'000;

CartItem lineOf(int sale, int n)
{
    CartItem line;
    line.productId = u"p%1"_s.arg((sale * 3 + n) % 5000, 5, 10, QChar(u'0'));
    line.name = u"منتج رقم %1"_s.arg(n);
    line.imageUrl = u"local://shop1/products/p/1.jpg"_s;
    line.quantity = 1 + n;
    line.pricesIqd = {{u"retail"_s, 2500.0}, {u"wholesale"_s, 2250.0}, {u"vip"_s, 2300.0}};
    line.pricesUsd = {{u"retail"_s, 1.75}};
    line.costInPrimaryCurrency = 1800;
    line.unit = u"piece"_s;
    return line;
}

Sale saleOf(int i)
{
    Sale sale;
    sale.id = u"s%1"_s.arg(i, 6, 10, QChar(u'0'));
    sale.shopId = kShop;
    sale.employeeId = u"cashier-1"_s;
    sale.items = {lineOf(i, 0), lineOf(i, 1), lineOf(i, 2)};
    sale.createdAt = Timestamp::fromMillis(1'765'000'000'000LL + static_cast<qint64>(i) * 60'000);
    if (i % 3 == 0)
        sale.clientId = u"c%1"_s.arg(i % 400);
    sale.paymentMethods = {PaymentEntry::cash(10'000).toMap(), PaymentEntry::card(5'000, u"IQD"_s, u"1234").toMap()};
    sale.finalTotalAmount = 15'000;
    sale.totalInPrimaryCurrency = 15'000;
    sale.paidInPrimaryCurrency = 15'000;
    sale.costInPrimaryCurrency = 10'800;
    sale.consumedCostLayers = {QVariantMap{{u"productId"_s, sale.items.at(0).productId}, {u"totalCost"_s, 1800.0}}};
    sale.cartLevelDiscountInPrimaryCurrency = 0;
    sale.itemLevelDiscountInPrimaryCurrency = 0;
    sale.cashierName = u"علي"_s;
    return sale;
}

struct Store {
    QTemporaryDir dir;
    std::unique_ptr<LocalStorageService> service;

    Store()
    {
        LocalStorageService::Options options{dir.filePath(u"service"_s), std::make_shared<MemoryKeyStore>()};
        service = std::make_unique<LocalStorageService>(std::move(options));
        waitFor(service->initialize());
        const std::shared_ptr<Box> box = service->box(u"sales"_s);
        for (int first = 0; first < kSales; first += 20'000) {
            QMap<QString, QVariant> batch;
            for (int i = first; i < std::min(kSales, first + 20'000); ++i) {
                const Sale sale = saleOf(i);
                batch.insert(kShop + u"_"_s + *sale.id, sale.toMap());
            }
            box->putAll(batch);
        }
    }

    // The box opened again, nothing decoded yet.
    std::shared_ptr<Box> reopened()
    {
        service->store()->closeBox(u"sales"_s);
        return service->box(u"sales"_s);
    }
};

Store &store()
{
    static Store s;
    return s;
}

// One entry per run.
struct Figures {
    std::vector<double> decodeMs;      // the box's own decode of every entry
    std::vector<double> listingMs;     // getAllSales on the box just opened: decode and conversion
    std::vector<double> conversionMs;  // getAllSales again, on entries already decoded: the conversion alone
};
Figures g_runs;

double elapsedMs(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The three measurements alternate within each iteration, so a busy machine weighs on all of them
// alike; each run's ratio is taken from its own measurements.
void BM_SaleListing(benchmark::State &state)
{
    Store &s = store();
    for (auto _ : state) {
        const std::shared_ptr<Box> box = s.reopened();
        QElapsedTimer decode;
        decode.start();
        if (box->entries().size() != kSales)
            state.SkipWithError("the box lost entries");
        g_runs.decodeMs.push_back(elapsedMs(decode));

        s.reopened();
        QElapsedTimer listing;
        listing.start();
        QList<Sale> sales = SaleLocalRecords(*s.service).getAllSales(kShop);
        g_runs.listingMs.push_back(elapsedMs(listing));
        if (sales.size() != kSales || sales.first().items.size() != 3)
            state.SkipWithError("not every sale was listed whole");
        sales.clear();

        QElapsedTimer again;
        again.start();
        sales = SaleLocalRecords(*s.service).getAllSales(kShop);
        g_runs.conversionMs.push_back(elapsedMs(again));
        benchmark::DoNotOptimize(sales.size());
    }
    state.counters["decode_ms"] = medianOf(g_runs.decodeMs);
    state.counters["listing_ms"] = medianOf(g_runs.listingMs);
    state.counters["conversion_ms"] = medianOf(g_runs.conversionMs);
}
BENCHMARK(BM_SaleListing)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void printSummary()
{
    const Figures &f = g_runs;
    if (f.decodeMs.empty() || f.decodeMs.size() != f.listingMs.size() || f.decodeMs.size() != f.conversionMs.size())
        return;
    using bench::Figure;
    Figure listing("sale_record_bench",
                   "getAllSales of 200,000 three-line sales on the box just opened, against the box's own decode", 1.5,
                   "x");
    Figure added("sale_record_bench", "the box's decode and the conversion alone, against the decode", 1.5, "x");
    for (std::size_t i = 0; i < f.decodeMs.size(); ++i) {
        listing.add(f.listingMs[i] / f.decodeMs[i]);
        added.add((f.decodeMs[i] + f.conversionMs[i]) / f.decodeMs[i]);
    }
    std::printf("\n");
    listing.report();
    added.report();
    const double decode = medianOf(f.decodeMs), list = medianOf(f.listingMs), conversion = medianOf(f.conversionMs);
    std::printf("  medians: listed %.1f ms, the box's decode %.1f ms, the conversion %.1f ms; per sale %.2f us listed,\n"
                "  %.2f us the box's decode, %.2f us the record conversion\n",
                list, decode, conversion, list * 1000 / kSales, decode * 1000 / kSales, conversion * 1000 / kSales);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
