/*
 * Reads a shop's online orders from the device's box and from the cloud, and joins the two into
 * lists the owner can use. Cloud documents pass through fromCloud, which repairs a missing shop or
 * an unreadable date, and then through storeLocally into the box. The live list from
 * watchShopOrders and the one-off answer of getOrdersByDateRange both follow that path, so what
 * they fetch is there for later offline reads. Construction also hooks the queue's flush and the
 * unfinished bookings to the connectivity and sign-in signals.
 */
#include "features/online_store/data/online_orders_repository.h"

#include "core/base/timeout.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/network/connectivity_monitor.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"

#include <QHash>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcOnlineOrders, "norvale.online_store.orders")

namespace norvale {

namespace {

// The box keys orders as "order_<shopId>_<orderId>".
QString keyPrefix(const QString &shopId)
{
    // The closing underscore matters: with it "order_s1_" does not match a key of shop s10, such
    // as "order_s10_a".
    return u"order_"_s + shopId + u'_';
}

} // namespace

OnlineOrdersRepository::OnlineOrdersRepository(CloudDatabase &database, LocalStorageService &localStorage,
                                               SyncService &sync, CloudAuth *auth, RepositoryEnvironment environment,
                                               OnlineOrderBookings bookings)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment), m_bookings(std::move(bookings)),
      m_connectivity(environment.connectivity ? *environment.connectivity : NonBlockingConnectivity::sharedMonitor()),
      m_signals(std::make_unique<QObject>())
{
    // An order placed offline goes out as soon as the line is back, or its buyer signs in again.
    QObject::connect(&m_connectivity, &ConnectivityMonitor::changed, m_signals.get(), [this](const ConnectionKinds &kinds) {
        // Losing the line also arrives here as a change, and starts nothing.
        if (ConnectivityMonitor::isOnline(kinds)) {
            startFlush("the connection came back");
            startFinishingBookings("the connection came back");
        }
    });
    // The auth pointer may be null, as it is by default; then no sign-in change starts a flush.
    if (CloudAuth *signIn = _auth())
        QObject::connect(signIn, &CloudAuth::authStateChanged, m_signals.get(),
                         [this] { startFlush("the signed-in account changed"); });
    // The flush starts inside the constructor. The bookings below wait for the event loop's next
    // turn, so setAwardPoints and setExchangeRateSource can be called right after construction and
    // still count.
    startFlush("the repository started");
    // Once the application has handed over what the bookings need (the award, the rate).
    QTimer::singleShot(0, m_signals.get(), [this] { startFinishingBookings("the repository started"); });
}

// The flag is shared, so a waiting pass that holds its own pointer to it can still read it after
// the repository's memory is gone.
OnlineOrdersRepository::~OnlineOrdersRepository()
{
    *m_alive = false;
}

CloudQuery OnlineOrdersRepository::shopOrdersQuery(const QString &shopId, std::optional<OrderStatus> status) const
{
    CloudQuery query = CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, kCollection}));
    // The filter is part of the query, so the limit counts matching orders only: with 500 orders
    // of which 20 are pending, asking for pending gives all 20, not just those among the newest
    // 100.
    if (status)
        query = query.where(u"status", FilterOp::Equal, orderStatusValue(*status));
    return query.orderBy(u"createdAt", Direction::Descending).limit(kCloudLimit);
}

QList<OnlineOrder> OnlineOrdersRepository::readLocalOrders(const QString &shopId) const
{
    // This call stands outside the try, so a box that fails to read throws to the caller, while
    // one damaged entry below costs only that entry.
    const QList<QVariantMap> entries = localStorage().getAllOnlineOrders(shopId);
    QList<OnlineOrder> orders;
    orders.reserve(entries.size());
    for (const QVariantMap &stored : entries) {
        // The id comes from the entry that storeLocally added to the map; without it the order
        // would load with no id to merge by.
        const QString id = stored.value(u"id"_s).toString();
        try {
            OnlineOrder order = OnlineOrder::fromMap(stored, id, clock());
            if (order.shopId.isEmpty())
                order.shopId = shopId;
            orders.append(std::move(order));
        } catch (const std::exception &e) {
            // Lists are read again after every change of the box: one line per damaged order.
            if (!m_reportedUnreadableStored.contains(id)) {
                // The set is mutable because this const method fills it. It is keyed by the
                // order's id alone and lasts as long as the repository.
                m_reportedUnreadableStored.insert(id);
                qCWarning(lcOnlineOrders) << "stored order" << id << "of" << shopId << "left out, unreadable:" << e.what();
            }
        }
    }
    // The store lists them newest first already; only an order whose date the store could not
    // read (and the record gave one) moves.
    const auto newerFirst = [](const OnlineOrder &a, const OnlineOrder &b) { return b.createdAt < a.createdAt; };
    // The check is one linear walk, so the usual sorted list is not sorted again. The stable sort
    // keeps orders of equal time in the store's sequence.
    if (!std::is_sorted(orders.cbegin(), orders.cend(), newerFirst))
        std::stable_sort(orders.begin(), orders.end(), newerFirst);
    return orders;
}

