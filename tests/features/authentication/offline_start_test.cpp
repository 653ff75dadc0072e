// A till starts its day without a network on the embedded backend: the session of the last run
// is taken up from the key store, the gate opens the shop with no sign-in, and the sales of the
// last run are there. The network is switched off at the connectivity service only: the embedded
// backend itself runs on this machine.

#include "../employees/shop_machine.h"

#include "shared/services/callable_function_helper.h"
#include "shared/services/callable_function_helper_provider.h"

#include "core/shell/shop_security_service.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/presentation/auth_gate.h"
#include "features/employees/application/current_employee.h"
#include "features/employees/application/employee_providers.h"
#include "features/authentication/application/auth_state_changes.h"
#include "features/products/data/product_repository.h"
#include "features/sales/data/sales_repository.h"
#include "features/shop_setup/application/has_shop.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_rules.h"
#include "support/drive.h"
#include "features/sales/data/sale_local_records.h"

#include <QLabel>

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Plays a shop's day on one or two machines against one embedded cloud and checks what a machine
// can still do without a network. In the two restart tests someone signs in, a sale is recorded
// and the machine is relaunched; the test then gives the backend functions again, opens the root
// gate and waits for the main screen before it reads the shop, the sale and the role. The third
// test signs in offline and needs no relaunch. The machines share the cloud and the fake clock, so
// advancing that clock moves time for all of them.
class AuthGateOfflineStartTest : public ::testing::Test {
protected:
    // The backend functions of the machine's container, as the composition root gives them.
    void giveFunctions(ShopMachine &m)
    {
        // The override belongs to the container of this moment, so the tests call this again after
        // each relaunch, before they open the gate or read a controller.
        m.container->overrideWithValue(callableFunctionHelperProvider,
                                       std::make_shared<CallableFunctionHelper>(CallableFunctionHelper::Setup{
                                           &m.client->auth(), &network, &clock, cloud.functionsBaseUrl()}));
    }
    // The root gate of the machine's current container, with labelled stand-ins for its pages.
    std::unique_ptr<AuthGate> openGate(ShopMachine &m)
    {
        ProviderContainer &c = *m.container;
        // Held by the fixture and not by this function, because the ownership callback below
        // reaches it through this after the gate has been returned. A further call replaces it.
        security = std::make_unique<ShopSecurityService>(*m.local, m.client->database());
        AuthGatePages pages;
        // Turns a name into a page factory. The name is captured by value, since the factory can
        // be called after this function's locals are gone.
        const auto page = [](QString name) {
            return [name](QWidget *p) -> QWidget * {
                auto *label = new QLabel(name, p);
                label->setObjectName(name);
                return label;
            };
        };
        pages.signIn = page(u"signIn"_s);
        pages.mainScreen = page(u"mainScreen"_s);
        pages.shopRegistration = page(u"shopRegistration"_s);
        // The gate gets plain pointers to the auth and to the has-shop object, so the machine and
        // its container have to outlive it.
        AuthGate::Services services{&m.client->auth(), c.read(hasShopProvider).get(),
                                    [this](QString uid) { return security->validateShopOwnership(uid); }, {}, {}};
        services.useContainer(c);
        return std::make_unique<AuthGate>(std::move(services), std::move(pages));
    }

    // Polls done while fake time passes: 600 rounds of 100 ms make at most 60 seconds on the fake
    // clock. It returns the outcome instead of failing, so the caller has to assert it.
    bool settles(const std::function<bool()> &done)
    {
        for (int round = 0; round < 600; ++round) {
            if (done())
                return true;
            clock.advance(std::chrono::milliseconds(100));
            drainEvents();
        }
        // Asked once more, for a condition that the last round's events have just met.
        return done();
    }

