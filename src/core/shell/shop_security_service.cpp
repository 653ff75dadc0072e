/*
 * Decides whether the shop data cached on this device still belongs to the given account, and
 * clears it when it doesn't. The check finds the cached shop's id, judges it by the cloud's shop
 * document and, for an account that isn't the owner, by its employee record. A case that can't be
 * judged is thrown as an error, which the entry point turns into keeping everything. Before
 * clearing, the sync queue and the dead letters are searched, so boxes with records not yet sent
 * are left out.
 */
#include "core/shell/shop_security_service.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcShopSecurity, "norvale.shopsecurity")

namespace norvale {

namespace {

// A missing key gives an invalid variant and a stored null gives a nullptr one; the check treats
// both as absent.
bool isNull(const QVariant &v)
{
    return !v.isValid() || v.metaType().id() == QMetaType::Nullptr;
}

bool isMap(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QVariantMap || v.metaType().id() == QMetaType::QVariantHash;
}

QVariantMap toMap(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QVariantMap)
        return v.toMap();
    QVariantMap out;
    const QVariantHash hash = v.toHash();
    for (auto it = hash.begin(); it != hash.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// A value of a kind the check can't judge: the check then keeps everything.
class UndecidableError : public AppError {
public:
    explicit UndecidableError(QString message) : AppError(std::move(message), Kind::Format) {}
};

} // namespace

ShopSecurityService::ShopSecurityService(LocalStorageService &storage, CloudDatabase &database, QObject *parent)
    : QObject(parent), m_storage(storage), m_database(database)
{
}

std::optional<QString> ShopSecurityService::cachedShopId(const QMap<QString, QVariant> &entries)
{
    const auto shopRecord = [](const QVariant &entry) {
        // An entry that carries _shopId is not taken for a shop record.
        return isMap(entry) && !toMap(entry).contains(u"_shopId"_s);
    };
    // A record with an owner wins over one without, and key order breaks ties. If "a" has no
    // ownerId and "b" has one, the answer is "b"; the second loop returns "a" when neither has
    // one.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (shopRecord(it.value()) && !isNull(toMap(it.value()).value(u"ownerId"_s)))
            return it.key();
    }
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (shopRecord(it.value()))
            return it.key();
    }
    return std::nullopt;
}

bool ShopSecurityService::isShopCreationPending(const QString &shopId) const
{
    BoxStore *store = m_storage.store();
    for (const QString &boxName : {kSyncQueueBox, kDeadLetterBox}) {
        const std::shared_ptr<Box> box = store ? store->openedBox(boxName) : nullptr;
        // Returning false here would let judge() wipe a shop whose queued creation simply couldn't
        // be seen, so a closed box makes the check undecided.
        if (!box)
            throw UndecidableError(boxName + u" is not open"_s);
        for (const QVariant &entry : box->entries()) {
            if (!isMap(entry))
                continue;
            const QVariantMap record = toMap(entry);
            if (record.value(u"operation"_s).toString() != u"createShop"_s)
                continue;
            // The shop's id may stand in either field of the queued record, and a match in one is
            // enough.
            if (record.value(u"id"_s).toString() == shopId || record.value(u"documentId"_s).toString() == shopId)
                return true;
        }
    }
    return false;
}

QCoro::Task<ShopSecurityService::Finding> ShopSecurityService::judge(QString uid, QString shopId)
{
    const CloudPath shopPath = CloudPath::fromSegments({u"shops"_s, shopId});
    const CloudPath employeePath = shopPath.child(u"employees"_s).child(uid);
    DocumentSnapshot shop;
    std::exception_ptr readFailure;
    try {
        shop = co_await m_database.get(shopPath);
    } catch (const CloudError &e) {
        // The rules let only the owner and active employees read a shop: a refusal is the cloud
        // saying this account has no place in it.
        if (e.code() == cloud_codes::permissionDenied) {
            qCInfo(lcShopSecurity) << "the cached shop refuses this account";
            co_return Finding::wipe;
        }
        readFailure = std::current_exception();
    } catch (...) {
        readFailure = std::current_exception();
    }
    // Failures other than a refusal say nothing about ownership. They go on to
    // validateShopOwnership, which keeps the data.
    if (readFailure)
        std::rethrow_exception(readFailure);
    // Tested before existence, because neither a cached copy nor a cached absence shows what the
    // cloud holds now.
    if (shop.metadata().fromCache)
        throw UndecidableError(u"the shop document came from the cache"_s);

    if (!shop.exists()) {
        // A shop made offline reaches the cloud with its queued creation; until then it is new,
        // not an orphan. A creation that ended in the dead letters still holds the only copy of
        // the shop, waiting to be sent again.
        if (isShopCreationPending(shopId)) {
            qCInfo(lcShopSecurity) << "the cached shop is not in the cloud yet: its creation is queued or dead-lettered";
            co_return Finding::keep;
        }
        qCInfo(lcShopSecurity) << "the cached shop no longer exists in the cloud";
        co_return Finding::wipe;
    }

    const QVariantMap data = shop.data().value_or(QVariantMap());
    // ownerId takes precedence; userId is consulted when ownerId is missing or null.
    QVariant owner = data.value(u"ownerId"_s);
    if (isNull(owner))
        owner = data.value(u"userId"_s);
    if (isNull(owner)) {
        qCInfo(lcShopSecurity) << "the cached shop has no owner";
        co_return Finding::wipe;
    }
    // Comparing a value of another type as text could make the real owner look like a stranger and
    // lead to a wipe.
    if (owner.metaType().id() != QMetaType::QString)
        throw UndecidableError(u"the shop's owner is not text"_s);
    if (owner.toString() == uid)
        co_return Finding::keep;

    DocumentSnapshot employee;
    try {
        employee = co_await m_database.get(employeePath);
    } catch (...) {
        // Unlike the shop read above, even a permission refusal keeps the data here.
        qCInfo(lcShopSecurity).noquote() << "employee record not readable, data kept:"
                                         << describeException(std::current_exception());
        co_return Finding::keep;
    }
    if (employee.exists()) {
        if (employee.metadata().fromCache)
            throw UndecidableError(u"the employee record came from the cache"_s);
        const QVariant active = employee.data()->value(u"isActive"_s);
        // An employee record without isActive counts as active. Of the records that exist, just an
        // explicit false goes on to the wipe.
        if (isNull(active))
            co_return Finding::keep;
        if (active.metaType().id() != QMetaType::Bool)
            throw UndecidableError(u"the employee's isActive is not a boolean"_s);
        if (active.toBool())
            co_return Finding::keep;
    } else if (employee.metadata().fromCache) {
        // An absence known from the cache alone may be out of date, and accepting it would wipe an
        // employee's data.
        throw UndecidableError(u"the employee record's absence came from the cache"_s);
    }
    qCInfo(lcShopSecurity) << "the cached shop belongs to another account that does not employ this one";
    co_return Finding::wipe;
}

