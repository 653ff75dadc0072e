// Cash movements saved local first, then pushed at once while the network is there.

#include "features/cash_drawer/data/cash_movement_repository.h"

#include "core/config/preferences_store.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "core/data/repo_test_fixture.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include <gtest/gtest.h>


using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;
constexpr qint64 kCreatedMs = 1'765'800'000'000;

class CashMovementRepositoryTest : public ::testing::Test {
protected:
    // Parts are built in the order they depend on each other: the shop's cloud document naming its
    // owner, then the till for that shop, then the id generator, and last the repository that
    // works on the till's own database, queue and connectivity.
    CashMovementRepositoryTest()
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::parse(QString(u"shops/" + kShop)), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<Machine>(cloud, kShop);
        ids = std::make_unique<UnifiedArabicIdGenerator>(
            std::make_shared<PreferencesStore>(prefsDir.filePath(u"prefs.ini"_s)), clock);
        // The environment keeps the addresses of the clock and the till's connectivity, so both
        // have to live as long as the repository does.
        cash = std::make_unique<CashMovementRepository>(till->database, *till->local, *till->sync, *till->queue, *ids,
                                                        &till->auth, RepositoryEnvironment{&clock, &till->connectivity});
    }

    // The primary currency amount is left unset here, so a value found for it later was filled in
    // by CashMovement::create. With 25000 dinars and no dollars it comes out as 25000.
    static CashMovement movement(const QString &id)
    {
        return CashMovement::create({.id = id,
                                     .shopId = kShop,
                                     .sessionId = u"sess1"_s,
                                     .employeeId = u"e1"_s,
                                     .type = CashMovementType::cashIn,
                                     .amountIqd = 25000.0,
                                     .amountUsd = 0.0,
                                     .reason = u"فكة"_s,
                                     .createdAt = Timestamp::fromMillis(kCreatedMs)});
    }
    // Reads the cloud copy directly, past the till's local boxes, and gives no value when the
    // document is absent. The session in the path is fixed, so it finds just those movements that
    // belong to sess1, as movement() makes them.
    std::optional<QVariantMap> cloudDoc(const QString &id)
    {
        return norvale::waitFor(cloud.trusted().get(
                                    CloudPath::parse(QString(u"shops/owner1/cashDrawerSessions/sess1/cashMovements/"_s + id))))
            .data();
    }

    // Members are destroyed in reverse order: the repository goes before the ids and the till it
    // refers to, and the clock goes last. The clock is declared ahead of the cloud because the
    // cloud's initializer uses it.
    FakeClock clock;
    SharedCloud cloud{clock};
    TempDir prefsDir;
    std::unique_ptr<Machine> till;
    std::unique_ptr<UnifiedArabicIdGenerator> ids;
    std::unique_ptr<CashMovementRepository> cash;
};

TEST_F(CashMovementRepositoryTest, OfflineTheMovementAndOneAddRecordAreStoredTogether)
{
    till->setOnline(false);
    const CashMovement saved = cash->saveCashMovement(movement(u"m1"_s));
    // Background work gets its turn before the checks, so the missing cloud document below means
    // the movement was held back, not that the push was still on its way.
    till->settle();
    EXPECT_EQ(saved.id, u"m1"_s);

    const QVariant stored = till->local->box(u"cash_movements"_s)->get(u"m1"_s);
    EXPECT_EQ(stored.toMap().value(u"amountIqd"_s).toDouble(), 25000.0);
    // The box key m1 already carries the id, so the stored map leaves it out.
    EXPECT_FALSE(stored.toMap().contains(u"id"_s));
    ASSERT_EQ(CashDrawerLocalRecords(*till->local).getSessionCashMovements(kShop, u"sess1"_s).size(), 1);

    const QList<SyncTransaction> queued = till->queue->list().records;
    ASSERT_EQ(queued.size(), 1);
    // The queue record reuses the movement's id, and its collection path holds the session.
    // Together with the shop id they give the same cloud path that cloudDoc() reads.
    EXPECT_EQ(queued[0].id, u"m1"_s);
    EXPECT_EQ(queued[0].operation, SyncOperation::add);
    EXPECT_EQ(queued[0].collection, u"cashDrawerSessions/sess1/cashMovements"_s);
    EXPECT_EQ(queued[0].shopId, kShop);
    // A queued creation time is plain milliseconds, unlike the cloud timestamp the direct online
    // write leaves.
    EXPECT_EQ(queued[0].data.value(u"createdAt"_s).toLongLong(), kCreatedMs);
    EXPECT_FALSE(cloudDoc(u"m1"_s));

    // Back online, the engine carries it.
    till->setOnline(true);
    ASSERT_TRUE(till->runUntil([&] { return till->queue->size() == 0; }));
    EXPECT_EQ(cloudDoc(u"m1"_s)->value(u"reason"_s), u"فكة"_s);
}

TEST_F(CashMovementRepositoryTest, OnlineTheDirectWriteLandsAndTheQueueRecordGoes)
{
    till->setOnline(true);
    cash->saveCashMovement(movement(u"m2"_s));
    // The document landing and the queue record going are separate effects, so both are awaited.
    // The assertion also guards the dereference on the next line.
    ASSERT_TRUE(till->runUntil([&] { return till->queue->size() == 0 && cloudDoc(u"m2"_s).has_value(); }));
    const QVariantMap doc = *cloudDoc(u"m2"_s);
    EXPECT_EQ(doc.value(u"amountInPrimaryCurrency"_s).toDouble(), 25000.0);
    // Written by the save itself, which gives the creation time as a timestamp.
    ASSERT_EQ(doc.value(u"createdAt"_s).metaType(), QMetaType::fromType<Timestamp>());
    EXPECT_EQ(doc.value(u"createdAt"_s).value<Timestamp>().toMillis(), kCreatedMs);
    // A finished push clears the queue record but keeps the local copy.
    EXPECT_TRUE(till->local->box(u"cash_movements"_s)->containsKey(u"m2"_s));
}

