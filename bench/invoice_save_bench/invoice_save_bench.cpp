// A read invoice of 500 lines (250 new products, 20 of them with variants, and 250 matched) with
// 300,000 products in the shop: the review's matching over the whole catalogue, and saveInvoice
// offline to its commit, within 3 times one write group that puts the same records (products,
// variants, layers, movements, supplier, order, drawer and their queue records) directly, in the
// same run.
#include "features/ai_assistant/invoice_store_machine.h"

#include "core/base/large_page_heap.h"
#include "core/storage/box_store.h"
#include "features/ai_assistant/application/invoice_review_rows.h"
#include "features/products/data/product_local_records.h"
#include "../support/bench_figures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::InvoiceStoreMachine;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
constexpr int kCatalogue = 300000;
constexpr int kNew = 250;
constexpr int kWithVariants = 20;
constexpr int kMatched = 250;

const QStringList kWords{u"شاي"_s, u"سكر"_s, u"رز"_s, u"زيت"_s, u"معجون"_s, u"صابون"_s, u"حليب"_s, u"جبن"_s,
                         u"فلتر"_s, u"بطارية"_s, u"Samsung"_s, u"كيبل"_s, u"شاحن"_s, u"عصير"_s};

// The trailing number makes each name unique, so an exact name picks out one product. The two
// words before it come from the 14 in kWords and repeat across the catalogue: n = 7 takes words 7
// and 1 and ends in 7, and n = 105 takes the same two words and ends in 105.
QString catalogueName(int n)
{
    return kWords.at(n % kWords.size()) + u' ' + kWords.at((n / 7) % kWords.size()) + u" صنف "_s + QString::number(n);
}

// These live at file scope because the benchmarks below fill them and main prints them once the
// runs are over.
norvale::bench::Figure g_matching("invoice_save_bench", "matching 500 lines against 300,000 products", 500, "ms");
norvale::bench::Figure g_save("invoice_save_bench", "saveInvoice of 500 rows to its commit, times one write group", 3,
                              "x");
norvale::bench::Figure g_saveMs("invoice_save_bench", "saveInvoice of 500 rows to its commit", norvale::bench::kNoTarget,
                                "ms");

QList<Product> memoryCatalogue()
{
    QList<Product> products;
    products.reserve(kCatalogue);
    for (int n = 0; n < kCatalogue; ++n) {
        Product p;
        p.id = u"p"_s + QString::number(n);
        p.name = catalogueName(n);
        products.append(p);
    }
    return products;
}

void BM_MatchFiveHundredLines(benchmark::State &state)
{
    // Built once, ahead of the loop, so making 300,000 products costs the timing nothing.
    const QList<Product> products = memoryCatalogue();
    ParsedInvoice invoice;
    for (int i = 0; i < kMatched; ++i) {
        ParsedInvoiceItem item;
        // Steps through the catalogue from product 7 to product 249,007, all below kCatalogue, so
        // each of these names exists there exactly.
        item.name = catalogueName(i * 1000 + 7);
        item.quantity = 2;
        item.unitCost = 1000;
        invoice.items.append(item);
    }
    for (int i = 0; i < kNew; ++i) {
        ParsedInvoiceItem item;
        // Numbers from 900,000 up lie beyond the catalogue's last, 299,999, so none of these names
        // equals a product's, though the first word is shared with many.
        item.name = kWords.at(i % kWords.size()) + u" جديد موديل "_s + QString::number(900000 + i);
        item.quantity = 24;
        item.unitCost = 250;
        item.unitsPerPack = 12;
        invoice.items.append(item);
    }
    for (auto _ : state) {
        // The matching leaves its result in the review's rows, so each iteration needs a fresh
        // review. It is built before the timer starts.
        invoice_review::InvoiceReview review(invoice, u"IQD"_s, 1500, u"bench"_s);
        QElapsedTimer timer;
        timer.start();
        review._applyMatching(products);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        int linked = 0;
        for (const invoice_review::Row &row : review.rows)
            linked += row.linked ? 1 : 0;
        // An exact count fails both ways: a missed name brings it under 250, and a new line linked
        // by mistake brings it over.
        if (linked != kMatched)
            state.SkipWithError("the exact names were not all linked");
        // The library wants seconds here, while the figure is kept in milliseconds.
        state.SetIterationTime(ms / 1000);
        g_matching.add(ms);
    }
}
BENCHMARK(BM_MatchFiveHundredLines)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(norvale::bench::kRuns);