QCoro::Task<bool> ShopSecurityService::validateShopOwnership(QString uid)
{
    // True covers an owned shop, nothing cached and an undecided check alike. False is returned
    // after a wipe finding, once clearing has been tried; clearShopData logs its own failures, so
    // false doesn't prove that the boxes are empty.
    std::optional<Finding> finding;
    try {
        BoxStore *store = m_storage.store();
        const std::shared_ptr<Box> shops = store ? store->openedBox(kShopsBox) : nullptr;
        if (!shops)
            throw UndecidableError(u"the shops box is not open"_s);
        if (shops->isEmpty())
            co_return true;
        const std::optional<QString> shopId = cachedShopId(shops->entries());
        if (!shopId || shopId->isEmpty())
            co_return true;
        finding = co_await judge(uid, *shopId);
    } catch (...) {
        // A transient error never destroys local data.
        qCWarning(lcShopSecurity).noquote() << "ownership check undecided, local data kept:"
                                            << describeException(std::current_exception());
        co_return true;
    }
    if (*finding == Finding::keep)
        co_return true;
    co_await clearShopData();
    co_return false;
}

QSet<QString> ShopSecurityService::boxesWithUnsentRecords() const
{
    const QStringList &shopBoxes = LocalStorageService::clearedBoxes();
    // Serves both as the list of known box names and as the answer that keeps everything when an
    // entry can't be judged.
    const QSet<QString> everyBox(shopBoxes.begin(), shopBoxes.end());
    // Cloud collections whose local records live in a box of another name.
    static const QHash<QString, QString> kBoxOfCollection{{u"variants"_s, u"product_variants"_s}};
    BoxStore *store = m_storage.store();
    QSet<QString> keep;
    for (const QString &queueBox : {kSyncQueueBox, kDeadLetterBox}) {
        const std::shared_ptr<Box> box = store ? store->openedBox(queueBox) : nullptr;
        // What can't be read can't be judged: nothing unsent may go with it.
        if (!box)
            return everyBox;
        for (const QVariant &entry : box->entries()) {
            if (!isMap(entry))
                return everyBox;
            const QVariantMap record = toMap(entry);
            const QString collection = record.value(u"collection"_s).toString();
            // A collection without a mapping is its own box name: "variants" becomes
            // "product_variants", while "products" would stay "products".
            const QString boxName = kBoxOfCollection.value(collection, collection);
            // A record whose box isn't among the cleared ones can't be matched to its data, so
            // nothing is cleared.
            if (!everyBox.contains(boxName))
                return everyBox;
            if (keep.contains(boxName))
                continue;
            // The store can't be null here, since the queue box being read came from it.
            const std::shared_ptr<Box> records = store->openedBox(boxName);
            const QString shopId = record.value(u"shopId"_s).toString();
            QString documentId = record.value(u"documentId"_s).toString();
            if (documentId.isEmpty())
                documentId = record.value(u"id"_s).toString();
            // The box is kept when it holds the record's document (under "<shopId>_<id>", or the
            // id alone as the shops box keys them), or when that can't be told.
            if (!records || documentId.isEmpty() || records->containsKey(shopId + u'_' + documentId)
                || records->containsKey(documentId))
                keep.insert(boxName);
        }
    }
    return keep;
}

QCoro::Task<void> ShopSecurityService::clearShopData()
{
    try {
        QSet<QString> keep = boxesWithUnsentRecords();
        if (!keep.isEmpty())
            qCInfo(lcShopSecurity) << "kept" << keep.size() << "shop boxes that hold records not yet in the cloud";
        // The set is moved into the call, so its size has to be logged before this.
        const int cleared = co_await m_storage.clearAllShopData(std::move(keep));
        qCInfo(lcShopSecurity) << "cleared" << cleared << "shop boxes";
    } catch (...) {
        qCWarning(lcShopSecurity).noquote() << "shop data not cleared:" << describeException(std::current_exception());
    }
}

} // namespace norvale
