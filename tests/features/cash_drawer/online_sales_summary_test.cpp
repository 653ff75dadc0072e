// The online sales card's figures: Iraq-calendar windows (the week from Monday), delivered orders
// only, dollar orders at the shop's rate, and the summary's loading state over a live order list.

#include "features/cash_drawer/cash_till.h"

#include "features/cash_drawer/application/online_sales_summary.h"
#include "features/online_store/data/online_orders_repository.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The parsed result is dereferenced without a test, so the text passed in must be a valid ISO time
// in plain Latin-1.
Timestamp iso(const char *text)
{
    return *Timestamp::fromIso(QString::fromLatin1(text));
}

// A null deliveredAt leaves that field unset, which is how a test makes a delivered order with no
// delivery time. The shop id is fixed to owner1, the same shop the last test watches.
OnlineOrder order(const QString &id, OrderStatus status, double total, const char *createdAt,
                  const char *deliveredAt = nullptr, QString currency = u"IQD"_s)
{
    OnlineOrder o;
    o.id = id;
    o.shopId = u"owner1"_s;
    o.status = status;
    o.total = total;
    o.currency = currency;
    o.createdAt = iso(createdAt);
    if (deliveredAt)
        o.deliveredAt = iso(deliveredAt);
    return o;
}

TEST(OnlineSalesSummaryTest, WindowsAreIraqDaysWithTheWeekFromMonday)
{
    // The now, today, week and month texts are UTC. Iraq is three hours ahead, so a local midnight
    // reads as 21:00Z on the day before.
    struct Case {
        const char *now;
        const char *today;
        const char *week;
        const char *month;
        const char *why;
    };
    // Worked from the last row: 31 March 21:10Z is Wednesday 1 April 00:10 in Iraq. Today and the
    // month both start at 31 March 21:00Z, while the week goes back to Monday 30 March, which is
    // 29 March 21:00Z.
    const Case cases[] = {
        {"2026-03-08T21:30:00Z", "2026-03-08T21:00:00Z", "2026-03-08T21:00:00Z", "2026-02-28T21:00:00Z",
         "Monday 00:30 in Iraq (still Sunday in UTC): the week starts today"},
        {"2026-03-15T20:00:00Z", "2026-03-14T21:00:00Z", "2026-03-08T21:00:00Z", "2026-02-28T21:00:00Z",
         "Sunday 23:00 in Iraq: the week started six days ago"},
        {"2026-03-31T21:10:00Z", "2026-03-31T21:00:00Z", "2026-03-29T21:00:00Z", "2026-03-31T21:00:00Z",
         "1 April 00:10 in Iraq (still 31 March in UTC): the month starts today"},
    };
    for (const Case &c : cases) {
        FakeClock clock(iso(c.now));
        const OnlineSalesWindows w = OnlineSalesWindows::at(clock);
        EXPECT_EQ(w.todayStart, iso(c.today)) << c.why;
        EXPECT_EQ(w.weekStart, iso(c.week)) << c.why;
        EXPECT_EQ(w.monthStart, iso(c.month)) << c.why;
    }
}

TEST(OnlineSalesSummaryTest, FiguresCountDeliveredOrdersOnTheirDayAndConvertDollars)
{
    // Wednesday 11 March 2026, 12:00 in Iraq.
    FakeClock clock(iso("2026-03-11T09:00:00Z"));
    // From this clock, today starts at 10 March 21:00Z, the week at 8 March 21:00Z and the month
    // at 28 February 21:00Z.
    const OnlineSalesWindows windows = OnlineSalesWindows::at(clock);
    // The edges are tight on purpose: last-month is delivered one second before the month opens.
    // The cancelled order has a delivery time today, so its status alone must keep it out.
    const QList<OnlineOrder> orders = {
        order(u"today"_s, OrderStatus::delivered, 10000, "2026-03-01T09:00:00Z", "2026-03-11T06:00:00Z"),
        order(u"dollars"_s, OrderStatus::delivered, 20, "2026-03-11T07:00:00Z", "2026-03-11T08:00:00Z", u"USD"_s),
        // No delivery time: it counts on the day it was made, Monday.
        order(u"undated"_s, OrderStatus::delivered, 5000, "2026-03-09T10:00:00Z"),
        // Delivered on Sunday: last week, this month.
        order(u"sunday"_s, OrderStatus::delivered, 3000, "2026-03-07T10:00:00Z", "2026-03-08T10:00:00Z"),
        // The windows have no end.
        order(u"future"_s, OrderStatus::delivered, 700, "2026-03-12T10:00:00Z", "2026-03-12T11:00:00Z"),
        order(u"last-month"_s, OrderStatus::delivered, 9000, "2026-02-27T10:00:00Z", "2026-02-28T20:59:59Z"),
        order(u"pending"_s, OrderStatus::pending, 80000, "2026-03-11T07:00:00Z"),
        order(u"cancelled"_s, OrderStatus::cancelled, 90000, "2026-03-11T07:00:00Z", "2026-03-11T08:00:00Z"),
    };
    // At 1310 the 20 dollars become 26,200 dinars. That gives 36,900 for today, 41,900 for the
    // week with undated, and 44,900 for the month with sunday.
    const OnlineSalesFigures f = OnlineSalesFigures::of(orders, windows, 1310);
    EXPECT_DOUBLE_EQ(f.today, 10000 + 20 * 1310 + 700);
    // The three are today, dollars and future. A window has a start but no end, so tomorrow's
    // delivery is counted too.
    EXPECT_EQ(f.ordersToday, 3);
    EXPECT_DOUBLE_EQ(f.week, 10000 + 20 * 1310 + 700 + 5000);
    EXPECT_DOUBLE_EQ(f.month, 10000 + 20 * 1310 + 700 + 5000 + 3000);

    const OnlineSalesFigures none = OnlineSalesFigures::of({}, windows, 1310);
    EXPECT_EQ(none.today, 0.0);
    EXPECT_EQ(none.ordersToday, 0);
    // Only the dollar order is passed, with no usable rate. The figure falls back to 1500 dinars a
    // dollar, so 20 dollars give 30,000.
    const OnlineSalesFigures noRate = OnlineSalesFigures::of({orders.at(1)}, windows, 0);
    EXPECT_DOUBLE_EQ(noRate.today, 20 * 1500.0) << "a rate of 0 never turns dollars into nothing";
}

