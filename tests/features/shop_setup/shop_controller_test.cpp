// The current shop on machines of one embedded cloud: how it is found, followed, created and
// switched, and what it answers when the cloud can't be reached.

#include "features/shop_setup/application/shop_controller.h"
#include "shop_application_fixture.h"
#include "features/employees/data/employee_local_records.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

using Standing = ShopController::Standing;

// Flattens a state into one short text so tests can compare it, or a whole history of states, with
// plain strings. A held shop gives "shop " and its id, so id s7 becomes "shop s7"; the error text
// is left out, and a test that cares about it reads the state directly. The switch has no default,
// which lets a compiler warn when a status is added without a case here.
QString describe(const ShopController::State &state)
{
    switch (state.status) {
    case ShopController::Status::loading:
        return u"loading"_s;
    case ShopController::Status::error:
        return u"failed"_s;
    case ShopController::Status::data:
        return state.shop ? u"shop "_s + state.shop->id : u"none"_s;
    }
    return {};
}

// A machine with a controller running on it. The controller is made by start() and not by the
// constructor, because tests first arrange the local store, the account, the connection and the
// delay it will meet. It is declared in the derived struct, so it is destroyed before the
// repositories, clock and preferences of the base that it works with. Calling state() before
// start() would dereference null.
struct ControllerPc : ShopPcFixture {
    using ShopPcFixture::ShopPcFixture;

    // May be called again on the same machine to act out a restart: the new controller is built
    // before the assignment destroys the old one, while local store, queue and preferences stay as
    // they were.
    ShopController &start()
    {
        controller = std::make_unique<ShopController>(
            ShopController::Services{shops, employees, &machine.auth, &machine.clock, &preferences});
        // Connected once the constructor has returned, so a state set during construction shows in
        // state() but not in seen. The controller is also the context object, which ends the
        // connection together with it.
        QObject::connect(controller.get(), &ShopController::stateChanged, controller.get(),
                         [this] { seen.append(describe(controller->state())); });
        return *controller;
    }
    QString state() const { return describe(controller->state()); }

    std::unique_ptr<ShopController> controller;
    // States in the order they were signalled since start() or the last clear(); a second start()
    // appends to the same list.
    QStringList seen;
};

// GoogleTest builds this fixture anew for each test, so cloud documents and clock time don't carry
// over from one test to the next.
class ShopControllerTest : public ::testing::Test {
protected:
    // Returns once the write itself is done. A controller that follows the document hears of it
    // when the machine's events run, so tests call settle() before they look at the result.
    void seed(const QString &path, const QVariantMap &data) { norvale::waitFor(cloud.trusted().set(CloudPath::parse(path), data)); }
    void remove(const QString &path) { norvale::waitFor(cloud.trusted().deleteDocument(CloudPath::parse(path))); }

    // Must stay declared before the cloud, which is constructed from it; members are initialised
    // in declaration order. Time stands still until a test advances it.
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    SharedCloud cloud{clock};
};

