#include "features/sales/data/sales_repository.h"

#include "core/data/repo_test_fixture.h"
#include "shared/utils/shop_date_utils.h"
#include "support/drive.h"
#include "support/forwarding_database.h"
#include "features/sales/data/sale_local_records.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

const QString kShop = QStringLiteral("owner1");

QDateTime utcAt(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

Sale saleAt(const QString &id, const QDateTime &at, double total, const QString &shopId = kShop)
{
    Sale sale;
    sale.id = id;
    sale.shopId = shopId;
    sale.employeeId = u"emp1"_s;
    sale.createdAt = Timestamp::fromDateTime(at);
    sale.totalInPrimaryCurrency = total;
    sale.finalTotalAmount = total;
    return sale;
}

QDateTime iraqAt(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), ShopDateUtils::iraqZone());
}

QStringList idsOf(const QList<Sale> &sales)
{
    QStringList ids;
    for (const Sale &s : sales)
        ids.append(s.id.value_or(u"<none>"_s));
    return ids;
}

// One till of the shop "owner1" (owned by the signed-in account) and its sales repository.
class SalesRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.setNow(Timestamp::fromDateTime(utcAt(2025, 3, 20, 9, 0)));
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        machine = std::make_unique<Machine>(cloud, kShop);
        repository = std::make_unique<SalesRepository>(machine->database, *machine->local, *machine->sync,
                                                       &machine->auth,
                                                       RepositoryEnvironment{&clock, &machine->connectivity});
    }

    // An update of the sale queued inside a batch still open, so the sync engine leaves it waiting.
    void queueWaitingUpdate(const QString &saleId, double total)
    {
        SyncTransaction waiting;
        waiting.id = u"waiting-update-"_s + saleId;
        waiting.documentId = saleId;
        waiting.operationName = u"update"_s;
        waiting.operation = SyncOperation::update;
        waiting.collection = u"sales"_s;
        waiting.shopId = kShop;
        waiting.data = {{u"totalInPrimaryCurrency"_s, total}};
        waiting.timestamp = clock.now().toMillis();
        waiting.syncId = u"waiting-sync-"_s + saleId;
        waiting.batchId = u"open-batch"_s;
        waiting.batchToken = u"open-batch-token"_s;
        machine->queue->add(waiting);
    }

    QList<Sale> range(const QDateTime &start, const QDateTime &end)
    {
        return drive(repository->getSalesForDateRange(kShop, start, end), clock);
    }

    void putInCloud(const Sale &sale)
    {
        norvale::waitFor(cloud.trusted().set(
            CloudPath::fromSegments({u"shops"_s, kShop, u"sales"_s, *sale.id}), sale.toFirestore()));
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::unique_ptr<SalesRepository> repository;
};

// A picked day, 19 March, runs from Iraq midnight (18 March 21:00 UTC) to the next Iraq midnight
// (19 March 21:00 UTC), whatever zone the machine is in: this suite runs under three of them.
TEST_F(SalesRepositoryTest, OneDayRangeRunsFromIraqMidnightToIraqMidnight)
{
    const QList<Sale> stored = {
        saleAt(u"before"_s, utcAt(2025, 3, 18, 20, 59, 59), 1),
        saleAt(u"atMidnight"_s, utcAt(2025, 3, 18, 21, 0), 2),
        saleAt(u"noon"_s, utcAt(2025, 3, 19, 9, 0), 3),
        saleAt(u"lastSecond"_s, utcAt(2025, 3, 19, 20, 59, 59), 4),
        saleAt(u"nextDay"_s, utcAt(2025, 3, 19, 21, 0), 5),
        saleAt(u"otherShop"_s, utcAt(2025, 3, 19, 9, 0), 6, u"shop2"_s),
    };
    for (const Sale &s : stored)
        SaleLocalRecords(*machine->local).saveSale(s.shopId, s);

    const QDateTime day = ShopDateUtils::startOfDayIraq(QDate(2025, 3, 19));
    EXPECT_EQ(idsOf(range(day, day)), (QStringList{u"lastSecond"_s, u"noon"_s, u"atMidnight"_s}));
    // The same day picked as its start and any moment of it.
    EXPECT_EQ(idsOf(range(day, day.addSecs(23 * 3600))), (QStringList{u"lastSecond"_s, u"noon"_s, u"atMidnight"_s}));
    // A start with its clock time counts from that very moment.
    EXPECT_EQ(idsOf(range(utcAt(2025, 3, 19, 9, 0), day)), (QStringList{u"lastSecond"_s, u"noon"_s}));
}

TEST_F(SalesRepositoryTest, ASaleRecordedAfterAReadIsInTheNextRead)
{
    SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(u"first"_s, utcAt(2025, 3, 20, 6, 0), 10));
    const QDateTime start = utcAt(2025, 3, 1, 0, 0);
    const QDateTime end = utcAt(2025, 3, 20, 9, 0);
    EXPECT_EQ(idsOf(range(start, end)), QStringList{u"first"_s});

    SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(u"second"_s, utcAt(2025, 3, 20, 8, 0), 20));
    EXPECT_EQ(idsOf(range(start, end)), (QStringList{u"second"_s, u"first"_s}));
}

