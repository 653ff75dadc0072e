/*
 * Sends queued records through CloudSyncWriter and checks both the outcome it reports and the
 * documents it leaves in the cloud. The fixture's writer goes through a wrapper that can inject
 * faults, while seeding and reading back use the database behind it, so a fault touches only the
 * write under test. Waits between retries pass on a fake clock. Two shared checkers take the
 * database, a write function and a record builder as arguments, which lets the same cases run on
 * the embedded database and on a Firestore emulator; the emulator tests are skipped when none is
 * found.
 */
#include "support/flaky_database.h"

#include "core/base/async.h"
#include "core/base/timestamp.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/firebase/firebase_http.h"
#include "core/cloud/firebase/firebase_settings.h"
#include "core/cloud/firebase/firestore_database.h"
#include "core/sync/cloud_sync_writer.h"

#include "support/drive.h"
#include "support/firebase_emulators.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;

namespace {

// Builds the plain map by which queued data stands for a special value. An increment of -2 carries
// "@type" and "value"; a marker that needs no operand, such as a field deletion, leaves "value"
// out.
QVariantMap marker(const QString &type, const QVariant &value = {})
{
    QVariantMap m{{u"@type"_s, type}};
    if (value.isValid())
        m.insert(u"value"_s, value);
    return m;
}

// The members are built in the order they are declared, and each takes references to ones above
// it: the server needs the folder and clock, the database needs the server, the writer needs the
// wrapper. Reordering them would pass on members that aren't built yet.
struct WriterFixture {
    test::TempDir dir;
    FakeClock clock;
    EmbeddedDatabaseServer server{dir.path(), clock};
    EmbeddedBackendContext context{dir.path()};
    // Opened past the access rules, so seeding and writing need no signed-in account. The refusal
    // test opens a second database without this argument to meet the rules.
    EmbeddedCloudDatabase cloud{server, context, clock, EmbeddedCloudDatabase::Access::Trusted};
    test::FlakyDatabase flaky{cloud};
    // Holds one "shop/collection" text for each call of the writer's callback, which passes the
    // two the other way round.
    QStringList notices;
    CloudSyncWriter writer{flaky, clock, nullptr,
                           [this](const QString &collection, const QString &shop) { notices << shop + u'/' + collection; }};
    qint64 nextSequence = 1;

    // Builds a record as the queue would hold it. One number serves for the id, the sync id and
    // the sequence, and goes up once per record: a first update gets "q-1", "sync-1" and 1.
    SyncTransaction record(SyncOperation op, const QString &collection, const QString &doc, QVariantMap data,
                           std::optional<QString> batch = std::nullopt)
    {
        SyncTransaction t;
        // Update records get an id of their own, so several can target one document; the others
        // use the document's id.
        t.id = isUpdateFamily(op) ? u"q-"_s + QString::number(nextSequence) : doc;
        t.documentId = doc;
        t.operation = op;
        t.operationName = syncOperationName(op);
        t.collection = collection;
        t.shopId = u"shop1"_s;
        t.data = std::move(data);
        // The queue time is kept in milliseconds, so a test comparing it with a Timestamp must
        // first cut that to milliseconds.
        t.timestamp = clock.now().toMillis();
        t.syncId = u"sync-"_s + QString::number(nextSequence);
        t.sequence = nextSequence++;
        t.batchId = batch;
        // The token is the batch name plus "#token", so records built with the same batch name
        // share one token.
        if (batch)
            t.batchToken = *batch + u"#token"_s;
        // A record in a batch counts as committed from the start, so a test can write the group
        // without a further step.
        t.batchCommitted = batch.has_value();
        return t;
    }

    // Driven on the clock: transient errors are retried after waits.
    WriteOutcome write(const QList<SyncTransaction> &group) { return test::drive(writer.write(group), clock); }
    // Reads from the database behind the wrapper, so an injected fault can't disturb a check. A
    // missing document gives nullopt.
    std::optional<QVariantMap> doc(const QString &path) { return norvale::waitFor(cloud.get(CloudPath::parse(path))).data(); }
    void seed(const QString &path, const QVariantMap &data) { norvale::waitFor(cloud.set(CloudPath::parse(path), data)); }
};

} // namespace

