/*
 * Holds the database backends to one set of expectations, so that they give the same results and
 * the same failure codes. Tests prepare documents with seed(), act through a client signed in as
 * the shop's owner and inspect the outcome with stored(); waitFor() runs a coroutine to its end,
 * and failureCode() turns a failure into its code, empty for success. Listener callbacks arrive
 * through the event loop, so those tests pump events until a condition holds. Where backends may
 * rightly differ, onFirestore() picks the expectation.
 */
#include "cloud_test_fixture.h"

#include "core/cloud/cloud_deadline.h"

#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;
using namespace norvale::test;

namespace {

const QString kOwner = u"owner1"_s;

class ContractTest : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        // Without this a skipped run would still try to seed the shop.
        if (IsSkipped())
            return;
        // ownerId is what gives kOwner its rights under shops/owner1; the refusal cases aim at
        // shops/other instead.
        seed(u"shops/owner1", {{u"ownerId"_s, kOwner}, {u"name"_s, u"Shop"_s}});
    }
    // Tests call this again and again and rely on getting the same client back: setOffline(db(),
    // true) has to affect the db() calls that follow it.
    CloudDatabase &db() { return client(kOwner); }
};

NORVALE_CLOUD_BACKENDS(ContractTest);

// Fixes the type of a literal, so that a QVariant made from it holds LongLong, the type integers
// come back as, and not int.
qint64 i64(qint64 v)
{
    return v;
}

// One-field map, built outside coroutine bodies: GCC 12 rejects braced lists inside them.
QVariantMap field(const QString &name, const QVariant &value)
{
    QVariantMap m;
    m.insert(name, value);
    return m;
}

// A call that fails, and the platform code it must fail with.
struct FailureCase {
    const char *name;
    std::function<QCoro::Task<void>(CloudDatabase &)> call;
    // Empty when the call must succeed.
    QString code;
};