TEST_F(SalesRepositoryTest, ASellersRangeHoldsOnlyThatSellersSales)
{
    Sale other = saleAt(u"other"_s, utcAt(2025, 3, 19, 9, 0), 1);
    other.employeeId = u"emp2"_s;
    SaleLocalRecords(*machine->local).saveSale(kShop, other);
    SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(u"mine"_s, utcAt(2025, 3, 19, 10, 0), 2));
    // Stored by an older version: the time as a zone-less text, which reads as Iraq time.
    QVariantMap older = saleAt(u"older"_s, utcAt(2025, 3, 19, 11, 0), 3).toMap();
    older.insert(u"createdAt"_s, u"2025-03-19T23:30:00"_s);
    // Its own "id" of another kind: the key's id is the sale's.
    older.insert(u"id"_s, 17);
    machine->local->box(u"sales"_s)->put(kShop + u"_older"_s, older);
    const QDateTime day = ShopDateUtils::startOfDayIraq(QDate(2025, 3, 19));
    const QList<Sale> mine = drive(repository->getSalesForDateRange(kShop, day, day, u"emp1"_s), clock);
    EXPECT_EQ(idsOf(mine), (QStringList{u"older"_s, u"mine"_s}));
    EXPECT_EQ(idsOf(range(day, day)), (QStringList{u"older"_s, u"mine"_s, u"other"_s}));
}

TEST_F(SalesRepositoryTest, AMachineWithoutTheShopsSalesIsFilledFromTheCloudAndKeepsThem)
{
    machine->setOnline(true);
    // A sale of another shop on this machine does not count as the shop's.
    SaleLocalRecords(*machine->local).saveSale(u"shop2"_s, saleAt(u"elsewhere"_s, utcAt(2025, 3, 10, 9, 0), 1, u"shop2"_s));
    putInCloud(saleAt(u"c1"_s, utcAt(2025, 3, 10, 9, 0), 100));
    putInCloud(saleAt(u"c2"_s, utcAt(2025, 3, 12, 9, 0), 200));
    putInCloud(saleAt(u"outside"_s, utcAt(2025, 2, 1, 9, 0), 300));

    const QDateTime start = utcAt(2025, 3, 1, 0, 0);
    const QDateTime end = utcAt(2025, 3, 20, 0, 0);
    const QList<Sale> first = range(start, end);
    EXPECT_EQ(idsOf(first), (QStringList{u"c2"_s, u"c1"_s}));
    ASSERT_EQ(first.size(), 2);
    EXPECT_DOUBLE_EQ(first[0].totalInPrimaryCurrency, 200);

    // Kept on the machine, never queued back to the cloud.
    EXPECT_EQ(SaleLocalRecords(*machine->local).getAllSales(kShop).size(), 2);
    EXPECT_TRUE(machine->queue->list().records.isEmpty());

    // Offline now: the machine answers from what it kept.
    machine->setOnline(false);
    EXPECT_EQ(idsOf(range(start, end)), (QStringList{u"c2"_s, u"c1"_s}));
}

TEST_F(SalesRepositoryTest, AMachineHoldingTheShopsSalesAnswersFromTheBoxThenTopsItUpFromTheCloud)
{
    machine->setOnline(true);
    repository->markSalesBoxWhole(kShop);
    SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(u"local"_s, utcAt(2025, 3, 10, 9, 0), 1));
    // Changed in the cloud by another till since this machine stored it.
    SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(u"edited"_s, utcAt(2025, 3, 11, 9, 0), 5));
    putInCloud(saleAt(u"edited"_s, utcAt(2025, 3, 11, 9, 0), 50));
    // Changed here, the change still waiting for the cloud: the cloud's copy is the older one.
    SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(u"pending"_s, utcAt(2025, 3, 12, 9, 0), 7));
    putInCloud(saleAt(u"pending"_s, utcAt(2025, 3, 12, 9, 0), 70));
    queueWaitingUpdate(u"pending"_s, 7.0);
    putInCloud(saleAt(u"cloudOnly"_s, utcAt(2025, 3, 13, 9, 0), 2));
    putInCloud(saleAt(u"outside"_s, utcAt(2025, 2, 1, 9, 0), 3));

    const QDateTime start = utcAt(2025, 3, 1, 0, 0);
    const QDateTime end = utcAt(2025, 3, 20, 0, 0);
    // The box answers at once, before the cloud is asked.
    EXPECT_EQ(idsOf(range(start, end)), (QStringList{u"pending"_s, u"edited"_s, u"local"_s}));

    const auto held = [&](const QString &id) { return SaleLocalRecords(*machine->local).getSale(kShop, id); };
    ASSERT_TRUE(machine->runUntil([&] { return held(u"cloudOnly"_s).has_value(); }));
    ASSERT_TRUE(machine->runUntil([&] { return held(u"edited"_s)->totalInPrimaryCurrency == 50; }));
    const QList<Sale> topped = range(start, end);
    EXPECT_EQ(idsOf(topped), (QStringList{u"cloudOnly"_s, u"pending"_s, u"edited"_s, u"local"_s}));
    ASSERT_EQ(topped.size(), 4);
    EXPECT_DOUBLE_EQ(topped[1].totalInPrimaryCurrency, 7);
    EXPECT_DOUBLE_EQ(topped[2].totalInPrimaryCurrency, 50);
    EXPECT_FALSE(held(u"outside"_s).has_value());
    // Stored as the cloud holds them, never queued back.
    const QList<SyncTransaction> queued = machine->queue->list().records;
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued.first().id, u"waiting-update-pending"_s);
}

