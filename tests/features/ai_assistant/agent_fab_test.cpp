// The floating assistant button under QTest: its place and the stored ratios, dragging and
// docking, the open bus, the side panel or full page, the offline face, and Ctrl+/ through the
// root view.

#include "features/ai_assistant/presentation/agent_fab.h"

#include "chat_harness.h"
#include "core/config/preferences_store.h"
#include "core/network/connectivity_monitor.h"
#include "core/presentation/main_screen.h"
#include "core/presentation/navigation_notifier.h"
#include "core/presentation/norvale_app.h"
#include "core/routing/navigator.h"
#include "core/routing/router.h"
#include "core/widgets/connectivity_online_state.h"
#include "features/ai_assistant/application/ai_chat_open_bus.h"
#include "shared/theme/app_icon.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/side_panel.h"
#include "support/fake_cloud_auth.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// Opens when the test says so.
struct LoadGate {
    // The gate is shared with the hook, so a test can release it while a load is still waiting on
    // it.
    std::shared_ptr<ReplyGate> gate = std::make_shared<ReplyGate>();
    // A load that starts after the release finds the gate open and finishes without suspending.
    std::function<QCoro::Task<void>()> hook()
    {
        return [g = gate]() -> QCoro::Task<void> {
            if (!g->open) {
                ReplyGateAwaiter awaiter{g};
                co_await awaiter;
            }
        };
    }
};

// Places one button over a page area inside a navigator, with stored preferences, a fake
// connection and a clock moved by hand. A test sizes the window and adjusts the services first,
// then calls make(), which also starts counting the opened chats.
class AgentFabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        preferencesPath = harness.folder.filePath(u"preferences.ini"_s);
        preferences = std::make_unique<PreferencesStore>(preferencesPath);
        // This wraps the fake monitor, so switching the monitor offline in a test reaches the
        // button through the same state object it reads.
        online = std::make_unique<ConnectivityOnlineState>(&monitor);
        window.setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        column->addWidget(navigator);
        // The area is the navigator's root page. The button floats over it, and a chat opened as a
        // full page is pushed on top of it.
        area = new QWidget;
        navigator->setRoot(area);
        resize(1000, 700);
    }
    // Showing the window and draining events lets the layout give the area its size, from which
    // the button's place is worked out. With no margins the area is as wide as the window.
    void resize(int width, int height)
    {
        window.resize(width, height);
        window.show();
        drainEvents();
    }
    // Each call returns a fresh set without a chat library loader, so a test can change single
    // fields before it hands the set to make().
    AgentFab::Services services()
    {
        AgentFab::Services s;
        s.preferences = preferences.get();
        s.online = online.get();
        s.bus = &bus;
        s.clock = &harness.clock;
        s.chat.views.controller = harness.controller.get();
        s.chat.views.products = harness.products;
        s.chat.preferences = preferences.get();
        return s;
    }
    AgentFab *make(AgentFab::Services s)
    {
        fab = new AgentFab(std::move(s), area);
        // The spy is attached before the events are drained, so a chat opened by work queued
        // during construction would be counted too.
        spy = std::make_unique<QSignalSpy>(fab, &AgentFab::chatOpened);
        drainEvents();
        return fab;
    }
    AgentFab *make() { return make(services()); }
    int opened() const { return int(spy->count()); }

    ChatHarness harness;
    QString preferencesPath;
    std::unique_ptr<PreferencesStore> preferences;
    FakeConnectivityMonitor monitor;
    std::unique_ptr<ConnectivityOnlineState> online;
    AiChatOpenBus bus;
    // The window is declared after everything the button points to, so it is destroyed first and
    // takes the button along while the bus, connection state and preferences still exist.
    QWidget window;
    Navigator *navigator = nullptr;
    QWidget *area = nullptr;
    AgentFab *fab = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(AgentFabTest, TheStoredRatiosPlaceTheButtonOnlyWhenBothAreThere)
{
    struct Case {
        const char *name;
        std::optional<double> x, y;
        double expectX, expectY;
    };
    // One stored ratio without the other is ignored and both defaults apply. A stored pair outside
    // 0 to 1 is clamped, so 1.7 and -0.2 become 1.0 and 0.0.
    const Case cases[] = {
        {"none stored", {}, {}, 1.0, 0.92},
        {"only x", 0.0, {}, 1.0, 0.92},
        {"only y", {}, 0.3, 1.0, 0.92},
        {"both", 0.0, 0.25, 0.0, 0.25},
        {"out of range", 1.7, -0.2, 1.0, 0.0},
    };
    for (const Case &c : cases) {
        // The store is shared by the passes, so a ratio left by the case before would make a
        // half-stored pair look complete.
        preferences->remove(QStringList{AgentFab::kXKey, AgentFab::kYKey});
        if (c.x)
            preferences->setDouble(AgentFab::kXKey, *c.x);
        if (c.y)
            preferences->setDouble(AgentFab::kYKey, *c.y);
        // The ratios are read during construction, so each case needs a button of its own. It
        // leaves the area again at the end of the pass.
        AgentFab button(services(), area);
        EXPECT_EQ(button.xRatio(), c.expectX) << c.name;
        EXPECT_EQ(button.yRatio(), c.expectY) << c.name;
    }
    // The default: 12 pixels from the right edge, at 92 % of the free height.
    preferences->remove(QStringList{AgentFab::kXKey, AgentFab::kYKey});
    make();
    const QRect face = fab->faceGeometry();
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1.
    EXPECT_EQ(area->width() - face.right() - 1, 12);
    // The free height is the area less 80 pixels: the 56 of the face and a 12 pixel margin on both
    // sides. At a height of 700 this gives 12 + 620 * 0.92 = 582.4, rounded to 582.
    EXPECT_EQ(face.top(), int(std::lround(12 + (area->height() - 80) * 0.92)));
    EXPECT_EQ(face.size(), QSize(56, 56));
}

