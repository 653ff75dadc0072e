// Recording a sale at the counter, offline on the embedded backend, with 300,000 products in the
// store: a 100-line sale (plain, variant and bundle lines, paid part in cash and part on credit,
// for a client, with a loyalty award) from completeSale to its returned commit, within 50 ms;
// printed beside one write group that puts the same records (the sale, movements, layers, cost
// rows, products, variants, the drawer, the client and their queue records) directly. "staged_ms"
// is the part before the commit.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"
#include "features/sales/sale_stack.h"

#include "core/base/large_page_heap.h"
#include "core/storage/box_store.h"
#include "features/clients/data/client_local_records.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::SaleStack;
using norvale::test::StoreMachine;

// Times a hundred-line sale on an offline till, then times one write group that puts the records
// of that sale back. World seeds the cloud, loads the loyalty account while online, goes offline,
// writes the catalogue and prepares one request that all rounds reuse. Each round empties the
// queue, completes the sale, collects its records through written() and writes them again as they
// stand. A checkpoint before each half lets both start from a settled log. Sales pile up in the
// store from round to round, while the queue does not.
const QString kShop = StoreMachine::kShop;
constexpr int kCatalogue = 300000;
// The three kinds add up to 100 lines. Products p0 to p79 are sold plain and p80 to p99 as bundle
// parts, so no product appears in both.
constexpr int kPlainLines = 80;
constexpr int kVariantLines = 10;
constexpr int kBundleLines = 10;

// The catalogue, the layers and the cart must all name products the same way, so they take their
// ids from here.
QString productId(int n)
{
    return u"p"_s + QString::number(n);
}

// Gives a plain line. For the other kinds the caller adds a variant id or marks the line composite
// and sets its components.
CartItem lineOf(const QString &id, double quantity)
{
    CartItem item;
    item.productId = id;
    item.name = u"صنف "_s + id;
    item.quantity = quantity;
    item.pricesIqd = {{u"retail"_s, 1000}};
    item.costInPrimaryCurrency = 600;
    return item;
}