// Each row sets up cloud, local store, claims and connection, starts a controller and compares
// where the search ended. State and standing are separate columns because they can disagree: an
// active employee of a shop without a document has the state "none" but still stands as an
// employee.
TEST_F(ShopControllerTest, TheLoadOrder)
{
    struct Case {
        const char *name;
        QString uid;  // empty: signed out
        QVariantMap claims;
        Docs cloud;
        Docs localShops;      // key -> entry of the "shops" box
        Docs localEmployees;  // shop id -> the account's local record there
        bool offline;
        QString expected;
        Standing standing;
    };
    const QVariantMap claimS1{{u"shopId"_s, u"s1"_s}};
    // Stored under the account's own id, u1, but pointing elsewhere through "_shopId", so the row
    // that uses it must end at s7 and not at u1.
    const QVariantMap crossReference{{u"name"_s, u"فرع"_s}, {u"ownerId"_s, u"u1"_s}, {u"_shopId"_s, u"s7"_s}};
    const std::pair<QString, QVariantMap> shopS1{u"shops/s1"_s, shopDoc(u"s1"_s)};
    // The rows fix the precedence and the line between "none" and "failed". An own shop wins over
    // a claim: e1 owns shops/e1 and is claimed by s1, and gets e1. A missing "isActive" counts as
    // active, while false shuts the account out. "none" needs an answer from the cloud; offline
    // without usable local copies is "failed", and so is a record that can't be parsed, here one
    // without a name. An employee offline needs both local copies, the record and the shop.
    const QList<Case> cases{
        {"signed out", {}, {}, {{u"shops/u1"_s, shopDoc(u"u1"_s)}}, {}, {}, false, u"none"_s, Standing::none},
        {"an own shop only in the local store, offline", u"u1"_s, {}, {}, {{u"u1"_s, shopDoc(u"u1"_s)}}, {}, true,
         u"shop u1"_s, Standing::owner},
        {"an owner's cross reference, offline", u"u1"_s, {}, {}, {{u"u1"_s, crossReference}}, {}, true, u"shop s7"_s,
         Standing::owner},
        {"an own shop in the cloud", u"u1"_s, {}, {{u"shops/u1"_s, shopDoc(u"u1"_s)}}, {}, {}, false, u"shop u1"_s,
         Standing::owner},
        {"a shop that names the account as owner", u"u1"_s, {}, {{u"shops/s7"_s, shopDoc(u"u1"_s)}}, {}, {}, false,
         u"shop s7"_s, Standing::owner},
        {"an account with a shop of its own and a claim", u"e1"_s, claimS1,
         {shopS1, {u"shops/e1"_s, shopDoc(u"e1"_s)}, {u"shops/s1/employees/e1"_s, employeeDoc(u"e1"_s, u"s1"_s, u"Manager"_s)}},
         {}, {}, false, u"shop e1"_s, Standing::owner},
        {"an active employee", u"e1"_s, claimS1,
         {shopS1, {u"shops/s1/employees/e1"_s, employeeDoc(u"e1"_s, u"s1"_s, u"Cashier"_s, true)}}, {}, {}, false,
         u"shop s1"_s, Standing::employee},
        {"an employee record without the flag", u"e1"_s, claimS1,
         {shopS1, {u"shops/s1/employees/e1"_s, employeeDoc(u"e1"_s, u"s1"_s, u"Manager"_s)}}, {}, {}, false, u"shop s1"_s,
         Standing::employee},
        {"an employee found without a claim", u"e1"_s, {},
         {shopS1, {u"shops/s1/employees/e1"_s, employeeDoc(u"e1"_s, u"s1"_s, u"Manager"_s, true)}}, {}, {}, false,
         u"shop s1"_s, Standing::employee},
        {"an inactive employee", u"e1"_s, claimS1,
         {shopS1, {u"shops/s1/employees/e1"_s, employeeDoc(u"e1"_s, u"s1"_s, u"Manager"_s, false)}}, {}, {}, false,
         u"none"_s, Standing::none},
        {"a claim but no record", u"e1"_s, claimS1, {shopS1}, {}, {}, false, u"none"_s, Standing::none},
        {"a claim that is not text", u"e1"_s, {{u"shopId"_s, 7}}, {shopS1}, {}, {}, false, u"none"_s, Standing::none},
        {"an active record in a shop that does not exist", u"e1"_s, {{u"shopId"_s, u"ghost"_s}},
         {{u"shops/ghost/employees/e1"_s, employeeDoc(u"e1"_s, u"ghost"_s, u"Manager"_s, true)}}, {}, {}, false, u"none"_s,
         Standing::employee},
        {"a record of the wrong shape", u"e1"_s, claimS1,
         {shopS1, {u"shops/s1/employees/e1"_s, QVariantMap{{u"id"_s, u"e1"_s}, {u"shopId"_s, u"s1"_s}, {u"role"_s, u"Manager"_s}}}},
         {}, {}, false, u"failed"_s, Standing::none},
        {"nothing anywhere", u"u1"_s, {}, {shopS1}, {}, {}, false, u"none"_s, Standing::none},
        {"offline with nothing local", u"u1"_s, {}, {{u"shops/u1"_s, shopDoc(u"u1"_s)}}, {}, {}, true, u"failed"_s,
         Standing::none},
        {"an employee offline with the local copies", u"e1"_s, claimS1, {}, {{u"s1"_s, shopDoc(u"s1"_s)}},
         {{u"s1"_s, employeeDoc(u"e1"_s, u"s1"_s, u"Manager"_s, true)}}, true, u"shop s1"_s, Standing::employee},
        {"an employee offline whose local record is inactive", u"e1"_s, claimS1, {}, {{u"s1"_s, shopDoc(u"s1"_s)}},
         {{u"s1"_s, employeeDoc(u"e1"_s, u"s1"_s, u"Manager"_s, false)}}, true, u"failed"_s, Standing::none},
        {"an employee offline without the shop's local copy", u"e1"_s, claimS1, {}, {},
         {{u"s1"_s, employeeDoc(u"e1"_s, u"s1"_s, u"Manager"_s, true)}}, true, u"failed"_s, Standing::employee},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A cloud of its own for each row, since rows reuse paths such as shops/s1 and a leftover
        // document would change what the next search finds.
        SharedCloud shared(clock);
        for (const auto &[path, data] : c.cloud)
            norvale::waitFor(shared.trusted().set(CloudPath::parse(path), data));
        // The machine needs some id even for the signed-out row; the account is then signed out
        // before the controller starts.
        ControllerPc pc(shared, c.uid.isEmpty() ? u"nobody"_s : c.uid);
        for (const auto &[key, data] : c.localShops)
            pc.machine.local->saveShop(key, data);
        // Goes through Employee::fromMap, so local records have to be well formed; the malformed
        // record is tested through the cloud documents.
        for (const auto &[shopId, data] : c.localEmployees)
            EmployeeLocalRecords(*pc.machine.local).saveEmployee(shopId, Employee::fromMap(data, data.value(u"id"_s).toString()));
        if (c.uid.isEmpty())
            pc.signOut();
        else
            pc.signIn(c.uid, c.claims);
        pc.machine.setOnline(!c.offline);
        ShopController &controller = pc.start();
        pc.settle();
        EXPECT_EQ(pc.state(), c.expected);
        EXPECT_EQ(controller.standing(), c.standing);
        EXPECT_EQ(controller.accountId(), c.uid.isEmpty() ? std::nullopt : std::optional<QString>(c.uid));
        if (c.uid.isEmpty()) {
            EXPECT_EQ(pc.slow.reads, 0) << "a signed-out start asks the cloud nothing";
        }
        // shopState() is a second view of the same result, with its own status type, so it is
        // checked on its own for the failing rows.
        if (c.expected == u"failed") {
            EXPECT_EQ(controller.shopState().status, LoadStatus::failed) << "the gates see a failure, never no shop";
        }
        // The employee record is exposed exactly when the standing is employee, even if the shop
        // itself is missing or failed. An owner has none here, not even the row whose account also
        // has a record in s1.
        if (c.standing == Standing::employee) {
            ASSERT_TRUE(controller.employee());
            EXPECT_EQ(controller.employee()->id, c.uid);
        } else {
            EXPECT_FALSE(controller.employee());
        }
    }
}

