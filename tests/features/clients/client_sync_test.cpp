// A client's debt across machines on one embedded cloud: every payment, sale due and void counts
// once in the cloud however often its records are sent, and every machine comes to that sum.

#include "features/clients/client_till.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

class ClientSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
    }

    CloudPath clientPath(const QString &id) const { return CloudPath::fromSegments({u"shops"_s, kShop, u"clients"_s, id}); }
    double cloudDebt(const QString &id)
    {
        return norvale::waitFor(cloud.trusted().get(clientPath(id))).data()->value(u"debtInPrimaryCurrency"_s).toDouble();
    }
    ClientRepository::PaymentRequest payment(double amount, bool cash = true)
    {
        return {.clientId = u"c1"_s, .shopId = kShop, .amount = amount, .notes = std::nullopt,
                .recordCashMovement = cash};
    }
    // c1 with a debt of 20000, added on `a`, in the cloud and on `b` too.
    void shareClient(ClientTill &a, ClientTill &b)
    {
        a.machine.setOnline(true);
        b.machine.setOnline(true);
        a.clients.addClient(clientOf(kShop, u"c1"_s, u"أحمد"_s, 20000));
        ASSERT_TRUE(a.synced());
        (void)b.clients.getClient(kShop, u"c1"_s);
        b.idle();
        ASSERT_TRUE(b.local(u"c1"_s));
        ASSERT_EQ(b.debt(u"c1"_s), 20000);
    }
    // The client as the till's stream last gave it.
    struct Follower {
        explicit Follower(ClientTill &till)
            : stream(till.clients.getClientStream(kShop, u"c1"_s)),
              subscription(stream->listen(&context, [this](const std::optional<Client> &c) { last = c; }))
        {
        }
        QObject context;
        std::optional<Client> last;
        std::shared_ptr<ClientRepository::ClientStream> stream;
        DeltaSubscription subscription;
    };

    FakeClock clock;
    SharedCloud cloud{clock};
};

TEST_F(ClientSyncTest, AReplayedQueueAppliesEachIncrementOnce)
{
    ClientTill till(cloud, kShop);
    till.machine.setOnline(true);
    till.clients.addClient(clientOf(kShop, u"c1"_s, u"أحمد"_s, 10000));
    ASSERT_TRUE(till.synced());

    till.machine.setOnline(false);
    till.run(till.clients.recordPayment(payment(3000, false)));
    till.clients.recordSaleTransaction(u"c1"_s, u"s1"_s, kShop, 0, 5000, 5000);
    till.clients.reverseSaleTransaction(u"c1"_s, u"s0"_s, kShop, 2000);
    const QList<SyncTransaction> records = till.queued();
    ASSERT_EQ(records.size(), 4);  // the payment document and three debt changes

    till.machine.setOnline(true);
    ASSERT_TRUE(till.synced());
    EXPECT_EQ(cloudDebt(u"c1"_s), 10000 - 3000 + 5000 - 2000);

    // The same records sent again (a replay after a lost answer) change nothing.
    for (SyncTransaction t : records)
        till.machine.queue->add(t);
    till.run(till.machine.sync->syncNow());
    ASSERT_TRUE(till.synced());
    EXPECT_EQ(cloudDebt(u"c1"_s), 10000);
}