TEST_P(ContractTest, EachOperationSucceedsOrFailsWithThePlatformsCode)
{
    seed(u"shops/owner1/products/p1", {{u"stock"_s, i64(5)}});
    // The rows share one client and run in order. The successful update leaves stock at 6 and the
    // writes refused after it must not disturb that; the rows for settings and clearPersistence
    // count on earlier rows having used the client already. In the size row, 600,000 letters of
    // two bytes make 1,200,000 bytes, above the 1,048,576 of 1 MiB.
    const FailureCase cases[] = {
        {"get of a missing document succeeds", [](auto &d) { return discard(d.get(P(u"shops/owner1/products/none"))); }, {}},
        {"get of a collection path", [](auto &d) { return discard(d.get(P(u"shops/owner1/products"))); }, u"invalid-argument"_s},
        {"update of a missing document", [](auto &d) { return d.update(P(u"shops/owner1/products/none"), {{u"stock"_s, 1}}); }, u"not-found"_s},
        {"update of an existing document", [](auto &d) { return d.update(P(u"shops/owner1/products/p1"), {{u"stock"_s, 6}}); }, {}},
        {"update with overlapping field paths", [](auto &d) { return d.update(P(u"shops/owner1/products/p1"), {{u"a"_s, 1}, {u"a.b"_s, 2}}); }, u"invalid-argument"_s},
        {"delete of a missing document succeeds", [](auto &d) { return d.deleteDocument(P(u"shops/owner1/products/none")); }, {}},
        {"set of an unsupported value", [](auto &d) { return d.set(P(u"shops/owner1/products/p2"), {{u"at"_s, QDateTime::currentDateTimeUtc()}}); }, u"invalid-argument"_s},
        {"deleteField in a plain set", [](auto &d) { return d.set(P(u"shops/owner1/products/p2"), {{u"x"_s, FieldValue::deleteField()}}); }, u"invalid-argument"_s},
        {"a document over 1 MiB", [](auto &d) { return d.set(P(u"shops/owner1/products/p2"), {{u"x"_s, QString(600'000, u'ب')}}); }, u"invalid-argument"_s},
        {"create of an existing document", [](auto &d) {
             // p1 exists, so the condition that it be missing fails. The code differs from that of
             // a stale version below, which lets a caller tell a taken id from a lost race.
             WriteBatch b;
             CloudWrite w = WriteBatch::makeSet(P(u"shops/owner1/products/p1"), {{u"stock"_s, 1}}, {});
             w.precondition = Precondition::missing();
             b.add(w);
             return d.commit(b);
         }, u"already-exists"_s},
        {"commit on a stale version", [](auto &d) {
             // The version named here is not the one p1 has after the seed and the update above,
             // so the commit counts as a conflict.
             WriteBatch b;
             CloudWrite w = WriteBatch::makeSet(P(u"shops/owner1/products/p1"), {{u"stock"_s, 1}}, {});
             w.precondition = Precondition::atVersion(u"1"_s);
             b.add(w);
             return d.commit(b);
         }, u"aborted"_s},
        {"read outside the account's shops", [](auto &d) { return discard(d.get(P(u"shops/other/products/p1"))); }, u"permission-denied"_s},
        {"a limit of zero", [](auto &d) -> QCoro::Task<void> { co_await d.get(CloudQuery::collection(u"shops/owner1/products").limit(0)); }, u"invalid-argument"_s},
        {"a range filter against null", [](auto &d) -> QCoro::Task<void> { co_await d.get(CloudQuery::collection(u"shops/owner1/products").where(u"stock", FilterOp::Less, cloud_value::null())); }, u"invalid-argument"_s},
        {"settings after the first call", [](auto &d) { return d.applySettings({}); }, u"failed-precondition"_s},
        {"clearPersistence after the first call", [](auto &d) { return d.clearPersistence(); }, u"failed-precondition"_s},
        {"enableNetwork", [](auto &d) { return d.enableNetwork(); }, {}},
    };
    for (const FailureCase &c : cases)
        EXPECT_EQ(failureCode(c.call(db())), c.code) << c.name;
    // Stock 6 shows that the one good update landed and that the create and the stale commit,
    // which both carried stock 1, did not.
    EXPECT_EQ(stored(u"shops/owner1/products/p1")->value(u"stock"_s), QVariant(i64(6)));
    // p2 was the target of the three refused sets, so none of them may have left a document
    // behind.
    EXPECT_FALSE(stored(u"shops/owner1/products/p2").has_value());
}

TEST_P(ContractTest, StartUpControlCallsWorkOnAFreshClientAndFailOffline)
{
    // The second argument asks for a separate client of the same account, one that has made no
    // call yet. applySettings() and clearPersistence() are refused once the database has been
    // used, as the previous test shows; the enableNetwork() before them does not count as such a
    // use.
    CloudDatabase &fresh = client(kOwner, u"owner1-second-window"_s);
    EXPECT_EQ(failureCode(fresh.enableNetwork()), QString());
    EXPECT_EQ(failureCode(fresh.applySettings(DatabaseSettings{true, 104857600, true})), QString());
    EXPECT_EQ(failureCode(fresh.clearPersistence()), QString());
    setOffline(fresh, true);
    // Asking for the network does not lift the outage set on the line above; the call reports it.
    EXPECT_EQ(failureCode(fresh.enableNetwork()), u"unavailable"_s);
}

TEST_P(ContractTest, SetMergeUpdateAndSentinelsGiveThePlatformsDocument)
{
    const CloudPath p = P(u"shops/owner1/products/p1");
    norvale::waitFor(db().set(p, {{u"name"_s, u"Tea"_s},
                         {u"stock"_s, i64(10)},
                         {u"price"_s, 2.5},
                         {u"tags"_s, QVariantList{u"a"_s, u"b"_s}},
                         {u"settings"_s, QVariantMap{{u"unit"_s, u"kg"_s}, {u"min"_s, i64(1)}}},
                         {u"fresh"_s, FieldValue::increment(3)}}));
    EXPECT_EQ(stored(u"shops/owner1/products/p1")->value(u"fresh"_s), QVariant(i64(3))) << "increment in a set gives the operand";

    // Only the named fields change. Inside settings, unit is replaced and min survives, and
    // deleteField(), which a plain set refuses, is accepted with merge and removes tags.
    norvale::waitFor(db().set(p, {{u"settings"_s, QVariantMap{{u"unit"_s, u"g"_s}}}, {u"tags"_s, FieldValue::deleteField()}}, SetOptions::merge()));
    auto doc = *stored(u"shops/owner1/products/p1");
    EXPECT_EQ(doc.value(u"name"_s), QVariant(u"Tea"_s)) << "merge keeps fields it does not name";
    EXPECT_EQ(doc.value(u"settings"_s).toMap(), (QVariantMap{{u"unit"_s, u"g"_s}, {u"min"_s, i64(1)}})) << "nested maps merge";
    EXPECT_FALSE(doc.contains(u"tags"_s));

    // Moves the fake clock on, so the stamp of the next update cannot be mistaken for the time of
    // the earlier writes.
    m_clock.advance(1500ms);
    // The five seconds of slack here, and again at the upper bound, allow for an emulator clock
    // that does not agree exactly with this one.
    const Timestamp before = onFirestore() ? Clock::system().now().addSeconds(-5) : m_clock.now();
    // Stock goes 10 - 2 = 8 as an integer and price 2.5 + 1 = 3.5 as a double. Weight is absent
    // and takes its operand, 0.5. The dotted keys reach into settings, and settings.extra.deep
    // creates the map extra on its way. readBy is absent too, so the union starts from an empty
    // list.
    norvale::waitFor(db().update(p, {{u"stock"_s, FieldValue::increment(-2)},
                            {u"price"_s, FieldValue::increment(1)},
                            {u"weight"_s, FieldValue::increment(0.5)},
                            {u"settings.min"_s, i64(4)},
                            {u"settings.extra.deep"_s, true},
                            {u"readBy"_s, FieldValue::arrayUnion({u"s1"_s, u"s2"_s})},
                            {u"updatedAt"_s, FieldValue::serverTimestamp()}}));
    doc = *stored(u"shops/owner1/products/p1");
    EXPECT_EQ(doc.value(u"stock"_s).metaType().id(), QMetaType::LongLong) << "an integer stays an integer";
    EXPECT_EQ(doc.value(u"stock"_s).toLongLong(), 8);
    EXPECT_EQ(doc.value(u"price"_s).metaType().id(), QMetaType::Double) << "a double stays a double";
    EXPECT_DOUBLE_EQ(doc.value(u"price"_s).toDouble(), 3.5);
    EXPECT_EQ(doc.value(u"weight"_s), QVariant(0.5));
    EXPECT_EQ(doc.value(u"settings"_s).toMap().value(u"min"_s), QVariant(i64(4)));
    EXPECT_EQ(doc.value(u"settings"_s).toMap().value(u"unit"_s), QVariant(u"g"_s)) << "a dotted path touches one nested field";
    EXPECT_EQ(doc.value(u"settings"_s).toMap().value(u"extra"_s).toMap().value(u"deep"_s), QVariant(true));
    // The embedded server stamps its clock's time; the emulator stamps its own, which no fake
    // clock drives: there the stamp is a time of this run.
    if (onFirestore()) {
        // The type is asserted first, because value<Timestamp>() on another type would give a
        // default value and blur the reason for a failure.
        ASSERT_EQ(doc.value(u"updatedAt"_s).metaType(), QMetaType::fromType<Timestamp>());
        EXPECT_GE(doc.value(u"updatedAt"_s).value<Timestamp>(), before);
        EXPECT_LE(doc.value(u"updatedAt"_s).value<Timestamp>(), Clock::system().now().addSeconds(5));
    } else {
        EXPECT_EQ(doc.value(u"updatedAt"_s).value<Timestamp>(), m_clock.now());
    }

    // s2 is already in readBy, so the union adds s3 alone. Stock is 8 here, and adding the largest
    // 64-bit integer must stop at that maximum instead of wrapping round to a negative number.
    norvale::waitFor(db().update(p, {{u"readBy"_s, FieldValue::arrayUnion({u"s2"_s, u"s3"_s})},
                            {u"stock"_s, FieldValue::increment(std::numeric_limits<qint64>::max())},
                            {u"settings.unit"_s, FieldValue::deleteField()}}));
    doc = *stored(u"shops/owner1/products/p1");
    EXPECT_EQ(doc.value(u"readBy"_s).toList(), (QVariantList{u"s1"_s, u"s2"_s, u"s3"_s}));
    EXPECT_EQ(doc.value(u"stock"_s).toLongLong(), std::numeric_limits<qint64>::max()) << "an integer increment saturates";
    EXPECT_FALSE(doc.value(u"settings"_s).toMap().contains(u"unit"_s));
    norvale::waitFor(db().update(p, {{u"readBy"_s, FieldValue::arrayRemove({u"s1"_s, u"s3"_s})}}));
    EXPECT_EQ(stored(u"shops/owner1/products/p1")->value(u"readBy"_s).toList(), (QVariantList{u"s2"_s}));
}

TEST_P(ContractTest, SnapshotsTellAnAbsentDocumentFromAnEmptyOne)
{
    // A set with no fields still creates the document, which is the state this test tells apart
    // from a missing one.
    norvale::waitFor(db().set(P(u"shops/owner1/markers/empty"), {}));
    const DocumentSnapshot empty = norvale::waitFor(db().get(P(u"shops/owner1/markers/empty")));
    const DocumentSnapshot absent = norvale::waitFor(db().get(P(u"shops/owner1/markers/none")));
    EXPECT_TRUE(empty.exists());
    ASSERT_TRUE(empty.data().has_value());
    EXPECT_TRUE(empty.data()->isEmpty());
    EXPECT_FALSE(absent.exists());
    EXPECT_FALSE(absent.data().has_value());
    // The snapshot of an absent document still knows where it was looked for, so callers may use
    // its id and path without checking exists() first.
    EXPECT_EQ(absent.id(), u"none"_s);
    EXPECT_EQ(absent.path().parent().parent(), P(u"shops/owner1"));
    EXPECT_EQ(absent.metadata(), SnapshotMetadata{});

    norvale::waitFor(db().deleteDocument(P(u"shops/owner1/markers/empty")));
    EXPECT_FALSE(norvale::waitFor(db().get(P(u"shops/owner1/markers/empty"))).exists());
}

TEST_P(ContractTest, AddWritesUnderANewAutomaticId)
{
    const CloudPath a = norvale::waitFor(db().add(P(u"shops/owner1/app_logs"), {{u"n"_s, 1}}));
    const CloudPath b = norvale::waitFor(db().add(P(u"shops/owner1/app_logs"), {{u"n"_s, 2}}));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent(), P(u"shops/owner1/app_logs"));
    // Automatic ids are 20 characters long on both backends.
    EXPECT_EQ(a.id().size(), 20);
    EXPECT_EQ(norvale::waitFor(db().get(b)).get(u"n"), QVariant(i64(2)));
    // A path of two segments names a document, not a collection, so there is nothing to add to.
    EXPECT_EQ(failureCode(discard(db().add(P(u"shops/owner1"), {}))), u"invalid-argument"_s);
}

TEST_P(ContractTest, ABatchWithAFailingMemberWritesNothing)
{
    seed(u"shops/owner1/products/p1", {{u"stock"_s, i64(5)}});
    // The last member is the one that fails, since the document missing does not exist. The three
    // before it could have been applied, so an absent p2 and an unchanged p1 show that nothing is
    // written until the whole batch has passed.
    WriteBatch bad;
    bad.set(P(u"shops/owner1/products/p2"), {{u"stock"_s, 1}})
        .update(P(u"shops/owner1/products/p1"), {{u"stock"_s, FieldValue::increment(-1)}})
        .deleteDocument(P(u"shops/owner1/products/p1"))
        .update(P(u"shops/owner1/products/missing"), {{u"stock"_s, 1}});
    EXPECT_EQ(failureCode(db().commit(bad)), u"not-found"_s);
    EXPECT_FALSE(stored(u"shops/owner1/products/p2").has_value());
    EXPECT_EQ(stored(u"shops/owner1/products/p1")->value(u"stock"_s), QVariant(i64(5)));

    // A member the rules refuse stops the whole batch too.
    WriteBatch refused;
    refused.set(P(u"shops/owner1/products/p3"), {{u"stock"_s, 1}}).set(P(u"shops/other/products/p3"), {{u"stock"_s, 1}});
    EXPECT_EQ(failureCode(db().commit(refused)), u"permission-denied"_s);
    EXPECT_FALSE(stored(u"shops/owner1/products/p3").has_value());

    WriteBatch good;
    // The third write updates the p2 that the first one creates, 1 + 2 = 3, so the order of the
    // calls in a batch matters: with the update first there would be no document to change.
    good.set(P(u"shops/owner1/products/p2"), {{u"stock"_s, 1}})
        .update(P(u"shops/owner1/products/p1"), {{u"stock"_s, FieldValue::increment(-1)}})
        .update(P(u"shops/owner1/products/p2"), {{u"stock"_s, FieldValue::increment(2)}});
    EXPECT_EQ(failureCode(db().commit(good)), QString());
    EXPECT_EQ(stored(u"shops/owner1/products/p1")->value(u"stock"_s), QVariant(i64(4)));
    EXPECT_EQ(stored(u"shops/owner1/products/p2")->value(u"stock"_s), QVariant(i64(3))) << "later writes see earlier ones";
}

TEST_P(ContractTest, ATransactionRetriesAfterAConflictingWriteBetweenItsReadAndItsCommit)
{
    seed(u"shops/owner1/counters/orders", {{u"next"_s, i64(10)}});
    // A second client of the same account, so that its write reaches the server on its own and not
    // as part of the transaction.
    CloudDatabase &otherTill = client(kOwner, u"till2"_s);
    const CloudPath counter = P(u"shops/owner1/counters/orders");
    int attempts = 0;
    // The body runs again after a conflict, so what it returns must come from its own read and not
    // from an earlier run. Run 1 reads 10, the other till writes 11, and the commit of 11 fails.
    // Run 2 reads 11, commits 12 and returns 11.
    const qint64 number = norvale::waitFor(db().runTransaction<qint64>([&](CloudTransaction &tx) -> QCoro::Task<qint64> {
        ++attempts;
        const DocumentSnapshot snap = co_await tx.get(counter);
        const qint64 next = snap.get(u"next").toLongLong();
        if (attempts == 1) {
            // The other till takes a number after this read and before this commit.
            co_await otherTill.update(counter, field(u"next"_s, QVariant(next + 1)));
        }
        QVariantMap fields;
        fields.insert(u"next"_s, next + 1);
        tx.update(counter, fields);
        co_return next;
    }));
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(number, 11) << "the retry read the other till's number";
    EXPECT_EQ(stored(u"shops/owner1/counters/orders")->value(u"next"_s), QVariant(i64(12)));
}

TEST_P(ContractTest, ATransactionGivesUpAfterFiveConflictsAndABodyFailureIsNotRetried)
{
    seed(u"shops/owner1/counters/orders", {{u"next"_s, i64(0)}});
    const CloudPath counter = P(u"shops/owner1/counters/orders");
    int attempts = 0;
    // Has another client write the counter after each read, so no attempt can commit. The value
    // written is the attempt's number, which is why 5 is what remains after the last one.
    auto alwaysConflicted = [&](CloudTransaction &tx) -> QCoro::Task<void> {
        ++attempts;
        // The result is not needed: the read itself ties the transaction to the counter's state,
        // and without it the outside write would not be a conflict.
        co_await tx.get(counter);
        co_await trusted().update(counter, field(u"next"_s, QVariant(i64(attempts))));
        // An empty map would wipe next if this write ever landed, so the check for 5 below also
        // shows that no attempt got through.
        tx.set(counter, QVariantMap());
    };
    EXPECT_EQ(failureCode(db().runTransaction(alwaysConflicted)), u"aborted"_s);
    EXPECT_EQ(attempts, CloudDatabase::kMaxTransactionAttempts);
    EXPECT_EQ(stored(u"shops/owner1/counters/orders")->value(u"next"_s), QVariant(i64(5)));

    attempts = 0;
    auto failing = [&](CloudTransaction &tx) -> QCoro::Task<void> {
        ++attempts;
        co_await tx.get(counter);
        tx.set(counter, QVariantMap());
        // Thrown after a write has been queued. This shows both that the queued write is dropped
        // and that a failure of the body itself goes straight to the caller on attempt 1, unlike a
        // conflict.
        throw CloudError(u"not-found"_s, u"no such product"_s);
    };
    EXPECT_EQ(failureCode(db().runTransaction(failing)), u"not-found"_s);
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(stored(u"shops/owner1/counters/orders")->contains(u"next"_s)) << "nothing of the failed body was written";

    // A document read as absent and created meanwhile is a conflict too.
    attempts = 0;
    const CloudPath fresh = P(u"shops/owner1/counters/fresh");
    // Run 1 finds nothing, the other client creates the document, and the commit of me fails. Run
    // 2 finds the document, writes nothing and succeeds, so other stays in place.
    auto createOnce = [&](CloudTransaction &tx) -> QCoro::Task<void> {
        ++attempts;
        const DocumentSnapshot snap = co_await tx.get(fresh);
        if (!snap.exists() && attempts == 1)
            co_await trusted().set(fresh, field(u"by"_s, u"other"_s));
        if (!snap.exists())
            tx.set(fresh, field(u"by"_s, u"me"_s));
    };
    EXPECT_EQ(failureCode(db().runTransaction(createOnce)), QString());
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(stored(u"shops/owner1/counters/fresh")->value(u"by"_s), QVariant(u"other"_s));

    // A transaction must do its reads before its writes; a get() after a set() is refused as a
    // wrong use, not retried.
    auto writeThenRead = [&](CloudTransaction &tx) -> QCoro::Task<void> {
        tx.set(fresh, QVariantMap());
        co_await tx.get(counter);
    };
    EXPECT_EQ(failureCode(db().runTransaction(writeThenRead)), u"invalid-argument"_s);
}

TEST_P(ContractTest, LargeIntegersAndSubMillisecondTimestampsComeBackUnchanged)
{
    // 2^53 + 1 is the first positive integer a double cannot hold; it would round to 2^53. A
    // detour through a double, in the file or in between, would therefore show.
    const qint64 big = (qint64(1) << 53) + 1;
    // This is the next value without its last three digits, so it doubles as the expected result
    // where only microseconds are kept.
    const Timestamp micro(1'765'432'100, 123'456'000);
    const Timestamp nano(1'765'432'100, 123'456'789);
    norvale::waitFor(db().set(P(u"shops/owner1/sales/s1"), {{u"big"_s, big},
                                                   {u"min"_s, std::numeric_limits<qint64>::min()},
                                                   {u"at"_s, QVariant::fromValue(micro)},
                                                   {u"atNano"_s, QVariant::fromValue(nano)}}));
    // Holds 2^53, the value that big would round to, so a lookup by a rounded key would return
    // both documents.
    norvale::waitFor(db().set(P(u"shops/owner1/sales/s2"), {{u"big"_s, big - 1}}));
    reopenServer();  // from the file, not from memory
    const DocumentSnapshot snap = norvale::waitFor(db().get(P(u"shops/owner1/sales/s1")));
    EXPECT_EQ(snap.get(u"big").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(snap.get(u"big").toLongLong(), big);
    EXPECT_EQ(snap.get(u"min").toLongLong(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(snap.get(u"at").value<Timestamp>(), micro);
    // The platform keeps microseconds and drops the rest; the embedded backend keeps all nine
    // digits. Both order by the value they keep.
    EXPECT_EQ(snap.get(u"atNano").value<Timestamp>(), onFirestore() ? micro : nano);
    // The index keeps them exact too: 2^53 + 1 and 2^53 are different keys.
    const QuerySnapshot byBig = norvale::waitFor(db().get(CloudQuery::collection(u"shops/owner1/sales").where(u"big", FilterOp::Equal, big)));
    ASSERT_EQ(byBig.size(), 1);
    EXPECT_EQ(byBig.docs().first().id(), u"s1"_s);
    // The bound lies one nanosecond under the value each backend keeps: 123,456,788 against
    // 123,456,789, or 123,455,999 against 123,456,000. A strict comparison must still find the
    // document, and a coarser one would miss it.
    const QuerySnapshot byTime = norvale::waitFor(db().get(CloudQuery::collection(u"shops/owner1/sales")
                                                      .where(u"atNano", FilterOp::Greater, QVariant::fromValue(Timestamp(1'765'432'100, onFirestore() ? 123'455'999 : 123'456'788)))));
    EXPECT_EQ(byTime.size(), 1);
}

// A query derived from a common base and the ids it must return, in that order. The number of ids
// is also the count expected for it.
struct QueryCase {
    const char *name;
    std::function<CloudQuery(CloudQuery)> build;
    QStringList expectedIds;
};

TEST_P(ContractTest, QueriesFilterOrderAndLimitAsThePlatformDoes)
{
    const Timestamp t0(1'765'000'000, 0);
    // From a to e, n is the integer 1, the double 2.5, the integer 3, the text 3, and absent. That
    // separates matching by value, by type and by presence. Likewise opt is null in a, absent in b
    // and text in c.
    seed(u"shops/owner1/items/a", {{u"n"_s, i64(1)}, {u"s"_s, u"apple"_s}, {u"tags"_s, QVariantList{u"x"_s, u"y"_s}},
                                   {u"t"_s, QVariant::fromValue(t0)}, {u"opt"_s, cloud_value::null()}});
    seed(u"shops/owner1/items/b", {{u"n"_s, 2.5}, {u"s"_s, u"banana"_s}, {u"tags"_s, QVariantList{u"y"_s}},
                                   {u"t"_s, QVariant::fromValue(t0.addMillis(1))}});
    seed(u"shops/owner1/items/c", {{u"n"_s, i64(3)}, {u"s"_s, u"cherry"_s}, {u"tags"_s, QVariantList{}},
                                   {u"t"_s, QVariant::fromValue(t0.addMillis(2))}, {u"opt"_s, u"set"_s}});
    seed(u"shops/owner1/items/d", {{u"n"_s, u"3"_s}, {u"s"_s, u"date"_s}});
    seed(u"shops/owner1/items/e", {{u"s"_s, u"elder"_s}, {u"meta"_s, QVariantMap{{u"level"_s, i64(2)}}}});
    // Has n = 3 in a neighbouring collection, so it would turn up in the rows about 3 if a query
    // reached beyond its own collection.
    seed(u"shops/owner1/other/z", {{u"n"_s, i64(3)}});

    // A range filter stays within the type of its operand: n < 3 gives a and b but not the text in
    // d. Ordering and != span types: n descending gives d, c, b, a, with text above numbers, and
    // != 3 gives a, b, d. In both, e is left out because it has no n.
    const QueryCase cases[] = {
        {"whole collection, by id", [](CloudQuery q) { return q; }, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}},
        {"== integer matches the equal double too", [](CloudQuery q) { return q.where(u"n", FilterOp::Equal, 3.0); }, {u"c"_s}},
        {"== text", [](CloudQuery q) { return q.where(u"n", FilterOp::Equal, u"3"_s); }, {u"d"_s}},
        {"== null matches a stored null, not an absent field", [](CloudQuery q) { return q.where(u"opt", FilterOp::Equal, cloud_value::null()); }, {u"a"_s}},
        {"!= leaves out absent fields, orders by the field", [](CloudQuery q) { return q.where(u"n", FilterOp::NotEqual, i64(3)); }, {u"a"_s, u"b"_s, u"d"_s}},
        {"< keeps to numbers", [](CloudQuery q) { return q.where(u"n", FilterOp::Less, i64(3)); }, {u"a"_s, u"b"_s}},
        {"<=", [](CloudQuery q) { return q.where(u"n", FilterOp::LessOrEqual, i64(3)); }, {u"a"_s, u"b"_s, u"c"_s}},
        {">", [](CloudQuery q) { return q.where(u"n", FilterOp::Greater, i64(1)); }, {u"b"_s, u"c"_s}},
        {">=", [](CloudQuery q) { return q.where(u"n", FilterOp::GreaterOrEqual, 2.5); }, {u"b"_s, u"c"_s}},
        {"range on both sides", [](CloudQuery q) { return q.where(u"n", FilterOp::Greater, i64(1)).where(u"n", FilterOp::Less, i64(3)); }, {u"b"_s}},
        {"> timestamp", [&](CloudQuery q) { return q.where(u"t", FilterOp::Greater, QVariant::fromValue(t0)); }, {u"b"_s, u"c"_s}},
        {"in", [](CloudQuery q) { return q.where(u"s", FilterOp::In, QVariantList{u"cherry"_s, u"apple"_s, u"kiwi"_s}); }, {u"a"_s, u"c"_s}},
        {"array-contains", [](CloudQuery q) { return q.where(u"tags", FilterOp::ArrayContains, u"y"_s); }, {u"a"_s, u"b"_s}},
        {"nested field", [](CloudQuery q) { return q.where(u"meta.level", FilterOp::Equal, i64(2)); }, {u"e"_s}},
        {"orderBy desc, across types, absent left out", [](CloudQuery q) { return q.orderBy(u"n", Direction::Descending); }, {u"d"_s, u"c"_s, u"b"_s, u"a"_s}},
        {"orderBy with limit", [](CloudQuery q) { return q.orderBy(u"s").limit(2); }, {u"a"_s, u"b"_s}},
        {"orderBy desc with limit", [](CloudQuery q) { return q.orderBy(u"s", Direction::Descending).limit(2); }, {u"e"_s, u"d"_s}},
        {"filter, order by another field, limit", [](CloudQuery q) { return q.where(u"tags", FilterOp::ArrayContains, u"y"_s).orderBy(u"s", Direction::Descending).limit(1); }, {u"b"_s}},
        {"range with orderBy desc and limit", [](CloudQuery q) { return q.where(u"n", FilterOp::Greater, i64(1)).orderBy(u"n", Direction::Descending).limit(1); }, {u"c"_s}},
        {"equality and range together", [](CloudQuery q) { return q.where(u"tags", FilterOp::ArrayContains, u"y"_s).where(u"n", FilterOp::GreaterOrEqual, 2.0); }, {u"b"_s}},
        {"limit without order", [](CloudQuery q) { return q.limit(1); }, {u"a"_s}},
    };
    const CloudQuery base = CloudQuery::collection(u"shops/owner1/items");
    for (const QueryCase &c : cases) {
        // build takes its query by value and base is const, so the filters of one row do not carry
        // over to the next.
        const CloudQuery q = c.build(base);
        QStringList ids;
        const QuerySnapshot result = norvale::waitFor(db().get(q));
        for (const DocumentSnapshot &doc : result.docs())
            ids.append(doc.id());
        EXPECT_EQ(ids, c.expectedIds) << c.name;
        // count() has to honour a limit as well: the rows with limit(2) expect 2, not the five
        // documents there are.
        EXPECT_EQ(norvale::waitFor(db().count(q)), c.expectedIds.size()) << "count: " << c.name;
    }
}

TEST_P(ContractTest, ACollectionGroupQueryReachesEveryCollectionOfThatId)
{
    seed(u"shops/owner1/employees/emp1", {{u"id"_s, u"emp1"_s}, {u"shopId"_s, kOwner}, {u"isActive"_s, true}});
    seed(u"shops/owner1/employees/emp2", {{u"id"_s, u"emp2"_s}, {u"shopId"_s, kOwner}, {u"isActive"_s, true}});
    // Two of these collections lie below products and one directly below the shop, so the group
    // query has to find the same collection id at different depths.
    seed(u"shops/owner1/products/p1/variants/v1", {{u"shopId"_s, kOwner}, {u"barcode"_s, u"111"_s}});
    seed(u"shops/owner1/products/p2/variants/v2", {{u"shopId"_s, kOwner}, {u"barcode"_s, u"222"_s}});
    seed(u"shops/owner1/variants/v3", {{u"shopId"_s, kOwner}, {u"barcode"_s, u"111"_s}});

    // Here the employee asks from its own account. The one result has the path
    // shops/owner1/employees/emp1, so two parents up is the shop it works for.
    const QuerySnapshot mine = norvale::waitFor(client(u"emp1"_s).get(
        CloudQuery::collectionGroup(u"employees").where(u"id", FilterOp::Equal, u"emp1"_s).limit(1)));
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine.docs().first().path().parent().parent(), P(u"shops/owner1")) << "the result tells its shop";

    // The platform's rules must be provable from a query's filters, so a group query over shop
    // data names its shop there; the embedded rules check each document and need no filter.
    const CloudQuery group = onFirestore() ? CloudQuery::collectionGroup(u"variants").where(u"shopId", FilterOp::Equal, kOwner)
                                           : CloudQuery::collectionGroup(u"variants");
    const QuerySnapshot variants = norvale::waitFor(db().get(group.where(u"barcode", FilterOp::Equal, u"111"_s)));
    QStringList paths;
    for (const DocumentSnapshot &d : variants.docs())
        paths.append(d.path().toString());
    // No order was asked for, so results come by full path: v1 below products precedes v3 in the
    // shop's own variants.
    EXPECT_EQ(paths, (QStringList{u"shops/owner1/products/p1/variants/v1"_s, u"shops/owner1/variants/v3"_s}));
    EXPECT_EQ(norvale::waitFor(db().count(group)), 3);
    EXPECT_EQ(norvale::waitFor(db().get(group.orderBy(u"barcode", Direction::Descending).limit(1))).docs().first().id(), u"v2"_s);
}

TEST_P(ContractTest, ListenersDeliverTheCurrentStateFirstThenEveryChange)
{
    seed(u"shops/owner1/products/p1", {{u"stock"_s, i64(1)}});
    QList<DocumentSnapshot> docSnaps;
    QList<QuerySnapshot> querySnaps;
    QStringList errors;
    // Both registrations have to be kept in variables, because destroying one ends its listener,
    // as queryReg.reset() does further down.
    auto docReg = db().listen(P(u"shops/owner1/products/p1"), [&](const DocumentSnapshot &s) { docSnaps.append(s); },
                              [&](const CloudError &e) { errors.append(e.code()); });
    auto queryReg = db().listen(CloudQuery::collection(u"shops/owner1/products").where(u"stock", FilterOp::Greater, i64(0)),
                                [&](const QuerySnapshot &s) { querySnaps.append(s); }, [&](const CloudError &e) { errors.append(e.code()); });
    EXPECT_TRUE(docSnaps.isEmpty()) << "never from inside listen()";
    ASSERT_TRUE(processEventsUntil([&] { return !docSnaps.isEmpty() && !querySnaps.isEmpty(); }));
    EXPECT_EQ(docSnaps.first().get(u"stock"), QVariant(i64(1)));
    // Neither backend keeps a local cache; the Firebase one is told of changes by its Listen
    // stream, and where a build has none it polls and says at what interval.
    const bool polls = onFirestore() && !FirestoreDatabase::hasListenStream();
    // The last member is the poll interval: 100 ms where changes are polled for, 0 where they are
    // pushed. The two flags are false in either case.
    const SnapshotMetadata served{false, false, polls ? std::chrono::milliseconds(100) : std::chrono::milliseconds(0)};
    EXPECT_EQ(docSnaps.first().metadata(), served);
    EXPECT_EQ(querySnaps.first().size(), 1);
    EXPECT_EQ(querySnaps.first().metadata(), served);

    // Another till's write reaches this client's listeners within a second of its commit (the
    // embedded backend's right after it).
    CloudDatabase &till2 = client(kOwner, u"till2"_s);
    // Stock goes 1 + 4 = 5. That changes the document and also the content of the query's single
    // result, so both listeners are due a second snapshot.
    norvale::waitFor(till2.update(P(u"shops/owner1/products/p1"), {{u"stock"_s, FieldValue::increment(4)}}));
    const auto settled = [](const std::function<bool()> &condition) {
        return processEventsUntil(condition, std::chrono::milliseconds(1000));
    };
    // A listener that polls is given a few poll rounds to show that nothing more arrives.
    const auto quiet = [this] {
        // The condition never holds, so this pumps events for the whole 400 ms, which is four
        // rounds of a 100 ms poll. Proving that nothing arrives needs a fixed wait.
        if (onFirestore())
            processEventsUntil([] { return false; }, std::chrono::milliseconds(400));
        drainEvents();
    };
    ASSERT_TRUE(settled([&] { return docSnaps.size() == 2 && querySnaps.size() == 2; }));
    ASSERT_EQ(docSnaps.size(), 2);
    EXPECT_EQ(docSnaps.last().get(u"stock"), QVariant(i64(5)));
    ASSERT_EQ(querySnaps.size(), 2);

    // Stock 0 does not pass the filter of more than 0, so p2 stays outside the result. Setting it
    // to 3 below brings it in.
    norvale::waitFor(till2.set(P(u"shops/owner1/products/p2"), {{u"stock"_s, i64(0)}}));
    quiet();
    EXPECT_EQ(querySnaps.size(), 2) << "a write that leaves the result as it was delivers nothing";
    EXPECT_EQ(docSnaps.size(), 2) << "another document's write is not this listener's";
    norvale::waitFor(till2.set(P(u"shops/owner1/products/p2"), {{u"stock"_s, i64(3)}}));
    ASSERT_TRUE(settled([&] { return querySnaps.size() == 3; }));
    EXPECT_EQ(querySnaps.last().size(), 2);

    // One delete reaches both listeners in different forms: the document's gets a snapshot that
    // does not exist, the query's a result that holds p2 alone.
    norvale::waitFor(till2.deleteDocument(P(u"shops/owner1/products/p1")));
    ASSERT_TRUE(settled([&] { return docSnaps.size() == 3 && querySnaps.size() == 4; }));
    EXPECT_FALSE(docSnaps.last().exists());
    ASSERT_EQ(querySnaps.size(), 4);
    EXPECT_EQ(querySnaps.last().size(), 1);
    EXPECT_TRUE(errors.isEmpty());

    // Cancelled listeners hear nothing more.
    norvale::waitFor(docReg->cancel());
    EXPECT_FALSE(docReg->isActive());
    // Destroying the registration ends the listener as cancel() does, but without a task to wait
    // for.
    queryReg.reset();
    norvale::waitFor(till2.set(P(u"shops/owner1/products/p1"), {{u"stock"_s, i64(9)}}));
    quiet();
    EXPECT_EQ(docSnaps.size(), 3);
    EXPECT_EQ(querySnaps.size(), 4);
}

TEST_P(ContractTest, AQueryListenerTellsWhatChangedAndWhereItMoved)
{
    for (int i = 1; i <= 3; ++i)
        seed(QString(u"shops/owner1/products/p"_s + QString::number(i)), {{u"stock"_s, i64(i)}});
    const CloudQuery query = CloudQuery::collection(u"shops/owner1/products").where(u"stock", FilterOp::Greater, i64(0)).orderBy(u"stock");
    QList<QuerySnapshot> snaps;
    auto reg = db().listen(query, [&](const QuerySnapshot &s) { snaps.append(s); }, [](const CloudError &) {});
    ASSERT_TRUE(processEventsUntil([&] { return snaps.size() == 1; }));

    using Type = DocumentChange::Type;
    struct Change {
        Type type;
        QString id;
        // The place in the previous result; newIndex is the place in the new one. -1 means absent
        // on that side, so an addition has no old place and a removal no new one.
        int oldIndex;
        int newIndex;
    };
    // Changes are flattened into tuples because tuples compare with ==, which lets a whole list be
    // checked at once, order included.
    const auto changesOf = [](const QuerySnapshot &s) {
        QList<std::tuple<Type, QString, int, int>> out;
        for (const DocumentChange &c : s.docChanges())
            out.append({c.type, c.document.id(), c.oldIndex, c.newIndex});
        return out;
    };
    const auto expected = [](std::initializer_list<Change> changes) {
        QList<std::tuple<Type, QString, int, int>> out;
        for (const Change &c : changes)
            out.append({c.type, c.id, c.oldIndex, c.newIndex});
        return out;
    };
    EXPECT_EQ(changesOf(snaps.last()), expected({{Type::Added, u"p1"_s, -1, 0}, {Type::Added, u"p2"_s, -1, 1},
                                                 {Type::Added, u"p3"_s, -1, 2}}));

    CloudDatabase &till2 = client(kOwner, u"till2"_s);
    struct Step {
        const char *label;
        std::function<QCoro::Task<void>()> write;
        QList<std::tuple<Type, QString, int, int>> changes;
        QStringList order;
    };
    // Each step starts from the result the one before it left. p1 rises from 1 to 5, past 2 and 3,
    // and so moves from place 0 to 2. p4 with 4 lands between p3 and p1, at place 2. p3 falls to 0
    // and leaves the filter from place 1. p2 is then deleted from place 0.
    const Step steps[] = {
        {"a change moves a document", [&] { return till2.update(P(u"shops/owner1/products/p1"), {{u"stock"_s, i64(5)}}); },
         expected({{Type::Modified, u"p1"_s, 0, 2}}), {u"p2"_s, u"p3"_s, u"p1"_s}},
        {"a new document", [&] { return till2.set(P(u"shops/owner1/products/p4"), {{u"stock"_s, i64(4)}}); },
         expected({{Type::Added, u"p4"_s, -1, 2}}), {u"p2"_s, u"p3"_s, u"p4"_s, u"p1"_s}},
        {"a document leaves the filter", [&] { return till2.update(P(u"shops/owner1/products/p3"), {{u"stock"_s, i64(0)}}); },
         expected({{Type::Removed, u"p3"_s, 1, -1}}), {u"p2"_s, u"p4"_s, u"p1"_s}},
        {"a deleted document", [&] { return till2.deleteDocument(P(u"shops/owner1/products/p2")); },
         expected({{Type::Removed, u"p2"_s, 0, -1}}), {u"p4"_s, u"p1"_s}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label);
        // Counted before the write, because the snapshot may already arrive while waitFor() is
        // running.
        const qsizetype before = snaps.size();
        norvale::waitFor(step.write());
        ASSERT_TRUE(processEventsUntil([&] { return snaps.size() > before; }, std::chrono::milliseconds(2000)));
        EXPECT_EQ(changesOf(snaps.last()), step.changes);
        QStringList order;
        for (const DocumentSnapshot &doc : snaps.last().docs())
            order.append(doc.id());
        EXPECT_EQ(order, step.order);
        // The listener's result is the query's result, document for document.
        const QuerySnapshot read = norvale::waitFor(db().get(query));
        // ASSERT, because the loop below indexes both results by the same position.
        ASSERT_EQ(read.size(), snaps.last().size());
        for (qsizetype i = 0; i < read.size(); ++i)
            EXPECT_EQ(read.docs()[i].data(), snaps.last().docs()[i].data());
    }
}

TEST_P(ContractTest, AQueryListenersResultStaysTheQuerysResultAsDocumentsMoveAnyDistance)
{
    // Eight documents by rank: each write moves one of them by a different distance, or not at all.
    for (int i = 1; i <= 8; ++i)
        seed(QString(u"shops/owner1/products/p"_s + QString::number(i)), {{u"rank"_s, i64(i * 10)}, {u"name"_s, u"n"_s}});
    const CloudQuery query = CloudQuery::collection(u"shops/owner1/products").orderBy(u"rank");
    QList<QuerySnapshot> snaps;
    auto reg = db().listen(query, [&](const QuerySnapshot &s) { snaps.append(s); }, [](const CloudError &) {});
    ASSERT_TRUE(processEventsUntil([&] { return snaps.size() == 1; }));

    using Type = DocumentChange::Type;
    using Change = std::tuple<Type, QString, int, int>;
    CloudDatabase &till2 = client(kOwner, u"till2"_s);
    // Makes the write for a step. Path and value are captured by value since the write runs later,
    // in the loop, when the arguments of this call are gone.
    const auto rank = [&](const char *id, qint64 value) {
        return [&till2, path = P(QString(u"shops/owner1/products/"_s + QLatin1String(id))), value] {
            return till2.update(path, field(u"rank"_s, value));
        };
    };
    struct Step {
        const char *label;
        std::function<QCoro::Task<void>()> write;
        QList<Change> changes;
        QStringList order;
    };
    // Ranks start at 10 to 80. Rank 41 keeps p4 between 30 and 50, while 55 takes it past p5 to
    // place 4. p2 at 99 passes 80 and goes last. p7 then starts from place 5 and at rank 1 goes
    // first. p8 at 25 fits between p1 (10) and p3 (30), place 2. p9 at 52 fits between p5 (50) and
    // p4 (55), place 5. Last, p3 leaves place 3.
    const Step steps[] = {
        {"a change that keeps the place", [&] { return till2.update(P(u"shops/owner1/products/p4"), field(u"name"_s, u"m"_s)); },
         {{Type::Modified, u"p4"_s, 3, 3}}, {u"p1"_s, u"p2"_s, u"p3"_s, u"p4"_s, u"p5"_s, u"p6"_s, u"p7"_s, u"p8"_s}},
        {"a change of order between its neighbours", rank("p4", 41), {{Type::Modified, u"p4"_s, 3, 3}},
         {u"p1"_s, u"p2"_s, u"p3"_s, u"p4"_s, u"p5"_s, u"p6"_s, u"p7"_s, u"p8"_s}},
        {"one place on", rank("p4", 55), {{Type::Modified, u"p4"_s, 3, 4}},
         {u"p1"_s, u"p2"_s, u"p3"_s, u"p5"_s, u"p4"_s, u"p6"_s, u"p7"_s, u"p8"_s}},
        {"to the end", rank("p2", 99), {{Type::Modified, u"p2"_s, 1, 7}},
         {u"p1"_s, u"p3"_s, u"p5"_s, u"p4"_s, u"p6"_s, u"p7"_s, u"p8"_s, u"p2"_s}},
        {"to the front", rank("p7", 1), {{Type::Modified, u"p7"_s, 5, 0}},
         {u"p7"_s, u"p1"_s, u"p3"_s, u"p5"_s, u"p4"_s, u"p6"_s, u"p8"_s, u"p2"_s}},
        {"several places back", rank("p8", 25), {{Type::Modified, u"p8"_s, 6, 2}},
         {u"p7"_s, u"p1"_s, u"p8"_s, u"p3"_s, u"p5"_s, u"p4"_s, u"p6"_s, u"p2"_s}},
        {"an addition in the middle", [&] { return till2.set(P(u"shops/owner1/products/p9"), field(u"rank"_s, i64(52))); },
         {{Type::Added, u"p9"_s, -1, 5}}, {u"p7"_s, u"p1"_s, u"p8"_s, u"p3"_s, u"p5"_s, u"p9"_s, u"p4"_s, u"p6"_s, u"p2"_s}},
        {"a removal from the middle", [&] { return till2.deleteDocument(P(u"shops/owner1/products/p3")); },
         {{Type::Removed, u"p3"_s, 3, -1}}, {u"p7"_s, u"p1"_s, u"p8"_s, u"p5"_s, u"p9"_s, u"p4"_s, u"p6"_s, u"p2"_s}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label);
        const qsizetype before = snaps.size();
        norvale::waitFor(step.write());
        ASSERT_TRUE(processEventsUntil([&] { return snaps.size() > before; }, std::chrono::milliseconds(2000)));
        QList<Change> changes;
        for (const DocumentChange &c : snaps.last().docChanges())
            changes.append({c.type, c.document.id(), c.oldIndex, c.newIndex});
        EXPECT_EQ(changes, step.changes);
        // Read afresh at each step, so a result the listener keeps up to date change by change is
        // held against one the query works out anew.
        const QuerySnapshot read = norvale::waitFor(db().get(query));
        QStringList order, readOrder;
        for (const DocumentSnapshot &doc : snaps.last().docs())
            order.append(doc.id());
        for (const DocumentSnapshot &doc : read.docs())
            readOrder.append(doc.id());
        EXPECT_EQ(order, step.order);
        EXPECT_EQ(readOrder, step.order);
        // std::min keeps the indexing in range when the sizes differ, since the EXPECT checks
        // above report a difference without ending the test.
        for (qsizetype i = 0; i < std::min(read.size(), snaps.last().size()); ++i)
            EXPECT_EQ(read.docs()[i].data(), snaps.last().docs()[i].data()) << read.docs()[i].id().toStdString();
    }
    // Every snapshot handed out keeps the result it had, though the next ones changed it.
    ASSERT_GE(snaps.size(), 3);
    EXPECT_EQ(snaps[0].size(), 8);
    EXPECT_EQ(snaps[0].docs()[1].id(), u"p2"_s);
    // p4 is at place 3 in both snapshots. The first step changed its name from n to m, so the
    // older snapshot must still say n.
    EXPECT_EQ(snaps[0].docs()[3].get(u"name"), QVariant(u"n"_s));
    EXPECT_EQ(snaps[1].docs()[3].get(u"name"), QVariant(u"m"_s));

    // A write that leaves a document as it was delivers nothing.
    const qsizetype settled = snaps.size();
    // p5 has kept rank 50 since it was seeded, so this writes the value it already holds.
    norvale::waitFor(till2.update(P(u"shops/owner1/products/p5"), field(u"rank"_s, i64(50))));
    if (onFirestore())
        processEventsUntil([] { return false; }, std::chrono::milliseconds(400));
    drainEvents();
    EXPECT_EQ(snaps.size(), settled);
}

TEST_P(ContractTest, ACallbackThatWritesDoesNotRunInsideAnotherCallback)
{
    QList<qint64> seen;
    int depth = 0;
    int maxDepth = 0;
    const CloudPath p = P(u"shops/owner1/products/p1");
    std::unique_ptr<ListenerRegistration> reg;
    // The callback writes the very document it listens to and waits for that write before it
    // returns. The snapshot the write causes must be held back until then; if it were delivered at
    // once, depth would reach 2.
    reg = db().listen(p, [&](const DocumentSnapshot &s) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        // p1 is not seeded, so the first snapshot is of an absent document and counts as 0. Each
        // callback then writes n + 1, and the chain 0, 1, 2, 3 ends because 3 writes nothing.
        const qint64 n = s.exists() ? s.get(u"n").toLongLong() : 0;
        seen.append(n);
        if (n < 3)
            norvale::waitFor(db().set(p, {{u"n"_s, n + 1}}));
        --depth;
    }, [](const CloudError &) {});
    ASSERT_TRUE(processEventsUntil([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen, (QList<qint64>{0, 1, 2, 3}));
    EXPECT_EQ(maxDepth, 1);
}

TEST_P(ContractTest, OfflineCallsFailAtOnceAndListenersResumeWhenBackOnline)
{
    seed(u"shops/owner1/products/p1", {{u"stock"_s, i64(1)}});
    QList<DocumentSnapshot> snaps;
    QStringList errors;
    auto reg = db().listen(P(u"shops/owner1/products/p1"), [&](const DocumentSnapshot &s) { snaps.append(s); },
                           [&](const CloudError &e) { errors.append(e.code()); });
    ASSERT_TRUE(processEventsUntil([&] { return snaps.size() == 1; }));

    setOffline(db(), true);
    // No event is pumped before this check, so the listener must have been told of the outage by
    // the time setOffline() returns.
    EXPECT_EQ(errors, QStringList{u"unavailable"_s});
    const FailureCase offlineCalls[] = {
        {"get", [](auto &d) { return discard(d.get(P(u"shops/owner1/products/p1"))); }, u"unavailable"_s},
        {"query", [](auto &d) { return discard(d.get(CloudQuery::collection(u"shops/owner1/products"))); }, u"unavailable"_s},
        {"count", [](auto &d) { return discard(d.count(CloudQuery::collection(u"shops/owner1/products"))); }, u"unavailable"_s},
        {"set", [](auto &d) { return d.set(P(u"shops/owner1/products/p2"), {}); }, u"unavailable"_s},
        {"transaction", [](auto &d) {
             return d.runTransaction([](CloudTransaction &tx) -> QCoro::Task<void> { co_await tx.get(P(u"shops/owner1")); });
         }, u"unavailable"_s},
    };
    for (const FailureCase &c : offlineCalls) {
        Outcome outcome;
        // Nothing pumps events between starting the call and the check, so the failure has to come
        // within the call itself. outcome is declared first and so outlives the task that writes
        // into it.
        auto running = track(c.call(db()), outcome);
        EXPECT_TRUE(outcome.done) << c.name << " must fail at once, not wait";
        EXPECT_EQ(outcome.code, c.code) << c.name;
    }

    // Meanwhile another machine writes; this one hears of it only when back online.
    norvale::waitFor(trusted().update(P(u"shops/owner1/products/p1"), {{u"stock"_s, i64(7)}}));
    // The write above went through another client, which is still online because setOffline() acts
    // on the one client it is given. This listener must not have heard of it yet.
    EXPECT_EQ(snaps.size(), 1);
    EXPECT_TRUE(reg->isActive()) << "an error does not end the listener";
    setOffline(db(), false);
    ASSERT_TRUE(processEventsUntil([&] { return snaps.size() == 2; }, std::chrono::milliseconds(1000)));
    EXPECT_EQ(snaps.last().get(u"stock"), QVariant(i64(7)));
    // Coming back brings a fresh snapshot but no second error; the outage is reported once.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(failureCode(discard(db().get(P(u"shops/owner1/products/p1")))), QString());
}

TEST_P(ContractTest, ACallThatOutlastsItsTimeOutFailsDeadlineExceeded)
{
    if (onFirestore())
        GTEST_SKIP() << "the emulator's latency can't be driven by the fake clock; the Firebase backend bounds each "
                        "exchange by the call time-out in its transport";
    db().setCallTimeout(5s);
    // With 8 s of latency and a time-out of 5 s, the caller gives up 3 s before the server would
    // answer.
    embedded(db()).setSimulatedLatency(8s);
    Outcome read;
    Outcome write;
    // Both calls start before the clock moves, so they share the same deadline at 5 s.
    auto runningRead = track(discard(db().get(P(u"shops/owner1"))), read);
    auto runningWrite = track(db().set(P(u"shops/owner1/products/late"), {{u"n"_s, 1}}), write);
    m_clock.advance(4999ms);
    EXPECT_FALSE(read.done);
    m_clock.advance(1ms);
    ASSERT_TRUE(read.done);
    EXPECT_EQ(read.code, u"deadline-exceeded"_s);
    EXPECT_EQ(write.code, u"deadline-exceeded"_s);
    // At 5 s the latency is not over and nothing has been applied yet. The 3 s added next bring
    // the clock to 8 s, and the write lands although its caller was told of a failure.
    EXPECT_FALSE(stored(u"shops/owner1/products/late").has_value());
    // As on the platform, a write that timed out may still land.
    m_clock.advance(3s);
    EXPECT_TRUE(stored(u"shops/owner1/products/late").has_value());

    // A caller's own shorter bound.
    Outcome bounded;
    // The client's own time-out is still 5 s and its latency 8 s, so an answer at 2 s can come
    // only from withDeadline().
    auto runningBounded = track(discard(withDeadline(m_clock, 2s, db().get(P(u"shops/owner1")))), bounded);
    m_clock.advance(2s);
    EXPECT_EQ(bounded.code, u"deadline-exceeded"_s);
    // Moves past both the time-out and the latency of the call that was given up at 2 s, before
    // the next part starts.
    m_clock.advance(10s);

    // A call still waiting when its client closes ends "cancelled".
    EmbeddedCloudDatabase &closing = embedded(client(u"closing"_s));
    closing.setSimulatedLatency(1s);
    Outcome cancelled;
    auto runningCancelled = track(discard(closing.get(P(u"config/migration"))), cancelled);
    // The client is dropped while its 1 s of latency is still running. The code is read only after
    // that second has passed, so a late answer must not take the place of cancelled.
    dropClient(u"closing"_s);
    m_clock.advance(1s);
    EXPECT_EQ(cancelled.code, u"cancelled"_s);
}

} // namespace