TEST(CloudSyncWriterTest, IncrementUpdateAppliesOnceAndAReplayWritesNothing)
{
    WriterFixture f;
    f.seed(u"shops/shop1/products/p1"_s, {{u"stock"_s, qint64{10}}, {u"_revision"_s, qint64{4}}, {u"name"_s, u"رز"_s}});
    const auto t = f.record(SyncOperation::update, u"products"_s, u"p1"_s,
                            {{u"stock"_s, marker(u"FieldValue.increment"_s, -2)}});
    EXPECT_EQ(f.write({t}).kind, WriteOutcome::Kind::Applied);
    auto p = f.doc(u"shops/shop1/products/p1"_s);
    ASSERT_TRUE(p);
    // The increment is applied to the stored value, 10 - 2 = 8, and the revision goes from 4 to 5.
    // The name, which the record doesn't mention, stays.
    EXPECT_EQ(p->value(u"stock"_s).toLongLong(), 8);
    EXPECT_EQ(p->value(u"_revision"_s).toLongLong(), 5);
    EXPECT_EQ(p->value(u"name"_s).toString(), u"رز"_s);
    EXPECT_EQ(p->value(u"syncedFromPlatform"_s).toString(), u"windows"_s);
    // The document under _sync_ids records that this sync id has been applied.
    EXPECT_TRUE(f.doc(u"shops/shop1/_sync_ids/"_s + t.syncId).has_value());
    EXPECT_EQ(f.notices, QStringList{u"shop1/products"_s});

    // The same record carries the same sync id, so the second write is reported as applied without
    // changing anything. Without that check the stock would drop to 6.
    EXPECT_EQ(f.write({t}).kind, WriteOutcome::Kind::Applied);
    EXPECT_EQ(f.doc(u"shops/shop1/products/p1"_s)->value(u"stock"_s).toLongLong(), 8);
    EXPECT_EQ(f.doc(u"shops/shop1/products/p1"_s)->value(u"_revision"_s).toLongLong(), 5);
}

TEST(CloudSyncWriterTest, AddKeepsLocalPathsOutAndStampsTheQueuedTime)
{
    WriterFixture f;
    // Taken before the clock moves, to tell the time of queuing from the time of writing.
    const Timestamp queuedAt = f.clock.now();
    auto t = f.record(SyncOperation::add, u"products"_s, u"p3"_s,
                      {{u"imageUrls"_s, QVariantList{u"local://shop1/products/p3/a.jpg"_s, u"https://img.example/b.jpg"_s}},
                       {u"localPhoto"_s, u"C:\\Users\\x\\a.jpg"_s},
                       {u"createdAt"_s, marker(u"FieldValue.serverTimestamp"_s)},
                       {u"soldAt"_s, marker(u"Timestamp"_s, u"2026-12-15T06:00:00.250000Z"_s)},
                       {u"tags"_s, marker(u"FieldValue.arrayUnion"_s, QVariantList{u"new"_s})},
                       {u"nextRetryAt"_s, qint64{5}}});
    // Replayed two days later: the cloud keeps the day the product was made.
    f.clock.advance(48h);
    EXPECT_EQ(f.write({t}).kind, WriteOutcome::Kind::Applied);
    const auto p = f.doc(u"shops/shop1/products/p3"_s);
    ASSERT_TRUE(p);
    // Only the web address survives in the list. The local photo path and the retry field are left
    // out as whole fields.
    EXPECT_EQ(p->value(u"imageUrls"_s).toList(), QVariantList{u"https://img.example/b.jpg"_s});
    EXPECT_FALSE(p->contains(u"localPhoto"_s));
    EXPECT_FALSE(p->contains(u"nextRetryAt"_s));
    // The server timestamp marker resolves to the record's queue time, not to the time of this
    // write 48 hours later.
    EXPECT_EQ(p->value(u"createdAt"_s).value<Timestamp>(), Timestamp::fromMillis(queuedAt.toMillis()));
    // The time marker keeps its fraction of a second: .250000 comes back unchanged.
    EXPECT_EQ(p->value(u"soldAt"_s).value<Timestamp>().toIso(), u"2026-12-15T06:00:00.250000Z"_s);
    // With no stored list to join, the union gives a plain list of its own elements.
    EXPECT_EQ(p->value(u"tags"_s).toList(), QVariantList{u"new"_s});
    EXPECT_EQ(p->value(u"_revision"_s).toLongLong(), 1);
    // This field does follow the clock at the time of writing, so it lies two days after
    // createdAt.
    EXPECT_EQ(p->value(u"lastSyncedAt"_s).toString(), f.clock.now().toIso());
}

