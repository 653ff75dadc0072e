// Parked carts: kept in the encrypted local store, restored once, mirrored to the cloud behind the
// cashier's back.

#include "cart_line_fields.h"
#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/data/repo_test_fixture.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/saved_carts.h"
#include "features/pos/application/selected_client.h"
#include "pos_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace norvale::test {
namespace {

// The same id is written out as a literal in the cloud paths (shops/u1) and in the box key
// saved_carts_u1 further down, so a change here has to be made there too.
const QString kShop = u"u1"_s;

// One run of the application on a store folder that outlives it.
struct TillRun {
    // The store is initialized and waited for before the notifier is built on its address. The
    // scope then gets this very notifier as an override, so whatever reads cartNotifierProvider
    // through the scope works on the same cart as the test.
    TillRun(const QString &folder, std::shared_ptr<SecureKeyStore> keys, CloudDatabase &cloud, FakeClock &clock)
        : local(LocalStorageService::Options{folder, std::move(keys), &clock})
    {
        norvale::waitFor(local.initialize());
        cart = std::make_shared<CartNotifier>(CartNotifier::Services{client, &local, &cloud, &scope, &clock});
        scope.overrideWithValue(cartNotifierProvider, cart);
    }

    // Members are destroyed in reverse order, so the store goes last, after the scope and the cart
    // pointer. The notifier keeps the store's address and must not outlive it.
    LocalStorageService local;
    ProviderContainer scope;
    std::shared_ptr<SelectedClient> client = std::make_shared<SelectedClient>();
    std::shared_ptr<CartNotifier> cart;
};

// What has to survive a restart lives in the fixture: the clock, the cloud, the folder and the
// keys. Destroying one TillRun and calling start() again therefore acts as closing and reopening
// the till on the same data.
class CartNotifierParkingTest : public ::testing::Test {
protected:
    CartNotifierParkingTest()
    {
        // The account id, the shop's document id and its ownerId are all u1, so the till writes to
        // the cloud as the owner of the shop it parks for.
        context.setAccount(EmbeddedBackendContext::SignedInAccount{kShop, u"owner@shop.iq"_s, false, {}});
        norvale::waitFor(cloud.trusted().set(CloudPath::parse(u"shops/u1"_s),
                                             QVariantMap{{u"name"_s, u"متجر"_s}, {u"ownerId"_s, kShop}}));
    }

    // Each run opens the same subfolder with the same key store; with other keys a second run
    // could not read what the first one sealed.
    std::unique_ptr<TillRun> start() { return std::make_unique<TillRun>(folder.filePath(u"hive"_s), keys, database, clock); }

    // Asks the server directly instead of going through the till's own database, and gives nullopt
    // when there is no such document. Uploads run in the background, so a test calls drainEvents()
    // before it expects a copy here.
    std::optional<QVariantMap> cloudCopy(const QString &id)
    {
        const DocumentSnapshot doc =
            norvale::waitFor(cloud.trusted().get(CloudPath::fromSegments({u"shops"_s, kShop, u"saved_carts"_s, id})));
        return doc.exists() ? std::optional<QVariantMap>(doc.data()) : std::nullopt;
    }

    // Members are built in the order they are declared: the cloud needs the clock, the context
    // needs the cloud's folder, and the database needs all three.
    FakeClock clock{kPosNow};
    SharedCloud cloud{clock};
    EmbeddedBackendContext context{cloud.dir.path()};
    EmbeddedCloudDatabase database{cloud.server, context, clock};
    TempDir folder;
    std::shared_ptr<SecureKeyStore> keys = std::make_shared<MemoryKeyStore>();
};

// Gives an empty string when the call throws nothing, so comparing with a real message also proves
// that it threw. An exception that is not an AppError passes through and fails the test.
QString messageOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const AppError &e) {
        return e.message();
    }
    return {};
}

