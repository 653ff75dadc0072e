// The bell's alert as a table of event sequences, its badge and its tap; the sound on a counting
// fake player.

#include "features/online_orders/application/order_sound_service.h"
#include "features/online_orders/application/pending_order_alert.h"
#include "features/online_orders/application/pending_orders_count.h"
#include "features/online_orders/presentation/widgets/order_notification_bell.h"

#include "core/presentation/app_routes.h"
#include "core/routing/route_paths.h"
#include "core/routing/route_table.h"
#include "shared/features/access_sources.h"
#include "shared/features/role_guard.h"
#include "shared/widgets/app_toast.h"
#include "support/test_support.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

using Phase = PendingOrdersCount::Phase;

// Throws on demand so the sound service's handling of a failed play can be seen. The count rises
// before the throw, which makes plays a tally of attempts and not of sounds heard.
class CountingPlayer final : public SoundPlayer {
public:
    int plays = 0;
    // How many of the coming plays throw; each failure uses one up, after which play() succeeds
    // again.
    int failuresLeft = 0;
    void play() override
    {
        ++plays;
        if (failuresLeft > 0) {
            --failuresLeft;
            throw std::runtime_error("no audio device");
        }
    }
};

// Duplicate names collapse into one id, as in any set, so the size can be smaller than the list
// given.
QSet<QString> ids(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *name : names)
        set.insert(QString::fromUtf8(name));
    return set;
}

// One update handed to the alert, with the answer expected from it.
struct Step {
    Phase phase;
    QSet<QString> pending;
    std::optional<int> rings;  // the "(n)" of the notice, none: silence
};

struct Sequence {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char *name;
    QList<Step> steps;
};

class PendingOrderAlertTest : public ::testing::TestWithParam<Sequence> {};

// One alert lives through the whole sequence, so what a step expects depends on the steps before
// it and their order is part of the case.
TEST_P(PendingOrderAlertTest, RingsForEveryNewIdAfterTheBaseline)
{
    PendingOrderAlert alert;
    int index = 0;
    for (const Step &step : GetParam().steps) {
        // EXPECT lets the later steps run after a mismatch, and the index tells which one broke.
        EXPECT_EQ(alert.take(step.phase, step.pending), step.rings) << "step " << index;
        ++index;
    }
}

// Loading and error differ in what they leave behind. After {a}, a loading step drops the
// baseline, so {a, b, c} is silent and only "d" rings later. After {a}, an error step keeps it, so
// {a, b} rings with 1. Shopless sets no baseline either: the first data after it is silent however
// many ids it brings.
INSTANTIATE_TEST_SUITE_P(
    Sequences, PendingOrderAlertTest,
    ::testing::Values(
        Sequence{"risesAndFalls",
                 {{Phase::loading, {}, std::nullopt},
                  {Phase::data, ids({"a", "b", "c"}), std::nullopt},
                  {Phase::data, ids({"a", "b", "c", "d"}), 1},
                  {Phase::data, ids({"a", "b", "c"}), std::nullopt},
                  {Phase::data, ids({"a", "b", "c", "e", "f"}), 2}}},
        // One update accepts "a" and brings "e": the count stays 4, the new order still rings.
        Sequence{"sameCountNewOrder",
                 {{Phase::data, ids({"a", "b", "c", "d"}), std::nullopt},
                  {Phase::data, ids({"b", "c", "d", "e"}), 1}}},
        Sequence{"shoplessZeroIsNoBaseline",
                 {{Phase::shopless, {}, std::nullopt}, {Phase::data, ids({"a", "b", "c"}), std::nullopt},
                  {Phase::data, ids({"a", "b", "c", "d"}), 1}}},
        Sequence{"loadingStartsANewBaseline",
                 {{Phase::data, ids({"a"}), std::nullopt},
                  {Phase::loading, {}, std::nullopt},
                  {Phase::data, ids({"a", "b", "c"}), std::nullopt},
                  {Phase::data, ids({"a", "b", "c", "d"}), 1}}},
        Sequence{"errorChangesNothing",
                 {{Phase::data, ids({"a"}), std::nullopt},
                  {Phase::error, {}, std::nullopt},
                  {Phase::data, ids({"a", "b"}), 1}}}),
    [](const ::testing::TestParamInfo<Sequence> &p) { return std::string(p.param.name); });

