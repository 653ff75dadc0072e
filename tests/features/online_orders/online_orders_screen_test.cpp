// The owner's inbox over a seeded shop: its states, tabs and pills, the debounced search on the
// fake clock, the day's figures, the retry, and the linking of old and arriving orders.

#include "features/online_orders/presentation/online_orders_screen.h"

#include "core/data/list_delta_stream.h"
#include "core/data/repo_test_fixture.h"
#include "features/online_orders/presentation/widgets/order_card.h"
#include "features/online_store/data/online_orders_repository.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/friendly_empty_state.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The owner's uid is the shop id as well.
const QString kShop = QStringLiteral("owner1");

Timestamp iraqTime(int day, int hour, int minute)
{
    return Timestamp::fromDateTime(QDateTime(QDate(2026, 3, day), QTime(hour, minute), QTimeZone(10800)));
}

// Keeps an offline machine with a local order store and opens the real screen over it. Orders
// reach the screen only through the repository's watch, and the backfill and linking services are
// replaced by recorders the tests read. Times of the screen come from the fixture's own fake
// clock, which stands at 12:00 on 5 March in Iraq until a test moves it.
class OnlineOrdersScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        // The shop document with its owner is in the cloud before the machine for that owner is
        // created.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        machine = std::make_unique<Machine>(cloud, kShop);
        // Offline, so the tests see just the orders they store locally.
        machine->setOnline(false);
        repository = std::make_shared<OnlineOrdersRepository>(machine->database, *machine->local, *machine->sync, nullptr,
                                                              RepositoryEnvironment{&clock, &machine->connectivity});
    }
    void TearDown() override
    {
        // The screen goes before the orders it listens to, and the events drained last let pending
        // deletions and callbacks run while the machine and the repository still exist.
        screen.reset();
        orders.reset();
        drainEvents();
    }

    // Writes an order straight to the local store, where an open watch picks it up. The client id
    // is set by default, so an order counts as unlinked only when a test passes nullopt. Storing
    // an id again stands for a change to that order.
    void store(QString id, int number, OrderStatus status, Timestamp created, double total = 10000,
               QString currency = u"IQD"_s, std::optional<Timestamp> delivered = std::nullopt,
               std::optional<QString> clientId = u"c1"_s)
    {
        OnlineOrder o;
        o.id = std::move(id);
        o.shopId = kShop;
        o.orderNumber = number;
        o.status = status;
        o.createdAt = created;
        o.updatedAt = created;
        o.total = total;
        o.subtotal = total;
        o.currency = std::move(currency);
        o.deliveredAt = delivered;
        o.clientId = clientId;
        o.customer.name = u"زبون رقم %1"_s.arg(number);
        // The number is padded to two digits, so order 14 gets the phone 0770 555 0014.
        o.customer.phone = u"0770 555 00%1"_s.arg(number, 2, 10, QChar(u'0'));
        o.customer.address = u"بغداد"_s;
        OrderItem item;
        item.productId = u"p1"_s;
        item.productName = u"قميص قطن"_s;
        item.price = total;
        item.quantity = 1;
        o.items = {item};
        repository->storeLocally(o);
    }
    void seedSix()
    {
        // The clock stands at 12:00, so all six lie in the past. The cancelled order of 11:30 is
        // the newest, and the one of the 4th the oldest although it was delivered on the 5th.
        store(u"abc-pending"_s, 12, OrderStatus::pending, iraqTime(5, 9, 0), 20000);
        store(u"accepted1"_s, 13, OrderStatus::accepted, iraqTime(5, 10, 0));
        store(u"ready1"_s, 14, OrderStatus::ready, iraqTime(5, 11, 0));
        store(u"cancelled1"_s, 15, OrderStatus::cancelled, iraqTime(5, 11, 30));
        store(u"usd1"_s, 16, OrderStatus::delivered, iraqTime(5, 8, 0), 25, u"USD"_s, iraqTime(5, 10, 0));
        store(u"yesterday1"_s, 11, OrderStatus::delivered, iraqTime(4, 22, 0), 30000, u"IQD"_s, iraqTime(5, 1, 0));
    }

    OnlineOrdersScreen *open(QSize size = QSize(1100, 760))
    {
        auto repo = repository;
        // Each start of the watch is counted, and the first failWatches of them throw, which is
        // how a test makes the screen meet an unreadable store. Set failWatches before calling
        // open().
        orders = std::make_shared<ShopOnlineOrders>(&shop, [this, repo](const QString &shopId) {
            ++watches;
            if (failWatches > 0) {
                --failWatches;
                throw std::runtime_error("the box can't be read");
            }
            return repo->watchShopOrders(shopId);
        });
        OnlineOrdersScreen::Services services;
        services.shop = &shop;
        services.orders = orders;
        services.clock = &clock;
        services.usdToIqdRate = [] { return 1500.0; };
        // Records the shop and reports that no order was linked; the screen's decision to call it
        // is what the tests look at.
        services.backfillExistingOrders = [this](QString shopId) -> QCoro::Task<int> {
            backfills.append(shopId);
            co_return 0;
        };
        // Answers that no client was found, so the stored order stays without one and a second
        // attempt would show up in the list.
        services.tryLinkOrder = [this](QString, OnlineOrder order) -> QCoro::Task<std::optional<QString>> {
            linked.append(order.id);
            co_return std::nullopt;
        };
        screen = std::make_unique<OnlineOrdersScreen>(std::move(services));
        screen->resize(size);
        screen->show();
        // The condition is never true, so this lets the machine run for the full 400 ms and the
        // first orders arrive. Callers check the body state afterwards, since a test may expect
        // loading or an error here.
        machine->runUntil([] { return false; }, std::chrono::milliseconds(400));
        return screen.get();
    }
    // The fake clock moves; events run.
    void advance(std::chrono::milliseconds by)
    {
        // Debounce times pass without real waiting, so tests can stop exactly one millisecond
        // short of a limit.
        clock.advance(by);
        drainEvents();
    }
    // The ids in the order the list model holds them, after tab and search have been applied.
    QStringList shownIds() const
    {
        QStringList ids;
        for (const OnlineOrder &o : screen->listModel()->orders())
            ids.append(o.id);
        return ids;
    }
    void shot(const QString &name)
    {
        // The folder is made when needed, and events run before the grab so that the picture shows
        // the current layout.
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/online_orders"_s;
        QDir().mkpath(dir);
        drainEvents();
        EXPECT_TRUE(screen->grab().save(dir + u"/"_s + name + u".png"_s));
    }

    // Declared before the cloud, which is built on it.
    FakeClock clock{iraqTime(5, 12, 0)};
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::shared_ptr<OnlineOrdersRepository> repository;
    // Starts as a ready shop with the online store switched on; tests replace the state to load,
    // lose or limit the shop.
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {{u"onlineStore"_s, true}}})};
    std::shared_ptr<ShopOnlineOrders> orders;
    std::unique_ptr<OnlineOrdersScreen> screen;
    int watches = 0;
    int failWatches = 0;
    // The shop ids the backfill was called with, one entry per call.
    QStringList backfills;
    // The ids of orders handed over for linking, repeats included.
    QStringList linked;
};

