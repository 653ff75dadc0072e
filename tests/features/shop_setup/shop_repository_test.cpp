// The shop repository on machines of one embedded cloud, each with its own store, queue, engine
// and offline switch.

#include "core/data/repo_test_fixture.h"
#include "features/shop_setup/data/shop_creation_replay.h"
#include "features/shop_setup/data/shop_repository.h"
#include "support/drive.h"
#include "support/forwarding_database.h"
#include "features/employees/data/employee_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Serves as user id, shop id and owner's employee id alike, so the shop lies at shops/owner1 and
// its owner at shops/owner1/employees/owner1.
const QString kOwner = u"owner1"_s;

// One machine with the shop feature wired in: its replay registered with the writer, and the
// repository on the machine's handles (or on a database in front of them).
struct ShopPc {
    // A database passed in replaces the machine's for the repository alone; the replay keeps using
    // the machine's own. A test can thus let the repository reach the cloud while the queue
    // cannot.
    ShopPc(SharedCloud &cloud, const QString &uid, CloudDatabase *database = nullptr)
        : machine(cloud, uid), replay(machine.database, machine.clock),
          repo(database ? *database : machine.database, *machine.local, *machine.sync, &machine.auth,
               RepositoryEnvironment{&machine.clock, &machine.connectivity})
    {
        // The writer hands queued creations to this handler and is given a pointer to a member, so
        // a ShopPc must stay where it was built.
        machine.writer->setShopCreationHandler(&replay);
    }

    QList<SyncTransaction> queued() const { return machine.queue->list().records; }
    // Counts updates that carry shopFeatures. Creations and updates of other fields are passed
    // over, so the number follows feature uploads alone.
    int queuedFeatureUpdates() const
    {
        int n = 0;
        for (const SyncTransaction &t : queued())
            n += t.operation == SyncOperation::update && t.data.contains(u"shopFeatures"_s) ? 1 : 0;
        return n;
    }
    // Waits for an empty queue and an idle engine together, as an empty queue alone would not show
    // that the engine has finished its round. The machine stays online afterwards; a test that
    // needs it offline again must switch it.
    void syncAll()
    {
        machine.setOnline(true);
        EXPECT_TRUE(machine.runUntil([this] { return queued().isEmpty() && !machine.sync->isSyncing(); }))
            << "the queue never drained";
        machine.settle();
    }
    // drive() runs the coroutine to its end and moves the fake clock along, so a timeout inside
    // the repository passes without real waiting.
    std::optional<Shop> getShop(const QString &id) { return drive(repo.getShop(id), machine.clock); }

    // Replay and repository are built on parts of the machine, so it has to be declared first and
    // is destroyed last.
    Machine machine;
    ShopCreationReplay replay;
    ShopRepository repo;
};

// A cloud that never answers a document read, as a client with no network may wait.
class SilentDatabase final : public ForwardingDatabase {
public:
    SilentDatabase(CloudDatabase &inner, Clock &clock) : ForwardingDatabase(inner), m_clock(clock) {}
    using CloudDatabase::get;
    // The using declaration above keeps the other overloads of get() reachable, which this
    // override would otherwise hide. The hour is slept on the fake clock and is far longer than
    // the repository's own limit, so the caller always gives up first.
    QCoro::Task<DocumentSnapshot> get(CloudPath path) override
    {
        // Counted before the sleep, so a read that the caller abandons is counted too.
        ++reads;
        co_await m_clock.sleep(std::chrono::hours(1));
        co_return co_await m_inner.get(path);
    }
    int reads = 0;

private:
    Clock &m_clock;
};

class ShopRepositoryTest : public ::testing::Test {
protected:
    // The least a shop needs here. Id and owner are the same, as for a shop stored under its
    // owner's uid; a test adds the fields it is about.
    Shop newShop(const QString &name) const
    {
        Shop s;
        s.id = kOwner;
        s.ownerId = kOwner;
        s.name = name;
        return s;
    }
    // Reads the cloud directly and not through a machine, so local copies and waiting writes
    // cannot colour the answer. A missing document gives an empty optional.
    std::optional<QVariantMap> cloudDoc(const QString &path)
    {
        const DocumentSnapshot doc = norvale::waitFor(cloud.trusted().get(CloudPath::parse(path)));
        return doc.data();
    }
    // Replaces the whole document: a field that the new map leaves out is gone afterwards. Some
    // tests use this to remove a field from the cloud.
    void seedCloud(const QString &path, const QVariantMap &data)
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::parse(path), data));
    }

    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    SharedCloud cloud{clock};
};