TEST_F(CashMovementRepositoryTest, AMovementWithoutAnIdGetsACashMovementId)
{
    till->setOnline(false);
    // The id handed over is a present but empty string, not a missing optional, and it still
    // counts as no id.
    const CashMovement saved = cash->saveCashMovement(movement(QString()));
    const QString id = saved.id.value_or(QString());
    EXPECT_TRUE(id.startsWith(u"نقدي-"_s)) << id.toStdString();
    EXPECT_TRUE(till->local->box(u"cash_movements"_s)->containsKey(id));
    ASSERT_EQ(till->queue->list().records.size(), 1);
    // One generated id has to serve as the returned id, the box key and the queue record's id;
    // otherwise the local and the queued copy would no longer match.
    EXPECT_EQ(till->queue->list().records[0].id, id);
}

TEST_F(CashMovementRepositoryTest, AFailedQueueWriteSavesNothingAndReachesTheCaller)
{
    till->setOnline(false);
    // The queue's box closed under it: the queue record can't be written.
    (void)till->local->box(u"cash_movements"_s);
    till->local->store()->closeBox(u"sync_queue"_s);
    // The movement and its queue record are saved both or neither: when the record can't be
    // written, the error reaches the caller and the movement isn't left in its box.
    EXPECT_THROW(cash->saveCashMovement(movement(u"m3"_s)), std::exception);
    EXPECT_FALSE(till->local->box(u"cash_movements"_s)->containsKey(u"m3"_s));
    // The till's handle still refers to the closed box, so it is replaced with a newly opened one
    // before the queue is counted.
    till->queueBox = till->local->box(u"sync_queue"_s);
    EXPECT_EQ(till->queue->size(), 0);
}

TEST_F(CashMovementRepositoryTest, AWindowHoldsTheShopsMovementsFromItsStartUpToItsEndAndFollowsTheBox)
{
    till->setOnline(false);
    // Offsets are milliseconds from the window's start, so -1 falls just before it and 1000
    // exactly on its end.
    const auto at = [](const QString &id, qint64 offsetMs, const QString &employee = u"e1"_s,
                       const QString &shop = kShop) {
        CashMovement m = movement(id);
        m.createdAt = Timestamp::fromMillis(kCreatedMs + offsetMs);
        m.employeeId = employee;
        m.shopId = shop;
        return m;
    };
    for (const CashMovement &m : {at(u"before"_s, -1), at(u"atStart"_s, 0), at(u"other"_s, 10, u"e2"_s),
                                  at(u"elsewhere"_s, 20, u"e1"_s, u"shop2"_s), at(u"system"_s, 30, u"system"_s),
                                  at(u"lastMs"_s, 999), at(u"atEnd"_s, 1000)})
        cash->saveCashMovement(m);
    const auto windowIds = [&](const std::optional<QString> &employee) {
        QStringList found;
        for (const CashMovement &m : cash->movementsInWindow(kShop, Timestamp::fromMillis(kCreatedMs),
                                                            Timestamp::fromMillis(kCreatedMs + 1000), employee))
            found.append(m.id.value_or(QString()));
        return found;
    };
    // The start is included and the end is not: 0 and 999 are in, -1 and 1000 are out. The
    // movement of shop2 lies inside the window but belongs to another shop. Without an employee
    // all of this shop's movements count, those of "system" too.
    EXPECT_EQ(windowIds(std::nullopt), (QStringList{u"atStart"_s, u"other"_s, u"system"_s, u"lastMs"_s}));
    EXPECT_EQ(windowIds(u"e1"_s), (QStringList{u"atStart"_s, u"lastMs"_s}));

    // Written and removed after the first read: the next read shows it, whoever wrote the box.
    cash->saveCashMovement(at(u"late"_s, 500));
    till->local->box(CashMovementRepository::kBox)->remove(u"atStart"_s);
    // Moving "other" to 2000 takes it past the end. It is put straight into the box, so a result
    // remembered from the first read would still show it.
    QVariantMap moved = at(u"other"_s, 2000, u"e2"_s).toMap();
    till->local->box(CashMovementRepository::kBox)->put(u"other"_s, moved);
    // "late" was saved last but stands between 30 and 999, so the order follows the creation time
    // and not the order of saving.
    EXPECT_EQ(windowIds(std::nullopt), (QStringList{u"system"_s, u"late"_s, u"lastMs"_s}));
    // An unreadable movement is left out; the others still read.
    QVariantMap damaged = at(u"damaged"_s, 600).toMap();
    // A number where text belongs makes the map unreadable. Its time, 600, is inside the window,
    // so it would appear if it were read.
    damaged.insert(u"employeeId"_s, 5);
    till->local->box(CashMovementRepository::kBox)->put(u"damaged"_s, damaged);
    EXPECT_EQ(windowIds(u"e1"_s), (QStringList{u"late"_s, u"lastMs"_s}));
    EXPECT_EQ(windowIds(std::nullopt), (QStringList{u"system"_s, u"late"_s, u"lastMs"_s}));
}

} // namespace
} // namespace norvale::test