    // One sale of one new product, as the selling screen records it, by `employeeId`.
    QString sell(ShopMachine &m, const QString &shopId, const QString &employeeId)
    {
        ProviderContainer &c = *m.container;
        Product tea;
        tea.name = u"شاي"_s;
        tea.shopId = shopId;
        tea.pricesIqd = {{u"retail"_s, 1500.0}};
        tea.stock = 20;
        const Product stored = m.run(c.read(productRepositoryProvider)->addProduct(shopId, tea));
        SaleInput input;
        input.shopId = shopId;
        input.employeeId = employeeId;
        input.createdAt = clock.now().toDateTime();
        CartItem line;
        // The id comes from the stored copy that addProduct returned, as none was set on tea.
        line.productId = *stored.id;
        line.name = tea.name;
        line.quantity = 1;
        line.pricesIqd = tea.pricesIqd;
        input.items.append(line);
        // One piece at the retail price of 1500 makes a total of 1 × 1500, and it is paid in full.
        input.totalInPrimaryCurrency = input.finalTotalAmount = input.paidInPrimaryCurrency = 1500;
        const Sale sale = m.run(c.read(salesRepositoryProvider)->addSale(Sale::forController(input)));
        // A sale without an id comes back as an empty string.
        return sale.id.value_or(QString());
    }

    // Acts on the fixture's own machine alone; the test with a second till switches that one off
    // through its own connectivity.
    void networkOff() { machine.connectivity->setOnline(false); }

    // Members are built in this order and destroyed in reverse: the cloud needs the folder and the
    // clock, and the machine needs the cloud and the clock.
    TempDir folder;
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine machine{cloud, clock};
    QNetworkAccessManager network;
    std::unique_ptr<ShopSecurityService> security;
};

// The network is off from before the sign-up, so the account, the shop and the sale are made
// offline too, not just found again.
TEST_F(AuthGateOfflineStartTest, TheOwnerSignsUpSellsAndOpensTheShopOfflineAfterARestart)
{
    giveFunctions(machine);
    networkOff();
    auto controller = machine.container->read(authControllerProvider);
    machine.run(controller->signUpWithEmailAndPassword(u"owner@shop.iq"_s, u"Owner-pass1"_s));
    ASSERT_EQ(controller->state().status, AuthController::Status::idle);
    ASSERT_TRUE(machine.client->auth().currentUser());
    const QString ownerUid = machine.client->auth().currentUser()->uid;
    auto shops = machine.container->read(shopControllerProvider);
    // The controller's first load has to end before a shop is created through it.
    ASSERT_TRUE(settles([&] { return shops->state().status != ShopController::Status::loading; }));
    ASSERT_TRUE(machine.run(shops->createShop(BusinessType::retail, std::nullopt, {}, u"متجر النور"_s, std::nullopt)));
    const QString shopId = shops->state().shop->id;
    const QString saleId = sell(machine, shopId, ownerUid);
    // Both handles come from the first run's container. They are let go before the relaunch, so
    // this test carries neither object into the second run.
    shops.reset();
    controller.reset();

    machine.relaunch();
    giveFunctions(machine);
    // Read straight after the relaunch with no sign-in call in between, so the user has to come
    // from the kept session.
    ASSERT_TRUE(machine.client->auth().currentUser()) << "the session of the last run is taken up";
    EXPECT_EQ(machine.client->auth().currentUser()->uid, ownerUid);
    const auto gate = openGate(machine);
    ASSERT_TRUE(settles([&] { return gate->view() == AuthGate::View::mainScreen; }))
        << "the gate shows view " << static_cast<int>(gate->view());
    const auto shop = machine.container->read(shopControllerProvider);
    ASSERT_TRUE(shop->state().shop);
    EXPECT_EQ(shop->state().shop->id, shopId);
    // Looks in the machine's local store directly, past the repository, so a hit shows that the
    // sale is kept on the machine itself.
    EXPECT_TRUE(SaleLocalRecords(*machine.local).getSale(shopId, saleId)) << "the sale of the last run is there";
    const auto employee = machine.container->read(currentEmployeeProvider);
    const auto account = machine.container->read(authStateChangesProvider);
    // The role is worked out from the employee, the account and the shop together, so the
    // employee's state has to leave loading before it is asked for.
    ASSERT_TRUE(settles([&] { return employee->employeeState().status != LoadStatus::loading; }));
    EXPECT_EQ(resolveEmployeeRole(employee->employeeState(), account->accountId(), shop->shopState()), EmployeeRole::owner);
}