TEST_F(SalesRepositoryTest, AFailedTopUpLeavesTheBoxAsItWas)
{
    repository->markSalesBoxWhole(kShop);
    SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(u"local"_s, utcAt(2025, 3, 10, 9, 0), 1));
    putInCloud(saleAt(u"cloudOnly"_s, utcAt(2025, 3, 11, 9, 0), 2));
    // The machine believes it is online, the cloud refuses every call.
    machine->connectivity.setOnline(true);
    machine->context.setOffline(true);
    const QDateTime start = utcAt(2025, 3, 1, 0, 0);
    const QDateTime end = utcAt(2025, 3, 20, 0, 0);
    EXPECT_EQ(idsOf(range(start, end)), QStringList{u"local"_s});
    machine->runUntil([] { return false; }, std::chrono::minutes(1));
    EXPECT_EQ(idsOf(range(start, end)), QStringList{u"local"_s});
    EXPECT_FALSE(SaleLocalRecords(*machine->local).getSale(kShop, u"cloudOnly"_s).has_value());
}

// A report of a machine that holds none of the shop's sales and can't read the cloud fails: it
// must not show "no sales" for sales it could not read.
TEST_F(SalesRepositoryTest, AnEmptyMachineThatCantReadTheCloudFailsInsteadOfAnsweringNoSales)
{
    putInCloud(saleAt(u"c1"_s, utcAt(2025, 3, 10, 9, 0), 100));
    struct Case {
        const char *name;
        bool deviceOnline;
    };
    for (const Case &c : {Case{"offline", false}, Case{"the cloud refuses", true}}) {
        SCOPED_TRACE(c.name);
        machine->connectivity.setOnline(c.deviceOnline);
        machine->context.setOffline(true);
        try {
            range(utcAt(2025, 3, 1, 0, 0), utcAt(2025, 3, 20, 0, 0));
            ADD_FAILURE() << "answered instead of failing";
        } catch (const AppError &e) {
            EXPECT_EQ(e.code(), u"unavailable"_s);
        }
        EXPECT_TRUE(SaleLocalRecords(*machine->local).getAllSales(kShop).isEmpty());
    }
}

// A sale the device lacks answers none at once; the cloud's copy is fetched behind it (online
// only) and answers the next call.
TEST_F(SalesRepositoryTest, SaleByIdAnswersTheDevicesCopyOrNoneAtOnceAndFetchesBehind)
{
    const Sale local = saleAt(u"local"_s, utcAt(2025, 3, 20, 8, 0), 5000);
    SaleLocalRecords(*machine->local).saveSale(kShop, local);
    const Sale remote = saleAt(u"remote"_s, utcAt(2025, 3, 20, 8, 30), 7000);
    putInCloud(remote);
    const auto byId = [&](const QString &id) { return drive(repository->getSaleById(kShop, id), clock); };

    machine->setOnline(false);
    const std::optional<Sale> found = byId(u"local"_s);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->totalInPrimaryCurrency, 5000.0);
    EXPECT_FALSE(byId(u"remote"_s).has_value());
    machine->runUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(SaleLocalRecords(*machine->local).getSale(kShop, u"remote"_s).has_value()) << "offline: nothing is fetched";
    EXPECT_FALSE(byId(u""_s).has_value());

    machine->setOnline(true);
    EXPECT_FALSE(byId(u"remote"_s).has_value()) << "the first answer never waits on the cloud";
    ASSERT_TRUE(machine->runUntil([&] { return SaleLocalRecords(*machine->local).getSale(kShop, u"remote"_s).has_value(); }));
    const std::optional<Sale> fetched = byId(u"remote"_s);
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(fetched->totalInPrimaryCurrency, 7000.0);
    EXPECT_FALSE(byId(u"missing"_s).has_value());
    EXPECT_TRUE(machine->queue->list().records.isEmpty()) << "a fetched sale is never queued back";
}

