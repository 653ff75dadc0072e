/*
 * Tests the work that begins for a shop when its main screen opens: presence writes, a session log
 * entry, the hooks and the offering of broadcasts. ServicesFixture::start builds the services over
 * a RecordingDatabase, connects to their signal, initializes them and lets pending work finish, so
 * results can be checked as soon as it returns. Later steps come from moving the fake clock or
 * seeding more broadcasts. Seeding bypasses the recording, so db.writes holds only what the
 * services wrote. Choosing a broadcast and building its notice are static functions, tested
 * without a database.
 */
#include "shell_fixture.h"

#include "core/cloud/field_value.h"
#include "core/config/preferences_store.h"
#include "core/shell/broadcast_notice.h"
#include "core/shell/crash_log.h"
#include "core/shell/shop_dependent_services.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;

namespace {

struct ServicesFixture : test::ShellFixture {
    test::RecordingDatabase db{client};
    PreferencesStore preferences{dir.filePath(u"prefs.ini"_s)};
    CrashLog crashLog{&trusted, clock};
    QStringList warmed;
    QStringList preloaded;
    QStringList shown;  // broadcast ids in the order they were offered
    // Declared last so that it is destroyed first: it holds references to the database,
    // preferences and crash log above, and its hooks append to the lists.
    std::unique_ptr<ShopDependentServices> services;

    ServicesFixture()
    {
        // The account matches the shop's ownerId, so writes that go through the access rules are
        // made as the owner.
        signInClient(u"shop1"_s);
        seed(u"shops/shop1"_s, {{u"ownerId"_s, u"shop1"_s}, {u"name"_s, u"الورد"_s}});
    }

    void start(const QString &shopId = u"shop1"_s)
    {
        services = std::make_unique<ShopDependentServices>(
            db, clock, &preferences, &crashLog,
            ShopDependentServices::Hooks{[this](const QString &id) { warmed << id; },
                                         [this](const QString &id) { preloaded << id; }});
        // Connected before initialization, because broadcasts may already be offered while start()
        // settles. The services object is also the context, so the connection ends with it.
        QObject::connect(services.get(), &ShopDependentServices::broadcastNoticeRequested, services.get(),
                         [this](const QString &id, const QVariantMap &) { shown << id; });
        services->initializeShopDependentServices(shopId);
        settle();
    }

    // Counts back from the fake clock at the moment of the call: ago(1min) is now minus 60,000 ms.
    QVariant ago(std::chrono::minutes age) { return QVariant::fromValue(clock.now().addMillis(-std::chrono::milliseconds(age).count())); }

    // A broadcast for all shops stores shopId as an explicit null instead of leaving the field
    // out. An invalid createdAt and an empty readBy are left out entirely.
    void broadcast(const QString &id, std::optional<QString> shopId, QVariant createdAt, QStringList readBy = {})
    {
        QVariantMap data{{u"title"_s, QString(u"عنوان "_s + id)}, {u"body"_s, u"نص"_s}, {u"type"_s, u"update"_s},
                         {u"shopId"_s, shopId ? QVariant(*shopId) : QVariant::fromValue(nullptr)}};
        if (createdAt.isValid())
            data.insert(u"createdAt"_s, createdAt);
        if (!readBy.isEmpty())
            data.insert(u"readBy"_s, QVariantList(readBy.begin(), readBy.end()));
        seed(u"admin_broadcasts/"_s + id, data);
    }

    int presenceWrites() const
    {
        int n = 0;
        for (const CloudWrite &w : db.writes) {
            // Both conditions are needed: the path excludes session log entries, which lie below
            // the shop, and lastSeen excludes other changes to the shop document.
            if (w.path.toString() == u"shops/shop1"_s && w.data.contains(u"lastSeen"_s))
                ++n;
        }
        return n;
    }
};

} // namespace

