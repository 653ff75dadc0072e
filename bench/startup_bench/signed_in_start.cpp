/*
 * Prepares a shop owner's machine in one folder and starts it again for timing. seed writes the
 * account and shop to an embedded cloud, the shop with bulk products and sales to the local store,
 * and the has-shop flag to the preferences; openStoreOnly and run then reopen that folder, so
 * seeding has to come first. run signs in while the cloud still answers, goes offline, wires the
 * services behind the sign-in gate and enters the event loop. An application-wide event filter
 * ends that loop at the main screen's first paint, and a timer ends it with a failure code
 * otherwise.
 */
#include "signed_in_start.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/preferences_store.h"
#include "core/network/connectivity_monitor.h"
#include "core/presentation/main_screen.h"
#include "core/presentation/navigation_notifier.h"
#include "core/services/local_storage_service.h"
#include "core/shell/shop_security_service.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"
#include "core/sync/sync_components.h"
#include "features/authentication/presentation/auth_gate.h"
#include "features/employees/data/employee_repository.h"
#include "features/shop_setup/application/has_shop.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/data/shop_repository.h"
#include "features/shop_setup/domain/shop.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace signed_in_start {

namespace {

// seed creates the account with this pair and run signs in with it, so after a change the folder
// must be seeded again.
const QString kEmail = u"owner@shop.iq"_s;
const QString kPassword = u"owner-secret-1"_s;

QString path(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

// The key file sits in the same folder as the store, so a later process reopens the data with the
// key the seeding process used. The wait means callers can reach the boxes at once.
std::unique_ptr<LocalStorageService> openStore(const QString &folder)
{
    auto store = std::make_unique<LocalStorageService>(LocalStorageService::Options{
        path(folder, u"hive"_s), std::make_shared<FileKeyStore>(path(folder, u"keys.json"_s)), &Clock::system()});
    norvale::waitFor(store->initialize());
    return store;
}

QVariantMap product(const QString &shopId, int i)
{
    // Barcodes count up from a 13-digit base, so each product has its own, while stock cycles
    // through 0 to 96: product 97 is back at 0.
    return {{u"name"_s, u"منتج رقم %1"_s.arg(i)},
            {u"barcode"_s, QString::number(2'000'000'000'000LL + i)},
            {u"stock"_s, i % 97},
            {u"pricesIqd"_s, QVariantMap{{u"retail"_s, 2500.0}}},
            {u"costPriceInPrimaryCurrency"_s, 1800.0},
            {u"shopId"_s, shopId},
            {u"isDeleted"_s, false}};
}

QVariantMap sale(const QString &shopId, int i)
{
    // Sales lie 1,000 microseconds apart, so sale 2,000 is dated two seconds after sale 0. The
    // modulo keeps product numbers below kProducts should kSales ever outgrow it.
    return {{u"shopId"_s, shopId},
            {u"employeeId"_s, shopId},
            {u"items"_s, QVariantList{QVariantMap{{u"productId"_s, u"p%1"_s.arg(i % kProducts)}, {u"quantity"_s, 1},
                                                  {u"unitPrice"_s, 2500.0}, {u"totalPrice"_s, 2500.0}}}},
            {u"finalTotalAmount"_s, 2500.0},
            {u"createdAt"_s, QVariant::fromValue(Timestamp::fromMicros(1'760'000'000'000'000LL + i * 1000LL))}};
}

// Reports once a widget inside the main screen has been painted.
class MainScreenPaintProbe final : public QObject {
public:
    explicit MainScreenPaintProbe(const QElapsedTimer &sinceStart) : m_sinceStart(sinceStart) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Each branch returns false, so the probe only watches and events still reach their
        // widgets.
        if (m_seen || event->type() != QEvent::Paint)
            return false;
        // The painted object may be a child deep inside the screen, so the search climbs its
        // parents; a paint on another page of the gate finds no MainScreen and is ignored.
        for (QObject *o = watched; o; o = o->parent()) {
            if (qobject_cast<MainScreen *>(o)) {
                m_seen = true;
                // A filter runs before the widget handles its event. The zero timer fires once
                // control is back in the event loop, so the printed time includes this paint;
                // m_seen is already set, so later paints queue no second report.
                QTimer::singleShot(0, this, [this] {
                    std::printf("main-screen-ms=%lld\n", static_cast<long long>(m_sinceStart.elapsed()));
                    // Output to a pipe is block-buffered, so the line is pushed out before
                    // shutdown begins.
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
                break;
            }
        }
        return false;
    }

private:
    // A reference, not a copy: the caller's timer must outlive the probe.
    const QElapsedTimer &m_sinceStart;
    bool m_seen = false;
};

} // namespace

void seed(const QString &folder)
{
    EmbeddedCloud cloud(EmbeddedCloud::Options{path(folder, u"cloud"_s)});
    auto client = cloud.createClient();
    // The account comes first because its uid serves as shop id, owner id and the prefix of the
    // local keys.
    const QString uid = norvale::waitFor(client->auth().createUserWithEmailAndPassword(kEmail, kPassword)).user.uid;
    Shop shop;
    shop.id = uid;
    shop.ownerId = uid;
    shop.name = u"متجر الأمل"_s;
    norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, uid}), shop.toMap()));
    auto local = openStore(folder);
    // The same map as in the cloud, so the offline start finds the shop locally.
    local->saveShop(uid, shop.toMap());
    QMap<QString, QVariant> products;
    for (int i = 0; i < kProducts; ++i)
        products.insert(uid + u"_p"_s + QString::number(i), product(uid, i));
    local->store()->openedBox(u"products"_s)->putAll(products);
    // Lets go of the 300,000 product maps before the 200,000 sales are built, so this function
    // does not hold both sets at once.
    products.clear();
    QMap<QString, QVariant> sales;
    for (int i = 0; i < kSales; ++i)
        sales.insert(uid + u"_s"_s + QString::number(i), sale(uid, i));
    local->store()->openedBox(u"sales"_s)->putAll(sales);
    // An earlier run found the shop: the offline has-shop answer.
    PreferencesStore(path(folder, u"preferences.ini"_s)).setBool(HasShop::kFlagPrefix + uid, true);
}

int openStoreOnly(const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    auto store = openStore(folder);
    // Printed before the store is destroyed, so closing it is not counted.
    std::printf("store-open-ms=%lld\n", static_cast<long long>(timer.elapsed()));
    return 0;
}

// argc is a reference because QApplication keeps referring to it for its whole life. Returns 0
// after the paint was reported and 1 on the timeout.
int run(int &argc, char **argv, const QString &folder, const QElapsedTimer &sinceStart)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    EmbeddedCloud cloud(EmbeddedCloud::Options{path(folder, u"cloud"_s)});
    auto client = cloud.createClient();
    // The embedded sign-in keeps no session between processes: the owner signs in first, then the
    // network goes, as on a shop PC whose connection dropped.
    norvale::waitFor(client->auth().signInWithEmailAndPassword(kEmail, kPassword));
    client->setOffline(true);
    // The monitor is set offline separately from the client: the repositories and HasShop are
    // handed this object, so the two must agree.
    FakeConnectivityMonitor connectivity{ConnectionKinds{ConnectionKind::None}};
    auto local = openStore(folder);
    // From here on objects take references or pointers to earlier ones. Locals are destroyed in
    // reverse, so keep the declaration order: the gate goes before the services it points to.
    SyncComponents sync(*local, client->database(), client->auth(), connectivity, Clock::system());
    const RepositoryEnvironment environment{&Clock::system(), &connectivity};
    auto shops = std::make_shared<ShopRepository>(client->database(), *local, sync.service(), &client->auth(), environment);
    auto employees =
        std::make_shared<EmployeeRepository>(client->database(), *local, sync.service(), &client->auth(), environment);
    PreferencesStore preferences(path(folder, u"preferences.ini"_s));
    ShopController shop(ShopController::Services{shops, employees, &client->auth(), &Clock::system(), &preferences});
    HasShop hasShop(HasShop::Services{shops, employees, &client->auth(), &connectivity, {}, &preferences, &Clock::system()});
    NavigationNotifier navigation;

    MainScreenPaintProbe probe(sinceStart);
    // Installed before the gate is shown, so the first paint cannot slip past.
    app.installEventFilter(&probe);
    AuthGatePages pages;
    pages.mainScreen = [&navigation, &shop](QWidget *parent) -> QWidget * {
        MainScreenDeps deps;
        deps.navigation = &navigation;
        deps.shop = &shop;
        return new MainScreen(std::move(deps), parent);
    };
    ShopSecurityService security(*local, client->database());
    OwnershipCheck check = [&security](QString uid) { return security.validateShopOwnership(std::move(uid)); };
    AuthGate gate(AuthGate::Services{&client->auth(), &hasShop, std::move(check), {}, {}}, std::move(pages));
    gate.resize(1024, 680);
    gate.show();
    // Without this, a gate that stays on another page would keep the loop running for ever.
    QTimer::singleShot(60'000, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}

} // namespace signed_in_start
