// The administrator's tools with the rest of the system on the embedded backend: a registration
// seen in the notifications, a message read by a shop's main screen services, feature switches
// from the administrator and the owner's till that both stay, and the public mirrors rebuilt.

#include "admin_cloud_fixture.h"

#include "core/config/preferences_store.h"
#include "core/data/repo_test_fixture.h"
#include "core/shell/shop_dependent_services.h"
#include "features/admin/application/super_admin_controller.h"
#include "features/admin/presentation/admin_list_dialogs.h"
#include "features/admin/presentation/super_admin_dashboard.h"
#include "features/authentication/presentation/auth_gate.h"
#include "features/shop_setup/data/shop_repository.h"

#include <QListWidget>

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace norvale::test;

namespace {

// Adds the shop owners' side to the signed-in administrator: an owner gets a client from the same
// cloud, so what one machine writes reaches the other through it.
class AdminEndToEndTest : public AdminCloudFixture {
protected:
    // A shop owner on a machine of its own, signed up and registered through its own client.
    QString registerShop(EmbeddedCloudClient &client, const QString &email, const QString &name)
    {
        // Signing up also leaves the client signed in, so the write below goes out under the
        // owner's account. The new uid serves both as the shop's document id and as its ownerId,
        // and callers use the returned value as the shop id.
        const QString uid = norvale::waitFor(client.auth().createUserWithEmailAndPassword(email, kPassword)).user.uid;
        norvale::waitFor(client.database().set(CloudPath::fromSegments({u"shops"_s, uid}),
                                               {{u"ownerId"_s, uid}, {u"name"_s, name}, {u"email"_s, email},
                                                {u"createdAt"_s, FieldValue::serverTimestamp()}}));
        return uid;
    }