TEST(CloudSyncWriterTest, AnAddFindingItsOwnEarlierWriteSucceedsAndAnotherDocumentIsACollision)
{
    WriterFixture f;
    // The stored copy differs from the record in two ways that must not matter: debt is a double
    // here and an integer there, and lastSyncedAt exists only here.
    f.seed(u"shops/shop1/clients/c1"_s, {{u"name"_s, u"أحمد"_s}, {u"debt"_s, 1.0}, {u"lastSyncedAt"_s, u"earlier"_s}});
    const auto same = f.record(SyncOperation::add, u"clients"_s, u"c1"_s, {{u"name"_s, u"أحمد"_s}, {u"debt"_s, qint64{1}}});
    EXPECT_EQ(f.write({same}).kind, WriteOutcome::Kind::Applied);
    // The old stamp is still there, so the matching add was accepted without being written again.
    EXPECT_EQ(f.doc(u"shops/shop1/clients/c1"_s)->value(u"lastSyncedAt"_s).toString(), u"earlier"_s);

    const auto other = f.record(SyncOperation::add, u"clients"_s, u"c1"_s, {{u"name"_s, u"علي"_s}});
    const WriteOutcome outcome = f.write({other});
    ASSERT_EQ(outcome.kind, WriteOutcome::Kind::Collision);
    // A collision hands back the stored document, so the caller can see what holds the id, and
    // leaves the cloud untouched.
    EXPECT_EQ(outcome.existingData->value(u"name"_s).toString(), u"أحمد"_s);
    EXPECT_EQ(f.doc(u"shops/shop1/clients/c1"_s)->value(u"name"_s).toString(), u"أحمد"_s);
}

TEST(CloudSyncWriterTest, DeletesAndTheShopsOwnDocument)
{
    WriterFixture f;
    // Deleting a document that isn't there counts as applied, so repeating a delete does no harm.
    EXPECT_EQ(f.write({f.record(SyncOperation::delete_, u"products"_s, u"nothing"_s, {})}).kind, WriteOutcome::Kind::Applied);
    f.seed(u"shops/shop1/products/p9"_s, {{u"name"_s, u"x"_s}});
    EXPECT_EQ(f.write({f.record(SyncOperation::delete_, u"products"_s, u"p9"_s, {})}).kind, WriteOutcome::Kind::Applied);
    EXPECT_FALSE(f.doc(u"shops/shop1/products/p9"_s).has_value());

    // For the shops collection the target is the shop's own document, shops/shop1, and not a
    // document in a collection beneath it.
    auto shop = f.record(SyncOperation::update, u"shops"_s, u"shop1"_s, {{u"taxRate"_s, 0.05}});
    EXPECT_EQ(f.write({shop}).kind, WriteOutcome::Kind::Applied);
    EXPECT_EQ(f.doc(u"shops/shop1"_s)->value(u"taxRate"_s).toDouble(), 0.05);
    EXPECT_FALSE(f.doc(u"shops/shop1/shops/shop1"_s).has_value());
}

