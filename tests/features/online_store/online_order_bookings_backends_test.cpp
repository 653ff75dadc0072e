// Exactly once with two devices on both backends (the embedded one and the Firestore emulator
// under firestore.rules, skipped with the reason when it is absent): the shop's owner and a
// manager, each with a store on the device, a sync engine and the repositories the application
// assembles, accept one order at once and then deliver it at once.

#include "features/online_store/data/online_orders_repository.h"

#include "features/online_store/application/customer_link_service.h"
#include "features/online_store/data/buyer_profile_repository.h"

#include "core/cloud/cloud_test_fixture.h"
#include "core/config/preferences_store.h"
#include "core/data/repo_test_fixture.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/cash_drawer/data/cash_movement_repository.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "features/products/data/product_local_records.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace norvale::test;

namespace {

// The shop's id is also its owner's uid: the seeded shop document names it as ownerId and the
// owner's desk signs in with it. The manager has a uid of its own but works under the same shop
// id, so the two desks act as different accounts on one set of documents.
const QString kShop = u"owner1"_s;
const QString kManager = u"manager1"_s;
const QString kOrder = u"order-7"_s;

// One device of the shop on one client of the fixture's cloud.
struct Desk {
    // Built from the bottom up, because each layer takes references or pointers to those made
    // before it: storage, boxes, queue, sync engine, then the repositories. The clock belongs to
    // the fixture and is shared, so one advance moves the time of both desks.
    Desk(CloudDatabase &db, const QString &uid, FakeClock &clock) : clock(clock)
    {
        local = std::make_unique<LocalStorageService>(
            LocalStorageService::Options{dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
        // The boxes below come from the opened store, so construction waits here for the storage
        // to be ready.
        norvale::waitFor(local->initialize());
        queueBox = local->store()->openedBox(u"sync_queue"_s);
        deadBox = local->store()->openedBox(u"dead_letter"_s);
        sagaBox = openExtraBox(*local, u"saga_dead_letters"_s);
        // The queue and the dead-letter store receive callables that read the box members through
        // the captured this. A Desk must therefore stay at one address for its whole life, which
        // is why the fixture keeps each one behind a unique_ptr.
        queue = std::make_unique<SyncQueue>([this] { return queueBox; }, clock);
        deadLetters = std::make_unique<DeadLetterStore>(*local->store(), [this] { return deadBox; },
                                                        [this] { return sagaBox; }, *queue, clock);
        writer = std::make_unique<CloudSyncWriter>(db, clock);
        reports = std::make_unique<CloudSyncReports>(db);
        // Signed in before the sync service and the repositories are handed the auth object, so
        // they start with a user present.
        auth.signIn(uid);
        sync = std::make_unique<SyncService>(*queue, *deadLetters, *writer, *reports, auth, connectivity, clock,
                                             SyncService::Options{u"localhost"_s, 7u});
        // The preferences file lies in the desk's own temporary directory, so the id generators of
        // two desks share no stored state.
        preferences = std::make_shared<PreferencesStore>(dir.filePath(u"preferences.ini"_s));
        ids = std::make_unique<UnifiedArabicIdGenerator>(preferences, clock);
        const RepositoryEnvironment env{&clock, &connectivity};
        // Each repository takes the ones it builds on: layers needs consumed, inventory needs
        // layers, cash needs movements. Reordering these lines would pass empty pointers on.
        consumed = std::make_shared<ConsumedCostLayerRepository>(db, *local, *sync, &auth, env);
        layers = std::make_shared<CostLayerRepository>(db, *local, *sync, &auth, *ids, consumed, env);
        inventory = std::make_shared<InventoryRepository>(db, *local, *sync, &auth, layers, *ids, env);
        movements = std::make_shared<CashMovementRepository>(db, *local, *sync, *queue, *ids, &auth, env);
        cash = std::make_shared<CashDrawerRepository>(db, *local, *sync, &auth, *ids, movements, env);
        // The uid is captured by value because the callback outlives the constructor's parameter.
        loyalty = std::make_unique<LoyaltyController>(LoyaltyController::Services{
            &db, sync.get(), queue.get(), local.get(), &clock, nullptr, nullptr, [uid] { return std::optional<QString>(uid); }});
        // The ids are taken by value so that they live in the coroutine's frame across its
        // suspensions. The saga is a reference, so the caller has to keep it alive until the task
        // ends. The program is loaded first, and the award then runs in the caller's saga rather
        // than in one of its own.
        auto award = [this](QString clientId, int points, QString orderId, QString shopId,
                            SagaScope &saga) -> QCoro::Task<bool> {
            co_await loyalty->loadProgram(shopId);
            co_return co_await loyalty->awardPoints(clientId, points, orderId, shopId, &saga);
        };
        orders = std::make_unique<OnlineOrdersRepository>(db, *local, *sync, &auth, env,
                                                          OnlineOrderBookings{inventory, cash, layers, award});
        orders->setExchangeRateSource([] { return std::optional<double>(1500); });
    }
    // Released from the top down. The orders repository goes first because its award callable
    // reaches the loyalty controller through this, and because it was given shares of inventory,
    // cash and layers. The sync service goes after the repositories that refer to it and before
    // the queue, writer and reports it refers to.
    ~Desk()
    {
        orders.reset();
        loyalty.reset();
        cash.reset();
        movements.reset();
        inventory.reset();
        layers.reset();
        consumed.reset();
        sync.reset();
    }

    // Everything this device wrote for the shop: movements, layers, products, cash, queue.
    QString footprint()
    {
        // The result is plain text, so two snapshots compare with one equality. Stock and
        // remaining quantities are part of it: a layer line such as "layer LA1 30" changes when
        // pieces are taken, even if no row is added.
        QStringList out;
        for (const InventoryMovement &m : InventoryLocalRecords(*local).getAllInventoryMovements(kShop))
            out.append(u"movement "_s + *m.id);
        for (const CostLayer &l : InventoryLocalRecords(*local).getAllCostLayers(kShop))
            out.append(u"layer "_s + l.id.value_or(QString()) + u' ' + QString::number(l.remainingQuantity));
        for (const Product &p : ProductLocalRecords(*local).getAllProducts(kShop))
            out.append(u"product "_s + p.id.value_or(QString()) + u' ' + QString::number(p.stock));
        // Cash movements and queue entries go in as counts, so an addition shows but the content
        // of an entry does not. The cash box is counted whole, without a filter by shop.
        out.append(u"cash "_s + QString::number(local->box(u"cash_movements"_s)->keys().size()));
        out.append(u"queued "_s + QString::number(queue->size()));
        return out.join(u'\n');
    }
    // Reads the device's own box directly, so it shows what this desk booked and not what the
    // cloud holds. Movements of other types are left out.
    QList<CashMovement> salePayments()
    {
        QList<CashMovement> out;
        const std::shared_ptr<Box> box = local->box(u"cash_movements"_s);
        for (const QString &key : box->keys()) {
            const CashMovement m = CashMovement::fromMap(box->get(key).toMap(), key);
            if (m.type == CashMovementType::salePayment)
                out.append(m);
        }
        return out;
    }

    FakeClock &clock;
    // Declared before the storage that keeps its files here, so the directory is removed after the
    // storage is gone.
    TempDir dir;
    std::unique_ptr<LocalStorageService> local;
    std::shared_ptr<Box> queueBox, deadBox, sagaBox;
    // Members are destroyed in reverse order of declaration, so the queue, dead letters, writer
    // and reports outlive the sync service that holds references to them. Keep that order when
    // adding members.
    std::unique_ptr<SyncQueue> queue;
    std::unique_ptr<DeadLetterStore> deadLetters;
    std::unique_ptr<CloudSyncWriter> writer;
    std::unique_ptr<CloudSyncReports> reports;
    FakeAuth auth;
    FakeConnectivityMonitor connectivity;
    std::unique_ptr<SyncService> sync;
    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<UnifiedArabicIdGenerator> ids;
    std::shared_ptr<ConsumedCostLayerRepository> consumed;
    std::shared_ptr<CostLayerRepository> layers;
    std::shared_ptr<InventoryRepository> inventory;
    std::shared_ptr<CashMovementRepository> movements;
    std::shared_ptr<CashDrawerRepository> cash;
    std::unique_ptr<LoyaltyController> loyalty;
    std::unique_ptr<OnlineOrdersRepository> orders;
};

// The cloud and the desks start from the same products and layers: SetUp seeds the cloud from the
// two static lists and desk() saves the same lists on the device. The tests then press buttons
// through atOnce and let until drive both the event loop and the fake clock.
class OnlineOrdersRepositoryTwoDevicesTest : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be checked here
        // before the cloud is touched.
        if (IsSkipped())
            return;
        seed(u"shops/owner1", {{u"ownerId"_s, kShop}});
        // The document's id is the manager's uid, which ties the second account to the shop with
        // an active manager role.
        seed(u"shops/owner1/employees/manager1",
             {{u"id"_s, kManager}, {u"shopId"_s, kShop}, {u"role"_s, u"manager"_s}, {u"isActive"_s, true}});
        // With this program the delivery test expects 50 points for a total of 50000, so a
        // pointsPerDinar of 1 does not mean one point for each single dinar.
        seed(u"shops/owner1/settings/loyalty_program",
             {{u"isActive"_s, true}, {u"pointsPerDinar"_s, 1.0}, {u"dinarPerPoint"_s, 10.0}});
        // The phone is stored without its leading zero, while the order below writes the same
        // number with the zero and with spaces. The order carries no client key, so reaching c1
        // depends on matching across these forms.
        seed(u"shops/owner1/clients/c1", {{u"shopId"_s, kShop}, {u"name"_s, u"سارة"_s}, {u"phone1"_s, u"7701234567"_s}});
        for (Product p : products())
            seed(QString(u"shops/owner1/products/"_s + *p.id), p.toFirestore());
        for (const CostLayer &l : layers())
            seed(QString(u"shops/owner1/products/"_s + l.productId + u"/cost_layers/"_s + *l.id), l.toFirestore());
        OnlineOrder o;
        o.id = kOrder;
        o.shopId = kShop;
        o.orderNumber = 7;
        o.paymentMethod = PaymentMethod::cashOnDelivery;
        OrderItem a;
        a.productId = u"A"_s;
        a.productName = u"منتج A"_s;
        a.quantity = 2;
        // The quantity counts cartons: 2 cartons of 24 take 48 pieces from the stock. The line for
        // B names no unit and its 3 are taken as pieces.
        a.unit = u"carton"_s;
        OrderItem b;
        b.productId = u"B"_s;
        b.productName = u"منتج B"_s;
        b.quantity = 3;
        o.items = {a, b};
        // The lines carry no prices; the total is set directly, and the cash and loyalty checks
        // work from this 50000.
        o.subtotal = o.total = 50000;
        o.customer.name = u"سارة"_s;
        o.customer.phone = u"0770 123 4567"_s;
        o.createdBy = u"buyer1"_s;
        o.createdAt = o.updatedAt = m_clock.now();
        seed(QString(u"shops/owner1/online_orders/"_s + kOrder), o.toMap());
    }
    // The desks refer to the fixture's clients and clock, so they are dropped while those still
    // exist.
    void TearDown() override { m_desks.clear(); }