TEST_F(AgentFabTest, TheGeometryOfTheArea)
{
    struct Case {
        QSize area;
        double x, y;
        QPoint at;
    };
    // An area of 800 by 600 leaves 720 by 520 to move in, so the ratio 1.0 lands at 12 + 720 = 732
    // and 12 + 520 = 532. Where less than 80 pixels are there, the free span counts as zero and
    // the button stays at 12.
    const Case cases[] = {
        {{800, 600}, 0.0, 0.0, {12, 12}},
        {{800, 600}, 1.0, 1.0, {732, 532}},
        {{800, 600}, 0.5, 0.5, {372, 272}},
        {{79, 600}, 1.0, 0.0, {12, 12}},
        {{60, 60}, 1.0, 1.0, {12, 12}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AgentFab::placement(c.area, c.x, c.y), c.at) << c.area.width() << "x" << c.x;
}

TEST_F(AgentFabTest, AReleaseDocksToTheNearerEdgeAndStoresThePlace)
{
    make();
    const double spanX = area->width() - 80;
    const double spanY = area->height() - 80;
    struct Case {
        double ratio;
        double docked;
    };
    // The two ratios sit on both sides of the dividing line: 0.49 goes left, while exactly 0.5
    // already goes right.
    for (const Case c : {Case{0.49, 0.0}, Case{0.5, 1.0}}) {
        const double left = 12 + spanX * fab->xRatio();
        const double top = 12 + spanY * fab->yRatio();
        fab->panStart();
        // The distance is measured from the current place, so the button lands on the wanted ratio
        // wherever the last pass left it. With a span of 920, going from the right edge to 0.49 is
        // 462.8 - 932 = -469.2 pixels.
        fab->panUpdate(12 + spanX * c.ratio - left, -100);
        EXPECT_NEAR(fab->xRatio(), c.ratio, 1e-9);
        EXPECT_EQ(preferences->getDouble(AgentFab::kXKey), std::nullopt) << "nothing stored during the drag";
        // The height is noted before the release, because docking may change the horizontal ratio
        // but has to leave this one as it was.
        const double released = fab->yRatio();
        EXPECT_NEAR(released, (top - 100 - 12) / spanY, 1e-9);
        fab->panEnd();
        // The ratio jumps to the edge at once, while the drawn face is still on its way there.
        EXPECT_EQ(fab->xRatio(), c.docked);
        EXPECT_EQ(preferences->getDouble(AgentFab::kXKey), c.docked);
        EXPECT_EQ(preferences->getDouble(AgentFab::kYKey), released);
        // It glides there in 280 ms.
        harness.clock.advance(300ms);
        EXPECT_EQ(fab->faceGeometry().topLeft(), AgentFab::placement(area->size(), c.docked, released));
        // The keys are cleared so that the next pass can again check that nothing is stored during
        // a drag.
        preferences->remove(QStringList{AgentFab::kXKey, AgentFab::kYKey});
    }
    // Dragged past the edges, the button stays 12 pixels inside.
    fab->panStart();
    fab->panUpdate(-5000, 5000);
    EXPECT_EQ(fab->xRatio(), 0.0);
    EXPECT_EQ(fab->yRatio(), 1.0);
    fab->panEnd();

    // The same with the mouse: a press, a move past a few pixels, a release.
    const QPoint centre = fab->rect().center();
    QTest::mousePress(fab, Qt::LeftButton, {}, centre);
    // The button sits at the left edge here. Moving 600 of the 920 free pixels gives about 0.65,
    // past the half, so the release docks it on the right.
    QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(600, -200)),
                     fab->mapToGlobal(QPointF(centre + QPoint(600, -200))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fab, &move);
    EXPECT_TRUE(fab->isDragging());
    QTest::mouseRelease(fab, Qt::LeftButton, {}, centre + QPoint(600, -200));
    EXPECT_EQ(fab->xRatio(), 1.0);
    // A tap opens the chat through the event loop, so a count read without draining could miss
    // one.
    drainEvents();
    EXPECT_EQ(opened(), 0) << "a drag is no tap";
}