TEST(CloudSyncWriterTest, AFieldPathUpdateChangesOnlyItsEntryAndNestsWhereTheDocumentIsMissing)
{
    WriterFixture f;
    f.seed(u"shops/shop1"_s, {{u"name"_s, u"متجر"_s}, {u"shopFeatures"_s, QVariantMap{{u"gold"_s, true}, {u"loyalty"_s, false}}}});
    auto paths = f.record(SyncOperation::update, u"shops"_s, u"shop1"_s, {{u"shopFeatures.installments"_s, true}});
    // With this set, a dot in a key separates levels: the write reaches installments inside
    // shopFeatures and leaves gold and loyalty alone.
    paths.fieldPaths = true;
    EXPECT_EQ(f.write({paths}).kind, WriteOutcome::Kind::Applied);
    EXPECT_EQ(f.doc(u"shops/shop1"_s)->value(u"shopFeatures"_s).toMap(),
              (QVariantMap{{u"gold"_s, true}, {u"loyalty"_s, false}, {u"installments"_s, true}}));
    EXPECT_FALSE(f.doc(u"shops/shop1"_s)->contains(u"shopFeatures.installments"_s));

    // Without the form, the same key is one field whose name holds a dot.
    auto plain = f.record(SyncOperation::update, u"shops"_s, u"shop1"_s, {{u"a.b"_s, 1}});
    EXPECT_EQ(f.write({plain}).kind, WriteOutcome::Kind::Applied);
    EXPECT_EQ(f.doc(u"shops/shop1"_s)->value(u"a.b"_s).toInt(), 1);

    // No document exists for shop2, yet the update succeeds and creates it with the path opened
    // into a nested map. The product updates further down fail in the same situation.
    auto fresh = f.record(SyncOperation::update, u"shops"_s, u"shop2"_s, {{u"shopFeatures.loyalty"_s, true}});
    fresh.shopId = u"shop2"_s;
    fresh.fieldPaths = true;
    EXPECT_EQ(f.write({fresh}).kind, WriteOutcome::Kind::Applied);
    EXPECT_EQ(f.doc(u"shops/shop2"_s)->value(u"shopFeatures"_s).toMap(), (QVariantMap{{u"loyalty"_s, true}}));

    // The form survives the queue's stored form.
    EXPECT_TRUE(SyncTransaction::fromMap(paths.toMap()).fieldPaths);
    EXPECT_FALSE(SyncTransaction::fromMap(plain.toMap()).fieldPaths);
}

TEST(CloudSyncWriterTest, ABatchIsAllOrNothingAndAppliedOnce)
{
    WriterFixture f;
    f.seed(u"shops/shop1/products/p1"_s, {{u"stock"_s, qint64{10}}, {u"name"_s, u"شاي"_s}});
    const QString batch = u"sale-1"_s;
    // One batch holds a sale, a stock change and a movement, which share a token because they
    // share the batch name.
    QList<SyncTransaction> group{
        f.record(SyncOperation::addSale, u"sales"_s, u"s1"_s, {{u"total"_s, qint64{5000}}}, batch),
        f.record(SyncOperation::update, u"products"_s, u"p1"_s, {{u"stock"_s, marker(u"FieldValue.increment"_s, -1)}}, batch),
        f.record(SyncOperation::addInventoryMovement, u"inventoryMovements"_s, u"m1"_s, {{u"quantity"_s, qint64{-1}}}, batch)};

    // The second member can't be stored (a list inside a list): nothing of the batch is written.
    QList<SyncTransaction> broken = group;
    broken[1].data.insert(u"bad"_s, QVariantList{QVariantList{1, 2}});
    // The broken copy carries the same token as the good group. If this failure left a marker
    // behind, the writes below would be skipped as already done.
    EXPECT_EQ(f.write(broken).kind, WriteOutcome::Kind::Failed);
    EXPECT_FALSE(f.doc(u"shops/shop1/sales/s1"_s).has_value());
    EXPECT_EQ(f.doc(u"shops/shop1/products/p1"_s)->value(u"stock"_s).toLongLong(), 10);

    EXPECT_EQ(f.write(group).kind, WriteOutcome::Kind::Applied);
    EXPECT_EQ(f.write(group).kind, WriteOutcome::Kind::Applied);  // the batch marker makes it a no-op
    // Two writes of the batch take off one unit only, 10 - 1 = 9.
    EXPECT_EQ(f.doc(u"shops/shop1/products/p1"_s)->value(u"stock"_s).toLongLong(), 9);
    EXPECT_EQ(f.doc(u"shops/shop1/products/p1"_s)->value(u"name"_s).toString(), u"شاي"_s);  // merged
    EXPECT_TRUE(f.doc(u"shops/shop1/sales/s1"_s).has_value());
    // The marker is the batch's own token: a later batch named "sale-1" again is not skipped.
    EXPECT_TRUE(f.doc(u"shops/shop1/_sync_ids/sale-1#token"_s).has_value());
    EXPECT_FALSE(f.doc(u"shops/shop1/_sync_ids/sale-1"_s).has_value());
}

