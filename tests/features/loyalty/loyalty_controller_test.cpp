// The loyalty controller on the embedded backend: awards credited once per sale, redemptions
// checked against the account and this machine's queue, settings saved by owners and managers
// only, and the read cache that serves a sale made offline.

#include "features/loyalty/loyalty_till.h"

#include "core/data/saga_scope.h"
#include "core/data/repository_handles.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "features/loyalty/data/loyalty_read_cache.h"
#include "features/clients/data/client_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

// Gives each test a shop in a shared cloud and one till. shopDocs writes and reads the cloud's
// documents directly, while the till's controller works through its own machine with a local store
// and a sync queue. A test can so compare what the machine has queued with what the cloud holds,
// before and after a sync.
class LoyaltyControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shopDocs.ownShop();
        till = std::make_unique<LoyaltyTill>(cloud, kShop);
    }

    // The programme at the defaults but for the minimum, and loaded by the till.
    void programWithMinimum(int minimum)
    {
        shopDocs.program({{u"minPointsToRedeem"_s, minimum}, {u"dinarPerPoint"_s, 100.0}});
        till->run(till->controller.loadProgram(kShop));
        // A fatal assertion in a helper ends only the helper; the calling test goes on and fails
        // at its own checks.
        ASSERT_TRUE(till->controller.state().program);
    }

    // One of a void's points operations staged in a void's saga, which is then committed; answers
    // how many steps it staged.
    static int stagedInAVoid(LoyaltyTill &t, const QString &saleId,
                             QCoro::Task<bool> (LoyaltyController::*operation)(QString, QString, SagaScope &))
    {
        // The operation comes as a member pointer, so awards and redemptions share this path. The
        // function is static and takes the till as an argument, which lets lambdas without a
        // capture call it for either till.
        SagaScope saga(RepositoryHandles{t.machine.database, *t.machine.local, *t.machine.sync, t.machine.clock},
                       u"void_"_s + saleId);
        // The operation answers true even when it finds nothing to undo; the number of steps tells
        // the two cases apart.
        EXPECT_TRUE(t.run((t.controller.*operation)(saleId, kShop, saga)));
        const int steps = saga.stepCount();
        saga.commit();
        return steps;
    }

    // The order matters: the cloud is built from the clock, shopDocs from the cloud, and the till
    // is destroyed first, while the cloud it uses still exists.
    FakeClock clock;
    SharedCloud cloud{clock};
    LoyaltyCloud shopDocs{cloud, kShop};
    std::unique_ptr<LoyaltyTill> till;
};

TEST_F(LoyaltyControllerTest, OneSaleIsCreditedAndLoggedOnceHoweverOftenItsAwardRuns)
{
    shopDocs.account(u"acc1"_s, u"c1"_s, 10);
    // Holding the queue keeps the entries in place, so they can be looked at before they are sent.
    till->holdQueue();
    EXPECT_TRUE(till->run(till->controller.awardPoints(u"c1"_s, 25, u"sale1"_s, kShop)));
    EXPECT_TRUE(till->run(till->controller.awardPoints(u"c1"_s, 25, u"sale1"_s, kShop)));
    // Both ids are made from the sale id, one for the change to the account and one for the log
    // entry. A repeated award meets the same ids and adds nothing.
    EXPECT_TRUE(till->machine.queue->containsKey(u"sale1_loyalty_award"_s));
    EXPECT_TRUE(till->machine.queue->containsKey(u"sale1_earned"_s));
    till->releaseQueue();
    ASSERT_TRUE(till->synced());
    // Once more after the sync: the cloud already holds the sale's award.
    EXPECT_TRUE(till->run(till->controller.awardPoints(u"c1"_s, 25, u"sale1"_s, kShop)));
    ASSERT_TRUE(till->synced());
    // 10 at the start plus 25 once. The seeded account begins with the same figure as its lifetime
    // points, so that total is 35 as well.
    EXPECT_EQ(shopDocs.points(u"acc1"_s), 35);
    EXPECT_EQ(shopDocs.points(u"acc1"_s, u"lifetimePoints"_s), 35);
    const QList<DocumentSnapshot> log = shopDocs.transactions();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].id(), u"sale1_earned"_s);
    EXPECT_EQ(log[0].get(u"points").toInt(), 25);
    EXPECT_EQ(log[0].get(u"accountId"), u"acc1"_s);
    EXPECT_EQ(log[0].get(u"saleId"), u"sale1"_s);

    // Without a sale id every call is a change of its own.
    EXPECT_TRUE(till->run(till->controller.awardPoints(u"c1"_s, 5, std::nullopt, kShop)));
    // An empty sale id counts as none. The two calls of 5 bring 35 to 45 and add two log entries
    // to the first.
    EXPECT_TRUE(till->run(till->controller.awardPoints(u"c1"_s, 5, u""_s, kShop)));
    ASSERT_TRUE(till->synced());
    EXPECT_EQ(shopDocs.points(u"acc1"_s), 45);
    EXPECT_EQ(shopDocs.transactions().size(), 3);
}