// One offline till with a full shop. The members are destroyed in reverse order, so the till goes
// before the clock it was given and before the directories that hold its files. Keep the till
// declared after them.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<InvoiceStoreMachine> till;
    QList<Product> matched;

    World()
    {
        till = std::make_unique<InvoiceStoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        QMap<QString, QVariant> products;
        for (int n = 0; n < kCatalogue; ++n) {
            Product p;
            p.id = u"p"_s + QString::number(n);
            p.name = catalogueName(n);
            p.shopId = kShop;
            p.stock = 100;
            p.barcode = u"62"_s + QString::number(1000000000 + n);
            p.costPriceInPrimaryCurrency = 600;
            p.pricesIqd = {{u"retail"_s, 1000}};
            // The key is the shop, an underscore and the product's id, as in kShop_p7. The save
            // benchmark builds the same key to read the matched products back.
            products.insert(kShop + u'_' + *p.id, p.toFirestore());
        }
        {
            // One group covers all 300,000 products, and the braces end it before the products are
            // read back below.
            WriteGroup group(*till->local->store());
            till->local->box(u"products"_s)->putAll(products);
            group.commit();
        }
        // The result is dereferenced unchecked, so this has to follow the commit above, and the
        // indexes have to stay below kCatalogue.
        for (int i = 0; i < kMatched; ++i)
            matched.append(*ProductLocalRecords(*till->local).getProduct(kShop, u"p"_s + QString::number(i * 1000 + 7)));
        // The session has to be open before the first save, since each invoice pays part of its
        // total now and the cash movements are among the records compared.
        norvale::waitFor(till->cash->openSession(kShop, kShop, 0));
    }

    // The round is part of each new name, as in 2-5 for the sixth new row of round 2, so a later
    // round does not repeat names that an earlier one has already saved. The 250 new rows come
    // first, then the 250 matched.
    QList<InvoiceSaveRow> rows(int round) const
    {
        QList<InvoiceSaveRow> out;
        for (int i = 0; i < kNew; ++i) {
            InvoiceSaveRow row;
            row.name = u"جديد "_s + QString::number(round) + u'-' + QString::number(i);
            row.quantity = 6;
            row.unitCost = 1000;
            row.retailPrice = 1500;
            row.unit = u"قطعة"_s;
            // The variants' quantities, 2 and 4, add up to the row's 6. Change them together.
            if (i < kWithVariants)
                row.variants = {InvoiceVariant{u"S"_s, 2, std::nullopt}, InvoiceVariant{u"M"_s, 4, std::nullopt}};
            out.append(row);
        }
        for (const Product &p : matched) {
            InvoiceSaveRow row;
            row.matchedProduct = p;
            row.name = p.name;
            row.quantity = 2;
            row.unitCost = 1000;
            out.append(row);
        }
        return out;
    }
    InvoicePurchaseContext context(int round) const
    {
        InvoicePurchaseContext c;
        c.supplierName = u"شركة النور"_s;
        c.invoiceNumber = u"B-"_s + QString::number(round);
        c.isCredit = true;
        c.paidNow = 10000;
        // Follows the quantities and costs set in rows(): 250 × 6 × 1,000 plus 250 × 2 × 1,000 is
        // 2,000,000. With no tax the total is the same, and 10,000 of it is paid now.
        c.linesValue = double(kNew * 6 * 1000 + kMatched * 2 * 1000);
        c.invoiceTax = 0;
        c.invoiceTotal = c.linesValue;
        // A new key and invoice number each round keep the rounds apart as separate invoices.
        c.saveKey = u"bench-"_s + QString::number(round);
        return c;
    }
    // A snapshot of which keys exist, taken before a save so that the new ones can be told apart
    // afterwards. It cannot show a record that was overwritten under its old key.
    QHash<QString, QSet<QString>> keys(const QStringList &boxes)
    {
        QHash<QString, QSet<QString>> out;
        for (const QString &name : boxes) {
            const QStringList k = till->local->box(name)->keys();
            out.insert(name, QSet<QString>(k.cbegin(), k.cend()));
        }
        return out;
    }
};

