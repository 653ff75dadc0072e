// The dashboard's live plans and effective amounts: the shop they follow, the 5 s bound on the
// fake clock with the stored amounts past it, failures kept until a retry, and late answers of an
// earlier list dropped.

#include "features/installments/application/installment_dashboard_providers.h"

#include "shared/features/access_sources.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// A plans stream a test feeds by hand.
class HandFedPlans final : public DeltaChannel<QList<InstallmentPlan>> {
public:
    HandFedPlans() : DeltaChannel<QList<InstallmentPlan>>(false) {}
    void send(const QList<InstallmentPlan> &plans) { deliver(plans); }
    // The message is wrapped as an exception pointer because an error travels down the channel as
    // a value. Nothing is thrown at the caller, so a test can go on to check the error right after
    // sending it.
    void fail(const QString &message) { deliverError(std::make_exception_ptr(AppError(message))); }
};

// The id has to be set: answer() dereferences it and keys its result by it. The fields not named
// here keep their defaults.
InstallmentPlan stored(const QString &id, double remaining)
{
    InstallmentPlan p;
    p.id = id;
    p.clientId = u"c-"_s + id;
    p.remainingAmount = remaining;
    return p;
}

class InstallmentDashboardProvidersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda runs anew for each listening and replaces `stream`, so the pointer refers to
        // the latest channel and is null until a shop is known. A test must set the shop before it
        // sends.
        plans = std::make_shared<InstallmentDashboardPlans>(&shop, [this](const QString &shopId) {
            watched.append(shopId);
            stream = std::make_shared<HandFedPlans>();
            return stream;
        });
        map = std::make_unique<EffectiveRemainingMap>(plans, clock, [this](QList<InstallmentPlan> list, QString) {
            return answer(list);
        });
    }

    // Answers each plan's stored amount halved, after `delay` on the fake clock, or fails.
    QCoro::Task<QHash<QString, double>> answer(QList<InstallmentPlan> list)
    {
        ++calls;
        // Both settings are copied before the coroutine suspends, so a test can change them for
        // the next computation while this one still waits. The dropped-answer case needs that: one
        // computation keeps its 3 s while the next takes 100 ms.
        const std::chrono::milliseconds wait = delay;
        const bool fails = failing;
        co_await clock.sleep(wait);
        if (fails)
            throw AppError(u"the client box can't be read"_s);
        QHash<QString, double> out;
        for (const InstallmentPlan &p : list)
            out.insert(*p.id, p.remainingAmount / 2);
        co_return out;
    }

    // Moves the clock in steps of 100 ms and runs the event loop between them, so that work woken
    // by one step can start its next wait before time moves again. One big jump would skip that. A
    // time between steps rounds up: 250 ms passes as 300. The last call runs what the final step
    // woke.
    void pass(std::chrono::milliseconds time)
    {
        for (auto step = std::chrono::milliseconds(0); step < time; step += std::chrono::milliseconds(100)) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(100));
        }
        QCoreApplication::processEvents();
    }

    // The clock and the shop source are declared before the plans and the map that are given them,
    // so they are destroyed after them.
    FakeClock clock;
    ManualShopSource shop{ShopState::loading()};
    QStringList watched;
    std::shared_ptr<HandFedPlans> stream;
    std::shared_ptr<InstallmentDashboardPlans> plans;
    std::unique_ptr<EffectiveRemainingMap> map;
    std::chrono::milliseconds delay{100};
    bool failing = false;
    int calls = 0;
};

TEST_F(InstallmentDashboardProvidersTest, NothingIsAskedUntilAShopIsKnownAndAnEmptyListNeedsNoWork)
{
    // Six seconds is past the 5 s bound, so the missing result can't be put down to a wait that is
    // still running.
    pass(std::chrono::seconds(6));
    EXPECT_TRUE(watched.isEmpty());
    EXPECT_FALSE(plans->plans());
    EXPECT_FALSE(map->result()) << "no figures while there is no shop";

    shop.setShopState(ShopState::of(ShopAccess{u"shop1"_s, u"owner"_s, {}}));
    EXPECT_EQ(watched, QStringList{u"shop1"_s});
    stream->send({});
    // Checked without passing any time: the empty list must settle at once, with no computation
    // started.
    ASSERT_TRUE(map->result());
    EXPECT_EQ(*map->result(), EffectiveRemainingResult::empty());
    EXPECT_EQ(calls, 0);
}

