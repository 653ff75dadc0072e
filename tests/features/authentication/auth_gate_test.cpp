/*
 * Drives the gate widget that decides which page an account sees: sign-in, loading, shop
 * registration, shop error, administrator dashboard or main screen. A sign-in on the auth object
 * starts the administrator check; for other accounts the ownership check and the has-shop answer
 * then decide together. Most tests sign in, let events or fake time pass, and compare the gate's
 * view with counters of checks run and main screens built. The security service and the shop
 * lookup work on one storage and one database, so a shop seeded there, or an offline switch,
 * reaches both.
 */
#include "features/authentication/presentation/auth_gate.h"

#include "../../core/auth_gate/auth_gate_fixture.h"

#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/presentation/placeholder_screen.h"
#include "core/shell/shop_security_service.h"

#include "../shop_setup/screen_shots.h"
#include "shared/utils/error_mapper.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

using View = AuthGate::View;

// Bundles the gate with what it depends on. The gate is declared last and so destroyed first,
// before the has-shop answer and the security service that it or its check points to.
struct GateUnderTest : test::GateFixture {
    std::unique_ptr<ShopController> shopController = makeShopController();
    ShopController &shop = *shopController;
    std::unique_ptr<HasShop> hasShopAnswer = makeHasShop();
    HasShop &hasShop = *hasShopAnswer;
    ShopSecurityService security{storage, database};
    int checks = 0;
    int mainScreensBuilt = 0;
    bool shopsBoxEmptyAtMainScreen = false;
    // Left unset, the check goes straight to the security service. It is read when the check runs,
    // so a test sets it before signing in.
    std::optional<std::chrono::milliseconds> checkDelay;
    std::unique_ptr<AuthGate> gate;

    void makeGate()
    {
        // The check counts itself before its delay, so a check still asleep is already in the
        // count. It reaches the fixture through its capture, so the lambda has to outlive a
        // suspended call.
        OwnershipCheck check = [this](QString uid) -> QCoro::Task<bool> {
            ++checks;
            if (checkDelay)
                co_await clock.sleep(*checkDelay);
            // The real service does the work, so the wiping of a foreign shop from the storage
            // happens after the delay and before the answer.
            co_return co_await security.validateShopOwnership(uid);
        };
        AuthGatePages pages;
        pages.mainScreen = [this](QWidget *parent) -> QWidget * {
            ++mainScreensBuilt;
            // Sampled at the moment the page is built: a look after the test's last step could not
            // tell whether the wipe came before or after the main screen.
            shopsBoxEmptyAtMainScreen = storage.box(u"shops"_s)->isEmpty();
            auto *screen = new QLabel(u"main"_s, parent);
            screen->setObjectName(u"testMainScreen"_s);
            return screen;
        };
        // The main screen is the one page supplied here. For the others the gate uses its own,
        // which is how placeholderTitle can read a title.
        gate = std::make_unique<AuthGate>(services(std::move(check)), std::move(pages));
        gate->show();
    }

    // The last two services stay empty, and the check may be empty too: the test of the holding
    // registration page passes none and still gets past the loading view.
    AuthGate::Services services(OwnershipCheck check = {}) { return {&auth, &hasShop, std::move(check), {}, {}}; }

    QString placeholderTitle() const
    {
        // Another kind of page gives an empty title, so a wrong page fails the comparison instead
        // of crashing the test. The gate must have been made first.
        auto *placeholder = qobject_cast<PlaceholderScreen *>(gate->currentPage());
        return placeholder ? placeholder->title() : QString();
    }
};

} // namespace

TEST(AuthGateTest, SignedOutShowsTheSignInPage)
{
    GateUnderTest f;
    f.makeGate();
    EXPECT_EQ(f.gate->view(), View::signIn);
    EXPECT_EQ(f.placeholderTitle(), u"تسجيل الدخول");
    // With no account there is no uid to check.
    EXPECT_EQ(f.checks, 0);
}