TEST_F(LoyaltyControllerTest, TwoTillsAwardingDifferentSalesOfOneClientBothCount)
{
    shopDocs.account(u"acc1"_s, u"c1"_s, 0);
    LoyaltyTill second(cloud, kShop);
    till->holdQueue();
    second.holdQueue();
    // Both tills queue their award while the cloud says 0. If either sent a finished total, the
    // later one would wipe out the earlier; sent as increments they add up to 30 + 12 = 42.
    EXPECT_TRUE(till->run(till->controller.awardPoints(u"c1"_s, 30, u"saleA"_s, kShop)));
    EXPECT_TRUE(second.run(second.controller.awardPoints(u"c1"_s, 12, u"saleB"_s, kShop)));
    till->releaseQueue();
    second.releaseQueue();
    ASSERT_TRUE(till->synced());
    ASSERT_TRUE(second.synced());
    EXPECT_EQ(shopDocs.points(u"acc1"_s), 42);
    EXPECT_EQ(shopDocs.points(u"acc1"_s, u"lifetimePoints"_s), 42);
    EXPECT_EQ(shopDocs.transactions().size(), 2);
}

TEST_F(LoyaltyControllerTest, AClientWithoutAnAccountOrAnAwardOfNoPointsQueuesNothing)
{
    shopDocs.account(u"acc1"_s, u"c1"_s, 0);
    till->holdQueue();
    // No programme has been loaded here, so a client without an account is not enrolled and the
    // award answers false.
    EXPECT_FALSE(till->run(till->controller.awardPoints(u"stranger"_s, 30, u"sale1"_s, kShop)));
    // Nor does an award of no points, or of less than none (it would take points away).
    EXPECT_FALSE(till->run(till->controller.awardPoints(u"c1"_s, 0, u"sale2"_s, kShop)));
    EXPECT_FALSE(till->run(till->controller.awardPoints(u"c1"_s, -40, u"sale3"_s, kShop)));
    EXPECT_FALSE(till->run(till->controller.getClientAccount(kShop, u"stranger"_s)));
    EXPECT_EQ(till->machine.queue->size(), 0);
}

TEST_F(LoyaltyControllerTest, WithTheProgrammeOnAClientsFirstAwardEnrolsHimInTheSameWrite)
{
    // Off: no account is made, nothing is queued.
    shopDocs.program({{u"isActive"_s, false}});
    till->run(till->controller.loadProgram(kShop));
    // Makes sure the programme is held, so the refusal below comes from its being switched off and
    // not from its absence.
    ASSERT_TRUE(till->controller.state().program);
    till->holdQueue();
    EXPECT_FALSE(till->run(till->controller.awardPoints(u"c7"_s, 30, u"sale0"_s, kShop)));
    EXPECT_EQ(till->machine.queue->size(), 0);

    shopDocs.program({{u"isActive"_s, true}});
    till->run(till->controller.loadProgram(kShop));
    Client client(kShop, u"ليلى حسن"_s, till->machine.clock);
    client.id = u"c7"_s;
    client.phoneNumber = u"07701234567"_s;
    // The client is saved on this machine only; the enrolment takes the name and phone for the new
    // account from this record.
    ClientLocalRecords(*till->machine.local).saveClient(kShop, client);
    EXPECT_TRUE(till->run(till->controller.awardPoints(u"c7"_s, 30, u"sale1"_s, kShop)));
    // A second sale before the first reached the cloud credits the same account.
    EXPECT_TRUE(till->run(till->controller.awardPoints(u"c7"_s, 12, u"sale2"_s, kShop)));
    till->releaseQueue();
    ASSERT_TRUE(till->synced());

    // The new account's document id is the client id. That fixed id lets the second sale credit
    // the same account before the cloud has seen the first.
    const QVariantMap account = shopDocs.read(u"loyalty_accounts"_s, u"c7"_s);
    EXPECT_EQ(account.value(u"clientId"_s), u"c7"_s);
    EXPECT_EQ(account.value(u"clientName"_s), u"ليلى حسن"_s);
    EXPECT_EQ(account.value(u"clientPhone"_s), u"07701234567"_s);
    EXPECT_EQ(account.value(u"shopId"_s), kShop);
    // 30 from the first sale and 12 from the second, with one log entry for each.
    EXPECT_EQ(shopDocs.points(u"c7"_s), 42);
    EXPECT_EQ(shopDocs.points(u"c7"_s, u"lifetimePoints"_s), 42);
    EXPECT_EQ(shopDocs.transactions().size(), 2);
    const std::optional<LoyaltyAccount> found = till->run(till->controller.getClientAccount(kShop, u"c7"_s));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->accountId, u"c7"_s);
    EXPECT_EQ(found->currentPoints, 42);

    // A client who already has an account is never enrolled again.
    shopDocs.account(u"acc9"_s, u"c9"_s, 5);
    // The account found has an id other than the client id. The award goes to it, 5 + 10 = 15, and
    // no document named after the client appears.
    EXPECT_TRUE(till->run(till->controller.awardPoints(u"c9"_s, 10, u"sale3"_s, kShop)));
    ASSERT_TRUE(till->synced());
    EXPECT_EQ(shopDocs.points(u"acc9"_s), 15);
    EXPECT_TRUE(shopDocs.read(u"loyalty_accounts"_s, u"c9"_s).isEmpty());
}

