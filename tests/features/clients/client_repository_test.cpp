// The client records on the embedded backend: adds, edits and deletes local first with their queue
// records, reads that answer from the device and refresh it behind the answer, and the two streams.

#include "features/clients/client_till.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/utils/document_type.h"
#include "features/clients/data/client_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;
const QVariantMap kServerTime{{u"@type"_s, u"FieldValue.serverTimestamp"_s}};

class ClientRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<ClientTill>(cloud, kShop);
    }

    CloudPath clientPath(const QString &id) const { return CloudPath::fromSegments({u"shops"_s, kShop, u"clients"_s, id}); }
    std::optional<QVariantMap> cloudDoc(const CloudPath &path) { return norvale::waitFor(cloud.trusted().get(path)).data(); }
    void seedCloudClient(const QString &id, const QString &name, double debt)
    {
        Client c = clientOf(kShop, id, name, debt);
        c.updatedAt = clock.now();
        norvale::waitFor(cloud.trusted().set(clientPath(id), c.toFirestore()));
    }
    // A client known to both the device and the cloud, nothing queued.
    void syncedClient(const QString &id, const QString &name, double debt)
    {
        till->machine.setOnline(true);
        till->clients.addClient(clientOf(kShop, id, name, debt));
        ASSERT_TRUE(till->synced());
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<ClientTill> till;
    QObject context;
};

// ---- adding, editing, deleting ----

TEST_F(ClientRepositoryTest, AnAddStoresRealDatesLocallyAndQueuesServerTimeUnderTheClientsId)
{
    till->machine.setOnline(false);
    const QString given = till->clients.addClient(clientOf(kShop, u"c-given"_s, u"أحمد"_s, 0));
    EXPECT_EQ(given, u"c-given"_s);
    const QString made = till->clients.addClient(Client(kShop, u"سارة"_s));
    EXPECT_TRUE(made.startsWith(documentTypePrefix(DocumentType::client))) << made.toStdString();

    for (const QString &id : {given, made}) {
        const std::optional<Client> local = till->local(id);
        ASSERT_TRUE(local) << id.toStdString();
        EXPECT_EQ(local->createdAt, clock.now());
        EXPECT_EQ(local->updatedAt, clock.now());
        const std::optional<SyncTransaction> queued = till->queuedById(id);
        ASSERT_TRUE(queued);
        EXPECT_EQ(queued->operation, SyncOperation::add);
        EXPECT_EQ(queued->collection, u"clients"_s);
        EXPECT_EQ(queued->data.value(u"createdAt"_s).toMap(), kServerTime);
        EXPECT_EQ(queued->data.value(u"updatedAt"_s).toMap(), kServerTime);
    }
    EXPECT_EQ(till->queued().size(), 2);
}

TEST_F(ClientRepositoryTest, AnEditKeepsTheDevicesDebtAndQueuesEverythingButTheDebt)
{
    till->machine.setOnline(false);
    till->clients.addClient(clientOf(kShop, u"c1"_s, u"أحمد"_s, 0));
    till->clients.recordSaleTransaction(u"c1"_s, u"sale-1"_s, kShop, 0, 40000, 40000);
    const int queuedBefore = static_cast<int>(till->queued().size());

    // The form's copy was read before the sale: its debt is 0.
    Client edited = clientOf(kShop, u"c1"_s, u"أحمد علي"_s, 0, u"07701234567"_s);
    till->clients.updateClient(edited);
    const Client local = *till->local(u"c1"_s);
    EXPECT_EQ(local.name, u"أحمد علي"_s);
    EXPECT_EQ(local.phoneNumber, u"07701234567"_s);
    EXPECT_EQ(local.debtInPrimaryCurrency, 40000);

    const QList<SyncTransaction> records = till->queued();
    ASSERT_EQ(records.size(), queuedBefore + 1);
    const SyncTransaction &update = records.last();
    EXPECT_EQ(update.operation, SyncOperation::update);
    EXPECT_EQ(update.targetDocumentId(), u"c1"_s);
    EXPECT_FALSE(update.data.contains(u"debtInPrimaryCurrency"_s));
    EXPECT_EQ(update.data.value(u"name"_s).toString(), u"أحمد علي"_s);
    EXPECT_EQ(update.data.value(u"updatedAt"_s).toMap(), kServerTime);

    // Without an id nothing is written.
    Client noId(kShop, u"بلا رقم"_s);
    try {
        till->clients.updateClient(noId);
        ADD_FAILURE() << "an update without id was accepted";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), ClientRepository::kMissingIdForUpdate);
        EXPECT_EQ(e.code(), cloud_codes::invalidArgument);
    }
    EXPECT_EQ(till->queued().size(), queuedBefore + 1);
}