TEST_F(ShopControllerTest, AnOwnShopInTheLocalStoreIsThereBeforeAnyCloudAnswer)
{
    ControllerPc pc(cloud, u"u1"_s);
    pc.machine.local->saveShop(u"u1"_s, shopDoc(u"u1"_s, u"محلي"_s));
    // An hour is far beyond what this test lets pass, as settle() advances the clock by zero. A
    // shop that shows up can therefore have come from the local store alone.
    pc.slow.delay = std::chrono::hours(1);
    pc.start();
    // At once: no event loop turn, no cloud read.
    EXPECT_EQ(pc.state(), u"shop u1");
    EXPECT_EQ(pc.controller->state().shop->name, u"محلي");
    // The counter goes up before the wait begins, so zero means that no read was even started, not
    // merely that none has answered.
    EXPECT_EQ(pc.slow.reads, 0);
    pc.settle();
    EXPECT_EQ(pc.state(), u"shop u1");
}

TEST_F(ShopControllerTest, TheOwnerQueryRepairsTheOwnerRecordAndTheNextStartFindsTheShopLocally)
{
    // The shop's id differs from the account's, so shops/u1 doesn't exist and the shop is found
    // through its "ownerId". The search must then leave two things behind: an owner record and a
    // local way back to s7.
    seed(u"shops/s7"_s, shopDoc(u"u1"_s, u"فرع المنصور"_s));
    {
        ControllerPc pc(cloud, u"u1"_s);
        pc.start();
        pc.settle();
        ASSERT_EQ(pc.state(), u"shop s7");
        const std::optional<Employee> owner = EmployeeLocalRecords(*pc.machine.local).getEmployee(u"s7"_s, u"u1"_s);
        ASSERT_TRUE(owner) << "the owner's record is made in the background";
        EXPECT_EQ(owner->role, u"Owner"_s);
        // This settles the machine, which carries queued writes to the cloud; the fixture's own
        // settle() before it brought the controller to its result.
        pc.machine.settle();
        const std::optional<QVariantMap> inCloud =
            norvale::waitFor(cloud.trusted().get(CloudPath::parse(u"shops/s7/employees/u1"_s))).data();
        ASSERT_TRUE(inCloud) << "and reaches the cloud through the queue";
        EXPECT_EQ(inCloud->value(u"role"_s).toString(), u"Owner");

        // The next start, offline, finds the shop through the local cross reference.
        pc.machine.setOnline(false);
        // A new controller on the same machine, so what the first one saved locally is the only
        // source left while offline.
        pc.start();
        pc.settle();
        EXPECT_EQ(pc.state(), u"shop s7");
        EXPECT_EQ(pc.controller->standing(), Standing::owner);
    }
}