TEST(CloudSyncWriterTest, AWriteWhoseAnswerWasLostIsAppliedOnceWhenRetried)
{
    WriterFixture f;
    f.seed(u"shops/shop1/products/p1"_s, {{u"stock"_s, qint64{10}}});
    const auto t = f.record(SyncOperation::update, u"products"_s, u"p1"_s, {{u"stock"_s, marker(u"FieldValue.increment"_s, -1)}});
    // The change reaches the cloud but its answer is lost. The function returns the same fault
    // each time it is asked, so a retry within the write meets it too.
    f.flaky.nextFault = [] { return test::FlakyDatabase::Fault::LoseAnswerAfter; };
    EXPECT_EQ(f.write({t}).kind, WriteOutcome::Kind::NoAnswer);
    f.flaky.nextFault = [] { return test::FlakyDatabase::Fault::None; };
    // The writer reported no answer although the change had landed, so the retry must recognise
    // it: a stock of 9 means one application, 8 would mean two.
    EXPECT_EQ(f.write({t}).kind, WriteOutcome::Kind::Applied);
    EXPECT_EQ(f.doc(u"shops/shop1/products/p1"_s)->value(u"stock"_s).toLongLong(), 9);

    // This fault strikes before the change is made, so the outcome is again NoAnswer, but the
    // stock stays at 9. The caller can't tell the two faults apart and has to retry after either.
    f.flaky.nextFault = [] { return test::FlakyDatabase::Fault::RefuseBefore; };
    const auto u = f.record(SyncOperation::update, u"products"_s, u"p1"_s, {{u"stock"_s, marker(u"FieldValue.increment"_s, -1)}});
    EXPECT_EQ(f.write({u}).kind, WriteOutcome::Kind::NoAnswer);
    EXPECT_EQ(f.doc(u"shops/shop1/products/p1"_s)->value(u"stock"_s).toLongLong(), 9);
}