    // The controller wants shared ownership, but the repository is a plain member of the base
    // fixture, so the deleter does nothing. Members of the derived class are destroyed before
    // those of the base, so this reference goes before the repository does.
    std::shared_ptr<SuperAdminController> controller = std::make_shared<SuperAdminController>(
        std::shared_ptr<SuperAdminRepository>(&repository, [](SuperAdminRepository *) {}), &admin->functions());
};

// Uses a second machine because the fixture's own client is already signed in; this one starts
// signed out, so the gate can be followed from the sign-in page to the dashboard.
TEST_F(AdminEndToEndTest, SigningInWithTheAdministratorsAccountShowsTheDashboardInPlaceOfAShop)
{
    auto machine = cloud.createClient();
    AuthGatePages pages;
    pages.adminDashboard = [this](QWidget *parent) -> QWidget * {
        SuperAdminDashboard::Services services;
        services.controller = controller;
        services.clock = &clock;
        return new SuperAdminDashboard(std::move(services), parent);
    };
    // Counts calls of the shop check. The check answers true, so its answer alone would not give a
    // call away; the count staying at 0 shows that an administrator is routed without it.
    int shopChecks = 0;
    AuthGate gate(AuthGate::Services{&machine->auth(), nullptr, [&shopChecks](QString) -> QCoro::Task<bool> {
                                         ++shopChecks;
                                         co_return true;
                                     }, {}, {}},
                  std::move(pages));
    gate.resize(1000, 700);
    gate.show();
    EXPECT_EQ(gate.view(), AuthGate::View::signIn);
    norvale::waitFor(machine->auth().signInWithEmailAndPassword(kAdminEmail, kPassword));
    // Loading is a passing view between sign-in and the result, so both have to be ruled out
    // before the view is compared.
    ASSERT_TRUE(waitUntil([&gate] { return gate.view() != AuthGate::View::loading && gate.view() != AuthGate::View::signIn; }));
    EXPECT_EQ(gate.view(), AuthGate::View::adminDashboard);
    EXPECT_NE(qobject_cast<SuperAdminDashboard *>(gate.currentPage()), nullptr);
    EXPECT_EQ(shopChecks, 0);
    // It loads the shops when it opens.
    EXPECT_TRUE(waitUntil([&] { return !controller->state().isLoading && controller->state().auditLog.size() > 0; }));
}

TEST_F(AdminEndToEndTest, AShopRegisteredHereIsANewShopInThePlatformsNotifications)
{
    auto ownerMachine = cloud.createClient();
    const QString shopId = registerShop(*ownerMachine, u"owner@shop.iq"_s, u"مكتبة الرافدين"_s);

    AdminNotificationsDialog dialog(repository);
    ASSERT_TRUE(waitUntil([&] { return dialog.isLoaded(); }));
    QStringList titles;
    for (int i = 0; i < dialog.list()->count(); ++i)
        titles.append(dialog.list()->item(i)->data(Qt::UserRole).toString());
    EXPECT_TRUE(titles.contains(u"متجر جديد: مكتبة الرافدين"_s)) << titles.join(u" | "_s).toStdString();
    const auto notes = drive(repository.getRecentAdminNotifications(), clock);
    ASSERT_FALSE(notes.isEmpty());
    // Checking the first entry also ties down the order: the registration has to come ahead of
    // whatever else the list holds.
    EXPECT_EQ(notes.first().value(u"shopId"_s), shopId);
    EXPECT_EQ(notes.first().value(u"ownerEmail"_s), u"owner@shop.iq"_s);
    // A later change of the shop is no new shop.
    norvale::waitFor(ownerMachine->database().update(CloudPath::fromSegments({u"shops"_s, shopId}), {{u"name"_s, u"مكتبة"_s}}));
    EXPECT_EQ(drive(repository.getRecentAdminNotifications(), clock).size(), notes.size());
}

TEST_F(AdminEndToEndTest, AMessageToEveryShopIsShownOnceByAShopAndMarksItRead)
{
    auto ownerMachine = cloud.createClient();
    const QString shopId = registerShop(*ownerMachine, u"owner@shop.iq"_s, u"الورد"_s);
    drive(controller->sendBroadcast(u"نحدث الخدمة الليلة"_s, std::nullopt, u"صيانة"_s, u"maintenance"_s), clock);
    ASSERT_EQ(controller->state().successMessage, u"تم إرسال الرسالة لجميع المتاجر ✅"_s);

    TempDir prefsDir;
    PreferencesStore preferences{prefsDir.filePath(u"prefs.ini"_s)};
    QStringList shown;
    // Declared after the preferences and the list of shown ids, so it is destroyed before them; it
    // is given a pointer to the first, and its signal appends to the second.
    ShopDependentServices services(ownerMachine->database(), clock, &preferences, nullptr, {});
    // Connected before the services start, or a notice raised during start-up would be missed.
    QObject::connect(&services, &ShopDependentServices::broadcastNoticeRequested, &services,
                     [&](const QString &id, const QVariantMap &) { shown << id; });
    services.initializeShopDependentServices(shopId);
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    // Twenty steps of one second give a repeated notice 20 seconds of fake time to turn up.
    // Without them the count would be checked right after the first notice and prove little.
    for (int i = 0; i < 20; ++i) {
        clock.advance(std::chrono::seconds(1));
        drainEvents();
    }
    EXPECT_EQ(shown.size(), 1);
    // The local variable has the name of the fixture's method and hides it within its own
    // initializer, hence the explicit this.
    const auto stored = this->stored(u"admin_broadcasts/"_s + shown.first());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->value(u"readBy"_s).toList(), QVariantList{shopId});
    EXPECT_EQ(stored->value(u"title"_s), u"صيانة"_s);
    services.stop();
}