TEST_F(CartNotifierParkingTest, ABundleCartWithACartDiscountComesBackWholeInAFreshProcessOnce)
{
    QList<CartItem> parkedLines;
    // These outlive the inner block, so the second run can be compared with what the first one
    // parked.
    CartState parked;
    QString id;
    {
        auto run = start();
        run->cart->addCompositeDirectly(bundle(u"b1"_s, 4000));
        // One product in two currencies makes two lines, three with the bundle. The dinar line
        // lands at index 1, which is the one raised near the end of the test.
        run->cart->addProduct(plainProduct(u"p1"_s, 2500, 3), u"IQD"_s, u"retail"_s);
        run->cart->addProduct(plainProduct(u"p1"_s, 2500, 3), u"USD"_s, u"retail"_s);
        run->cart->applyCartDiscount(
            Discount::fixedAmount(true, u"خصم الزبون"_s, std::nullopt, kShop, 1000, clock));
        parked = run->cart->state();
        id = run->cart->saveCart(kShop, u"أبو علي"_s);
        // The id is the parking time in milliseconds, taken from the fake clock and written as
        // text.
        EXPECT_EQ(id, QString::number(kPosNow.toMillis()));
        EXPECT_EQ(run->cart->state().items.size(), 3) << "parking leaves the cart to the screen";
        EXPECT_EQ(run->scope.read(savedCartsCountProvider, kShop)->value(), 1);
        // Lets the background upload finish while this run still exists; the cloud check after the
        // block depends on it.
        drainEvents();
    }
    const std::optional<QVariantMap> mirrored = cloudCopy(id);
    ASSERT_TRUE(mirrored);
    // The cloud copy holds savedAt as a Timestamp, while the local list holds it as ISO text
    // ending in Z, as checked below.
    EXPECT_EQ(mirrored->value(u"savedAt"_s).value<Timestamp>(), kPosNow);
    EXPECT_EQ(mirrored->value(u"customerName"_s).toString(), u"أبو علي"_s);

    auto run = start();
    const QList<QVariantMap> listed = run->cart->getSavedCarts(kShop);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(Timestamp::fromIso(listed[0].value(u"savedAt"_s).toString()), kPosNow);
    EXPECT_TRUE(listed[0].value(u"savedAt"_s).toString().endsWith(u'Z'));
    EXPECT_DOUBLE_EQ(listed[0].value(u"grandTotalIqd"_s).toDouble(), parked.grandTotalIqd());
    EXPECT_TRUE(listed[0].value(u"customerPhone"_s).isNull());

    // Moves the time on so that the retrievedAt checked at the end can't be mistaken for savedAt.
    clock.advance(std::chrono::minutes(5));
    run->cart->loadCart(kShop, id);
    const CartState &restored = run->cart->state();
    ASSERT_EQ(restored.items.size(), parked.items.size());
    for (qsizetype i = 0; i < parked.items.size(); ++i) {
        SCOPED_TRACE(i);
        CartItem expected = parked.items[i];
        expected.stockSnapshot.reset();  // never stored
        expectSameLine(restored.items[i], expected);
    }
    // The comparison above would also pass if both sides had lost their components, so their
    // presence and number are checked separately.
    ASSERT_TRUE(restored.items[0].compositeComponents);
    EXPECT_EQ(restored.items[0].compositeComponents->size(), 2);
    EXPECT_EQ(restored.cartDiscount, parked.cartDiscount);
    EXPECT_DOUBLE_EQ(restored.grandTotalIqd(), parked.grandTotalIqd());
    EXPECT_DOUBLE_EQ(restored.grandTotalUsd(), parked.grandTotalUsd());
    EXPECT_DOUBLE_EQ(restored.totalItems(), parked.totalItems());

    // A restored line has no stock snapshot: raising it past the stock it had is not refused.
    for (int i = 0; i < 4; ++i)
        run->cart->incrementQuantity(u"p1"_s, u"retail"_s, u"IQD"_s);
    // One restored unit and four increments make 5, although the product was added with a stock of
    // 3.
    EXPECT_DOUBLE_EQ(run->cart->state().items[1].quantity, 5);
    EXPECT_FALSE(run->cart->state().errorMessage);

    // Taken out of the parked list: it can't be restored and sold a second time.
    EXPECT_TRUE(run->cart->getSavedCarts(kShop).isEmpty());
    EXPECT_EQ(run->scope.read(savedCartsCountProvider, kShop)->value(), 0);
    EXPECT_EQ(messageOf([&] { run->cart->loadCart(kShop, id); }), u"السلة المحفوظة ما موجودة"_s);
    drainEvents();
    // Restoring drops the entry from the local list but keeps the cloud document, which is stamped
    // with the time of retrieval.
    ASSERT_TRUE(cloudCopy(id));
    EXPECT_EQ(cloudCopy(id)->value(u"retrievedAt"_s).value<Timestamp>(), clock.now());
}

