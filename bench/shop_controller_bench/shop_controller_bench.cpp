// From a signed-in account to its shop at start, offline, on a shop's full local store (300,000
// products, 200,000 sales): the shop controller holding the shop, the has-shop answer true and
// the current employee known. Each iteration builds the three anew, as a start does, and stops
// the time when the last of them has its answer. The goal is at most 50 ms (its share of the
// two-second start).

#include "../support/bench_figures.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/preferences_store.h"
#include "core/network/connectivity_monitor.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"
#include "core/sync/sync_components.h"
#include "features/employees/application/current_employee.h"
#include "features/employees/data/employee_repository.h"
#include "features/shop_setup/application/has_shop.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/data/shop_repository.h"
#include "features/employees/data/employee_local_records.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

// Also bounds the product numbers in saleMap(), so that a sale's lines name products of the
// catalogue.
constexpr int kProducts = 300'000;
constexpr int kSales = 200'000;

// One product as the local store holds it. The fields vary with the index: the barcodes are 13
// digits long and all different, the products spread over 40 categories, and the stock runs from 0
// to 96, so some are out of stock.
QVariantMap productMap(const QString &shopId, int i)
{
    return {{u"name"_s, u"منتج رقم %1"_s.arg(i)},
            {u"barcode"_s, QString::number(2'260'000'000'000LL + i)},
            {u"categoryId"_s, u"c%1"_s.arg(i % 40)},
            {u"stock"_s, i % 97},
            {u"pricesIqd"_s, QVariantMap{{u"retail"_s, 2500.0}, {u"wholesale"_s, 2250.0}}},
            {u"pricesUsd"_s, QVariantMap{{u"retail"_s, 1.9}}},
            {u"costPriceInPrimaryCurrency"_s, 1800.0},
            {u"shopId"_s, shopId},
            {u"isDeleted"_s, false},
            {u"createdAt"_s, QVariant::fromValue(Timestamp::fromMicros(1'760'000'000'000'000LL + i))}};
}

// One stored sale with three lines of neighbouring products. The line totals are 2,500, 5,000 and
// 7,500, which add up to the 15,000 written below, so the record agrees with itself.
QVariantMap saleMap(const QString &shopId, int i)
{
    QVariantList items;
    for (int line = 0; line < 3; ++line)
        items.append(QVariantMap{{u"productId"_s, u"p%1"_s.arg((i + line) % kProducts)},
                                 {u"quantity"_s, 1 + line},
                                 {u"unitPrice"_s, 2500.0},
                                 {u"totalPrice"_s, 2500.0 * (1 + line)}});
    // The employee id is the shop id because the owner's record carries the account's uid, which
    // is also the id of the shop. The sales lie one millisecond apart.
    return {{u"shopId"_s, shopId},
            {u"employeeId"_s, shopId},
            {u"items"_s, items},
            {u"finalTotalAmount"_s, 15000.0},
            {u"totalInPrimaryCurrency"_s, 15000.0},
            {u"createdAt"_s, QVariant::fromValue(Timestamp::fromMicros(1'760'000'000'000'000LL + i * 1000LL))}};
}

// A shop's machine after a run online: the owner signed in, the shop, its owner record and a
// full catalogue and sales history in the local store; then the network goes.
struct World {
    // The directories come first so that they are removed last, after the cloud and the local
    // store that keep their files in them. The later fields use the earlier ones, so the order of
    // declaration is also the order they need.
    QTemporaryDir cloudDir;
    QTemporaryDir storeDir;
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    std::unique_ptr<LocalStorageService> local;
    // The monitor reports no network from the beginning, while the client itself stays online
    // until the end of the constructor.
    FakeConnectivityMonitor connectivity{ConnectionKinds{ConnectionKind::None}};
    std::unique_ptr<SyncComponents> sync;
    std::shared_ptr<ShopRepository> shops;
    std::shared_ptr<EmployeeRepository> employees;
    std::unique_ptr<PreferencesStore> preferences;
    QString uid;

    World()
    {
        cloud = std::make_unique<EmbeddedCloud>(EmbeddedCloud::Options{cloudDir.path()});
        client = cloud->createClient();
        // The account is made while the client can still reach the embedded cloud. Its uid then
        // serves as the shop's id, the owner's id and the prefix of the keys in the boxes.
        uid = norvale::waitFor(client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s)).user.uid;
        local = std::make_unique<LocalStorageService>(LocalStorageService::Options{
            storeDir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &Clock::system()});
        // The local store has to be initialized before the records below are saved and its boxes
        // opened.
        norvale::waitFor(local->initialize());
        sync = std::make_unique<SyncComponents>(*local, client->database(), client->auth(), connectivity, Clock::system());
        const RepositoryEnvironment environment{&Clock::system(), &connectivity};
        shops = std::make_shared<ShopRepository>(client->database(), *local, sync->service(), &client->auth(), environment);
        employees = std::make_shared<EmployeeRepository>(client->database(), *local, sync->service(), &client->auth(),
                                                         environment);
        preferences = std::make_unique<PreferencesStore>(storeDir.filePath(u"preferences.ini"_s));

        Shop shop;
        shop.id = uid;
        shop.ownerId = uid;
        shop.name = u"متجر الأمل للأدوات الاحتياطية"_s;
        shop.shopFeatures = {{u"loyalty"_s, true}, {u"onlineStore"_s, true}};
        // Shop and owner record are written to the local store alone, where the offline start has
        // to find them.
        local->saveShop(uid, shop.toMap());
        // The role text Owner is what the benchmark checks after each iteration to tell that the
        // right record was found.
        EmployeeLocalRecords(*local).saveEmployee(uid, Employee{uid, uid, u"أحمد"_s, u"Owner"_s, u"owner@shop.iq"_s, true, Clock::system().now()});

        // The products are gathered in one map and stored by a single putAll instead of 300,000
        // separate writes. A key is the uid, _p and the number, which matches the p-numbers in the
        // sales' lines.
        QMap<QString, QVariant> products;
        for (int i = 0; i < kProducts; ++i)
            products.insert(uid + u"_p"_s + QString::number(i), productMap(uid, i));
        local->store()->openedBox(u"products"_s)->putAll(products);
        QMap<QString, QVariant> sales;
        for (int i = 0; i < kSales; ++i)
            sales.insert(uid + u"_s"_s + QString::number(i), saleMap(uid, i));
        local->store()->openedBox(u"sales"_s)->putAll(sales);

        // The last step, so the whole setup ends with a client that is signed in but cut off, the
        // state each measured start begins from.
        client->setOffline(true);
    }
};

// A single world for both cases of the benchmark; main calls this first, so that the seeding is
// over before the measuring starts.
World &world()
{
    static World w;
    return w;
}

// Runs a start with the has-shop flag stored, argument 1, and without it, argument 0. The time
// covers building the three objects and turning the event loop until all of them have answered, so
// it is the time of the slowest, not a sum.
void BM_SignedInToTheShop(benchmark::State &state)
{
    World &w = world();
    // With the flag set on an earlier run the has-shop answer needs nothing else; without it the
    // local shop answers.
    const bool flagged = state.range(0) != 0;
    // The key ends in the uid, so the flag belongs to this account.
    const QString flag = HasShop::kFlagPrefix + w.uid;
    bench::Figure figure("shop_controller_bench",
                         flagged ? "a signed-in account to its shop, its has-shop answer and its employee at start, the flag set"
                                 : "the same without the has-shop flag",
                         50, "ms");
    for (auto _ : state) {
        // The flag is put right before every iteration, not once before the loop, because the
        // start being measured has the same preferences and may change them.
        state.PauseTiming();
        if (flagged)
            w.preferences->setBool(flag, true);
        else
            w.preferences->remove(flag);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        // From here the three are built one after the other, and none is waited for until all
        // exist, so their work can overlap as it does in a real start.
        auto controller = std::make_unique<ShopController>(
            ShopController::Services{w.shops, w.employees, &w.client->auth(), &Clock::system(), w.preferences.get()});
        auto hasShop = std::make_unique<HasShop>(HasShop::Services{w.shops, w.employees, &w.client->auth(), &w.connectivity,
                                                                   {}, w.preferences.get(), &Clock::system()});
        auto employee = std::make_unique<CurrentEmployee>(w.employees, w.client->auth());
        // The has-shop value is compared with true, so an answer not yet known, or a false one,
        // keeps the loop waiting. The controller must have both its data status and a shop, since
        // the status alone does not say that a shop was found.
        const auto ready = [&] {
            return controller->state().status == ShopController::Status::data && controller->state().shop
                   && hasShop->value() == true && !employee->isLoading();
        };
        // Turns the event loop without sleeping between turns, so no waiting interval is added to
        // a figure with a goal of 50 ms.
        while (!ready())
            QCoreApplication::processEvents();
        figure.add(t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        // No longer loading does not mean that an employee was found, so the record and its role
        // are checked here, after the time has been taken.
        if (!employee->employee() || employee->employeeState().roleText != u"Owner")
            state.SkipWithError("the current employee is not the owner's record");
        // Taken down in the reverse order of building, with the timing paused. The turn of the
        // event loop that follows handles what this leaves queued, so it does not fall into the
        // next iteration.
        employee.reset();
        hasShop.reset();
        controller.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    figure.report();
}

// Each case sets or removes the flag itself, so the two do not depend on the order in which they
// run.
BENCHMARK(BM_SignedInToTheShop)->ArgName("flag")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

// The application object must exist before world(), whose setup waits on asynchronous calls. The
// seeding is called here and not left to the first benchmark.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("seeding %d products and %d sales...\n", kProducts, kSales);
    // Pushes the message out before the long seeding, since a buffered stdout could hold it back
    // until later.
    std::fflush(stdout);
    world();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