    // A: sold by the piece, bought by the carton of 24, 100 pieces; B: 10 pieces.
    static QList<Product> products()
    {
        QList<Product> out;
        // The product costs differ from the layers' unit costs, so a cost taken from the wrong
        // place shows: 48 x 700 + 3 x 2000 is 39600, while the layers give 30300.
        for (const auto &[id, stock, cost] : {std::tuple{u"A"_s, 100, 700.0}, std::tuple{u"B"_s, 10, 2000.0}}) {
            Product p;
            p.id = id;
            p.name = u"منتج "_s + id;
            p.shopId = kShop;
            p.stock = stock;
            p.costPriceInPrimaryCurrency = cost;
            p.pricesIqd = {{u"retail"_s, 3000}};
            if (id == u"A"_s) {
                p.hasUnitConversion = true;
                p.conversionFactor = 24;
                p.saleUnit = u"piece"_s;
                p.purchaseUnit = u"carton"_s;
            }
            out.append(p);
        }
        return out;
    }
    // A's layers cover 60 pieces (30 at 500, 30 at 600), B's 10 at 1,500.
    static QList<CostLayer> layers()
    {
        QList<CostLayer> out;
        // The last value is the creation time in seconds, and it decides which layer is drained
        // first. LA1 is older, so 48 pieces take its 30 and then 18 of LA2, costing 25800; the
        // reverse order would cost 27000.
        for (const auto &[id, product, quantity, cost, created] :
             {std::tuple{u"LA1"_s, u"A"_s, 30, 500.0, 10}, std::tuple{u"LA2"_s, u"A"_s, 30, 600.0, 20},
              std::tuple{u"LB1"_s, u"B"_s, 10, 1500.0, 10}}) {
            CostLayer layer;
            layer.id = id;
            layer.productId = product;
            layer.shopId = kShop;
            layer.purchaseOrderId = u"manual_adjustment"_s;
            layer.costInPrimaryCurrency = cost;
            layer.purchaseCurrency = u"IQD"_s;
            layer.initialQuantity = layer.remainingQuantity = quantity;
            layer.createdAt = Timestamp(created, 0);
            out.append(layer);
        }
        return out;
    }

