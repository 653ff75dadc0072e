// The bundle screens over a large shop: 2,000 bundles of five components each over 300,000
// products, on the application's own wiring over a local store.
// - the list's first paint (the bundles read from the store, the figures, the first cards) within
//   500 ms, the catalogue already in memory as the product list leaves it;
// - a search keystroke, once its debounce has fired, to the repainted list within 50 ms;
// - the editor's product sheet opened and painted within 300 ms.

#include "../support/bench_figures.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "core/data/application_wiring.h"
#include "core/network/connectivity_monitor.h"
#include "core/network/connectivity_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/composite_product_controller.h"
#include "features/products/domain/composite_product.h"
#include "features/products/presentation/composites/composite_manager_screen.h"
#include "features/products/presentation/composites/composite_products_screen.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/domain/shop.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/app_fonts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QSettings>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// Drives the real bundle screens, through the application's own wiring, over a shop kept in a
// temporary folder. The first call of world() makes an account and shop in an embedded cloud, goes
// offline, fills the local boxes, wires the providers and waits until the catalogue is in memory.
// The benchmarks then share that container and pump the event loop themselves until a screen shows
// what they wait for. Each sample ends with a forced repaint, so painting is counted. The samples
// come from a timer of their own, separate from the library's clock.
constexpr int kProducts = 300'000;
constexpr int kBundles = 2'000;
constexpr int kComponents = 5;
const QString kEmail = u"owner@shop.iq"_s;
const QString kPassword = u"owner-secret-1"_s;

