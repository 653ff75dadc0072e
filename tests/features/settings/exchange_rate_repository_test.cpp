#include "exchange_rate_fixture.h"

#include <gtest/gtest.h>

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
    EXPECT_FALSE(machine.local->getExchangeRate(kShop).has_value());
}

TEST_F(ExchangeRateRepositoryTest, RatesThatCannotServeGiveTheFallback)
{
    struct Case {
        const char *what;
        QVariant cloud;  // null: no document
        std::optional<QVariantMap> local;
    };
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