TEST(CloudSyncWriterTest, OutcomesOfRefusalsAndOutages)
{
    WriterFixture f;
    // An unhandled kind is a failure the engine retries and finally dead-letters.
    EXPECT_EQ(f.write({f.record(SyncOperation::updateClient, u"clients"_s, u"c1"_s, {})}).kind, WriteOutcome::Kind::Failed);
    auto empty = f.record(SyncOperation::add, u"clients"_s, u"c2"_s, {});
    // Without a shop id the writer reports a failure instead of writing.
    empty.shopId.clear();
    EXPECT_EQ(f.write({empty}).kind, WriteOutcome::Kind::Failed);
    EXPECT_EQ(f.write({f.record(SyncOperation::offlineAuth, u"auth"_s, u"a1"_s, {})}).kind, WriteOutcome::Kind::Applied);

    // An outage gives NoAnswer and not Failed, which keeps a lost connection apart from a record
    // that can't be written.
    f.context.setOffline(true);
    EXPECT_EQ(f.write({f.record(SyncOperation::add, u"clients"_s, u"c3"_s, {{u"n"_s, 1}})}).kind, WriteOutcome::Kind::NoAnswer);
    f.context.setOffline(false);

    // Under the access rules, another shop's tree is refused: the engine parks such records.
    EmbeddedBackendContext stranger{f.dir.path()};
    stranger.setAccount(EmbeddedBackendContext::SignedInAccount{u"someone-else"_s, u"x@y.iq"_s, false, {}});
    // Works on the same server with another account and without the trusted access mode, so the
    // access rules apply to this write.
    EmbeddedCloudDatabase ruled{f.server, stranger, f.clock};
    CloudSyncWriter guarded{ruled, f.clock};
    // Unlike the fixture's write, waitFor doesn't move the fake clock, so this call depends on a
    // refusal ending without a retry wait.
    EXPECT_EQ(norvale::waitFor(guarded.write({f.record(SyncOperation::add, u"clients"_s, u"c4"_s, {{u"n"_s, 1}})})).kind,
              WriteOutcome::Kind::PermissionDenied);
}