// Four products cover the cases of the rebuild: p1 plain, p2 with a variant, p3 kept out of the
// online store and p4 deleted. The mirrors should hold p1 and p2 alone, without cost prices.
TEST_F(AdminEndToEndTest, MirrorsRebuiltFromTheShopsShownProducts)
{
    auto ownerMachine = cloud.createClient();
    const QString shopId = registerShop(*ownerMachine, u"owner@shop.iq"_s, u"الورد"_s);
    const auto product = [&](const QString &id, QVariantMap data) {
        data.insert(u"shopId"_s, shopId);
        seed(u"shops/"_s + shopId + u"/products/"_s + id, data);
    };
    product(u"p1"_s, {{u"name"_s, u"شاي"_s}, {u"pricesIqd"_s, QVariantMap{{u"retail"_s, 1500.0}}}, {u"stock"_s, 4},
                      {u"categoryId"_s, u"drinks"_s}, {u"costPriceInPrimaryCurrency"_s, 1000.0}});
    product(u"p2"_s, {{u"name"_s, u"قهوة"_s}, {u"categoryId"_s, u"drinks"_s}, {u"hasVariants"_s, true}});
    product(u"p3"_s, {{u"name"_s, u"مخفي"_s}, {u"showInOnlineStore"_s, false}});
    // The category gone occurs on this deleted product alone, so counting it would turn the
    // expected 1 category into 2.
    product(u"p4"_s, {{u"name"_s, u"محذوف"_s}, {u"isDeleted"_s, true}, {u"categoryId"_s, u"gone"_s}});
    // Stored beneath its product, while the mirror is a flat collection of the shop, where
    // productId has to carry the link back to p2.
    seed(u"shops/"_s + shopId + u"/products/p2/variants/v1", {{u"sku"_s, u"C-L"_s}, {u"stock"_s, 2}, {u"costPriceInPrimaryCurrency"_s, 9.0}});
    // A mirror that already exists for the hidden p3. The rebuild has to delete it; merely
    // skipping hidden products would leave it in place.
    seed(u"shops/"_s + shopId + u"/public_products/p3", {{u"name"_s, u"مخفي"_s}});

    // Over the loopback functions server, which answers in real time: the fake clock stays put,
    // so the call's time-out can't run ahead of it.
    norvale::waitFor(controller->backfillPublicMirrors(shopId));
    // The 2 products are p1 and p2; the 1 category is drinks, which both share and which counts
    // once.
    EXPECT_EQ(controller->state().successMessage, u"تمت المزامنة ✅ — منتجات: 2 • فئات: 1"_s) << controller->state().error.value_or(QString()).toStdString();
    const auto tea = stored(u"shops/"_s + shopId + u"/public_products/p1");
    ASSERT_TRUE(tea.has_value());
    EXPECT_EQ(tea->value(u"name"_s), u"شاي"_s);
    EXPECT_EQ(tea->value(u"stock"_s).toInt(), 4);
    EXPECT_FALSE(tea->contains(u"costPriceInPrimaryCurrency"_s));
    EXPECT_FALSE(stored(u"shops/"_s + shopId + u"/public_products/p3").has_value());
    EXPECT_FALSE(stored(u"shops/"_s + shopId + u"/public_products/p4").has_value());
    const auto variant = stored(u"shops/"_s + shopId + u"/public_variants/v1");
    ASSERT_TRUE(variant.has_value());
    EXPECT_EQ(variant->value(u"productId"_s), u"p2"_s);
    EXPECT_FALSE(variant->contains(u"costPriceInPrimaryCurrency"_s));

    // The shop's own owner is no administrator: the function refuses it.
    SuperAdminController ownersTry(std::make_shared<SuperAdminRepository>(ownerMachine->database(), clock), &ownerMachine->functions());
    // A refused call ends normally and is reported in the controller's state, so the wait returns
    // and the error text is compared next.
    norvale::waitFor(ownersTry.backfillPublicMirrors(shopId));
    EXPECT_EQ(ownersTry.state().error, u"فشلت المزامنة: ليس لديك الصلاحية الكافية لإتمام هذه العملية."_s);
}