TEST_F(LoyaltyControllerTest, RedemptionRefusalsAndTheMinimumItself)
{
    shopDocs.account(u"acc1"_s, u"c1"_s, 150);
    till->holdQueue();
    // No programme held: refused before anything is read.
    EXPECT_FALSE(till->run(till->controller.redeemPoints(u"c1"_s, 100, kShop)));
    programWithMinimum(100);
    struct Case {
        const char *label;
        QString client;
        int points;
        std::optional<double> value;
    };
    // The balance is 150 and the minimum 100, with both bounds allowed. A point is worth 100
    // dinars, so 100 points give 10000 and 150 give 15000. A refusal is an empty optional, not a
    // value of 0.
    const Case cases[] = {
        {"no account", u"nobody"_s, 100, std::nullopt},
        {"more than the balance", u"c1"_s, 151, std::nullopt},
        {"below the minimum", u"c1"_s, 99, std::nullopt},
        {"nothing", u"c1"_s, 0, std::nullopt},
        {"exactly the minimum", u"c1"_s, 100, 10000.0},
        {"the whole balance", u"c1"_s, 150, 15000.0},
    };
    for (const Case &c : cases) {
        const std::optional<double> value = till->run(till->controller.redeemPoints(c.client, c.points, kShop));
        EXPECT_EQ(value, c.value) << c.label;
    }
    // A check writes nothing: the points leave the account only with a sale.
    EXPECT_EQ(till->machine.queue->size(), 0);
    // The queue's own tally of redeemed points is what lowers later checks, so a mere check must
    // leave it at 0.
    EXPECT_EQ(till->machine.queue->pendingPoints(kShop, u"acc1"_s).redeemed, 0);
}

TEST_F(LoyaltyControllerTest, RedemptionsStillQueuedLowerWhatTheNextCheckAllows)
{
    shopDocs.account(u"acc1"_s, u"c1"_s, 150);
    programWithMinimum(50);
    till->holdQueue();
    const std::optional<LoyaltyRedemption> first = till->run(till->controller.reserveRedemption(u"c1"_s, 100, kShop));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->accountId, u"acc1"_s);
    // Without a saga the redemption goes straight to the queue, which is held here and so keeps it
    // from the cloud.
    ASSERT_TRUE(till->controller.recordRedemption(*first, u"sale1"_s, kShop));
    // The cloud still says 150; this machine's queue says 100 of them are spent.
    EXPECT_FALSE(till->run(till->controller.redeemPoints(u"c1"_s, 100, kShop)));
    // 150 less the queued 100 leaves 50: 51 is one too many, while 50 still meets the minimum and
    // is worth 5000.
    EXPECT_FALSE(till->run(till->controller.redeemPoints(u"c1"_s, 51, kShop)));
    EXPECT_EQ(till->run(till->controller.redeemPoints(u"c1"_s, 50, kShop)), 5000.0);
    // A queued award is not spendable before it is credited.
    ASSERT_TRUE(till->run(till->controller.awardPoints(u"c1"_s, 500, u"sale2"_s, kShop)));
    EXPECT_FALSE(till->run(till->controller.redeemPoints(u"c1"_s, 100, kShop)));

    till->releaseQueue();
    ASSERT_TRUE(till->synced());
    // 150 - 100 + 500. Now that the award has been credited, the last check can spend the whole
    // 550.
    EXPECT_EQ(shopDocs.points(u"acc1"_s), 550);
    EXPECT_EQ(shopDocs.points(u"acc1"_s, u"redeemedPoints"_s), 100);
    const QVariantMap log = shopDocs.read(u"loyalty_transactions"_s, u"sale1_redeemed"_s);
    EXPECT_EQ(log.value(u"type"_s), u"redeemed"_s);
    // The log keeps a redemption's points as a negative number, whereas the account counts them as
    // a positive total in redeemedPoints.
    EXPECT_EQ(log.value(u"points"_s).toInt(), -100);
    EXPECT_EQ(log.value(u"description"_s), u"استبدال 100 نقطة بقيمة 10000.0 د.ع"_s);
    EXPECT_EQ(till->run(till->controller.redeemPoints(u"c1"_s, 550, kShop)), 55000.0);
}

