/*
 * Runs the main screen together with what lives and dies with it: the session log entry, the
 * presence writes, the image preload, the update check and the broadcast notices. The fixture
 * signs in the owner of a seeded shop and lends its own objects to a MainScreenEnvironment, from
 * which createMainScreen() builds a screen. The tests then move the fake clock and read the
 * results from stored documents, recorded calls or the widgets. Since the environment holds plain
 * pointers, the fixture has to outlive the screens made from it. The notice dialog is also tried
 * by itself, over a bare widget.
 */
#include "auth_gate_fixture.h"

#include "core/auth_gate/broadcast_notice_dialog.h"
#include "core/auth_gate/main_screen_services.h"
#include "features/authentication/presentation/auth_gate.h"
#include "core/config/preferences_store.h"
#include "core/presentation/navigation_notifier.h"
#include "core/shell/crash_log.h"
#include "core/shell/http_getter.h"
#include "core/shell/shop_dependent_services.h"
#include "core/shell/update_notifier_service.h"
#include "core/shell/url_opener.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

class RecordingHttp final : public HttpGetter {
public:
    QList<QUrl> asked;
    // Answers 404 with an empty body, so a check gets its reply without any network. Nothing in it
    // suspends: the address is recorded by the time the call returns, and a test can count the
    // requests.
    QCoro::Task<HttpResponse> get(QUrl url) override
    {
        asked.append(url);
        co_return HttpResponse{404, {}};
    }
};

class NoOpener final : public UrlOpener {
public:
    bool openExternally(const QUrl &) override { return false; }
};

struct ServicesUnderTest : test::GateFixture {
    std::unique_ptr<ShopController> shopController = makeShopController();
    ShopController &shop = *shopController;
    NavigationNotifier navigation;
    PreferencesStore preferences{dir.filePath(u"preferences.ini"_s)};
    CrashLog crashLog{&trusted, clock};
    RecordingHttp http;
    NoOpener opener;
    UpdateNotifierService updates{http, opener, clock, [] { return u"1.0.0"_s; },
                                  QUrl(u"https://updates.example.com/version.json"_s)};
    QStringList preloaded;
    MainScreenEnvironment environment;

    ServicesUnderTest()
    {
        environment.database = &database;
        environment.clock = &clock;
        environment.preferences = &preferences;
        environment.crashLog = &crashLog;
        environment.navigation = &navigation;
        environment.shop = &shop;
        environment.updates = &updates;
        // Notes the shop id instead of loading pictures, so a test can see for which shop the
        // preload was asked and how often. Without a co_await in the body, the entry is there when
        // the call returns.
        environment.preloadImages = [this](QString shopId) -> QCoro::Task<void> {
            preloaded.append(shopId);
            co_return;
        };
        // The shop is stored before the sign-in and the work settled after it, so a test body
        // starts with the account u1 signed in and its shop there to be found.
        seed(u"shops/u1"_s, test::shopData(u"u1"_s));
        auth.signIn(u"u1"_s);
        settle();
    }

    // Counts by message, so other entries in the shop's app_logs don't disturb the number: it is
    // how often the services have started a session.
    int sessionEntries()
    {
        const QuerySnapshot logs = norvale::waitFor(trusted.get(CloudQuery::collection(u"shops/u1/app_logs"_s)));
        int n = 0;
        for (const DocumentSnapshot &d : logs.docs()) {
            if (d.data()->value(u"message"_s) == ShopDependentServices::kSessionMessage)
                ++n;
        }
        return n;
    }
    QVariant lastSeen() { return stored(u"shops/u1"_s).value_or(QVariantMap()).value(u"lastSeen"_s); }

    // Without a shopId the field is stored as an explicit null and not left out, which addresses
    // the notice to every shop. Below, b1 reaches u1 that way and b2 by naming it.
    void broadcast(const QString &id, const QVariantMap &fields)
    {
        QVariantMap data = fields;
        data.insert(u"createdAt"_s, QVariant::fromValue(clock.now()));
        if (!data.contains(u"shopId"_s))
            data.insert(u"shopId"_s, QVariant::fromValue(nullptr));
        seed(u"admin_broadcasts/"_s + id, data);
    }
};

} // namespace