TEST_F(OnlineOrdersScreenTest, SixOrdersFillTheTabsTheirPillsAndTodaysFigures)
{
    seedSix();
    open();
    ASSERT_EQ(screen->bodyState(), u"list"_s);
    EXPECT_EQ(screen->currentTab(), 0);
    // Tab indexes run all, pending, in progress, delivered. The counts 6, 1, 2 and 2 leave one
    // order over, the cancelled one, which has a place only in the first tab.
    EXPECT_EQ(screen->tabPillCount(0), 6);
    EXPECT_EQ(screen->tabPillCount(1), 1);
    EXPECT_EQ(screen->tabPillCount(2), 2);
    EXPECT_EQ(screen->tabPillCount(3), 2);
    EXPECT_EQ(shownIds().first(), u"cancelled1"_s) << "newest first";
    EXPECT_TRUE(shownIds().contains(u"cancelled1"_s));
    for (int tab = 1; tab < 4; ++tab) {
        screen->setCurrentTab(tab);
        EXPECT_FALSE(shownIds().contains(u"cancelled1"_s)) << tab;
    }
    screen->setCurrentTab(3);
    // The order of 5 March comes before the one of the 4th.
    EXPECT_EQ(shownIds(), (QStringList{u"usd1"_s, u"yesterday1"_s}));
    // Pending 1; created today 5 (not the one of the 4th); revenue: the dollar order delivered
    // today at 25 x 1,500, not the one created yesterday.
    EXPECT_EQ(screen->statValues(), (QStringList{u"1"_s, u"5"_s, u"37500 د"_s}));
    EXPECT_TRUE(screen->floatingStats()->isVisible());
    shot(u"screen_list_wide"_s);
    screen->resize(390, 800);
    screen->setCurrentTab(0);
    shot(u"screen_list_narrow"_s);
}