namespace {

// A queued removal on a cloud: written as one record or inside a batch, onto a document that holds
// the field.
struct RemovalCase {
    const char *name;
    bool inBatch;
};

const RemovalCase kRemovalCases[] = {
    {"update of a stored document", false},
    {"batch member over a stored document", true},
};

// Runs every case against `cloud` (seeded and read back past the rules) through `write`.
void expectRemovalsApplied(CloudDatabase &cloud, const std::function<WriteOutcome(const QList<SyncTransaction> &)> &write,
                           const std::function<SyncTransaction(const QString &doc, QVariantMap data, bool inBatch)> &record)
{
    for (const RemovalCase &c : kRemovalCases) {
        SCOPED_TRACE(c.name);
        // Each case gets a document named after it, such as "p-update-of-a-stored-document", so
        // the cases can't affect each other.
        const QString doc = u"p-"_s + QString::fromLatin1(c.name).replace(u' ', u'-');
        const CloudPath path = CloudPath::fromSegments({u"shops"_s, u"shop1"_s, u"products"_s, doc});
        norvale::waitFor(cloud.set(path, {{u"name"_s, u"شاي"_s},
                                          {u"stock"_s, qint64{7}},
                                          {u"discountPercentage"_s, 12.5},
                                          {u"discountReason"_s, u"عيد"_s},
                                          {u"isOnSale"_s, true}}));
        // Mixes a plain value with two deletions, so one write has to both set and remove fields.
        const QVariantMap data{{u"isOnSale"_s, false},
                               {u"discountPercentage"_s, marker(u"FieldValue.delete"_s)},
                               {u"discountReason"_s, marker(u"FieldValue.delete"_s)}};
        EXPECT_EQ(write({record(doc, data, c.inBatch)}).kind, WriteOutcome::Kind::Applied);
        const std::optional<QVariantMap> stored = norvale::waitFor(cloud.get(path)).data();
        ASSERT_TRUE(stored.has_value());
        EXPECT_FALSE(stored->contains(u"discountPercentage"_s));
        EXPECT_FALSE(stored->contains(u"discountReason"_s));
        EXPECT_FALSE(stored->value(u"isOnSale"_s).toBool());
        // A missing field would also read as false above, so its presence is checked separately.
        EXPECT_TRUE(stored->contains(u"isOnSale"_s));
        // Only the named fields change: the stock a sale may have moved meanwhile stays.
        EXPECT_EQ(stored->value(u"stock"_s).toLongLong(), 7);
        EXPECT_EQ(stored->value(u"name"_s).toString(), u"شاي"_s);
    }
}

// A change of a record the cloud doesn't hold (a product that only this till has, its add still
// queued or dead): written alone or inside a sale's batch, it makes no document of the changed
// fields, the batch's other members wait with it, and it goes once the record is there.
struct MissingRecordCase {
    const char *name;
    SyncOperation operation;
    bool inSale;
};

const MissingRecordCase kMissingRecordCases[] = {
    {"stock increment", SyncOperation::updateProductStock, false},
    {"field update", SyncOperation::update, false},
    {"sale's stock increment", SyncOperation::update, true},
};

void expectChangesOfMissingRecordsWait(
    CloudDatabase &cloud, const std::function<WriteOutcome(const QList<SyncTransaction> &)> &write,
    const std::function<SyncTransaction(SyncOperation op, const QString &collection, const QString &doc, QVariantMap data,
                                        std::optional<QString> batch)> &record)
{
    // Numbers the documents from p-missing-1, which gives each case a document that doesn't exist
    // yet.
    int n = 0;
    for (const MissingRecordCase &c : kMissingRecordCases) {
        SCOPED_TRACE(c.name);
        const QString doc = u"p-missing-"_s + QString::number(++n);
        const QString sale = u"s-"_s + doc;
        const CloudPath path = CloudPath::fromSegments({u"shops"_s, u"shop1"_s, u"products"_s, doc});
        const CloudPath salePath = CloudPath::fromSegments({u"shops"_s, u"shop1"_s, u"sales"_s, sale});
        // Only the lone field update sets a flag; the other two cases take 2 off the stock.
        const QVariantMap change = c.operation == SyncOperation::update && !c.inSale
                                       ? QVariantMap{{u"isOnSale"_s, true}}
                                       : QVariantMap{{u"stock"_s, marker(u"FieldValue.increment"_s, -2)}};
        QList<SyncTransaction> group;
        const std::optional<QString> batch = c.inSale ? std::optional<QString>(u"sale-"_s + doc) : std::nullopt;
        // The sale goes in ahead of the change that will fail, so the check on its path shows that
        // an earlier member isn't left behind.
        if (c.inSale)
            group.append(record(SyncOperation::addSale, u"sales"_s, sale, {{u"total"_s, qint64{5000}}}, batch));
        group.append(record(c.operation, u"products"_s, doc, change, batch));

        const WriteOutcome outcome = write(group);
        EXPECT_EQ(outcome.kind, WriteOutcome::Kind::Failed);
        // The reason must begin with not-found, so a failure of another sort doesn't pass.
        EXPECT_TRUE(outcome.reason.startsWith(u"not-found"_s)) << outcome.reason.toStdString();
        EXPECT_FALSE(norvale::waitFor(cloud.get(path)).exists());
        EXPECT_FALSE(norvale::waitFor(cloud.get(salePath)).exists());

        // The record's own add lands; the waiting change then applies to it.
        norvale::waitFor(cloud.set(path, {{u"name"_s, u"شاي"_s}, {u"stock"_s, qint64{7}}, {u"isOnSale"_s, false}}));
        // The very same records are written again, with their old sync ids and batch token. They
        // apply only if the failed attempt left no marker.
        EXPECT_EQ(write(group).kind, WriteOutcome::Kind::Applied);
        const std::optional<QVariantMap> stored = norvale::waitFor(cloud.get(path)).data();
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->value(u"name"_s).toString(), u"شاي"_s);
        // The seeded 7 less 2 gives 5, so the waiting change was applied exactly once.
        if (change.contains(u"stock"_s))
            EXPECT_EQ(stored->value(u"stock"_s).toLongLong(), 5);
        else
            EXPECT_TRUE(stored->value(u"isOnSale"_s).toBool());
        // The sale appears only in the case that has one; for the lone changes its path stays
        // empty.
        EXPECT_EQ(norvale::waitFor(cloud.get(salePath)).exists(), c.inSale);
    }
}

} // namespace

TEST(CloudSyncWriterTest, AChangeOfARecordTheEmbeddedCloudLacksMakesNoDocumentAndWaits)
{
    WriterFixture f;
    expectChangesOfMissingRecordsWait(
        f.cloud, [&f](const QList<SyncTransaction> &group) { return f.write(group); },
        [&f](SyncOperation op, const QString &collection, const QString &doc, QVariantMap data,
             std::optional<QString> batch) { return f.record(op, collection, doc, std::move(data), batch); });
}