TEST_F(ClientRepositoryTest, OnlineADeleteQueuesAtMostFiveHundredPaymentDeletionsThenTheClient)
{
    syncedClient(u"c1"_s, u"أحمد"_s, 0);
    for (int i = 0; i < 600; ++i) {
        norvale::waitFor(cloud.trusted().set(
            CloudPath::fromSegments({u"shops"_s, kShop, u"clients"_s, u"c1"_s, u"payments"_s, u"p"_s + QString::number(i)}),
            {{u"amountInPrimaryCurrency"_s, 1000}}));
    }
    const auto stream = till->clients.getClientsStream(kShop);
    EXPECT_EQ(till->clients.getClientsStream(kShop), stream);
    till->holdQueue();
    till->run(till->clients.deleteClient(kShop, u"c1"_s));

    EXPECT_FALSE(till->local(u"c1"_s));
    int payments = 0;
    bool client = false;
    for (const SyncTransaction &t : till->queued()) {
        EXPECT_EQ(t.operation, SyncOperation::delete_);
        if (t.collection == u"clients/c1/payments"_s)
            ++payments;
        else if (t.collection == u"clients"_s && t.targetDocumentId() == u"c1"_s)
            client = true;
    }
    EXPECT_EQ(payments, 500);
    EXPECT_TRUE(client);
    // The cached list stream was dropped with the client.
    EXPECT_NE(till->clients.getClientsStream(kShop), stream);

    // Offline only the client's own delete is queued.
    till->clients.addClient(clientOf(kShop, u"c2"_s, u"سارة"_s, 0));
    till->machine.setOnline(false);
    const int before = static_cast<int>(till->queued().size());
    till->run(till->clients.deleteClient(kShop, u"c2"_s));
    EXPECT_EQ(till->queued().size(), before);  // the add's record was replaced by the delete
    EXPECT_EQ(till->queuedById(u"c2"_s)->operation, SyncOperation::delete_);
}

// ---- reading one client ----

TEST_F(ClientRepositoryTest, ReadsAnswerFromTheDeviceAndTheRefreshFollowsTheCloud)
{
    // Only in the cloud: none at first, found at a later read.
    seedCloudClient(u"cloud-only"_s, u"زبون السحابة"_s, 7000);
    EXPECT_FALSE(till->clients.getClient(kShop, u"cloud-only"_s));
    till->idle();
    ASSERT_TRUE(till->clients.getClient(kShop, u"cloud-only"_s));
    EXPECT_EQ(till->debt(u"cloud-only"_s), 7000);

    // Deleted in the cloud with nothing queued here: answered once, then gone.
    syncedClient(u"gone"_s, u"راح"_s, 0);
    norvale::waitFor(cloud.trusted().deleteDocument(clientPath(u"gone"_s)));
    EXPECT_TRUE(till->clients.getClient(kShop, u"gone"_s));
    till->idle();
    EXPECT_FALSE(till->local(u"gone"_s));

    // An id of this device's own never asks the cloud.
    ClientLocalRecords(*till->machine.local).saveClient(kShop, clientOf(kShop, u"local_1"_s, u"محلي"_s, 100));
    seedCloudClient(u"local_1"_s, u"نسخة أخرى"_s, 999);
    EXPECT_EQ(till->clients.getClient(kShop, u"local_1"_s)->name, u"محلي"_s);
    till->idle();
    EXPECT_EQ(till->local(u"local_1"_s)->name, u"محلي"_s);
    EXPECT_EQ(till->debt(u"local_1"_s), 100);
}