TEST_F(LoyaltyControllerTest, AwardAndRedemptionLandInTheSalesOwnCommit)
{
    shopDocs.account(u"acc1"_s, u"c1"_s, 200);
    programWithMinimum(100);
    till->holdQueue();
    // The sagas below must write to the same database, store and queue as the till, or their
    // commit would not show up in the queue being checked.
    const RepositoryHandles handles{till->machine.database, *till->machine.local, *till->machine.sync,
                                    till->machine.clock};
    const std::optional<LoyaltyRedemption> reserved =
        till->run(till->controller.reserveRedemption(u"c1"_s, 100, kShop));
    ASSERT_TRUE(reserved);
    {
        SagaScope abandoned(handles, u"sale_x"_s);
        ASSERT_TRUE(till->run(till->controller.awardPoints(u"c1"_s, 7, u"saleX"_s, kShop, &abandoned)));
        ASSERT_TRUE(till->controller.recordRedemption(*reserved, u"saleX"_s, kShop, &abandoned));
        // Two steps for the award and two for the redemption, each a change to the account and a
        // log entry. Staged steps do not reach the queue before the commit.
        EXPECT_EQ(abandoned.stepCount(), 4);
        EXPECT_EQ(till->machine.queue->size(), 0);
        // Destroyed without its commit: the sale failed, and so did its points.
    }
    EXPECT_EQ(till->machine.queue->size(), 0);

    SagaScope sale(handles, u"sale_y"_s);
    ASSERT_TRUE(till->run(till->controller.awardPoints(u"c1"_s, 7, u"saleY"_s, kShop, &sale)));
    // The same reservation can be used again because the abandoned saga recorded nothing against
    // it.
    ASSERT_TRUE(till->controller.recordRedemption(*reserved, u"saleY"_s, kShop, &sale));
    EXPECT_EQ(till->machine.queue->size(), 0);
    sale.commit();
    QStringList ids;
    for (const SyncTransaction &t : till->queued())
        ids.append(t.id);
    // Sorted so that the check is about which entries were queued and not about their order.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u"saleY_earned"_s, u"saleY_loyalty_award"_s, u"saleY_loyalty_redeem"_s,
                                u"saleY_redeemed"_s}));
    till->releaseQueue();
    ASSERT_TRUE(till->synced());
    // 200 + 7 - 100. The abandoned sale would have taken another 100 and added another 7.
    EXPECT_EQ(shopDocs.points(u"acc1"_s), 107);
}

TEST_F(LoyaltyControllerTest, AVoidTakesTheSalesAwardBackOnceWhereverTheAwardWasMade)
{
    shopDocs.account(u"acc1"_s, u"c1"_s, 100);
    // A second machine on the same cloud, so its award is not noted on the first till.
    LoyaltyTill other(cloud, kShop);
    const auto takeBack = [](LoyaltyTill &t, const QString &saleId) {
        return stagedInAVoid(t, saleId, &LoyaltyController::takeBackAward);
    };
    ASSERT_TRUE(till->run(till->controller.awardPoints(u"c1"_s, 30, u"saleHere"_s, kShop)));
    ASSERT_TRUE(other.run(other.controller.awardPoints(u"c1"_s, 12, u"saleThere"_s, kShop)));
    ASSERT_TRUE(till->synced());
    ASSERT_TRUE(other.synced());
    ASSERT_EQ(shopDocs.points(u"acc1"_s), 142);

    // Offline: the award made here is found in its note; the other till's can't be seen.
    till->machine.setOnline(false);
    // The two steps are the correction of the account and its log entry. Nothing is staged for an
    // award this machine can't find, and the void itself still succeeds.
    EXPECT_EQ(takeBack(*till, u"saleHere"_s), 2);
    EXPECT_EQ(takeBack(*till, u"saleThere"_s), 0);
    const std::optional<SyncTransaction> queued = till->machine.queue->find(u"saleHere_loyalty_void"_s);
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->documentId, u"acc1"_s);

    // Online: the other till's award is read from the cloud's log; each is taken back once.
    till->machine.setOnline(true);
    // The earlier offline attempt staged nothing for this sale and so must not have marked it as
    // taken back.
    EXPECT_EQ(takeBack(*till, u"saleThere"_s), 2);
    ASSERT_TRUE(till->synced());
    // Repeats and sales that never had an award stage nothing, so voiding again can't take points
    // twice.
    EXPECT_EQ(takeBack(*till, u"saleHere"_s), 0);
    EXPECT_EQ(takeBack(*till, u"saleThere"_s), 0);
    EXPECT_EQ(takeBack(*till, u"neverAwarded"_s), 0);
    ASSERT_TRUE(till->synced());
    // 142 - 30 - 12. The lifetime total is lowered as well, since a voided sale's award does not
    // count as earned.
    EXPECT_EQ(shopDocs.points(u"acc1"_s), 100);
    EXPECT_EQ(shopDocs.points(u"acc1"_s, u"lifetimePoints"_s), 100);
    const QVariantMap voided = shopDocs.read(u"loyalty_transactions"_s, u"saleHere_voided"_s);
    EXPECT_EQ(voided.value(u"type"_s), u"voided"_s);
    EXPECT_EQ(voided.value(u"points"_s).toInt(), -30);
    EXPECT_EQ(voided.value(u"saleId"_s), u"saleHere"_s);
}

