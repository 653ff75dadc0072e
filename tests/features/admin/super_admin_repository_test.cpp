/*
 * Checks what SuperAdminRepository reads from and writes to the cloud: shop lists, daily counts,
 * broadcasts, feature flags, audit entries, notifications and logs. Tests seed documents, run a
 * repository task through drive() with the test clock, and compare either the returned value or
 * the stored document. A forwarding database that fails its first queries is used to time the
 * retry. Failures differ by operation: the counts and the log lists tested here fall back to 0 or
 * an empty list, while the shop list and a feature write throw.
 */
#include "admin_cloud_fixture.h"

#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_value.h"
#include "support/forwarding_database.h"

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace norvale::test;

namespace {

class SuperAdminRepositoryTest : public AdminCloudFixture {};

// Fails the first `failures` queries with "unavailable" and notes when each query came.
class FailingQueries final : public ForwardingDatabase {
public:
    FailingQueries(CloudDatabase &inner, Clock &clock, int failures) : ForwardingDatabase(inner), m_clock(clock), m_failures(failures) {}
    using ForwardingDatabase::get;
    // The using line above keeps the base class's other get overloads visible, since declaring
    // this one would otherwise hide them.
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        // Noted before the failure check, so failed attempts are counted and timed too.
        times.append(m_clock.now());
        // Counts down on every query. With a start of 1 the first query sees 1 and fails, the
        // second sees 0 and passes, and later ones see negative numbers and pass as well.
        if (m_failures-- > 0)
            throw CloudError(cloud_codes::unavailable, u"offline"_s);
        co_return co_await ForwardingDatabase::get(std::move(query));
    }
    QList<Timestamp> times;

private:
    Clock &m_clock;
    int m_failures;
};

TEST_F(SuperAdminRepositoryTest, ShopsAreListedNewestFirstAndAMalformedOneIsLeftOutAndCounted)
{
    seedShop(u"old"_s, u"القديم"_s, 600);
    seedShop(u"new"_s, u"الجديد"_s, 5, {{u"email"_s, u"new@shop.iq"_s}});
    // Without a createdAt this shop is missing from the result, yet it does not raise the
    // unreadable count, which covers just the malformed one below.
    seed(u"shops/undated", {{u"ownerId"_s, u"undated"_s}, {u"name"_s, u"بلا تاريخ"_s}});
    // A date stored as text is tolerated: the shop stays in the list with a replacement date. It
    // has no name either, so it also shows the default name.
    seed(u"shops/unreadable-date", {{u"ownerId"_s, u"unreadable-date"_s}, {u"createdAt"_s, u"قبل يومين"_s}});
    // A number as the name makes the whole entry unreadable, unlike a missing name.
    seedShop(u"malformed"_s, u"x"_s, 30, {{u"name"_s, 42}});

    const AdminShopList list = drive(repository.getAllShops(), clock);
    QStringList ids;
    for (const AdminShopSummary &s : list.shops)
        ids.append(s.id);
    // Text sorts above timestamps in the database's order, so newest-first puts it first.
    EXPECT_EQ(ids, (QStringList{u"unreadable-date"_s, u"new"_s, u"old"_s}));
    EXPECT_EQ(list.unreadable, 1);
    // The unreadable date is replaced by kStart instead of leaving an invalid time in the summary.
    EXPECT_EQ(list.shops[0].createdAt.toMSecsSinceEpoch(), kStart.toMillis());
    EXPECT_EQ(list.shops[0].name, u"متجر بدون اسم"_s);
    EXPECT_EQ(list.shops[1].email, u"new@shop.iq"_s);
}

TEST_F(SuperAdminRepositoryTest, TodaysSalesAreCountedOverTheIraqBusinessDay)
{
    seedShop(u"s1"_s, u"النور"_s, 60);
    // Iraq's 16 December began at 21:00 UTC on the 15th.
    const struct {
        const char *at;
        bool counted;
    } sales[] = {
        {"2026-12-15T20:59:00Z", false},  // 23:59 yesterday in Iraq
        {"2026-12-15T20:59:59.999Z", false},
        {"2026-12-15T21:00:00Z", true},   // 00:00 today in Iraq
        {"2026-12-15T22:29:00Z", true},
        {"2026-12-16T20:59:59Z", true},   // 23:59:59 today
        {"2026-12-16T21:00:00Z", false},  // tomorrow's first second
        {"2026-12-15T12:00:00Z", false},  // the machine's "today" in UTC and New York, not Iraq's
    };
    int n = 0;
    int expected = 0;
    for (const auto &sale : sales) {
        seed(u"shops/s1/sales/sale"_s + QString::number(++n), {{u"createdAt"_s, QVariant::fromValue(*Timestamp::fromIso(QString::fromLatin1(sale.at)))}});
        // Adds up to 3 for the table above, so a new row changes the expected count by itself.
        expected += sale.counted ? 1 : 0;
    }
    EXPECT_EQ(drive(repository.getShopTodaySalesCount(u"s1"_s), clock), expected);
    // The list carries the same figure for the shop as the direct count, so both must use the same
    // day limits.
    const AdminShopList list = drive(repository.getAllShops(), clock);
    ASSERT_EQ(list.shops.size(), 1);
    EXPECT_EQ(list.shops[0].todaySalesCount, expected);
}

