// The owner's online orders inbox over 20,000 orders of a busy shop's year in the box
// "online_orders", offline, on a machine wired as the application wires it:
// - from opening the screen to its first painted tab ("الكل", the newest first); target 300 ms;
// - a search applied after its debounce, from the moment the clock reaches it to the list
//   painted again; target 50 ms.

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/cloud_providers.h"
#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "core/data/application_wiring.h"
#include "core/data/base_repository.h"
#include "core/data/non_blocking_connectivity.h"
#include "core/network/connectivity_monitor.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"
#include "features/online_orders/presentation/online_orders_screen.h"
#include "features/online_orders/presentation/widgets/order_card.h"
#include "features/online_store/domain/online_order.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/callable_function_helper.h"
#include "shared/services/callable_function_helper_provider.h"

#include <QApplication>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

// Times the online orders screen with Google Benchmark over a World: an application wired in a
// temporary folder, with a fake clock, an embedded cloud taken offline and a seeded order box.
// Each benchmark builds its own World and window, and openScreen makes the screen and pumps events
// until its list is up. The World must outlive the screen, which takes its services from the
// container. The search benchmark advances the fake clock by hand, stopping just short of the
// debounce and timing what follows.
constexpr int kOrders = 20'000;
constexpr qint64 kYearMs = 365LL * 86'400'000;
const Timestamp kNow = Timestamp::fromMillis(1'765'000'000'000LL);

// Members are destroyed in reverse order, so the client goes before the cloud that made it, and
// the clock and the folder both outlive the cloud that was given them.
struct World {
    QTemporaryDir dir;
    FakeClock clock{kNow};
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    std::shared_ptr<FakeConnectivityMonitor> connectivity = std::make_shared<FakeConnectivityMonitor>();
    std::shared_ptr<LocalStorageService> local;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<ProviderContainer> container;
    QNetworkAccessManager network;
    std::shared_ptr<ManualShopSource> shop = std::make_shared<ManualShopSource>();
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account;
    QString shopId;

