/*
 * Checks where a shop's dollar rate comes from when it is read, and what a save leaves behind. A
 * read takes the till's local copy first, then the cloud's document, and gives 1500 marked as a
 * fallback when neither can serve. A local copy is still compared with the cloud afterwards, and a
 * newer cloud rate replaces it for the next read. A save writes the local record and queues one
 * cloud update as a unit. Tests seed the cloud or the local store directly, before the read they
 * check.
 */
#include "exchange_rate_fixture.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

class ExchangeRateRepositoryTest : public test::ExchangeRateFixture {};

TEST_F(ExchangeRateRepositoryTest, TheLocalCopyWinsOverTheCloud)
{
    seedCloudRate(1480.0);
    const Timestamp set(1'765'100'000, 0);
    machine.local->saveExchangeRate(kShop, ExchangeRate{1460, set}.toMap());
    const ExchangeRate rate = read();
    EXPECT_DOUBLE_EQ(rate.usdToIqdRate, 1460);
    EXPECT_EQ(rate.lastUpdated, set);
    EXPECT_FALSE(rate.isFallback);
}

TEST_F(ExchangeRateRepositoryTest, WithoutALocalCopyTheCloudsIsReadAndKept)
{
    seedCloudRate(1480);  // an integer, as another client may store it
    const ExchangeRate rate = read();
    EXPECT_DOUBLE_EQ(rate.usdToIqdRate, 1480);
    EXPECT_EQ(rate.lastUpdated, Timestamp(1'760'000'000, 0));
    EXPECT_FALSE(rate.isFallback);

    // Kept: the next read answers offline.
    machine.setOnline(false);
    // The cloud still holds 1480 but can't be reached, so this number can come only from the copy
    // that the first read stored.
    EXPECT_DOUBLE_EQ(read().usdToIqdRate, 1480);
}

TEST_F(ExchangeRateRepositoryTest, OfflineWithoutALocalCopyTheFallbackComesAtTheCurrentTime)
{
    seedCloudRate(1480.0);
    machine.setOnline(false);
    const ExchangeRate rate = read();
    EXPECT_DOUBLE_EQ(rate.usdToIqdRate, 1500);
    EXPECT_EQ(rate.lastUpdated, clock.now());
    EXPECT_TRUE(rate.isFallback) << "a made-up rate must be told from the shop's own";
    // A stored 1500 would win the next read as if the shop had set it, because a local copy is
    // used before the cloud's.
    EXPECT_FALSE(machine.local->getExchangeRate(kShop).has_value());
}

TEST_F(ExchangeRateRepositoryTest, RatesThatCannotServeGiveTheFallback)
{
    struct Case {
        const char *what;
        QVariant cloud;  // null: no document
        std::optional<QVariantMap> local;
    };
    // A rate must be a number above 0. The text 1460 is not converted, though it looks like a
    // rate, and text in the local copy is refused the same way.
    const QList<Case> cases{
        {"no document anywhere", QVariant(), std::nullopt},
        {"a cloud rate of 0", 0.0, std::nullopt},
        {"a negative cloud rate", -5.0, std::nullopt},
        {"a cloud rate as text", u"1460"_s, std::nullopt},
        {"an unreadable local copy and no cloud rate", QVariant(), QVariantMap{{u"usdToIqdRate"_s, u"x"_s}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An empty local record stands for none: the store has no removal of a rate.
        machine.local->saveExchangeRate(kShop, c.local.value_or(QVariantMap{}));
        // The rows share one cloud, so a row without a document must delete the one that an
        // earlier row left. A default QVariant is invalid, while 0.0 and -5.0 are valid values and
        // get seeded.
        if (c.cloud.isValid())
            seedCloudRate(c.cloud);
        else
            norvale::waitFor(cloud.trusted().deleteDocument(repository->documentPath(kShop)));
        const ExchangeRate rate = read();
        EXPECT_DOUBLE_EQ(rate.usdToIqdRate, 1500);
        EXPECT_TRUE(rate.isFallback);
    }
}

TEST_F(ExchangeRateRepositoryTest, AStoredRateOfExactly1500IsTheShopsOwn)
{
    // The number alone can't tell a stored rate from the fallback.
    machine.local->saveExchangeRate(kShop, ExchangeRate{1500, clock.now()}.toMap());
    const ExchangeRate rate = read();
    EXPECT_DOUBLE_EQ(rate.usdToIqdRate, 1500);
    EXPECT_FALSE(rate.isFallback);
    EXPECT_FALSE(ExchangeRate::fromMap(rate.toMap(), clock.now())->isFallback) << "the mark is never stored";
}

} // namespace

namespace {

using namespace norvale;


// Each row reads twice with a pause between: first is the answer given at once, storedAfter the
// rate in the local store once the refresh had time to run, and second what the next read gives.
TEST_F(ExchangeRateRepositoryTest, TheReadPathAndItsRefreshFollowTheTimes)
{
    const Timestamp cloudTime(1'760'000'000, 0);
    struct Case {
        const char *what;
        bool online;
        std::optional<double> cloudRate;  // none: no document
        std::optional<QVariantMap> local;
        double first;
        bool firstIsFallback;
        std::optional<Timestamp> firstTime;  // none: the current time
        std::optional<double> storedAfter;
        double second;
    };
    const QVariant older = QVariant::fromValue(Timestamp(1'759'000'000, 0));
    const QVariant newer = QVariant::fromValue(Timestamp(1'761'000'000, 0));
    const QVariant same = QVariant::fromValue(cloudTime);
    const auto local = [](double rate, const QVariant &time) {
        return QVariantMap{{u"usdToIqdRate"_s, rate}, {u"lastUpdated"_s, time}};
    };
    // With a local 1460 at 1,759,000,000 and a cloud 1480 at 1,760,000,000, the first read gives
    // 1460, the refresh stores 1480 and the second read gives 1480. Equal times keep the local
    // 1460. A local time that is missing or unreadable reads as the current time, yet the cloud's
    // copy still replaces that record.
    const QList<Case> cases{
        {"first read offline", false, 1480.0, std::nullopt, 1500, true, std::nullopt, std::nullopt, 1500},
        {"online without a document", true, std::nullopt, std::nullopt, 1500, true, std::nullopt, std::nullopt, 1500},
        {"online with a document", true, 1480.0, std::nullopt, 1480, false, cloudTime, 1480.0, 1480},
        {"a local copy older than the cloud's", true, 1480.0, local(1460, older), 1460, false,
         Timestamp(1'759'000'000, 0), 1480.0, 1480},
        {"a local copy as new as the cloud's", true, 1480.0, local(1460, same), 1460, false, cloudTime, 1460.0, 1460},
        {"a local copy newer than the cloud's", true, 1480.0, local(1460, newer), 1460, false,
         Timestamp(1'761'000'000, 0), 1460.0, 1460},
        {"an unreadable local time, the cloud's older", true, 1480.0, local(1460, u"yesterday"_s), 1460, false,
         std::nullopt, 1480.0, 1480},
        {"a local time without value", true, 1480.0, QVariantMap{{u"usdToIqdRate"_s, 1460.0}}, 1460, false,
         std::nullopt, 1480.0, 1480},
        {"an integer time is milliseconds", false, std::nullopt,
         local(1460, QVariant::fromValue(qint64(1'758'000'000'123))), 1460, false,
         Timestamp::fromMillis(1'758'000'000'123), 1460.0, 1460},
        {"an ISO time", false, std::nullopt, local(1460, u"2025-09-16T08:00:00.000Z"_s), 1460, false,
         Timestamp::fromIso(u"2025-09-16T08:00:00.000Z"), 1460.0, 1460},
        {"a date-time", false, std::nullopt,
         local(1460, QDateTime::fromMSecsSinceEpoch(1'758'000'000'000, Qt::UTC)), 1460, false,
         Timestamp::fromMillis(1'758'000'000'000), 1460.0, 1460},
        {"a local map without the rate", true, std::nullopt, QVariantMap{{u"lastUpdated"_s, newer}}, 1500, true,
         std::nullopt, std::nullopt, 1500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::ExchangeRateFixture::SetUp();
        // A new till per row starts with an empty local store, while the cloud is shared by the
        // rows; its rate document is therefore set or deleted each time.
        test::Machine till(cloud, kShop);
        const auto repo = std::make_shared<ExchangeRateRepository>(
            till.database, *till.local, *till.sync, &till.auth, RepositoryEnvironment{&till.clock, &till.connectivity});
        if (c.cloudRate)
            norvale::waitFor(cloud.trusted().set(repo->documentPath(kShop),
                                                 {{u"usdToIqdRate"_s, *c.cloudRate},
                                                  {u"lastUpdated"_s, QVariant::fromValue(cloudTime)}}));
        else
            norvale::waitFor(cloud.trusted().deleteDocument(repo->documentPath(kShop)));
        if (c.local)
            till.local->saveExchangeRate(kShop, *c.local);
        till.setOnline(c.online);

        const ExchangeRate first = test::drive(repo->getExchangeRate(kShop), clock);
        EXPECT_DOUBLE_EQ(first.usdToIqdRate, c.first);
        EXPECT_EQ(first.isFallback, c.firstIsFallback);
        if (c.firstTime) {
            EXPECT_EQ(first.lastUpdated, *c.firstTime);
        } else {
            EXPECT_LE(std::abs(first.lastUpdated.toMicros() - clock.now().toMicros()), 60'000'000)
                << "the current time stands in";
        }

        // The condition is never true, so the time limit ends the wait and a refresh started by
        // the read can finish before the store is examined.
        till.runUntil([] { return false; }, std::chrono::seconds(2));
        const std::optional<QVariantMap> kept = till.local->getExchangeRate(kShop);
        const std::optional<double> keptRate = kept && kept->contains(u"usdToIqdRate"_s)
                                                   ? std::optional<double>(kept->value(u"usdToIqdRate"_s).toDouble())
                                                   : std::nullopt;
        EXPECT_EQ(keptRate, c.storedAfter);
        // A row with its own local record keeps that record even when it has no usable rate, so
        // presence is compared just for the rows that began without one.
        if (!c.local) {
            EXPECT_EQ(kept.has_value(), c.storedAfter.has_value()) << "the fallback is never stored";
        }
        EXPECT_DOUBLE_EQ(test::drive(repo->getExchangeRate(kShop), clock).usdToIqdRate, c.second);
    }
}

TEST_F(ExchangeRateRepositoryTest, ASaveWritesTheBoxAndQueuesOneUpdateTogether)
{
    machine.setOnline(false);
    // The second argument is nanoseconds: 123,456,000 is 123,456 whole microseconds, so a store
    // that keeps microseconds loses nothing.
    const Timestamp at(1'765'000'000, 123'456'000);
    test::drive(repository->saveExchangeRate(kShop, ExchangeRate{1460, at}), clock);
    const std::optional<QVariantMap> local = machine.local->getExchangeRate(kShop);
    ASSERT_TRUE(local);
    // QVariantMap gives its keys in sorted order. Two keys also mean that the fallback mark is not
    // part of the record.
    EXPECT_EQ(local->keys(), (QStringList{u"lastUpdated"_s, u"usdToIqdRate"_s}));
    EXPECT_EQ(local->value(u"lastUpdated"_s).value<Timestamp>(), at);
    const QList<SyncTransaction> queued = machine.queue->list().records;
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].operation, SyncOperation::update);
    EXPECT_EQ(queued[0].collection, u"config"_s);
    EXPECT_EQ(queued[0].documentId, u"exchangeRate"_s);
    EXPECT_DOUBLE_EQ(queued[0].data.value(u"usdToIqdRate"_s).toDouble(), 1460);

    // The write group: a local write that fails queues nothing.
    machine.local->store()->openedBox(u"exchange_rates"_s)->close();
    EXPECT_ANY_THROW(test::drive(repository->saveExchangeRate(kShop, ExchangeRate{1470, at}), clock));
    EXPECT_EQ(machine.queue->list().records.size(), 1);

    // Sent, the cloud document holds the two fields and the timestamp to the microsecond.
    machine.setOnline(true);
    machine.settle();
    const DocumentSnapshot doc = norvale::waitFor(cloud.trusted().get(repository->documentPath(kShop)));
    ASSERT_TRUE(doc.data());
    EXPECT_DOUBLE_EQ(doc.data()->value(u"usdToIqdRate"_s).toDouble(), 1460);
    EXPECT_EQ(doc.data()->value(u"lastUpdated"_s).value<Timestamp>(), at);
}

} // namespace