    // A device that holds the shop's products and layers, as a synced one does.
    Desk &desk(const QString &uid, const QString &machine)
    {
        // The vector may reallocate when the second desk is added, but the desks sit on the heap,
        // so a reference returned earlier stays valid.
        m_desks.push_back(std::make_unique<Desk>(client(uid, machine), uid, m_clock));
        Desk &d = *m_desks.back();
        for (const Product &p : products())
            ProductLocalRecords(*d.local).saveProduct(kShop, p);
        for (const CostLayer &l : layers())
            InventoryLocalRecords(*d.local).saveCostLayer(kShop, l);
        return d;
    }

    // Runs the event loop (the emulator answers over the network) and the fake clock until `done`.
    bool until(const std::function<bool()> &done)
    {
        // The bound is in real time while the repositories' waits run on the fake clock, which
        // moves 10 ms a round. A long fake wait therefore passes quickly, and a condition that
        // never holds still ends the loop.
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < 90'000) {
            QEventLoop loop;
            // The timer is what makes exec return. The embedded backend needs no real delay; the
            // emulator gets 5 ms a round for its answers to arrive.
            QTimer::singleShot(onFirestore() ? 5 : 0, &loop, &QEventLoop::quit);
            loop.exec();
            drainEvents();
            // Checked before the clock moves, so a condition that already holds costs no fake
            // time.
            if (done())
                return true;
            m_clock.advance(std::chrono::milliseconds(10));
        }
        return done();
    }
    // An empty queue means the device has nothing left to send, so checks on the cloud's content
    // wait for this first.
    bool synced(Desk &d)
    {
        return until([&] { return d.queue->size() == 0; });
    }
    // Both devices press at once; answers the two outcomes.
    std::pair<OrderMoveOutcome, OrderMoveOutcome> atOnce(Desk &a, Desk &b, OrderStatus to,
                                                         std::optional<QString> sessionA = std::nullopt,
                                                         std::optional<QString> sessionB = std::nullopt)
    {
        // Both calls are started before the event loop is turned for either result, which is what
        // makes them compete. The continuations write into these locals by reference, so the
        // function has to wait for both before it returns.
        std::optional<OrderMoveOutcome> first, second;
        // The move id names both the desk and the target status. The two presses never share an
        // id, and neither does one desk's acceptance with its later delivery.
        auto ta = a.orders->updateOrderStatus(kShop, kOrder, to, sessionA, kShop, u"press-a-"_s + orderStatusValue(to))
                      .then([&](OrderMoveOutcome o) { first = o; });
        auto tb = b.orders->updateOrderStatus(kShop, kOrder, to, sessionB, kManager, u"press-b-"_s + orderStatusValue(to))
                      .then([&](OrderMoveOutcome o) { second = o; });
        // An ASSERT needs a function returning void, so a timeout is recorded with EXPECT and the
        // missing outcome becomes a default one.
        EXPECT_TRUE(until([&] { return first && second; }));
        return {first.value_or(OrderMoveOutcome{}), second.value_or(OrderMoveOutcome{})};
    }
    // Reads through the fixture's trusted client instead of a desk's, so the result does not
    // depend on what either device holds locally.
    QList<QVariantMap> cloudDocs(const QString &collection)
    {
        QList<QVariantMap> out;
        const QuerySnapshot snapshot = norvale::waitFor(trusted().get(CloudQuery::collection(P(collection))));
        for (const DocumentSnapshot &doc : snapshot.docs())
            out.append(*doc.data());
        return out;
    }
    qint64 cloudStock(const QString &id)
    {
        return stored(QString(u"shops/owner1/products/"_s + id))->value(u"stock"_s).toLongLong();
    }