TEST(AuthGateTest, AnOwnerWithAShopPassesTheOwnershipCheckThenReachesTheMainScreen)
{
    GateUnderTest f;
    // Another account's shop is still cached on this machine.
    f.seed(u"shops/s9"_s, test::shopData(u"s9"_s));
    // This local copy under another uid is what the ownership check has to remove; the cloud
    // document of s9 is seeded beside it.
    f.storage.saveShop(u"s9"_s, test::shopData(u"s9"_s));
    f.seed(u"shops/u1"_s, test::shopData(u"u1"_s));
    // The two seconds on the fake clock hold the gate in its loading view, as settle does not get
    // past them. The later advance of three seconds does.
    f.checkDelay = std::chrono::seconds(2);
    f.makeGate();
    f.auth.signIn(u"u1"_s);
    f.settle();
    EXPECT_EQ(f.gate->view(), View::loading) << "the loading view shows while the check runs";
    EXPECT_EQ(f.gate->currentPage()->objectName(), u"authGateLoading");
    EXPECT_EQ(f.hasShop.status(), HasShop::Status::hasShop) << "the shop answer is there, yet the check comes first";
    f.gate->resize(480, 800);
    saveScreenshot(*f.gate, u"auth_gate_loading"_s);
    EXPECT_EQ(f.mainScreensBuilt, 0);

    f.advance(std::chrono::seconds(3));
    EXPECT_EQ(f.checks, 1);
    ASSERT_EQ(f.gate->view(), View::mainScreen);
    EXPECT_EQ(f.gate->currentPage()->objectName(), u"testMainScreen");
    EXPECT_EQ(f.mainScreensBuilt, 1);
    // The flag starts as false, so the line also fails if the main screen was never built.
    EXPECT_TRUE(f.shopsBoxEmptyAtMainScreen) << "the other account's cached shop is wiped before the main screen";
}

TEST(AuthGateTest, TheCheckAnswerDoesNotBlockTheWay)
{
    GateUnderTest f;
    f.seed(u"shops/u1"_s, test::shopData(u"u1"_s));
    // A check that fails outright still lets the account through.
    AuthGatePages pages;
    pages.mainScreen = [&f](QWidget *parent) -> QWidget * {
        ++f.mainScreensBuilt;
        return new QLabel(parent);
    };
    // The co_return that cannot be reached makes this lambda a coroutine. The exception therefore
    // travels inside the task to whoever awaits it, and is not thrown by the call itself.
    OwnershipCheck failing = [](QString) -> QCoro::Task<bool> {
        throw std::runtime_error("check broke");
        co_return false;
    };
    AuthGate gate(f.services(failing), pages);
    f.auth.signIn(u"u1"_s);
    f.settle();
    EXPECT_EQ(gate.view(), View::mainScreen);
    EXPECT_EQ(f.mainScreensBuilt, 1);
}

TEST(AuthGateTest, AnAccountWithoutAShopIsOfferedTheRegistrationUntilItHasOne)
{
    GateUnderTest f;
    f.makeGate();
    f.auth.signIn(u"u1"_s);
    f.settle();
    // The ownership check also runs for an account that has no shop at all.
    EXPECT_EQ(f.checks, 1);
    ASSERT_EQ(f.gate->view(), View::shopRegistration);
    EXPECT_EQ(f.placeholderTitle(), u"إنشاء متجر جديد");
    EXPECT_EQ(f.mainScreensBuilt, 0);

    // The registration creates the shop through the controller and asks the has-shop answer again:
    // the account goes on to its main screen.
    ASSERT_TRUE(norvale::waitFor(f.shop.createShop(BusinessType::retail, std::nullopt, {}, u"متجر"_s, std::nullopt)));
    f.hasShop.reload();
    f.settle();
    EXPECT_EQ(f.gate->view(), View::mainScreen);
    EXPECT_EQ(f.mainScreensBuilt, 1);
}

// A registration page that holds the gate shows its own success page over the new shop; the gate
// goes on once the page lets go and the controller answers again.
TEST(AuthGateTest, AHoldingRegistrationPageStaysUntilItLetsGo)
{
    GateUnderTest f;
    // The pointer turns null when the page is destroyed, so the comparison with currentPage below
    // shows that the same live page is still in front.
    QPointer<QWidget> registration;
    AuthGatePages pages;
    pages.shopRegistration = [&registration](QWidget *parent) -> QWidget * {
        registration = new QLabel(u"wizard"_s, parent);
        // The mark is set as the page is built, so it is in place before a new has-shop answer can
        // arrive.
        registration->setProperty(AuthGate::kHoldsRegistration, true);
        return registration;
    };
    pages.mainScreen = [&f](QWidget *parent) -> QWidget * {
        ++f.mainScreensBuilt;
        return new QLabel(parent);
    };
    AuthGate gate(f.services(), pages);
    f.auth.signIn(u"u1"_s);
    f.settle();
    ASSERT_EQ(gate.view(), View::shopRegistration);

    ASSERT_TRUE(norvale::waitFor(f.shop.createShop(BusinessType::retail, std::nullopt, {}, u"متجر"_s, std::nullopt)));
    f.hasShop.reload();
    f.settle();
    // Without this the test would prove little: the gate could be staying just because the answer
    // had not come yet.
    ASSERT_EQ(f.hasShop.status(), HasShop::Status::hasShop);
    EXPECT_EQ(gate.view(), View::shopRegistration) << "the page's success page stays in front";
    EXPECT_EQ(gate.currentPage(), registration.data());
    EXPECT_EQ(f.mainScreensBuilt, 0);

    registration->setProperty(AuthGate::kHoldsRegistration, false);
    f.hasShop.reload();
    f.settle();
    EXPECT_EQ(gate.view(), View::mainScreen);
    EXPECT_EQ(f.mainScreensBuilt, 1);
}

