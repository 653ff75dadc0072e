// The checkout's payment road on a till wired as the application wires it (the embedded backend,
// the real sale completion), with 300,000 products in the store and a 100-line cart whose lines
// all have cost layers, every question answered yes:
// - from the pay press to the recorded sale, offline (target 100 ms) and online with the embedded
//   backend (target 200 ms; "synced_ms" is the time until the sync queue has sent the sale);
// - a one-tap cash sale of the same cart, pressed on the cart panel (target 100 ms).
// The pay press runs the road's steps in its order: the cost check of every line, the payment's
// entries and completion's request, the drawer check, completion.

#include "../support/bench_figures.h"

#include "features/employees/shop_machine.h"

#include "core/cloud/cloud_path.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/checkout_amounts.h"
#include "features/pos/application/checkout_payment.h"
#include "features/pos/application/checkout_payment_checks.h"
#include "features/pos/presentation/post_sale_receipt_dialog.h"
#include "features/pos/presentation/widgets/pos_cart_panel.h"
#include "core/routing/navigator.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/callable_function_helper.h"
#include "shared/services/callable_function_helper_provider.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QThread>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace norvale;
using norvale::test::ShopMachine;
using norvale::test::TempDir;

namespace {

// NORVALE_CHECKOUT_BENCH_PRODUCTS sets a smaller store for a quick look.
const int kCatalogue = qEnvironmentVariableIntValue("NORVALE_CHECKOUT_BENCH_PRODUCTS") > 0
                           ? qEnvironmentVariableIntValue("NORVALE_CHECKOUT_BENCH_PRODUCTS")
                           : 300'000;
// The cart's products are taken at even steps through the catalogue, so a store made smaller
// through the environment variable still needs at least this many products to give the lines
// different ones.
constexpr int kCartLines = 100;
// Far more than the runs can sell: a sale takes at most 2 units of a product, and the 20 + 10 + 20
// sales of one pass take at most 100, so stock and cost layers do not run out between iterations.
constexpr int kStock = 1'000'000;

// One till shared by the three benchmarks. Member order matters: the cloud needs the folder and
// the clock, and the machine needs the cloud and the clock, so each is built after what it uses
// and destroyed before it.
struct Till {
    TempDir folder;
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine machine{cloud, clock};
    QNetworkAccessManager network;
    QString shopId;
    QList<Product> cartProducts;