// GoogleTest builds a new fixture for each test, so the plays and opened counters start at 0 every
// time.
class OrderNotificationBellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        player = std::make_shared<CountingPlayer>();
        sound = std::make_unique<OrderSoundService>(player);
        window.resize(400, 300);
        window.show();
    }
    // The bell gets pointers to the fixture's sources, so a later setState or setShopState reaches
    // it. The window owns the bell. Set the count's state before this call when the test needs a
    // list that is already there at creation.
    OrderNotificationBell *makeBell()
    {
        OrderNotificationBell::Services services{&count, &shop, [this] { ++opened; }, sound.get()};
        auto *bell = new OrderNotificationBell(std::move(services), &window);
        bell->move(20, 20);
        // A child added to a window that is already visible stays hidden until it is shown itself.
        bell->show();
        return bell;
    }
    // Empty when no toast is showing, so comparing with a text also checks that the toast is up.
    QString toastText() { return AppToast::of(&window)->isShowing() ? AppToast::of(&window)->message() : QString(); }

    QWidget window;
    ManualPendingOrdersCount count;
    // The online store is on by default, so a tap opens the orders unless a test changes the shop.
    ManualShopSource shop{ShopState::of(ShopAccess{u"s1"_s, u"o1"_s, {{u"onlineStore"_s, true}}})};
    std::shared_ptr<CountingPlayer> player;
    std::unique_ptr<OrderSoundService> sound;
    int opened = 0;
};

TEST_F(OrderNotificationBellTest, ABaselineThenEachArrivalRingsOnceWithItsNumber)
{
    count.setState(Phase::loading);
    OrderNotificationBell *bell = makeBell();
    EXPECT_FALSE(bell->isEnabled());
    EXPECT_EQ(bell->toolTip(), u"جاري التحميل..."_s);
    count.setState(Phase::data, ids({"a", "b", "c"}));
    EXPECT_EQ(player->plays, 0) << "the first list is the baseline";
    EXPECT_EQ(bell->badgeText(), u"3"_s);
    EXPECT_TRUE(bell->isAnimating());
    // "a" leaves while "d" and "e" arrive: the count goes only from 3 to 4, yet the notice says 2,
    // and both arrivals share one sound.
    count.setState(Phase::data, ids({"b", "c", "d", "e"}));
    EXPECT_EQ(player->plays, 1);
    EXPECT_EQ(toastText(), u"🛍️ طلب جديد وصل! (2)"_s);
    // ASSERT stops the test here, since the click below needs a button.
    ASSERT_NE(AppToast::of(&window)->actionButton(), nullptr);
    AppToast::of(&window)->actionButton()->click();
    EXPECT_EQ(opened, 1) << "عرض opens the orders' route";
    // An empty list brings no new id, so nothing rings; the badge and the animation go with the
    // last order.
    count.setState(Phase::data, {});
    EXPECT_EQ(player->plays, 1);
    EXPECT_TRUE(bell->badgeText().isEmpty());
    EXPECT_FALSE(bell->isAnimating());
}

// The list is set before the bell exists, so the bell has to read it at creation. Were it to wait
// for the next change, the "d" update could not be told from a first list.
TEST_F(OrderNotificationBellTest, AShopAlreadyLoadedAtCreationIsTheBaseline)
{
    count.setState(Phase::data, ids({"a", "b", "c"}));
    makeBell();
    count.setState(Phase::data, ids({"a", "b", "c"}));
    EXPECT_EQ(player->plays, 0);
    count.setState(Phase::data, ids({"a", "b", "c", "d"}));
    EXPECT_EQ(player->plays, 1);
}

TEST_F(OrderNotificationBellTest, ManyPendingShowNinetyNinePlus)
{
    QSet<QString> many;
    for (int i = 0; i < 120; ++i)
        many.insert(QString::number(i));
    count.setState(Phase::data, many);
    EXPECT_EQ(makeBell()->badgeText(), u"99+"_s);
    // 99 is the last number shown exactly and 100 the first one shortened.
    EXPECT_EQ(OrderNotificationBell::badgeFor(99), u"99"_s);
    EXPECT_EQ(OrderNotificationBell::badgeFor(100), u"99+"_s);
}

