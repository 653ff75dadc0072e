// The registration's legal links open the legal pages of the router above it, and the acceptance
// its check box gives is the only one a new owner is asked for.

#include "features/authentication/presentation/registration_screen.h"

#include "core/gates/legal_acceptance_gate.h"
#include "core/presentation/app_routes.h"
#include "core/routing/route_paths.h"
#include "core/routing/router.h"
#include "core/routing/router_error_page.h"
#include "core/shell/legal_acceptance_service.h"
#include "features/settings/presentation/legal_pages_screen.h"
#include "sign_in_screen_fixture.h"
#include "support/fake_url_opener.h"

#include <QCheckBox>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Builds a window much as the application does and walks through the registration in it. The
// window holds the acceptance gate, the gate holds a navigator, and on that lie a label in the
// sign-in page's place and the registration screen. The router pushes onto the same navigator, so
// a legal link lands on top of the form. The screen's callbacks and the gate share one
// LegalAcceptanceService, where the sign-up announces and records its acceptance. The tests cover
// the way back from the legal pages, a sign-up that works and one that fails.
class RegistrationScreenLegalPagesTest : public SignInScreenTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the client and the controller used below come from it.
        SignInScreenTest::SetUp();
        acceptance = std::make_unique<LegalAcceptanceService>(client->database(), client->auth());
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(480, 900);
        appNavigator = new Navigator;
        // The application as the root view builds it: the acceptance gate around the pages.
        gate = new LegalAcceptanceGate(appNavigator, *acceptance, client->auth(), [](bool) {}, u"help@shop.iq"_s);
        // Each report is logged in order, so a test can also catch a cover that came and went
        // again.
        gate->setCoverListener([this](bool covered) { covers.append(covered); });
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the window the gate's parent, so the window deletes it; the pointer
        // kept here owns nothing.
        layout->addWidget(gate);

        AppPages pages;
        // The flag says which of the two legal pages the route asked for. The last service value
        // is the base to which the page adds its own path when its button opens the browser.
        pages.legalPages = [this](bool privacy, QWidget *parent) -> QWidget * {
            return new LegalPagesScreen(privacy ? LegalPage::privacy : LegalPage::terms,
                                        {&opener, &clock, u"help@shop.iq"_s, u"https://norvale.app"_s}, parent);
        };
        router = std::make_unique<Router>(
            buildAppRoutes(pages, {}, [](const QString &title, QWidget *p) { return new RouterErrorPage(title, {}, p); }),
            [this] { return client->auth().currentUser().has_value(); }, appNavigator);
        // This page is depth 1; the registration pushed below makes 2 and a legal page 3, which
        // the first test counts on.
        appNavigator->setRoot(new QLabel(u"تسجيل الدخول"_s, appNavigator));
        RegistrationScreen::Services services{controller.get(), {}, {}, {}};
        services.recordAcceptance = [this] { return acceptance->recordAcceptance(); };
        // True tells the service that an acceptance is on its way with the sign-up, false takes
        // that back. Without the notice the gate could question a new account before its
        // acceptance is recorded.
        services.acceptanceComing = [this](bool coming) {
            if (coming)
                acceptance->expectSignUpAcceptance();
            else
                acceptance->dropSignUpAcceptance();
        };
        services.pushRoute = [this](const QString &path) { router->push(path); };
        screen = new RegistrationScreen(std::move(services), appNavigator);
        appNavigator->push(screen);
        window->show();
        // Makes the window the active one, so that its widgets can take the keyboard focus.
        QApplication::setActiveWindow(window.get());
        settle();
    }
    void TearDown() override
    {
        // The window goes first, as the screen in it holds callbacks into the router. Events still
        // queued are then delivered before the base takes down its own part.
        window.reset();
        router.reset();
        drainEvents();
        SignInScreenTest::TearDown();
    }
    QLineEdit *field(const QString &name) { return child<QLineEdit>(screen, name); }

    FakeUrlOpener opener;
    std::unique_ptr<LegalAcceptanceService> acceptance;
    std::unique_ptr<QWidget> window;
    // A plain pointer into the window's widgets, as are gate and screen: none of them may be used
    // once TearDown has reset the window.
    Navigator *appNavigator = nullptr;
    LegalAcceptanceGate *gate = nullptr;
    std::unique_ptr<Router> router;
    RegistrationScreen *screen = nullptr;
    QList<bool> covers;
};