TEST_F(LoyaltyControllerTest, AVoidGivesTheSalesRedemptionBackOnceWhereverItWasRecorded)
{
    shopDocs.account(u"acc1"_s, u"c1"_s, 200);
    LoyaltyTill other(cloud, kShop);
    const auto giveBack = [](LoyaltyTill &t, const QString &saleId) {
        return stagedInAVoid(t, saleId, &LoyaltyController::giveBackRedemption);
    };
    // The redemption is written out by hand as account, client, points and value, so neither a
    // programme nor a reservation is needed here.
    ASSERT_TRUE(till->controller.recordRedemption({u"acc1"_s, u"c1"_s, 50, 5000}, u"saleHere"_s, kShop));
    ASSERT_TRUE(other.controller.recordRedemption({u"acc1"_s, u"c1"_s, 40, 4000}, u"saleThere"_s, kShop));
    ASSERT_TRUE(till->synced());
    ASSERT_TRUE(other.synced());
    ASSERT_EQ(shopDocs.points(u"acc1"_s), 110);

    // Offline: the redemption made here is found in its note; the other till's can't be seen.
    till->machine.setOnline(false);
    // Two steps again: the points returned to the account and the log entry for it.
    EXPECT_EQ(giveBack(*till, u"saleHere"_s), 2);
    EXPECT_EQ(giveBack(*till, u"saleThere"_s), 0);
    const std::optional<SyncTransaction> queued = till->machine.queue->find(u"saleHere_loyalty_redeem_void"_s);
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->documentId, u"acc1"_s);

    // Online: the other till's is read from the cloud's log (its points stored negative); each is
    // given back once.
    till->machine.setOnline(true);
    EXPECT_EQ(giveBack(*till, u"saleThere"_s), 2);
    ASSERT_TRUE(till->synced());
    EXPECT_EQ(giveBack(*till, u"saleHere"_s), 0);
    EXPECT_EQ(giveBack(*till, u"saleThere"_s), 0);
    EXPECT_EQ(giveBack(*till, u"neverRedeemed"_s), 0);
    ASSERT_TRUE(till->synced());
    // 110 + 50 + 40. The redeemed total falls back to 0, while the lifetime points stay at 200
    // throughout, because spending and returning points is not earning.
    EXPECT_EQ(shopDocs.points(u"acc1"_s), 200);
    EXPECT_EQ(shopDocs.points(u"acc1"_s, u"redeemedPoints"_s), 0);
    EXPECT_EQ(shopDocs.points(u"acc1"_s, u"lifetimePoints"_s), 200);
    const QVariantMap back = shopDocs.read(u"loyalty_transactions"_s, u"saleHere_redemption_voided"_s);
    EXPECT_EQ(back.value(u"type"_s), u"redemption_voided"_s);
    // Positive, the opposite of the redemption's own log entry, which is stored negative.
    EXPECT_EQ(back.value(u"points"_s).toInt(), 50);
    EXPECT_EQ(back.value(u"saleId"_s), u"saleHere"_s);

    // A redemption still queued and not noted (recorded before notes were kept) is found in the queue.
    till->holdQueue();
    ASSERT_TRUE(till->controller.recordRedemption({u"acc1"_s, u"c1"_s, 20, 2000}, u"saleQueued"_s, kShop));
    // With the note removed and the queue held, the queued redemption is the only trace of this
    // sale's points.
    till->machine.local->box(LoyaltyReadCache::kBox)->remove(LoyaltyReadCache::redemptionKey(kShop, u"saleQueued"_s));
    EXPECT_EQ(giveBack(*till, u"saleQueued"_s), 2);
    // The queued change carries its amount inside the field's value. It must be plus 20 whatever
    // sign the queue held, or the void would take the points a second time.
    EXPECT_EQ(till->machine.queue->find(u"saleQueued_loyalty_redeem_void"_s)->data.value(u"currentPoints"_s).toMap().value(u"value"_s).toInt(),
              20);
    till->releaseQueue();
    ASSERT_TRUE(till->synced());
    EXPECT_EQ(shopDocs.points(u"acc1"_s), 200);
}

