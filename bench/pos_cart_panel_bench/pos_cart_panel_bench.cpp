// The cart panel on a catalogue of 300,000 products in the local store (the selling screen's
// bench catalogue), wired as the application wires it:
// - a 100-line cart: one "+" from the press to the repainted panel;
// - a scan: the code looked up in the whole catalogue, to the new line painted in the panel.
// Target: each at most 16 ms.

#include "../support/bench_figures.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/large_page_heap.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/cloud_providers.h"
#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "core/data/application_wiring.h"
#include "core/network/connectivity_monitor.h"
#include "core/network/connectivity_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"
#include "features/pos/application/barcode_index.h"
#include "features/pos/application/barcode_lookup_service.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/presentation/widgets/pos_cart_panel.h"
#include "features/pos/presentation/widgets/pos_cart_panel_row.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/domain/shop.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/app_fonts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// Times a press of "+" and a barcode scan on the cart panel against one Till, an application over
// a temporary store seeded with 300,000 products. The Till is built on first use and shared by
// both benchmarks, so each starts by clearing the cart. An input reaches the cart, the panel's
// rows follow it, and the frame is timed by hand until repaint() returns; resetting the cart
// between rounds stays outside that time. The Till owns a widget, so main ends it while the
// QApplication is still alive.
constexpr int kProducts = 300'000;
constexpr int kCartLines = 100;
const QString kEmail = u"owner@shop.iq"_s;
const QString kPassword = u"owner-secret-1"_s;

