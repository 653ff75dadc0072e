// The sign-in screens end to end on one machine assembled as the application assembles it: the
// root view with its router, the real gate over the container's has-shop answer, the sign-in,
// registration and employee screens, and the shop registration wizard.

#include "../employees/shop_machine.h"

#include "core/cloud/services/services_fixture.h"
#include "core/presentation/norvale_app.h"
#include "core/routing/navigator.h"
#include "core/shell/shop_security_service.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/application/auth_state_changes.h"
#include "features/authentication/presentation/auth_gate.h"
#include "features/authentication/presentation/login_screen.h"
#include "features/authentication/presentation/registration_screen.h"
#include "features/employees/application/current_employee.h"
#include "features/employees/application/employee_providers.h"
#include "features/employees/presentation/employee_login_screen.h"
#include "features/shop_setup/application/has_shop.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/presentation/shop_registration_wizard.h"
#include "shared/features/access_rules.h"
#include "shared/services/callable_function_helper.h"
#include "shared/services/callable_function_helper_provider.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"
#include "../shop_setup/screen_shots.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// What a main screen was built for, read at the moment it was built.
struct BuiltMainScreen {
    // Empty when nobody was signed in at that moment.
    QString signedIn;
    // The account the shop controller held its state for, which can differ from signedIn while an
    // account change is still being worked through.
    std::optional<QString> shopAccount;
    // Unset when the controller held no shop; the closing check of the first test passes over such
    // entries.
    std::optional<QString> shopId;
};

class EmployeeLoginScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        container = machine.container.get();
        // Placed before the reads below, so that services they build can find a helper that calls
        // the embedded cloud's functions and measures time on the fake clock.
        container->overrideWithValue(callableFunctionHelperProvider,
                                     std::make_shared<CallableFunctionHelper>(CallableFunctionHelper::Setup{
                                         &machine.client->auth(), &network, &clock, cloud.functionsBaseUrl()}));
        // The shared pointers are kept as members because the application and its screens receive
        // only raw pointers to these objects.
        controller = container->read(authControllerProvider);
        shop = container->read(shopControllerProvider);
        hasShop = container->read(hasShopProvider);
        employee = container->read(currentEmployeeProvider);
        account = container->read(authStateChangesProvider);
        security = std::make_unique<ShopSecurityService>(*machine.local, machine.client->database());

        NorvaleAppDeps deps;
        deps.access = {shop.get(), employee.get(), account.get()};
        deps.pages.authGate = [this](QWidget *parent) -> QWidget * {
            AuthGatePages pages;
            pages.signIn = [this](QWidget *p) -> QWidget * { return loginScreen(p); };
            pages.shopRegistration = [this](QWidget *p) -> QWidget * {
                return new ShopRegistrationWizard({shop.get(), hasShop.get(), u"norvale.app"_s, nullptr}, p);
            };
            // Reads the three values while the gate is building the page. Reading them later could
            // miss a screen built over the previous account's shop, since the state may have
            // caught up by then.
            pages.mainScreen = [this](QWidget *p) -> QWidget * {
                const std::optional<CloudUser> user = machine.client->auth().currentUser();
                const ShopState state = shop->shopState();
                built.append({user ? user->uid : QString(), shop->accountId(),
                              state.shop ? std::optional<QString>(state.shop->id) : std::nullopt});
                auto *screen = new QLabel(u"main"_s, p);
                // mainScreensInWindow finds the page by this name, so the two must stay the same.
                screen->setObjectName(u"testMainScreen"_s);
                return screen;
            };
            // The ownership check runs through the fixture's security service, which therefore has
            // to outlive the gate.
            AuthGate::Services services{&machine.client->auth(), hasShop.get(),
                                        [this](QString uid) { return security->validateShopOwnership(uid); }, {}, {}};
            services.useContainer(*container);
            return new AuthGate(std::move(services), std::move(pages), parent);
        };
        app = std::make_unique<NorvaleApp>(machine.client->auth(), std::move(deps));
        app->resize(480, 900);
        app->show();
        // The gate needs the event loop to reach its answer. A failure here is fatal in the
        // set-up, so GoogleTest skips the test body.
        ASSERT_TRUE(pump([&] { return current<LoginScreen>() != nullptr; }));
    }
    void TearDown() override
    {
        // The window goes first because its pages hold raw pointers to the controllers and
        // services of this fixture; what is still queued then runs while those members exist.
        app.reset();
        drainEvents();
    }

    QWidget *loginScreen(QWidget *parent)
    {
        LoginScreen::Services services{controller.get(), container->read(sharedPreferencesProvider).get(),
                                       machine.connectivity.get(), &clock, {}, {}};
        // The registration screen gets only the controller here; its other services stay empty, so
        // this fixture neither counts acceptances nor collects routes.
        services.registration = [this](QWidget *p) -> QWidget * {
            return new RegistrationScreen({controller.get(), {}, {}, {}}, p);
        };
        services.employeeLogin = [this](QWidget *p) -> QWidget * {
            return new EmployeeLoginScreen({container->read(employeeAuthServiceProvider).get(), controller.get()}, p);
        };
        return new LoginScreen(std::move(services), parent);
    }

    // The page on top of the navigator, or inside the gate on top, of type T.
    template<typename T>
    T *current() const
    {
        // The sign-in page, the wizard and the main screen live inside the gate, while the
        // registration and employee screens are pushed over it. Looking in both places lets a test
        // ask for any of them alike. The result is null when another page is showing, so it can be
        // polled from pump.
        QWidget *top = app->navigator()->topPage();
        if (!top)
            return nullptr;
        if (auto *page = qobject_cast<T *>(top))
            return page;
        if (auto *gate = qobject_cast<AuthGate *>(top))
            return qobject_cast<T *>(gate->currentPage());
        return nullptr;
    }
    // Looks at the root page, not the top one, so it finds the gate even when another page covers
    // it; null if the root is no gate.
    AuthGate *gate() const { return qobject_cast<AuthGate *>(app->navigator()->rootPage()); }
    // Searches the whole widget tree, so a main screen that is hidden or covered is counted too.
    int mainScreensInWindow() const { return app->findChildren<QLabel *>(u"testMainScreen"_s).size(); }

    // Gives up after 60 seconds of real time, while each round moves the fake clock on by 50 ms,
    // so timers on that clock can expire long before. The condition is tested before any event is
    // handled: one that already holds returns at once.
    bool pump(const std::function<bool()> &done)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done()) {
            if (elapsed.elapsed() > 60000)
                return false;
            clock.advance(std::chrono::milliseconds(50));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            drainEvents();
            // Objects passed to deleteLater are not reliably removed by processEvents outside a
            // running event loop. Sending these events explicitly lets closed pages really
            // disappear, which the counts of main screens rely on.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return true;
    }
    // Returns void because the fatal assertions need it. Such a failure leaves only this helper;
    // the calling test goes on.
    static void type(QWidget *root, const QString &name, const QString &text)
    {
        auto *edit = root->findChild<QLineEdit *>(name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        // Clearing first lets the same field be filled again for the next case.
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    static void click(QWidget *root, const QString &name)
    {
        auto *button = root->findChild<QAbstractButton *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    bool signedOut()
    {
        // The sign-out is a coroutine that needs the event loop, so it is started here and its
        // effect awaited below. Waiting for the sign-in page alone would not prove that the old
        // main screen has been deleted.
        startDetached(controller->signOut(), u"test sign-out"_s);
        return pump([&] { return current<LoginScreen>() != nullptr && mainScreensInWindow() == 0; });
    }
    std::optional<EmployeeRole> role() const
    {
        // The role is worked out from three sources, so it is meaningful only once the employee
        // record, the account and the shop have all arrived.
        return resolveEmployeeRole(employee->employeeState(), account->accountId(), shop->shopState());
    }

    // Members are built in this order and destroyed in reverse: the folder has to exist before the
    // cloud that stores its data there, and the clock and cloud before the machine that uses them.
    TempDir folder;
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine machine{cloud, clock};
    QNetworkAccessManager network;
    // Owned by the machine; the fixture only borrows it.
    ProviderContainer *container = nullptr;
    std::shared_ptr<AuthController> controller;
    std::shared_ptr<ShopController> shop;
    std::shared_ptr<HasShop> hasShop;
    std::shared_ptr<CurrentEmployee> employee;
    std::shared_ptr<AuthStateChanges> account;
    std::unique_ptr<ShopSecurityService> security;
    std::unique_ptr<NorvaleApp> app;
    QList<BuiltMainScreen> built;
};

TEST_F(EmployeeLoginScreenTest, ANewOwnerRegistersCreatesAShopThenAnEmployeeLandsOnIt)
{
    // 1. A new owner registers and is taken to the shop registration.
    click(current<LoginScreen>(), u"loginRegister"_s);
    ASSERT_TRUE(pump([&] { return current<RegistrationScreen>() != nullptr; }));
    RegistrationScreen *registration = current<RegistrationScreen>();
    type(registration, u"registrationEmail"_s, u"owner@shop.iq"_s);
    type(registration, u"registrationPassword"_s, u"Owner-pass1"_s);
    type(registration, u"registrationConfirm"_s, u"Owner-pass1"_s);
    registration->findChild<QCheckBox *>(u"registrationTerms"_s)->click();
    click(registration, u"registrationSignUp"_s);
    // current() looks at the top page and inside the gate, so this holds only once the
    // registration screen no longer covers the gate.
    ASSERT_TRUE(pump([&] { return current<ShopRegistrationWizard>() != nullptr; }));
    // Kept because the shop's id is the owner's uid: the cloud path, the cashier's account and the
    // later checks all use it.
    const QString ownerUid = machine.client->auth().currentUser()->uid;
    EXPECT_TRUE(built.isEmpty()) << "no main screen before the shop exists";

    // The wizard's creation: the shop through the controller, then the has-shop answer again.
    Running<bool> created(shop->createShop(BusinessType::retail, std::nullopt, {}, u"متجر النور"_s, std::nullopt));
    ASSERT_TRUE(pump([&] { return created.finished(); }));
    ASSERT_TRUE(created.result());
    // The gate goes by the has-shop answer, so that answer is asked for again after the creation.
    hasShop->reload();
    ASSERT_TRUE(pump([&] { return gate() && gate()->view() == AuthGate::View::mainScreen; }));
    ASSERT_EQ(built.size(), 1);
    EXPECT_EQ(built[0].signedIn, ownerUid);

    // The shop in the cloud as the sync engine's replay of its creation leaves it; then the owner
    // makes a cashier's account and signs out: the main screen is gone.
    const QVariantMap shopDocument{{u"id"_s, ownerUid}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"متجر النور"_s},
                                   {u"businessType"_s, u"retail"_s}};
    const CloudPath shopPath = CloudPath::fromSegments(QStringList{u"shops"_s, ownerUid});
    // The path and data are passed as parameters by value, so they live in the coroutine's own
    // frame. Captures would belong to the temporary lambda, which is gone once this statement
    // ends, while the coroutine may still be suspended. The cloud is a fixture member and outlives
    // both.
    Running<bool> replayed([](EmbeddedCloud &c, CloudPath path, QVariantMap data) -> QCoro::Task<bool> {
        co_await c.trustedDatabase().set(path, data);
        co_return true;
    }(cloud, shopPath, shopDocument));
    ASSERT_TRUE(pump([&] { return replayed.finished(); }));
    EmployeeAuthService &accounts = machine.accounts();
    // This local hides the fixture's member of the same name for the rest of the test; role()
    // still reads the member.
    Running<EmployeeAccountCreationResult> account(
        accounts.createEmployeeAccount(u"ali@shop.iq"_s, u"علي"_s, u"Cashier-1"_s, u"Cashier"_s, ownerUid));
    // Waited for on the event loop alone: the function's time-out runs on the fake clock.
    const EmployeeAccountCreationResult made = account.result();
    ASSERT_TRUE(made.success) << made.error.value_or(QString()).toStdString();
    ASSERT_TRUE(signedOut());
    EXPECT_EQ(mainScreensInWindow(), 0) << "nobody sees the owner's screen after the sign-out";

    // 2. The cashier signs in on the employee screen and lands on the same shop.
    click(current<LoginScreen>(), u"loginEmployee"_s);
    ASSERT_TRUE(pump([&] { return current<EmployeeLoginScreen>() != nullptr; }));
    EmployeeLoginScreen *employeeScreen = current<EmployeeLoginScreen>();
    type(employeeScreen, u"employeeEmail"_s, u"ali@shop.iq"_s);
    type(employeeScreen, u"employeePassword"_s, u"Cashier-1"_s);
    click(employeeScreen, u"employeeSignIn"_s);
    // The main screen can appear before the rest has loaded. The shop, the end of the sign-in flow
    // and the employee record are awaited as well, because the checks below read all of them and
    // would otherwise depend on timing.
    ASSERT_TRUE(pump([&] {
        return gate() && gate()->view() == AuthGate::View::mainScreen && shop->shopState().shop
               && controller->state().status == AuthController::Status::idle
               && employee->employeeState().status == LoadStatus::loaded;
    }));
    const QString cashierUid = machine.client->auth().currentUser()->uid;
    EXPECT_NE(cashierUid, ownerUid);
    // The cashier has a uid of their own, so a shop id equal to the owner's uid shows that the
    // employee joined the existing shop.
    EXPECT_EQ(shop->shopState().shop->id, ownerUid) << "the owner's shop";
    EXPECT_EQ(shop->standing(), ShopController::Standing::employee);
    EXPECT_EQ(role(), EmployeeRole::cashier) << "with a cashier's rights";
    EXPECT_EQ(mainScreensInWindow(), 1) << "one main screen, the gate's; the employee screen pushed none";
    EXPECT_EQ(app->navigator()->depth(), 1);

    // 3. No main screen was ever built over the previous account's shop.
    ASSERT_EQ(built.size(), 2);
    EXPECT_EQ(built[1].signedIn, cashierUid);
    // A screen built without a shop is acceptable; one with a shop must hold it for the signed-in
    // account. Had the cashier's screen been built while the controller still held the owner's
    // state, shopAccount would be the owner's uid and signedIn the cashier's, and this would fail.
    for (const BuiltMainScreen &screen : built) {
        if (screen.shopId) {
            EXPECT_EQ(screen.shopAccount, std::optional<QString>(screen.signedIn)) << "a shop held for another account";
        }
    }
    ASSERT_TRUE(signedOut());
    EXPECT_EQ(mainScreensInWindow(), 0);
}

TEST_F(EmployeeLoginScreenTest, TheFieldsAreCheckedAndTheResetDialogNeedsAnAddress)
{
    click(current<LoginScreen>(), u"loginEmployee"_s);
    ASSERT_TRUE(pump([&] { return current<EmployeeLoginScreen>() != nullptr; }));
    EmployeeLoginScreen *screen = current<EmployeeLoginScreen>();
    saveScreenshot(*app, u"employee_login_screen"_s);
    // A missing or hidden label reads as an empty text, which is how the cases below say that no
    // message is expected.
    const auto shown = [screen](const QString &name) {
        auto *label = screen->findChild<QLabel *>(name);
        return label && label->isVisible() ? label->text() : QString();
    };
    struct Case {
        const char *name;
        QString email, password, emailError, passwordError;
    };
    // An address of spaces is treated as missing, not as malformed. In the second row the single
    // character "x" brings no password message, so this form sets no minimum length, unlike the
    // registration.
    const QList<Case> cases{
        {"spaces only", u"   "_s, {}, u"اكتب البريد الإلكتروني"_s, u"اكتب كلمة المرور"_s},
        {"no @", u"ali.shop.iq"_s, u"x"_s, u"البريد الإلكتروني غير صحيح"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        type(screen, u"employeeEmail"_s, c.email);
        type(screen, u"employeePassword"_s, c.password);
        click(screen, u"employeeSignIn"_s);
        pump([] { return true; });
        EXPECT_EQ(shown(u"employeeEmailError"_s), c.emailError);
        EXPECT_EQ(shown(u"employeePasswordError"_s), c.passwordError);
        EXPECT_FALSE(screen->isSigningIn());
    }
    // A password of spaces passes here and is sent empty: the account service's refusal shows,
    // and the values stay for another try.
    type(screen, u"employeeEmail"_s, u"nobody@shop.iq"_s);
    type(screen, u"employeePassword"_s, u"   "_s);
    click(screen, u"employeeSignIn"_s);
    // Both parts are needed: the form is not signing in before the request starts either, and the
    // toast is what shows that the refusal has arrived.
    ASSERT_TRUE(pump([&] { return !screen->isSigningIn() && AppToast::of(app.get())->isShowing(); }));
    EXPECT_EQ(AppToast::of(app.get())->kind(), ToastKind::error);
    EXPECT_EQ(current<EmployeeLoginScreen>(), screen);
    EXPECT_EQ(screen->findChild<QLineEdit *>(u"employeeEmail"_s)->text(), u"nobody@shop.iq"_s);
    // The refused attempt must not leave a session behind.
    EXPECT_FALSE(machine.client->auth().currentUser().has_value());

    // Removes the refusal's toast, so that the message checked further down belongs to the reset
    // dialog.
    AppToast::of(app.get())->dismiss();
    // Guarded, because closing the dialog may also delete it.
    QPointer<QWidget> dialog = screen->_showForgotPasswordDialog();
    pump([] { return true; });
    EXPECT_TRUE(dialog->findChild<QLineEdit *>(u"employeeResetEmail"_s)->text().isEmpty())
        << "it does not take the sign-in form's address";
    saveScreenshot(*dialog, u"employee_reset_dialog"_s);
    type(dialog, u"employeeResetEmail"_s, u"ali.shop.iq"_s);
    click(dialog, u"employeeResetSend"_s);
    pump([] { return true; });
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible()) << "an address without @ keeps the dialog open";
    EXPECT_EQ(AppToast::of(app.get())->message(), EmployeeLoginScreen::kInvalidEmail);
    type(dialog, u"employeeResetEmail"_s, u"ali@shop.iq"_s);
    click(dialog, u"employeeResetSend"_s);
    // Checked straight after the click with no pumping in between, so the click's own handler must
    // have closed the dialog; it did not wait for the reset request to finish.
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible()) << "closed before the answer";
}

} // namespace
} // namespace norvale::test