TEST_F(CartNotifierParkingTest, AParkedCartLeavesItsLoyaltyRedemptionBehind)
{
    auto run = start();
    Client buyer(kShop, u"زبون"_s, clock);
    buyer.id = u"c1"_s;
    run->client->set(buyer);
    run->cart->addProduct(plainProduct(u"p1"_s, 20000, 3), u"IQD"_s, u"retail"_s);
    run->cart->applyLoyaltyRedemption(LoyaltyRedemption{u"acc1"_s, u"c1"_s, 100, 10000}, kShop);
    // 20000 less the 10000 of the redemption. The parked total of 20000 below therefore shows that
    // the redemption was left out and not merely hidden.
    ASSERT_EQ(run->cart->state().grandTotalIqd(), 10000);
    const QString id = run->cart->saveCart(kShop);
    const QList<QVariantMap> listed = run->cart->getSavedCarts(kShop);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed[0].value(u"cartDiscount"_s).isNull());
    EXPECT_DOUBLE_EQ(listed[0].value(u"grandTotalIqd"_s).toDouble(), 20000);

    // Restored, the cart owes the full price: its discount would have no points behind it.
    run->cart->clearCart();
    run->cart->loadCart(kShop, id);
    EXPECT_FALSE(run->cart->state().cartDiscount);
    EXPECT_FALSE(run->cart->state().loyaltyRedemption);
    EXPECT_DOUBLE_EQ(run->cart->state().grandTotalIqd(), 20000);
    drainEvents();
}

TEST_F(CartNotifierParkingTest, TheParkedListIsSealedOnDisk)
{
    const QString name = u"زبون سري جدا"_s;
    {
        auto run = start();
        run->cart->addProduct(plainProduct(u"p1"_s, 2500, 0), u"IQD"_s, u"retail"_s);
        run->cart->saveCart(kShop, name);
        // Looks up the box that saveCart has already opened, so the check is made on the one
        // really written to.
        std::shared_ptr<Box> box = run->local.store()->openedBox(u"saved_carts"_s);
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isEncrypted());
    }
    const QByteArray needle = name.toUtf8();
    // The run is gone by now, so the raw bytes of each file it left behind are searched for the
    // customer's name.
    QDirIterator files(folder.path(), QDir::Files, QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(needle)) << file.fileName().toStdString();
        ++read;
    }
    // With no files at all the loop would check nothing and the test would still pass.
    EXPECT_GT(read, 0);
}

TEST_F(CartNotifierParkingTest, AnEmptyCartIsRefusedAndWritesNothing)
{
    auto run = start();
    EXPECT_EQ(messageOf([&] { run->cart->saveCart(kShop); }), u"السلة فارغة - لا يمكن الحفظ"_s);
    drainEvents();
    EXPECT_TRUE(run->cart->getSavedCarts(kShop).isEmpty());
    // An empty list written under the key would look the same through getSavedCarts, so the key
    // itself must be absent.
    EXPECT_FALSE(run->local.box(u"saved_carts"_s)->containsKey(u"saved_carts_u1"_s));
    const QuerySnapshot docs = norvale::waitFor(cloud.trusted().get(CloudQuery::collection(u"shops/u1/saved_carts")));
    EXPECT_TRUE(docs.isEmpty());
}