// A client's history comes from the cloud as it is, newest first, even where this machine holds
// other sales of the client; nothing is stored or queued.
TEST_F(SalesRepositoryTest, ClientsSalesComeFromTheCloudNewestFirstAndAreNotKept)
{
    machine->setOnline(true);
    const auto ofClient = [&](const QString &id, const QDateTime &at, const std::optional<QString> &clientId) {
        Sale sale = saleAt(id, at, 100);
        sale.clientId = clientId;
        return sale;
    };
    putInCloud(ofClient(u"older"_s, utcAt(2025, 3, 1, 9, 0), u"c1"_s));
    putInCloud(ofClient(u"newest"_s, utcAt(2025, 3, 19, 9, 0), u"c1"_s));
    putInCloud(ofClient(u"middle"_s, utcAt(2025, 3, 10, 9, 0), u"c1"_s));
    putInCloud(ofClient(u"otherClient"_s, utcAt(2025, 3, 11, 9, 0), u"c2"_s));
    putInCloud(ofClient(u"walkIn"_s, utcAt(2025, 3, 12, 9, 0), std::nullopt));
    SaleLocalRecords(*machine->local).saveSale(kShop, ofClient(u"onlyHere"_s, utcAt(2025, 3, 18, 9, 0), u"c1"_s));

    const QList<Sale> sales = drive(repository->getSalesByClientId(kShop, u"c1"_s), clock);
    EXPECT_EQ(idsOf(sales), (QStringList{u"newest"_s, u"middle"_s, u"older"_s}));
    EXPECT_EQ(SaleLocalRecords(*machine->local).getAllSales(kShop).size(), 1) << "the cloud's answer is not stored";
    EXPECT_TRUE(machine->queue->list().records.isEmpty());
    EXPECT_TRUE(drive(repository->getSalesByClientId(kShop, u"nobody"_s), clock).isEmpty());
}

// "No sales" and "not read" must differ for a statement: offline, and a cloud that refuses, fail.
TEST_F(SalesRepositoryTest, ClientsSalesThatCantBeReadFailInsteadOfAnsweringNone)
{
    Sale sale = saleAt(u"s1"_s, utcAt(2025, 3, 1, 9, 0), 100);
    sale.clientId = u"c1"_s;
    putInCloud(sale);
    struct Case {
        const char *name;
        bool deviceOnline;
        bool cloudReachable;
    };
    for (const Case &c : {Case{"offline", false, false}, Case{"cloud refuses", true, false}}) {
        SCOPED_TRACE(c.name);
        machine->connectivity.setOnline(c.deviceOnline);
        machine->context.setOffline(!c.cloudReachable);
        try {
            drive(repository->getSalesByClientId(kShop, u"c1"_s), clock);
            ADD_FAILURE() << "answered instead of failing";
        } catch (const AppError &e) {
            EXPECT_EQ(e.code(), u"unavailable"_s);
        }
    }
    machine->setOnline(true);
    EXPECT_EQ(idsOf(drive(repository->getSalesByClientId(kShop, u"c1"_s), clock)), QStringList{u"s1"_s});
}

// What a listener of the live sales list last got, and how often.
struct SalesListener {
    explicit SalesListener(std::shared_ptr<SalesRepository::SalesStream> held)
        : stream(std::move(held)), subscription(stream->listen(&context, [this](const QList<Sale> &sales) {
              last = sales;
              ++deliveries;
          }))
    {
    }
    QStringList ids() const
    {
        QStringList sorted = idsOf(last.value_or(QList<Sale>()));
        sorted.sort();
        return sorted;
    }
    QObject context;
    std::optional<QList<Sale>> last;
    int deliveries = 0;
    std::shared_ptr<SalesRepository::SalesStream> stream;
    DeltaSubscription subscription;
};

// A fresh till holds every sale of the shop once its live list has filled, not only the first
// page; ghost documents (UUID-shaped ids) never reach the box, and nothing is queued back.
TEST_F(SalesRepositoryTest, SalesStreamFillsAFreshMachineWithTheWholeCollectionButNoGhosts)
{
    machine->setOnline(true);
    QStringList expected;
    for (int i = 0; i < 120; ++i) {
        const QString id = u"s"_s + QString::number(i).rightJustified(3, u'0');
        putInCloud(saleAt(id, utcAt(2025, 3, 1, 0, 0).addSecs(i * 600), 1000 + i));
        expected.append(id);
    }
    putInCloud(saleAt(u"0b6c2a9e-3f4d-4c1e-9a7b-2d5e8f1a6c3b"_s, utcAt(2025, 3, 2, 9, 0), 1));

    SalesListener listener(repository->getSalesStream(kShop));
    ASSERT_TRUE(machine->runUntil([&] { return listener.ids().size() >= 120; }));
    machine->runUntil([] { return false; }, std::chrono::seconds(2));
    EXPECT_EQ(listener.ids(), expected);
    EXPECT_EQ(SaleLocalRecords(*machine->local).getAllSales(kShop).size(), 120);
    EXPECT_TRUE(machine->queue->list().records.isEmpty());
}