// Two links times four ways back make eight visits over one and the same form, so a field lost on
// the way shows in the round that lost it.
TEST_F(RegistrationScreenLegalPagesTest, EachLinkOpensItsPageAndBackKeepsWhatWasTyped)
{
    const struct {
        const char *link;
        LegalPage page;
    } links[] = {{"registrationPrivacyLink", LegalPage::privacy}, {"registrationTermsLink", LegalPage::terms}};
    // The window is laid out right to left, so back points to the right: Alt+Right does what
    // Alt+Left does in a left-to-right window. The input goes to the page on top, which is the
    // legal page at that moment.
    const struct {
        const char *name;
        std::function<void(Navigator *)> goBack;
    } ways[] = {
        {"Escape", [](Navigator *n) { QTest::keyClick(n->topPage(), Qt::Key_Escape); }},
        {"Alt+Right", [](Navigator *n) { QTest::keyClick(n->topPage(), Qt::Key_Right, Qt::AltModifier); }},
        {"the mouse's back button", [](Navigator *n) { QTest::mouseClick(n->topPage(), Qt::BackButton); }},
        {"the page's back arrow",
         [](Navigator *n) {
             // An assertion in here ends this lambda alone. The check after goBack, that the
             // registration is on top again, is what stops the test.
             auto *page = qobject_cast<LegalPagesScreen *>(n->topPage());
             ASSERT_NE(page, nullptr);
             ASSERT_TRUE(page->backButton()->isVisible());
             QTest::mouseClick(page->backButton(), Qt::LeftButton);
         }},
    };
    typeInto(field(u"registrationEmail"_s), u"new@shop.iq"_s);
    typeInto(field(u"registrationPassword"_s), u"secret-1"_s);
    typeInto(field(u"registrationConfirm"_s), u"secret-1"_s);
    child<QCheckBox>(screen, u"registrationTerms"_s)->click();
    for (const auto &link : links) {
        for (const auto &way : ways) {
            SCOPED_TRACE(std::string(link.link) + " back by " + way.name);
            click(child(screen, QString::fromUtf8(link.link)));
            settle();
            ASSERT_EQ(appNavigator->depth(), 3) << "the page opens above the registration";
            auto *legal = qobject_cast<LegalPagesScreen *>(appNavigator->topPage());
            ASSERT_NE(legal, nullptr) << "the legal pages, not a placeholder";
            EXPECT_TRUE(legal->isVisible());
            EXPECT_EQ(legal->currentPage(), link.page);
            way.goBack(appNavigator);
            settle();
            ASSERT_EQ(appNavigator->topPage(), screen);
            EXPECT_EQ(field(u"registrationEmail"_s)->text(), u"new@shop.iq"_s);
            EXPECT_EQ(field(u"registrationPassword"_s)->text(), u"secret-1"_s);
            EXPECT_EQ(field(u"registrationConfirm"_s)->text(), u"secret-1"_s);
            EXPECT_TRUE(child<QCheckBox>(screen, u"registrationTerms"_s)->isChecked());
        }
    }
    // The page's button hands the full text's address to the browser.
    click(child(screen, u"registrationTermsLink"_s));
    settle();
    click(child(appNavigator->topPage(), u"legalTermsOpenWeb"_s));
    // The whole list is compared, so this also shows that the eight visits before opened nothing
    // in the browser.
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl(u"https://norvale.app/legal/terms"_s)}));
}

TEST_F(RegistrationScreenLegalPagesTest, TheTermsTickedAtTheSignUpAreTheOnlyAcceptance)
{
    typeInto(field(u"registrationEmail"_s), u"new@shop.iq"_s);
    typeInto(field(u"registrationPassword"_s), u"secret-1"_s);
    typeInto(field(u"registrationConfirm"_s), u"secret-1"_s);
    child<QCheckBox>(screen, u"registrationTerms"_s)->click();
    // Drops what the gate reported while the window was built, so the check below is about the
    // sign-up alone.
    covers.clear();
    click(child(screen, u"registrationSignUp"_s));
    ASSERT_TRUE(pump([&] { return flowsStarted == 1 && idle() && client->auth().currentUser().has_value(); }));
    const QString uid = client->auth().currentUser()->uid;
    // Reads the new account's user document through the trusted database, past the client. A
    // missing document counts as not recorded, and both fields have to hold 1.
    const auto recorded = [&] {
        const std::optional<QVariantMap> doc =
            await(cloud->trustedDatabase().get(CloudPath::fromSegments({u"users"_s, uid}))).data();
        return doc && doc->value(LegalAcceptanceService::kTosField) == 1 && doc->value(LegalAcceptanceService::kPrivacyField) == 1;
    };
    // The record may arrive after the sign-up has ended, so it is polled for. The gate has to be
    // done loading as well, or it could be asked before it has decided.
    ASSERT_TRUE(pump([&] { return recorded() && !gate->isLoading(); }));
    settle();
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::application);
    EXPECT_FALSE(gate->needsAcceptance());
    // The end state alone would miss an acceptance screen that showed for a moment; the log does
    // not.
    EXPECT_FALSE(covers.contains(true)) << "the acceptance screen never stood in front of the new owner";
    EXPECT_EQ(appNavigator->topPage(), screen);
}

// The address already has an account, so the sign-up fails although the terms are ticked.
TEST_F(RegistrationScreenLegalPagesTest, AFailedSignUpLeavesNoAcceptanceAwaited)
{
    createAccount(u"taken@shop.iq"_s, u"Taken-pass1"_s);
    typeInto(field(u"registrationEmail"_s), u"taken@shop.iq"_s);
    typeInto(field(u"registrationPassword"_s), u"another1"_s);
    typeInto(field(u"registrationConfirm"_s), u"another1"_s);
    child<QCheckBox>(screen, u"registrationTerms"_s)->click();
    click(child(screen, u"registrationSignUp"_s));
    ASSERT_TRUE(pump([&] { return flowsStarted == 1 && idle(); }));
    EXPECT_EQ(controller->state().status, AuthController::Status::failed);
    // expectSignUpAcceptance names no account, so an expectation left standing could hold for
    // whoever signs in next. That is why a made-up id is asked about here.
    EXPECT_FALSE(acceptance->isRecording(u"any-account"_s)) << "the next account is asked as usual";
    EXPECT_FALSE(gate->isLoading());
}

} // namespace
} // namespace norvale::test