TEST_F(AgentFabTest, AnAreaUnderEightyPixelsWideKeepsTheButtonAtTheLeft)
{
    // The free span would be 70 - 80 = -10 pixels, so a drag has no width by which to divide its
    // distance.
    resize(70, 500);
    make();
    EXPECT_EQ(fab->faceGeometry().left(), 12);
    fab->panStart();
    fab->panUpdate(40, 0);
    // The default ratio was 1.0; the first drag in such a narrow area settles it at 0.0 instead.
    EXPECT_EQ(fab->xRatio(), 0.0);
    fab->panEnd();
    EXPECT_EQ(fab->xRatio(), 0.0);
}

TEST_F(AgentFabTest, ATapOpensTheSidePanelFromSevenHundredTwentyPixelsAndAPageBelow)
{
    resize(720, 700);
    make();
    QTest::mouseClick(fab, Qt::LeftButton, {}, fab->rect().center());
    ASSERT_TRUE(processEventsUntil([&] { return opened() == 1; }));
    // The signal's first argument tells a side panel from a page, and the second carries the
    // widget that was opened.
    EXPECT_TRUE(spy->at(0).at(0).toBool());
    auto *panel = qobject_cast<SidePanel *>(spy->at(0).at(1).value<QWidget *>());
    ASSERT_NE(panel, nullptr);
    // The panel slides in on the harness clock, so its geometry is final once this time has
    // passed.
    harness.clock.advance(300ms);
    EXPECT_EQ(panel->panel()->width(), 420);
    EXPECT_EQ(panel->panel()->geometry().right(), window.width() - 1);
    EXPECT_EQ(panel->accessibleName(), u"المساعد الذكي"_s);
    auto *chat = panel->findChild<AgentChatScreen *>();
    ASSERT_NE(chat, nullptr);
    // The chat has to measure the panel, not the window, which is 720 wide here.
    EXPECT_EQ(chat->mediaWidth(), 420) << "laid out as on a narrow window";
    panel->closePanel();
    drainEvents();
    // The button has to be ready again, since a tap made while it is opening is ignored.
    EXPECT_FALSE(fab->isOpening());

    resize(719, 700);
    QTest::mouseClick(fab, Qt::LeftButton, {}, fab->rect().center());
    ASSERT_TRUE(processEventsUntil([&] { return opened() == 2; }));
    EXPECT_FALSE(spy->at(1).at(0).toBool());
    // The area is the first page and the chat the second.
    EXPECT_EQ(navigator->depth(), 2);
    auto *page = navigator->topPage()->findChild<AgentChatScreen *>();
    ASSERT_NE(page, nullptr);
    // It rises from the bottom edge in 350 ms.
    EXPECT_GT(page->y(), 0);
    harness.clock.advance(360ms);
    EXPECT_EQ(page->geometry(), navigator->topPage()->rect());
}

TEST_F(AgentFabTest, ATapDuringADragOrWhileOpeningDoesNothing)
{
    LoadGate load;
    AgentFab::Services s = services();
    // The held load keeps the button in its opening state for as long as the test needs.
    s.loadChatLibrary = load.hook();
    make(std::move(s));
    fab->panStart();
    fab->tap();
    drainEvents();
    EXPECT_FALSE(fab->isOpening());
    fab->panEnd();

    fab->tap();
    drainEvents();
    ASSERT_TRUE(fab->isOpening());
    // These taps are dropped, not queued: after the release exactly one chat opens.
    fab->tap();
    fab->tap();
    // The hook waits for the gate and ignores the value released, so an empty reply is enough.
    load.gate->release({});
    ASSERT_TRUE(processEventsUntil([&] { return !fab->isOpening(); }));
    drainEvents();
    EXPECT_EQ(opened(), 1);
}