TEST_F(CartNotifierParkingTest, OfflineEveryOperationFinishesItsLocalPartAndOnlyLogsTheCloud)
{
    int unhandled = 0;
    // Counts background failures that nobody handled. The handler refers to a local variable, so
    // it has to be taken off again before the test returns.
    setUnhandledTaskErrorHandler([&unhandled](const QString &, std::exception_ptr) { ++unhandled; });
    context.setOffline(true);
    auto run = start();
    run->cart->addProduct(plainProduct(u"p1"_s, 2500, 0), u"IQD"_s, u"retail"_s);

    // Each call has written the local list by the time it returns; nothing waits for the cloud.
    const QString first = run->cart->saveCart(kShop, u"أحمد"_s);
    // The fake clock hasn't moved since the first park, so the time alone would give the same id
    // again.
    const QString second = run->cart->saveCart(kShop);
    EXPECT_NE(first, second) << "two parks in one millisecond get two ids";
    ASSERT_EQ(run->cart->getSavedCarts(kShop).size(), 2);
    EXPECT_EQ(run->cart->getSavedCarts(kShop)[0].value(u"id"_s), first) << "in parking order";
    EXPECT_TRUE(run->cart->getSavedCarts(kShop)[1].value(u"customerName"_s).isNull());
    EXPECT_EQ(run->scope.read(savedCartsCountProvider, kShop)->value(), 2);

    run->cart->clearCart();
    run->cart->loadCart(kShop, first);
    EXPECT_EQ(run->cart->state().items.size(), 1);
    run->cart->deleteSavedCart(kShop, second);
    // One entry left the list by being restored, the other by being deleted.
    EXPECT_TRUE(run->cart->getSavedCarts(kShop).isEmpty());

    // The pending cloud calls get to run and fail here, while the till is still offline and the
    // counting handler is still in place.
    drainEvents();
    EXPECT_EQ(unhandled, 0) << "an unreachable cloud is no failure of the till";
    setUnhandledTaskErrorHandler(nullptr);
    context.setOffline(false);
    EXPECT_FALSE(cloudCopy(first));
    EXPECT_FALSE(cloudCopy(second));
}

TEST_F(CartNotifierParkingTest, DeletingRemovesTheLocalAndTheCloudCopy)
{
    auto run = start();
    run->cart->addProduct(plainProduct(u"p1"_s, 2500, 0), u"IQD"_s, u"retail"_s);
    const QString id = run->cart->saveCart(kShop);
    drainEvents();
    // Without this, the missing copy at the end could also mean that it was never uploaded.
    ASSERT_TRUE(cloudCopy(id));
    // An unknown id is refused with the same message as a cart that was already restored.
    EXPECT_EQ(messageOf([&] { run->cart->loadCart(kShop, u"123"_s); }), u"السلة المحفوظة ما موجودة"_s);
    run->cart->deleteSavedCart(kShop, id);
    drainEvents();
    EXPECT_TRUE(run->cart->getSavedCarts(kShop).isEmpty());
    EXPECT_FALSE(cloudCopy(id));
}

TEST_F(CartNotifierParkingTest, SerialsThatComeBackWithoutAnIdAreAskedForAgain)
{
    auto run = start();
    Product phone = plainProduct(u"phone"_s, 500000, 0);
    phone.trackSerial = true;
    run->cart->addProduct(phone, u"IQD"_s, u"retail"_s);
    SerialNumber serial;
    serial.id = u"serial-1"_s;
    serial.shopId = kShop;
    serial.productId = u"phone"_s;
    serial.serialNumber = u"IMEI-1"_s;
    run->cart->updateItemSerials(u"phone"_s, {serial});
    // Shows that the serials were on the line before parking, so their absence afterwards comes
    // from the round trip.
    ASSERT_TRUE(run->cart->state().items[0].serialNumbers);
    const QString id = run->cart->saveCart(kShop);
    run->cart->clearCart();

    run->cart->loadCart(kShop, id);
    const CartItem &line = run->cart->state().items.at(0);
    EXPECT_FALSE(line.serialNumbers) << "a serial no sale could mark sold is not counted as entered";
    // The flag survives although the serials don't, so the line still counts as needing them.
    EXPECT_TRUE(line.requiresSerialTracking);
}

TEST_F(CartNotifierParkingTest, AParkedCartWhoseLineCantBeReadStaysParked)
{
    auto run = start();
    // Put straight into the box under the shop's key: an entry whose only item has a number for a
    // name and no product id.
    const QVariantList list{QVariantMap{{u"id"_s, u"42"_s}, {u"items"_s, QVariantList{QVariantMap{{u"name"_s, 7}}}}}};
    run->local.box(u"saved_carts"_s)->put(u"saved_carts_u1"_s, list);
    run->cart->addProduct(plainProduct(u"p1"_s, 2500, 0), u"IQD"_s, u"retail"_s);
    // The entry has to be read in full before the cart or the list changes. Otherwise a failure
    // halfway would lose the current cart, the parked one, or both.
    EXPECT_THROW(run->cart->loadCart(kShop, u"42"_s), std::exception);
    EXPECT_EQ(run->cart->state().items.size(), 1) << "the cart is untouched";
    EXPECT_EQ(run->cart->getSavedCarts(kShop).size(), 1);
}