TEST_F(SuperAdminRepositoryTest, CrashesOfTheLast24HoursAreCountedAndErrorsAreNot)
{
    seedShop(u"s1"_s, u"النور"_s, 60);
    // Writes one log entry of the given type, dated that many seconds before the current test
    // time.
    const auto log = [&](const QString &id, const QString &type, qint64 secondsAgo) {
        seed(u"shops/s1/app_logs/"_s + id,
             {{u"type"_s, type}, {u"message"_s, u"m"_s}, {u"timestamp"_s, QVariant::fromValue(clock.now().addSeconds(-secondsAgo))}});
    };
    // 86400 seconds are 24 hours. The entry at 86401 is too old, the one at exactly 86400 still
    // counts, and with the one at 10 seconds that makes 2. The error and info entries are recent
    // but of the wrong type.
    log(u"a"_s, u"crash"_s, 86401);
    log(u"b"_s, u"crash"_s, 86400);
    log(u"c"_s, u"crash"_s, 10);
    log(u"d"_s, u"error"_s, 10);
    log(u"e"_s, u"info"_s, 10);
    EXPECT_EQ(drive(repository.getShopRecentCrashCount(u"s1"_s), clock), 2);
    // A count that fails reads 0 and does not fail the list.
    admin->setOffline(true);
    EXPECT_EQ(drive(repository.getShopRecentCrashCount(u"s1"_s), clock), 0);
    EXPECT_EQ(drive(repository.getShopTodaySalesCount(u"s1"_s), clock), 0);
}

TEST_F(SuperAdminRepositoryTest, ABroadcastAlwaysCarriesItsShopIdNullForEveryShop)
{
    // nullopt is the broadcast to every shop and "s1" the one to a single shop.
    drive(repository.sendBroadcast(QString(), std::nullopt, u"صيانة الليلة"_s, u"maintenance"_s), clock);
    drive(repository.sendBroadcast(u"مرحبا"_s, u"s1"_s, u"أهلا"_s, u"announcement"_s), clock);
    const QuerySnapshot all = norvale::waitFor(cloud.trustedDatabase().get(CloudQuery::collection(u"admin_broadcasts")));
    ASSERT_EQ(all.docs().size(), 2);
    int toAll = 0;
    // The order of the two documents is not assumed, so each is recognised by its shopId.
    for (const DocumentSnapshot &doc : all.docs()) {
        const QVariantMap data = *doc.data();
        // The key has to be present even when its value is null. A lookup of a missing key gives
        // an empty value as well, so the key is checked first.
        ASSERT_TRUE(data.contains(u"shopId"_s));
        // A new broadcast starts with an empty list of readers, not with a missing field.
        EXPECT_EQ(data.value(u"readBy"_s).toList(), QVariantList());
        EXPECT_EQ(cloud_value::kindOf(data.value(u"createdAt"_s)), cloud_value::Kind::Timestamp);
        if (cloud_value::kindOf(data.value(u"shopId"_s)) == cloud_value::Kind::Null) {
            ++toAll;
            EXPECT_EQ(data.value(u"title"_s), u"صيانة الليلة"_s);
            EXPECT_EQ(data.value(u"body"_s), QString());
            EXPECT_EQ(data.value(u"type"_s), u"maintenance"_s);
        } else {
            EXPECT_EQ(data.value(u"shopId"_s), u"s1"_s);
        }
    }
    // Makes sure the null branch ran exactly once. Otherwise two broadcasts to s1 could pass the
    // loop without a single check of the other kind.
    EXPECT_EQ(toAll, 1);
}