TEST_F(LoyaltyControllerTest, ADamagedAccountFailsTheLoadAndTheLookup)
{
    // Numbers stored with a fraction are cut to whole ones: 50.0 is read as 50 and 12.9 as 12.
    shopDocs.program({{u"minPointsToRedeem"_s, 50.0}});
    shopDocs.account(u"acc1"_s, u"c1"_s, 12.9);
    till->run(till->controller.loadProgram(kShop));
    ASSERT_TRUE(till->controller.state().program);
    EXPECT_EQ(till->controller.state().program->minPointsToRedeem, 50);
    ASSERT_EQ(till->controller.state().accounts.size(), 1);
    EXPECT_EQ(till->controller.state().accounts[0].currentPoints, 12);

    // Text in the points can't be read as a number, and this one account makes the whole load
    // fail.
    shopDocs.account(u"acc2"_s, u"c2"_s, u"lots"_s);
    till->run(till->controller.loadProgram(kShop));
    // The load failed whole: what was held stays, and loading is over.
    EXPECT_FALSE(till->controller.state().isLoading);
    // Still the one account from the first load, not the readable part of the second.
    EXPECT_EQ(till->controller.state().accounts.size(), 1);
    // A lookup reads one client's account, so the damaged one fails and its neighbour still
    // answers.
    EXPECT_FALSE(till->run(till->controller.getClientAccount(kShop, u"c2"_s)));
    EXPECT_TRUE(till->run(till->controller.getClientAccount(kShop, u"c1"_s)));
}

TEST_F(LoyaltyControllerTest, MembersAreTheHundredWithTheMostPoints)
{
    // The points equal the running number, so the hundred highest are 150 down to 51 and the order
    // can be checked at both ends.
    for (int i = 1; i <= 150; ++i)
        shopDocs.account(u"acc"_s + QString::number(i), u"c"_s + QString::number(i), i);
    till->run(till->controller.loadProgram(kShop));
    const LoyaltyState &state = till->controller.state();
    // A shop without a settings document still gets its members.
    EXPECT_FALSE(state.program);  // no settings document
    EXPECT_EQ(state.totalMembers(), 100);
    EXPECT_EQ(state.accounts.first().currentPoints, 150);
    EXPECT_EQ(state.accounts.last().currentPoints, 51);
    // 51 + ... + 150
    EXPECT_EQ(state.totalPoints(), (51 + 150) * 100 / 2);
}

TEST_F(LoyaltyControllerTest, EveryAccountIsReadWithTheNamesOfUnnamedAccountsFromTheClients)
{
    for (int i = 1; i <= 150; ++i)
        shopDocs.account(u"acc"_s + QString::number(i), u"c"_s + QString::number(i), i);
    // An older account that carries no name, and a damaged one that is left out alone.
    shopDocs.account(u"old"_s, u"c700"_s, 700, QString());
    shopDocs.account(u"bad"_s, u"c9"_s, u"lots"_s);
    Client client(kShop, u"ليلى حسن"_s, till->machine.clock);
    client.id = u"c700"_s;
    ClientLocalRecords(*till->machine.local).saveClient(kShop, client);
    const QList<LoyaltyAccount> all = till->run(till->controller.getAllAccounts(kShop));
    // The 150 numbered accounts and the older one. Here the damaged account is skipped, unlike in
    // loadProgram, where it fails the load.
    ASSERT_EQ(all.size(), 151);
    EXPECT_EQ(all.first().accountId, u"old"_s);
    EXPECT_EQ(all.first().clientId, u"c700"_s);
    EXPECT_EQ(all.first().clientName, u"ليلى حسن"_s);
    EXPECT_EQ(all.last().currentPoints, 1);
    // An account that has a name keeps it; only a missing one is looked up in the client records.
    EXPECT_EQ(all.at(1).clientName, u"زبون"_s);

    // Offline no part of the members stands for all of them.
    till->machine.setOnline(false);
    // The call throws so that the caller can't take a cached part of the members for the full
    // list.
    EXPECT_THROW(till->run(till->controller.getAllAccounts(kShop)), std::exception);
}