TEST(ShopDependentServicesTest, PresenceNowAndEvery180SecondsUntilStopped)
{
    ServicesFixture f;
    const Timestamp start = f.clock.now();
    f.start();
    // One second steps with a drain after each let every due write finish before the next falls
    // due. After 600 seconds the next one would come at 720.
    for (int s = 0; s < 600; ++s) {
        f.clock.advance(1s);
        test::drainEvents();
    }
    EXPECT_EQ(f.presenceWrites(), 4);  // at 0, 180, 360 and 540 seconds
    EXPECT_EQ(f.stored(u"shops/shop1"_s)->value(u"lastSeen"_s).value<Timestamp>(), start.addSeconds(540));
    // The name survives, so a presence write changes lastSeen without replacing the shop document.
    EXPECT_EQ(f.stored(u"shops/shop1"_s)->value(u"name"_s).toString(), u"الورد"_s);

    f.services.reset();  // the main screen goes away
    // Thirty minutes would hold ten more intervals of 180 seconds, so a timer that outlived the
    // services would show in the count.
    f.clock.advance(30min);
    f.settle();
    EXPECT_EQ(f.presenceWrites(), 4);
}

TEST(ShopDependentServicesTest, StartsOnceWithSessionEntryCrashShopAndHooks)
{
    ServicesFixture f;
    f.start();
    // Uses another shop id so that a second start would be visible: shop2 would appear in the
    // hooks or replace the crash shop.
    f.services->initializeShopDependentServices(u"shop2"_s);
    f.settle();

    const QList<QVariantMap> logs = f.storedIn(u"shops/shop1/app_logs"_s);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].value(u"type"_s).toString(), u"info"_s);
    EXPECT_EQ(logs[0].value(u"message"_s).toString(), u"بدء جلسة جديدة"_s);
    EXPECT_EQ(logs[0].value(u"platform"_s).toString(), u"windows"_s);
    // Settling advances the clock by zero, so the entry's time still equals now.
    EXPECT_EQ(logs[0].value(u"timestamp"_s).value<Timestamp>(), f.clock.now());
    EXPECT_EQ(f.crashLog.crashShopId(), u"shop1"_s);
    EXPECT_EQ(f.warmed, QStringList{u"shop1"_s});
    EXPECT_EQ(f.preloaded, QStringList{u"shop1"_s});
    EXPECT_EQ(f.presenceWrites(), 1);
}

TEST(ShopDependentServicesTest, OfflineWritesFailQuietly)
{
    ServicesFixture f;
    f.clientContext.setOffline(true);
    f.start();
    f.clock.advance(10min);
    f.settle();
    // Failed writes do not undo the start. The checks below read through the trusted context,
    // which stays online, so they see what really reached the cloud.
    EXPECT_TRUE(f.services->isStarted());
    EXPECT_FALSE(f.stored(u"shops/shop1"_s)->contains(u"lastSeen"_s));
    EXPECT_TRUE(f.storedIn(u"shops/shop1/app_logs"_s).isEmpty());
}

