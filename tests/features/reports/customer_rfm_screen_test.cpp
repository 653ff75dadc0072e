/*
 * Checks how clients are sorted into segments by their purchases, and how the segments screen
 * loads and shows them. The first tests give buildRfmRows handmade sales and a fixed now. The
 * later ones run the real screen over fake reads that filter the fixture's lists, note each period
 * asked for and can be made slow. Ages are counted back from kNow, which is also the fake clock's
 * time, so day boundaries are exact. Loads finish in the event loop, so a test has to wait after
 * opening the screen or clicking a chip before it checks rows.
 */
#include "features/reports/presentation/customer_rfm/customer_rfm_screen.h"

#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "shared/features/access_sources.h"
#include "shared/utils/shop_date_utils.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QCoroTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// 6 December 2025, 08:46:40 in Iraq.
const Timestamp kNow = Timestamp::fromMillis(1'765'000'000'000);
// In seconds, to go with addSeconds, while kNow is given in milliseconds.
constexpr qint64 kDay = 86'400;

// The id joins client, age and total, so two sales of one client need a different age or total to
// stay distinct.
Sale saleOf(const QString &client, qint64 secondsAgo, double total, double refunded = 0)
{
    Sale s;
    s.id = client + QString::number(secondsAgo) + QString::number(total);
    s.clientId = client;
    s.createdAt = kNow.addSeconds(-secondsAgo);
    s.totalInPrimaryCurrency = total;
    s.refundedInPrimaryCurrency = refunded;
    return s;
}

Client clientOf(const QString &id, double debt = 0)
{
    Client c(u"SHOP"_s, u"زبون "_s + id);
    c.id = id;
    c.debtInPrimaryCurrency = debt;
    return c;
}

// One sale a day going back from lastDaysAgo: a count of 5 and a last of 10 gives sales 10, 11,
// 12, 13 and 14 days ago. The newest is therefore exactly lastDaysAgo old, and the ids differ.
QList<Sale> times(const QString &client, int count, qint64 lastDaysAgo, double total = 1000, double refunded = 0)
{
    QList<Sale> out;
    for (int i = 0; i < count; ++i)
        out.append(saleOf(client, (lastDaysAgo + i) * kDay, total, refunded));
    return out;
}

// EXPECT is used because ASSERT cannot return from a function with a result. An empty list yields
// occasional only to avoid first() on nothing; the failure is already recorded, even where
// occasional was expected.
RfmSegment segmentOf(const QList<Sale> &sales)
{
    const QList<RfmRow> rows = buildRfmRows({clientOf(u"c"_s)}, sales, kNow);
    EXPECT_EQ(rows.size(), 1);
    return rows.isEmpty() ? RfmSegment::occasional : rows.first().segment;
}

TEST(CustomerRfmTest, TheSegmentsAsATable)
{
    struct Case {
        const char *name;
        QList<Sale> sales;
        RfmSegment segment;
    };
    // Neighbouring cases change one number to show where a segment ends. Two purchases are
    // occasional at exactly 60 days and lost at 61, while three at 61 days are atRisk. The
    // refunded case shows that refunds do not take away purchases.
    const QList<Case> cases{
        {"5 in 10 days, all refunded", times(u"c"_s, 5, 10, 1000, 1000), RfmSegment::loyal},
        {"5, the last 3 days ago", times(u"c"_s, 5, 3), RfmSegment::champion},
        {"4, the last 3 days ago", times(u"c"_s, 4, 3), RfmSegment::loyal},
        {"2, the last 3 days ago", times(u"c"_s, 2, 3), RfmSegment::recentBuyer},
        {"2, the last 20 days ago", times(u"c"_s, 2, 20), RfmSegment::occasional},
        {"3, the last 20 days ago", times(u"c"_s, 3, 20), RfmSegment::loyal},
        {"3, the last 40 days ago", times(u"c"_s, 3, 40), RfmSegment::occasional},
        {"3, the last 61 days ago", times(u"c"_s, 3, 61), RfmSegment::atRisk},
        {"2, the last 61 days ago", times(u"c"_s, 2, 61), RfmSegment::lost},
        {"2, the last exactly 60 days ago", times(u"c"_s, 2, 60), RfmSegment::occasional},
    };
    for (const Case &c : cases)
        EXPECT_EQ(segmentOf(c.sales), c.segment) << c.name;
}