TEST_F(ShopRepositoryTest, ACreationOfflineIsThereAtOnceAndReachesTheCloudOnce)
{
    ShopPc pc(cloud, kOwner);
    // Offline before the call, so the creation stays in the queue where its record can be
    // examined.
    pc.machine.setOnline(false);
    Shop shop = newShop(u"متجر الأمل"_s);
    shop.taxRate = 5;
    shop.logoUrl = u"local://owner1/logo/logo_1.png"_s;
    pc.repo.createShop(u"owner@shop.iq"_s, u"أحمد"_s, shop);
    pc.repo.createShop(u"owner@shop.iq"_s, u"أحمد"_s, shop);  // replaces the waiting one

    const std::optional<Shop> local = pc.getShop(kOwner);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->name, u"متجر الأمل"_s);
    EXPECT_EQ(local->createdAt, clock.now());
    const QList<SyncTransaction> queued = pc.queued();
    ASSERT_EQ(queued.size(), 1);
    // A copy, since the record leaves the queue once it is synced and is needed again below for
    // the replay.
    const SyncTransaction creation = queued.first();
    EXPECT_EQ(creation.operation, SyncOperation::createShop);
    EXPECT_EQ(creation.id, kOwner);
    const QVariant createdAt = creation.data.value(u"shop"_s).toMap().value(u"createdAt"_s);
    // The queue holds the time as plain milliseconds. The replay turns it back, and further down
    // the cloud document must hold a real Timestamp of the same moment.
    EXPECT_EQ(createdAt.typeId(), QMetaType::LongLong);
    EXPECT_EQ(createdAt.toLongLong(), clock.now().toMillis());
    const QVariantMap employee = creation.data.value(u"employee"_s).toMap();
    EXPECT_EQ(employee.value(u"role"_s).toString(), u"Owner"_s);
    EXPECT_EQ(employee.value(u"isActive"_s), QVariant(true));
    EXPECT_EQ(employee.value(u"name"_s).toString(), u"أحمد"_s);

    pc.syncAll();
    const std::optional<QVariantMap> doc = cloudDoc(u"shops/owner1"_s);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->value(u"name"_s).toString(), u"متجر الأمل"_s);
    EXPECT_EQ(doc->value(u"createdAt"_s).metaType(), QMetaType::fromType<Timestamp>());
    EXPECT_EQ(doc->value(u"createdAt"_s).value<Timestamp>(), Timestamp::fromMillis(createdAt.toLongLong()));
    EXPECT_FALSE(doc->contains(u"logoUrl"_s)) << "a local picture reference stays on this machine";
    // The id is already the document's name in its path and is not repeated as a field.
    EXPECT_FALSE(doc->contains(u"id"_s));
    const std::optional<QVariantMap> owner = cloudDoc(u"shops/owner1/employees/owner1"_s);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->value(u"role"_s).toString(), u"Owner"_s);
    EXPECT_EQ(owner->value(u"email"_s).toString(), u"owner@shop.iq"_s);
    EXPECT_EQ(owner->value(u"createdAt"_s).metaType(), QMetaType::fromType<Timestamp>());
    EXPECT_TRUE(pc.machine.deadLetters->deadLetters().isEmpty());

    // The same record replayed (its marker stands) writes nothing over a later change.
    seedCloud(u"shops/owner1"_s, QVariantMap{{u"name"_s, u"اسم لاحق"_s}, {u"ownerId"_s, kOwner}});
    SyncTransaction again = creation;
    pc.machine.queue->add(again);
    pc.syncAll();
    EXPECT_EQ(cloudDoc(u"shops/owner1"_s)->value(u"name"_s).toString(), u"اسم لاحق"_s);
    EXPECT_FALSE(cloudDoc(u"shops/owner1"_s)->contains(u"taxRate"_s));
}