// The live list follows the cloud's changes into the box, except over a sale whose own change here
// still waits for the cloud; a sale recorded here shows in the list too.
TEST_F(SalesRepositoryTest, SalesStreamMergesCloudChangesButKeepsWritesStillWaiting)
{
    machine->setOnline(true);
    for (const QString &id : {u"edited"_s, u"pending"_s}) {
        SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(id, utcAt(2025, 3, 11, 9, 0), 5));
        putInCloud(saleAt(id, utcAt(2025, 3, 11, 9, 0), 5));
    }
    queueWaitingUpdate(u"pending"_s, 7.0);
    SalesListener listener(repository->getSalesStream(kShop));
    ASSERT_TRUE(machine->runUntil([&] { return listener.last.has_value(); }));
    EXPECT_EQ(listener.ids(), (QStringList{u"edited"_s, u"pending"_s}));

    putInCloud(saleAt(u"edited"_s, utcAt(2025, 3, 11, 9, 0), 50));
    putInCloud(saleAt(u"pending"_s, utcAt(2025, 3, 11, 9, 0), 70));
    const auto held = [&](const QString &id) { return SaleLocalRecords(*machine->local).getSale(kShop, id)->totalInPrimaryCurrency; };
    ASSERT_TRUE(machine->runUntil([&] { return held(u"edited"_s) == 50; }));
    machine->runUntil([] { return false; }, std::chrono::seconds(2));
    EXPECT_EQ(held(u"pending"_s), 5) << "the cloud's copy is older than the change waiting here";

    SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(u"here"_s, utcAt(2025, 3, 12, 9, 0), 9));
    EXPECT_TRUE(machine->runUntil([&] { return listener.ids().contains(u"here"_s); }));
}

TEST_F(SalesRepositoryTest, SalesStreamOfNobodySignedInIsOneEmptyList)
{
    SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(u"local"_s, utcAt(2025, 3, 10, 9, 0), 1));
    machine->auth.signOutNow();
    SalesListener listener(repository->getSalesStream(kShop));
    machine->runUntil([] { return false; }, std::chrono::seconds(2));
    ASSERT_TRUE(listener.last.has_value());
    EXPECT_TRUE(listener.last->isEmpty());
    EXPECT_EQ(listener.deliveries, 1);
}

// An end of 10 May 15:00 reaches the next Iraq midnight, 11 May 00:00; the start's very moment is
// in. The same bound holds answered from the box and read from the cloud, under each zone.
TEST_F(SalesRepositoryTest, RangeRunsFromItsStartToTheIraqMidnightAfterItsEnd)
{
    const QDateTime start = iraqAt(2025, 5, 1, 8, 30);
    const QDateTime end = iraqAt(2025, 5, 10, 15, 0);
    EXPECT_EQ(ShopDateUtils::startOfNextDayIraq(end), iraqAt(2025, 5, 11, 0, 0));
    EXPECT_EQ(ShopDateUtils::startOfNextDayIraq(end.toUTC()), iraqAt(2025, 5, 11, 0, 0));
    const QList<Sale> sales = {
        saleAt(u"beforeStart"_s, start.addMSecs(-1), 1),
        saleAt(u"atStart"_s, start, 2),
        saleAt(u"endDayEvening"_s, iraqAt(2025, 5, 10, 23, 59, 59, 999), 3),
        saleAt(u"nextMidnight"_s, iraqAt(2025, 5, 11, 0, 0), 4),
    };
    const QStringList in = {u"endDayEvening"_s, u"atStart"_s};

    // From the box of a machine that holds the shop's sales.
    for (const Sale &sale : sales)
        SaleLocalRecords(*machine->local).saveSale(kShop, sale);
    repository->markSalesBoxWhole(kShop);
    machine->setOnline(false);
    EXPECT_EQ(idsOf(range(start, end)), in);

    // From the cloud, on a second machine that holds none of them.
    for (const Sale &sale : sales)
        putInCloud(sale);
    Machine fresh(cloud, kShop);
    fresh.setOnline(true);
    SalesRepository other(fresh.database, *fresh.local, *fresh.sync, &fresh.auth,
                          RepositoryEnvironment{&clock, &fresh.connectivity});
    EXPECT_EQ(idsOf(drive(other.getSalesForDateRange(kShop, start, end), clock)), in);
}