TEST_F(OrderNotificationBellTest, ATapOpensTheOrdersOnlyWithTheOnlineStoreOn)
{
    // Nothing is pending here, which shows that a tap opens the orders on an empty list too.
    count.setState(Phase::data, {});
    OrderNotificationBell *bell = makeBell();
    QTest::mouseClick(bell, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    // A feature switched off and a feature missing from the map must both refuse. opened stays at
    // the 1 from the first tap.
    for (const QVariantMap &features : {QVariantMap{{u"onlineStore"_s, false}}, QVariantMap{}}) {
        shop.setShopState(ShopState::of(ShopAccess{u"s1"_s, u"o1"_s, features}));
        QTest::mouseClick(bell, Qt::LeftButton);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(toastText(), u"فعّل ميزة \"المتجر الإلكتروني\" من الإعدادات لعرض الطلبات"_s);
        EXPECT_EQ(AppToast::of(&window)->kind(), ToastKind::warning);
    }
}

TEST_F(OrderNotificationBellTest, ASoundFailingTwiceIsSwallowedAndTheNoticeStillShows)
{
    // Both the first try and the retry throw, which gives 2 plays and no sound, and the exception
    // must not reach the bell.
    player->failuresLeft = 2;
    count.setState(Phase::data, ids({"a"}));
    makeBell();
    count.setState(Phase::data, ids({"a", "b"}));
    EXPECT_EQ(player->plays, 2) << "tried once more, then silence";
    EXPECT_EQ(toastText(), u"🛍️ طلب جديد وصل! (1)"_s);
    // Now only the first try throws: play 3 fails, play 4 succeeds, and the total is 4.
    player->failuresLeft = 1;
    count.setState(Phase::data, ids({"a", "b", "c"}));
    EXPECT_EQ(player->plays, 4);
}

TEST_F(OrderNotificationBellTest, ACashiersWayThroughTheRouteLandsOnTheGuardsRefusal)
{
    ManualEmployeeSource employee(EmployeeState::withRole(u"cashier"_s, u"s1"_s));
    ManualAccountSource account(u"cashier1"_s);
    AppPages pages;
    // Counts how often the orders page is really built, so the test can tell a refusal that never
    // builds it from one that merely covers it.
    int built = 0;
    pages.onlineOrders = [&built](QWidget *parent) -> QWidget * {
        ++built;
        return new QWidget(parent);
    };
    const RouteTable routes =
        buildAppRoutes(pages, AppAccess{&shop, &employee, &account}, [](const QString &, QWidget *p) { return new QWidget(p); });
    const RouteMatch match = routes.match(RoutePaths::onlineOrders);
    // last() must not be called on an empty list, so a path without a match ends the test here.
    ASSERT_FALSE(match.routes.isEmpty());
    QWidget *page = match.routes.last()->page(match, &window);
    auto *guard = qobject_cast<RoleGuard *>(page);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->decision(), AccessDecision::refuse);
    EXPECT_EQ(built, 0);
    // The cashier's guard goes before the role changes, so the one page counted below can only
    // come from the second guard.
    delete guard;
    // A manager passes the same guard.
    employee.setEmployeeState(EmployeeState::withRole(u"manager"_s, u"s1"_s));
    auto *managers = qobject_cast<RoleGuard *>(match.routes.last()->page(match, &window));
    ASSERT_NE(managers, nullptr);
    EXPECT_EQ(managers->decision(), AccessDecision::allow);
    EXPECT_EQ(built, 1);
}

// Only the saving of the pictures and the badge text are checked; the pixels are compared with
// nothing.
TEST_F(OrderNotificationBellTest, ScreenshotsOfTheBellWithThreeAndNinetyNinePlus)
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/online_orders"_s;
    // Saving a picture does not create missing folders.
    QDir().mkpath(dir);
    window.setStyleSheet(u"background:#1565C0;"_s);
    window.resize(200, 80);
    count.setState(Phase::data, ids({"a", "b", "c"}));
    OrderNotificationBell *bell = makeBell();
    bell->setLayoutDirection(Qt::RightToLeft);
    // Pending layout and paint work has to run before the grab.
    drainEvents();
    EXPECT_TRUE(window.grab().save(dir + u"/bell_3.png"_s));
    QSet<QString> many;
    for (int i = 0; i < 120; ++i)
        many.insert(QString::number(i));
    count.setState(Phase::data, many);
    // The arrival's notice would cover the small window.
    AppToast::of(&window)->dismiss();
    drainEvents();
    EXPECT_EQ(bell->badgeText(), u"99+"_s);
    EXPECT_TRUE(window.grab().save(dir + u"/bell_99plus.png"_s));
}

} // namespace
} // namespace norvale::test