TEST_F(ShopControllerTest, AnOwnShopOutOfReachArrivesWithTheCloud)
{
    seed(u"shops/u1"_s, shopDoc(u"u1"_s));
    ControllerPc pc(cloud, u"u1"_s);
    pc.machine.setOnline(false);
    pc.start();
    pc.settle();
    ASSERT_EQ(pc.state(), u"failed");
    pc.machine.setOnline(true);
    // Ten steps of one second, each followed by settle(), so that work waiting on the clock gets
    // its turn as well as deliveries already queued.
    pc.advance(std::chrono::seconds(10), std::chrono::seconds(1));
    EXPECT_EQ(pc.state(), u"shop u1") << "the own document is followed after a failed search";
    EXPECT_EQ(pc.controller->standing(), Standing::owner);
}

TEST_F(ShopControllerTest, EachReadIsBoundedOnTheClock)
{
    // The own-shop read gives up after 5 s, the owner query after 8 s; the employee lookup bounds
    // its own query by 10 s. With nothing answering, the load ends failed, never "no shop".
    seed(u"shops/s1"_s, shopDoc(u"s1"_s));
    // Running times on the clock: 4.75 s is one read; 5.25 s, the second has begun; 12.75 s, still
    // no group query; 13.25 s, the group query has begun; 22.75 s, still loading; 23.5 s, failed.
    // The bounds add up, 5 + 8 + 10 = 23 s, because each read starts when the one before it has
    // given up. Each check sits at most half a second from a bound, so a changed limit shows up at
    // its own step.
    ControllerPc pc(cloud, u"u1"_s);
    pc.slow.delay = std::chrono::hours(1);
    pc.start();
    pc.settle();
    pc.advance(std::chrono::milliseconds(4750));
    EXPECT_EQ(pc.slow.reads, 1) << "only the own shop is asked during its 5 s";
    pc.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(pc.slow.reads, 2) << "the owner query follows at 5 s";
    pc.advance(std::chrono::milliseconds(7500));
    EXPECT_EQ(pc.slow.groupQueries, 0) << "still within the owner query's 8 s";
    pc.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(pc.slow.groupQueries, 1) << "the employee lookup follows at 13 s";
    pc.advance(std::chrono::milliseconds(9500));
    EXPECT_EQ(pc.state(), u"loading");
    pc.advance(std::chrono::milliseconds(750));
    EXPECT_EQ(pc.state(), u"failed");
    // The late answers of the abandoned reads change nothing.
    pc.advance(std::chrono::hours(1), std::chrono::minutes(5));
    EXPECT_EQ(pc.state(), u"failed");
}

TEST_F(ShopControllerTest, AnActiveEmployeeWhoseShopArrivesLate)
{
    // The record is written without its shop, so the employee lookup succeeds and the shop read
    // finds no document.
    seed(u"shops/s1/employees/e1"_s, employeeDoc(u"e1"_s, u"s1"_s, u"Cashier"_s, true));
    ControllerPc pc(cloud, u"e1"_s);
    pc.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    pc.start();
    pc.settle();
    // The shop document does not exist yet: a definite none, and the document is followed.
    EXPECT_EQ(pc.state(), u"none");
    EXPECT_EQ(pc.controller->standing(), Standing::employee);
    seed(u"shops/s1"_s, shopDoc(u"s1"_s, u"وصل متأخراً"_s));
    pc.settle();
    ASSERT_EQ(pc.state(), u"shop s1");
    EXPECT_EQ(pc.controller->state().shop->name, u"وصل متأخراً");
}

TEST_F(ShopControllerTest, AnEmployeeShopThatCantBeReadInTimeFailsThenArrives)
{
    seed(u"shops/s1"_s, shopDoc(u"s1"_s));
    seed(u"shops/s1/employees/e1"_s, employeeDoc(u"e1"_s, u"s1"_s, u"Cashier"_s, true));
    ControllerPc pc(cloud, u"e1"_s);
    pc.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    // Everything answers at once but the employing shop's document.
    pc.slow.delay = std::chrono::hours(1);
    // With a path listed, the queries no longer wait and neither do other documents; the search
    // reaches the shop read without using up any time, so its 5 s count from the start.
    pc.slow.slowPaths = {u"shops/s1"_s};
    pc.start();
    pc.settle();
    pc.advance(std::chrono::milliseconds(4750));
    EXPECT_EQ(pc.state(), u"loading") << "within the 5 s";
    pc.advance(std::chrono::milliseconds(500));
    // Not known in time is not "no shop"; the document followed brings the shop.
    EXPECT_EQ(pc.seen, (QStringList{u"failed"_s, u"shop s1"_s}));
    EXPECT_EQ(pc.controller->standing(), Standing::employee);
}