    Till()
    {
        ProviderContainer &c = container();
        c.overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &in) {
            return std::static_pointer_cast<CurrentShopSource>(in.read(shopControllerProvider));
        });
        // The new owner's uid doubles as the shop's id, which is why openSession below gets the
        // same value twice.
        shopId = norvale::waitFor(machine.client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s,
                                                                                          u"owner-secret"_s))
                     .user.uid;
        // The shop document has to be in the cloud before the shop controller is read below,
        // because the setup then waits for that controller to report a shop.
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, shopId}),
                                                     {{u"id"_s, shopId}, {u"ownerId"_s, shopId}, {u"name"_s, u"متجر النور"_s},
                                                      {u"businessType"_s, u"retail"_s}}));
        c.overrideWithValue(callableFunctionHelperProvider,
                            std::make_shared<CallableFunctionHelper>(CallableFunctionHelper::Setup{
                                &machine.client->auth(), &network, &clock, cloud.functionsBaseUrl()}));
        auto shops = c.read(shopControllerProvider);
        if (!settle([&] { return shops->state().shop.has_value(); }))
            std::fprintf(stderr, "the till did not load its shop\n");

        // The catalogue; the cart's products have one large layer each.
        QList<Product> products;
        products.reserve(kCatalogue);
        for (int n = 0; n < kCatalogue; ++n) {
            Product p;
            p.id = u"p"_s + QString::number(n);
            p.name = u"صنف رقم "_s + QString::number(n);
            p.shopId = shopId;
            p.stock = kStock;
            p.costPriceInPrimaryCurrency = 600;
            // Prices run from 1,000 to 10,750, above the cost of 600, so no line sells at a loss.
            // With 300,000 products the cart takes every 3,000th; 3,000 is a multiple of 40, so
            // each cart product costs 1,000.
            p.pricesIqd = {{u"retail"_s, 1000.0 + (n % 40) * 250}};
            products.append(p);
        }
        LocalStorageService &local = *machine.local;
        ProductLocalRecords(local).saveProductsBatch(shopId, products);
        for (int n = 0; n < kCartLines; ++n) {
            // Steps of 300,000 / 100 = 3,000 pick p0, p3000 and so on up to p297000, spreading the
            // lookups over the whole store instead of its first records.
            const Product &p = products.at(n * (kCatalogue / kCartLines));
            cartProducts.append(p);
            CostLayer layer;
            layer.id = u"L-"_s + *p.id;
            layer.productId = *p.id;
            layer.shopId = shopId;
            layer.purchaseOrderId = u"opening"_s;
            layer.costInPrimaryCurrency = 600;
            layer.purchaseCurrency = u"IQD"_s;
            // The layer holds as many units as the product's stock, at the product's own cost, so
            // the two records agree when the cost check compares a line with its layers.
            layer.initialQuantity = layer.remainingQuantity = kStock;
            layer.createdAt = clock.now();
            InventoryLocalRecords(local).saveCostLayer(shopId, layer);
        }
        // A drawer session must be open before the first sale: pay() gives up when the payment has
        // a drawer entry and no session is found.
        norvale::waitFor(c.read(cashDrawerRepositoryProvider)->openSession(shopId, shopId, 0));
        sync().setSignedInShop(shopId);
    }

    // These accessors read from the container that the cost check and the cart panel are also
    // given, so the bench fills and inspects the cart those work on.
    ProviderContainer &container() { return *machine.container; }
    CartNotifier &cart() { return *container().read(cartNotifierProvider); }
    SyncService &sync() { return *container().read(syncServiceProvider); }
    SyncQueue &queue() { return *container().read(syncQueueProvider); }

    void fillCart()
    {
        cart().clearCart();
        for (int n = 0; n < kCartLines; ++n) {
            cart().addProduct(cartProducts.at(n), u"IQD"_s, u"retail"_s);
            if (n % 3 == 0)
                cart().updateItemQuantity(*cartProducts.at(n).id, u"retail"_s, u"IQD"_s, std::nullopt, 2);
        }
    }

    // Waits by running the event loop, so coroutines and timers on this thread can go on. The
    // condition is tested after each round of events and may itself act, as the closing of the
    // receipt dialog does. The 1 ms sleep between rounds also limits how finely a caller can time
    // the moment the condition turns true.
    static bool settle(const std::function<bool()> &done, int limitMs = 120'000)
    {
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (done())
                return true;
            QThread::msleep(1);
        }
        // One last test, for a condition that came true in the final round or sleep.
        return done();
    }

    // The checkout's pay press, its amount field holding the total: the cost check of every line,
    // the payment and its request, the drawer check, completion.
    QCoro::Task<std::optional<Sale>> pay()
    {
        // A copy, because completing the sale empties the cart while this coroutine is suspended,
        // and the request needs the lines as they were at the press.
        const CartState state = cart().state();
        const CheckoutCostCheck costs(CheckoutCostCheck::Services::of(container()));
        const CheckoutCostFindings findings = co_await costs.check(shopId, state.items);
        // A refusal or a noted line ends the press without a sale, which timeSales turns into an
        // error, so a shortened road is not reported as a normal run.
        if (findings.refusal || !findings.notedLines.isEmpty())
            co_return std::nullopt;
        CheckoutPaymentInput input;
        input.total = CheckoutAmounts::checkoutTotal(state, 1500);
        // Format 'f' with no decimals writes plain digits, as a cashier types them. The default
        // format would turn 1340000 into 1.34e+06.
        input.amountText = QString::number(input.total, 'f', 0);
        // The session is looked up before the payment is computed, since the computation takes
        // whether a drawer is open as an input.
        const std::optional<CashDrawerSession> session =
            co_await container().read(cashDrawerRepositoryProvider)->getCurrentOpenSession(shopId);
        input.drawerSessionOpen = session.has_value();
        const CheckoutPayment payment = CheckoutPayment::compute(input);
        if (!session && payment.hasDrawerEntry())
            co_return std::nullopt;
        std::optional<Sale> sale = co_await container().read(saleCompleterProvider)
                                       ->completeSale(CheckoutRequest::forCheckout(payment, std::nullopt, state,
                                                                                    input.total, shopId, std::nullopt));
        co_return sale;
    }

    // The cart panel's "بيع نقداً" pressed on the panel (on a page of the screen stack): the sale
    // is recorded when the cart has emptied; the receipt options that follow are closed unanswered.
    std::optional<Sale> pressOneTapCash(double &recordedMs)
    {
        // The panel is built on the first press and kept for later ones. This stays ahead of the
        // timer, and the condition that is never true simply gives the event loop 100 ms to show
        // and lay out the page.
        if (!panel) {
            stack = std::make_unique<Navigator>();
            stack->resize(1200, 800);
            panel = new PosCartPanel(*container().read(shopControllerProvider)->state().shop,
                                     PosCartPanel::Services{&container(), true});
            stack->setRoot(panel);
            stack->show();
            settle([] { return false; }, 100);
        }
        QElapsedTimer timer;
        timer.start();
        // The payment runs detached and hands nothing back here, so its progress is followed
        // through the cart, and the sale is read from the sales controller at the end.
        startDetached(panel->_processFastPayment(false), u"one-tap sale"_s);
        if (!settle([&] { return cart().state().items.isEmpty(); }, 30'000))
            return std::nullopt;
        // Taken before the receipt dialog is handled, so closing it is not part of the figure.
        recordedMs = double(timer.nsecsElapsed()) / 1e6;
        settle([&] {
            for (PostSaleReceiptDialog *d : stack->findChildren<PostSaleReceiptDialog *>()) {
                if (d->isVisible()) {
                    d->reject();
                    return true;
                }
            }
            return false;
        }, 30'000);
        // The panel's payment goes on after the dialog closes; the next press must wait until it
        // has finished.
        settle([&] { return !panel->isPaying(); }, 30'000);
        const auto *success = std::get_if<SalesSuccess>(&container().read(salesControllerProvider)->state());
        return success ? std::optional<Sale>(success->sale) : std::nullopt;
    }

    // Declared last, so the widgets are destroyed first, while the container they use still
    // exists.
    std::unique_ptr<Navigator> stack;
    PosCartPanel *panel = nullptr;
};

// Held by pointer so that main can destroy it while the QApplication is alive; a plain static
// would outlive the application, and widgets must not.
std::unique_ptr<Till> g_till;

// Built on first use, after main has created the QApplication. The seeding is paid once, before
// the first measured loop starts.
Till &till()
{
    if (!g_till)
        g_till = std::make_unique<Till>();
    return *g_till;
}

// Runs one kind of sale per iteration and reports it against its target: 200 ms for the online
// press, 100 ms for the others.
void timeSales(benchmark::State &state, bool online, bool oneTap)
{
    Till &t = till();
    t.machine.setOnline(online);
    bench::Figure figure("checkout_bench",
                         oneTap   ? "the cart panel's one-tap cash sale of a 100-line cart, offline"
                         : online ? "a 100-line cart from the pay press to the recorded sale, online"
                                  : "a 100-line cart from the pay press to the recorded sale, offline",
                         oneTap || !online ? 100 : 200, "ms");
    bench::Figure synced("checkout_bench", "the online sale from the press until the queue has sent it", bench::kNoTarget, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        t.fillCart();
        state.ResumeTiming();
        std::optional<Sale> sale;
        double ms = 0;
        if (oneTap) {
            sale = t.pressOneTapCash(ms);
        } else {
            QElapsedTimer timer;
            timer.start();
            sale = norvale::waitFor(t.pay());
            ms = double(timer.nsecsElapsed()) / 1e6;
        }
        // The benchmark takes seconds: a press of 85 ms is passed as 0.085. With manual time this
        // value, not the loop's own clock, becomes the reported time.
        state.SetIterationTime(ms / 1000);
        state.PauseTiming();
        figure.add(ms);
        // A sale counts only when it was returned and the cart is empty. SkipWithError does not
        // leave the loop by itself, hence the break.
        if (!sale || !t.cart().state().items.isEmpty()) {
            state.SkipWithError("the sale was not recorded");
            break;
        }
        if (online) {
            QElapsedTimer sending;
            sending.start();
            // An empty queue is not enough: a sync still running would overlap the next
            // iteration's press.
            if (!Till::settle([&] { return t.queue().size() == 0 && !t.sync().isSyncing(); }, 60'000)) {
                state.SkipWithError("the sale did not reach the cloud");
                break;
            }
            // The second timer starts after the sale is recorded, so the press is added: 150 ms
            // for the press and 40 ms of sending give 190 ms.
            synced.add(double(sending.nsecsElapsed()) / 1e6 + ms);
        } else {
            // The next sale starts from a short queue, as a till that syncs does.
            t.machine.local->box(u"sync_queue"_s)->clear();
        }
        state.ResumeTiming();
    }
    figure.report();
    if (online)
        synced.report();
}

void BM_PayPressToRecordedSaleOffline(benchmark::State &state) { timeSales(state, false, false); }
void BM_PayPressToRecordedSaleOnline(benchmark::State &state) { timeSales(state, true, false); }
void BM_OneTapCashSaleOffline(benchmark::State &state) { timeSales(state, false, true); }

// Registration order is run order. The offline sales are cleared from the queue one by one, so the
// online run does not begin with their backlog.
BENCHMARK(BM_PayPressToRecordedSaleOffline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_PayPressToRecordedSaleOnline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_OneTapCashSaleOffline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The till's widgets and network objects go while the application object still exists.
    g_till.reset();
    benchmark::Shutdown();
    return 0;
}