TEST_F(SalesRepositoryTest, MaterialEqualityLooksAtMoneyAndLineCountOnly)
{
    Sale base = saleAt(u"s"_s, utcAt(2025, 3, 10, 9, 0), 10000);
    base.paidInPrimaryCurrency = 6000;
    base.dueInPrimaryCurrency = 4000;
    base.costInPrimaryCurrency = 7000;
    base.items = {CartItem{}, CartItem{}};
    struct Row {
        const char *name;
        std::function<void(Sale &)> change;
        bool equal;
    };
    const Row rows[] = {
        {"returns flag", [](Sale &s) { s.hasReturns = true; }, true},
        {"payment entries", [](Sale &s) { s.paymentMethods = {{{u"method"_s, u"card"_s}}}; }, true},
        {"client", [](Sale &s) { s.clientId = u"c9"_s; }, true},
        {"refund off by 0.0009", [](Sale &s) { s.refundedInPrimaryCurrency = 0.0009; }, true},
        {"refund off by 0.001", [](Sale &s) { s.refundedInPrimaryCurrency = 0.001; }, false},
        {"cost", [](Sale &s) { s.costInPrimaryCurrency += 1; }, false},
        {"paid", [](Sale &s) { s.paidInPrimaryCurrency -= 0.5; }, false},
        {"due", [](Sale &s) { s.dueInPrimaryCurrency += 0.01; }, false},
        {"total", [](Sale &s) { s.totalInPrimaryCurrency = 10000.002; }, false},
        {"one line fewer", [](Sale &s) { s.items.removeLast(); }, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Sale changed = base;
        row.change(changed);
        EXPECT_EQ(SalesRepository::_saleMateriallyEqual(base, changed), row.equal);
        EXPECT_EQ(SalesRepository::_saleMateriallyEqual(changed, base), row.equal);
    }
}

// The top-up leaves a sale alone when the cloud's copy differs in nothing a report adds up, and
// rewrites it when its refund moved by 0.001.
TEST_F(SalesRepositoryTest, TopUpRewritesOnlySalesWhoseMoneyChanged)
{
    machine->setOnline(true);
    repository->markSalesBoxWhole(kShop);
    for (const QString &id : {u"returnsOnly"_s, u"paymentsOnly"_s, u"refund"_s})
        SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(id, utcAt(2025, 3, 10, 9, 0), 5000));
    Sale returnsOnly = saleAt(u"returnsOnly"_s, utcAt(2025, 3, 10, 9, 0), 5000);
    returnsOnly.hasReturns = true;
    Sale paymentsOnly = saleAt(u"paymentsOnly"_s, utcAt(2025, 3, 10, 9, 0), 5000);
    paymentsOnly.paymentMethods = {{{u"method"_s, u"cash"_s}, {u"amount"_s, 5000}}};
    Sale refund = saleAt(u"refund"_s, utcAt(2025, 3, 10, 9, 0), 5000);
    refund.refundedInPrimaryCurrency = 0.001;
    for (const Sale &sale : {returnsOnly, paymentsOnly, refund})
        putInCloud(sale);

    const QDateTime start = utcAt(2025, 3, 1, 0, 0);
    const QDateTime end = utcAt(2025, 3, 20, 0, 0);
    EXPECT_EQ(range(start, end).size(), 3);
    const auto held = [&](const QString &id) { return *SaleLocalRecords(*machine->local).getSale(kShop, id); };
    ASSERT_TRUE(machine->runUntil([&] { return held(u"refund"_s).refundedInPrimaryCurrency > 0; }));
    machine->runUntil([] { return false; }, std::chrono::seconds(2));
    EXPECT_DOUBLE_EQ(held(u"refund"_s).refundedInPrimaryCurrency, 0.001);
    EXPECT_FALSE(held(u"returnsOnly"_s).hasReturns);
    EXPECT_TRUE(held(u"paymentsOnly"_s).paymentMethods.isEmpty());
}

// A second till's report of a range holds every sale of it, not the first 200.
TEST_F(SalesRepositoryTest, AFreshMachinesRangeReadGetsEveryCloudSaleOfTheRange)
{
    machine->setOnline(true);
    const QDateTime first = utcAt(2025, 3, 1, 6, 0);
    for (int i = 0; i < 450; ++i)
        putInCloud(saleAt(u"s"_s + QString::number(i).rightJustified(3, u'0'), first.addSecs(i * 1800), 1000));
    putInCloud(saleAt(u"outside"_s, utcAt(2025, 2, 20, 9, 0), 1));

    const QList<Sale> sales = range(utcAt(2025, 3, 1, 0, 0), utcAt(2025, 3, 20, 0, 0));
    ASSERT_EQ(sales.size(), 450);
    EXPECT_EQ(sales.first().id, u"s449"_s);
    EXPECT_EQ(sales.last().id, u"s000"_s);
    for (int i = 1; i < sales.size(); ++i)
        ASSERT_LE(sales[i].createdAt, sales[i - 1].createdAt) << "newest first";
    EXPECT_EQ(SaleLocalRecords(*machine->local).getAllSales(kShop).size(), 450);
    EXPECT_TRUE(machine->queue->list().records.isEmpty());
}

// Holding some of the shop's sales is not holding all of them: until the live list has filled the
// box, the cloud's range is read first, and a sale recorded here and not yet sent is in it too.
TEST_F(SalesRepositoryTest, AMachineHoldingPartOfTheShopsSalesReadsTheCloudsRangeFirst)
{
    machine->setOnline(true);
    SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(u"onlyHere"_s, utcAt(2025, 3, 15, 9, 0), 1));
    for (int i = 0; i < 230; ++i)
        putInCloud(saleAt(u"c"_s + QString::number(i).rightJustified(3, u'0'), utcAt(2025, 3, 2, 0, 0).addSecs(i * 60), 1));
    const QList<Sale> sales = range(utcAt(2025, 3, 1, 0, 0), utcAt(2025, 3, 20, 0, 0));
    EXPECT_EQ(sales.size(), 231);
    EXPECT_EQ(sales.first().id, u"onlyHere"_s);

    // Offline, the same machine answers what it holds now instead of failing.
    machine->setOnline(false);
    EXPECT_EQ(range(utcAt(2025, 3, 1, 0, 0), utcAt(2025, 3, 20, 0, 0)).size(), 231);
}