TEST_F(InstallmentDashboardProvidersTest, PastFiveSecondsTheStoredAmountsStandInMarkedApproximate)
{
    shop.setShopState(ShopState::of(ShopAccess{u"shop1"_s, u"owner"_s, {}}));
    struct Row {
        const char *name;
        std::chrono::milliseconds delay;
        std::chrono::milliseconds waited;
        std::optional<EffectiveRemainingResult> expected;
    };
    // Plan a tells the sources apart: 500 is computed, 1000 is stored. Plan b is 0 either way and
    // must still have an entry. The flag is true where the stored amounts stand in.
    const Row rows[] = {
        {"an answer in time", std::chrono::milliseconds(4900), std::chrono::seconds(6),
         EffectiveRemainingResult{{{u"a"_s, 500}, {u"b"_s, 0}}, false}},
        {"still waiting just before the bound", std::chrono::seconds(60), std::chrono::milliseconds(4800),
         std::nullopt},
        {"past the bound", std::chrono::seconds(60), std::chrono::milliseconds(5200),
         EffectiveRemainingResult{{{u"a"_s, 1000}, {u"b"_s, 0}}, true}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh map for each case, over the same plans.
        delay = row.delay;
        map = std::make_unique<EffectiveRemainingMap>(plans, clock, [this](QList<InstallmentPlan> list, QString) {
            return answer(list);
        });
        stream->send({stored(u"a"_s, 1000), stored(u"b"_s, 0)});
        pass(row.waited);
        EXPECT_EQ(map->result(), row.expected);
        pass(std::chrono::seconds(61));  // the slow answer that comes later changes nothing
        // The row without an expected result is not checked again, since 61 s later the bound has
        // long passed and amounts have come in.
        if (row.expected) {
            EXPECT_EQ(map->result(), row.expected);
        }
    }
}

TEST_F(InstallmentDashboardProvidersTest, AFailureIsKeptUntilARetryAndAnEarlierListsAnswerIsDropped)
{
    shop.setShopState(ShopState::of(ShopAccess{u"shop1"_s, u"owner"_s, {}}));
    failing = true;
    stream->send({stored(u"a"_s, 1000)});
    pass(std::chrono::seconds(1));
    EXPECT_TRUE(map->error());
    EXPECT_FALSE(map->result());

    failing = false;
    // No new list is sent: the retry must work again over the list the map already has, giving
    // 1000 / 2 = 500.
    map->retry();
    pass(std::chrono::seconds(1));
    EXPECT_FALSE(map->error());
    ASSERT_TRUE(map->result());
    EXPECT_EQ(map->remainingFor(stored(u"a"_s, 1000)), 500);
    EXPECT_FALSE(map->remainingFor(stored(u"new"_s, 10))) << "a plan the map has no entry for";

    // A slow answer for the first list, a quick one for the second: the second stands.
    delay = std::chrono::seconds(3);
    stream->send({stored(u"a"_s, 2000)});
    delay = std::chrono::milliseconds(100);
    stream->send({stored(u"a"_s, 4000)});
    pass(std::chrono::seconds(4));
    // Both answers are due within the 4 s. 4000 / 2 = 2000 is the second list's; the first would
    // have given 1000. The plan passed in has 0 stored, so the figure can come only from the map,
    // by id.
    EXPECT_EQ(map->remainingFor(stored(u"a"_s, 0)), 2000);

    // The plans' own failure, then a retry that listens afresh.
    stream->fail(u"the box is locked"_s);
    EXPECT_TRUE(plans->error());
    plans->retry();
    EXPECT_FALSE(plans->error());
    // One listening for the shop and one for the retry. `stream` is now the second channel, so the
    // empty list below goes to the new listener.
    EXPECT_EQ(watched.size(), 2);
    stream->send({});
    EXPECT_EQ(plans->plans()->size(), 0);
}

TEST_F(InstallmentDashboardProvidersTest, AnotherShopsPlansNeverShowUnderTheNewShop)
{
    shop.setShopState(ShopState::of(ShopAccess{u"shop1"_s, u"owner"_s, {}}));
    stream->send({stored(u"a"_s, 1000)});
    // The second shop's channel has delivered nothing yet, so the plans must go back to unknown
    // instead of keeping the first shop's list.
    shop.setShopState(ShopState::of(ShopAccess{u"shop2"_s, u"owner"_s, {}}));
    EXPECT_EQ(watched, (QStringList{u"shop1"_s, u"shop2"_s}));
    EXPECT_FALSE(plans->plans());
}

} // namespace
} // namespace norvale::test