    World()
    {
        cloud = std::make_unique<EmbeddedCloud>(EmbeddedCloud::Options{dir.filePath(u"cloud"_s), &clock});
        client = cloud->createClient();
        shopId = norvale::waitFor(client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s))
                     .user.uid;
        shop->setShopState(ShopState::of(ShopAccess{shopId, shopId, {{u"onlineStore"_s, true}}, u"IQD"_s}));
        account.setAccountId(shopId);
        local = std::make_shared<LocalStorageService>(LocalStorageService::Options{
            dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
        norvale::waitFor(local->initialize());
        settings = std::make_unique<QSettings>(dir.filePath(u"app.conf"_s), QSettings::IniFormat);
        container = std::make_unique<ProviderContainer>();
        container->overrideWithValue<Clock>(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
        container->overrideWithValue<ConnectivityMonitor>(connectivityMonitorProvider, connectivity);
        container->overrideWithValue(localStorageServiceProvider, local);
        container->overrideWithValue(sharedPreferencesProvider,
                                     std::make_shared<PreferencesStore>(dir.filePath(u"preferences.ini"_s)));
        // The client keeps ownership of its database, auth and functions, so these pointers carry
        // deleters that do nothing, as the clock's does above. The container must therefore be
        // gone before the client is.
        wireApplication(*container,
                        ApplicationCloud{std::shared_ptr<CloudDatabase>(&client->database(), [](CloudDatabase *) {}),
                                         std::shared_ptr<CloudAuth>(&client->auth(), [](CloudAuth *) {}), u"127.0.0.1"_s,
                                         std::shared_ptr<CloudFunctions>(&client->functions(), [](CloudFunctions *) {})},
                        *settings);
        container->overrideWithValue(callableFunctionHelperProvider,
                                     std::make_shared<CallableFunctionHelper>(CallableFunctionHelper::Setup{
                                         &client->auth(), &network, &clock, cloud->functionsBaseUrl()}));
        container->overrideWithValue<CurrentShopSource>(currentShopSourceProvider, shop);
        // Offline: the list is the device's alone, as on a till without network.
        connectivity->setOnline(false);
        client->setOffline(true);
        seed();
    }

    // The container goes first, while the client, clock and storage it was given still exist. The
    // two static settings lie outside the container and would outlast this World, so they are
    // cleared before the client is destroyed after this body.
    ~World()
    {
        container.reset();
        local.reset();
        BaseRepository::setDefaultAuth(nullptr);
        NonBlockingConnectivity::setSharedMonitor(nullptr);
    }

    // A year of orders, most of them delivered, a few of every other status.
    void seed()
    {
        const std::shared_ptr<Box> box = local->box(u"online_orders"_s);
        const OrderStatus statuses[] = {OrderStatus::delivered, OrderStatus::delivered, OrderStatus::delivered,
                                        OrderStatus::delivered, OrderStatus::cancelled, OrderStatus::pending,
                                        OrderStatus::accepted, OrderStatus::ready};
        // A sorted map, and the id is padded to six digits, so key order is order of creation:
        // web-000009 comes before web-000010.
        QMap<QString, QVariant> entries;
        for (int i = 0; i < kOrders; ++i) {
            OnlineOrder o;
            o.id = u"web-%1"_s.arg(i, 6, 10, QChar(u'0'));
            o.shopId = shopId;
            o.orderNumber = i + 1;
            o.status = statuses[i % 8];
            // The step is 31,536,000,000 / 20,000 = 1,576,800 ms, a little over 26 minutes. Order
            // 0 lies a full year before kNow and order 19,999 one step before it, so no order is
            // in the future or shares its time with another.
            o.createdAt = kNow.addMillis(-kYearMs + static_cast<qint64>(i) * (kYearMs / kOrders));
            o.updatedAt = o.createdAt;
            o.customer.name = u"زبون رقم "_s + QString::number(i % 3000);
            o.customer.phone = u"0770"_s + QString::number(1'000'000 + i % 3000);
            o.customer.address = u"بغداد"_s;
            OrderItem item;
            item.productId = u"p"_s + QString::number(i % 400);
            item.productName = u"منتج رقم "_s + QString::number(i % 400);
            // Prices run from 5,000 to 17,250 in steps of 250. For i = 7 the price is 6,750 and
            // the quantity 2, so subtotal and total are 13,500.
            item.price = 5000 + i % 50 * 250;
            item.quantity = 1 + i % 3;
            o.items = {item};
            o.subtotal = item.price * item.quantity;
            o.total = o.subtotal;
            entries.insert(u"order_"_s + shopId + u'_' + o.id, o.toLocalStorageMap());
        }
        box->putAll(entries);
    }

    // Pumps events in slices of up to 5 ms until done holds. There is no time limit and the fake
    // clock is not advanced, so done must be reachable by events alone.
    static void settle(const std::function<bool()> &done)
    {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// The window becomes the screen's parent and deletes it unless the caller does so first. The call
// returns only once the body reports its list, so loading the orders counts in a caller's timed
// part.
OnlineOrdersScreen *openScreen(World &w, QWidget &window, QVBoxLayout *layout)
{
    auto *screen = new OnlineOrdersScreen(OnlineOrdersScreen::Services::fromContainer(*w.container), &window);
    layout->addWidget(screen);
    World::settle([screen] { return screen->bodyState() == u"list"_s; });
    return screen;
}

// From the screen's construction to its first tab painted.
void BM_OpenToFirstPaintedTab(benchmark::State &state)
{
    World w;
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1100, 760);
    auto *layout = new QVBoxLayout(&window);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        OnlineOrdersScreen *screen = openScreen(w, window, layout);
        // grab() renders the window into a pixmap within the call, so painting is timed without
        // waiting for a paint event.
        benchmark::DoNotOptimize(window.grab());
        if (screen->listModel()->rowCount() != kOrders)
            state.SkipWithError("the first tab did not hold every order");
        // Removing the old screen is not timed, and it must be gone before the next round adds its
        // own to the same layout.
        state.PauseTiming();
        delete screen;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstPaintedTab)->Unit(benchmark::kMillisecond)->Iterations(10);

// A search typed, then timed from its debounce's end to the list painted again.
void BM_SearchAfterDebounce(benchmark::State &state)
{
    World w;
    // Declared after the World, so at the end the window and the screen in it go before the
    // services they use.
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1100, 760);
    auto *layout = new QVBoxLayout(&window);
    window.show();
    OnlineOrdersScreen *screen = openScreen(w, window, layout);
    // They differ in reach: web-012 begins 1,000 ids, web-01 begins 10,000, #4321 names a single
    // order number, and 0770100 begins every seeded phone. Twelve rounds run each of the four
    // three times.
    const QStringList searches{u"web-012"_s, u"#4321"_s, u"0770100"_s, u"web-01"_s};
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        screen->searchField()->clear();
        QTest::keyClicks(screen->searchField(), searches[round++ % searches.size()]);
        // The typing's events are handled with the debounce 1 ms short of its 300 ms, which keeps
        // them out of the timed part; the next advance completes it.
        w.clock.advance(std::chrono::milliseconds(299));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w.clock.advance(std::chrono::milliseconds(1));
        benchmark::DoNotOptimize(window.grab());
        if (screen->searchText().isEmpty())
            state.SkipWithError("the search was not applied");
    }
}
BENCHMARK(BM_SearchAfterDebounce)->Unit(benchmark::kMillisecond)->Iterations(12);

} // namespace