TEST_F(LoyaltyControllerTest, AProgrammeThatCouldNotBeReadIsMarkedFailedNotAbsent)
{
    // Never read before, offline: nothing tells whether a programme exists.
    till->machine.setOnline(false);
    till->run(till->controller.loadProgram(kShop));
    // The programme is empty both here and after the next load; loadFailed is what tells "could
    // not be read" from "there is none".
    EXPECT_TRUE(till->controller.state().loadFailed);
    EXPECT_FALSE(till->controller.state().program);

    // Online: the shop has none, and that is an answer.
    till->machine.setOnline(true);
    till->run(till->controller.loadProgram(kShop));
    EXPECT_FALSE(till->controller.state().loadFailed);
    EXPECT_FALSE(till->controller.state().program);

    shopDocs.program({});
    till->run(till->controller.loadProgram(kShop));
    ASSERT_TRUE(till->controller.state().program);
    // Offline again the copy read before answers.
    till->machine.setOnline(false);
    till->run(till->controller.loadProgram(kShop));
    EXPECT_FALSE(till->controller.state().loadFailed);
    EXPECT_TRUE(till->controller.state().program);

    // A damaged document fails the load.
    till->machine.setOnline(true);
    // The settings document is still readable; the damaged account alone is enough to mark the
    // load as failed.
    shopDocs.account(u"bad"_s, u"c9"_s, u"lots"_s);
    till->run(till->controller.loadProgram(kShop));
    EXPECT_TRUE(till->controller.state().loadFailed);
}

TEST_F(LoyaltyControllerTest, OnlyOwnersAndManagersSaveTheSettings)
{
    struct Case {
        EmployeeState employee;
        bool saved;
    };
    // A role still loading or failed to load is refused like a cashier: without a known role there
    // is no right to save.
    const Case cases[] = {{EmployeeState::withRole(u"owner"_s), true},
                          {EmployeeState::withRole(u"manager"_s), true},
                          {EmployeeState::withRole(u"cashier"_s), false},
                          {EmployeeState::loading(), false},
                          {EmployeeState::failed(), false}};
    till->holdQueue();
    for (const Case &c : cases) {
        // Drops the programme held from the case before; otherwise the refused cases would still
        // find one in the state.
        till->controller.build();
        till->employee.setEmployeeState(c.employee);
        const int before = till->machine.queue->size();
        const bool saved = till->run(till->controller.saveProgram(kShop, u"نقاطي"_s, 2, 50, 10));
        EXPECT_EQ(saved, c.saved) << c.employee.roleText.value_or(u"-"_s).toStdString();
        // The growth is compared and not the size, because the held queue keeps the entries of
        // earlier cases.
        EXPECT_EQ(till->machine.queue->size() - before, c.saved ? 1 : 0);
        EXPECT_EQ(till->controller.state().program.has_value(), c.saved);
    }
}

TEST_F(LoyaltyControllerTest, UnsafeSettingsAreSavedAsTheirDefaults)
{
    struct Case {
        double rate;
        double value;
        int minimum;
        double savedRate;
        double savedValue;
        int savedMinimum;
    };
    // Each row gives rate, value and minimum, then the same three as saved. A negative rate
    // becomes 1 but 0 is kept. A value of 0 or less becomes 100, and so does a minimum below 1,
    // while a minimum of exactly 1 stays. Only the bad field is replaced: in the fifth row the
    // value 25 survives next to a corrected minimum.
    const Case cases[] = {
        {-1, 100, 100, 1, 100, 100},  {0, 100, 100, 0, 100, 100},  {2.5, 0, 100, 2.5, 100, 100},
        {1, -50, 100, 1, 100, 100},   {1, 25, 0, 1, 25, 100},      {1, 25, -4, 1, 25, 100},
        {1, 25, 1, 1, 25, 1},
    };
    till->holdQueue();
    for (const Case &c : cases) {
        ASSERT_TRUE(till->run(till->controller.saveProgram(kShop, u"p"_s, c.rate, c.value, c.minimum)));
        const LoyaltyProgram &held = *till->controller.state().program;
        EXPECT_EQ(held.pointsPerDinar, c.savedRate) << c.rate;
        EXPECT_EQ(held.dinarPerPoint, c.savedValue) << c.value;
        EXPECT_EQ(held.minPointsToRedeem, c.savedMinimum) << c.minimum;
    }
    till->releaseQueue();
    ASSERT_TRUE(till->synced());
    const QVariantMap stored = shopDocs.read(u"settings"_s, u"loyalty_program"_s);
    // The cloud ends with the last row, minimum 1 and value 25, so the saves held in the queue
    // must reach it in order.
    EXPECT_EQ(stored.value(u"minPointsToRedeem"_s).toInt(), 1);
    EXPECT_EQ(stored.value(u"dinarPerPoint"_s).toDouble(), 25);
}

