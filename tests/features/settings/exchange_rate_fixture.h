/*
 * Gives tests a fresh embedded cloud, one till and a repository built from that till's parts, with
 * helpers to write the cloud's rate and to read a rate through the repository. SetUp stores the
 * shop document before a test body runs.
 */
#pragma once

#include "core/data/repo_test_fixture.h"

#include "features/settings/data/exchange_rate_repository.h"
#include "support/drive.h"

#include <memory>

namespace norvale::test {

// The shop "owner1" on one embedded cloud and one of its tills, with the till's exchange rate
// repository as the application builds it.
class ExchangeRateFixture : public ::testing::Test {
protected:
    static inline const QString kShop = QStringLiteral("owner1");

    void SetUp() override
    {
        const QVariantMap shop{{u"ownerId"_s, kShop}, {u"name"_s, u"متجر النور"_s}};
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), shop));
    }

    void seedCloudRate(const QVariant &rate)
    {
        norvale::waitFor(cloud.trusted().set(repository->documentPath(kShop),
                                             {{u"usdToIqdRate"_s, rate},
                                              {u"lastUpdated"_s, QVariant::fromValue(Timestamp(1'760'000'000, 0))}}));
    }

    ExchangeRate read() { return drive(repository->getExchangeRate(kShop), clock); }

    FakeClock clock;
    // Members are built from top to bottom and destroyed in reverse: the cloud needs the clock,
    // the machine needs the cloud, and the repository is built from the machine's parts.
    SharedCloud cloud{clock};
    Machine machine{cloud, kShop};
    std::shared_ptr<ExchangeRateRepository> repository = std::make_shared<ExchangeRateRepository>(
        machine.database, *machine.local, *machine.sync, &machine.auth,
        RepositoryEnvironment{&machine.clock, &machine.connectivity});
};

} // namespace norvale::test
