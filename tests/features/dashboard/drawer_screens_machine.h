/*
 * Brings up a signed-in owner with a stocked shop before each test and takes it down afterwards.
 * SetUp signs the owner up, writes the shop document to the cloud under the new uid and waits for
 * the shop controller to report it. It then saves one product and one client in the local records
 * and builds the screens' table last, over the same container. Tests place what they open in
 * `window` and wait through `waitFor` and `settle`, which run the event loop in real time while
 * stepping the fake clock.
 */
#pragma once

// One owner's shop on an embedded cloud, with a product and a client, and the drawer screens as
// the application wires them over it: what the tests of the pages and controls of every drawer
// screen start from.

#include "features/dashboard/wiring/app_drawer_screens.h"

#include "features/employees/shop_machine.h"

#include "core/config/cloud_providers.h"
#include "features/authentication/application/auth_state_changes.h"
#include "features/clients/domain/client.h"
#include "features/employees/application/employee_providers.h"
#include "features/products/domain/product.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/callable_function_helper.h"
#include "shared/services/callable_function_helper_provider.h"
#include "shared/theme/app_fonts.h"
#include "features/clients/data/client_local_records.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QThread>

namespace norvale::test {

class DrawerScreensMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        // The override comes before the first read of the shop controller, so readers of the
        // current shop get the same controller object that `shop` holds below.
        container().overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
            return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
        });
        // The uid is assigned by the cloud, and the shop and all seeded records are keyed by it.
        // The namespace is spelled out because the fixture's own `waitFor` hides the one that
        // takes a task.
        ownerUid = norvale::waitFor(machine.client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s))
                       .user.uid;
        // The owner's uid serves as document id, `id` and `ownerId` alike. `shopFeatures()`
        // reaches a derived fixture's override here, which it would not do from a constructor.
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, ownerUid}),
                                                     {{u"id"_s, ownerUid}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"متجر النور"_s},
                                                      {u"businessType"_s, u"retail"_s}, {u"shopFeatures"_s, shopFeatures()}}));
        container().overrideWithValue(callableFunctionHelperProvider,
                                      std::make_shared<CallableFunctionHelper>(CallableFunctionHelper::Setup{
                                          &machine.client->auth(), &network, &clock, cloud.functionsBaseUrl()}));
        shop = container().read(shopControllerProvider);
        // A shop that never arrives ends SetUp here, and GoogleTest then skips the test body, so
        // no test runs with a null `table`.
        ASSERT_TRUE(waitFor([&] { return shop->state().status == ShopController::Status::data && shop->state().shop; }));
        Product product;
        product.id = u"p1"_s;
        product.name = u"شاي محمود"_s;
        product.barcode = u"2000000000015"_s;
        product.pricesIqd = {{u"retail"_s, 11500}, {u"wholesale"_s, 10000}};
        product.stock = 24;
        ProductLocalRecords(*machine.local).saveProduct(ownerUid, product);
        ClientLocalRecords(*machine.local).saveClient(ownerUid, sampleClient());
        // Built last because `ownerAccess()` passes on `shop.get()`, which is null until the
        // controller has been read above.
        table = appDrawerScreens({&container(), &machine.client->fileStore(), ownerAccess(), u"store.norvale.iq"_s});
    }

    void TearDown() override
    {
        // The widgets go while the container, shop and table they were built over still exist, and
        // the events they leave behind are drained next. Style sheet and layout direction belong
        // to the whole application, so they are put back for the next test.
        window.reset();
        drainEvents();
        qApp->setStyleSheet(QString());
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // The shop's switched-on features.
    virtual QVariantMap shopFeatures() const { return {}; }

    // Each call builds a new object with the same id, "c1", so a test can pass it to a screen as
    // the record that SetUp saved.
    Client sampleClient()
    {
        Client client(ownerUid, u"أبو حسين"_s, clock);
        client.id = u"c1"_s;
        client.phoneNumber = u"07701234567"_s;
        client.debtInPrimaryCurrency = 25000;
        return client;
    }

    ProviderContainer &container() { return *machine.container; }
    AppAccess ownerAccess()
    {
        return AppAccess{shop.get(), container().read(currentEmployeeProvider).get(),
                         container().read(authStateChangesProvider).get()};
    }

    // True as soon as the condition holds, false once the limit has passed in real time. Events
    // run before each check, and one last check follows the loop, so a condition met during the
    // final sleep still counts.
    bool waitFor(const std::function<bool()> &condition, int limitMs = 30'000)
    {
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (condition())
                return true;
            // Moves the fake time forward 2 ms a round, so that delays measured on it also run out
            // while the test waits.
            clock.advance(std::chrono::milliseconds(2));
            QThread::msleep(1);
        }
        return condition();
    }
    // Lets the screen's loads and debounces finish, and its animations end: a loaded machine
    // stretches an opening animation past any fixed wait, and a half-grown button reads clipped.
    void settle(int ms = 400)
    {
        QElapsedTimer spent;
        spent.start();
        // Both must hold: more than `ms` of real time gone and no finite animation running. The
        // result is dropped, so an animation that outlasts the 30-second limit does not fail the
        // test here.
        waitFor([&] { return spent.elapsed() > ms && !anyAnimationRunning(); });
    }
    static bool anyAnimationRunning()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            const auto animations = top->findChildren<QAbstractAnimation *>();
            for (const QAbstractAnimation *animation : animations) {
                // A loop count of -1 means an endless animation, such as a spinner; counting it
                // would hold `settle` until its limit.
                if (animation->state() == QAbstractAnimation::Running && animation->loopCount() != -1)
                    return true;
            }
        }
        return false;
    }

    // Order matters: the cloud takes the folder's path and the clock's address, and the machine
    // takes both cloud and clock. Destruction runs the other way, so `window` goes first.
    TempDir folder;
    FakeClock clock{Timestamp::fromMillis(1'773'219'600'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine machine{cloud, clock};
    QNetworkAccessManager network;
    QString ownerUid;
    std::shared_ptr<ShopController> shop;
    std::shared_ptr<DashboardDrawerScreens> table;
    std::unique_ptr<QWidget> window;
};

} // namespace norvale::test
