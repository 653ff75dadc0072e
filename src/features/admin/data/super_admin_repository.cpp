/*
 * Reads shops, logs and notifications from the cloud database and writes broadcasts and feature
 * flags. The main path is getAllShops(): queryShops() fetches the documents, each is parsed into a
 * summary, and withStats() adds two counts to it. The counts and the lists built by listOf() are
 * extras, so their failures are logged and become 0 or an empty list. A failure of the shop query
 * or of a write reaches the caller instead, which has to report it.
 */
#include "features/admin/data/super_admin_repository.h"

#include "core/cloud/field_path.h"
#include "core/config/cloud_providers.h"
#include "core/providers/clock_provider.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>

#include <vector>

Q_LOGGING_CATEGORY(lcSuperAdminRepository, "norvale.admin.repository")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
const QString kShops = u"shops"_s;

// Flattens a document into a map for display. The document's id goes in first and the stored
// fields are inserted over it, so document "a1" with a field id = "x" comes out with "x". A
// document without data yields the id alone.
QVariantMap withId(const DocumentSnapshot &doc)
{
    QVariantMap map{{u"id"_s, doc.id()}};
    const QVariantMap data = doc.data().value_or(QVariantMap());
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}
} // namespace

QCoro::Task<QuerySnapshot> SuperAdminRepository::queryShops()
{
    const CloudQuery query = CloudQuery::collection(kShops).orderBy(u"createdAt"_s, Direction::Descending);
    try {
        // The await has to happen inside the try; returning the task unawaited would let its
        // exception pass this handler by.
        co_return co_await m_database.get(query);
    } catch (const std::exception &e) {
        qCInfo(lcSuperAdminRepository) << "the shop list failed once, trying again:" << e.what();
    }
    // The wait stands after the handler because C++ does not allow co_await inside a catch block.
    co_await m_clock.sleep(kRetryDelay);
    // Outside any try, so a second failure travels through getAllShops() to its caller.
    co_return co_await m_database.get(query);
}

QCoro::Task<AdminShopList> SuperAdminRepository::getAllShops()
{
    const QuerySnapshot snapshot = co_await queryShops();
    const Timestamp now = m_clock.now();
    AdminShopList list;
    QList<AdminShopSummary> summaries;
    summaries.reserve(snapshot.docs().size());
    for (const DocumentSnapshot &doc : snapshot.docs()) {
        try {
            // The try surrounds a single document: with ten documents of which one is malformed,
            // the list holds nine shops and `unreadable` is 1.
            summaries.append(AdminShopSummary::fromMap(doc.data().value_or(QVariantMap()), doc.id(), now));
        } catch (const std::exception &e) {
            ++list.unreadable;
            qCWarning(lcSuperAdminRepository) << "shop" << doc.id() << "left out of the list:" << e.what();
        }
    }
    // Tasks start at once: every shop's figures are asked for before the first answer is awaited.
    std::vector<QCoro::Task<AdminShopSummary>> pending;
    pending.reserve(summaries.size());
    for (const AdminShopSummary &summary : std::as_const(summaries))
        pending.push_back(withStats(summary));
    list.shops.reserve(summaries.size());
    // Awaited in list order, not in order of completion, so the shops stay newest first however
    // the answers arrive.
    for (auto &task : pending)
        list.shops.append(co_await std::move(task));
    co_return list;
}

// Asks for one shop's two counts in turn, while the tasks of different shops overlap. The summary
// is taken by value because the coroutine outlives the statement that started it.
QCoro::Task<AdminShopSummary> SuperAdminRepository::withStats(AdminShopSummary summary)
{
    const int sales = co_await getShopTodaySalesCount(summary.id);
    const int crashes = co_await getShopRecentCrashCount(summary.id);
    // Crashes come first. Both arguments are int, so swapping them would compile without a
    // complaint.
    co_return summary.copyWithStats(crashes, sales);
}

QCoro::Task<int> SuperAdminRepository::getShopTodaySalesCount(QString shopId)
{
    // The shop's own business day, whatever zone this machine is set to.
    const QDateTime start = ShopDateUtils::startOfDayIraq(ShopDateUtils::todayInIraq(m_clock));
    const Timestamp from = Timestamp::fromDateTime(start);
    // Together with the filters below this makes a half-open range: a sale at exactly 00:00 counts
    // for the day that begins, not for the one that ends.
    const Timestamp to = from.addSeconds(86400);
    try {
        const CloudQuery query = CloudQuery::collection(CloudPath::fromSegments({kShops, shopId, u"sales"_s}))
                                     .where(u"createdAt"_s, FilterOp::GreaterOrEqual, QVariant::fromValue(from))
                                     .where(u"createdAt"_s, FilterOp::Less, QVariant::fromValue(to));
        co_return int(co_await m_database.count(query));
    } catch (const std::exception &e) {
        // Execution falls through to 0, so a 0 on the dashboard can also mean that the count
        // failed; this entry is the only trace of the difference.
        qCInfo(lcSuperAdminRepository) << "today's sales of" << shopId << "not counted:" << e.what();
    }
    co_return 0;
}