TEST(OnlineSalesSummaryTest, SummaryLoadsUntilTheDeliveredListArrivesThenFollowsIt)
{
    FakeClock clock(iso("2026-03-11T09:00:00Z"));
    SharedCloud cloud{clock};
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, u"owner1"_s}), {{u"ownerId"_s, u"owner1"_s}}));
    CashTill till(cloud, u"owner1"_s);
    // Offline, the list under test is made of what storeLocally puts on the device.
    till.machine.setOnline(false);
    OnlineOrdersRepository orders(till.machine.database, *till.machine.local, *till.machine.sync, nullptr,
                                  RepositoryEnvironment{&clock, &till.machine.connectivity});
    orders.storeLocally(order(u"a"_s, OrderStatus::delivered, 10000, "2026-03-11T06:00:00Z", "2026-03-11T07:00:00Z"));
    orders.storeLocally(order(u"b"_s, OrderStatus::delivered, 10, "2026-03-11T06:00:00Z", "2026-03-11T07:00:00Z", u"USD"_s));
    orders.storeLocally(order(u"c"_s, OrderStatus::pending, 99999, "2026-03-11T06:00:00Z"));

    // The figures read the rate through a lambda that captures this variable by reference, so it
    // is declared before them and outlives them.
    std::optional<double> rate = 1300;
    // One stream already narrowed to delivered orders is shared by the four figures, so the
    // pending order c never reaches them.
    auto delivered = orders.watchShopOrders(u"owner1"_s, OrderStatus::delivered);
    using M = OnlineSalesFigure::Measure;
    auto figure = [&](M m) {
        return std::make_shared<OnlineSalesFigure>(m, delivered, [&rate] { return rate; }, clock);
    };
    // The arguments are told apart by position alone: today, week, month, then the order count.
    OnlineSalesSummarySource summary(figure(M::todayTotal), figure(M::weekTotal), figure(M::monthTotal),
                                     figure(M::ordersToday));
    // The stream delivers the device's list at once to its first listener.
    till.machine.runUntil([&] { return !summary.summary().isLoading; }, std::chrono::milliseconds(500));
    OnlineSalesSummary s = summary.summary();
    EXPECT_FALSE(s.isLoading);
    // The 10 dollars at 1300 make 13,000, so the total is 23,000.
    EXPECT_DOUBLE_EQ(s.todayTotal, 10000 + 10 * 1300);
    EXPECT_DOUBLE_EQ(s.monthTotal, 10000 + 10 * 1300);
    EXPECT_EQ(s.ordersToday, 2);

    // Nothing is rebuilt after this write: the count must go from 2 to 3 and the total to 25,000
    // through the same stream.
    orders.storeLocally(order(u"d"_s, OrderStatus::delivered, 2000, "2026-03-11T08:00:00Z", "2026-03-11T08:30:00Z"));
    ASSERT_TRUE(till.machine.runUntil([&] { return summary.summary().ordersToday == 3; }));
    EXPECT_DOUBLE_EQ(summary.summary().todayTotal, 10000 + 10 * 1300 + 2000);

    // Missing figures count as still loading, with a total of zero, so the source can be read
    // before it has anything to follow.
    OnlineSalesSummarySource empty(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(empty.summary().isLoading);
    EXPECT_EQ(empty.summary().todayTotal, 0.0);
}

} // namespace
} // namespace norvale::test