TEST(AuthGateTest, AShopThatCannotBeReadLeadsToTheRetryScreenNotTheRegistration)
{
    GateUnderTest f;
    f.seed(u"shops/u1"_s, test::shopData(u"u1"_s));
    f.setOffline(true);  // and no local copy
    f.makeGate();
    f.auth.signIn(u"u1"_s);
    // Twenty seconds of fake time let the lookup use up its waits and give up. The result must be
    // a failure, which is not the same as "no shop": the document exists and merely can't be
    // reached.
    f.advance(std::chrono::seconds(20));
    EXPECT_EQ(f.hasShop.status(), HasShop::Status::failed);
    EXPECT_EQ(f.gate->view(), View::shopError) << "registering here could write over the existing shop";
    EXPECT_EQ(f.mainScreensBuilt, 0);
}

TEST(AuthGateTest, SignOutReturnsToSignInAndDestroysTheMainScreen)
{
    GateUnderTest f;
    f.seed(u"shops/u1"_s, test::shopData(u"u1"_s));
    f.seed(u"shops/u2"_s, test::shopData(u"u2"_s));
    f.makeGate();
    f.auth.signIn(u"u1"_s);
    f.settle();
    ASSERT_EQ(f.gate->view(), View::mainScreen);
    // Lets the test see the page's destruction without touching a dangling pointer.
    QPointer<QWidget> first = f.gate->currentPage();

    f.auth.signOutNow();
    // Checked without settling: the view changes within the sign-out itself. The page may be
    // deleted later, which is why hidden or gone are both accepted until the events have run.
    EXPECT_EQ(f.gate->view(), View::signIn);
    ASSERT_TRUE(!first || first->isHidden()) << "out of sight at once";
    f.settle();
    EXPECT_TRUE(first.isNull()) << "the previous account's main screen is destroyed";

    f.auth.signIn(u"u2"_s);
    f.settle();
    ASSERT_EQ(f.gate->view(), View::mainScreen);
    EXPECT_EQ(f.mainScreensBuilt, 2) << "the next account gets a main screen of its own";
    EXPECT_EQ(f.checks, 2) << "the check runs at every sign-in";
}

TEST(AuthGateTest, ASignOutWhileTheCheckRunsWins)
{
    GateUnderTest f;
    f.seed(u"shops/u1"_s, test::shopData(u"u1"_s));
    f.checkDelay = std::chrono::seconds(2);
    f.makeGate();
    f.auth.signIn(u"u1"_s);
    // The check is now inside its two second sleep. Its answer comes after the sign-out and must
    // not open a main screen for an account that has left.
    f.settle();
    f.auth.signOutNow();
    f.advance(std::chrono::seconds(3));
    EXPECT_EQ(f.gate->view(), View::signIn);
    EXPECT_EQ(f.mainScreensBuilt, 0);
}

TEST(AuthGateTest, TheSameAccountAgainChangesNothing)
{
    GateUnderTest f;
    f.seed(u"shops/u1"_s, test::shopData(u"u1"_s));
    f.makeGate();
    f.auth.signIn(u"u1"_s);
    f.settle();
    QPointer<QWidget> screen = f.gate->currentPage();
    f.auth.signIn(u"u1"_s);  // a user change event for the same account
    f.settle();
    // Comparing the pointers shows that the page was kept and not rebuilt, and the count of checks
    // that the decision was not started again.
    EXPECT_EQ(f.gate->currentPage(), screen.data());
    EXPECT_FALSE(screen.isNull());
    EXPECT_EQ(f.checks, 1);
}