    std::vector<std::unique_ptr<Desk>> m_desks;
};

// Supplies the backend parameter, so each TEST_P of this fixture runs once per backend.
NORVALE_CLOUD_BACKENDS(OnlineOrdersRepositoryTwoDevicesTest);

TEST_P(OnlineOrdersRepositoryTwoDevicesTest, OwnerAndManagerAcceptingAndDeliveringAtOnceBookEachThingOnce)
{
    Desk &owner = desk(kShop, u"owner-till"_s);
    Desk &manager = desk(kManager, u"manager-till"_s);
    // Taken after the desks are loaded and before the first press, so a later difference can come
    // from the press alone.
    const QString ownerBefore = owner.footprint();
    const QString managerBefore = manager.footprint();

    const auto [ownerAccept, managerAccept] = atOnce(owner, manager, OrderStatus::accepted);
    // On two bools this is an exclusive or: it fails when both accept and also when both are
    // refused.
    ASSERT_NE(ownerAccept.done, managerAccept.done)
        << "exactly one accepts: " << ownerAccept.reason.toStdString() << " / " << managerAccept.reason.toStdString();
    // Which desk wins is left to the race, so everything after this line is phrased in terms of
    // the winner.
    Desk &winner = ownerAccept.done ? owner : manager;
    Desk &loser = ownerAccept.done ? manager : owner;
    EXPECT_EQ((ownerAccept.done ? managerAccept : ownerAccept).reason, OnlineOrdersRepository::kMovedElsewhere);
    // Compared before waiting for the queues to drain. Afterwards a write wrongly queued by the
    // refused desk could already have been sent, and its queue count would look unchanged.
    EXPECT_EQ(loser.footprint(), ownerAccept.done ? managerBefore : ownerBefore)
        << "the refused device wrote nothing, here or in its queue";
    ASSERT_TRUE(synced(winner));
    ASSERT_TRUE(synced(loser));

    EXPECT_EQ(cloudStock(u"A"_s), 100 - 48);
    EXPECT_EQ(cloudStock(u"B"_s), 10 - 3);
    // Consumed rows name the order as their sale. The 48 pieces of A give two rows, 30 from LA1
    // and 18 from LA2, and B gives one; a second booking would raise the count to 6.
    int rows = 0;
    for (const QVariantMap &row : cloudDocs(u"shops/owner1/consumed_cost_layers"_s))
        rows += row.value(u"saleId"_s).toString() == kOrder ? 1 : 0;
    EXPECT_EQ(rows, 3) << "one set of consumed rows: A from two layers, B from one";
    int saleMovements = 0;
    for (const InventoryMovement &m : InventoryLocalRecords(*winner.local).getAllInventoryMovements(kShop))
        saleMovements += m.type == InventoryMovementType::sale && m.relatedSaleId == kOrder ? 1 : 0;
    EXPECT_EQ(saleMovements, 2) << "one per line";
    const QVariantMap accepted = *stored(QString(u"shops/owner1/online_orders/"_s + kOrder));
    EXPECT_EQ(accepted.value(u"status"_s).toString(), u"accepted"_s);
    // A: 30 x 500 + 18 x 600; B: 3 x 1,500.
    EXPECT_DOUBLE_EQ(accepted.value(u"costInPrimaryCurrency"_s).toDouble(), 15000 + 10800 + 4500);

    // One desk takes the order through the steps in between, each awaited before the next because
    // it starts from the status the last one left. The other desk reaches the delivery race
    // without having made these moves.
    for (OrderStatus step : {OrderStatus::preparing, OrderStatus::ready, OrderStatus::outForDelivery})
        ASSERT_TRUE(norvale::waitFor(winner.orders->updateOrderStatus(kShop, kOrder, step, std::nullopt, std::nullopt)).done);
    // Both desks open a drawer before the race, since either may win and needs a session to book
    // the cash into. Starting at 0 leaves the sale as the sole source of the totals checked below.
    const CashDrawerSession ownerSession = norvale::waitFor(owner.cash->openSession(kShop, kShop, 0));
    const CashDrawerSession managerSession = norvale::waitFor(manager.cash->openSession(kShop, kManager, 0));
    ASSERT_TRUE(synced(owner));
    ASSERT_TRUE(synced(manager));

    const auto [ownerDeliver, managerDeliver] =
        atOnce(owner, manager, OrderStatus::delivered, ownerSession.id, managerSession.id);
    ASSERT_NE(ownerDeliver.done, managerDeliver.done) << "exactly one delivers";
    Desk &deliverer = ownerDeliver.done ? owner : manager;
    Desk &refused = ownerDeliver.done ? manager : owner;
    EXPECT_EQ((ownerDeliver.done ? managerDeliver : ownerDeliver).reason, OnlineOrdersRepository::kMovedElsewhere);
    ASSERT_TRUE(synced(deliverer));
    ASSERT_TRUE(synced(refused));

    const QList<CashMovement> booked = deliverer.salePayments();
    ASSERT_EQ(booked.size(), 1);
    EXPECT_EQ(booked.first().reason, std::optional<QString>(u"Online order #7"_s));
    EXPECT_EQ(booked.first().amountIqd, 50000);
    // The payment has to sit in the session of the desk that delivered, not merely in some open
    // session of the shop.
    EXPECT_EQ(booked.first().sessionId, (ownerDeliver.done ? ownerSession : managerSession).id);
    EXPECT_TRUE(refused.salePayments().isEmpty());
    // The drawer's running total is checked apart from the movement, because a total raised twice
    // could still leave a single movement in the box.
    EXPECT_EQ(norvale::waitFor(deliverer.cash->getCurrentOpenSession(kShop))->totalSalesCashIqd, 50000);
    EXPECT_EQ(norvale::waitFor(refused.cash->getCurrentOpenSession(kShop))->totalSalesCashIqd, 0);
    const QVariantMap delivered = *stored(QString(u"shops/owner1/online_orders/"_s + kOrder));
    EXPECT_EQ(delivered.value(u"cashMovementRecorded"_s), QVariant(true));
    EXPECT_EQ(delivered.value(u"loyaltyPointsAwarded"_s), QVariant(true));
    // Log entries and balance are counted separately: an award repeated under the same log id
    // would leave one entry but bring the balance to 100.
    int awards = 0;
    for (const QVariantMap &entry : cloudDocs(u"shops/owner1/loyalty_transactions"_s))
        awards += entry.value(u"saleId"_s).toString() == kOrder ? 1 : 0;
    EXPECT_EQ(awards, 1) << "one log entry";
    EXPECT_EQ(stored(u"shops/owner1/loyalty_accounts/c1")->value(u"currentPoints"_s).toInt(), 50) << "one award";
}