QList<OnlineOrder> OnlineOrdersRepository::localOrders(const QString &shopId, std::optional<OrderStatus> status) const
{
    QList<OnlineOrder> orders;
    // An empty list from here can mean no orders or a failed read. A caller that must tell them
    // apart needs readLocalOrders, as getOrdersByDateRange uses.
    try {
        orders = readLocalOrders(shopId);
    } catch (const std::exception &e) {
        qCWarning(lcOnlineOrders) << "orders of" << shopId << "not read from the device:" << e.what();
        return {};
    }
    if (status)
        orders.removeIf([&](const OnlineOrder &order) { return order.status != *status; });
    return orders;
}

OnlineOrder OnlineOrdersRepository::fromCloud(const DocumentSnapshot &document, const QString &shopId) const
{
    OnlineOrder order = OnlineOrder::fromFirestore(document, clock());
    // This comes before the lookup below, which finds the device's copy by shop and id.
    if (order.shopId.isEmpty())
        order.shopId = shopId;
    const QVariantMap &data = *document.data();
    // The raw fields are parsed again because the finished order holds some time in both dates
    // either way, and does not show whether the document's own was readable.
    const bool createdUnread = !OnlineOrder::_parseTimestamp(data.value(u"createdAt"_s));
    const bool updatedUnread = !OnlineOrder::_parseTimestamp(data.value(u"updatedAt"_s));
    if (!createdUnread && !updatedUnread)
        return order;
    try {
        if (const std::optional<QVariantMap> stored = localStorage().getOnlineOrder(order.shopId, order.id)) {
            const OnlineOrder kept = OnlineOrder::fromMap(*stored, order.id, clock());
            // Each date is replaced on its own: with only createdAt unreadable, the order takes
            // the device's creation time and keeps the cloud's updatedAt.
            if (createdUnread)
                order.createdAt = kept.createdAt;
            if (updatedUnread)
                order.updatedAt = kept.updatedAt;
        }
    } catch (const std::exception &e) {
        // A device copy that fails to load does not cost the cloud order; it goes on with the
        // dates fromFirestore gave it.
        qCWarning(lcOnlineOrders) << "the device's copy of order" << order.id << "not read for its dates:" << e.what();
    }
    return order;
}

QCoro::Task<QList<OnlineOrder>> OnlineOrdersRepository::getOrdersByDateRange(QString shopId, Timestamp start,
                                                                            Timestamp end, ReadReport *report) const
{
    co_return co_await getOrdersByDateRange(std::move(shopId), start, end, OrderDateField::created, report);
}

QCoro::Task<QList<OnlineOrder>> OnlineOrdersRepository::getOrdersByDateRange(QString shopId, Timestamp start,
                                                                            Timestamp end, OrderDateField by,
                                                                            ReadReport *report) const
{
    // The range filter and the sort both use this one time, so an order is placed by the same date
    // that let it in.
    const auto timeOf = [by](const OnlineOrder &order) {
        return by == OrderDateField::delivered ? order.effectiveDate() : order.createdAt;
    };
    // The device's part first: its failure is the caller's, never an empty range.
    const QList<OnlineOrder> local = readLocalOrders(shopId);

    QList<OnlineOrder> cloud;
    // Starts false, so being offline needs no branch of its own: the report is marked undecided
    // unless the cloud's read completes.
    bool cloudRead = false;
    try {
        if (co_await isOnlineQuick()) {
            const QString field = by == OrderDateField::delivered ? u"deliveredAt"_s : u"createdAt"_s;
            const CloudQuery query = CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, kCollection}))
                                         .where(field, FilterOp::GreaterOrEqual, QVariant::fromValue(start))
                                         .where(field, FilterOp::LessOrEqual, QVariant::fromValue(end));
            const QuerySnapshot snapshot =
                co_await withDeadline<QuerySnapshot>(clock(), kCloudReadLimit, database().get(query), u"online orders"_s);
            // Set before the loop so that an unreadable document can take it back. The readable
            // ones are still merged, and a snapshot with no documents counts as read.
            cloudRead = true;
            for (const DocumentSnapshot &document : snapshot.docs()) {
                try {
                    cloud.append(fromCloud(document, shopId));
                } catch (const std::exception &e) {
                    cloudRead = false;
                    qCWarning(lcOnlineOrders) << "cloud order" << document.id() << "unreadable, left out:" << e.what();
                }
            }
        }
    } catch (const std::exception &e) {
        cloudRead = false;
        qCWarning(lcOnlineOrders) << "the cloud's orders of" << shopId << "did not come; answering the device's:"
                                  << e.what();
    }
    if (!cloudRead)
        markUndecided(report);

    // Maps an order's id to its position in the list. Positions hold because the merge only
    // appends or replaces in place; removal and sorting come after the last lookup.
    QHash<QString, qsizetype> at;
    QList<OnlineOrder> orders;
    for (const OnlineOrder &order : local) {
        at.insert(order.id, orders.size());
        orders.append(order);
    }
    for (const OnlineOrder &order : cloud) {
        // A failed save is only logged: the order still belongs in this answer, even if the device
        // won't have it next time.
        try {
            storeLocally(order);
        } catch (const std::exception &e) {
            qCWarning(lcOnlineOrders) << "cloud order" << order.id << "not stored on the device:" << e.what();
        }
        // If the device has order A as pending and the cloud has it as delivered, the list ends
        // with one A, delivered, in the same position.
        if (const auto found = at.constFind(order.id); found != at.constEnd()) {
            orders[*found] = order;
        } else {
            at.insert(order.id, orders.size());
            orders.append(order);
        }
    }
    // The device's part was read without a range, so it is cut here, after the merge, on the copy
    // that won. For 1 to 31 March, an order created on 27 February and delivered on 2 March stays
    // when asked by delivery and goes when asked by creation.
    orders.removeIf([&](const OnlineOrder &order) {
        const Timestamp t = timeOf(order);
        return t < start || t > end;
    });
    std::stable_sort(orders.begin(), orders.end(),
                     [&](const OnlineOrder &a, const OnlineOrder &b) { return timeOf(b) < timeOf(a); });
    co_return orders;
}

