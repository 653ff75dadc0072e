/*
 * Tests when ShopSecurityService lets an account keep the shop cached on a machine, and what it
 * removes when it does not. OwnershipFixture joins real local storage in a temporary directory
 * with the embedded cloud, and tests fill the boxes, cloud documents, sync queue and dead letters
 * before asking for a decision. Its outcome is read from the returned answer and from which boxes
 * were emptied. A RecordingDatabase in between makes chosen reads fail and counts them.
 * Throughout, a record that has not reached the cloud must survive a clearing.
 */
#include "shell_fixture.h"

#include "core/services/local_storage_service.h"
#include "core/shell/shop_security_service.h"
#include "core/storage/secure_key_store.h"
#include "core/storage/box_store.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_queue.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

struct OwnershipFixture : test::ShellFixture {
    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
    // Uses the base fixture's directory and clock, which are built before this member and
    // destroyed after it.
    LocalStorageService storage{LocalStorageService::Options{dir.filePath(u"hive"_s), keys, &clock}};

    // Initialization must finish here, since the tests fetch boxes that storage has already
    // opened.
    OwnershipFixture() { test::drive(storage.initialize(), clock); }

    std::shared_ptr<Box> box(const QString &name) { return storage.store()->openedBox(name); }
    // One record in each box a clearing concerns here.
    void saveShopRecords()
    {
        storage.saveShop(u"s1"_s, {{u"name"_s, u"متجر"_s}, {u"ownerId"_s, u"s1"_s}});
        // Keys in these boxes start with the shop id, so the record p1 of shop s1 is stored under
        // "s1_p1".
        box(u"products"_s)->put(u"s1_p1"_s, QVariantMap{{u"name"_s, u"رز"_s}});
        box(u"sales"_s)->put(u"s1_sale1"_s, QVariantMap{{u"id"_s, u"sale1"_s}});
        box(u"product_variants"_s)->put(u"s1_v1"_s, QVariantMap{{u"id"_s, u"v1"_s}});
        box(u"clients"_s)->put(u"s1_c1"_s, QVariantMap{{u"id"_s, u"c1"_s}});
    }
    static SyncTransaction shopCreation(const QString &shopId)
    {
        SyncTransaction t;
        // A shop creation carries the shop's own id as transaction id and has no documentId.
        t.id = shopId;
        t.operation = SyncOperation::createShop;
        t.operationName = u"createShop"_s;
        t.collection = u"shops"_s;
        t.shopId = shopId;
        t.data = {{u"shop"_s, QVariantMap{{u"name"_s, u"new"_s}, {u"ownerId"_s, shopId}}}};
        return t;
    }
    void queueShopCreation(const QString &shopId)
    {
        // This queue object is temporary, but its entry lives in the sync_queue box, where the
        // service finds it later through storage.
        SyncQueue queue([this] { return box(u"sync_queue"_s); }, clock);
        SyncTransaction t = shopCreation(shopId);
        queue.add(t);
    }
    // As the engine leaves a creation that ran out of attempts: out of the queue, in the dead letters.
    void deadLetterShopCreation(const QString &shopId)
    {
        SyncQueue queue([this] { return box(u"sync_queue"_s); }, clock);
        DeadLetterStore deadLetters(*storage.store(), [this] { return box(u"dead_letter"_s); },
                                    [this] { return box(u"dead_letter"_s); }, queue, clock);
        deadLetters.moveToDeadLetters(shopCreation(shopId), DeadLetterStore::kRetriesExhausted);
    }
    bool validate(CloudDatabase &db, const QString &uid)
    {
        // A new service for each call, so no decision can be carried over from an earlier one.
        // Driving it on the fake clock lets waits inside it pass without real time.
        ShopSecurityService service(storage, db);
        bool answer = false;
        test::drive([](ShopSecurityService &s, QString u, bool &out) -> QCoro::Task<void> {
            out = co_await s.validateShopOwnership(u);
        }(service, uid, answer), clock);
        return answer;
    }
};

QVariantMap shopRecord(const QString &owner)
{
    return {{u"name"_s, u"متجر"_s}, {u"ownerId"_s, owner}};
}

} // namespace