// Of the three orders here, order-7 from SetUp and order-8 lack a client key while order-9 has
// one. The service runs straight on a cloud client, so no desk is built.
TEST_P(OnlineOrdersRepositoryTwoDevicesTest, TheBackfillLinksTheOrdersThatCarryNoClientKeyAndCountsThem)
{
    CloudDatabase &db = client(kShop, u"owner-till"_s);
    OnlineOrder other;
    other.id = u"order-8"_s;
    other.shopId = kShop;
    other.orderNumber = 8;
    other.customer.name = u"سارة"_s;
    other.customer.phone = u"07701234567"_s;
    other.createdBy = u"buyer1"_s;
    other.createdAt = other.updatedAt = m_clock.now().addSeconds(60);
    seed(u"shops/owner1/online_orders/order-8", other.toMap());
    OnlineOrder linked = other;
    linked.id = u"order-9"_s;
    linked.orderNumber = 9;
    QVariantMap linkedDoc = linked.toMap();
    // A key other than c1, so that a backfill overwriting existing links would be visible at the
    // end.
    linkedDoc.insert(u"clientId"_s, u"c-earlier"_s);
    seed(u"shops/owner1/online_orders/order-9", linkedDoc);
    // Confirms that an order without a client is stored without the field; otherwise the links
    // checked below would prove nothing.
    ASSERT_FALSE(stored(QString(u"shops/owner1/online_orders/"_s + kOrder))->contains(u"clientId"_s));

    // The cloud holds the client: the device's clients are never needed.
    CustomerLinkService service(
        CustomerLinkService::Services{&db, std::make_shared<BuyerProfileRepository>(db), nullptr, &m_clock});
    std::optional<int> count;
    auto run = service.backfillExistingOrders(kShop).then([&](int n) { count = n; });
    ASSERT_TRUE(until([&] { return count.has_value(); }));
    // Two and not three: the order that was already linked is neither changed nor counted.
    EXPECT_EQ(*count, 2);
    EXPECT_EQ(stored(QString(u"shops/owner1/online_orders/"_s + kOrder))->value(u"clientId"_s).toString(), u"c1"_s);
    EXPECT_EQ(stored(u"shops/owner1/online_orders/order-8")->value(u"clientId"_s).toString(), u"c1"_s);
    EXPECT_EQ(stored(u"shops/owner1/online_orders/order-9")->value(u"clientId"_s).toString(), u"c-earlier"_s);
}

} // namespace