QString path(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

std::shared_ptr<LocalStorageService> openStore(const QString &folder)
{
    auto store = std::make_shared<LocalStorageService>(LocalStorageService::Options{
        path(folder, u"hive"_s), std::make_shared<FileKeyStore>(path(folder, u"keys.json"_s)), &Clock::system()});
    norvale::waitFor(store->initialize());
    return store;
}

QString barcodeOf(int i)
{
    return QString::number(2'000'000'000'000LL + i);
}

// The selling screen's bench catalogue: six kinds of grocery, stock 1 to 22 (never 0, so every
// scan takes a unit), twenty prices.
QVariantMap product(const QString &shopId, int i)
{
    const QStringList kinds{u"شاي"_s, u"سكر"_s, u"رز بسمتي"_s, u"زيت دوار الشمس"_s, u"معكرونة"_s, u"حليب مجفف"_s};
    // For i = 47 the kind is the sixth, the stock 1 + 3 = 4 and the retail price 2,500 + 7 * 250 =
    // 4,250. Retail prices repeat every 40 products, from 2,500 to 12,250. Each product is created
    // 1 ms after the one before, so creation times never tie.
    return {{u"name"_s, QString(kinds[i % kinds.size()] + u" رقم "_s + QString::number(i))},
            {u"barcode"_s, barcodeOf(i)},
            {u"stock"_s, 1 + i % 22},
            {u"pricesIqd"_s, QVariantMap{{u"retail"_s, QVariant(2500.0 + (i % 40) * 250)}, {u"wholesale"_s, QVariant(2250.0)}}},
            {u"costPriceInPrimaryCurrency"_s, 1800.0},
            {u"shopId"_s, shopId},
            {u"isDeleted"_s, false},
            {u"createdAt"_s, QVariant::fromValue(Timestamp::fromMicros(1'760'000'000'000'000LL + i * 1000LL))}};
}

// A signed-in till over the seeded store, its catalogue listed and its panel on screen.
struct Till {
    QTemporaryDir dir{QDir::temp().filePath(u"pos_cart_panel_bench-XXXXXX"_s)};
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    std::shared_ptr<LocalStorageService> local;
    std::unique_ptr<QSettings> settings;
    ProviderContainer container;
    std::unique_ptr<PosCartPanel> panel;
    QString shopId;

    Till()
    {
        cloud = std::make_unique<EmbeddedCloud>(EmbeddedCloud::Options{path(dir.path(), u"cloud"_s)});
        client = cloud->createClient();
        shopId = norvale::waitFor(client->auth().createUserWithEmailAndPassword(kEmail, kPassword)).user.uid;
        Shop shop;
        shop.id = shopId;
        shop.ownerId = shopId;
        shop.name = u"متجر الأمل"_s;
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, shopId}), shop.toMap()));
        local = openStore(dir.path());
        local->saveShop(shopId, shop.toMap());
        QMap<QString, QVariant> products;
        for (int i = 0; i < kProducts; ++i)
            products.insert(shopId + u"_p"_s + QString::number(i), product(shopId, i));
        local->store()->openedBox(u"products"_s)->putAll(products);
        client->setOffline(true);

        auto connectivity = std::make_shared<FakeConnectivityMonitor>(ConnectionKinds{ConnectionKind::None});
        settings = std::make_unique<QSettings>(path(dir.path(), u"app.conf"_s), QSettings::IniFormat);
        container.overrideWithValue<ConnectivityMonitor>(connectivityMonitorProvider, connectivity);
        container.overrideWithValue(localStorageServiceProvider, local);
        container.overrideWithValue(sharedPreferencesProvider,
                                    std::make_shared<PreferencesStore>(path(dir.path(), u"preferences.ini"_s)));
        // Given as a factory, because the controller has to be read from the container and the
        // wiring below has not run yet.
        container.overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
            return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
        });
        // The client owns these services, so the pointers have deleters that do nothing. Members
        // are destroyed in reverse order, which ends the panel first, then the container, and the
        // client only after both.
        wireApplication(container,
                        ApplicationCloud{std::shared_ptr<CloudDatabase>(&client->database(), [](CloudDatabase *) {}),
                                         std::shared_ptr<CloudAuth>(&client->auth(), [](CloudAuth *) {}), u"127.0.0.1"_s,
                                         std::shared_ptr<CloudFunctions>(&client->functions(), [](CloudFunctions *) {})},
                        *settings);
        auto shops = container.read(shopControllerProvider);
        auto catalogue = container.read(baseProductsProvider);
        if (!settle([&] {
                return shops->state().shop.has_value() && catalogue->state().hasData()
                       && catalogue->state().products.size() == kProducts;
            }))
            std::fprintf(stderr, "the till did not load its shop and catalogue\n");
        // The first scan builds the barcode index; a till has built it long before a sale.
        norvale::waitFor(resolveBarcode(container, barcodeOf(kProducts - 1)));
        // The scan that built the index also put its product in the cart.
        cart().clearCart();
        panel = std::make_unique<PosCartPanel>(*shops->state().shop, PosCartPanel::Services{&container, true});
        panel->resize(420, 900);
        panel->show();
        // The condition never holds, so this handles events for the full 200 ms and gives the
        // first show and layout time to finish before a benchmark starts.
        settle([] { return false; }, 200);
    }

    CartNotifier &cart() { return *container.read(cartNotifierProvider); }
    const QList<Product> &products() { return container.read(baseProductsProvider)->state().products; }

    // Returns true as soon as done holds, checked after each batch of events, and tests it a last
    // time at the limit. The 1 ms sleep keeps the wait from using a whole core while other threads
    // or timers finish.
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
        return done();
    }

    // From an input to the panel on screen: the pending layout, then one synchronous paint.
    void paint()
    {
        // repaint() paints before it returns, where update() would only queue a paint. Layout
        // requests are posted events, so they must be handled first or the paint would show the
        // old geometry.
        QCoreApplication::processEvents();
        panel->repaint();
    }
};

// Made on first use and ended before the application object.
std::unique_ptr<Till> g_till;

Till &till()
{
    if (!g_till)
        g_till = std::make_unique<Till>();
    return *g_till;
}