TEST(ShopSecurityServiceTest, OwnershipDecisionTable)
{
    struct Case {
        const char *name;
        QList<std::pair<QString, QVariantMap>> box;         // the "shops" box
        QList<std::pair<QString, QVariantMap>> cloud;       // seeded documents
        QString uid;
        bool underRules = true;  // the account's own client, or a client past the rules
        bool offline = false;
        // Id of the shop whose creation waits in the queue, empty for none. It may differ from the
        // cached shop, to show that only a shop's own creation protects it.
        QString queuedCreation;
        QString failingRead;  // path whose read fails with deadline-exceeded
        // In each row wiped is the opposite of answer: a refused account always loses the cached
        // data, and an accepted one keeps it.
        bool answer;
        bool wiped;
        QString deadLetteredCreation = {};
    };
    // Data is cleared only on a definite finding: the cloud shop is gone, or the account is
    // neither its owner nor an active employee. Being offline, a timeout or an owner that is not
    // text decides nothing, so the data stays; a refusal by the rules does count as an answer. For
    // the employee without isActive, u2 is not owner s1, so employees/u2 is consulted, the missing
    // flag counts as active, and the answer is true.
    const QList<Case> cases{
        {"owner of the cached shop", {{u"s1"_s, shopRecord(u"s1"_s)}}, {{u"shops/s1"_s, shopRecord(u"s1"_s)}},
         u"s1"_s, true, false, {}, {}, true, false},
        {"another account, not employed (refused by the rules)", {{u"s1"_s, shopRecord(u"s1"_s)}},
         {{u"shops/s1"_s, shopRecord(u"s1"_s)}}, u"u2"_s, true, false, {}, {}, false, true},
        {"another account, not employed (read allowed)", {{u"s1"_s, shopRecord(u"s1"_s)}},
         {{u"shops/s1"_s, shopRecord(u"s1"_s)}}, u"u2"_s, false, false, {}, {}, false, true},
        {"an employee without isActive", {{u"s1"_s, shopRecord(u"s1"_s)}},
         {{u"shops/s1"_s, shopRecord(u"s1"_s)}, {u"shops/s1/employees/u2"_s, {{u"name"_s, u"e"_s}}}}, u"u2"_s, true,
         false, {}, {}, true, false},
        {"an active employee", {{u"s1"_s, shopRecord(u"s1"_s)}},
         {{u"shops/s1"_s, shopRecord(u"s1"_s)}, {u"shops/s1/employees/u2"_s, {{u"isActive"_s, true}}}}, u"u2"_s, true,
         false, {}, {}, true, false},
        {"an inactive employee", {{u"s1"_s, shopRecord(u"s1"_s)}},
         {{u"shops/s1"_s, shopRecord(u"s1"_s)}, {u"shops/s1/employees/u2"_s, {{u"isActive"_s, false}}}}, u"u2"_s,
         false, false, {}, {}, false, true},
        {"the cloud shop was deleted", {{u"s1"_s, shopRecord(u"s1"_s)}}, {}, u"s1"_s, true, false, {}, {}, false, true},
        {"created offline, its creation still queued", {{u"s1"_s, shopRecord(u"s1"_s)}}, {}, u"s1"_s, true, false,
         u"s1"_s, {}, true, false},
        {"created offline, its creation dead-lettered", {{u"s1"_s, shopRecord(u"s1"_s)}}, {}, u"s1"_s, true, false,
         {}, {}, true, false, u"s1"_s},
        {"another shop's creation dead-lettered does not save this one", {{u"s1"_s, shopRecord(u"s1"_s)}}, {}, u"s1"_s,
         true, false, {}, {}, false, true, u"s7"_s},
        {"another shop's creation queued does not save this one", {{u"s1"_s, shopRecord(u"s1"_s)}}, {}, u"s1"_s, true,
         false, u"s7"_s, {}, false, true},
        {"offline", {{u"s1"_s, shopRecord(u"s1"_s)}}, {{u"shops/s1"_s, shopRecord(u"s1"_s)}}, u"u2"_s, true, true, {},
         {}, true, false},
        {"the shop read times out", {{u"s1"_s, shopRecord(u"s1"_s)}}, {}, u"u2"_s, true, false, {}, u"shops/s1"_s,
         true, false},
        {"the employee read times out", {{u"s1"_s, shopRecord(u"s1"_s)}}, {{u"shops/s1"_s, shopRecord(u"s1"_s)}},
         u"u2"_s, false, false, {}, u"shops/s1/employees/u2"_s, true, false},
        {"only a cross-reference entry", {{u"u1"_s, {{u"ownerId"_s, u"u1"_s}, {u"_shopId"_s, u"s9"_s}}}}, {}, u"u2"_s,
         true, false, {}, {}, true, false},
        {"the owner's cross-reference sorts before the shop record",
         {{u"a-owner"_s, {{u"ownerId"_s, u"a-owner"_s}, {u"_shopId"_s, u"s-shop"_s}}},
          {u"s-shop"_s, shopRecord(u"a-owner"_s)}},
         {{u"shops/s-shop"_s, shopRecord(u"a-owner"_s)}}, u"a-owner"_s, true, false, {}, {}, true, false},
        {"a shop without any owner", {{u"s1"_s, shopRecord(u"s1"_s)}}, {{u"shops/s1"_s, {{u"name"_s, u"x"_s}}}},
         u"u2"_s, false, false, {}, {}, false, true},
        {"the owner under userId", {{u"s1"_s, shopRecord(u"s1"_s)}}, {{u"shops/s1"_s, {{u"userId"_s, u"u2"_s}}}},
         u"u2"_s, false, false, {}, {}, true, false},
        {"an owner that is not text", {{u"s1"_s, shopRecord(u"s1"_s)}}, {{u"shops/s1"_s, {{u"ownerId"_s, 42}}}},
         u"u2"_s, false, false, {}, {}, true, false},
        {"a record without an owner is still the cached shop", {{u"s1"_s, {{u"name"_s, u"x"_s}}}},
         {{u"shops/s1"_s, shopRecord(u"s1"_s)}}, u"u2"_s, false, false, {}, {}, false, true},
    };
    for (const Case &c : cases) {
        OwnershipFixture f;
        for (const auto &[key, entry] : c.box)
            f.storage.saveShop(key, entry);
        // Each row also stores a product of s1, so a clearing is seen to reach beyond the shops
        // box.
        f.box(u"products"_s)->put(u"s1_p1"_s, QVariantMap{{u"name"_s, u"رز"_s}});
        for (const auto &[path, data] : c.cloud)
            f.seed(path, data);
        if (!c.queuedCreation.isEmpty())
            f.queueShopCreation(c.queuedCreation);
        if (!c.deadLetteredCreation.isEmpty())
            f.deadLetterShopCreation(c.deadLetteredCreation);
        f.signInClient(c.uid);
        // Must follow the seeding, which needs the trusted context online. Both contexts are
        // switched because the row decides which database is used.
        f.clientContext.setOffline(c.offline);
        f.trustedContext.setOffline(c.offline);
        CloudDatabase &inner = c.underRules ? static_cast<CloudDatabase &>(f.client) : f.trusted;
        test::RecordingDatabase db{inner};
        // An empty failingRead matches no document path, so in most rows every read goes through.
        db.failRead = [&c](const CloudPath &p) { return p.toString() == c.failingRead ? u"deadline-exceeded"_s : QString(); };
        // Taken after the creations are queued, so the last check compares with what the
        // validation found.
        const int queued = f.box(u"sync_queue"_s)->size();

        EXPECT_EQ(f.validate(db, c.uid), c.answer) << c.name;
        EXPECT_EQ(f.box(u"shops"_s)->isEmpty(), c.wiped) << c.name;
        EXPECT_EQ(f.box(u"products"_s)->isEmpty(), c.wiped) << c.name;
        EXPECT_EQ(f.box(u"sync_queue"_s)->size(), queued) << c.name << ": the queue keeps unsent records";
    }
}