TEST_F(ShopRepositoryTest, ACreationOfAShopThatExistsLeavesItsSettings)
{
    // Name, tax rate and features all differ from what the new machine sends, so overwriting any
    // of them would be noticed.
    seedCloud(u"shops/owner1"_s, QVariantMap{{u"name"_s, u"المتجر الأصلي"_s}, {u"ownerId"_s, kOwner},
                                            {u"taxRate"_s, 15.0}, {u"shopFeatures"_s, QVariantMap{{u"gold"_s, true}}}});
    seedCloud(u"shops/owner1/employees/owner1"_s, QVariantMap{{u"id"_s, kOwner}, {u"shopId"_s, kOwner},
                                                             {u"name"_s, u"المالك"_s}, {u"role"_s, u"Owner"_s}});
    // A new machine that wrongly concluded the account had no shop.
    ShopPc fresh(cloud, kOwner);
    // Kept offline until the creation is queued, so it goes out without the machine having met the
    // existing shop.
    fresh.machine.setOnline(false);
    Shop shop = newShop(u"متجر جديد"_s);
    shop.shopFeatures = {{u"loyalty"_s, true}};
    fresh.repo.createShop(std::nullopt, u"آخر"_s, shop);
    fresh.syncAll();

    const QVariantMap doc = cloudDoc(u"shops/owner1"_s).value();
    EXPECT_EQ(doc.value(u"name"_s).toString(), u"المتجر الأصلي"_s);
    EXPECT_EQ(doc.value(u"taxRate"_s).toDouble(), 15.0);
    // The maps are compared whole: gold must still be there, and loyalty from the refused creation
    // must not have been merged in.
    EXPECT_EQ(doc.value(u"shopFeatures"_s).toMap(), (QVariantMap{{u"gold"_s, true}}));
    EXPECT_EQ(cloudDoc(u"shops/owner1/employees/owner1"_s)->value(u"name"_s).toString(), u"المالك"_s);
    EXPECT_TRUE(fresh.machine.deadLetters->deadLetters().isEmpty()) << "the creation counts as applied";
}

TEST_F(ShopRepositoryTest, ACreationForAnExistingShopStillGivesAMissingOwnerRecord)
{
    // The shop exists but has no employee record. The replay has to judge the two documents
    // separately: leave the first, write the second. Skipping the whole creation because the shop
    // exists would leave the owner without a role.
    seedCloud(u"shops/owner1"_s, QVariantMap{{u"name"_s, u"قديم"_s}, {u"ownerId"_s, kOwner}});
    ShopPc pc(cloud, kOwner);
    pc.machine.setOnline(false);
    pc.repo.createShop(std::nullopt, u"المالك"_s, newShop(u"جديد"_s));
    pc.syncAll();
    EXPECT_EQ(cloudDoc(u"shops/owner1"_s)->value(u"name"_s).toString(), u"قديم"_s);
    EXPECT_EQ(cloudDoc(u"shops/owner1/employees/owner1"_s)->value(u"role"_s).toString(), u"Owner"_s);
}

TEST_F(ShopRepositoryTest, TheOwnerQueryLeavesACrossReferenceThatResolvesOffline)
{
    // The shop's id is not the owner's uid, so looking under shops/owner1 finds nothing and the
    // shop can be reached only through its ownerId field.
    seedCloud(u"shops/shopX"_s, QVariantMap{{u"name"_s, u"فرع"_s}, {u"ownerId"_s, kOwner}});
    ShopPc pc(cloud, kOwner);
    const std::optional<Shop> found = drive(pc.repo.getShopByOwnerId(kOwner), clock);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, u"shopX"_s);
    // Two local records result: under the uid one that names the real shop in _shopId, and the
    // shop itself under shopX.
    EXPECT_EQ(pc.machine.local->getShop(kOwner)->value(u"_shopId"_s).toString(), u"shopX"_s);
    EXPECT_TRUE(pc.machine.local->getShop(u"shopX"_s));

    pc.machine.setOnline(false);
    // Offline, the lookup goes from owner1 through _shopId to shopX and returns that shop with its
    // own id, not the uid that was asked for.
    const std::optional<Shop> offline = pc.getShop(kOwner);
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->id, u"shopX"_s);
    EXPECT_EQ(offline->name, u"فرع"_s);

    // A local copy under the uid that someone else owns is not taken: the cloud is asked.
    pc.machine.local->saveShop(kOwner, QVariantMap{{u"name"_s, u"غريب"_s}, {u"ownerId"_s, u"u2"_s}});
    pc.machine.setOnline(true);
    EXPECT_EQ(drive(pc.repo.getShopByOwnerId(kOwner), clock)->id, u"shopX"_s);
}