TEST(CustomerRfmTest, RecencyWalkInsAndRefundsAboveTheTotal)
{
    // Only two rows come out of three clients and five sales: "quiet" bought nothing, one sale has
    // no client, and "gone" is not in the client list.
    const QList<RfmRow> rows = buildRfmRows(
        {clientOf(u"a"_s), clientOf(u"b"_s), clientOf(u"quiet"_s)},
        {saleOf(u"a"_s, 23 * 3600, 1000), saleOf(u""_s, 60, 9999), saleOf(u"gone"_s, 60, 9999),
         saleOf(u"b"_s, 5 * kDay, 1000, 1500), saleOf(u"b"_s, 2 * kDay, 500)},
        kNow);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].clientName, u"زبون a"_s);
    EXPECT_EQ(rows[0].recency, 0) << "23 hours ago is 0 days";
    // The older sale gives 1000 - 1500, held at 0, and the newer one adds 500. Without the floor
    // the sum would be 0.
    EXPECT_EQ(rows[1].spend, 500) << "a refund above its total adds 0";
    EXPECT_EQ(rows[1].purchaseCount, 2) << "but counts a purchase";
    EXPECT_EQ(rows[1].recency, 2);
}

void shoot(QWidget *widget, const QString &name)
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/reports"_s;
    // Saving does not create missing folders, so the path is made first.
    QDir().mkpath(dir);
    EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + u".png"_s)));
}

// The screen over fake reads; each read of the sales is noted with its period.
class CustomerRfmScreenTest : public ::testing::Test {
protected:
    // The callbacks read the fixture's members at the time of each load, so a test can change
    // sales or delays between clicks. They capture this, so the screen must not outlive the
    // fixture.
    CustomerRfmScreen::Services services()
    {
        CustomerRfmScreen::Services s;
        s.shop = &shop;
        s.clock = clock;
        s.clients = [this](QString) -> QCoro::Task<QList<Client>> {
            const QList<Client> copy = clients;
            co_return copy;
        };
        s.sales = [this](QString, Timestamp start, Timestamp end) -> QCoro::Task<QList<Sale>> {
            // Noted before any delay, so the list keeps the order in which the loads began, even
            // when they finish in another.
            asked.append({start, end});
            // Each read takes one delay from the front; with none left it answers without waiting.
            const int delay = delays.isEmpty() ? 0 : delays.takeFirst();
            if (delay > 0) {
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(delay);
                co_await timer;
            }
            QList<Sale> out;
            for (const Sale &sale : std::as_const(sales))
                if (sale.createdAt >= start && sale.createdAt <= end)
                    out.append(sale);
            co_return out;
        };
        return s;
    }
    // Gives up after about 2 seconds (200 waits of 10 ms). qWait keeps the event loop running,
    // which the loads need in order to finish.
    bool waitUntil(const std::function<bool()> &condition)
    {
        for (int i = 0; i < 200 && !condition(); ++i)
            QTest::qWait(10);
        return condition();
    }
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kNow);
    ManualShopSource shop{ShopState::of(ShopAccess{u"SHOP"_s, u"SHOP"_s, {}})};
    QList<Client> clients{clientOf(u"today"_s, 25000), clientOf(u"yesterday"_s), clientOf(u"old"_s)};
    // One hour ago is still 6 December in Iraq, a full day ago is the 5th, and 50 days ago falls
    // only in the opening's 90 days. Each period thus has its own set of buyers.
    QList<Sale> sales{saleOf(u"today"_s, 3600, 3000), saleOf(u"yesterday"_s, kDay, 2000), saleOf(u"old"_s, 50 * kDay, 1000)};
    QList<std::pair<Timestamp, Timestamp>> asked;
    QList<int> delays;
};

TEST_F(CustomerRfmScreenTest, OpeningCoversNinetyDaysWithNoChipMarked)
{
    CustomerRfmScreen screen(services());
    screen.resize(390, 800);
    screen.show();
    EXPECT_EQ(screen.content(), CustomerRfmScreen::Content::empty) << "the first frame";
    ASSERT_TRUE(waitUntil([&] { return screen.content() == CustomerRfmScreen::Content::list; }));
    ASSERT_EQ(asked.size(), 1);
    // Counted back from the moment of loading, not from the start of a day.
    EXPECT_EQ(asked[0].first, kNow.addSeconds(-90 * kDay));
    EXPECT_EQ(asked[0].second, kNow);
    EXPECT_FALSE(screen.preset().has_value());
    for (QPushButton *chip : screen.chips()->chips())
        EXPECT_FALSE(ReportQuickRangeChips::isChipSelected(chip)) << chip->text().toStdString();
    EXPECT_EQ(screen.headerText(), u"الفترة: آخر 90 يوم"_s);
    EXPECT_EQ(screen.rows().size(), 3);
    int total = 0;
    for (const auto &[segment, count] : screen.segmentChips())
        total += count;
    // Each client falls into one segment, so the chips' counts add up to the number of cards.
    EXPECT_EQ(total, screen.cardCount());
    EXPECT_EQ(screen.cardCount(), 3);
    QTest::qWait(50);
    shoot(&screen, u"customer_rfm_list_narrow"_s);
    screen.resize(1000, 700);
    QTest::qWait(50);
    shoot(&screen, u"customer_rfm_list"_s);
}

TEST_F(CustomerRfmScreenTest, TodayAndYesterdayAreTheirOwnPeriods)
{
    CustomerRfmScreen screen(services());
    screen.resize(390, 760);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.content() == CustomerRfmScreen::Content::list; }));
    QPushButton *todayChip = screen.chips()->chips().at(0);
    todayChip->click();
    // Waits on loading, because the content was already a list before the click.
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    ASSERT_EQ(screen.rows().size(), 1);
    EXPECT_EQ(screen.rows()[0].clientName, u"زبون today"_s);
    EXPECT_TRUE(ReportQuickRangeChips::isChipSelected(todayChip));
    EXPECT_EQ(screen.headerText(), u"الفترة: اليوم"_s);

    QPushButton *yesterdayChip = screen.chips()->chips().at(1);
    yesterdayChip->click();
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    ASSERT_EQ(screen.rows().size(), 1) << "yesterday only, not yesterday until now";
    EXPECT_EQ(screen.rows()[0].clientName, u"زبون yesterday"_s);
    // The sale is exactly 24 hours before kNow, hence 1; counted to the end of yesterday it would
    // be 0.
    EXPECT_EQ(screen.rows()[0].recency, 1) << "recency still counts to the moment of loading";
    EXPECT_EQ(screen.headerText(), u"الفترة: أمس"_s);
    const QDate yesterday = ShopDateUtils::iraqDate(kNow.toDateTime()).addDays(-1);
    EXPECT_EQ(asked.last().first, Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(yesterday)));
    EXPECT_EQ(asked.last().second, Timestamp::fromDateTime(ShopDateUtils::endOfDayIraq(yesterday)));

    // A period without buyers names the chip in the empty message.
    sales.clear();
    // A second click on the chip loads again and finds the emptied list.
    todayChip->click();
    ASSERT_TRUE(waitUntil([&] { return screen.content() == CustomerRfmScreen::Content::empty; }));
    EXPECT_EQ(screen.emptyMessage(), u"لا توجد مشتريات مرتبطة بزبائن خلال الفترة: اليوم"_s);
    shoot(&screen, u"customer_rfm_empty"_s);
}

TEST_F(CustomerRfmScreenTest, TheLastLoadWins)
{
    CustomerRfmScreen screen(services());
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.content() == CustomerRfmScreen::Content::list; }));
    // Set after the opening load has finished, which would otherwise use up the 300.
    delays = {300, 10};
    screen.chips()->chips().at(3)->click();  // this month: slow
    screen.chips()->chips().at(0)->click();  // today: quick
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    // Longer than the slow read's 300 ms, so its late answer has arrived by the check. This month
    // would show two buyers, today shows one.
    QTest::qWait(400);
    ASSERT_EQ(screen.rows().size(), 1) << "the slower, older load is dropped";
    EXPECT_EQ(screen.rows()[0].clientName, u"زبون today"_s);
    EXPECT_EQ(screen.preset(), ReportQuickRange::today);
}

} // namespace
} // namespace norvale::test