TEST_F(ClientRepositoryTest, AClientAddedAMomentAgoSurvivesAnOnlineRead)
{
    till->machine.setOnline(true);
    till->holdQueue();  // its add still waits, as it does until the pass has sent it
    till->clients.addClient(clientOf(kShop, u"new"_s, u"زبون جديد"_s, 0));
    EXPECT_TRUE(till->clients.getClient(kShop, u"new"_s));
    till->idle();
    EXPECT_TRUE(till->local(u"new"_s));
    // A later debt booking finds it.
    EXPECT_NO_THROW(till->clients.recordSaleTransaction(u"new"_s, u"s1"_s, kShop, 0, 5000, 5000));

    // An add that went to the dead letters never reached the cloud either.
    till->clients.addClient(clientOf(kShop, u"dead"_s, u"زبون عالق"_s, 0));
    till->machine.deadLetters->moveToDeadLetters(*till->queuedById(u"dead"_s), DeadLetterStore::kRetriesExhausted);
    ASSERT_FALSE(till->queuedById(u"dead"_s));
    EXPECT_TRUE(till->clients.getClient(kShop, u"dead"_s));
    till->idle();
    EXPECT_TRUE(till->local(u"dead"_s));
}

TEST_F(ClientRepositoryTest, NoCloudCopyReplacesADebtWhoseChangeIsStillQueued)
{
    syncedClient(u"c1"_s, u"أحمد"_s, 50000);
    const auto one = till->clients.getClientStream(kShop, u"c1"_s);
    std::optional<Client> seen;
    auto watchOne = one->listen(&context, [&seen](const std::optional<Client> &c) { seen = c; });
    const auto list = till->clients.getClientsStream(kShop);
    QList<Client> listed;
    auto watchList = list->listen(&context, [&listed](const QList<Client> &l) { listed = l; });
    till->idle();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->debtInPrimaryCurrency, 50000);

    till->holdQueue();
    till->run(till->clients.recordPayment({.clientId = u"c1"_s, .shopId = kShop, .amount = 20000,
                                           .notes = std::nullopt, .recordCashMovement = false}));
    EXPECT_EQ(till->debt(u"c1"_s), 30000);
    // Another machine's edit of the name makes the cloud send its copy, with the old debt.
    norvale::waitFor(cloud.trusted().update(clientPath(u"c1"_s), {{u"name"_s, u"أحمد حسن"_s}}));
    EXPECT_TRUE(till->clients.getClient(kShop, u"c1"_s));
    (void)till->clients.getClients(kShop);
    till->idle();
    EXPECT_EQ(till->debt(u"c1"_s), 30000);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->debtInPrimaryCurrency, 30000);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().debtInPrimaryCurrency, 30000);

    // Once the payment has replayed, the cloud's copy (its sum, the name edit too) comes home.
    till->releaseQueue();
    ASSERT_TRUE(till->synced());
    till->idle();
    EXPECT_EQ(cloudDoc(clientPath(u"c1"_s))->value(u"debtInPrimaryCurrency"_s).toDouble(), 30000);
    EXPECT_EQ(till->local(u"c1"_s)->name, u"أحمد حسن"_s);
    EXPECT_EQ(seen->name, u"أحمد حسن"_s);
}

// ---- the list ----

TEST_F(ClientRepositoryTest, TheListStreamIsOnePerShopAndLeavesGhostDocumentsOut)
{
    seedCloudClient(u"c1"_s, u"أحمد"_s, 0);
    seedCloudClient(u"2f1c7a52-9a3e-4c8e-bd3a-6f0e5d2c1b7a"_s, u"شبح"_s, 0);
    const auto stream = till->clients.getClientsStream(kShop);
    EXPECT_EQ(till->clients.getClientsStream(kShop), stream);
    QList<Client> listed;
    auto watch = stream->listen(&context, [&listed](const QList<Client> &l) { listed = l; });
    till->idle();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().id, u"c1"_s);
    EXPECT_FALSE(till->local(u"2f1c7a52-9a3e-4c8e-bd3a-6f0e5d2c1b7a"_s));

    // Another shop gets a stream of its own, and the first is forgotten.
    const auto other = till->clients.getClientsStream(u"shop2"_s);
    EXPECT_NE(other, stream);
    EXPECT_NE(till->clients.getClientsStream(kShop), stream);
}

} // namespace
} // namespace norvale::test
