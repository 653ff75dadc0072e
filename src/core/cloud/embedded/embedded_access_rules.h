#pragma once

#include "core/cloud/cloud_path.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/write_batch.h"

#include <QVariantMap>

#include <map>
#include <optional>

namespace norvale {

class EmbeddedDatabaseServer;

// The access rules of the embedded cloud, held as the platform's security rules would hold them,
// for one account (or none) at the moment of one call:
// - shops/{s} and everything beneath it: the shop's owner (the shop document's "ownerId") and its
//   active employees (shops/{s}/employees/{uid} whose "isActive" is not false). The shop id is
//   the owner's uid, so shops/{uid} may be created by that uid; a shop's "ownerId" cannot change.
//   An account reads its own employee record even when it is inactive. The assistant's usage
//   (shops/{s}/ai_usage/*) and the shop document's "aiMonthlyPointCap" are read by the members
//   and written by the backend only.
// - a signed-in account that is not a member of shop s (an anonymous buyer of its online store
//   among them) has the buyer's side there and nothing more: it creates
//   shops/{s}/online_orders/{id} with "status" "pending", "createdBy" its own uid, an
//   "orderNumber" equal to the counter's "lastOrderNumber" after the same commit (one above its
//   value before), and none of the keys the shop's own bookings write ("cashMovementRecorded",
//   "loyaltyPointsAwarded", "costInPrimaryCurrency", "clientId", "deliveredAt",
//   "cancellationReason"); it creates shops/{s}/shop_counter/counter at 1 or raises its
//   "lastOrderNumber" by exactly 1, and reads it; it reads the orders whose "createdBy" is its uid
//   and a missing order document, never another's; it never updates or deletes an order.
// - users/{uid}/...: that account only.
// - public_shops/*, shops/{s}/public_products/*, shops/{s}/public_variants/*, config/*: read by
//   anyone, signed in or not.
// - administrators (isAdministrator) also read every shop document and list them, read and
//   count a shop's app_logs, count (never read) its sales, read admin_notifications and
//   admin_audit_log (which only the backend writes), and update a shop document only in single
//   boolean entries "shopFeatures.<id>".
// - platform collections (platform_admins, admin_broadcasts, config, system_logs): written by
//   administrators; any account reads its own
//   platform_admins/{uid}; signed-in accounts read the admin_broadcasts meant for every shop
//   (no or an empty "shopId") or for a shop they belong to, may add shops they belong to to such
//   a broadcast's "readBy" through arrayUnion and nothing else, and may create (never read,
//   change or delete) documents under system_logs; a crash report of the crash log's shape and
//   sizes under system_logs/crashes/reports may be created signed out too.
// - anything else: refused.
// The file store's objects follow the same membership: shops/{s}/... is uploaded, deleted and
// read in process by the members of shop s (and, until the shop document exists, by the account
// whose id it carries); any other object path is refused.
class EmbeddedAccessRules {
public:
    using Account = std::optional<EmbeddedBackendContext::SignedInAccount>;
    enum class CollectionAccess { Allowed, Denied, PerDocument };

    EmbeddedAccessRules(EmbeddedDatabaseServer &server, Account account);

    bool canRead(const CloudPath &documentPath, const std::optional<QVariantMap> &data);
    // Whether every document of a collection is readable, none is, or it depends on each.
    CollectionAccess collectionAccess(const CloudPath &collectionPath);
    // The same for a count query, which downloads nothing: an administrator counts a shop's
    // sales without reading them.
    CollectionAccess countAccess(const CloudPath &collectionPath);
    bool canWrite(const CloudWrite &write, const std::optional<QVariantMap> &before, const std::optional<QVariantMap> &after);

    // A platform administrator: a verified token with "admin", "isAdmin" or "isSystemAdmin"
    // true, or platform_admins/{uid} holding "isAdmin" true (the application's own test).
    static bool isAdministrator(EmbeddedDatabaseServer &server, const QString &uid, const QVariantMap &claims);

    // For an object path already checked for its shape (CloudFileStore::checkObjectPath).
    bool canUseFile(const QString &objectPath);

    // Throw CloudError "permission-denied".
    void requireRead(const CloudPath &documentPath, const std::optional<QVariantMap> &data);
    void requireWrite(const CloudWrite &write, const std::optional<QVariantMap> &before, const std::optional<QVariantMap> &after);
    void requireFile(const QString &objectPath);

    // The writes of the commit being checked, so a rule can judge one write by the state another
    // leaves (the order number against the counter of the same commit).
    void setCommitWrites(QList<CloudWrite> writes) { m_commitWrites = std::move(writes); }

private:
    bool signedIn() const { return m_account.has_value(); }
    const QString &uid() const;
    bool isMember(const QString &shopId);
    // A member, or the account whose id a shop not yet made would carry.
    bool ownsTreeOf(const QString &shopId);
    bool isAdmin();
    std::optional<QVariantMap> shopDocument(const QString &shopId);
    bool isFeatureEntryUpdate(const CloudWrite &write, const std::optional<QVariantMap> &before);
    bool isReadByUpdate(const CloudWrite &write, const std::optional<QVariantMap> &before);
    bool isBroadcastAudience(const std::optional<QVariantMap> &broadcast);
    bool canReadAsBuyer(const QStringList &segments, const std::optional<QVariantMap> &data);
    bool canWriteAsBuyer(const CloudWrite &write, const std::optional<QVariantMap> &before,
                         const std::optional<QVariantMap> &after);
    // A document as the commit being checked leaves it.
    std::optional<QVariantMap> stateAfterCommit(const CloudPath &path);

    EmbeddedDatabaseServer &m_server;
    Account m_account;
    std::map<QString, bool> m_memberCache;
    std::optional<bool> m_adminCache;
    QList<CloudWrite> m_commitWrites;
};

} // namespace norvale