TEST_F(OnlineOrdersScreenTest, TheSearchAppliesThreeHundredMillisecondsAfterTheLastKey)
{
    seedSix();
    open();
    // The second key press at 200 ms must restart the wait: after another 299 ms the first keys
    // are 499 ms old and the list is still whole. One more millisecond makes 300 since the last
    // key, and "#12" leaves a single order.
    QTest::keyClicks(screen->searchField(), u"#1"_s);
    advance(std::chrono::milliseconds(200));
    QTest::keyClicks(screen->searchField(), u"2"_s);
    advance(std::chrono::milliseconds(299));
    EXPECT_EQ(shownIds().size(), 6) << "not before 300 ms after the last key";
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(shownIds(), QStringList{u"abc-pending"_s});
    // A search hiding every order of a tab keeps its pill.
    screen->setCurrentTab(3);
    // "#12" is still in the field and no delivered order has that number. This state differs from
    // "empty", which is for a shop without orders, and the pill goes on counting 2.
    EXPECT_EQ(screen->bodyState(), u"noResults"_s);
    EXPECT_EQ(screen->tabPillCount(3), 2);
    // "ABC" finds the id with "abc"; a part of a stored phone finds its order.
    screen->setCurrentTab(0);
    screen->searchField()->clear();
    QTest::keyClicks(screen->searchField(), u"ABC"_s);
    advance(std::chrono::milliseconds(300));
    EXPECT_EQ(shownIds(), QStringList{u"abc-pending"_s});
    // With the old text selected, the typed text replaces it and is not appended.
    screen->searchField()->selectAll();
    QTest::keyClicks(screen->searchField(), u"555 0014"_s);
    advance(std::chrono::milliseconds(300));
    EXPECT_EQ(shownIds(), QStringList{u"ready1"_s});
    // Empties the field by keyboard, the way a user would; the same 300 ms apply to clearing.
    QTest::keyClick(screen->searchField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(screen->searchField(), Qt::Key_Backspace);
    advance(std::chrono::milliseconds(300));
    EXPECT_EQ(shownIds().size(), 6) << "a cleared field brings the tab back";
}

TEST_F(OnlineOrdersScreenTest, AShopWithoutOrdersShowsTheEmptyViewAndZeros)
{
    open();
    ASSERT_EQ(screen->bodyState(), u"empty"_s);
    // Without orders the figures are real zeros, so the bar stays visible, unlike while loading or
    // after an error.
    EXPECT_EQ(screen->statValues(), (QStringList{u"0"_s, u"0"_s, u"0 د"_s}));
    EXPECT_TRUE(screen->floatingStats()->isVisible());
    for (int tab = 0; tab < 4; ++tab)
        EXPECT_EQ(screen->tabPillCount(tab), 0);
    auto *empty = screen->findChild<FriendlyEmptyState *>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->settings().title, u"ما في طلبات بعد"_s);
    shot(u"screen_empty_wide"_s);
    screen->resize(390, 800);
    shot(u"screen_empty_narrow"_s);
}

TEST_F(OnlineOrdersScreenTest, WhileTheShopLoadsTheSpinnerShowsAndNoBar)
{
    // Set before the screen opens, so that the first frame already meets a shop that is not known
    // yet.
    shop.setShopState(ShopState::loading());
    open();
    EXPECT_EQ(screen->bodyState(), u"loading"_s);
    EXPECT_FALSE(screen->floatingStats()->isVisible());
    shot(u"screen_loading_wide"_s);
    screen->resize(390, 800);
    shot(u"screen_loading_narrow"_s);
}

TEST_F(OnlineOrdersScreenTest, TheRetryOfTheErrorViewBringsTheSpinnerBackThenTheList)
{
    seedSix();
    // Only the first watch throws; the retry starts a second one that succeeds.
    failWatches = 1;
    open();
    ASSERT_EQ(screen->bodyState(), u"error"_s);
    EXPECT_FALSE(screen->errorMessage()->text().isEmpty());
    EXPECT_EQ(screen->tabPillCount(0), 0) << "no counts without data";
    EXPECT_FALSE(screen->floatingStats()->isVisible());
    shot(u"screen_error_wide"_s);
    screen->resize(390, 800);
    shot(u"screen_error_narrow"_s);
    QStringList states;
    // The state is noted at every change signal, because the spinner may last too briefly for a
    // check after the click to catch it.
    QObject::connect(orders.get(), &ShopOnlineOrders::changed, screen.get(), [&] { states.append(screen->bodyState()); });
    screen->retryButton()->click();
    machine->runUntil([&] { return screen->bodyState() == u"list"_s; });
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.first(), u"loading"_s);
    EXPECT_EQ(states.last(), u"list"_s);
    // One failed start and one retry: the screen does not retry by itself.
    EXPECT_EQ(watches, 2);
}