void OnlineOrdersRepository::storeLocally(const OnlineOrder &order) const
{
    QVariantMap stored = order.toLocalStorageMap();
    // The box keys the order by its shop and id; the id is never part of the stored form.
    stored.insert(u"id"_s, order.id);
    localStorage().saveOnlineOrder(stored);
}

std::shared_ptr<ListDeltaStream<OnlineOrder>> OnlineOrdersRepository::watchShopOrders(
    const QString &shopId, std::optional<OrderStatus> status) const
{
    DeltaStreamArgs<OnlineOrder> args;
    args.label = u"OnlineOrders_"_s + shopId;
    args.boxName = kBox;
    args.query = shopOrdersQuery(shopId, status);
    args.bootstrapLimit = kCloudLimit;
    args.fillWholeQuery = false;
    // The box holds orders of every status: a filtered list that is empty asks the cloud.
    args.fillWhenListEmpty = status.has_value();
    args.shopId = shopId;
    // The saveLocal callback below ignores its second list, so the merge has no use for the
    // device's orders.
    args.mergeReadsLocal = false;
    args.timestampField = u"updatedAt"_s;
    args.timestampOf = [](const OnlineOrder &o) { return std::optional<Timestamp>(o.updatedAt); };
    // Order ids are the buyers' UUIDs: the ghost filter would hide every order.
    args.ghostFilter = false;
    args.idOf = [](const OnlineOrder &o) { return o.id; };
    // Turns a box key back into an order id: for shop s1, "order_s1_abc" gives "abc", and another
    // shop's key gives none. It must stay in step with the key the store builds.
    args.idOfKey = [prefix = keyPrefix(shopId)](const QString &key) -> std::optional<QString> {
        if (!key.startsWith(prefix))
            return std::nullopt;
        return key.mid(prefix.size());
    };
    // This callback and the two after it hold a plain pointer to the repository, so they may run
    // only while it exists.
    args.fromDoc = [this, shopId](const DocumentSnapshot &document) { return fromCloud(document, shopId); };
    args.loadLocal = [this, shopId, status] { return localOrders(shopId, status); };
    args.saveLocal = [this](QList<OnlineOrder> remote, QList<OnlineOrder>) -> QCoro::Task<void> {
        for (const OnlineOrder &order : remote) {
            // The try is inside the loop so that one order that can't be saved doesn't keep the
            // rest of the batch out of the box.
            try {
                storeLocally(order);
            } catch (const std::exception &e) {
                qCWarning(lcOnlineOrders) << "cloud order" << order.id << "not stored:" << e.what();
            }
        }
        // Nothing is awaited here; the co_return is what makes the lambda a coroutine, as its Task
        // return type requires.
        co_return;
    };
    return deltaStream(std::move(args));
}

const Provider<OnlineOrdersRepository> onlineOrdersRepositoryProvider{
    "onlineOrdersRepositoryProvider", [](ProviderContainer &c) {
        // Only the three repositories are filled in. The award function stays empty until
        // setAwardPoints hands one over.
        OnlineOrderBookings bookings{c.read(inventoryRepositoryProvider), c.read(cashDrawerRepositoryProvider),
                                     c.read(costLayerRepositoryProvider)};
        // The bookings share ownership of their repositories, but the database, storage, sync,
        // auth, clock and connectivity go in as plain references or pointers and must outlive this
        // object.
        return std::make_shared<OnlineOrdersRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            c.read(firebaseAuthProvider).get(),
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()},
            std::move(bookings));
    }};

} // namespace norvale