TEST_F(ClientSyncTest, TwoMachinesTakingPaymentsAndDuesOfflineAddUpOnceAndBothComeToTheCloudsSum)
{
    ClientTill a(cloud, kShop);
    ClientTill b(cloud, kShop);
    Follower onA(a), onB(b);
    ASSERT_NO_FATAL_FAILURE(shareClient(a, b));

    for (ClientTill *till : {&a, &b}) {
        till->machine.setOnline(false);
        till->run(till->cash.openSession(kShop, kShop, 0));
    }
    a.run(a.clients.recordPayment(payment(5000)));
    a.clients.recordSaleTransaction(u"c1"_s, u"sa1"_s, kShop, 1000, 7000, 8000);
    b.run(b.clients.recordPayment(payment(4000)));
    b.clients.recordSaleTransaction(u"c1"_s, u"sb1"_s, kShop, 0, 6000, 6000);
    b.run(b.clients.recordPayment(payment(1000, false)));
    EXPECT_EQ(a.debt(u"c1"_s), 22000);
    EXPECT_EQ(b.debt(u"c1"_s), 21000);

    a.machine.setOnline(true);
    b.machine.setOnline(true);
    ASSERT_TRUE(a.synced());
    ASSERT_TRUE(b.synced());
    const double sum = 20000 + 7000 + 6000 - 5000 - 4000 - 1000;
    EXPECT_EQ(cloudDebt(u"c1"_s), sum);
    a.idle(std::chrono::seconds(5));
    b.idle(std::chrono::seconds(5));
    EXPECT_EQ(a.debt(u"c1"_s), sum);
    EXPECT_EQ(b.debt(u"c1"_s), sum);
    ASSERT_TRUE(onA.last && onB.last);
    EXPECT_EQ(onA.last->debtInPrimaryCurrency, sum);
    EXPECT_EQ(onB.last->debtInPrimaryCurrency, sum);
}

TEST_F(ClientSyncTest, AnEditOnOneMachineAfterAPaymentOnTheOtherLeavesTheCloudDebtRight)
{
    ClientTill a(cloud, kShop);
    ClientTill b(cloud, kShop);
    ASSERT_NO_FATAL_FAILURE(shareClient(a, b));

    a.machine.setOnline(false);
    b.machine.setOnline(false);
    a.run(a.clients.recordPayment(payment(5000, false)));
    // B's form still shows the debt before A's payment.
    Client edited = *b.local(u"c1"_s);
    edited.name = u"أحمد حسن"_s;
    edited.phoneNumber = u"07701234567"_s;
    b.clients.updateClient(edited);

    // The payment reaches the cloud first, the edit after it.
    a.machine.setOnline(true);
    ASSERT_TRUE(a.synced());
    b.machine.setOnline(true);
    ASSERT_TRUE(b.synced());
    const auto doc = norvale::waitFor(cloud.trusted().get(clientPath(u"c1"_s))).data();
    EXPECT_EQ(doc->value(u"debtInPrimaryCurrency"_s).toDouble(), 15000);
    EXPECT_EQ(doc->value(u"name"_s).toString(), u"أحمد حسن"_s);

    // And the edit's machine comes to the cloud's debt.
    (void)b.clients.getClient(kShop, u"c1"_s);
    b.idle();
    EXPECT_EQ(b.debt(u"c1"_s), 15000);
}

// A payment above the debt takes the debt and no more, on the device and in the cloud alike; a
// credit the cashier keeps is the client's on both.
TEST_F(ClientSyncTest, APaymentAboveTheDebtLeavesTheDeviceAndTheCloudAtOneDebt)
{
    struct Row {
        const char *name;
        double paid;
        bool asCredit;
        double debtAfter;
    };
    const Row rows[] = {
        {"the excess is change", 35000, false, 0},
        {"the excess kept as credit", 35000, true, -15000},
        {"a payment within the debt", 5000, false, 15000},
    };
    ClientTill till(cloud, kShop);
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString id = u"c"_s + QString::number(++n);
        till.machine.setOnline(true);
        till.clients.addClient(clientOf(kShop, id, u"أحمد"_s, 20000));
        ASSERT_TRUE(till.synced());

        till.machine.setOnline(false);
        ClientRepository::PaymentRequest request{.clientId = id, .shopId = kShop, .amount = row.paid,
                                                 .recordCashMovement = false, .keepExcessAsCredit = row.asCredit};
        const ClientRepository::RecordedPayment recorded = till.run(till.clients.recordPayment(request));
        EXPECT_EQ(recorded.amount, 20000 - row.debtAfter);
        EXPECT_EQ(till.debt(id), row.debtAfter);

        till.machine.setOnline(true);
        ASSERT_TRUE(till.synced());
        EXPECT_EQ(cloudDebt(id), row.debtAfter);
        (void)till.clients.getClient(kShop, id);
        till.idle();
        EXPECT_EQ(till.debt(id), row.debtAfter);
    }
}

} // namespace
} // namespace norvale::test
