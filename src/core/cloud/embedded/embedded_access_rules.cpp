#include "core/cloud/embedded/embedded_access_rules.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/embedded/embedded_write_applier.h"
#include "core/cloud/field_path.h"
#include "core/cloud/field_value.h"

#include <QMap>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
const QString kShops = u"shops"_s;
const QString kUsers = u"users"_s;
const QString kEmployees = u"employees"_s;
const QString kPublicShops = u"public_shops"_s;
const QString kPublicProducts = u"public_products"_s;
const QString kPublicVariants = u"public_variants"_s;
const QString kConfig = u"config"_s;
const QString kPlatformAdmins = u"platform_admins"_s;
const QString kAdminBroadcasts = u"admin_broadcasts"_s;
const QString kSystemLogs = u"system_logs"_s;
const QString kAdminNotifications = u"admin_notifications"_s;
const QString kAdminAuditLog = u"admin_audit_log"_s;
const QString kAppLogs = u"app_logs"_s;
const QString kSales = u"sales"_s;
const QString kShopFeatures = u"shopFeatures"_s;
const QString kOwnerId = u"ownerId"_s;
const QString kIsActive = u"isActive"_s;
const QString kAiUsage = u"ai_usage"_s;
const QString kAiChats = u"ai_chats"_s;
const QString kAccounts = u"accounts"_s;
const QString kUserId = u"userId"_s;
const QString kAiMonthlyPointCap = u"aiMonthlyPointCap"_s;
const QString kReadBy = u"readBy"_s;
const QString kOnlineOrders = u"online_orders"_s;
const QString kShopCounter = u"shop_counter"_s;
const QString kCounter = u"counter"_s;
const QString kLastOrderNumber = u"lastOrderNumber"_s;

// What only the shop's own bookings write into an order: a buyer's order never claims to be paid
// for, booked, costed, linked, delivered, cancelled, moved or its stock taken.
const QStringList kShopOnlyOrderKeys = {u"cashMovementRecorded"_s, u"loyaltyPointsAwarded"_s,
                                        u"costInPrimaryCurrency"_s, u"clientId"_s,
                                        u"deliveredAt"_s,           u"cancellationReason"_s,
                                        u"stockTaken"_s,            u"moveId"_s};