TEST_F(SuperAdminRepositoryTest, AFeatureFlagChangesItsOneEntryOfAnExistingShop)
{
    // Two flags are seeded so that the write to loyalty can be seen to leave installments alone.
    // The shop's name is checked for the same reason.
    seedShop(u"s1"_s, u"النور"_s, 60, {{u"shopFeatures"_s, QVariantMap{{u"loyalty"_s, false}, {u"installments"_s, true}}}});
    drive(repository.updateFeatureFlag(u"s1"_s, u"loyalty"_s, true), clock);
    EXPECT_EQ(stored(u"shops/s1")->value(u"shopFeatures"_s).toMap(),
              (QVariantMap{{u"loyalty"_s, true}, {u"installments"_s, true}}));
    EXPECT_EQ(stored(u"shops/s1")->value(u"name"_s), u"النور"_s);
    try {
        drive(repository.updateFeatureFlag(u"missing"_s, u"loyalty"_s, true), clock);
        // Reached when the write returns normally, which would mean that a shop was created by
        // changing a flag.
        ADD_FAILURE() << "a missing shop was written";
    } catch (const CloudError &e) {
        // Either code is accepted, as the refusal may come from the missing document or from the
        // access rules.
        EXPECT_TRUE(e.code() == cloud_codes::notFound || e.code() == cloud_codes::permissionDenied) << e.code().toStdString();
    }
    EXPECT_FALSE(stored(u"shops/missing").has_value());
}

TEST_F(SuperAdminRepositoryTest, AFailedShopQueryIsTriedOnceMoreAfterOneSecond)
{
    seedShop(u"s1"_s, u"النور"_s, 60);
    // The first query fails and the retry succeeds, so the caller gets the list and does not
    // notice the failure.
    FailingQueries once(admin->database(), clock, 1);
    SuperAdminRepository retrying(once, clock);
    const AdminShopList list = drive(retrying.getAllShops(), clock);
    EXPECT_EQ(list.shops.size(), 1);
    // At least two, because a successful load may go on to query other things. The check comes
    // before the indexing below, which needs both entries.
    ASSERT_GE(once.times.size(), 2);
    // The wait is measured on the test clock. The upper limit of 1200 ms leaves room for the
    // clock's steps but rules out a longer pause.
    EXPECT_GE(once.times[1].millisSince(once.times[0]), 1000);
    EXPECT_LT(once.times[1].millisSince(once.times[0]), 1200);

    // Two failures use up the first attempt and its retry. The error then reaches the caller, and
    // the exact count of 2 shows that no third attempt follows.
    FailingQueries twice(admin->database(), clock, 2);
    SuperAdminRepository failing(twice, clock);
    EXPECT_THROW(drive(failing.getAllShops(), clock), CloudError);
    EXPECT_EQ(twice.times.size(), 2);
}

TEST_F(SuperAdminRepositoryTest, ListsAreBoundedNewestFirstWithTheDocumentIdFirst)
{
    // 35 entries against a limit of 30. Each is one second later than the one before, so a34 comes
    // first and a0 to a4 fall away.
    for (int i = 0; i < 35; ++i) {
        seed(u"admin_audit_log/a"_s + QString::number(i),
             {{u"action"_s, u"set_admin_claim"_s}, {u"timestamp"_s, QVariant::fromValue(clock.now().addSeconds(i))}});
    }
    // This document is named n1 but has an id field of its own. The stored field wins over the
    // document's name in the returned map.
    seed(u"admin_notifications/n1", {{u"type"_s, u"shop_created"_s}, {u"id"_s, u"stored-id"_s},
                                     {u"createdAt"_s, QVariant::fromValue(clock.now())}});
    seedShop(u"s1"_s, u"النور"_s, 60);
    // 12 entries against a limit of 10, so l11 comes first and the two oldest are dropped.
    for (int i = 0; i < 12; ++i)
        seed(u"shops/s1/app_logs/l"_s + QString::number(i), {{u"type"_s, u"info"_s}, {u"timestamp"_s, QVariant::fromValue(clock.now().addSeconds(i))}});

    const QList<QVariantMap> audit = drive(repository.getRecentAuditLog(), clock);
    ASSERT_EQ(audit.size(), 30);
    EXPECT_EQ(audit.first().value(u"id"_s), u"a34"_s);
    const QList<QVariantMap> notes = drive(repository.getRecentAdminNotifications(), clock);
    // The platform's own records are there too: the administrator's claim, the shop's creation.
    bool storedIdWins = false;
    // Searches the whole result because the position of n1 among the platform's own records is not
    // fixed here.
    for (const QVariantMap &n : notes)
        storedIdWins |= n.value(u"id"_s) == u"stored-id"_s;
    EXPECT_TRUE(storedIdWins);
    const QList<QVariantMap> logs = drive(repository.getShopAppLogs(u"s1"_s), clock);
    ASSERT_EQ(logs.size(), 10);
    EXPECT_EQ(logs.first().value(u"id"_s), u"l11"_s);

    // Offline, the audit log and the shop's logs come back empty instead of throwing, so a caller
    // cannot tell a failed read from an empty log.
    admin->setOffline(true);
    EXPECT_TRUE(drive(repository.getRecentAuditLog(), clock).isEmpty());
    EXPECT_TRUE(drive(repository.getShopAppLogs(u"s1"_s), clock).isEmpty());
}

} // namespace
