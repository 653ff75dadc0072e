#pragma once

#include "core/data/repo_test_fixture.h"

#include "features/gold/data/gold_price_service.h"
#include "support/drive.h"

#include <gtest/gtest.h>

#include <memory>

namespace norvale::test {

// One till of the shop "owner1" with its gold price service as the application builds it.
struct GoldTill {
    GoldTill(SharedCloud &cloud, const QString &uid)
        : machine(cloud, uid),
          service(std::make_shared<GoldPriceService>(machine.database, *machine.local, *machine.sync,
                                                     RepositoryEnvironment{&machine.clock, &machine.connectivity})),
          gold(*service)
    {
    }

    template<typename T>
    T run(QCoro::Task<T> task) { return drive(std::move(task), machine.clock); }

    std::optional<GoldPrices> current() { return run(gold.getCurrentPrices(u"owner1"_s)); }
    QList<GoldPriceHistory> history() { return run(gold.getPriceHistory(u"owner1"_s)); }

    // The cloud answers reads, but the sync engine sends nothing yet: it is scoped to no shop.
    void reachableButNotReplayed()
    {
        machine.sync->setSignedInShop(std::nullopt);
        machine.setOnline(true);
    }

    // The engine sends this shop's records again, at once.
    void replay()
    {
        machine.setOnline(true);
        machine.sync->setSignedInShop(u"owner1"_s);
    }

    QList<SyncTransaction> queued(const QString &collection)
    {
        QList<SyncTransaction> found;
        for (const SyncTransaction &t : machine.queue->list().records)
            if (t.collection == collection)
                found.append(t);
        return found;
    }

    Machine machine;
    std::shared_ptr<GoldPriceService> service;
    GoldPriceService &gold;
};

// A board whose karats follow from its 24-karat price, typed in by hand.
inline GoldPrices derivedBoard(double price24k, Timestamp at)
{
    GoldPrices b;
    b.price24k = price24k;
    b.price22k = price24k * 22 / 24;
    b.price21k = price24k * 21 / 24;
    b.price18k = price24k * 18 / 24;
    b.price14k = price24k * 14 / 24;
    b.updatedAt = at;
    b.source = GoldPrices::kManualSource;
    return b;
}

inline CloudPath goldPath(const QString &shopId, QStringView relative)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, u"gold_prices"_s}).child(relative);
}

// The shop "owner1" on one embedded cloud, owned by the account of that name, and what its gold
// board holds there.
class GoldCloudFixture : public ::testing::Test {
protected:
    static inline const QString kShop = QStringLiteral("owner1");

    void SetUp() override
    {
        clock.setNow(Timestamp(1'765'000'000, 0));
        const QVariantMap shop{{u"ownerId"_s, kShop}, {u"name"_s, u"ذهب الرافدين"_s}};
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), shop));
    }

    static GoldPrices board(double price24k, Timestamp at) { return derivedBoard(price24k, at); }

    CloudPath goldPath(QStringView relative) const { return test::goldPath(kShop, relative); }

    void seedCurrent(const GoldPrices &b) { norvale::waitFor(cloud.trusted().set(goldPath(u"current"), b.toMap())); }

    void seedHistory(const QString &id, const GoldPrices &b, Timestamp recordedAt)
    {
        norvale::waitFor(cloud.trusted().set(goldPath(QString(u"history/entries/"_s + id)), GoldPriceHistory{b, recordedAt}.toMap()));
    }

    std::optional<QVariantMap> cloudDoc(QStringView relative)
    {
        return norvale::waitFor(cloud.trusted().get(goldPath(relative))).data();
    }

    static QList<double> prices24k(const QList<GoldPriceHistory> &entries)
    {
        QList<double> prices;
        for (const GoldPriceHistory &e : entries)
            prices.append(e.prices.price24k);
        return prices;
    }

    FakeClock clock;
    SharedCloud cloud{clock};
};

} // namespace norvale::test