TEST_F(CartNotifierParkingTest, ParkingEmptiesTheCartLetsTheClientGoAndParksTheClientsId)
{
    auto run = start();
    Client client(kShop, u"أبو علي"_s, clock);
    client.id = u"c7"_s;
    client.clientType = ClientType::vip;
    run->client->set(client);
    run->cart->addProduct(plainProduct(u"p1"_s, 2500, 3), u"IQD"_s, u"retail"_s);
    // Unlike saveCart, parkCart also empties the cart and releases the client. The name given here
    // is stored as customerName in place of the client's own, while customerId still comes from
    // the client.
    const QString withClient = run->cart->parkCart(kShop, u"طاولة 3"_s);
    EXPECT_TRUE(run->cart->state().items.isEmpty());
    EXPECT_FALSE(run->client->value()) << "the next customer must not buy on the parked one's account";

    clock.advance(std::chrono::seconds(1));
    run->cart->addProduct(plainProduct(u"p2"_s, 1000, 3), u"IQD"_s, u"retail"_s);
    const QString walkIn = run->cart->parkCart(kShop);

    const QList<QVariantMap> listed = run->cart->getSavedCarts(kShop);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].value(u"id"_s).toString(), withClient);
    EXPECT_EQ(listed[0].value(u"customerId"_s).toString(), u"c7"_s);
    EXPECT_EQ(listed[0].value(u"customerName"_s).toString(), u"طاولة 3"_s);
    EXPECT_EQ(listed[1].value(u"id"_s).toString(), walkIn);
    // No client was selected and no name was given for the second park, so both fields are null.
    EXPECT_TRUE(listed[1].value(u"customerId"_s).isNull());
    EXPECT_TRUE(listed[1].value(u"customerName"_s).isNull());
    drainEvents();
    ASSERT_TRUE(cloudCopy(withClient));
    EXPECT_EQ(cloudCopy(withClient)->value(u"customerId"_s).toString(), u"c7"_s);
}

TEST_F(CartNotifierParkingTest, ARefusedParkKeepsTheClientAndTheCart)
{
    auto run = start();
    Client client(kShop, u"أبو علي"_s, clock);
    client.id = u"c7"_s;
    run->client->set(client);
    EXPECT_EQ(messageOf([&] { run->cart->parkCart(kShop); }), u"السلة فارغة - لا يمكن الحفظ"_s);
    // The client may be released only after the save has succeeded; the same goes for emptying the
    // cart in the second half.
    EXPECT_TRUE(run->client->value());

    // A shop id that names no single cloud path is refused before anything is written.
    run->cart->addProduct(plainProduct(u"p1"_s, 2500, 3), u"IQD"_s, u"retail"_s);
    EXPECT_THROW(run->cart->parkCart(u"u1/other"_s), std::exception);
    EXPECT_EQ(run->cart->state().items.size(), 1);
    EXPECT_TRUE(run->client->value());
}

TEST_F(CartNotifierParkingTest, AListThatCantBeReadIsMarkedFailedNotEmpty)
{
    auto run = start();
    std::shared_ptr<SavedCarts> carts = run->scope.read(savedCartsProvider, kShop);
    EXPECT_FALSE(carts->hasError());
    // Text where a list is expected stands in for damaged data. The provider shows the change only
    // after refresh().
    run->local.box(u"saved_carts"_s)->put(u"saved_carts_u1"_s, u"not a list"_s);
    carts->refresh();
    EXPECT_TRUE(carts->hasError());
    EXPECT_TRUE(carts->carts().isEmpty());
    // readSavedCarts throws on a damaged list while getSavedCarts gives an empty one, so an empty
    // result from the latter doesn't prove that nothing is parked.
    EXPECT_THROW(run->cart->readSavedCarts(kShop), std::exception);
    EXPECT_TRUE(run->cart->getSavedCarts(kShop).isEmpty());

    // A missing key is an ordinary empty list, and the next refresh() clears the error.
    run->local.box(u"saved_carts"_s)->remove(u"saved_carts_u1"_s);
    carts->refresh();
    EXPECT_FALSE(carts->hasError());
}

} // namespace
} // namespace norvale::test
