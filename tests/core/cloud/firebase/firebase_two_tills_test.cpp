// Two tills of one shop on the Firebase backend, against the platform's Auth, Firestore and
// Functions emulators, each with its own local store, queue and sync engine: the owner makes a
// cashier's account through the backend function, the cashier signs in on the second till, each
// till opens its own drawer session, both sell the same product while the second till is offline,
// and after both have synced the cloud holds both sales once, the stock less both sales, and each
// drawer session as its own till opened it.

#include "core/cloud/cloud_functions.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/firebase/firebase_cloud_client.h"
#include "core/config/preferences_store.h"
#include "core/data/repo_test_fixture.h"
#include "features/employees/domain/employee.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/products/data/product_local_records.h"
#include "features/sales/data/sale_local_records.h"
#include "features/sales/domain/payment_entry.h"
#include "features/sales/presentation/sales_history_model.h"
#include "features/sales/sale_stack.h"
#include "support/firebase_emulators.h"
#include "support/forwarding_database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace norvale::test;

namespace {

// The sync engine's way to the cloud, counting each document's accepted writes.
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

// One till: its cloud client with its own session, its local store, queue and sync engine, and
// the sale's services over them, for the shop `shopId`.
struct Till {
    Till(const FirebaseSettings &settings, const QString &shopId)
        : client(settings, keys, &network),
          local(LocalStorageService::Options{dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock})
    {
        norvale::waitFor(local.initialize());
        queueBox = local.store()->openedBox(u"sync_queue"_s);
        deadBox = local.store()->openedBox(u"dead_letter"_s);
        sagaBox = openExtraBox(local, u"saga_dead_letters"_s);
        queue = std::make_unique<SyncQueue>([this] { return queueBox; }, clock);
        deadLetters = std::make_unique<DeadLetterStore>(*local.store(), [this] { return deadBox; }, [this] { return sagaBox; },
                                                        *queue, clock);
        toCloud = std::make_unique<AcceptedWrites>(client.database());
        writer = std::make_unique<CloudSyncWriter>(*toCloud, clock);
        reports = std::make_unique<CloudSyncReports>(client.database());
        sync = std::make_unique<SyncService>(*queue, *deadLetters, *writer, *reports, client.auth(), network, clock,
                                             SyncService::Options{u"localhost"_s, 7u});
        preferences = std::make_shared<PreferencesStore>(dir.filePath(u"preferences.ini"_s));
        ids = std::make_unique<UnifiedArabicIdGenerator>(preferences, clock);
        stack = std::make_unique<SaleStack>(SaleStack::Parts{client.database(), local, *sync, *queue, *deadLetters, client.auth(),
                                                             clock, network, *ids, shopId});
    }

    Sale sell(int quantity)
    {
        CartItem item;
        item.productId = u"tea"_s;
        item.name = u"شاي"_s;
        item.quantity = quantity;
        item.pricesIqd = {{u"retail"_s, 2500}};
        SaleCompletionRequest request;
        request.items = {item};
        request.total = 2500 * quantity;
        request.paid = request.total;
        request.paymentMethods = {PaymentEntry::cash(request.total).toMap()};
        const std::optional<Sale> sale = stack->complete(request);
        EXPECT_TRUE(sale && sale->id);
        return sale.value_or(Sale());
    }

    // Lets the engine drain the queue, its clock keeping pace with the real one (the emulators
    // answer in real time).
    bool drain()
    {
        QElapsedTimer waited;
        waited.start();
        qint64 paced = 0;
        while ((queue->size() > 0 || sync->isSyncing()) && waited.elapsed() < 90000) {
            QEventLoop pause;
            QTimer::singleShot(10, &pause, &QEventLoop::quit);
            pause.exec();
            clock.advance(std::chrono::milliseconds(waited.elapsed() - paced));
            paced = waited.elapsed();
        }
        return queue->size() == 0;
    }

