#include "features/returns/data/return_repository.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>
#include <QMap>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcReturnRepository, "norvale.returns.repository")

namespace norvale {

namespace {

bool newestFirst(const ReturnTransaction &a, const ReturnTransaction &b)
{
    return b.createdAt < a.createdAt;
}

bool inRange(const ReturnTransaction &r, const Timestamp &start, const Timestamp &endBound)
{
    return !(r.createdAt < start) && r.createdAt < endBound;
}

// Built outside the coroutines: GCC 12 destroys the temporaries of a chained expression inside a
// coroutine frame twice.
CloudQuery rangeQuery(const QString &shopId, const QString &collection, const Timestamp &start, const Timestamp &endBound)
{
    return CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, collection}))
        .where(u"createdAt", FilterOp::GreaterOrEqual, QVariant::fromValue(start))
        .where(u"createdAt", FilterOp::Less, QVariant::fromValue(endBound))
        .orderBy(u"createdAt", Direction::Descending);
}

} // namespace

const DecodedBoxIndex<ReturnTransaction> &ReturnRepository::decodedReturns() const
{
    if (!m_returns) {
        m_returns = std::make_unique<DecodedBoxIndex<ReturnTransaction>>(
            [this] { return localStorage().box(kBox); },
            [this](const QString &, const QVariant &stored) -> std::optional<ReturnTransaction> {
                if (stored.typeId() != QMetaType::QVariantMap)
                    throw FormatError(u"not a map"_s);
                return ReturnTransaction::fromMap(stored.toMap(), clock());
            },
            [](const ReturnTransaction &r) { return r.createdAt; });
    }
    return *m_returns;
}

QList<ReturnTransaction> ReturnRepository::localRange(const QString &shopId, const Timestamp &start,
                                                      const Timestamp &endBound) const
{
    const QString prefix = shopId + u'_';
    QList<ReturnTransaction> found;
    const auto ofShop = [&](const QString &key, const QVariant &, const ReturnTransaction *) {
        return key.startsWith(prefix);
    };
    decodedReturns().forEachInWindow(start, endBound, ofShop,
                                     [&](const QString &, const ReturnTransaction &r) { found.append(r); });
    std::stable_sort(found.begin(), found.end(), newestFirst);
    return found;
}

QCoro::Task<QList<ReturnTransaction>> ReturnRepository::getReturnsForDateRange(QString shopId, QDateTime start,
                                                                               QDateTime end)
{
    const Timestamp from = Timestamp::fromDateTime(start);
    const Timestamp endBound = Timestamp::fromDateTime(ShopDateUtils::startOfNextDayIraq(end));
    QList<ReturnTransaction> local;
    try {
        local = localRange(shopId, from, endBound);
    } catch (const std::exception &e) {
        qCWarning(lcReturnRepository) << "local returns of" << shopId << "unreadable:" << e.what();
        co_return QList<ReturnTransaction>();
    }
    if (!co_await isOnlineQuick())
        co_return local;

    QList<DocumentSnapshot> documents;
    try {
        const CloudQuery query = rangeQuery(shopId, kCollection, from, endBound);
        CloudDatabase &cloud = database();
        const std::function<QCoro::Task<QuerySnapshot>()> read = [&cloud, query]() { return cloud.get(query); };
        const QuerySnapshot snapshot =
            co_await executeWithRetry<QuerySnapshot>(read);
        documents = snapshot.docs();
    } catch (const std::exception &e) {
        qCInfo(lcReturnRepository) << "cloud returns of" << shopId << "not merged; the device answers:" << e.what();
        co_return local;
    }

    QMap<QString, ReturnTransaction> byId;
    for (const ReturnTransaction &r : std::as_const(local)) {
        if (r.id)
            byId.insert(*r.id, r);
    }
    for (const DocumentSnapshot &document : std::as_const(documents)) {
        try {
            const ReturnTransaction fetched = ReturnTransaction::fromFirestore(document, clock());
            // The whole cloud document is kept, so the returns feature's other keys survive.
            QVariantMap stored = *document.data();
            stored.insert(u"id"_s, document.id());
            localStorage().saveReturn(shopId, stored);
            if (inRange(fetched, from, endBound))
                byId.insert(document.id(), fetched);
        } catch (const std::exception &e) {
            qCWarning(lcReturnRepository) << "left out cloud return" << document.id() << ":" << e.what();
        }
    }
    QList<ReturnTransaction> merged = byId.values();
    std::stable_sort(merged.begin(), merged.end(), newestFirst);
    co_return merged;
}

const Provider<ReturnRepository> returnRepositoryProvider{
    "returnRepositoryProvider", [](ProviderContainer &c) {
        return std::make_shared<ReturnRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            c.read(firebaseAuthProvider).get(),
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
    }};

} // namespace norvale