const QStringList kBoxes{u"products"_s, u"product_variants"_s, u"cost_layers"_s, u"inventory_movements"_s,
                         u"suppliers"_s, u"purchase_orders"_s, u"cash_movements"_s};

void BM_SaveFiveHundredRows(benchmark::State &state)
{
    // Static, so the large shop is filled once and kept. What a round saves stays in it, so later
    // rounds run on a slightly larger shop.
    static World w;
    int round = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        ++round;
        // Emptied so that whatever the queue holds after the save was put there by that save; the
        // collection of records below relies on it.
        w.till->queueBox->clear();
        w.till->local->store()->checkpoint();
        const auto before = w.keys(kBoxes);
        const QList<InvoiceSaveRow> rows = w.rows(round);
        const InvoicePurchaseContext context = w.context(round);
        // The application's product list is kept up to date as the box changes, not read per save.
        w.till->catalogue = ProductLocalRecords(*w.till->local).getAllProducts(kShop);
        // Moves the fake clock so that each round is saved at a later time than the one before.
        w.clock.advance(std::chrono::seconds(1));
        timer.start();
        const InvoiceSaveOutcome outcome = norvale::waitFor(w.till->executor->saveInvoice(rows, context));
        const double saveMs = double(timer.nsecsElapsed()) / 1e6;
        // A partial save would make the ratio meaningless, so the loop stops before any figure is
        // added.
        if (outcome.created != kNew || outcome.updated != kMatched) {
            state.SkipWithError("the invoice was not saved whole");
            break;
        }

        // The same records, put directly in one write group.
        QList<std::pair<std::shared_ptr<Box>, std::pair<QString, QVariant>>> records;
        // Collects the records the save created: those whose keys were not in the snapshot. Their
        // values are read here, ahead of the second timer, so the write group is timed on writing
        // alone.
        for (const QString &name : kBoxes) {
            std::shared_ptr<Box> box = w.till->local->box(name);
            for (const QString &key : box->keys()) {
                if (!before.value(name).contains(key))
                    records.append({box, {key, box->get(key)}});
            }
        }
        std::shared_ptr<Box> products = w.till->local->box(u"products"_s);
        // The matched products had their keys before the save, so the comparison with the snapshot
        // passes over them and they are added by hand.
        for (const Product &p : w.matched)
            records.append({products, {kShop + u'_' + *p.id, products->get(kShop + u'_' + *p.id)}});
        for (const QString &key : w.till->queueBox->keys())
            records.append({w.till->queueBox, {key, w.till->queueBox->get(key)}});
        // The store was also checkpointed before the save, so both timings start from the same
        // condition.
        w.till->local->store()->checkpoint();
        timer.restart();
        {
            WriteGroup group(*w.till->local->store());
            // Puts back the values just read under the same keys, so the shop's contents are the
            // same after it as before.
            for (const auto &[box, entry] : records)
                box->put(entry.first, entry.second);
            group.commit();
        }
        const double groupMs = double(timer.nsecsElapsed()) / 1e6;
        // The library is given the save's time alone; the group's time counts only in the ratio. A
        // save of 30 ms beside a group of 15 ms would add 2.
        state.SetIterationTime(saveMs / 1000);
        state.counters["records"] = double(records.size());
        g_save.add(saveMs / groupMs);
        g_saveMs.add(saveMs);
    }
}
BENCHMARK(BM_SaveFiveHundredRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(norvale::bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    norvale::useLargePageHeap(argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_matching.report();
    g_save.report();
    g_saveMs.report();
    return 0;
}