TEST_F(LoyaltyControllerTest, ASaveKeepsTheTiersAndTheStartOfTheHeldProgramme)
{
    const Timestamp created = Timestamp::fromMillis(1'600'000'000'000);
    // These fields are not arguments of saveProgram, so a save can keep them only by carrying them
    // over from the programme held.
    shopDocs.program({{u"createdAt"_s, QVariant::fromValue(created)},
                      {u"maxPointsPerTransaction"_s, 500},
                      {u"tiers"_s, QVariantList{QVariantMap{{u"name"_s, u"ذهبي"_s}, {u"minPoints"_s, 1000}}}}});
    till->run(till->controller.loadProgram(kShop));
    ASSERT_TRUE(till->run(till->controller.saveProgram(kShop, u"جديد"_s, 3, 200, 20, false)));
    ASSERT_TRUE(till->synced());
    // Clears the held programme after the sync, so the checks below look at what was stored and
    // read back and not at what the save left in memory.
    till->controller.build();
    till->run(till->controller.loadProgram(kShop));
    const LoyaltyProgram &program = *till->controller.state().program;
    EXPECT_EQ(program.name, u"جديد"_s);
    EXPECT_FALSE(program.isActive);
    EXPECT_EQ(program.createdAt, created);
    EXPECT_EQ(program.maxPointsPerTransaction, 500);
    ASSERT_EQ(program.tiers.size(), 1);
    EXPECT_EQ(program.tiers[0].name, u"ذهبي"_s);
    EXPECT_TRUE(program.updatedAt);
}

TEST_F(LoyaltyControllerTest, AClientLookedUpOnlineEarnsAndRedeemsOnASaleMadeOffline)
{
    shopDocs.account(u"acc1"_s, u"c1"_s, 300);
    programWithMinimum(100);
    // This lookup while online leaves a copy of the account on the machine, and the offline sale
    // below depends on it.
    ASSERT_TRUE(till->run(till->controller.getClientAccount(kShop, u"c1"_s)));

    till->machine.setOnline(false);
    // A client never looked up has nothing cached: no account, nothing queued.
    shopDocs.account(u"acc2"_s, u"c2"_s, 500);
    // The account was added to the cloud after the till went offline, so this machine has no copy
    // to credit.
    EXPECT_FALSE(till->run(till->controller.awardPoints(u"c2"_s, 9, u"saleZ"_s, kShop)));
    EXPECT_TRUE(till->run(till->controller.awardPoints(u"c1"_s, 40, u"sale1"_s, kShop)));
    // Offline too the repeat for the same sale must not add a second award; the totals below would
    // show 40 more.
    EXPECT_TRUE(till->run(till->controller.awardPoints(u"c1"_s, 40, u"sale1"_s, kShop)));
    // The full 300 of the copy can be reserved. The 40 just queued are not part of what may be
    // spent.
    const std::optional<LoyaltyRedemption> redemption =
        till->run(till->controller.reserveRedemption(u"c1"_s, 300, kShop));
    ASSERT_TRUE(redemption);
    ASSERT_TRUE(till->controller.recordRedemption(*redemption, u"sale2"_s, kShop));
    // The reload while offline keeps the programme from the cache.
    till->run(till->controller.loadProgram(kShop));
    EXPECT_TRUE(till->controller.state().program);
    EXPECT_EQ(shopDocs.points(u"acc1"_s), 300);

    till->machine.setOnline(true);
    ASSERT_TRUE(till->synced());
    // 300 + 40 - 300. The lifetime total takes the award but not the redemption, which gives 340.
    EXPECT_EQ(shopDocs.points(u"acc1"_s), 40);
    EXPECT_EQ(shopDocs.points(u"acc1"_s, u"lifetimePoints"_s), 340);
    EXPECT_EQ(shopDocs.points(u"acc2"_s), 500);
    // The cache gives way to the cloud once it answers again.
    EXPECT_EQ(till->run(till->controller.getClientAccount(kShop, u"c1"_s))->currentPoints, 40);
}

} // namespace
} // namespace norvale::test
