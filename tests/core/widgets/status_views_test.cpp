/*
 * Checks the widgets that show connection and sync state, driven by a fake connectivity monitor
 * and, for the indicator, a real engine from the sync fixture. Connection changes are read back
 * straight after the monitor is set, while sync passes need settle() to run to their end. The
 * banner's slide runs on a fake clock, so its position can be checked at chosen moments.
 */
#include "core/sync/sync_test_fixture.h"
#include "core/widgets/connectivity_banner.h"
#include "core/widgets/connectivity_online_state.h"
#include "core/widgets/sync_status_indicator.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

using K = ConnectionKind;

TEST(ConnectivityOnlineState, OnlineRuleOverConnectionLists)
{
    struct Case {
        ConnectionKinds kinds;
        bool online;
    };
    // One kind other than None is enough to be online, wherever it stands in the list; an empty
    // list counts as offline.
    const QList<Case> cases = {{{}, false}, {{K::None}, false}, {{K::None, K::None}, false},
                               {{K::Wifi}, true}, {{K::Wifi, K::None}, true}, {{K::None, K::Ethernet}, true}};
    FakeConnectivityMonitor monitor({K::Wifi});
    ConnectivityOnlineState state(&monitor);
    EXPECT_EQ(state.online(), true) << "known from the first reading";
    for (const Case &c : cases) {
        monitor.setKinds(c.kinds);
        // The state object lives through all the cases and so must follow changes, while the
        // banner is built anew each time and must read the current kinds on construction.
        EXPECT_EQ(state.online(), c.online);
        // The banner's offline rule is the exact opposite.
        ConnectivityBanner banner(&monitor, new QLabel);
        EXPECT_EQ(banner.isOffline(), !c.online);
    }
    // Without a monitor the answer is empty rather than false, so callers can tell unknown from
    // offline.
    ConnectivityOnlineState none(nullptr);
    EXPECT_FALSE(none.online().has_value());
}

TEST(SyncStatusIndicator, OfflineSyncingConnectedFromTheEngine)
{
    test::SyncFixture f;
    ConnectivityOnlineState online(&f.connectivity);
    SyncStatusIndicator indicator(&online, f.engine.get());
    EXPECT_EQ(indicator.showing(), SyncStatusIndicator::Showing::connected);
    EXPECT_EQ(indicator.toolTip(), u"متصل");

    // What the indicator shows at the moment the engine reports each change.
    QList<SyncStatusIndicator::Showing> seen;
    // Sampled inside the signal because the syncing state is over by the time settle() returns.
    QObject::connect(f.engine.get(), &SyncService::syncingChanged, &indicator,
                     [&](bool) { seen.append(indicator.showing()); });
    f.engine->queueTransaction(SyncOperation::create, u"s1"_s, u"products"_s, u"p1"_s, {{u"name"_s, u"x"_s}});
    f.settle();
    // An assertion that stops the test, since at(0) and at(1) below need both entries.
    ASSERT_EQ(seen.size(), 2) << "a pass started and ended";
    EXPECT_EQ(seen.at(0), SyncStatusIndicator::Showing::syncing);
    EXPECT_EQ(seen.at(1), SyncStatusIndicator::Showing::connected);
    EXPECT_EQ(indicator.toolTip(), u"متصل");

    f.connectivity.setOnline(false);
    EXPECT_EQ(indicator.showing(), SyncStatusIndicator::Showing::offline);
    EXPECT_EQ(indicator.toolTip(), u"غير متصل (يعمل محلياً)");
    f.settle();
    f.connectivity.setOnline(true);
    // Lets any pass finish first; one still running would show as syncing instead of connected.
    f.settle();
    EXPECT_EQ(indicator.showing(), SyncStatusIndicator::Showing::connected);
}

TEST(SyncStatusIndicator, OfflineWinsOverARunningPass)
{
    test::SyncFixture f;
    ConnectivityOnlineState online(&f.connectivity);
    SyncStatusIndicator indicator(&online, f.engine.get());
    QList<SyncStatusIndicator::Showing> seen;
    // Cuts the connection from within the signal that starts the pass, so offline and syncing hold
    // at the same moment and the indicator has to choose.
    QObject::connect(f.engine.get(), &SyncService::syncingChanged, &indicator, [&](bool syncing) {
        if (syncing) {
            f.connectivity.setKinds({K::None});
            seen.append(indicator.showing());
        }
    });
    f.engine->queueTransaction(SyncOperation::create, u"s1"_s, u"products"_s, u"p2"_s, {{u"name"_s, u"y"_s}});
    f.settle();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), SyncStatusIndicator::Showing::offline);
    // An unknown online state (no monitor) counts as online.
    SyncStatusIndicator unknown(nullptr, nullptr);
    // The engine is null too, so there is no pass to show either.
    EXPECT_EQ(unknown.showing(), SyncStatusIndicator::Showing::connected);
}

TEST(ConnectivityBanner, SlidesInWhileOfflineAndBackWhenOnline)
{
    FakeClock clock;
    FakeConnectivityMonitor monitor({K::None});
    auto *page = new QLabel(u"page"_s);
    ConnectivityBanner banner(&monitor, page);
    banner.setClock(&clock);
    banner.resize(600, 400);
    banner.show();
    EXPECT_TRUE(banner.isOffline()) << "a machine that starts offline sees the bar";
    EXPECT_TRUE(banner.barHasContent());
    monitor.setKinds({K::None});  // restart the slide from the start on the new clock
    // The banner was built offline before it got the fake clock; going online and offline again
    // makes a real change that starts a new slide.
    monitor.setKinds({K::Wifi});
    monitor.setKinds({K::None});
    EXPECT_LT(banner.slideValue(), 1.0);
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_GT(banner.slideValue(), 0.3);
    EXPECT_LT(banner.slideValue(), 0.7);
    // 450 ms in all since the slide began, by which time it must have reached its end exactly.
    clock.advance(std::chrono::milliseconds(250));
    EXPECT_DOUBLE_EQ(banner.slideValue(), 1.0);
    EXPECT_EQ(banner.bar()->height(), banner.bar()->sizeHint().height());

    monitor.setKinds({K::Ethernet});
    EXPECT_FALSE(banner.isOffline());
    EXPECT_FALSE(banner.barHasContent()) << "the text goes at once";
    // Text and slide part ways here: the content is dropped at once, while the bar still needs its
    // time to close.
    EXPECT_GT(banner.slideValue(), 0.9) << "the empty slide runs back";
    clock.advance(std::chrono::milliseconds(450));
    EXPECT_DOUBLE_EQ(banner.slideValue(), 0.0);
    EXPECT_EQ(page->parentWidget(), &banner);
}

TEST(AnimatedDots, OneToThreeDotsEvery400Ms)
{
    struct Case {
        std::int64_t ms;
        QString dots;
    };
    // Each step lasts 400 ms and the cycle 1200 ms, with cases on both sides of the boundaries.
    // 2000 / 400 is 5, and 5 modulo 3 is 2, which gives the third step: three dots.
    for (const Case &c : QList<Case>{{0, u"."_s}, {399, u"."_s}, {400, u".."_s}, {799, u".."_s},
                                     {800, u"..."_s}, {1199, u"..."_s}, {1200, u"."_s}, {2000, u"..."_s}})
        EXPECT_EQ(AnimatedDots::dotsFor(c.ms), c.dots) << c.ms;
}

} // namespace
} // namespace norvale