// The live list's fill marks the box whole, and from then on a range read answers from the box at
// once and tops it up behind; a fill that failed marks nothing.
TEST_F(SalesRepositoryTest, AFilledLiveListMakesRangeReadsLocalFirst)
{
    for (int i = 0; i < 60; ++i)
        putInCloud(saleAt(u"s"_s + QString::number(i).rightJustified(2, u'0'), utcAt(2025, 3, 5, 0, 0).addSecs(i * 60), 1));
    machine->connectivity.setOnline(true);
    machine->context.setOffline(true);
    {
        SalesListener listener(repository->getSalesStream(kShop));
        machine->runUntil([] { return false; }, std::chrono::seconds(5));
    }
    EXPECT_FALSE(repository->isSalesBoxWhole(kShop)) << "the cloud refused the fill";

    machine->setOnline(true);
    {
        SalesListener listener(repository->getSalesStream(kShop));
        ASSERT_TRUE(machine->runUntil([&] { return repository->isSalesBoxWhole(kShop); }));
        EXPECT_EQ(SaleLocalRecords(*machine->local).getAllSales(kShop).size(), 60);
    }
    putInCloud(saleAt(u"late"_s, utcAt(2025, 3, 6, 0, 0), 1));
    const QDateTime start = utcAt(2025, 3, 1, 0, 0);
    const QDateTime end = utcAt(2025, 3, 20, 0, 0);
    EXPECT_EQ(range(start, end).size(), 60) << "the box answers at once";
    ASSERT_TRUE(machine->runUntil([&] { return SaleLocalRecords(*machine->local).getSale(kShop, u"late"_s).has_value(); }));
    EXPECT_EQ(range(start, end).size(), 61);
}

// After a start the box's sales are read from their stored bytes on several threads and copied
// into the answer on several threads: a year's range holds every sale as its stored map reads,
// newest first with equal times in key order, each under its key's id (a stored "id" of its own,
// another one or none, is not the answer's).
TEST_F(SalesRepositoryTest, AYearReadAfterAStartHoldsEverySaleAsStoredNewestFirstUnderItsKeysId)
{
    constexpr int kSales = 2100;
    QMap<QString, QVariant> stored;
    for (int i = 0; i < kSales; ++i) {
        const QString id = u"s"_s + QString::number(i).rightJustified(4, u'0');
        // Every third sale shares its time with the one before it.
        Sale sale = saleAt(id, utcAt(2025, 1, 1, 0, 0).addSecs((i - i / 3) * 60), 100 + i);
        CartItem line;
        line.productId = u"p"_s + QString::number(i % 7);
        line.name = u"منتج"_s;
        line.quantity = 1 + i % 3;
        line.pricesIqd = {{u"retail"_s, 1000.0 + i}, {u"vip"_s, 900}};
        sale.items = {line};
        sale.employeeId = u"seller-"_s + QString::number(i % 4);
        QVariantMap map = sale.toMap();
        if (i % 5 == 1)
            map.insert(u"id"_s, u"another-id"_s);
        else if (i % 5 == 2)
            map.remove(u"id"_s);
        stored.insert(kShop + u'_' + id, map);
    }
    machine->local->box(u"sales"_s)->putAll(stored);
    repository->markSalesBoxWhole(kShop);
    repository.reset();
    machine->local->store()->closeBox(u"sales"_s);
    repository = std::make_unique<SalesRepository>(machine->database, *machine->local, *machine->sync, &machine->auth,
                                                   RepositoryEnvironment{&clock, &machine->connectivity});

    // What each stored map reads as, under its key's id, in the order the range must give.
    QList<std::pair<QString, QVariantMap>> expected;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        Sale sale = Sale::fromMap(it.value().toMap(), clock);
        sale.id = it.key().mid(kShop.size() + 1);
        expected.append({it.key(), sale.toMap()});
    }
    std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
        return a.second.value(u"createdAt"_s).toString() > b.second.value(u"createdAt"_s).toString();
    });

    const QList<Sale> year = range(utcAt(2024, 12, 1, 0, 0), utcAt(2025, 3, 1, 0, 0));
    ASSERT_EQ(year.size(), kSales);
    for (qsizetype i = 0; i < year.size(); ++i) {
        SCOPED_TRACE(expected[i].first.toStdString());
        ASSERT_EQ(year[i].toMap(), expected[i].second);
    }
    // Read again, from the records the first read made.
    const QList<Sale> again = range(utcAt(2024, 12, 1, 0, 0), utcAt(2025, 3, 1, 0, 0));
    ASSERT_EQ(again.size(), kSales);
    for (qsizetype i = 0; i < again.size(); ++i)
        ASSERT_EQ(again[i].toMap(), expected[i].second) << expected[i].first.toStdString();
}

