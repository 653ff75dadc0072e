#include "features/online_store/data/online_orders_repository.h"

#include "core/base/timeout.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcOnlineOrders, "norvale.online_store.orders")

namespace norvale {

namespace {

// The box keys orders as "order_<shopId>_<orderId>".
QString keyPrefix(const QString &shopId)
{
    return u"order_"_s + shopId + u'_';
}

} // namespace

CloudQuery OnlineOrdersRepository::shopOrdersQuery(const QString &shopId, std::optional<OrderStatus> status) const
{
    CloudQuery query = CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, kCollection}));
    if (status)
        query = query.where(u"status", FilterOp::Equal, orderStatusToString(*status));
    return query.orderBy(u"createdAt", Direction::Descending).limit(kCloudLimit);
}

QList<OnlineOrder> OnlineOrdersRepository::localOrders(const QString &shopId, std::optional<OrderStatus> status) const
{
    QList<OnlineOrder> orders;
    try {
        for (const QVariantMap &stored : localStorage().getAllOnlineOrders(shopId)) {
            OnlineOrder order = OnlineOrder::fromMap(stored, QString(), clock());
            if (order.shopId.isEmpty())
                order.shopId = shopId;
            if (!status || order.status == status)
                orders.append(std::move(order));
        }
    } catch (const std::exception &e) {
        qCWarning(lcOnlineOrders) << "orders of" << shopId << "not read from the device:" << e.what();
    }
    std::stable_sort(orders.begin(), orders.end(),
                     [](const OnlineOrder &a, const OnlineOrder &b) { return b.createdAt < a.createdAt; });
    return orders;
}

QCoro::Task<QList<OnlineOrder>> OnlineOrdersRepository::getOrdersByDateRange(QString shopId, Timestamp start,
                                                                            Timestamp end, OrderDateField by) const
{
    const auto timeOf = [by](const OnlineOrder &order) {
        return by == OrderDateField::delivered ? order.effectiveDate() : order.createdAt;
    };
    try {
        if (co_await isOnlineQuick()) {
            const QString field = by == OrderDateField::delivered ? u"deliveredAt"_s : u"createdAt"_s;
            const CloudQuery query = CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, kCollection}))
                                         .where(field, FilterOp::GreaterOrEqual, QVariant::fromValue(start))
                                         .where(field, FilterOp::LessOrEqual, QVariant::fromValue(end));
            const QuerySnapshot snapshot =
                co_await withDeadline<QuerySnapshot>(clock(), kCloudReadLimit, database().get(query), u"online orders"_s);
            for (const DocumentSnapshot &document : snapshot.docs()) {
                try {
                    OnlineOrder order = OnlineOrder::fromFirestore(document, clock());
                    if (order.shopId.isEmpty())
                        order.shopId = shopId;
                    storeLocally(order);
                } catch (const std::exception &e) {
                    qCWarning(lcOnlineOrders) << "cloud order" << document.id() << "not stored:" << e.what();
                }
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcOnlineOrders) << "the cloud's orders of" << shopId << "did not come; answering the device's:"
                                  << e.what();
    }
    QList<OnlineOrder> orders = localOrders(shopId);
    orders.removeIf([&](const OnlineOrder &order) {
        const Timestamp at = timeOf(order);
        return at < start || at > end;
    });
    if (by == OrderDateField::delivered) {
        std::stable_sort(orders.begin(), orders.end(),
                         [&](const OnlineOrder &a, const OnlineOrder &b) { return timeOf(b) < timeOf(a); });
    }
    co_return orders;
}

void OnlineOrdersRepository::storeLocally(const OnlineOrder &order) const
{
    localStorage().saveOnlineOrder(order.toMap());
}

std::shared_ptr<ListDeltaStream<OnlineOrder>> OnlineOrdersRepository::watchShopOrders(
    const QString &shopId, std::optional<OrderStatus> status) const
{
    DeltaStreamArgs<OnlineOrder> args;
    args.label = u"OnlineOrders_"_s + shopId + (status ? u'_' + orderStatusToString(*status) : QString());
    args.boxName = kBox;
    args.query = shopOrdersQuery(shopId, status);
    args.bootstrapLimit = kCloudLimit;
    args.fillWholeQuery = false;
    // The box holds orders of every status: a filtered list that is empty asks the cloud.
    args.fillWhenListEmpty = status.has_value();
    args.shopId = shopId;
    args.mergeReadsLocal = false;
    args.timestampField = u"createdAt"_s;
    args.timestampOf = [](const OnlineOrder &o) { return std::optional<Timestamp>(o.createdAt); };
    args.idOf = [](const OnlineOrder &o) { return o.id; };
    args.idOfKey = [prefix = keyPrefix(shopId)](const QString &key) -> std::optional<QString> {
        if (!key.startsWith(prefix))
            return std::nullopt;
        return key.mid(prefix.size());
    };
    args.fromDoc = [this, shopId](const DocumentSnapshot &document) {
        OnlineOrder order = OnlineOrder::fromFirestore(document, clock());
        if (order.shopId.isEmpty())
            order.shopId = shopId;
        return order;
    };
    args.loadLocal = [this, shopId, status] { return localOrders(shopId, status); };
    args.saveLocal = [this](QList<OnlineOrder> remote, QList<OnlineOrder>) -> QCoro::Task<void> {
        for (const OnlineOrder &order : remote) {
            try {
                storeLocally(order);
            } catch (const std::exception &e) {
                qCWarning(lcOnlineOrders) << "cloud order" << order.id << "not stored:" << e.what();
            }
        }
        co_return;
    };
    return deltaStream(std::move(args));
}

const Provider<OnlineOrdersRepository> onlineOrdersRepositoryProvider{
    "onlineOrdersRepositoryProvider", [](ProviderContainer &c) {
        return std::make_shared<OnlineOrdersRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            c.read(firebaseAuthProvider).get(),
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
    }};

} // namespace norvale