TEST(ShopSecurityServiceTest, ClearingKeepsEveryBoxThatHoldsARecordNotYetInTheCloud)
{
    OwnershipFixture f;
    f.saveShopRecords();
    SyncQueue queue([&f] { return f.box(u"sync_queue"_s); }, f.clock);
    // Queues a plain create for shop s1. The document id alone links it to the local record: sale1
    // here is "s1_sale1" in the sales box.
    const auto queueWrite = [&queue](const QString &collection, const QString &documentId) {
        SyncTransaction t;
        t.id = documentId;
        t.operation = SyncOperation::create;
        t.operationName = u"create"_s;
        t.collection = collection;
        t.shopId = u"s1"_s;
        t.documentId = documentId;
        t.data = {{u"id"_s, documentId}};
        queue.add(t);
    };
    // A sale made offline, and a variant whose change went to the dead letters.
    queueWrite(u"sales"_s, u"sale1"_s);
    SyncTransaction variant;
    variant.id = u"v1"_s;
    variant.operation = SyncOperation::update;
    variant.operationName = u"update"_s;
    // The transaction names the collection "variants", while the local box is "product_variants";
    // clearing has to match the two for the variant to be kept.
    variant.collection = u"variants"_s;
    variant.shopId = u"s1"_s;
    variant.documentId = u"v1"_s;
    variant.data = {{u"stock"_s, 3}};
    DeadLetterStore deadLetters(*f.storage.store(), [&f] { return f.box(u"dead_letter"_s); },
                                [&f] { return f.box(u"dead_letter"_s); }, queue, f.clock);
    deadLetters.moveToDeadLetters(variant, DeadLetterStore::kRetriesExhausted);
    // A queued write of a client this machine no longer holds saves nothing.
    queueWrite(u"clients"_s, u"gone"_s);

    // clearShopData is called directly, without an ownership decision, so only the unsent records
    // determine what stays.
    ShopSecurityService service(f.storage, f.trusted);
    test::drive(service.clearShopData(), f.clock);
    EXPECT_TRUE(f.box(u"sales"_s)->containsKey(u"s1_sale1"_s)) << "the unsent sale stays";
    EXPECT_TRUE(f.box(u"product_variants"_s)->containsKey(u"s1_v1"_s)) << "the dead-lettered variant stays";
    // No product is waiting in the queue or the dead letters, so this box is emptied although
    // others of the same shop are kept.
    EXPECT_TRUE(f.box(u"products"_s)->isEmpty());
    // The box held c1 but the queued write is for "gone"; a pending write protects a box only if
    // its record is in it.
    EXPECT_TRUE(f.box(u"clients"_s)->isEmpty());
    EXPECT_TRUE(f.box(u"shops"_s)->isEmpty());
    // sale1 and "gone" both remain, so even a write without a local record stays queued. The
    // variant went to the dead letters and is not counted here.
    EXPECT_EQ(f.box(u"sync_queue"_s)->size(), 2);
}