TEST_F(AgentFabTest, AFailedLoadSaysSoAndTheNextTapLoadsAgain)
{
    int loads = 0;
    bool fail = true;
    AgentFab::Services s = services();
    s.loadChatLibrary = [&]() -> QCoro::Task<void> {
        // The attempt is counted before it can throw, so failed loads are included.
        ++loads;
        if (fail)
            throw std::runtime_error("no module");
        co_return;
    };
    make(std::move(s));
    fab->tap();
    // The button is also not opening before the load has begun, so the count is needed to tell the
    // end from the start.
    ASSERT_TRUE(processEventsUntil([&] { return !fab->isOpening() && loads == 1; }));
    EXPECT_EQ(AppToast::of(fab)->message(), AgentFab::kLoadFailed);
    EXPECT_EQ(opened(), 0);
    fail = false;
    fab->tap();
    ASSERT_TRUE(processEventsUntil([&] { return opened() == 1; }));
    fab->tap();
    ASSERT_TRUE(processEventsUntil([&] { return opened() == 2; }));
    // One load failed and one succeeded; the third tap reused the successful one.
    EXPECT_EQ(loads, 2) << "loaded once it succeeded";
}

TEST_F(AgentFabTest, TheBusOpensTheChatOncePerNewRequestAndNeverForAnOldOne)
{
    // These requests come before the button exists, so it has to take over the counter's value
    // without acting on it.
    bus.fire();
    bus.fire();
    make();
    EXPECT_EQ(fab->lastBusCounter(), 2) << "a request from before the button was made is not its";
    // Calling the handler with an unchanged counter shows that it compares the counter and does
    // not react to the mere call.
    fab->_handleChatOpenBus();
    drainEvents();
    EXPECT_EQ(opened(), 0);

    bus.fire();
    ASSERT_TRUE(processEventsUntil([&] { return opened() == 1; }));
    fab->_handleChatOpenBus();
    drainEvents();
    EXPECT_EQ(opened(), 1);

    // During a drag the request is recorded and dropped.
    fab->panStart();
    bus.fire();
    drainEvents();
    // The counter moves on although nothing opens. If it stayed at 3, a later call of the handler
    // would take the dropped request for a new one.
    EXPECT_EQ(fab->lastBusCounter(), 4);
    fab->panEnd();
    drainEvents();
    EXPECT_EQ(opened(), 1);
}

TEST_F(AgentFabTest, OfflineTheFaceIsGreyWithTheWifiBadgeAndNoPulseAndATapStillOpens)
{
    make();
    // The online face is kept as the reference for the grey one and for the button without a
    // connectivity answer.
    const QImage colour = fab->faceImage();
    EXPECT_TRUE(fab->pulseRunning());
    EXPECT_EQ(fab->toolTip(), u"المساعد الذكي"_s);
    EXPECT_EQ(fab->accessibleLabel(), u"المساعد الذكي. اضغط للمحادثة، اسحب لتحريك الزر."_s);
    EXPECT_FALSE(fab->wifiBadgeShown());

    monitor.setOnline(false);
    drainEvents();
    const QImage grey = fab->faceImage();
    ASSERT_EQ(grey.size(), QSize(56, 56));
    for (int y = 0; y < 56; ++y) {
        for (int x = 0; x < 56; ++x) {
            const QRgb c = colour.pixel(x, y);
            const QRgb g = grey.pixel(x, y);
            // These are the Rec. 709 weights. A difference of 1 is allowed for rounding to whole
            // channel values, while the three channels have to agree exactly and the transparency
            // has to stay unchanged.
            const double luma = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
            ASSERT_LE(std::abs(qRed(g) - luma), 1.0) << x << "," << y;
            ASSERT_EQ(qRed(g), qGreen(g));
            ASSERT_EQ(qGreen(g), qBlue(g));
            ASSERT_EQ(qAlpha(g), qAlpha(c));
        }
    }
    EXPECT_TRUE(fab->wifiBadgeShown());
    EXPECT_FALSE(fab->pulseRunning());
    // A pulse stopped halfway would leave the button enlarged, so the scale has to return to 1.
    EXPECT_EQ(fab->outerScale(), 1.0);
    EXPECT_EQ(fab->toolTip(), u"المساعد الذكي (غير متصل)"_s);
    EXPECT_EQ(fab->accessibleLabel(), u"المساعد الذكي — غير متاح حالياً، يحتاج اتصال بالإنترنت."_s);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(fab);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), fab->accessibleLabel());
    // Assistive tools are told the button is disabled, yet the click below still opens the chat.
    EXPECT_TRUE(accessible->state().disabled);
    // The badge and the face are not announced as items of their own.
    EXPECT_EQ(accessible->childCount(), 0);
    QTest::mouseClick(fab, Qt::LeftButton, {}, fab->rect().center());
    ASSERT_TRUE(processEventsUntil([&] { return opened() == 1; }));

    // No connectivity answer at all counts as online.
    ConnectivityOnlineState unknown(nullptr);
    AgentFab::Services s = services();
    s.online = &unknown;
    AgentFab noAnswer(s, area);
    EXPECT_TRUE(noAnswer.isOnline());
    EXPECT_EQ(noAnswer.faceImage(), colour);
}