QString path(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

// Makes the stored form of product i. The map has no id, which is found in the box key instead.
// Barcodes are 13 digits and differ by i, stock runs from 0 to 22 so some products are sold out,
// and the retail price runs from 2,500 to 12,250, above the fixed cost of 1,800. Creation times
// lie one millisecond apart, so no two products tie when sorted by them.
QVariantMap product(const QString &shopId, int i)
{
    const QStringList kinds{u"شاي"_s, u"سكر"_s, u"رز بسمتي"_s, u"زيت دوار الشمس"_s, u"معكرونة"_s, u"حليب مجفف"_s};
    return {{u"name"_s, QString(kinds[i % kinds.size()] + u" رقم "_s + QString::number(i))},
            {u"barcode"_s, QString::number(2'000'000'000'000LL + i)},
            {u"stock"_s, i % 23},
            {u"pricesIqd"_s, QVariantMap{{u"retail"_s, QVariant(2500.0 + (i % 40) * 250)}}},
            {u"costPriceInPrimaryCurrency"_s, 1800.0},
            {u"shopId"_s, shopId},
            {u"isDeleted"_s, false},
            {u"createdAt"_s, QVariant::fromValue(Timestamp::fromMicros(1'760'000'000'000'000LL + i * 1000LL))}};
}

// Makes bundle i with varied names, pricing and state, the same on each run.
CompositeProduct bundle(const QString &shopId, int i)
{
    const QStringList names{u"سلة الفطور"_s, u"عرض رمضان"_s, u"باقة العيد"_s, u"سلة المطبخ"_s};
    CompositeProduct b;
    b.id = u"bundle-"_s + QString::number(i);
    b.shopId = shopId;
    b.name = names[i % names.size()] + u" "_s + QString::number(i);
    b.description = u"خمسة أصناف بسعر واحد"_s;
    // The cast relies on the enum having the values 0, 1 and 2. A third of the bundles get each
    // type, and a price or a percentage is set just for the type that uses it.
    b.pricingType = static_cast<CompositePricingType>(i % 3);
    if (b.pricingType == CompositePricingType::FIXED)
        b.fixedPrice = 15000;
    if (b.pricingType == CompositePricingType::DISCOUNTED)
        b.discountPercentage = 10;
    // Bundles 0, 7, 14 and so on are inactive, 286 of the 2,000.
    b.isActive = i % 7 != 0;
    for (int c = 0; c < kComponents; ++c) {
        CompositeComponent line;
        // Spreads a bundle's components over the catalogue: bundle 1 gets p149, p60162, p120175,
        // p180188 and p240201. The steps between them are not multiples of 300,000, so the five
        // are distinct. The modulo keeps the number within the products made, as for bundle 1999,
        // whose second component wraps from 357,864 to p57864.
        line.componentProductId = u"p"_s + QString::number((i * 149 + c * 60'013) % kProducts);
        line.quantity = 1 + c % 3;
        b.components.append(line);
    }
    b.createdAt = b.updatedAt = Timestamp::fromMillis(1'760'000'000'000LL + i);
    return b;
}

// Members are destroyed in reverse order, so the container goes before the settings, the local
// store and the client it refers to, and the temporary folder goes last. Keep that order when
// adding members.
struct World {
    QTemporaryDir dir{QDir::temp().filePath(u"composite_screens_bench-XXXXXX"_s)};
    std::unique_ptr<EmbeddedCloud> cloud;
    std::shared_ptr<EmbeddedCloudClient> client;
    std::shared_ptr<LocalStorageService> local;
    std::unique_ptr<QSettings> settings;
    ProviderContainer container;
    double catalogueMs = 0;

    World()
    {
        AppFonts::install();
        cloud = std::make_unique<EmbeddedCloud>(EmbeddedCloud::Options{path(dir.path(), u"cloud"_s)});
        client = cloud->createClient();
        const QString uid = norvale::waitFor(client->auth().createUserWithEmailAndPassword(kEmail, kPassword)).user.uid;
        Shop shop;
        // The shop takes the owner's uid as its id, and the same uid prefixes the box keys below.
        shop.id = uid;
        shop.ownerId = uid;
        shop.name = u"متجر الأمل"_s;
        shop.shopFeatures = {{u"compositeProducts"_s, true}, {u"advancedVariants"_s, true}};
        // The shop is written to the cloud before the client goes offline. From then on the
        // screens have just the local store to read from, and the connectivity monitor set below
        // reports no connection to match.
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, uid}), shop.toMap()));
        client->setOffline(true);
        local = std::make_shared<LocalStorageService>(LocalStorageService::Options{
            path(dir.path(), u"hive"_s), std::make_shared<FileKeyStore>(path(dir.path(), u"keys.json"_s)), &Clock::system()});
        // The store has to be initialized before its boxes are used, since openedBox below is
        // asked for boxes by name.
        norvale::waitFor(local->initialize());
        local->saveShop(uid, shop.toMap());
        QMap<QString, QVariant> products;
        for (int i = 0; i < kProducts; ++i)
            products.insert(uid + u"_p"_s + QString::number(i), product(uid, i));
        local->store()->openedBox(u"products"_s)->putAll(products);
        QMap<QString, QVariant> bundles;
        for (int i = 0; i < kBundles; ++i)
            bundles.insert(uid + u"_bundle-"_s + QString::number(i), bundle(uid, i).toMap());
        local->store()->openedBox(u"composite_products"_s)->putAll(bundles);

        settings = std::make_unique<QSettings>(path(dir.path(), u"app.conf"_s), QSettings::IniFormat);
        // The overrides are set before wireApplication and before the first read, so that no
        // provider is made with its default dependencies.
        container.overrideWithValue<ConnectivityMonitor>(
            connectivityMonitorProvider, std::make_shared<FakeConnectivityMonitor>(ConnectionKinds{ConnectionKind::None}));
        container.overrideWithValue(localStorageServiceProvider, local);
        container.overrideWithValue(sharedPreferencesProvider,
                                    std::make_shared<PreferencesStore>(path(dir.path(), u"preferences.ini"_s)));
        // The shop source is the shop controller itself under its base type, sharing ownership, so
        // both providers speak of the same current shop.
        container.overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
            return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
        });
        // The empty deleters make these pointers non-owning: the database, auth and functions
        // belong to the client, which must outlive the container.
        wireApplication(container,
                        ApplicationCloud{std::shared_ptr<CloudDatabase>(&client->database(), [](CloudDatabase *) {}),
                                         std::shared_ptr<CloudAuth>(&client->auth(), [](CloudAuth *) {}), u"127.0.0.1"_s,
                                         std::shared_ptr<CloudFunctions>(&client->functions(), [](CloudFunctions *) {})},
                        *settings);
        auto shops = container.read(shopControllerProvider);
        // The shop loads through the event loop, so events are pumped until the state is data and
        // also holds a shop.
        while (shops->state().status != ShopController::Status::data || !shops->state().shop)
            QCoreApplication::processEvents();
        // The timer starts before the provider is read, so work done by that first read counts
        // towards the load.
        QElapsedTimer timer;
        timer.start();
        auto catalogue = container.read(baseProductsProvider);
        while (catalogue->state().products.size() < kProducts)
            QCoreApplication::processEvents();
        catalogueMs = timer.nsecsElapsed() / 1e6;
    }
};

World &world()
{
    // Built once, by whichever benchmark runs first. The call stands before the timed loops, so
    // the loading of 300,000 products does not enter their samples.
    static World w;
    return w;
}

void BM_ListFirstPaint(benchmark::State &state)
{
    World &w = world();
    auto bundles = w.container.read(compositeProductControllerProvider);
    int cards = 0;
    bench::Figure figure("composite_screens_bench",
                         "the bundle list's first paint, 2,000 bundles over 300,000 products, the catalogue in memory", 500, "ms");
    for (auto _ : state) {
        // Started before the window exists, so building the screen is part of the first paint.
        QElapsedTimer timer;
        timer.start();
        QWidget window;
        window.resize(1280, 800);
        auto *screen = new CompositeProductsScreen(w.container, &window);
        screen->resize(window.size());
        window.show();
        // Cards alone could appear while bundles are still missing, so the wait also asks for the
        // full 2,000 in the controller's state.
        while (screen->cards().isEmpty() || bundles->state().composites.size() < kBundles)
            QCoreApplication::processEvents();
        // repaint() paints at once, where update() would merely queue the painting for a later
        // pass of the event loop and leave it out of the sample.
        window.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
        cards = int(screen->cards().size());
        // Tearing down the screen is kept off the library's clock. The screen is deleted by hand
        // while its window lives, which also takes it off the window's list of children, so it is
        // not deleted twice.
        state.PauseTiming();
        delete screen;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["catalogue_load_ms"] = w.catalogueMs;
    state.counters["cards_made"] = cards;
    figure.report();
    bench::Figure catalogue("composite_screens_bench", "the catalogue's own first load (once)", bench::kNoTarget, "ms");
    catalogue.add(w.catalogueMs);
    catalogue.report();
}
// With a fixed iteration count the library calls the function once, so the figure gets kRuns
// samples and is reported once.
BENCHMARK(BM_ListFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_SearchKeystrokeToRepaintedList(benchmark::State &state)
{
    World &w = world();
    auto bundles = w.container.read(compositeProductControllerProvider);
    QWidget window;
    window.resize(1280, 800);
    auto *screen = new CompositeProductsScreen(w.container, &window);
    screen->resize(window.size());
    window.show();
    // The list must be complete before the first keystroke, or loading would be mixed into the
    // search time.
    while (screen->cards().isEmpty() || bundles->state().composites.size() < kBundles)
        QCoreApplication::processEvents();
    const QStringList texts{u"س"_s, u"سل"_s, u"سلة"_s, u"سلة ا"_s, u"سلة المطبخ"_s, u"عرض"_s, u"1"_s, u"19"_s, u""_s};
    int i = 0;
    qsizetype shown = 0;
    bench::Figure figure("composite_screens_bench", "a search keystroke, after its debounce, to the repainted bundle list", 50, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Calls the search directly, as the debounce would once it had fired, so the waiting time
        // is not in the sample.
        screen->applySearch(texts[i++ % texts.size()]);
        window.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
        shown = screen->cards().size();
    }
    figure.report();
    state.counters["cards_shown"] = double(shown);
}
// 27 iterations go through the nine texts three times, so each weighs the same in the figure.
BENCHMARK(BM_SearchKeystrokeToRepaintedList)->Unit(benchmark::kMillisecond)->Iterations(27);

void BM_ProductSheetOpened(benchmark::State &state)
{
    World &w = world();
    QWidget window;
    window.resize(1280, 800);
    auto *editor = new CompositeManagerScreen(w.container, std::nullopt, &window);
    editor->resize(window.size());
    window.show();
    QCoreApplication::processEvents();
    int rows = 0;
    bench::Figure figure("composite_screens_bench", "the bundle editor's product sheet opened and painted over 300,000 products",
                         300, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The dialog's task is started without waiting for it, because the benchmark itself must
        // find, time and close the sheet.
        startDetached(editor->_showAddComponentDialog(), u"bench sheet"_s);
        QListView *list = nullptr;
        // The sheet is a window of its own, so it is looked for among the visible top-level
        // widgets by object name. Renaming the sheet or its list would leave this loop waiting.
        while (!list) {
            QCoreApplication::processEvents();
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->objectName() == u"compositeProductSheet"_s)
                    list = top->findChild<QListView *>(u"compositeProductSheetList"_s);
        }
        list->window()->repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
        rows = list->model()->rowCount();
        state.PauseTiming();
        // Closes the sheet and gives the detached task a few rounds of events to finish, off the
        // library's clock.
        qobject_cast<QDialog *>(list->window())->reject();
        for (int k = 0; k < 5; ++k)
            QCoreApplication::processEvents();
        // processEvents() does not reliably carry out deleteLater() from here, so deferred
        // deletions are sent explicitly. Otherwise closed sheets could pile up and slow later
        // samples.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    figure.report();
}
BENCHMARK(BM_ProductSheetOpened)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace
