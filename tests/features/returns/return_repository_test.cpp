#include "features/returns/data/return_repository.h"

#include "core/data/repo_test_fixture.h"
#include "shared/utils/shop_date_utils.h"
#include "support/drive.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

const QString kShop = QStringLiteral("owner1");

QDateTime utcAt(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

ReturnTransaction returnAt(const QString &id, const QDateTime &at, double refund, const QString &by = u"emp1"_s)
{
    ReturnTransaction r;
    r.id = id;
    r.shopId = kShop;
    r.processedByEmployeeId = by;
    r.refundAmountInPrimaryCurrency = refund;
    r.createdAt = Timestamp::fromDateTime(at);
    return r;
}

QStringList idsOf(const QList<ReturnTransaction> &returns)
{
    QStringList ids;
    for (const ReturnTransaction &r : returns)
        ids.append(r.id.value_or(u"<none>"_s));
    return ids;
}

class ReturnRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.setNow(Timestamp::fromDateTime(utcAt(2025, 3, 20, 9, 0)));
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        machine = std::make_unique<Machine>(cloud, kShop);
        repository = std::make_unique<ReturnRepository>(machine->database, *machine->local, *machine->sync, nullptr,
                                                        RepositoryEnvironment{&clock, &machine->connectivity});
    }

    QList<ReturnTransaction> range(const QDateTime &start, const QDateTime &end)
    {
        return drive(repository->getReturnsForDateRange(kShop, start, end), clock);
    }

    void putInCloud(const QString &id, const QVariantMap &data)
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"returns"_s, id}), data));
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::unique_ptr<ReturnRepository> repository;
};

TEST(ReturnTransactionTest, ReadsTheStoredShapesAndRefusesWrongKinds)
{
    const FakeClock clock(Timestamp(1'700'000'000, 0));
    const Timestamp exact(1'742'000'000, 123'456'789);
    const ReturnTransaction kept = ReturnTransaction::fromMap(returnAt(u"r1"_s, utcAt(2025, 3, 1, 0, 0), 9000).toMap(), clock);
    EXPECT_EQ(kept, returnAt(u"r1"_s, utcAt(2025, 3, 1, 0, 0), 9000));

    // The older dinar key, a timestamp to the nanosecond, ISO text with an offset.
    const ReturnTransaction legacy = ReturnTransaction::fromMap(
        {{u"refundAmountIqd"_s, 5000}, {u"createdAt"_s, QVariant::fromValue(exact)}, {u"processedByEmployeeId"_s, u"e"_s}}, clock);
    EXPECT_DOUBLE_EQ(legacy.refundAmountInPrimaryCurrency, 5000);
    EXPECT_EQ(legacy.createdAt, exact);
    EXPECT_FALSE(legacy.id.has_value());
    const ReturnTransaction iso = ReturnTransaction::fromMap({{u"createdAt"_s, u"2025-03-01T03:00:00+03:00"_s}}, clock);
    EXPECT_EQ(iso.createdAt, Timestamp::fromDateTime(utcAt(2025, 3, 1, 0, 0)));
    EXPECT_DOUBLE_EQ(iso.refundAmountInPrimaryCurrency, 0);
    // No date at all: the clock's now.
    EXPECT_EQ(ReturnTransaction::fromMap({}, clock).createdAt, clock.now());

    EXPECT_THROW(ReturnTransaction::fromMap({{u"refundAmountInPrimaryCurrency"_s, u"5000"_s}}, clock), FormatError);
    EXPECT_THROW(ReturnTransaction::fromMap({{u"processedByEmployeeId"_s, 7}}, clock), FormatError);
}

// The picked day 19 March: Iraq midnight to Iraq midnight, in any machine zone.
TEST_F(ReturnRepositoryTest, OneDayRangeRunsFromIraqMidnightToIraqMidnight)
{
    machine->setOnline(false);
    for (const ReturnTransaction &r : {returnAt(u"before"_s, utcAt(2025, 3, 18, 20, 59, 59), 1),
                                       returnAt(u"atMidnight"_s, utcAt(2025, 3, 18, 21, 0), 2),
                                       returnAt(u"lastSecond"_s, utcAt(2025, 3, 19, 20, 59, 59), 3),
                                       returnAt(u"nextDay"_s, utcAt(2025, 3, 19, 21, 0), 4)})
        machine->local->saveReturn(kShop, r.toMap());
    const QDateTime day = ShopDateUtils::startOfDayIraq(QDate(2025, 3, 19));
    EXPECT_EQ(idsOf(range(day, day)), (QStringList{u"lastSecond"_s, u"atMidnight"_s}));

    // Recorded and removed after the read: the next read follows the box.
    machine->local->saveReturn(kShop, returnAt(u"noon"_s, utcAt(2025, 3, 19, 9, 0), 5).toMap());
    machine->local->box(ReturnRepository::kBox)->remove(kShop + u"_atMidnight"_s);
    EXPECT_EQ(idsOf(range(day, day)), (QStringList{u"lastSecond"_s, u"noon"_s}));
}

TEST_F(ReturnRepositoryTest, OnlineTheCloudsCopiesAreKeptAndWinByIdWhileLocalOnesStay)
{
    machine->setOnline(true);
    machine->local->saveReturn(kShop, returnAt(u"both"_s, utcAt(2025, 3, 10, 9, 0), 100).toMap());
    machine->local->saveReturn(kShop, returnAt(u"localOnly"_s, utcAt(2025, 3, 11, 9, 0), 50).toMap());
    // The returns feature's own keys ride along and must survive the copy to this machine.
    putInCloud(u"both"_s, {{u"shopId"_s, kShop}, {u"processedByEmployeeId"_s, u"emp1"_s},
                          {u"refundAmountInPrimaryCurrency"_s, 120.0},
                          {u"createdAt"_s, QVariant::fromValue(Timestamp::fromDateTime(utcAt(2025, 3, 10, 9, 5)))},
                          {u"originalSaleId"_s, u"s1"_s}});
    putInCloud(u"cloudOnly"_s, {{u"shopId"_s, kShop}, {u"processedByEmployeeId"_s, u"emp2"_s},
                               {u"refundAmountInPrimaryCurrency"_s, 30.0},
                               {u"createdAt"_s, QVariant::fromValue(Timestamp::fromDateTime(utcAt(2025, 3, 12, 9, 0)))}});

    const QList<ReturnTransaction> merged = range(utcAt(2025, 3, 1, 0, 0), utcAt(2025, 3, 20, 0, 0));
    EXPECT_EQ(idsOf(merged), (QStringList{u"cloudOnly"_s, u"localOnly"_s, u"both"_s}));
    ASSERT_EQ(merged.size(), 3);
    EXPECT_DOUBLE_EQ(merged[2].refundAmountInPrimaryCurrency, 120);

    bool keptWhole = false;
    for (const QVariantMap &stored : machine->local->getAllReturns(kShop))
        keptWhole |= stored.value(u"id"_s) == u"both"_s && stored.value(u"originalSaleId"_s) == u"s1"_s;
    EXPECT_TRUE(keptWhole) << "the cloud's whole document is stored";
    EXPECT_TRUE(machine->queue->list().records.isEmpty());

    // Offline afterwards the machine answers the same three.
    machine->setOnline(false);
    EXPECT_EQ(idsOf(range(utcAt(2025, 3, 1, 0, 0), utcAt(2025, 3, 20, 0, 0))),
              (QStringList{u"cloudOnly"_s, u"localOnly"_s, u"both"_s}));
}

TEST_F(ReturnRepositoryTest, AnUnreadableLocalReturnIsLeftOutAndTheRestAnswers)
{
    machine->setOnline(false);
    machine->local->saveReturn(kShop, returnAt(u"good"_s, utcAt(2025, 3, 10, 9, 0), 1).toMap());
    QVariantMap damaged = returnAt(u"bad"_s, utcAt(2025, 3, 10, 9, 0), 1).toMap();
    damaged.insert(u"refundAmountInPrimaryCurrency"_s, u"lots"_s);
    machine->local->saveReturn(kShop, damaged);
    EXPECT_EQ(idsOf(range(utcAt(2025, 3, 1, 0, 0), utcAt(2025, 3, 20, 0, 0))), QStringList{u"good"_s});
}

} // namespace
} // namespace norvale::test