// A cloud that takes a minute to answer one document read.
class SlowDocumentReads final : public ForwardingDatabase {
public:
    SlowDocumentReads(CloudDatabase &inner, FakeClock &clock) : ForwardingDatabase(inner), m_clock(clock) {}
    using ForwardingDatabase::get;
    QCoro::Task<DocumentSnapshot> get(CloudPath path) override
    {
        co_await m_clock.sleep(std::chrono::minutes(1));
        co_return co_await m_inner.get(path);
    }

private:
    FakeClock &m_clock;
};

TEST_F(SalesRepositoryTest, ServerCopyIsTheCloudsNowOrNoneWithinFiveSeconds)
{
    putInCloud(saleAt(u"remote"_s, utcAt(2025, 3, 20, 8, 0), 7000));
    const auto serverCopy = [&](SalesRepository &from, const QString &id) {
        return drive(from.fetchSaleFromServer(kShop, id), clock);
    };
    machine->setOnline(false);
    EXPECT_FALSE(serverCopy(*repository, u"remote"_s).has_value());

    machine->setOnline(true);
    EXPECT_FALSE(serverCopy(*repository, u"missing"_s).has_value());
    const std::optional<Sale> copy = serverCopy(*repository, u"remote"_s);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->totalInPrimaryCurrency, 7000.0);
    ASSERT_TRUE(SaleLocalRecords(*machine->local).getSale(kShop, u"remote"_s).has_value()) << "kept for later reads";
    EXPECT_TRUE(machine->queue->list().records.isEmpty());

    SlowDocumentReads slow(machine->database, clock);
    SalesRepository behindSlowCloud(slow, *machine->local, *machine->sync, &machine->auth,
                                    RepositoryEnvironment{&clock, &machine->connectivity});
    const Timestamp asked = clock.now();
    EXPECT_FALSE(serverCopy(behindSlowCloud, u"remote"_s).has_value());
    const qint64 waitedMs = clock.now().toMillis() - asked.toMillis();
    EXPECT_GE(waitedMs, 5000);
    EXPECT_LT(waitedMs, 6000);
}

// The live report of a range: the range's sales only, newest first, the cloud's merged into the
// box on a machine that held none, and a sale recorded here afterwards.
TEST_F(SalesRepositoryTest, RangeStreamListsTheRangeNewestFirstAndFollowsTheBox)
{
    machine->setOnline(true);
    for (int i = 0; i < 70; ++i)
        putInCloud(saleAt(u"r"_s + QString::number(i).rightJustified(2, u'0'), utcAt(2025, 3, 5, 0, 0).addSecs(i * 60), 1));
    putInCloud(saleAt(u"outside"_s, utcAt(2025, 2, 5, 0, 0), 1));
    SalesListener listener(repository->getSalesForDateRangeStream(kShop, utcAt(2025, 3, 1, 0, 0), utcAt(2025, 3, 20, 0, 0)));
    ASSERT_TRUE(machine->runUntil([&] { return listener.last && listener.last->size() == 70; }));
    EXPECT_EQ(listener.last->first().id, u"r69"_s);
    EXPECT_EQ(listener.last->last().id, u"r00"_s);
    EXPECT_FALSE(SaleLocalRecords(*machine->local).getSale(kShop, u"outside"_s).has_value());

    SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(u"here"_s, utcAt(2025, 3, 19, 0, 0), 1));
    SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(u"hereLater"_s, utcAt(2025, 3, 25, 0, 0), 1));
    ASSERT_TRUE(machine->runUntil([&] { return listener.last->size() == 71; }));
    EXPECT_EQ(listener.last->first().id, u"here"_s);
}

// A store cleared since its box was whole starts over: a till whose fill into the emptied box then
// failed half-way holds part of the shop's sales, and its reports read the cloud's range first.
TEST_F(SalesRepositoryTest, AWholeBoxEmptiedSinceIsNotTakenAsWhole)
{
    for (int i = 0; i < 5; ++i)
        putInCloud(saleAt(u"s"_s + QString::number(i), utcAt(2025, 3, 5, 0, 0).addSecs(i * 60), 1));
    repository->markSalesBoxWhole(kShop);
    SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(u"s0"_s, utcAt(2025, 3, 5, 0, 0), 1));
    machine->local->box(u"sales"_s)->clear();
    machine->connectivity.setOnline(true);
    machine->context.setOffline(true);
    {
        SalesListener listener(repository->getSalesStream(kShop));
        machine->runUntil([] { return false; }, std::chrono::seconds(2));
    }
    EXPECT_FALSE(repository->isSalesBoxWhole(kShop));
    // What a fill that stopped after its first document would have left.
    SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(u"s0"_s, utcAt(2025, 3, 5, 0, 0), 1));
    machine->setOnline(true);
    EXPECT_EQ(range(utcAt(2025, 3, 1, 0, 0), utcAt(2025, 3, 20, 0, 0)).size(), 5);
}

} // namespace
} // namespace norvale::test
