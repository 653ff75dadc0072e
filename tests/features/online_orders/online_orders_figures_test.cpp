// The inbox's rules over a list of orders: the tabs, the search and today's figures on Iraq's
// calendar.

#include "features/online_orders/application/shop_online_orders.h"

#include "core/base/clock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// A fixed offset of 10,800 seconds, three hours ahead of UTC.
const QTimeZone kIraq = QTimeZone(10800);

Timestamp iraqTime(int day, int hour, int minute)
{
    return Timestamp::fromDateTime(QDateTime(QDate(2026, 3, day), QTime(hour, minute), kIraq));
}

// All orders built here share one customer name and phone, so a search that matches either of them
// finds the whole list. The update time starts equal to the creation time.
OnlineOrder order(QString id, int number, OrderStatus status, Timestamp created, double total = 10000,
                  QString currency = u"IQD"_s, std::optional<Timestamp> delivered = std::nullopt)
{
    OnlineOrder o;
    o.id = std::move(id);
    o.shopId = u"s1"_s;
    o.orderNumber = number;
    o.status = status;
    o.createdAt = created;
    o.updatedAt = created;
    o.total = total;
    o.currency = std::move(currency);
    o.deliveredAt = delivered;
    o.customer.name = u"Ahmed علي"_s;
    o.customer.phone = u"0770 123 4567"_s;
    return o;
}

// Six orders of 5 March: pending, accepted, ready, cancelled, a dollar order created and
// delivered that day, and one created the day before and delivered that day.
QList<OnlineOrder> sixOrders()
{
    // The dollar order is created at 00:10 in Iraq, which is 21:10 UTC on 4 March: a count by UTC
    // days would put it on the wrong day.
    return {order(u"abcPENDING"_s, 12, OrderStatus::pending, iraqTime(5, 9, 0), 20000),
            order(u"accepted1"_s, 13, OrderStatus::accepted, iraqTime(5, 10, 0)),
            order(u"ready1"_s, 14, OrderStatus::ready, iraqTime(5, 11, 0)),
            order(u"cancelled1"_s, 15, OrderStatus::cancelled, iraqTime(5, 12, 0)),
            order(u"usd1"_s, 16, OrderStatus::delivered, iraqTime(5, 0, 10), 25, u"USD"_s, iraqTime(5, 8, 0)),
            order(u"yesterday1"_s, 11, OrderStatus::delivered, iraqTime(4, 22, 0), 30000, u"IQD"_s, iraqTime(5, 1, 0))};
}

TEST(OnlineOrdersFiguresTest, TabsCountByStatusAndOnlyAllHoldsTheCancelled)
{
    const QList<OnlineOrder> orders = sixOrders();
    EXPECT_EQ(OnlineOrdersFigures::tabCount(orders, OrdersTab::all), 6);
    // The three narrower tabs add up to 1 + 2 + 2 = 5; accepted and ready are the two in progress,
    // and the sixth order, the cancelled one, is counted under all alone.
    EXPECT_EQ(OnlineOrdersFigures::tabCount(orders, OrdersTab::pending), 1);
    EXPECT_EQ(OnlineOrdersFigures::tabCount(orders, OrdersTab::inProgress), 2);
    EXPECT_EQ(OnlineOrdersFigures::tabCount(orders, OrdersTab::delivered), 2);
    for (OrdersTab tab : {OrdersTab::pending, OrdersTab::inProgress, OrdersTab::delivered}) {
        for (const OnlineOrder &o : OnlineOrdersFigures::tabOrders(orders, tab, {}))
            EXPECT_NE(o.status, OrderStatus::cancelled);
    }
    const QList<OnlineOrder> all = OnlineOrdersFigures::tabOrders(orders, OrdersTab::all, {});
    ASSERT_EQ(all.size(), 6);
    // The cancelled order was created at 12:00, after the others of that day; the last one dates
    // from 22:00 the evening before.
    EXPECT_EQ(all.first().id, u"cancelled1"_s) << "newest first";
    EXPECT_EQ(all.last().id, u"yesterday1"_s);
}

struct SearchCase {
    const char *text;
    QStringList found;
};

// Runs the search on the "all" tab, so the cancelled order can be found as well.
class OnlineOrdersSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(OnlineOrdersSearchTest, MatchesTheIdTheNameThePhoneAndTheNumber)
{
    QStringList found;
    for (const OnlineOrder &o : OnlineOrdersFigures::tabOrders(sixOrders(), OrdersTab::all, QString::fromUtf8(GetParam().text)))
        found.append(o.id);
    // Both lists are sorted since only the set of orders matters here, not their sequence.
    found.sort();
    QStringList expected = GetParam().found;
    expected.sort();
    EXPECT_EQ(found, expected);
}