QCoro::Task<int> SuperAdminRepository::getShopRecentCrashCount(QString shopId)
{
    // A rolling window, unlike the calendar day used for sales: at 10:00 it reaches back to 10:00
    // yesterday.
    const Timestamp since = m_clock.now().addSeconds(-86400);
    try {
        const CloudQuery query = CloudQuery::collection(CloudPath::fromSegments({kShops, shopId, u"app_logs"_s}))
                                     .where(u"type"_s, FilterOp::Equal, u"crash"_s)
                                     .where(u"timestamp"_s, FilterOp::GreaterOrEqual, QVariant::fromValue(since));
        co_return int(co_await m_database.count(query));
    } catch (const std::exception &e) {
        qCInfo(lcSuperAdminRepository) << "the crashes of" << shopId << "not counted:" << e.what();
    }
    co_return 0;
}

// Shared reader behind the three list methods. Both parameters are taken by value so that the
// coroutine owns them while it is suspended; `what` serves only the log entry.
QCoro::Task<QList<QVariantMap>> SuperAdminRepository::listOf(CloudQuery query, QString what)
{
    QList<QVariantMap> list;
    try {
        const QuerySnapshot snapshot = co_await m_database.get(std::move(query));
        list.reserve(snapshot.docs().size());
        for (const DocumentSnapshot &doc : snapshot.docs())
            list.append(withId(doc));
    } catch (const std::exception &e) {
        qCInfo(lcSuperAdminRepository) << what << "not read:" << e.what();
        // Drops rows already converted when a later one throws, so the caller gets the full result
        // or nothing.
        list.clear();
    }
    co_return list;
}

QCoro::Task<QList<QVariantMap>> SuperAdminRepository::getRecentAuditLog()
{
    // Descending order comes before the limit, so the limit keeps the newest entries. The same
    // holds for the other two lists.
    co_return co_await listOf(CloudQuery::collection(u"admin_audit_log")
                                  .orderBy(u"timestamp"_s, Direction::Descending)
                                  .limit(kAuditLimit),
                              u"the audit log"_s);
}

QCoro::Task<QList<QVariantMap>> SuperAdminRepository::getRecentAdminNotifications()
{
    co_return co_await listOf(CloudQuery::collection(u"admin_notifications")
                                  .orderBy(u"createdAt"_s, Direction::Descending)
                                  .limit(kNotificationLimit),
                              u"the platform notifications"_s);
}

QCoro::Task<QList<QVariantMap>> SuperAdminRepository::getShopAppLogs(QString shopId)
{
    // Built outside the co_await: GCC 12 rejects a braced list inside one.
    const CloudPath logs = CloudPath::fromSegments({kShops, shopId, u"app_logs"_s});
    co_return co_await listOf(CloudQuery::collection(logs).orderBy(u"timestamp"_s, Direction::Descending).limit(kShopLogLimit),
                              u"a shop's app logs"_s);
}

QCoro::Task<void> SuperAdminRepository::sendBroadcast(QString body, std::optional<QString> shopId, QString title,
                                                      QString type)
{
    QVariantMap record;
    // Always present: the shops' readers ask for shopId == null to find the messages for all.
    record.insert(u"shopId"_s, shopId ? QVariant(*shopId) : QVariant::fromValue(nullptr));
    record.insert(u"title"_s, title);
    record.insert(u"body"_s, body);
    record.insert(u"type"_s, type);
    // The server fills in the time, so the order of broadcasts does not depend on this machine's
    // clock.
    record.insert(u"createdAt"_s, FieldValue::serverTimestamp());
    record.insert(u"readBy"_s, QVariantList());
    const CloudPath collection = CloudPath::fromSegments({u"admin_broadcasts"_s});
    // Every call adds another record, so repeating a call that succeeded sends the message twice.
    // An exception is left to the caller.
    co_await m_database.add(collection, record);
}

QCoro::Task<void> SuperAdminRepository::updateFeatureFlag(QString shopId, QString featureId, bool value)
{
    // For the feature "loyalty" the key is shopFeatures.loyalty. Addressing the nested entry is
    // what spares the others; writing a whole shopFeatures map would replace them. Building the
    // path from segments keeps the id one segment.
    const QString path = FieldPath::fromSegments({u"shopFeatures"_s, featureId}).toString();
    QVariantMap fields;
    fields.insert(path, value);
    const CloudPath document = CloudPath::fromSegments({kShops, shopId});
    co_await m_database.update(document, fields);
}

const Provider<SuperAdminRepository> superAdminRepositoryProvider{
    "superAdminRepositoryProvider", [](ProviderContainer &c) {
        // The repository stores plain references to the database and the clock, so both have to
        // outlive it.
        return std::make_shared<SuperAdminRepository>(*c.read(firestoreProvider), *c.read(clockProvider));
    }};

} // namespace norvale