TEST(AuthGateTest, AGateTakenOffItsNavigatorDecidesNothingMore)
{
    GateUnderTest f;
    f.seed(u"shops/u1"_s, test::shopData(u"u1"_s));
    // Declared after the fixture, so the stack and the gates it owns are destroyed before the
    // services they point to.
    QStackedWidget navigator;
    AuthGatePages pages;
    pages.mainScreen = [&f](QWidget *parent) -> QWidget * {
        ++f.mainScreensBuilt;
        return new QLabel(parent);
    };
    auto *previous = new AuthGate(f.services(), pages, &navigator);
    navigator.addWidget(previous);
    navigator.show();
    QPointer<QWidget> previousPage = previous->currentPage();

    // The sign-in moves the router to another location: a new gate takes the stack, and the old
    // one waits there for its deferred deletion.
    f.auth.signIn(u"u1"_s);
    auto *next = new AuthGate(f.services(), pages, &navigator);
    // Qt's removeWidget takes the page out of the stack but neither deletes it nor changes its
    // parent. The old gate therefore lives on with the signed-in account and could still build a
    // main screen.
    navigator.removeWidget(previous);
    navigator.addWidget(next);
    navigator.setCurrentWidget(next);
    f.settle();
    EXPECT_EQ(next->view(), View::mainScreen);
    EXPECT_EQ(f.mainScreensBuilt, 1) << "only the gate on the stack builds a main screen";
    EXPECT_NE(previous->view(), View::mainScreen);
    EXPECT_TRUE(previousPage.isNull());

    // A page pushed above a gate and taken off again leaves the gate working.
    auto *pushed = new QLabel(&navigator);
    navigator.addWidget(pushed);
    navigator.setCurrentWidget(pushed);
    // Removing some other page must not look to the gate like its own removal; the sign-out that
    // follows shows that it still reacts.
    navigator.removeWidget(pushed);
    delete pushed;
    f.auth.signOutNow();
    EXPECT_EQ(next->view(), View::signIn);
    // Deleting a child takes it off its parent's list, so the stack does not delete it again.
    delete previous;
}

TEST(AuthGateTest, AdministratorsByTheirTokenClaim)
{
    struct Case {
        const char *name;
        QVariantMap claims;
        bool tokenFails;
        View view;
    };
    // Only the boolean true makes an administrator: the text "true" leads to the main screen. In
    // the last row the claim is there but the token can't be read, and that counts as no
    // administrator.
    const QList<Case> cases{
        {"claim admin true", {{u"admin"_s, true}}, false, View::adminDashboard},
        {"claim admin false", {{u"admin"_s, false}}, false, View::mainScreen},
        {"claim admin as text", {{u"admin"_s, u"true"_s}}, false, View::mainScreen},
        {"no claims", {}, false, View::mainScreen},
        {"the token can't be read", {{u"admin"_s, true}}, true, View::mainScreen},
    };
    for (const Case &c : cases) {
        GateUnderTest f;
        f.seed(u"shops/u1"_s, test::shopData(u"u1"_s));
        f.makeGate();
        // Set before the sign-in, because the sign-in is what makes the gate read the token.
        f.auth.setTokenFails(c.tokenFails);
        f.auth.signIn(u"u1"_s, c.claims);
        f.settle();
        EXPECT_EQ(f.gate->view(), c.view) << c.name;
        if (c.view == View::adminDashboard) {
            EXPECT_EQ(f.placeholderTitle(), u"لوحة الإدارة") << c.name;
            EXPECT_EQ(f.checks, 0) << c.name << ": administrators have no shop to check";
        }
    }
}

TEST(AuthGateTest, AnEmbeddedAdministratorReachesTheDashboard)
{
    // The directory is declared before the cloud that works in it, so it is removed after the
    // cloud has closed.
    test::TempDir dir;
    EmbeddedCloud cloud(EmbeddedCloud::Options{dir.path()});
    auto client = cloud.createClient();
    const QString password = u"Adm1n-pass-word"_s;
    norvale::waitFor(cloud.createAdministrator(u"admin@norvale.local"_s, password));
    test::GateFixture machine;
    int checks = 0;
    // The has-shop service is null here: the way to the dashboard does without it. The check
    // merely counts, and a count of zero shows it was not asked.
    AuthGate gate(AuthGate::Services{&client->auth(), nullptr, [&checks](QString) -> QCoro::Task<bool> {
                                         ++checks;
                                         co_return true;
                                     }, {}, {}},
                  {});
    EXPECT_EQ(gate.view(), View::signIn);
    norvale::waitFor(client->auth().signInWithEmailAndPassword(u"admin@norvale.local"_s, password));
    ASSERT_TRUE(test::processEventsUntil([&gate] { return gate.view() != View::loading; }));
    EXPECT_EQ(gate.view(), View::adminDashboard);
    EXPECT_EQ(checks, 0);
}