// The counter's last number: absent counts 0; none when it is not a whole number.
std::optional<qint64> lastOrderNumberOf(const std::optional<QVariantMap> &counter)
{
    if (!counter)
        return 0;
    const QVariant value = counter->value(kLastOrderNumber);
    switch (cloud_value::kindOf(value)) {
    case cloud_value::Kind::Null:
        return 0;
    case cloud_value::Kind::Integer:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

// An assistant conversation belongs to the account its "userId" names.
bool namesAccount(const std::optional<QVariantMap> &conversation, const QString &uid)
{
    if (!conversation)
        return true;
    const QVariant owner = conversation->value(kUserId);
    return cloud_value::kindOf(owner) == cloud_value::Kind::String && owner.toString() == uid;
}

bool isPlatformCollection(const QString &top)
{
    return top == kPlatformAdmins || top == kAdminBroadcasts || top == kConfig || top == kSystemLogs;
}

// A crash report as the crash log writes it: these fields only, texts within their caps, the
// time the server's own. Start-up sends the previous run's crash before anyone signs in, so
// this one shape may be created signed out.
bool isCrashReportCreate(const CloudWrite &write, const std::optional<QVariantMap> &before)
{
    const QStringList &s = write.path.segments();
    if (write.kind != CloudWrite::Kind::Set || write.merge || before || s.size() != 4 || s[1] != u"crashes"
        || s[2] != u"reports")
        return false;
    static const QMap<QString, qsizetype> textCaps{
        {u"shopId"_s, 128},    {u"errorMessage"_s, 2000}, {u"stackTrace"_s, 2000}, {u"platform"_s, 32},
        {u"osVersion"_s, 200}, {u"appVersion"_s, 64},     {u"screen"_s, 200},
    };
    for (auto it = write.data.begin(); it != write.data.end(); ++it) {
        if (it.key() == u"timestamp") {
            const FieldValue *sentinel = FieldValue::from(it.value());
            if (!sentinel || sentinel->kind() != FieldValue::Kind::ServerTimestamp)
                return false;
            continue;
        }
        const auto cap = textCaps.constFind(it.key());
        if (cap == textCaps.constEnd() || cloud_value::kindOf(it.value()) != cloud_value::Kind::String
            || it.value().toString().size() > *cap)
            return false;
    }
    return true;
}

QString ownerOf(const std::optional<QVariantMap> &shop)
{
    if (!shop)
        return {};
    const QVariant owner = shop->value(kOwnerId);
    return cloud_value::kindOf(owner) == cloud_value::Kind::String ? owner.toString() : QString();
}
} // namespace

EmbeddedAccessRules::EmbeddedAccessRules(EmbeddedDatabaseServer &server, Account account)
    : m_server(server), m_account(std::move(account))
{
}

const QString &EmbeddedAccessRules::uid() const
{
    return m_account->uid;
}

std::optional<QVariantMap> EmbeddedAccessRules::shopDocument(const QString &shopId)
{
    auto stored = m_server.read(CloudPath::fromSegments({kShops, shopId}));
    if (!stored)
        return std::nullopt;
    return stored->data;
}

bool EmbeddedAccessRules::isMember(const QString &shopId)
{
    if (!signedIn() || uid().isEmpty())
        return false;
    auto cached = m_memberCache.find(shopId);
    if (cached != m_memberCache.end())
        return cached->second;
    bool member = ownerOf(shopDocument(shopId)) == uid();
    if (!member) {
        const auto employee = m_server.read(CloudPath::fromSegments({kShops, shopId, kEmployees, uid()}));
        if (employee) {
            // A record without the flag counts as active, as the app reads it.
            const QVariant active = employee->data.value(kIsActive, true);
            member = cloud_value::kindOf(active) == cloud_value::Kind::Null || active.toBool();
        }
    }
    m_memberCache.emplace(shopId, member);
    return member;
}

bool EmbeddedAccessRules::ownsTreeOf(const QString &shopId)
{
    // Until the shop document exists, the tree under the account's own id is its own (a new
    // shop's first batch writes the shop and its owner's employee record together).
    return isMember(shopId) || (signedIn() && shopId == uid() && !shopDocument(shopId));
}

bool EmbeddedAccessRules::canUseFile(const QString &objectPath)
{
    if (!signedIn() || uid().isEmpty())
        return false;
    const QStringList s = objectPath.split(u'/');
    return s.size() >= 3 && s[0] == kShops && !s[1].isEmpty() && ownsTreeOf(s[1]);
}

bool EmbeddedAccessRules::isAdministrator(EmbeddedDatabaseServer &server, const QString &uid, const QVariantMap &claims)
{
    if (uid.isEmpty() || !CloudPath::isValidSegment(uid))
        return false;
    for (const QString &claim : {u"admin"_s, u"isAdmin"_s, u"isSystemAdmin"_s}) {
        const QVariant value = claims.value(claim);
        if (cloud_value::kindOf(value) == cloud_value::Kind::Boolean && value.toBool())
            return true;
    }
    const auto record = server.read(CloudPath::fromSegments({kPlatformAdmins, uid}));
    if (!record)
        return false;
    const QVariant flag = record->data.value(u"isAdmin"_s);
    return cloud_value::kindOf(flag) == cloud_value::Kind::Boolean && flag.toBool();
}

bool EmbeddedAccessRules::isAdmin()
{
    if (!signedIn() || uid().isEmpty())
        return false;
    if (!m_adminCache)
        m_adminCache = isAdministrator(m_server, uid(), m_account->customClaims);
    return *m_adminCache;
}

bool EmbeddedAccessRules::isFeatureEntryUpdate(const CloudWrite &write, const std::optional<QVariantMap> &before)
{
    if (!before || write.kind != CloudWrite::Kind::Update || write.data.isEmpty())
        return false;
    for (auto it = write.data.cbegin(); it != write.data.cend(); ++it) {
        FieldPath path;
        try {
            path = FieldPath::parse(it.key());
        } catch (const std::exception &) {
            return false;
        }
        if (path.segments().size() != 2 || path.segments().first() != kShopFeatures
            || cloud_value::kindOf(it.value()) != cloud_value::Kind::Boolean)
            return false;
    }
    return true;
}

bool EmbeddedAccessRules::canRead(const CloudPath &documentPath, const std::optional<QVariantMap> &data)
{
    const QStringList &s = documentPath.segments();
    const QString &top = s.first();
    if (top == kPublicShops && s.size() == 2)
        return true;
    if (top == kConfig && s.size() == 2)
        return true;
    if (top == kShops) {
        if (s.size() == 4 && (s[2] == kPublicProducts || s[2] == kPublicVariants))
            return true;
        if (!signedIn())
            return false;
        if (s.size() == 2) {
            if (isAdmin())
                return true;
            // The shop document decides by its own owner; a shop not yet made is readable by
            // the account whose id it would carry.
            if (!data)
                return s[1] == uid() || isMember(s[1]);
            return ownerOf(data) == uid() || isMember(s[1]);
        }
        if (s.size() == 4 && s[2] == kEmployees && s[3] == uid())
            return true;
        // A member's assistant conversations are his own; a missing one reveals nothing.
        if (s.size() >= 3 && s[2] == kAiChats)
            return isMember(s[1]) && (s.size() != 4 || namesAccount(data, uid()));
        if (canReadAsBuyer(s, data))
            return true;
        if (s.size() == 4 && s[2] == kAppLogs && isAdmin())
            return true;
        // As for writes: until the shop document exists, the tree under the account's own id is
        // its own, so a new shop's first write can check what it finds there.
        return isMember(s[1]) || (s[1] == uid() && !shopDocument(s[1]));
    }
    if (!signedIn())
        return false;
    if (top == kUsers)
        return s[1] == uid();
    if (top == kPlatformAdmins)
        return (s.size() == 2 && s[1] == uid()) || isAdmin();
    if (top == kAdminBroadcasts)
        return isAdmin() || (s.size() == 2 && isBroadcastAudience(data));
    if (top == kSystemLogs || top == kAdminNotifications || top == kAdminAuditLog)
        return isAdmin();
    return false;
}

bool EmbeddedAccessRules::isBroadcastAudience(const std::optional<QVariantMap> &broadcast)
{
    // A missing document reveals nothing.
    if (!broadcast)
        return true;
    const QVariant shopId = broadcast->value(u"shopId"_s);
    switch (cloud_value::kindOf(shopId)) {
    case cloud_value::Kind::Null:
        return true;  // absent or null: meant for every shop
    case cloud_value::Kind::String:
        return shopId.toString().isEmpty() || isMember(shopId.toString());
    default:
        return false;
    }
}

EmbeddedAccessRules::CollectionAccess EmbeddedAccessRules::collectionAccess(const CloudPath &collectionPath)
{
    const QStringList &s = collectionPath.segments();
    const QString &top = s.first();
    if ((top == kPublicShops || top == kConfig) && s.size() == 1)
        return CollectionAccess::Allowed;
    if (top == kShops) {
        if (s.size() == 1) {
            if (!signedIn())
                return CollectionAccess::Denied;
            return isAdmin() ? CollectionAccess::Allowed : CollectionAccess::PerDocument;
        }
        if (s.size() == 3 && (s[2] == kPublicProducts || s[2] == kPublicVariants))
            return CollectionAccess::Allowed;
        if (s.size() >= 3 && s[2] == kAiChats)
            return s.size() == 3 && isMember(s[1]) ? CollectionAccess::PerDocument : CollectionAccess::Denied;
        // The administrator's first: a token claim decides it without a read.
        if (s.size() == 3 && s[2] == kAppLogs && isAdmin())
            return CollectionAccess::Allowed;
        if (isMember(s[1]))
            return CollectionAccess::Allowed;
        if (s.size() == 3 && s[2] == kEmployees && signedIn())
            return CollectionAccess::PerDocument;
        // A buyer's query of the orders reads only its own: each document is judged.
        if (s.size() == 3 && (s[2] == kOnlineOrders || s[2] == kShopCounter) && signedIn())
            return CollectionAccess::PerDocument;
        return CollectionAccess::Denied;
    }
    if (!signedIn())
        return CollectionAccess::Denied;
    if (top == kUsers)
        return s.size() == 1 ? CollectionAccess::PerDocument : (s[1] == uid() ? CollectionAccess::Allowed : CollectionAccess::Denied);
    if (top == kPlatformAdmins)
        return isAdmin() ? CollectionAccess::Allowed : CollectionAccess::PerDocument;
    if (top == kAdminBroadcasts)
        return isAdmin() ? CollectionAccess::Allowed : (s.size() == 1 ? CollectionAccess::PerDocument : CollectionAccess::Denied);
    if (top == kSystemLogs || top == kAdminNotifications || top == kAdminAuditLog)
        return isAdmin() ? CollectionAccess::Allowed : CollectionAccess::Denied;
    return CollectionAccess::Denied;
}

EmbeddedAccessRules::CollectionAccess EmbeddedAccessRules::countAccess(const CloudPath &collectionPath)
{
    const QStringList &s = collectionPath.segments();
    // The dashboard's two figures a shop: counted, never listed.
    if (s.size() == 3 && s[0] == kShops && s[2] == kSales && isAdmin())
        return CollectionAccess::Allowed;
    return collectionAccess(collectionPath);
}

bool EmbeddedAccessRules::isReadByUpdate(const CloudWrite &write, const std::optional<QVariantMap> &before)
{
    const bool shapeAllowed = write.kind == CloudWrite::Kind::Update || (write.kind == CloudWrite::Kind::Set && write.merge);
    if (!before || !shapeAllowed || write.data.size() != 1 || !write.data.contains(kReadBy)
        || !isBroadcastAudience(before))
        return false;
    const FieldValue *sentinel = FieldValue::from(write.data.value(kReadBy));
    if (!sentinel || sentinel->kind() != FieldValue::Kind::ArrayUnion || sentinel->elements().isEmpty())
        return false;
    for (const QVariant &element : sentinel->elements()) {
        if (cloud_value::kindOf(element) != cloud_value::Kind::String || !isMember(element.toString()))
            return false;
    }
    return true;
}

bool EmbeddedAccessRules::canWrite(const CloudWrite &write, const std::optional<QVariantMap> &before,
                                   const std::optional<QVariantMap> &after)
{
    if (write.path.segments().first() == kSystemLogs && isCrashReportCreate(write, before))
        return true;
    if (!signedIn() || uid().isEmpty())
        return false;
    if (write.kind == CloudWrite::Kind::Verify)
        return true;
    const QStringList &s = write.path.segments();
    const QString &top = s.first();
    if (top == kShops) {
        const QString &shopId = s[1];
        if (s.size() == 2) {
            // The assistant's monthly allowance is the backend's to set.
            const auto cap = [](const std::optional<QVariantMap> &shop) {
                return shop ? shop->value(kAiMonthlyPointCap) : QVariant();
            };
            if (after && cap(after) != cap(before))
                return false;
            if (!before)
                return shopId == uid() && (!after || ownerOf(after) == uid());
            if (isMember(shopId))
                return !after || ownerOf(after) == ownerOf(before);
            // The administrator switches single entries of a shop's features, nothing else of it.
            return isAdmin() && isFeatureEntryUpdate(write, before);
        }
        // The month's assistant points are counted by the backend only.
        if (s[2] == kAiUsage)
            return false;
        // An assistant conversation is written and deleted only by the account it names, and a
        // new or rewritten one must name the writer.
        if (s[2] == kAiChats)
            return s.size() == 4 && isMember(shopId) && namesAccount(before, uid()) && namesAccount(after, uid());
        // The chart of accounts is written by the shop's owner alone (until the shop exists, by the
        // account whose id it will carry); its members read it.
        if (s[2] == kAccounts) {
            const std::optional<QVariantMap> shop = shopDocument(shopId);
            return shop ? ownerOf(shop) == uid() : shopId == uid();
        }
        return ownsTreeOf(shopId) || canWriteAsBuyer(write, before, after);
    }
    if (top == kUsers)
        return s[1] == uid();
    if (isPlatformCollection(top)) {
        if (isAdmin())
            return true;
        if (top == kSystemLogs)
            return !before && write.kind == CloudWrite::Kind::Set;
        if (top == kAdminBroadcasts && s.size() == 2)
            return isReadByUpdate(write, before);
        return false;
    }
    return false;
}

bool EmbeddedAccessRules::canReadAsBuyer(const QStringList &s, const std::optional<QVariantMap> &data)
{
    if (s.size() != 4 || uid().isEmpty())
        return false;
    if (s[2] == kShopCounter)
        return s[3] == kCounter;
    if (s[2] != kOnlineOrders)
        return false;
    // The creation reads the order's document first: a missing one tells nothing of anyone's.
    if (!data)
        return true;
    const QVariant createdBy = data->value(u"createdBy"_s);
    return cloud_value::kindOf(createdBy) == cloud_value::Kind::String && createdBy.toString() == uid();
}

std::optional<QVariantMap> EmbeddedAccessRules::stateAfterCommit(const CloudPath &path)
{
    std::optional<QVariantMap> state;
    if (auto stored = m_server.read(path))
        state = std::move(stored->data);
    for (const CloudWrite &w : m_commitWrites) {
        if (w.path == path && w.kind != CloudWrite::Kind::Verify)
            state = embedded_write::apply(w, state, Timestamp());
    }
    return state;
}

bool EmbeddedAccessRules::canWriteAsBuyer(const CloudWrite &write, const std::optional<QVariantMap> &before,
                                          const std::optional<QVariantMap> &after)
{
    const QStringList &s = write.path.segments();
    if (s.size() != 4 || !after || isMember(s[1]))
        return false;
    const CloudPath counterPath = CloudPath::fromSegments({kShops, s[1], kShopCounter, kCounter});
    if (s[2] == kShopCounter) {
        if (s[3] != kCounter)
            return false;
        for (auto it = after->begin(); it != after->end(); ++it) {
            if (it.key() != kLastOrderNumber && it.key() != u"updatedAt")
                return false;
        }
        const std::optional<qint64> was = lastOrderNumberOf(before);
        const QVariant now = after->value(kLastOrderNumber);
        return was && cloud_value::kindOf(now) == cloud_value::Kind::Integer && now.toLongLong() == *was + 1;
    }
    if (s[2] != kOnlineOrders || before || write.kind != CloudWrite::Kind::Set || write.merge)
        return false;
    const QVariant status = after->value(u"status"_s);
    const QVariant createdBy = after->value(u"createdBy"_s);
    if (cloud_value::kindOf(status) != cloud_value::Kind::String || status.toString() != u"pending")
        return false;
    if (cloud_value::kindOf(createdBy) != cloud_value::Kind::String || createdBy.toString() != uid())
        return false;
    for (const QString &key : kShopOnlyOrderKeys) {
        if (after->contains(key))
            return false;
    }
    // The number is the one this very commit takes from the counter: one above what the counter
    // held before, and what it holds after.
    const QVariant number = after->value(u"orderNumber"_s);
    if (cloud_value::kindOf(number) != cloud_value::Kind::Integer)
        return false;
    std::optional<QVariantMap> counterBefore;
    if (auto stored = m_server.read(counterPath))
        counterBefore = std::move(stored->data);
    const std::optional<qint64> was = lastOrderNumberOf(counterBefore);
    const std::optional<qint64> taken = lastOrderNumberOf(stateAfterCommit(counterPath));
    return was && taken && number.toLongLong() == *taken && *taken == *was + 1;
}

void EmbeddedAccessRules::requireRead(const CloudPath &documentPath, const std::optional<QVariantMap> &data)
{
    if (!canRead(documentPath, data))
        throw CloudError(cloud_codes::permissionDenied, u"Missing or insufficient permissions."_s);
}

void EmbeddedAccessRules::requireWrite(const CloudWrite &write, const std::optional<QVariantMap> &before,
                                       const std::optional<QVariantMap> &after)
{
    if (!canWrite(write, before, after))
        throw CloudError(cloud_codes::permissionDenied, u"Missing or insufficient permissions."_s);
}

void EmbeddedAccessRules::requireFile(const QString &objectPath)
{
    if (!canUseFile(objectPath))
        throw CloudError(cloud_codes::permissionDenied, u"User does not have permission to access this object."_s);
}

} // namespace norvale