TEST(MainScreenServicesTest, StartOnceWithTheLoadedShop)
{
    ServicesUnderTest f;
    std::unique_ptr<MainScreen> screen(createMainScreen(f.environment));
    screen->show();
    f.settle();
    EXPECT_EQ(f.sessionEntries(), 1);
    EXPECT_EQ(f.crashLog.crashShopId(), u"u1"_s);
    EXPECT_EQ(f.preloaded, QStringList{u"u1"_s});
    EXPECT_TRUE(f.lastSeen().isValid()) << "the shop is marked present at the start";

    // New snapshots of the shop record start nothing again.
    f.seed(u"shops/u1"_s, test::shopData(u"u1"_s, u"اسم جديد"_s));
    f.settle();
    f.shop.reload();
    f.settle();
    EXPECT_EQ(f.sessionEntries(), 1);
    EXPECT_EQ(f.preloaded.size(), 1);
}

TEST(MainScreenServicesTest, TheServicesStopWithTheirScreen)
{
    ServicesUnderTest f;
    auto *screen = createMainScreen(f.environment);
    screen->show();
    f.settle();
    const QVariant first = f.lastSeen();
    // One second past the interval, so that a write falls due. Without this proof that presence is
    // repeated, an unchanged value after the delete would show nothing.
    f.advance(ShopDependentServices::kPresenceInterval + std::chrono::seconds(1), std::chrono::seconds(1));
    const QVariant second = f.lastSeen();
    ASSERT_NE(first, second) << "the presence is written again while the screen is there";

    delete screen;
    f.advance(std::chrono::seconds(600), std::chrono::seconds(5));
    EXPECT_EQ(f.lastSeen(), second) << "no presence write after the screen has gone";
}

TEST(MainScreenServicesTest, SignOutThroughTheGateEndsTheScreensServices)
{
    ServicesUnderTest f;
    AuthGatePages pages;
    pages.mainScreen = [&f](QWidget *parent) -> QWidget * { return createMainScreen(f.environment, parent); };
    std::unique_ptr<HasShop> hasShop = f.makeHasShop();
    AuthGate gate(AuthGate::Services{&f.auth, hasShop.get(), {}, {}, {}}, pages);
    gate.show();
    f.settle();
    ASSERT_EQ(gate.view(), AuthGate::View::mainScreen);
    // A QPointer turns null when its object is destroyed, so the check after the sign-out shows
    // that the services are gone and not merely stopped. They are found below the gate's current
    // page, so they go when that page is deleted.
    QPointer<MainScreenServices> services = gate.currentPage()->findChild<MainScreenServices *>();
    ASSERT_TRUE(services);
    EXPECT_TRUE(services->isStarted());

    f.auth.signOutNow();
    f.settle();
    EXPECT_TRUE(services.isNull());

    // The next sign-in starts a new set of services with a new session entry.
    f.auth.signIn(u"u1"_s);
    f.settle();
    ASSERT_EQ(gate.view(), AuthGate::View::mainScreen);
    // One entry from the first sign-in and one from the second, both in the log of the same shop.
    EXPECT_EQ(f.sessionEntries(), 2);
}

TEST(MainScreenServicesTest, TheUpdateCheckIsAskedWhenTheScreenShows)
{
    ServicesUnderTest f;
    std::unique_ptr<MainScreen> screen(createMainScreen(f.environment));
    f.settle();
    EXPECT_TRUE(f.http.asked.isEmpty()) << "not before the screen is shown";
    screen->show();
    f.settle();
    ASSERT_EQ(f.http.asked.size(), 1);
    EXPECT_EQ(f.http.asked.first(), QUrl(u"https://updates.example.com/version.json"_s));
}

TEST(MainScreenServicesTest, TheRetryOfTheErrorCardReadsTheShopAgain)
{
    ServicesUnderTest f;
    f.auth.signOutNow();
    f.setOffline(true);
    // An account whose shop this machine has never seen: offline, nothing can be found out.
    f.auth.signIn(u"u2"_s);
    f.advance(std::chrono::seconds(30), std::chrono::seconds(1));
    std::unique_ptr<MainScreen> screen(createMainScreen(f.environment));
    ASSERT_EQ(screen->content(), MainScreen::Content::failed);
    // The machine is still offline, so the retry can succeed only through this local copy, stored
    // under the uid as its key.
    f.storage.saveShop(u"u2"_s, test::shopData(u"u2"_s));
    screen->retryShopLoad();
    f.settle();
    EXPECT_EQ(screen->content(), MainScreen::Content::screen);
}