    FakeConnectivityMonitor network;
    MemoryKeyStore keys;
    FakeClock clock{Clock::system().now()};
    FirebaseCloudClient client;
    TempDir dir;
    LocalStorageService local;
    std::shared_ptr<Box> queueBox;
    std::shared_ptr<Box> deadBox;
    std::shared_ptr<Box> sagaBox;
    std::unique_ptr<SyncQueue> queue;
    std::unique_ptr<DeadLetterStore> deadLetters;
    std::unique_ptr<AcceptedWrites> toCloud;
    std::unique_ptr<CloudSyncWriter> writer;
    std::unique_ptr<CloudSyncReports> reports;
    std::unique_ptr<SyncService> sync;
    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<UnifiedArabicIdGenerator> ids;
    std::unique_ptr<SaleStack> stack;
};

// The till's sales list as the sales screen's table shows it, saved as a picture.
void shootSalesList(Till &till, const QString &shopId, const QHash<QString, QString> &cashiers, const QString &name)
{
    SalesHistoryModel model([cashiers](const QString &uid) {
        if (!cashiers.contains(uid))
            return std::pair<std::optional<Employee>, bool>{std::nullopt, false};
        Employee employee;
        employee.id = uid;
        employee.name = cashiers.value(uid);
        return std::pair<std::optional<Employee>, bool>{employee, false};
    });
    model.setSales(SaleLocalRecords(till.local).getAllSales(shopId));
    QTableView view;
    view.setLayoutDirection(Qt::RightToLeft);
    view.setModel(&model);
    view.hideColumn(SalesHistoryModel::actionsColumn);
    view.horizontalHeader()->setStretchLastSection(true);
    view.resize(900, 220);
    view.show();
    view.resizeColumnsToContents();
    EXPECT_GT(model.rowCount(), 0) << name.toStdString() << " lists no sale";
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(view.grab().save(QDir(dir).filePath(name + u".png"_s)));
}

TEST(FirebaseTwoTillsTest, TheOwnersTillAndACashiersTillSellOneProductAndTheCloudHoldsBothSalesOnce)
{
    const EmulatorHost functions = functionsEmulator();
    if (functions.host.isEmpty())
        GTEST_SKIP() << "Functions emulator absent: " << functions.whyNot.toStdString();
    FirebaseSettings settings;
    settings.projectId = kFunctionsProjectId;
    settings.apiKey = u"test-api-key"_s;
    settings.firestoreEmulatorHost = firestoreEmulator().host;
    settings.authEmulatorHost = authEmulator().host;
    settings.functionsBaseUrl = QUrl(u"http://"_s + functions.host + u'/' + kFunctionsProjectId + u"/us-central1"_s);
    const QString run = QString::number(QRandomGenerator::global()->generate64(), 36);
    const QString ownerEmail = u"owner."_s + run + u"@example.com"_s;
    const QString cashierEmail = u"cashier."_s + run + u"@example.com"_s;

    // The owner makes the account, the shop and its product on the first till, online.
    MemoryKeyStore setUpKeys;
    FirebaseCloudClient ownerSetUp(settings, setUpKeys, nullptr);
    const QString shopId = norvale::waitFor(ownerSetUp.auth().createUserWithEmailAndPassword(ownerEmail, u"secret-1"_s)).user.uid;
    norvale::waitFor(ownerSetUp.auth().signOut());
    Till first(settings, shopId);
    norvale::waitFor(first.client.auth().signInWithEmailAndPassword(ownerEmail, u"secret-1"_s));
    const auto shopPath = [&](const QStringList &below) { return CloudPath::fromSegments(QStringList{u"shops"_s, shopId} + below); };
    norvale::waitFor(first.client.database().set(shopPath({}), {{u"ownerId"_s, shopId}, {u"name"_s, u"متجر النور"_s}}));
    Product tea;
    tea.id = u"tea"_s;
    tea.name = u"شاي"_s;
    tea.shopId = shopId;
    tea.stock = 10;
    tea.pricesIqd = {{u"retail"_s, 2500}};
    CostLayer layer;
    layer.id = u"L-tea"_s;
    layer.productId = u"tea"_s;
    layer.shopId = shopId;
    layer.purchaseOrderId = u"manual_adjustment"_s;
    layer.costInPrimaryCurrency = 1000;
    layer.purchaseCurrency = u"IQD"_s;
    layer.initialQuantity = 10;
    layer.remainingQuantity = 10;
    layer.createdAt = Timestamp(1'700'000'000, 0);
    norvale::waitFor(first.client.database().set(shopPath({u"products"_s, u"tea"_s}), tea.toFirestore()));
    norvale::waitFor(first.client.database().set(shopPath({u"products"_s, u"tea"_s, u"cost_layers"_s, *layer.id}), layer.toFirestore()));

    // The owner makes the cashier's account through the backend function.
    const QVariantMap made = norvale::waitFor(first.client.functions().call(
                                                  u"createEmployeeAccount"_s,
                                                  QVariantMap{{u"shopId"_s, shopId}, {u"name"_s, u"علي"_s}, {u"email"_s, cashierEmail},
                                                              {u"password"_s, u"secret-2"_s}, {u"role"_s, u"Cashier"_s}}))
                                 .toMap();
    ASSERT_EQ(made.value(u"success"_s), QVariant(true));
    const QString cashierUid = made.value(u"employeeId"_s).toString();

    // The cashier signs in on the second till; its token names the shop.
    Till second(settings, shopId);
    EXPECT_EQ(norvale::waitFor(second.client.auth().signInWithEmailAndPassword(cashierEmail, u"secret-2"_s)).user.uid, cashierUid);
    EXPECT_EQ(norvale::waitFor(second.client.auth().getIdTokenResult(true)).claims.value(u"shopId"_s), QVariant(shopId));

    for (Till *till : {&first, &second}) {
        ProductLocalRecords(till->local).saveProduct(shopId, tea);
        InventoryLocalRecords(till->local).saveCostLayer(shopId, layer);
    }
    // The stack is driven on its fake clock, so its steps run with each till's network switched
    // off: a cloud read it would make fails at once instead of racing the fake clock. Each till
    // opens its own drawer session and sells from its own store; the first till then syncs while
    // the second stays offline for a while, sells again, and syncs last.
    first.network.setOnline(false);
    second.network.setOnline(false);
    const CashDrawerSession ownerSession = first.stack->run(first.stack->cash->openSession(shopId, shopId, 50'000));
    const CashDrawerSession cashierSession = second.stack->run(second.stack->cash->openSession(shopId, cashierUid, 20'000));
    const Sale onlineSale = first.sell(1);
    const Sale offlineSale = second.sell(2);
    first.network.setOnline(true);
    ASSERT_TRUE(first.drain()) << "the first till's queue never drained";
    EXPECT_GT(second.queue->size(), 0) << "the offline till's sale waits for the network";
    second.network.setOnline(true);
    ASSERT_TRUE(second.drain()) << "the second till's queue never drained";
    EXPECT_TRUE(first.deadLetters->deadLetters().isEmpty());
    EXPECT_TRUE(second.deadLetters->deadLetters().isEmpty());

    // The cloud, as the owner reads it under the rules.
    const QuerySnapshot sales = norvale::waitFor(first.client.database().get(CloudQuery::collection(shopPath({u"sales"_s}))));
    QStringList cloudSales;
    for (const DocumentSnapshot &doc : sales.docs())
        cloudSales.append(doc.id());
    cloudSales.sort();
    QStringList sold{*onlineSale.id, *offlineSale.id};
    sold.sort();
    EXPECT_EQ(cloudSales, sold);
    EXPECT_EQ(first.toCloud->of(shopPath({u"sales"_s, *onlineSale.id})), 1);
    EXPECT_EQ(second.toCloud->of(shopPath({u"sales"_s, *offlineSale.id})), 1);
    const auto product = norvale::waitFor(first.client.database().get(shopPath({u"products"_s, u"tea"_s}))).data();
    ASSERT_TRUE(product.has_value());
    EXPECT_EQ(product->value(u"stock"_s).toLongLong(), 7) << "the start less both sales";

    // Each sale belongs to its own till's drawer session, and each session to its own opener.
    EXPECT_EQ(onlineSale.cashDrawerSessionId, ownerSession.id);
    EXPECT_EQ(offlineSale.cashDrawerSessionId, cashierSession.id);
    EXPECT_NE(ownerSession.id, cashierSession.id);
    const auto sessionOf = [&](const CashDrawerSession &s) {
        return norvale::waitFor(first.client.database().get(shopPath({u"cashDrawerSessions"_s, *s.id}))).data().value_or(QVariantMap());
    };
    EXPECT_EQ(sessionOf(ownerSession).value(u"openedByUserId"_s).toString(), shopId);
    EXPECT_EQ(sessionOf(cashierSession).value(u"openedByUserId"_s).toString(), cashierUid);
    for (const Sale &sale : {onlineSale, offlineSale}) {
        const auto stored = norvale::waitFor(first.client.database().get(shopPath({u"sales"_s, *sale.id}))).data();
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->value(u"cashDrawerSessionId"_s).toString(), sale.cashDrawerSessionId.value_or(QString()));
    }
    const QHash<QString, QString> cashiers{{shopId, u"المالك"_s}, {cashierUid, u"علي"_s}};
    shootSalesList(first, shopId, cashiers, u"two_tills_owner_sales"_s);
    shootSalesList(second, shopId, cashiers, u"two_tills_cashier_sales"_s);
}

} // namespace