TEST_F(ShopRepositoryTest, CloudReadsAreBoundedAndALocalCopyAsksNothing)
{
    Machine base(cloud, kOwner);
    // The silent database wraps the machine's own, so the order is machine, wrapper, repository,
    // each outliving the one built on it.
    SilentDatabase silent(base.database, clock);
    ShopRepository repo(silent, *base.local, *base.sync, &base.auth, RepositoryEnvironment{&clock, &base.connectivity});

    const Timestamp start = clock.now();
    // The cloud would answer after an hour; the repository stops after about ten seconds and
    // reports no shop. The half second of tolerance below leaves room for the steps in which the
    // clock is moved.
    EXPECT_FALSE(drive(repo.getShop(u"nowhere"_s), clock).has_value());
    const std::int64_t waited = clock.now().toMillis() - start.toMillis();
    EXPECT_GE(waited, 10'000);
    EXPECT_LT(waited, 10'500);

    base.local->saveShop(kOwner, newShop(u"محلي"_s).toMap());
    // The timed-out read above has been counted, so the counter starts again; 0 afterwards proves
    // that the local copy was enough.
    silent.reads = 0;
    EXPECT_EQ(drive(repo.getShop(kOwner), clock)->name, u"محلي"_s);
    EXPECT_EQ(silent.reads, 0);

    // The embedded offline switch fails the read at once: none, nothing stored.
    ShopPc pc(cloud, kOwner);
    pc.machine.setOnline(false);
    EXPECT_FALSE(pc.getShop(u"elsewhere"_s).has_value());
    EXPECT_FALSE(drive(pc.repo.checkShopExists(u"elsewhere"_s), clock));
    // A failed read is not remembered as an answer. A record stored here would be taken for
    // knowledge about the shop on the next lookup.
    EXPECT_FALSE(pc.machine.local->getShop(u"elsewhere"_s).has_value());
}

TEST_F(ShopRepositoryTest, LocalSwitchesSurviveAnEmptyCloudMapAndAreQueuedOncePerRun)
{
    // The document has no shopFeatures at all, which must not be read as "everything switched
    // off".
    seedCloud(u"shops/owner1"_s, QVariantMap{{u"name"_s, u"أ"_s}, {u"ownerId"_s, kOwner}});
    // The stream's cloud answers, but the engine's can't be reached: the features stay missing in
    // the cloud.
    ShopPc pc(cloud, kOwner, &cloud.trusted());
    pc.machine.setOnline(false);
    Shop local = newShop(u"أ"_s);
    local.shopFeatures = {{u"loyalty"_s, true}};
    pc.machine.local->saveShop(kOwner, local.toMap());

    QObject context;
    // Asks three things in turn: has a snapshot arrived, does it hold a shop, and is it the one
    // with this name. The name tells successive snapshots apart, so each test step waits for the
    // right one.
    const auto snapshotWithName = [&](std::shared_ptr<DocDeltaStream<Shop>> stream, const QString &name) {
        return pc.machine.runUntil([&] { return stream->latest() && *stream->latest() && (*stream->latest())->name == name; });
    };
    auto stream = pc.repo.getShopStream(kOwner);
    // The callback does nothing because the test reads latest(), but the subscription is still
    // needed to set the stream going.
    DeltaSubscription sub = stream->listen(&context, [](const std::optional<Shop> &) {});
    ASSERT_TRUE(snapshotWithName(stream, u"أ"_s));
    // Waits for the upload on its own, since the snapshot may be there before the update has been
    // queued.
    ASSERT_TRUE(pc.machine.runUntil([&] { return pc.queuedFeatureUpdates() == 1; }));
    EXPECT_EQ(pc.getShop(kOwner)->shopFeatures, local.shopFeatures) << "the local copy keeps its switches";
    EXPECT_EQ(pc.queued().first().data.value(u"shopFeatures"_s).toMap(), (QVariantMap{{u"loyalty"_s, true}}));

    // Features are missing from this snapshot too, so the condition for an upload is met again and
    // only the memory of the first one holds it back.
    seedCloud(u"shops/owner1"_s, QVariantMap{{u"name"_s, u"ب"_s}, {u"ownerId"_s, kOwner}});
    ASSERT_TRUE(snapshotWithName(stream, u"ب"_s));
    EXPECT_EQ(pc.queuedFeatureUpdates(), 1) << "a second snapshot of the run queues nothing more";
    // Ended here so that the first repository does not react to the snapshots meant for the
    // second.
    sub.cancel();

    // A run whose first upload fails queues it with the next snapshot.
    ShopRepository nextRun(cloud.trusted(), *pc.machine.local, *pc.machine.sync, &pc.machine.auth,
                           RepositoryEnvironment{&clock, &pc.machine.connectivity});
    // Removes the update from the first run, so the counts below begin at zero.
    pc.machine.queueBox->clear();
    // A second handle keeps the box alive while the machine's own is taken away, and it is put
    // back once the failure has happened.
    const std::shared_ptr<Box> queueBox = pc.machine.queueBox;
    pc.machine.queueBox.reset();  // the queue can't be written
    auto second = nextRun.getShopStream(kOwner);
    DeltaSubscription sub2 = second->listen(&context, [](const std::optional<Shop> &) {});
    ASSERT_TRUE(snapshotWithName(second, u"ب"_s));
    // A shop is marked as uploaded only after the queue has accepted the update. Marking it before
    // would lose the upload for the rest of the run.
    EXPECT_FALSE(nextRun._featuresUploaded().contains(kOwner));
    pc.machine.queueBox = queueBox;
    EXPECT_EQ(pc.queuedFeatureUpdates(), 0);
    seedCloud(u"shops/owner1"_s, QVariantMap{{u"name"_s, u"ج"_s}, {u"ownerId"_s, kOwner}});
    ASSERT_TRUE(snapshotWithName(second, u"ج"_s));
    EXPECT_EQ(pc.queuedFeatureUpdates(), 1);
}

TEST_F(ShopRepositoryTest, TwoMachinesSavingOldCopiesKeepEachOthersChanges)
{
    seedCloud(u"shops/owner1"_s, newShop(u"متجر"_s).toMap());
    ShopPc a(cloud, kOwner);
    ShopPc b(cloud, kOwner);
    // Both machines read the shop while online, so each holds the same old copy before the
    // connection is cut.
    std::optional<Shop> onA = a.getShop(kOwner);
    std::optional<Shop> onB = b.getShop(kOwner);
    ASSERT_TRUE(onA && onB);
    a.machine.setOnline(false);
    b.machine.setOnline(false);

    onA->taxRate = 15;
    a.repo.updateShop(*onA);
    // B has not seen the new tax rate when it saves a phone number.
    onB->phone1 = u"07701234567"_s;
    b.repo.updateShop(*onB);

    ASSERT_EQ(a.queued().size(), 1);
    const QVariantMap sent = a.queued().first().data;
    // Keys of a QVariantMap come out sorted, so the expected list is in alphabetical order.
    EXPECT_EQ(sent.keys(), (QStringList{u"taxRate"_s, u"updatedAt"_s})) << "only what this save changed";
    // The record carries a placeholder map for the server's time. The cloud fills it in on
    // arrival, while the local copy has to make do with this machine's clock.
    EXPECT_EQ(sent.value(u"updatedAt"_s).toMap().value(u"@type"_s).toString(), u"FieldValue.serverTimestamp"_s);
    EXPECT_EQ(a.getShop(kOwner)->updatedAt, clock.now()) << "this machine's time locally";

    a.syncAll();
    // B goes last with a copy that knows nothing of the new rate. Because its record holds just
    // phone1 and updatedAt, the 15 stays; sending the whole shop would have put the old rate back.
    b.syncAll();
    const QVariantMap doc = cloudDoc(u"shops/owner1"_s).value();
    EXPECT_EQ(doc.value(u"taxRate"_s).toDouble(), 15.0);
    EXPECT_EQ(doc.value(u"phone1"_s).toString(), u"07701234567"_s);
    EXPECT_EQ(doc.value(u"updatedAt"_s).metaType(), QMetaType::fromType<Timestamp>());
}

TEST_F(ShopRepositoryTest, UpdatesKeepLocalPictureReferencesLocal)
{
    ShopPc pc(cloud, kOwner);
    pc.machine.setOnline(false);
    Shop shop = newShop(u"متجر"_s);
    // Saved before the changes, as the update is worked out against this copy.
    pc.machine.local->saveShop(kOwner, shop.toMap());
    shop.logoUrl = u"local://owner1/logo/logo_5.png"_s;
    shop.description = u"جديد"_s;
    // The two kinds of field are treated differently: a single local reference is left out
    // altogether, while a list loses just the local entry and is sent with the rest.
    shop.paymentMethods = {u"نقد"_s, u"file:///tmp/x.png"_s};
    pc.repo.updateShop(shop);

    ASSERT_EQ(pc.queued().size(), 1);
    const QVariantMap sent = pc.queued().first().data;
    EXPECT_FALSE(sent.contains(u"logoUrl"_s));
    EXPECT_EQ(sent.value(u"description"_s).toString(), u"جديد"_s);
    EXPECT_EQ(sent.value(u"paymentMethods"_s).toList(), (QVariantList{u"نقد"_s}));
    EXPECT_EQ(pc.getShop(kOwner)->logoUrl, u"local://owner1/logo/logo_5.png"_s) << "shown from the local copy";

    // A save that changes nothing queues nothing.
    pc.machine.queueBox->clear();
    // The shop is saved exactly as it was read, so comparing it with the stored copy yields no
    // field, and updatedAt alone does not count as a change.
    pc.repo.updateShop(*pc.getShop(kOwner));
    EXPECT_TRUE(pc.queued().isEmpty());
}

TEST_F(ShopRepositoryTest, FeatureUpdatesStampTheRecordAndQueueWithoutALocalCopy)
{
    ShopPc pc(cloud, kOwner);
    pc.machine.setOnline(false);
    pc.repo.updateShopFeatures(u"nolocal"_s, {{u"gold"_s, true}});
    ASSERT_EQ(pc.queued().size(), 1);
    // The update is queued for the cloud, but no local shop is made up from features alone; such a
    // record would lack a name and an owner.
    EXPECT_FALSE(pc.machine.local->getShop(u"nolocal"_s).has_value());

    pc.machine.local->saveShop(kOwner, newShop(u"متجر"_s).toMap());
    // Moves time on, so the stamp of this update differs from the time at which the test began.
    clock.advance(std::chrono::seconds(5));
    pc.repo.updateShopFeatures(kOwner, {{u"loyalty"_s, true}});
    const Shop local = *pc.getShop(kOwner);
    EXPECT_EQ(local.shopFeatures, (QMap<QString, bool>{{u"loyalty"_s, true}}));
    EXPECT_EQ(local.updatedAt, clock.now());
    EXPECT_EQ(pc.queued().size(), 2);
    for (const SyncTransaction &t : pc.queued())
        EXPECT_EQ(t.data.value(u"updatedAt"_s).toMap().value(u"@type"_s).toString(), u"FieldValue.serverTimestamp"_s);
}

TEST_F(ShopRepositoryTest, WritesThatCantBeQueuedReportTheOneMessage)
{
    ShopPc pc(cloud, kOwner);
    // Without its box the queue cannot take a record, so each write that needs it has to fail.
    pc.machine.queueBox.reset();
    try {
        pc.repo.createShop(std::nullopt, u"م"_s, newShop(u"متجر"_s));
        FAIL() << "a creation that can't be queued must fail";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), ShopRepository::kWriteFailed);
    }
    // Had the local save remained, this machine would show a shop that the cloud would never hear
    // of.
    EXPECT_FALSE(pc.machine.local->getShop(kOwner).has_value()) << "the local save goes with its queue record";
}