namespace {

// The retry of the shop screen runs the ownership check and the has-shop answer again; the
// administrator check of the same account keeps its answer.
TEST(AuthGateTest, TheShopRetryRunsTheOwnershipCheckAndTheShopAnswerButNotTheAdministratorCheck)
{
    GateUnderTest f;
    f.seed(u"shops/u1"_s, test::shopData(u"u1"_s));
    f.setOffline(true);  // and nothing local: the has-shop answer fails
    int adminChecks = 0;
    AuthGate::Services services = f.services([&f](QString uid) -> QCoro::Task<bool> {
        ++f.checks;
        co_return co_await f.security.validateShopOwnership(uid);
    });
    // Keeps one administrator check per uid. Asking again for u1 returns the same object, with the
    // answer it already holds, so adminChecks stays at 1. The map and the counter are captured by
    // reference and are declared before the gate, so they outlive it.
    std::map<QString, std::shared_ptr<SuperAdminCheck>> family;
    services.superAdminCheck = [&](const QString &uid) {
        auto &member = family[uid];
        if (!member)
            member = std::make_shared<SuperAdminCheck>([&adminChecks]() -> QCoro::Task<bool> {
                ++adminChecks;
                co_return false;
            });
        return member;
    };
    AuthGate gate(std::move(services), {});
    gate.resize(480, 800);
    gate.show();
    f.auth.signIn(u"u1"_s);
    f.advance(std::chrono::seconds(20));
    ASSERT_EQ(gate.view(), View::shopError);
    EXPECT_EQ(gate.findChild<QLabel *>(u"authGateErrorTitle"_s)->text(), u"تعذّر التحقق من بيانات المتجر"_s);
    EXPECT_EQ(gate.findChild<QLabel *>(u"authGateErrorMessage"_s)->text(),
              ErrorMapper::getFriendlyMessage(AppError(f.hasShop.error())))
        << "the mapped message, never the raw failure";
    saveScreenshot(gate, u"auth_gate_shop_error"_s);
    // The starting values for the retry: one ownership check and one administrator check. The
    // click must take the first to 2 and leave the second alone.
    ASSERT_EQ(f.checks, 1);
    ASSERT_EQ(adminChecks, 1);

    // The cloud has to be back before the click, as the retry reads the shop again.
    f.setOffline(false);
    QTest::mouseClick(gate.findChild<QPushButton *>(u"authGateRetry"_s), Qt::LeftButton);
    f.advance(std::chrono::seconds(20));
    EXPECT_EQ(gate.view(), View::mainScreen);
    EXPECT_EQ(f.checks, 2) << "the ownership check runs again";
    EXPECT_EQ(adminChecks, 1) << "the administrator's answer for the same account stays valid";
}

// An administrator goes to the dashboard even with a shop under the same id: neither the
// ownership check nor the has-shop answer decides anything.
TEST(AuthGateTest, AnAdministratorWithAShopOfTheSameIdStillSeesTheDashboard)
{
    GateUnderTest f;
    f.seed(u"shops/u1"_s, test::shopData(u"u1"_s));
    f.makeGate();
    f.auth.signIn(u"u1"_s, QVariantMap{{u"admin"_s, true}});
    f.advance(std::chrono::seconds(20));
    // Makes sure that the has-shop answer really came, so the dashboard is the gate's choice and
    // not the result of a missing answer.
    ASSERT_EQ(f.hasShop.status(), HasShop::Status::hasShop) << "the shop is there";
    EXPECT_EQ(f.gate->view(), View::adminDashboard);
    EXPECT_EQ(f.gate->currentPage()->objectName(), u"SuperAdminDashboard"_s);
    EXPECT_EQ(f.checks, 0);
    EXPECT_EQ(f.mainScreensBuilt, 0);
    // A second answer reaches a gate that has already decided; it must not pull the administrator
    // over to the shop's main screen.
    f.hasShop.reload();
    f.advance(std::chrono::seconds(5));
    EXPECT_EQ(f.gate->view(), View::adminDashboard) << "a new shop answer changes nothing";
}

} // namespace