// Needs a cloud of its own, since the operator's addresses are given in the options at
// construction; the separate folder keeps its data apart from the fixture's.
TEST_F(AdminEndToEndTest, TheOperatorsListedAddressBecomesAnAdministratorAtSignIn)
{
    TempDir otherFolder;
    EmbeddedCloud::Options options{otherFolder.filePath(u"cloud"_s), &clock};
    // The listed address has outer spaces and capitals while the account signs up in plain lower
    // case, so the match has to trim and ignore case.
    options.adminEmails = {u"  Boss@Norvale.iq "_s};
    EmbeddedCloud operated(options);
    auto machine = operated.createClient();
    const QString uid = norvale::waitFor(machine->auth().createUserWithEmailAndPassword(u"boss@norvale.iq"_s, kPassword)).user.uid;
    // Passing false asks for no forced refresh, so the claim has to be there without one.
    const IdTokenResult token = norvale::waitFor(machine->auth().getIdTokenResult(false));
    EXPECT_EQ(token.claims.value(u"admin"_s), QVariant(true));
    EXPECT_TRUE(norvale::waitFor(operated.trustedDatabase().get(CloudPath::fromSegments({u"platform_admins"_s, uid}))).exists());
    SuperAdminRepository bossRepository(machine->database(), clock);
    const auto audit = drive(bossRepository.getRecentAuditLog(), clock);
    ASSERT_FALSE(audit.isEmpty());
    EXPECT_EQ(audit.first().value(u"action"_s), u"set_admin_claim"_s);

    auto other = operated.createClient();
    norvale::waitFor(other->auth().createUserWithEmailAndPassword(u"someone@shop.iq"_s, kPassword));
    EXPECT_FALSE(norvale::waitFor(other->auth().getIdTokenResult(false)).claims.value(u"admin"_s).toBool());
}

// The administrator switches "loyalty" on in the cloud while the owner's till, holding an older
// copy of the shop, switches "installments" off: each writes its own entry, so both stay.
TEST(AdminFeatureSwitchesTest, TheAdministratorsAndTheOwnersSwitchesBothStay)
{
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    SharedCloud cloud{clock};
    const QString shop = u"owner1"_s;
    // Both switches start opposite to their expected ends: installments goes from true to false,
    // loyalty from false to true. If the till sent its whole old map, with loyalty still false,
    // the administrator's change would be lost.
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, shop}),
                                         {{u"ownerId"_s, shop}, {u"name"_s, u"الورد"_s},
                                          {u"createdAt"_s, QVariant::fromValue(clock.now())},
                                          {u"shopFeatures"_s, QVariantMap{{u"installments"_s, true}, {u"loyalty"_s, false}}}}));
    Machine owner(cloud, shop);
    ShopRepository shops(owner.database, *owner.local, *owner.sync, &owner.auth,
                         RepositoryEnvironment{&owner.clock, &owner.connectivity});
    // This read must come before the administrator's change, or the till would hold the new value
    // and the test would have no stale copy.
    ASSERT_TRUE(drive(shops.getShop(shop), clock).has_value());  // the till's local copy, loyalty off

    EmbeddedBackendContext adminContext{cloud.dir.path()};
    adminContext.setAccount(EmbeddedBackendContext::SignedInAccount{u"adm"_s, u"admin@norvale.iq"_s, false, {{u"admin"_s, true}}});
    EmbeddedCloudDatabase adminDatabase(cloud.server, adminContext, clock);
    SuperAdminController controller(std::make_shared<SuperAdminRepository>(adminDatabase, clock), nullptr);
    drive(controller.loadAll(), clock);
    drive(controller.toggleFeature(shop, u"loyalty"_s, true), clock);
    ASSERT_FALSE(controller.state().error.has_value()) << controller.state().error->toStdString();

    // The change goes into the till's queue and is sent to the cloud from there, so the cloud is
    // read after the queue has emptied.
    shops.updateShopFeatureEntries(shop, {{u"installments"_s, false}});
    EXPECT_TRUE(owner.runUntil([&] { return owner.queue->list().records.isEmpty(); }));
    owner.settle();
    const QVariantMap features =
        norvale::waitFor(cloud.trusted().get(CloudPath::fromSegments({u"shops"_s, shop}))).data()->value(u"shopFeatures"_s).toMap();
    EXPECT_EQ(features.value(u"loyalty"_s), QVariant(true));
    EXPECT_EQ(features.value(u"installments"_s), QVariant(false));
}

} // namespace