TEST_F(OnlineOrdersScreenTest, TheFeatureSwitchedOffShowsOnlyTheFallback)
{
    // The shop is there but its online store access is false, so even the shop's own orders must
    // not be shown.
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {{u"onlineStore"_s, false}}}));
    open();
    EXPECT_EQ(screen->bodyState(), u"featureOff"_s);
    auto *text = screen->findChild<QLabel *>(u"featureOffText"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->text(), u"المتجر الإلكتروني غير مفعّل لمتجرك"_s);
    shot(u"screen_feature_off_wide"_s);
    screen->resize(390, 800);
    shot(u"screen_feature_off_narrow"_s);
}

TEST_F(OnlineOrdersScreenTest, TheBackfillRunsOncePerScreenAndNeverWithoutAShop)
{
    seedSix();
    open();
    EXPECT_EQ(backfills, QStringList{kShop});
    // A retry starts the watch afresh on the same screen, and the new first list must not set off
    // another backfill.
    orders->retry();
    machine->runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(backfills.size(), 1);
    // The second half needs a new screen, as the once-only rule holds per screen.
    screen.reset();
    backfills.clear();
    shop.setShopState(ShopState::none());
    open();
    // The shop arrives only after the screen was opened without one. The fixed wait gives a late
    // backfill the time to appear, so the empty list below means that it did not come.
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {{u"onlineStore"_s, true}}}));
    machine->runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(backfills.isEmpty()) << "no shop after the first frame: no backfill this visit";
}

TEST_F(OnlineOrdersScreenTest, AnOrderArrivingWithoutAClientIsLinkedOnce)
{
    seedSix();
    open();
    EXPECT_TRUE(linked.isEmpty()) << "the first list is the backfill's";
    // No client id this time, and the order comes while the screen is open, so it is new against
    // the first list.
    store(u"new1"_s, 17, OrderStatus::pending, iraqTime(5, 11, 55), 9000, u"IQD"_s, std::nullopt, std::nullopt);
    ASSERT_TRUE(machine->runUntil([&] { return shownIds().contains(u"new1"_s); }));
    EXPECT_EQ(linked, QStringList{u"new1"_s});
    // Same id with a total of 9,500 in place of 9,000: the watch reports a changed order that
    // still has no client, and it must not be handed over again.
    store(u"new1"_s, 17, OrderStatus::pending, iraqTime(5, 11, 55), 9500, u"IQD"_s, std::nullopt, std::nullopt);
    machine->runUntil([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_EQ(linked, QStringList{u"new1"_s}) << "once";
}

TEST_F(OnlineOrdersScreenTest, APendingOrderOlderThanFifteenMinutesIsUrgent)
{
    // With the clock at 12:00 this order has waited 20 minutes and the next one 10, on either side
    // of the limit of 15. The accepted order is three hours old and still not urgent, as only
    // pending ones can be.
    store(u"old"_s, 20, OrderStatus::pending, iraqTime(5, 11, 40));
    store(u"fresh"_s, 21, OrderStatus::pending, iraqTime(5, 11, 50));
    store(u"oldAccepted"_s, 22, OrderStatus::accepted, iraqTime(5, 9, 0));
    open();
    std::map<QString, bool> urgent;
    for (const OnlineOrder &o : screen->listModel()->orders())
        urgent[o.id] = OrderCard::isUrgent(o, clock);
    EXPECT_TRUE(urgent[u"old"_s]);
    EXPECT_FALSE(urgent[u"fresh"_s]);
    EXPECT_FALSE(urgent[u"oldAccepted"_s]);
    // A card press opens the details; the call button on the card does not.
    const QRect first = screen->listView()->visualRect(screen->listModel()->index(0));
    // The press goes to the viewport, which receives a list view's mouse events, at a point 20
    // pixels below the middle of the first card.
    QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {}, first.center() + QPoint(0, 20));
    drainEvents();
    ASSERT_NE(screen->openDialog(), nullptr);
    screen->openDialog()->close();
    drainEvents();
}

} // namespace
} // namespace norvale::test