void BM_PlusOnAHundredLineCartToThePaintedPanel(benchmark::State &state)
{
    Till &t = till();
    t.cart().clearCart();
    // Stock 6 each: "+" from one unit never meets it.
    for (int i = 0; i < kCartLines; ++i)
        t.cart().addProduct(t.products().at(i * 22 + 5), u"IQD"_s, u"retail"_s);
    t.paint();
    // Taken once for all rounds: changing a quantity must leave the row widgets in place, or these
    // pointers would no longer be the panel's rows.
    const QList<PosCartPanelRow *> rows = t.panel->rows();
    if (rows.size() != kCartLines) {
        state.SkipWithError("the cart panel does not show the hundred lines");
        return;
    }
    bench::Figure figure("pos_cart_panel_bench", "one \"+\" on a 100-line cart to the repainted cart panel, 300,000 products", 16, "ms");
    int at = 0;
    for (auto _ : state) {
        // The 200 rounds go through the hundred rows twice. On the second pass a row still has the
        // 2 units of its first press, which the update below takes back to 1.
        PosCartPanelRow *row = rows.at(at++ % kCartLines);
        const CartItem line = row->line();
        // Back to one unit, so "+" never meets the stock.
        t.cart().updateItemQuantity(line.productId, line.selectedPriceTier, line.selectedCurrency, line.variantId, 1);
        // Paints the reset now, so that its work does not fall into the frame timed next.
        t.paint();
        QElapsedTimer frame;
        frame.start();
        QTest::mouseClick(row->plusButton(), Qt::LeftButton);
        t.paint();
        const double seconds = double(frame.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        figure.add(seconds * 1000);
        if (row->line().quantity != 2) {
            state.SkipWithError("the press did not add a unit");
            return;
        }
    }
    figure.report();
}
BENCHMARK(BM_PlusOnAHundredLineCartToThePaintedPanel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

void BM_ScanOnAHugeCatalogueToTheNewLinePainted(benchmark::State &state)
{
    Till &t = till();
    t.cart().clearCart();
    for (int i = 0; i < 5; ++i)
        t.cart().addProduct(t.products().at(i), u"IQD"_s, u"retail"_s);
    t.paint();
    bench::Figure figure("pos_cart_panel_bench", "a scan to its new line painted in the cart panel, 300,000 products", 16, "ms");
    double lookup = 0;
    double layout = 0;
    double painting = 0;
    // Each round moves on 1,499 products: the first scans 2,499, the 199th 299,301, and the 200th
    // wraps from 300,800 to 800, so no product is scanned twice.
    int next = 1000;
    for (auto _ : state) {
        // A code spread over the whole catalogue, never one the cart holds.
        const int i = (next += 1499) % kProducts;
        const QString code = barcodeOf(i);
        QElapsedTimer frame;
        frame.start();
        const BarcodeLookupResult result = norvale::waitFor(resolveBarcode(t.container, code));
        const qint64 looked = frame.nsecsElapsed();
        // This call and the repaint below do what paint() does, kept apart so that the timer can
        // be read between them.
        QCoreApplication::processEvents();
        const qint64 laidOut = frame.nsecsElapsed();
        t.panel->repaint();
        const double seconds = double(frame.nsecsElapsed()) / 1e9;
        // All readings come from one timer started before the scan, so each later part is a
        // difference: readings of 3, 4 and 9 ms count as 3, 1 and 5.
        lookup += double(looked) / 1e6;
        layout += double(laidOut - looked) / 1e6;
        painting += seconds * 1000 - double(laidOut) / 1e6;
        state.SetIterationTime(seconds);
        figure.add(seconds * 1000);
        // Five lines were there before, so the new one must be the sixth row and visible;
        // otherwise the paint just timed would not have included it.
        if (!result.gainedLine() || t.panel->rows().size() != 6 || !t.panel->rows().last()->isVisible()) {
            state.SkipWithError("the scanned line is not on the panel");
            return;
        }
        const CartItem line = t.panel->rows().last()->line();
        // Takes the cart back to five lines, outside the timed part, so each scan meets the same
        // cart.
        t.cart().removeItem(line.productId, line.selectedPriceTier, line.selectedCurrency, line.variantId);
        t.paint();
    }
    figure.report();
    // Where the time goes: the look-up with the cart's and the panel's answer to it, the
    // pending events (layout), the paint.
    const double n = double(state.iterations());
    // Averages per scan; together the three make up the mean frame time.
    state.counters["scan_and_rows_ms"] = lookup / n;
    state.counters["events_ms"] = layout / n;
    state.counters["paint_ms"] = painting / n;
}
BENCHMARK(BM_ScanOnAHugeCatalogueToTheNewLinePainted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    norvale::useLargePageHeap(argv);
    // Qt reads this variable when the application object is constructed, so it must be set before.
    // The offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppFonts::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Left to static destruction, the panel would be destroyed after app, and widgets must not
    // outlive the QApplication.
    g_till.reset();
    benchmark::Shutdown();
    return 0;
}