// The account exists and is signed out before the network goes, so no kept session can help: the
// password has to be checked again.
TEST_F(AuthGateOfflineStartTest, AnOwnerSignsInOfflineOnTheEmbeddedBackend)
{
    giveFunctions(machine);
    norvale::waitFor(machine.client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"Owner-pass1"_s));
    norvale::waitFor(machine.client->auth().signOut());
    networkOff();
    auto controller = machine.container->read(authControllerProvider);
    EXPECT_TRUE(controller->canSignInOffline(u"owner@shop.iq"_s));
    machine.run(controller->signInWithEmailAndPassword(u"owner@shop.iq"_s, u"Owner-pass1"_s));
    EXPECT_EQ(controller->state().status, AuthController::Status::idle) << "not refused for want of a network";
    ASSERT_TRUE(machine.client->auth().currentUser());
}

TEST_F(AuthGateOfflineStartTest, AnEmployeeSellsAndOpensTheShopOfflineAfterARestart)
{
    giveFunctions(machine);
    // Online: the owner makes the shop and the cashier's account.
    const QString ownerUid =
        norvale::waitFor(machine.client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"Owner-pass1"_s)).user.uid;
    // The shop's document is written straight into the cloud's database under the owner's uid.
    // Shop id and owner uid are therefore one string, which is why ownerUid is passed as the shop
    // id from here on.
    norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments({u"shops"_s, ownerUid}),
                                                 {{u"id"_s, ownerUid}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"متجر النور"_s},
                                                  {u"businessType"_s, u"retail"_s}}));
    const EmployeeAccountCreationResult created = norvale::waitFor(
        machine.accounts().createEmployeeAccount(u"ali@shop.iq"_s, u"علي"_s, u"Cashier-pass1"_s, u"Cashier"_s, ownerUid));
    ASSERT_TRUE(created.success) << created.error.value_or(QString()).toStdString();

    // A second machine on the same cloud and clock, with a client, a local store and a
    // connectivity of its own.
    ShopMachine till(cloud, clock);
    giveFunctions(till);
    const EmployeeLoginResult login = norvale::waitFor(till.accounts().employeeLogin(u"ali@shop.iq"_s, u"Cashier-pass1"_s));
    ASSERT_TRUE(login.success) << login.error.value_or(QString()).toStdString();
    {
        // The shop has to reach the till while it is still online. The inner scope lets go of the
        // controller before the relaunch further down.
        auto shop = till.container->read(shopControllerProvider);
        ASSERT_TRUE(settles([&] { return shop->state().shop.has_value(); }));
    }
    till.connectivity->setOnline(false);
    // The cashier sells with the network off.
    const QString saleId = sell(till, ownerUid, login.employee->id);

    till.relaunch();
    giveFunctions(till);
    ASSERT_TRUE(till.client->auth().currentUser());
    // The employee's id is also the uid of the cashier's account.
    EXPECT_EQ(till.client->auth().currentUser()->uid, login.employee->id);
    const auto gate = openGate(till);
    ASSERT_TRUE(settles([&] { return gate->view() == AuthGate::View::mainScreen; }))
        << "the gate shows view " << static_cast<int>(gate->view());
    const auto shop = till.container->read(shopControllerProvider);
    ASSERT_TRUE(shop->state().shop);
    EXPECT_EQ(shop->state().shop->id, ownerUid);
    EXPECT_TRUE(SaleLocalRecords(*till.local).getSale(ownerUid, saleId)) << "the cashier's sale of the last run is there";
    const auto employee = till.container->read(currentEmployeeProvider);
    const auto account = till.container->read(authStateChangesProvider);
    ASSERT_TRUE(settles([&] { return employee->employeeState().status != LoadStatus::loading; }));
    // The account's uid differs from the shop's owner, so the role has to come from the employee's
    // record: the cashier role given when the account was made.
    EXPECT_EQ(resolveEmployeeRole(employee->employeeState(), account->accountId(), shop->shopState()),
              EmployeeRole::cashier);
}

} // namespace
} // namespace norvale::test