TEST_F(ShopControllerTest, ADismissedEmployeeLosesTheShopLive)
{
    seed(u"shops/s1"_s, shopDoc(u"s1"_s));
    seed(u"shops/s1/employees/e1"_s, employeeDoc(u"e1"_s, u"s1"_s, u"Cashier"_s, true));
    ControllerPc pc(cloud, u"e1"_s);
    pc.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    pc.start();
    pc.settle();
    ASSERT_EQ(pc.state(), u"shop s1");

    seed(u"shops/s1"_s, shopDoc(u"s1"_s, u"اسم جديد"_s));
    pc.settle();
    EXPECT_EQ(pc.controller->state().shop->name, u"اسم جديد");

    // The same record with "isActive" turned off. The controller has to be following the record as
    // well as the shop to notice this without a reload.
    seed(u"shops/s1/employees/e1"_s, employeeDoc(u"e1"_s, u"s1"_s, u"Cashier"_s, false));
    pc.settle();
    EXPECT_EQ(pc.state(), u"none");
    EXPECT_EQ(pc.controller->standing(), Standing::none);
    // A shop change after that no longer reaches the account.
    seed(u"shops/s1"_s, shopDoc(u"s1"_s, u"بعد الفصل"_s));
    pc.settle();
    EXPECT_EQ(pc.state(), u"none");
    // Offline now, the machine's own copy of the record no longer opens the shop either.
    const std::optional<Employee> local = EmployeeLocalRecords(*pc.machine.local).getEmployee(u"s1"_s, u"e1"_s);
    EXPECT_TRUE(!local || !local->isActive);

    // Taken back on: the shop returns as it is now.
    seed(u"shops/s1/employees/e1"_s, employeeDoc(u"e1"_s, u"s1"_s, u"Manager"_s, true));
    pc.settle();
    ASSERT_EQ(pc.state(), u"shop s1");
    EXPECT_EQ(pc.controller->state().shop->name, u"بعد الفصل");
    EXPECT_EQ(pc.controller->employee()->role, u"Manager"_s);

    // The record removed altogether: no shop, and no local record left to answer offline.
    remove(u"shops/s1/employees/e1"_s);
    pc.settle();
    EXPECT_EQ(pc.state(), u"none");
    EXPECT_FALSE(EmployeeLocalRecords(*pc.machine.local).getEmployee(u"s1"_s, u"e1"_s));
}