TEST_F(AgentFabTest, ThePlaceSurvivesARestart)
{
    make();
    fab->panStart();
    // From the right edge this is 220 of 920 free pixels, about 0.24, so the release docks the
    // button on the left.
    fab->panUpdate(-700, -150);
    const double y = fab->yRatio();
    fab->panEnd();
    // The button goes before the store it points to, and the store before a second one opens the
    // same file. What is read afterwards therefore comes from the disk.
    delete fab;
    preferences.reset();
    PreferencesStore reopened(preferencesPath);
    AgentFab::Services s = services();
    s.preferences = &reopened;
    AgentFab again(s, area);
    EXPECT_EQ(again.xRatio(), 0.0);
    EXPECT_EQ(again.yRatio(), y);
}

TEST_F(AgentFabTest, CtrlSlashThroughTheRootViewOpensTheChatForEachPressAndANewMainScreenIgnoresOldOnes)
{
    FakeAuth auth;
    auth.signIn(u"owner1"_s);
    ManualShopSource shop;
    shop.setShopState(ShopState::of({u"s1"_s, u"owner1"_s, {}}));
    ManualEmployeeSource employee;
    employee.setEmployeeState(EmployeeState::noRecord());
    ManualAccountSource account;
    account.setAccountId(u"owner1"_s);
    NavigationNotifier navigation;
    int screens = 0;
    // The pointer turns null by itself when the main screen and its button are destroyed, so the
    // test cannot touch an old button.
    QPointer<AgentFab> current;
    NorvaleAppDeps deps;
    deps.access = {&shop, &employee, &account};
    // The shortcut ends in the same bus that the button listens to, so the root view needs no
    // knowledge of the button.
    deps.openAssistant = [this] { bus.fire(); };
    deps.pages.authGate = [&](QWidget *p) -> QWidget * {
        ++screens;
        MainScreenDeps main;
        main.navigation = &navigation;
        main.shop = &shop;
        main.assistantButton = [&](QWidget *body) -> QWidget * {
            current = new AgentFab(services(), body);
            // Each new main screen replaces the spy along with the button, so the count starts
            // again from zero.
            spy = std::make_unique<QSignalSpy>(current.data(), &AgentFab::chatOpened);
            return current;
        };
        return new MainScreen(std::move(main), p);
    };
    NorvaleApp app(auth, deps);
    // At 600 pixels wide the chat opens as a page, which is why pop() can close it after each
    // press.
    app.resize(600, 700);
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    // Keyboard shortcuts are matched in the active window, so the app has to be shown and
    // activated before keys are sent.
    app.activateWindow();
    drainEvents();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->parentWidget()->objectName(), u"mainScreenBody"_s) << "over the body, under the app bar";
    for (int press = 1; press <= 2; ++press) {
        // The key goes to whichever page is on top, and the root view has to catch it from there.
        QTest::keyClick(app.navigator()->topPage(), Qt::Key_Slash, Qt::ControlModifier);
        ASSERT_TRUE(processEventsUntil([&] { return spy->count() == press; })) << press;
        app.navigator()->pop();
        drainEvents();
    }
    // The Meta key works in place of Ctrl, for the third opening.
    QTest::keyClick(app.navigator()->topPage(), Qt::Key_Slash, Qt::MetaModifier);
    ASSERT_TRUE(processEventsUntil([&] { return spy->count() == 3; }));
    app.navigator()->pop();

    // After a sign-out and a sign-in a new main screen is made: the old request opens nothing.
    bus.fire();
    auth.signOut();
    drainEvents();
    auth.signIn(u"owner1"_s);
    app.router()->go(u"/"_s);
    drainEvents();
    // At least two, since the page may be built more often than once per sign-in.
    ASSERT_GE(screens, 2);
    ASSERT_NE(current, nullptr);
    drainEvents();
    // This spy belongs to the new button, so a zero shows that it took the request made before the
    // sign-out as already seen.
    EXPECT_EQ(spy->count(), 0);
    // One more press shows that the new button is listening and did not merely stay silent.
    QTest::keyClick(app.navigator()->topPage(), Qt::Key_Slash, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] { return spy->count() == 1; }));
}

} // namespace
} // namespace norvale::test