TEST(MainScreenServicesTest, BroadcastNoticesAreShownOverTheScreen)
{
    ServicesUnderTest f;
    f.broadcast(u"b1"_s, {{u"title"_s, u"  صيانة مجدولة "_s}, {u"body"_s, u"  "_s}, {u"type"_s, u"maintenance"_s}});
    auto screen = std::unique_ptr<MainScreen>(createMainScreen(f.environment));
    screen->resize(800, 600);
    screen->show();
    f.settle();

    auto *notice = screen->findChild<BroadcastNoticeDialog *>();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    // Title and body are trimmed: the title loses two spaces in front and one behind, and the body
    // of two spaces becomes empty, which leaves the notice without a body area.
    EXPECT_EQ(notice->shownTitle(), u"صيانة مجدولة");
    EXPECT_FALSE(notice->hasBodyArea()) << "an empty text shows no content area";
    EXPECT_EQ(notice->notice().accent, BroadcastNotice::kMaintenanceAccent);
    EXPECT_EQ(notice->okButton()->text(), u"حسنًا");
    EXPECT_EQ(notice->geometry(), screen->rect()) << "laid over the whole screen";
    // The plain pointer dangles once the dialog is deleted, so the deletion is seen through the
    // QPointer, and notice is looked up afresh for the second broadcast.
    QPointer<BroadcastNoticeDialog> firstNotice(notice);
    QTest::mouseClick(notice->okButton(), Qt::LeftButton);
    f.settle();
    EXPECT_TRUE(firstNotice.isNull());

    // One for this shop only, without a title: the default title, its text, closed from beside the card.
    f.broadcast(u"b2"_s, {{u"shopId"_s, u"u1"_s}, {u"body"_s, u" افتتاح الفرع "_s}, {u"type"_s, u"update"_s}});
    f.settle();
    notice = screen->findChild<BroadcastNoticeDialog *>();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->shownTitle(), u"إشعار من الإدارة");
    EXPECT_TRUE(notice->hasBodyArea());
    EXPECT_EQ(notice->notice().body, u"افتتاح الفرع");
    EXPECT_EQ(notice->notice().accent, BroadcastNotice::kUpdateAccent);
    QPointer<BroadcastNoticeDialog> secondNotice(notice);
    // The click below has to land beside the card. With the point inside it the notice would stay
    // open, as the next test shows.
    ASSERT_FALSE(notice->card()->geometry().contains(QPoint(3, 3)));
    QTest::mouseClick(notice, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    f.settle();
    EXPECT_TRUE(secondNotice.isNull());
    // Both were marked read by this shop, so they are not offered again.
    EXPECT_TRUE(f.stored(u"admin_broadcasts/b1"_s)->value(u"readBy"_s).toList().contains(u"u1"_s));
}

TEST(BroadcastNoticeDialogTest, AClickOnTheCardKeepsItAndEscapeClosesIt)
{
    QWidget screen;
    screen.resize(640, 480);
    screen.show();
    QPointer<BroadcastNoticeDialog> notice =
        BroadcastNoticeDialog::showOver(&screen, {{u"title"_s, u"عنوان"_s}, {u"body"_s, u"نص"_s}});
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->notice().accent, BroadcastNotice::kDefaultAccent);
    QTest::mouseClick(notice->card(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    test::drainEvents();
    ASSERT_FALSE(notice.isNull()) << "a click on the card itself does not close it";
    screen.resize(900, 700);
    test::drainEvents();
    EXPECT_EQ(notice->geometry(), screen.rect()) << "follows the screen's size";
    QTest::keyClick(notice, Qt::Key_Escape);
    // The closed dialog is deleted by a posted DeferredDelete event. It is sent explicitly, as the
    // test body runs in no event loop that would handle it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(notice.isNull());
    EXPECT_EQ(BroadcastNoticeDialog::showOver(nullptr, {}), nullptr);
}