// Not every difference in the followed document replaces the held shop. Each row edits one stored
// document and says whether a state change is signalled and what the held shop looks like
// afterwards.
TEST_F(ShopControllerTest, TheChangeFilter)
{
    struct Case {
        const char *name;
        std::function<void(QVariantMap &)> change;
        std::optional<bool> reaches;  // none: whether a state change is seen does not matter
        std::function<void(const Shop &)> check;
    };
    const QVariantMap features{{u"onlineStore"_s, true}, {u"loyalty"_s, false}};
    const Timestamp later = Timestamp::fromMillis(1'765'000'100'000);
    // A changed phone2 or tax rate alone is held back, and the held shop keeps its old value. With
    // a newer "updatedAt" the same tax rate gets through. A non-empty feature map replaces the
    // held one whole, dropping "loyalty", but an empty one leaves the held switches in place even
    // when the rest of the document is taken over.
    const QList<Case> cases{
        {"only phone2", [](QVariantMap &d) { d.insert(u"phone2"_s, u"07701234567"_s); }, false,
         [](const Shop &s) { EXPECT_FALSE(s.phone2); }},
        {"only the tax rate", [](QVariantMap &d) { d.insert(u"taxRate"_s, 5.0); }, false,
         [](const Shop &s) { EXPECT_EQ(s.taxRate, 0); }},
        {"the tax rate with a new update time", [later](QVariantMap &d) {
             d.insert(u"taxRate"_s, 5.0);
             d.insert(u"updatedAt"_s, QVariant::fromValue(later));
         }, true, [](const Shop &s) { EXPECT_EQ(s.taxRate, 5); }},
        {"the name", [](QVariantMap &d) { d.insert(u"name"_s, u"اسم آخر"_s); }, true,
         [](const Shop &s) { EXPECT_EQ(s.name, u"اسم آخر"); }},
        {"the business type", [](QVariantMap &d) { d.insert(u"businessType"_s, u"pharmacy"_s); }, true,
         [](const Shop &s) { EXPECT_EQ(s.businessType, BusinessType::pharmacy); }},
        {"the logo", [](QVariantMap &d) { d.insert(u"logoUrl"_s, u"https://x/logo.png"_s); }, true,
         [](const Shop &s) { EXPECT_EQ(s.logoUrl, u"https://x/logo.png"_s); }},
        {"the address", [](QVariantMap &d) { d.insert(u"address"_s, u"الكرادة"_s); }, true,
         [](const Shop &s) { EXPECT_EQ(s.address, u"الكرادة"_s); }},
        {"the currency", [](QVariantMap &d) { d.insert(u"primaryCurrency"_s, u"USD"_s); }, true,
         [](const Shop &s) { EXPECT_EQ(s.primaryCurrency, u"USD"); }},
        {"the negative-stock switch", [](QVariantMap &d) { d.insert(u"allowNegativeStock"_s, true); }, true,
         [](const Shop &s) { EXPECT_TRUE(s.allowNegativeStock); }},
        {"a feature switch", [](QVariantMap &d) { d.insert(u"shopFeatures"_s, QVariantMap{{u"onlineStore"_s, false}}); }, true,
         [](const Shop &s) { EXPECT_EQ(s.shopFeatures, (QMap<QString, bool>{{u"onlineStore"_s, false}})); }},
        {"empty remote features with a new name", [](QVariantMap &d) {
             d.insert(u"shopFeatures"_s, QVariantMap());
             d.insert(u"name"_s, u"بلا مفاتيح"_s);
         }, true, [](const Shop &s) {
             EXPECT_EQ(s.name, u"بلا مفاتيح");
             EXPECT_EQ(s.shopFeatures, (QMap<QString, bool>{{u"onlineStore"_s, true}, {u"loyalty"_s, false}}))
                 << "the held switches stay";
         }},
        // The repository uploads the kept switches with a new update time; what counts is that the
        // switches stay.
        {"empty remote features alone", [](QVariantMap &d) { d.insert(u"shopFeatures"_s, QVariantMap()); }, std::nullopt,
         [](const Shop &s) { EXPECT_EQ(s.shopFeatures.value(u"onlineStore"_s), true); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SharedCloud shared(clock);
        QVariantMap doc = shopDoc(u"u1"_s);
        doc.insert(u"shopFeatures"_s, features);
        norvale::waitFor(shared.trusted().set(CloudPath::parse(u"shops/u1"_s), doc));
        ControllerPc pc(shared, u"u1"_s);
        pc.start();
        pc.settle();
        ASSERT_EQ(pc.state(), u"shop u1");
        // Created after the first load has settled, so it counts only signals caused by the edit.
        QSignalSpy changed(pc.controller.get(), &ShopController::stateChanged);
        c.change(doc);
        norvale::waitFor(shared.trusted().set(CloudPath::parse(u"shops/u1"_s), doc));
        pc.settle();
        // Two more steps of 250 ms, so a change signalled with a short delay is still counted,
        // above all in the rows that expect no signal.
        pc.advance(std::chrono::milliseconds(500));
        // Asks whether an expectation is given, not whether it is true: a row with false still
        // enters and requires silence, and only nullopt skips the check.
        if (c.reaches) {
            EXPECT_EQ(!changed.isEmpty(), *c.reaches);
        }
        ASSERT_TRUE(pc.controller->state().shop);
        c.check(*pc.controller->state().shop);
    }
}

TEST_F(ShopControllerTest, CreateShop)
{
    struct Case {
        const char *name;
        QMap<QString, bool> features;
        QMap<QString, bool> expected;
    };
    // The three default switches apply only when the given map is empty. A map with entries is
    // taken as it is: loyalty and onlineStore alone, with none of the defaults merged in.
    const QList<Case> cases{
        {"no switches given", {}, {{u"onlineStore"_s, true}, {u"barcodePrinting"_s, true}, {u"discountManagement"_s, true}}},
        {"the wizard's switches", {{u"loyalty"_s, true}, {u"onlineStore"_s, false}},
         {{u"loyalty"_s, true}, {u"onlineStore"_s, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SharedCloud shared(clock);
        ControllerPc pc(shared, u"u1"_s);
        // Offline keeps the creation in the queue, where it can be inspected below, and shows that
        // creating a shop doesn't wait for the cloud.
        pc.machine.setOnline(false);
        pc.start();
        pc.settle();
        ASSERT_EQ(pc.state(), u"failed") << "offline with nothing known";
        pc.seen.clear();
        const bool created = norvale::waitFor(
            pc.controller->createShop(BusinessType::pharmacy, u"07701112222"_s, c.features, u"صيدلية الشفاء"_s, u"shifa"_s));
        EXPECT_TRUE(created);
        // The shop takes the account's id, and the caller gets its result once the new shop is
        // already the state. The earlier "failed" was cleared so that only the steps of
        // createShop() count.
        EXPECT_EQ(pc.seen, (QStringList{u"loading"_s, u"shop u1"_s}));
        const Shop &shop = *pc.controller->state().shop;
        EXPECT_EQ(shop.shopFeatures, c.expected);
        EXPECT_EQ(shop.ownerId, u"u1");
        EXPECT_EQ(shop.name, u"صيدلية الشفاء");
        EXPECT_EQ(shop.businessType, BusinessType::pharmacy);
        EXPECT_EQ(shop.phone1, u"07701112222"_s);
        EXPECT_EQ(shop.websiteSlug, u"shifa"_s);
        // Email, currency, payment methods and the stock switch aren't arguments of the call; they
        // come from the account and from defaults.
        EXPECT_EQ(shop.email, u"u1@example.com"_s);
        EXPECT_EQ(shop.primaryCurrency, u"IQD");
        EXPECT_EQ(shop.paymentMethods, QStringList{u"نقد"_s});
        EXPECT_FALSE(shop.allowNegativeStock);
        EXPECT_EQ(pc.preferences.getBool(u"user_has_shop_u1"_s), true);
        // Stored at once, and one creation queued with the owner's record.
        const std::optional<QVariantMap> local = pc.machine.local->getShop(u"u1"_s);
        ASSERT_TRUE(local);
        EXPECT_EQ(local->value(u"name"_s).toString(), u"صيدلية الشفاء");
        const QList<SyncTransaction> queued = pc.queued();
        // One transaction carries shop and owner record together, the latter nested under
        // "employee", so the queue never holds one without the other. The size is asserted first
        // because first() on an empty list is invalid.
        ASSERT_EQ(queued.size(), 1);
        EXPECT_EQ(queued.first().operation, SyncOperation::createShop);
        const QVariantMap owner = queued.first().data.value(u"employee"_s).toMap();
        EXPECT_EQ(owner.value(u"name"_s).toString(), ShopController::kDefaultOwnerName);
        EXPECT_EQ(owner.value(u"role"_s).toString(), u"Owner");
    }

    // Without an account there is no id to create the shop under: the call must return false,
    // leave the reason in the state and queue nothing.
    SharedCloud shared(clock);
    ControllerPc signedOut(shared, u"u1"_s);
    signedOut.signOut();
    signedOut.start();
    signedOut.settle();
    EXPECT_FALSE(norvale::waitFor(signedOut.controller->createShop(BusinessType::retail, std::nullopt, {}, u"x"_s, std::nullopt)));
    EXPECT_EQ(signedOut.controller->state().status, ShopController::Status::error);
    EXPECT_EQ(signedOut.controller->state().error, ShopController::kNotAllowed);
    EXPECT_TRUE(signedOut.queued().isEmpty());
}

TEST_F(ShopControllerTest, TheSwitchesChangeTheHeldShop)
{
    ControllerPc pc(cloud, u"u1"_s);
    pc.start();
    pc.settle();
    ASSERT_EQ(pc.state(), u"none");
    // Both switches need a held shop. updateShopFeatures() is judged by its effects instead of a
    // result, so the state and the queue are checked to be untouched.
    EXPECT_FALSE(norvale::waitFor(pc.controller->setAllowNegativeStock(true))) << "no shop: nothing to switch";
    norvale::waitFor(pc.controller->updateShopFeatures({{u"loyalty"_s, true}}));
    EXPECT_EQ(pc.state(), u"none");
    EXPECT_TRUE(pc.queued().isEmpty());

    seed(u"shops/u1"_s, shopDoc(u"u1"_s));
    // Repeats the search on the running controller, which had ended at "none" before the document
    // was written.
    pc.controller->reload();
    pc.settle();
    ASSERT_EQ(pc.state(), u"shop u1");
    EXPECT_TRUE(norvale::waitFor(pc.controller->setAllowNegativeStock(true)));
    EXPECT_TRUE(pc.controller->state().shop->allowNegativeStock);
    norvale::waitFor(pc.controller->updateShopFeatures({{u"loyalty"_s, true}}));
    EXPECT_EQ(pc.controller->state().shop->shopFeatures, (QMap<QString, bool>{{u"loyalty"_s, true}}));
    // The second switch must build on the shop left by the first; working from an older copy would
    // turn negative stock off again.
    EXPECT_TRUE(pc.controller->state().shop->allowNegativeStock);
    // Both reach the cloud through the queue.
    pc.machine.settle();
    pc.settle();
    const QVariantMap doc = *norvale::waitFor(cloud.trusted().get(CloudPath::parse(u"shops/u1"_s))).data();
    EXPECT_EQ(doc.value(u"allowNegativeStock"_s), QVariant(true));
    EXPECT_EQ(doc.value(u"shopFeatures"_s).toMap().value(u"loyalty"_s), QVariant(true));
}

// Two sides change different entries of one map while apart. Writing the whole map from the
// owner's machine would erase the administrator's entry, so the update has to name single entries
// by field path.
TEST_F(ShopControllerTest, AnAdministratorsEntryAndTheOwnersSwitchBothLand)
{
    seed(u"shops/u1"_s, {{u"name"_s, u"متجر النور"_s}, {u"ownerId"_s, u"u1"_s},
                         {u"shopFeatures"_s, QVariantMap{{u"loyalty"_s, false}}}});
    ControllerPc pc(cloud, u"u1"_s);
    pc.machine.sync->setSignedInShop(u"u1"_s);
    pc.start();
    pc.settle();
    ASSERT_EQ(pc.state(), u"shop u1");
    // The owner's machine is offline while the administrator switches one entry in the cloud.
    pc.machine.setOnline(false);
    norvale::waitFor(cloud.trusted().update(CloudPath::parse(u"shops/u1"_s), {{u"shopFeatures.gold"_s, true}}));
    // The owner switches another from the map this machine holds, which lacks the first.
    QMap<QString, bool> features = pc.controller->state().shop->shopFeatures;
    // Held is {loyalty: false}; passed on is {loyalty: false, installments: true}. Compared with
    // the held map only installments differs, so loyalty must not appear among the queued keys,
    // and gold, unknown here, isn't touched.
    features.insert(u"installments"_s, true);
    norvale::waitFor(pc.controller->updateShopFeatures(features));
    const QList<SyncTransaction> queued = pc.queued();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_TRUE(queued[0].fieldPaths);
    QStringList keys = queued[0].data.keys();
    // The update time may travel with the entry, so it is taken out before the keys are compared.
    keys.removeAll(u"updatedAt"_s);
    EXPECT_EQ(keys, QStringList{u"shopFeatures.installments"_s}) << "only the entry switched goes out";

    pc.machine.setOnline(true);
    pc.machine.settle();
    pc.settle();
    const QVariantMap doc = *norvale::waitFor(cloud.trusted().get(CloudPath::parse(u"shops/u1"_s))).data();
    EXPECT_EQ(doc.value(u"shopFeatures"_s).toMap(),
              (QVariantMap{{u"loyalty"_s, false}, {u"gold"_s, true}, {u"installments"_s, true}}));
    EXPECT_TRUE(pc.queued().isEmpty());
}

TEST_F(ShopControllerTest, AnotherAccountAndDispose)
{
    seed(u"shops/u1"_s, shopDoc(u"u1"_s));
    ControllerPc pc(cloud, u"u1"_s);
    pc.start();
    pc.settle();
    ASSERT_EQ(pc.state(), u"shop u1");

    // The running controller has to follow the change of account by itself; its account id is
    // checked before any event runs, the outcome of the new search only after settle().
    pc.signIn(u"u2"_s);
    EXPECT_EQ(pc.controller->accountId(), u"u2"_s);
    pc.settle();
    EXPECT_EQ(pc.state(), u"none");
    seed(u"shops/u1"_s, shopDoc(u"u1"_s, u"تغيير"_s));
    pc.settle();
    EXPECT_EQ(pc.state(), u"none") << "the first account's shop never reaches the second";

    pc.signOut();
    // Checked without settle(): signing out has to empty the state at once, leaving no moment in
    // which the previous account's shop is still shown.
    EXPECT_EQ(pc.state(), u"none");
    EXPECT_FALSE(pc.controller->accountId());

    pc.signIn(u"u1"_s);
    pc.settle();
    ASSERT_EQ(pc.state(), u"shop u1");
    // From here neither a shop edit nor another sign-in may have an effect. The history is cleared
    // after dispose(), so only later signals would be caught.
    pc.controller->dispose();
    pc.seen.clear();
    seed(u"shops/u1"_s, shopDoc(u"u1"_s, u"بعد الإغلاق"_s));
    pc.signIn(u"u3"_s);
    pc.settle();
    EXPECT_TRUE(pc.seen.isEmpty()) << "a disposed controller changes no state";
    // The last state stays readable after dispose(). It holds the name written while u2 was signed
    // in, which was picked up when u1 came back, and not the one written after disposal.
    EXPECT_EQ(pc.controller->state().shop->name, u"تغيير");
}

} // namespace
} // namespace norvale::test