// The till, the stack and the clock are tied together by reference, so their order counts: the
// stack is destroyed first, then the till, then the clock and the directories.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::unique_ptr<SaleStack> stack;
    SaleCompletionRequest request;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        {
            // Seeds the cloud side before the till asks for anything. The block closes this second
            // database handle as soon as the three documents are in.
            EmbeddedBackendContext trustedContext(cloudDir.path());
            EmbeddedCloudDatabase trusted(till->server, trustedContext, clock, EmbeddedCloudDatabase::Access::Trusted);
            // Builds a path under the shop. An empty list gives the shop's own document.
            const auto shopDoc = [&](const QStringList &below) {
                return CloudPath::fromSegments(QStringList{u"shops"_s, kShop} + below);
            };
            norvale::waitFor(trusted.set(shopDoc({}), {{u"ownerId"_s, kShop}, {u"name"_s, u"متجر"_s}}));
            norvale::waitFor(trusted.set(shopDoc({u"settings"_s, u"loyalty_program"_s}),
                                         {{u"shopId"_s, kShop}, {u"isActive"_s, true}, {u"pointsPerDinar"_s, 1}}));
            // The client id c1 ties three things together: this account, the client saved locally
            // further down and the request's client. All three must change together.
            norvale::waitFor(trusted.set(shopDoc({u"loyalty_accounts"_s, u"acc1"_s}),
                                         {{u"shopId"_s, kShop}, {u"clientId"_s, u"c1"_s}, {u"clientName"_s, u"زبون"_s},
                                          {u"currentPoints"_s, 0}, {u"lifetimePoints"_s, 0}, {u"redeemedPoints"_s, 0},
                                          {u"currentTier"_s, u"base"_s}}));
        }
        stack = std::make_unique<SaleStack>(SaleStack::Parts{till->database, *till->local, *till->sync, *till->queue,
                                                             *till->deadLetters, till->auth, clock, till->connectivity,
                                                             *till->ids, kShop});
        // The account exists just in the cloud so far, so the till goes online to load it and goes
        // offline again before the catalogue is written. Without the account the award part of the
        // sale could not be measured, so a failed load ends the process.
        till->setOnline(true);
        if (!norvale::waitFor(stack->loyalty->getClientAccount(kShop, u"c1"_s)))
            qFatal("the loyalty account did not load");
        till->setOnline(false);

        // The catalogue, written in one go; the sale's products have large layers.
        QMap<QString, QVariant> products;
        QMap<QString, QVariant> layers;
        for (int n = 0; n < kCatalogue; ++n) {
            Product p;
            p.id = productId(n);
            p.name = u"صنف "_s + *p.id;
            p.shopId = kShop;
            // Large enough to last through all rounds: a plain line sells at most 3 pieces, so 20
            // rounds take 60 of the million.
            p.stock = 1000000;
            p.costPriceInPrimaryCurrency = 600;
            p.pricesIqd = {{u"retail"_s, 1000}};
            products.insert(kShop + u'_' + *p.id, p.toFirestore());
        }
        // Collects the layer in the map and writes nothing yet, so it must be called before the
        // map is put into its box. The id joins "L-", the product and the variant, as in L-p5 or
        // L-shirtv3, and written() rebuilds the same key to find the layer again.
        const auto addLayer = [&](const QString &id, std::optional<QString> variant) {
            CostLayer l;
            l.id = u"L-"_s + id + variant.value_or(QString());
            l.productId = id;
            l.variantId = variant;
            l.shopId = kShop;
            l.purchaseOrderId = u"po"_s;
            l.costInPrimaryCurrency = 600;
            l.purchaseCurrency = u"IQD"_s;
            l.initialQuantity = l.remainingQuantity = 1000000;
            l.createdAt = Timestamp::fromMillis(1'700'000'000'000);
            layers.insert(kShop + u'_' + *l.id, l.toMap());
        };
        // Covers p0 to p99, the products that the plain lines and the bundles sell. The rest of
        // the catalogue has no layers and is there for size.
        for (int n = 0; n < kPlainLines + 2 * kBundleLines; ++n)
            addLayer(productId(n), std::nullopt);
        Product shirt;
        shirt.id = u"shirt"_s;
        shirt.name = u"قميص"_s;
        shirt.shopId = kShop;
        shirt.hasVariants = true;
        // The parent's stock is the sum of its variants: ten times 1,000,000.
        shirt.stock = 1000000 * kVariantLines;
        shirt.pricesIqd = {{u"retail"_s, 5000}};
        products.insert(kShop + u"_shirt"_s, shirt.toFirestore());
        {
            // One group around all the boxes, so the catalogue, variants, layers and client are
            // committed together and not one by one.
            WriteGroup group(*till->local->store());
            till->local->box(u"products"_s)->putAll(products);
            for (int v = 0; v < kVariantLines; ++v) {
                ProductVariant variant;
                variant.id = u"v"_s + QString::number(v);
                variant.productId = u"shirt"_s;
                variant.shopId = kShop;
                variant.sku = u"shirt-"_s + *variant.id;
                variant.stock = 1000000;
                till->local->saveProductVariant(kShop, *variant.id, variant.toMap());
                addLayer(u"shirt"_s, variant.id);
            }
            // Has to follow the variant loop, which adds the last ten layers to the map: 100 for
            // products and 10 for variants make 110.
            till->local->box(u"cost_layers"_s)->putAll(layers);
            Client client(kShop, u"زبون"_s);
            client.id = u"c1"_s;
            ClientLocalRecords(*till->local).saveClient(kShop, client);
            group.commit();
        }
        // The drawer is opened with nothing in it before the first sale, because half of the
        // payment is cash.
        norvale::waitFor(stack->cash->openSession(kShop, kShop, 0));

        // Quantities run 1, 2, 3 and start again, so p0 sells 1, p1 sells 2, p2 sells 3 and p3
        // sells 1.
        for (int n = 0; n < kPlainLines; ++n)
            request.items.append(lineOf(productId(n), 1 + n % 3));
        for (int v = 0; v < kVariantLines; ++v) {
            CartItem item = lineOf(u"shirt"_s, 1);
            item.variantId = u"v"_s + QString::number(v);
            request.items.append(item);
        }
        // Each kit uses two products of its own: kit0 takes p80 and p81, kit9 takes p98 and p99.
        // The second part goes in twice per kit. The kits get no product record here, so stock and
        // layers exist for their parts alone.
        for (int b = 0; b < kBundleLines; ++b) {
            CartItem item = lineOf(u"kit"_s + QString::number(b), 1);
            item.isComposite = true;
            CompositeComponent first;
            first.componentProductId = productId(kPlainLines + 2 * b);
            CompositeComponent second;
            second.componentProductId = productId(kPlainLines + 2 * b + 1);
            second.quantity = 2;
            item.compositeComponents = QList<CompositeComponent>{first, second};
            request.items.append(item);
        }
        request.clientId = u"c1"_s;
        request.total = 300000;
        // The paid amount is the cash part. Together with the credit part it makes up the total of
        // 300000.
        request.paid = 150000;
        request.paymentMethods = {{{u"type"_s, u"cash"_s}, {u"amount"_s, 150000}},
                                  {{u"type"_s, u"credit"_s}, {u"amount"_s, 150000}}};
        request.loyaltyAwardPoints = 30;
    }

    // The records the sale wrote, as the boxes hold them now, and its queue records.
    QList<std::pair<std::shared_ptr<Box>, std::pair<QString, QVariant>>> written(const Sale &sale)
    {
        // Each entry holds the box, the key and the value, which is all the write group needs to
        // put the record back without looking anything up.
        QList<std::pair<std::shared_ptr<Box>, std::pair<QString, QVariant>>> out;
        const auto take = [&](const QString &boxName, const QString &key) {
            std::shared_ptr<Box> box = till->local->box(boxName);
            out.append({box, {key, box->get(key)}});
        };
        take(u"sales"_s, kShop + u'_' + *sale.id);
        for (const CartItem &line : sale.items) {
            // A bundle line is followed through its components, since those are the products that
            // hold the stock and the layers.
            if (line.sellsComponents()) {
                for (const CompositeComponent &c : *line.compositeComponents) {
                    take(u"products"_s, kShop + u'_' + c.componentProductId);
                    take(u"cost_layers"_s, kShop + u"_L-"_s + c.componentProductId);
                }
            } else {
                // The shirt is taken again for each of its variant lines, so the list has repeats.
                // For the hundred lines this makes 160 entries from plain lines, 30 from variants
                // and 40 from bundles.
                take(u"products"_s, kShop + u'_' + line.productId);
                take(u"cost_layers"_s, kShop + u"_L-"_s + line.productId + line.variantId.value_or(QString()));
                if (line.variantId)
                    take(u"product_variants"_s, kShop + u'_' + *line.variantId);
            }
        }
        // The keys of these rows can't be worked out from the sale, so the boxes are searched in
        // full. Rows of earlier rounds are still there, and the sale id under one of the three
        // field names sorts them out.
        for (const QString &boxName : {u"inventory_movements"_s, u"consumed_cost_layers"_s, u"cash_movements"_s}) {
            std::shared_ptr<Box> box = till->local->box(boxName);
            for (const QString &key : box->keys()) {
                const QVariantMap value = box->get(key).toMap();
                if (value.value(u"relatedSaleId"_s) == sale.id || value.value(u"saleId"_s) == sale.id
                    || value.value(u"relatedDocumentId"_s) == sale.id)
                    out.append({box, {key, value}});
            }
        }
        take(u"clients"_s, kShop + u"_c1"_s);
        // The whole queue is taken without a filter. This is right only because the round cleared
        // the queue just before its sale.
        std::shared_ptr<Box> queue = till->queueBox;
        for (const QString &key : queue->keys())
            out.append({queue, {key, queue->get(key)}});
        return out;
    }
};