TEST(ShopSecurityServiceTest, NothingToJudgeReadsNothing)
{
    OwnershipFixture f;
    test::RecordingDatabase db{f.trusted};
    // The shops box is still empty, so there is no cached shop to judge and the account passes.
    EXPECT_TRUE(f.validate(db, u"u1"_s));
    // An entry with _shopId only points to a shop and is not a shop record, so the second
    // validation has nothing to judge either.
    f.storage.saveShop(u"u1"_s, {{u"ownerId"_s, u"u1"_s}, {u"_shopId"_s, u"s9"_s}});
    EXPECT_TRUE(f.validate(db, u"u1"_s));
    // The count covers both validations, and a read would be counted even if it failed.
    EXPECT_EQ(db.reads, 0);
}

TEST(ShopSecurityServiceTest, CachedShopIdPasses)
{
    using Entries = QMap<QString, QVariant>;
    // QMap iterates in key order, so "a" comes first, yet "b" wins: a record with an owner is
    // preferred to an earlier one without.
    EXPECT_EQ(ShopSecurityService::cachedShopId(Entries{{u"a"_s, QVariantMap{{u"name"_s, u"x"_s}}},
                                                         {u"b"_s, QVariantMap{{u"ownerId"_s, u"o"_s}}}}),
              u"b"_s);
    // No entry has an owner, so the first one that is a map is taken, and the null under "a" is
    // passed over.
    EXPECT_EQ(ShopSecurityService::cachedShopId(Entries{{u"a"_s, QVariant::fromValue(nullptr)},
                                                         {u"b"_s, QVariantMap{{u"name"_s, u"x"_s}}}}),
              u"b"_s);
    // A null ownerId does not rule a record out when there is nothing better.
    EXPECT_EQ(ShopSecurityService::cachedShopId(Entries{{u"a"_s, QVariantMap{{u"ownerId"_s, QVariant::fromValue(nullptr)}}}}),
              u"a"_s);
    // A value that is not a map can never be the cached shop, so the result is empty instead of
    // "a".
    EXPECT_FALSE(ShopSecurityService::cachedShopId(Entries{{u"a"_s, u"text"_s}}).has_value());
}