// Letter case is ignored, in ids and names alike. A leading # limits the search to the order
// number, so "#12" finds one order, while "12" also hits the phone 0770 123 4567 that all six
// share. The phone is compared as stored, spaces included: "123 45" matches and "1234567" does
// not. A # with no number finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnlineOrdersSearchTest,
    ::testing::Values(SearchCase{"ABC", {u"abcPENDING"_s}}, SearchCase{"#12", {u"abcPENDING"_s}},
                      SearchCase{"12", {u"abcPENDING"_s, u"accepted1"_s, u"ready1"_s, u"cancelled1"_s, u"usd1"_s,
                                        u"yesterday1"_s}},
                      SearchCase{"#13", {u"accepted1"_s}}, SearchCase{"#", {}}, SearchCase{"ready", {u"ready1"_s}},
                      SearchCase{"AHMED", {u"abcPENDING"_s, u"accepted1"_s, u"ready1"_s, u"cancelled1"_s, u"usd1"_s,
                                           u"yesterday1"_s}},
                      SearchCase{"123 45", {u"abcPENDING"_s, u"accepted1"_s, u"ready1"_s, u"cancelled1"_s, u"usd1"_s,
                                            u"yesterday1"_s}},
                      SearchCase{"1234567", {}}, SearchCase{"#99", {}}));

TEST(OnlineOrdersFiguresTest, TheNumberAloneFindsItsOrderWhenNothingElseHoldsTheDigits)
{
    // The shared phone is replaced by one without "12" in it; otherwise every order would match
    // through its phone and the number would prove nothing.
    QList<OnlineOrder> orders = sixOrders();
    for (OnlineOrder &o : orders)
        o.customer.phone = u"07805556677"_s;
    QStringList found;
    for (const OnlineOrder &o : OnlineOrdersFigures::tabOrders(orders, OrdersTab::all, u"12"_s))
        found.append(o.id);
    EXPECT_EQ(found, QStringList{u"abcPENDING"_s}) << "\"12\" is order 12 and in no id, name or phone";
}

// A time of 5 March on Iraq's clock and the figures expected at that time.
struct DayCase {
    int hour;
    int minute;
    int createdToday;
    double revenue;
};

class OnlineOrdersTodayTest : public ::testing::TestWithParam<DayCase> {};

TEST_P(OnlineOrdersTodayTest, TodayIsIraqsDayAndDollarsCountAtTheRate)
{
    // The two times fall on different UTC days: 00:30 in Iraq is 21:30 UTC on the 4th, 23:30 is
    // 20:30 UTC on the 5th. Equal figures for both show that Iraq's day decides. At 00:30 the
    // orders of 09:00 and later lie ahead of the clock and still count, as the day is compared and
    // not the hour.
    FakeClock clock(iraqTime(5, GetParam().hour, GetParam().minute));
    const OrdersTodayFigures figures = OnlineOrdersFigures::today(sixOrders(), clock, 1500);
    EXPECT_EQ(figures.pending, 1);
    EXPECT_EQ(figures.createdToday, GetParam().createdToday);
    EXPECT_DOUBLE_EQ(figures.revenueIqd, GetParam().revenue);
}

// At 23:30 and 00:30 of 5 March Iraq time: the five orders created on the 5th, the dollar one
// delivered at 25 x 1,500; the one created on the 4th counts in neither figure.
INSTANTIATE_TEST_SUITE_P(Hours, OnlineOrdersTodayTest,
                         ::testing::Values(DayCase{23, 30, 5, 37500}, DayCase{0, 30, 5, 37500}));

TEST(OnlineOrdersFiguresTest, TheNextIraqDayCountsNothingOfTheFifth)
{
    // 00:30 on the 6th in Iraq is still 21:30 UTC on the 5th, so a day taken from UTC would go on
    // counting the orders of the 5th.
    FakeClock clock(iraqTime(6, 0, 30));
    const OrdersTodayFigures figures = OnlineOrdersFigures::today(sixOrders(), clock, 1500);
    EXPECT_EQ(figures.createdToday, 0);
    EXPECT_DOUBLE_EQ(figures.revenueIqd, 0);
}

} // namespace
} // namespace norvale::test