TEST(CloudSyncWriterTest, AChangeOfARecordTheFirestoreEmulatorLacksMakesNoDocumentAndWaits)
{
    const test::EmulatorHost emulator = test::firestoreEmulator();
    if (emulator.host.isEmpty())
        GTEST_SKIP() << "Firestore emulator absent: " << emulator.whyNot.toStdString();
    FirebaseSettings settings;
    // A new project id for each run keeps documents of earlier runs out of the checks.
    settings.projectId = test::freshProjectId();
    settings.firestoreEmulatorHost = emulator.host;
    const FirestoreDatabase::Options options{settings.firestoreBase(), settings.databaseName(), 5000ms};
    // Declared before the database that is given it, so it is destroyed after it.
    FirebaseHttp http;
    FirestoreDatabase cloud(options, http, [](bool) -> QCoro::Task<QString> { co_return QStringLiteral("owner"); });
    CloudSyncWriter writer{cloud, Clock::system()};
    // Its clock and database take no part in the writes; only its record builder is used, so times
    // and numbering match the embedded test.
    WriterFixture records;  // only for building records
    expectChangesOfMissingRecordsWait(
        cloud, [&writer](const QList<SyncTransaction> &group) { return norvale::waitFor(writer.write(group)); },
        [&records](SyncOperation op, const QString &collection, const QString &doc, QVariantMap data,
                   std::optional<QString> batch) { return records.record(op, collection, doc, std::move(data), batch); });
}

TEST(CloudSyncWriterTest, AQueuedFieldRemovalDeletesTheFieldInTheEmbeddedCloud)
{
    WriterFixture f;
    // Each batched record needs a batch name of its own: the token comes from the name, so a
    // repeated one would look like a batch already applied.
    int batches = 0;
    expectRemovalsApplied(
        f.cloud, [&f](const QList<SyncTransaction> &group) { return f.write(group); },
        [&f, &batches](const QString &doc, QVariantMap data, bool inBatch) {
            std::optional<QString> batch;
            if (inBatch)
                batch = u"discount-"_s + QString::number(++batches);
            return f.record(SyncOperation::update, u"products"_s, doc, std::move(data), batch);
        });
}

TEST(CloudSyncWriterTest, AQueuedFieldRemovalDeletesTheFieldOnTheFirestoreEmulator)
{
    const test::EmulatorHost emulator = test::firestoreEmulator();
    if (emulator.host.isEmpty())
        GTEST_SKIP() << "Firestore emulator absent: " << emulator.whyNot.toStdString();
    FirebaseSettings settings;
    settings.projectId = test::freshProjectId();
    settings.firestoreEmulatorHost = emulator.host;
    const FirestoreDatabase::Options options{settings.firestoreBase(), settings.databaseName(), 5000ms};
    FirebaseHttp http;
    // The emulator's own bearer: a server past the rules, as the tests' seeding is.
    FirestoreDatabase cloud(options, http, [](bool) -> QCoro::Task<QString> { co_return QStringLiteral("owner"); });
    // The emulator answers in real time: the writer waits on the system clock between retries.
    CloudSyncWriter writer{cloud, Clock::system()};
    WriterFixture records;  // only for building records
    int batches = 0;
    // Writes go through waitFor and not the fixture's drive, since this writer's waits pass in
    // real time and there is no fake clock to move.
    expectRemovalsApplied(
        cloud, [&writer](const QList<SyncTransaction> &group) { return norvale::waitFor(writer.write(group)); },
        [&records, &batches](const QString &doc, QVariantMap data, bool inBatch) {
            std::optional<QString> batch;
            if (inBatch)
                batch = u"discount-"_s + QString::number(++batches);
            return records.record(SyncOperation::update, u"products"_s, doc, std::move(data), batch);
        });
}