// Between two sales a till is quiet for a moment, and the store then moves its log into the
// database; rounds that follow each other at once would instead pay for that inside a commit every
// few rounds, which a till only does when its writes never pause.
void quietMoment(World &w)
{
    w.till->local->store()->checkpoint();
}

void BM_CompleteAHundredLineSale(benchmark::State &state)
{
    World w;
    bench::Figure saleFigure("sale_commit_bench", "a 100-line sale from completeSale to its commit, 300,000 products", 50, "ms");
    bench::Figure staged("sale_commit_bench", "of it the part before the commit", bench::kNoTarget, "ms");
    bench::Figure group("sale_commit_bench", "one write group of the same records", bench::kNoTarget, "ms");
    bench::Figure ratio("sale_commit_bench", "the sale against that write group", bench::kNoTarget, "x");
    int rounds = 0;
    // Declared outside the loop because the hook below reads it too. The staged part and the whole
    // sale are thus measured from the same start, and their difference is the commit: 40 ms with
    // 30 staged leaves 10.
    QElapsedTimer timer;
    // The moment the last step is staged: what comes after it is the commit alone.
    w.stack->beforeStep = [&](const QString &step, SagaScope &) {
        if (step == u"commit"_s)
            staged.add(timer.nsecsElapsed() / 1e6);
    };
    for (auto _ : state) {
        // Pausing affects the library's own time. The reported figures come from the timer above,
        // which is started right before each measured part.
        state.PauseTiming();
        w.till->queueBox->clear();
        quietMoment(w);
        state.ResumeTiming();
        timer.start();
        const std::optional<Sale> sale = norvale::waitFor(w.stack->controller->completeSale(w.request));
        const double saleMs = timer.nsecsElapsed() / 1e6;

        state.PauseTiming();
        // The break is needed, since everything below reads the sale. The error goes first so that
        // the library accepts the early end of the loop.
        if (!sale) {
            state.SkipWithError("the sale was not recorded");
            break;
        }
        // Read before the timer restarts, so the searches through the boxes are not charged to the
        // write group.
        const auto records = w.written(*sale);
        quietMoment(w);
        state.ResumeTiming();
        timer.restart();
        {
            // Puts back the values the boxes already hold, so the store's contents don't change
            // and the next sale isn't affected. The block ends before the time is read, which
            // counts the group's cleanup as well.
            WriteGroup writes(*w.till->local->store());
            for (const auto &[box, entry] : records)
                box->put(entry.first, entry.second);
            writes.commit();
        }
        const double groupMs = timer.nsecsElapsed() / 1e6;
        saleFigure.add(saleMs);
        group.add(groupMs);
        ratio.add(saleMs / groupMs);
        // Assigned and not summed, so the counter shows the size of the last round.
        state.counters["records"] = static_cast<double>(records.size());
        ++rounds;
    }
    // Without one finished round the figures are empty. If a later sale fails, the rounds before
    // it are still reported.
    if (rounds == 0)
        return;
    saleFigure.report();
    staged.report();
    group.report();
    ratio.report();
}
// Fixed at 20, so the store with its 300,000 products is built once and not again for each trial
// count.
BENCHMARK(BM_CompleteAHundredLineSale)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

// The heap is set up first, so that the store, built inside the benchmark function, is allocated
// after it.
int main(int argc, char **argv)
{
    // The heap the application runs with.
    norvale::useLargePageHeap(argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
