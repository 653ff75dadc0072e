// A shop on the Firebase backend, against the platform's Auth and Firestore emulators, through a
// session that ended while the network was gone: the owner signs in with the password checked on
// this machine, sells, and the sales wait in the queue until the service's own sign-in follows.

#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/firebase/firebase_cloud_client.h"
#include "core/config/preferences_store.h"
#include "core/data/repo_test_fixture.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/sales/sale_stack.h"
#include "support/firebase_emulators.h"
#include "support/forwarding_database.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace norvale::test;

namespace {

// The sync engine's way to the cloud, counting each document's writes the cloud accepted: a
// queue record sent again after it had landed shows as a second one.
class AcceptedWrites final : public ForwardingDatabase {
public:
    using ForwardingDatabase::ForwardingDatabase;
    int of(const CloudPath &path) const { return m_accepted.value(path.toString()); }

protected:
    QCoro::Task<void> commitWrites(QList<CloudWrite> writes) override
    {
        co_await forward(writes);
        for (const CloudWrite &w : std::as_const(writes))
            ++m_accepted[w.path.toString()];
    }

private:
    QHash<QString, int> m_accepted;
};

TEST(FirebaseCloudClientTest, AnOwnerSignedInOfflineAfterTheSessionEndedSellsTwiceAndBothSalesReachFirestoreOnce)
{
    const EmulatorHost firestore = firestoreEmulator();
    if (firestore.host.isEmpty())
        GTEST_SKIP() << "Firestore emulator absent: " << firestore.whyNot.toStdString();
    const EmulatorHost auth = authEmulator();
    if (auth.host.isEmpty())
        GTEST_SKIP() << "Auth emulator absent: " << auth.whyNot.toStdString();

    FirebaseSettings settings;
    settings.projectId = freshProjectId();
    settings.apiKey = u"test-api-key"_s;
    settings.firestoreEmulatorHost = firestore.host;
    settings.authEmulatorHost = auth.host;
    FakeConnectivityMonitor network;
    MemoryKeyStore keys;
    FakeClock clock{Clock::system().now()};
    const QString email = u"owner."_s + QString::number(QRandomGenerator::global()->generate64(), 36) + u"@example.com"_s;

    // Online, the owner makes the account and the shop, with one product on the cloud as here.
    auto first = std::make_unique<FirebaseCloudClient>(settings, keys, &network);
    const QString uid = norvale::waitFor(first->auth().createUserWithEmailAndPassword(email, u"secret-1"_s)).user.uid;
    const auto shopPath = [&](const QStringList &below) { return CloudPath::fromSegments(QStringList{u"shops"_s, uid} + below); };
    norvale::waitFor(first->database().set(shopPath({}), {{u"ownerId"_s, uid}, {u"name"_s, u"متجر النور"_s}}));
    Product tea;
    tea.id = u"tea"_s;
    tea.name = u"شاي"_s;
    tea.shopId = uid;
    tea.stock = 10;
    tea.pricesIqd = {{u"retail"_s, 2500}};
    CostLayer layer;
    layer.id = u"L-tea"_s;
    layer.productId = u"tea"_s;
    layer.shopId = uid;
    layer.purchaseOrderId = u"manual_adjustment"_s;
    layer.costInPrimaryCurrency = 1000;
    layer.purchaseCurrency = u"IQD"_s;
    layer.initialQuantity = 10;
    layer.remainingQuantity = 10;
    layer.createdAt = Timestamp(1'700'000'000, 0);
    norvale::waitFor(first->database().set(shopPath({u"products"_s, u"tea"_s}), tea.toFirestore()));
    norvale::waitFor(first->database().set(shopPath({u"products"_s, u"tea"_s, u"cost_layers"_s, *layer.id}), layer.toFirestore()));

    // The session ends and the network goes; the application starts again with no session.
    norvale::waitFor(first->auth().signOut());
    network.setOnline(false);
    first.reset();
    FirebaseCloudClient client(settings, keys, &network);
    norvale::waitFor(client.auth().restoreSession());
    ASSERT_FALSE(client.auth().currentUser().has_value());

    // The machine as the application assembles it, its sync engine on this client.
    TempDir dir;
    LocalStorageService local(LocalStorageService::Options{dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
    norvale::waitFor(local.initialize());
    std::shared_ptr<Box> queueBox = local.store()->openedBox(u"sync_queue"_s);
    std::shared_ptr<Box> deadBox = local.store()->openedBox(u"dead_letter"_s);
    std::shared_ptr<Box> sagaBox = openExtraBox(local, u"saga_dead_letters"_s);
    SyncQueue queue([&] { return queueBox; }, clock);
    DeadLetterStore deadLetters(*local.store(), [&] { return deadBox; }, [&] { return sagaBox; }, queue, clock);
    AcceptedWrites toCloud(client.database());
    CloudSyncWriter writer(toCloud, clock);
    CloudSyncReports reports(client.database());
    SyncService sync(queue, deadLetters, writer, reports, client.auth(), network, clock, SyncService::Options{u"localhost"_s, 7u});
    auto preferences = std::make_shared<PreferencesStore>(dir.filePath(u"preferences.ini"_s));
    UnifiedArabicIdGenerator ids(preferences, clock);
    SaleStack till(SaleStack::Parts{client.database(), local, sync, queue, deadLetters, client.auth(), clock, network, ids, uid});
    ProductLocalRecords(local).saveProduct(uid, tea);
    InventoryLocalRecords(local).saveCostLayer(uid, layer);

    // The owner opens the shop offline: the password is checked against the hash kept here.
    ASSERT_TRUE(client.auth().canSignInOffline(email));
    EXPECT_EQ(norvale::waitFor(client.auth().signInWithEmailAndPassword(email, u"secret-1"_s)).user.uid, uid);
    ASSERT_TRUE(client.auth().isVerifiedOnlyLocally());

    QStringList sold;
    for (int quantity : {1, 2}) {
        CartItem item;
        item.productId = u"tea"_s;
        item.name = u"شاي"_s;
        item.quantity = quantity;
        item.pricesIqd = {{u"retail"_s, 2500}};
        SaleCompletionRequest request;
        request.items = {item};
        request.total = 2500 * quantity;
        request.paid = request.total;
        const std::optional<Sale> sale = till.complete(request);
        ASSERT_TRUE(sale && sale->id);
        sold.append(*sale->id);
    }
    EXPECT_NE(sold[0], sold[1]);
    EXPECT_EQ(ProductLocalRecords(local).getProduct(uid, u"tea"_s)->stock, 7);
    EXPECT_GT(queue.size(), 0) << "the sales wait for the network";
    EXPECT_TRUE(client.auth().isVerifiedOnlyLocally()) << "nothing reached the service offline";

    // The network returns: the engine's pass asks for a token, which brings the cloud sign-in,
    // and the queue drains. The engine's clock keeps pace with the real one, as the emulators
    // answer in real time and a faster clock would give up on their answers.
    network.setOnline(true);
    QElapsedTimer waited;
    waited.start();
    qint64 paced = 0;
    while ((queue.size() > 0 || sync.isSyncing()) && waited.elapsed() < 90000) {
        QEventLoop pause;
        QTimer::singleShot(10, &pause, &QEventLoop::quit);
        pause.exec();
        clock.advance(std::chrono::milliseconds(waited.elapsed() - paced));
        paced = waited.elapsed();
    }
    ASSERT_EQ(queue.size(), 0) << "the queue never drained";
    EXPECT_TRUE(deadLetters.deadLetters().isEmpty());
    EXPECT_FALSE(client.auth().isVerifiedOnlyLocally()) << "the service's sign-in followed";
    ASSERT_TRUE(client.auth().currentUser().has_value());
    EXPECT_EQ(client.auth().currentUser()->uid, uid);

    // On the cloud, as the owner reads it under the rules: each sale once, the stock taken once
    // for each (a sale's batch replayed would take it again).
    const QList<DocumentSnapshot> sales = norvale::waitFor(client.database().get(CloudQuery::collection(shopPath({u"sales"_s})))).docs();
    QStringList cloudSales;
    for (const DocumentSnapshot &doc : sales)
        cloudSales.append(doc.id());
    cloudSales.sort();
    sold.sort();
    EXPECT_EQ(cloudSales, sold);
    for (const QString &id : std::as_const(sold))
        EXPECT_EQ(toCloud.of(shopPath({u"sales"_s, id})), 1) << "sale " << id.toStdString() << " written more than once";
    const auto product = norvale::waitFor(client.database().get(shopPath({u"products"_s, u"tea"_s}))).data();
    ASSERT_TRUE(product.has_value());
    EXPECT_EQ(product->value(u"stock"_s).toLongLong(), 7);
}

} // namespace