TEST_F(ShopRepositoryTest, AMissingOwnerRecordIsRepairedThroughTheQueue)
{
    // The shop is in the cloud but its owner's employee record is not, which is the gap the check
    // has to close.
    seedCloud(u"shops/owner1"_s, newShop(u"قديم"_s).toMap());
    ShopPc pc(cloud, kOwner);
    drive(pc.repo.verifyOwnerEmployeeRecord(kOwner, kOwner), clock);
    const std::optional<Employee> local = EmployeeLocalRecords(*pc.machine.local).getEmployee(kOwner, kOwner);
    ASSERT_TRUE(local);
    // The check is given ids and no name, so the repaired record carries this fixed one.
    EXPECT_EQ(local->name, u"Shop Owner"_s);
    EXPECT_EQ(local->role, u"Owner"_s);
    pc.syncAll();
    EXPECT_EQ(cloudDoc(u"shops/owner1/employees/owner1"_s)->value(u"role"_s).toString(), u"Owner"_s);

    // A second check finds the record and queues nothing.
    drive(pc.repo.verifyOwnerEmployeeRecord(kOwner, kOwner), clock);
    // The queue was empty after the sync, so anything in it now would have come from the second
    // check.
    EXPECT_TRUE(pc.queued().isEmpty());
}

} // namespace
} // namespace norvale::test