TEST(ShopDependentServicesTest, BroadcastSelectionTable)
{
    const FakeClock clock;
    const Timestamp now = clock.now();
    // Builds a snapshot directly, with its age counted back from now: 5 minutes gives now minus
    // 300,000 ms. Without an age the document has no createdAt.
    const auto doc = [&now](const QString &id, std::optional<qint64> ageMinutes, QStringList readBy = {}) {
        QVariantMap data{{u"title"_s, id}};
        if (ageMinutes)
            data.insert(u"createdAt"_s, QVariant::fromValue(now.addMillis(-*ageMinutes * 60'000)));
        if (!readBy.isEmpty())
            data.insert(u"readBy"_s, QVariantList(readBy.begin(), readBy.end()));
        return DocumentSnapshot(CloudPath::parse(QString(u"admin_broadcasts/"_s + id)), data);
    };
    struct Case {
        const char *name;
        QList<DocumentSnapshot> docs;
        // pickBroadcast takes this set by reference and may add to it; shownAfter is what it must
        // hold afterwards.
        QSet<QString> shownBefore;
        QString picked;  // empty: none
        QSet<QString> shownAfter = {};
    };
    // The age limit falls between 2939 minutes (48 h 59 min), which is still shown, and 2940
    // minutes (49 h), which is not. List order decides, not age: a at 5 minutes wins over b at 1
    // minute. The picked id is not marked here; only ids this shop has read elsewhere are added,
    // so with a read by shop1 the set goes from empty to {a} while b is picked.
    const QList<Case> cases{
        {"a fresh broadcast", {doc(u"a"_s, 5)}, {}, u"a"_s, {}},
        {"48 h 59 min old is shown", {doc(u"a"_s, 48 * 60 + 59)}, {}, u"a"_s, {}},
        {"49 h old is not, and stays unmarked", {doc(u"a"_s, 49 * 60)}, {}, {}, {}},
        {"no createdAt is never shown", {doc(u"a"_s, std::nullopt)}, {}, {}, {}},
        {"already shown on this device", {doc(u"a"_s, 5), doc(u"b"_s, 6)}, {u"a"_s}, u"b"_s, {u"a"_s}},
        {"read by this shop elsewhere: marked in memory, passed over",
         {doc(u"a"_s, 5, {u"shop1"_s}), doc(u"b"_s, 6, {u"other"_s})}, {}, u"b"_s, {u"a"_s}},
        {"at most one per snapshot: the first in order", {doc(u"a"_s, 5), doc(u"b"_s, 1)}, {}, u"a"_s, {}},
        {"only stale ones", {doc(u"a"_s, 60 * 72), doc(u"b"_s, std::nullopt)}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        QSet<QString> shownIds = c.shownBefore;
        const auto picked = ShopDependentServices::pickBroadcast(c.docs, u"shop1"_s, now, shownIds);
        // picked is an optional position in docs, so it is turned into an id first; no pick
        // becomes an empty string, as in the table.
        EXPECT_EQ(picked ? c.docs.at(*picked).id() : QString(), c.picked) << c.name;
        EXPECT_EQ(shownIds, c.shownAfter) << c.name;
    }
}

TEST(ShopDependentServicesTest, ANewBroadcastIsShownEvenWhenManyOlderOnesExist)
{
    ServicesFixture f;
    // The six are 59 down to 54 minutes old, well within the age limit, so it is their readBy
    // entry that keeps them from being shown.
    for (int i = 1; i <= 6; ++i)
        f.broadcast(u"b%1"_s.arg(i), std::nullopt, f.ago(std::chrono::minutes(60 - i)), {u"shop1"_s});
    f.start();
    EXPECT_TRUE(f.shown.isEmpty());

    // Starts with another shop as reader, so the check below can tell adding to the list from
    // overwriting it.
    f.broadcast(u"b7"_s, std::nullopt, f.ago(1min), {u"shop9"_s});
    f.settle();
    EXPECT_EQ(f.shown, QStringList{u"b7"_s});

    // The shop added only itself to the readers, and wrote nothing else on platform documents.
    const QVariantMap b7 = *f.stored(u"admin_broadcasts/b7"_s);
    EXPECT_EQ(b7.value(u"readBy"_s).toStringList(), (QStringList{u"shop9"_s, u"shop1"_s}));
    EXPECT_EQ(b7.value(u"title"_s).toString(), u"عنوان b7"_s);
    const QList<CloudWrite> platformWrites = f.db.writesUnder(u"admin_broadcasts"_s);
    ASSERT_EQ(platformWrites.size(), 1);
    EXPECT_EQ(platformWrites[0].kind, CloudWrite::Kind::Update);
    EXPECT_EQ(platformWrites[0].data.keys(), QStringList{u"readBy"_s});
    // The recorded write still holds the array union itself, while the stored document holds its
    // result. The union names only this shop, so it cannot drop readers that other shops add at
    // the same time.
    const FieldValue *union_ = FieldValue::from(platformWrites[0].data.value(u"readBy"_s));
    ASSERT_NE(union_, nullptr);
    EXPECT_EQ(union_->kind(), FieldValue::Kind::ArrayUnion);
    EXPECT_EQ(union_->elements(), QVariantList{u"shop1"_s});
    for (const CloudWrite &w : f.db.writes)
        EXPECT_TRUE(w.path.toString().startsWith(u"shops/shop1"_s) || w.path.parent().toString() == u"admin_broadcasts"_s)
            << w.path.toString().toStdString();

    // Only the shown broadcast is stored; the ones read elsewhere stay in memory.
    EXPECT_EQ(f.preferences.getStringList(u"shown_broadcast_ids"_s), QStringList{u"b7"_s});
}

TEST(ShopDependentServicesTest, BroadcastsAreShownOneAtATimeAndEachOnlyOnce)
{
    ServicesFixture f;
    // Three broadcasts for all shops, one for this shop and one for another: four should be
    // offered, and "theirs" never.
    f.broadcast(u"g1"_s, std::nullopt, f.ago(3min));
    f.broadcast(u"g2"_s, std::nullopt, f.ago(2min));
    f.broadcast(u"g3"_s, std::nullopt, f.ago(1min));
    f.broadcast(u"mine"_s, u"shop1"_s, f.ago(1min));
    f.broadcast(u"theirs"_s, u"shop2"_s, f.ago(1min));
    f.start();
    // Each readBy write changes the query's result, and the next snapshot shows the next one.
    EXPECT_EQ(f.shown.size(), 4);
    // Compared as a set, because the place of "mine" among the broadcasts for all shops is not
    // fixed.
    EXPECT_EQ(QSet<QString>(f.shown.begin(), f.shown.end()), (QSet<QString>{u"g1"_s, u"g2"_s, u"g3"_s, u"mine"_s}));
    // Newest first within the query for all shops.
    EXPECT_LT(f.shown.indexOf(u"g3"_s), f.shown.indexOf(u"g2"_s));
    EXPECT_LT(f.shown.indexOf(u"g2"_s), f.shown.indexOf(u"g1"_s));

    // A new main screen on this device shows none of them again.
    f.shown.clear();
    // The preferences and the readBy entries both outlive the services object, so the next start
    // finds these broadcasts already shown.
    f.services.reset();
    f.start();
    EXPECT_TRUE(f.shown.isEmpty());
}

TEST(ShopDependentServicesTest, TheStoredListKeepsTheFiftyMostRecent)
{
    ServicesFixture f;
    QStringList old;
    // Fills the stored list to exactly fifty, so a single new id must push one out.
    for (int i = 0; i < 50; ++i)
        old << u"old%1"_s.arg(i);
    f.preferences.setStringList(u"shown_broadcast_ids"_s, old);
    // It has no readBy and is newer than "new", so only the stored list can keep it from being
    // offered.
    f.broadcast(u"old7"_s, std::nullopt, f.ago(1min));  // shown before on this device
    f.broadcast(u"new"_s, std::nullopt, f.ago(2min));
    f.start();
    EXPECT_EQ(f.shown, QStringList{u"new"_s});
    // Dropping old0 leaves old1 to old49, which is 49 ids, and "new" makes fifty. old7 keeps its
    // place: meeting it again does not make it recent.
    QStringList expected = old.mid(1);
    expected << u"new"_s;
    EXPECT_EQ(f.preferences.getStringList(u"shown_broadcast_ids"_s), expected);
}

TEST(BroadcastNoticeTest, TextsAndAccents)
{
    // A missing title gets the default text, while the blank title below is trimmed to an empty
    // string and gets no default.
    const BroadcastNotice absent = BroadcastNotice::fromBroadcast({});
    EXPECT_EQ(absent.title, u"إشعار من الإدارة"_s);
    EXPECT_EQ(absent.body, QString());
    EXPECT_EQ(absent.accent, BroadcastNotice::kDefaultAccent);

    const BroadcastNotice blank = BroadcastNotice::fromBroadcast(
        {{u"title"_s, u"   "_s}, {u"body"_s, u"  صيانة الليلة  "_s}, {u"type"_s, u"maintenance"_s}});
    EXPECT_EQ(blank.title, QString());
    EXPECT_EQ(blank.body, u"صيانة الليلة"_s);
    EXPECT_EQ(blank.accent, 0xFFEF4444u);
    EXPECT_EQ(BroadcastNotice::fromBroadcast({{u"type"_s, u"update"_s}}).accent, 0xFF10B981u);
    EXPECT_EQ(BroadcastNotice::fromBroadcast({{u"type"_s, u"announcement"_s}}).accent, 0xFFF59E0Bu);
}
