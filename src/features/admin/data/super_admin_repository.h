#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_database.h"
#include "core/providers/provider_container.h"
#include "features/admin/domain/admin_shop_summary.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>

#include <optional>

namespace norvale {

// Every shop of the platform, newest first, and how many shop documents could not be read (each
// left out and logged, so one malformed shop never blanks the list).
struct AdminShopList {
    QList<AdminShopSummary> shops;
    int unreadable = 0;
};

// The platform administrator's reads and writes, online only: nothing here is stored locally or
// queued. Counts are the database's own count aggregation, so no sale or log is downloaded.
class SuperAdminRepository {
public:
    static constexpr int kAuditLimit = 30;
    static constexpr int kNotificationLimit = 30;
    static constexpr int kShopLogLimit = 10;
    static constexpr std::chrono::milliseconds kRetryDelay{1000};

    SuperAdminRepository(CloudDatabase &database, Clock &clock) : m_database(database), m_clock(clock) {}

    // Ordered by createdAt descending (a shop without one is not listed); a failed query is tried
    // once more after a second, and a second failure is thrown. The two figures of every shop are
    // fetched for all shops at once.
    QCoro::Task<AdminShopList> getAllShops();
    // Sales whose createdAt lies in today's Iraq business day; 0 on any error.
    QCoro::Task<int> getShopTodaySalesCount(QString shopId);
    // "crash" logs of the last 24 hours; 0 on any error.
    QCoro::Task<int> getShopRecentCrashCount(QString shopId);
    // The lists below: the documents' fields with "id" first (a stored "id" replaces it); empty on error.
    QCoro::Task<QList<QVariantMap>> getRecentAuditLog();
    QCoro::Task<QList<QVariantMap>> getRecentAdminNotifications();
    QCoro::Task<QList<QVariantMap>> getShopAppLogs(QString shopId);
    // One broadcast record; shopId none is a message to every shop, written as an explicit null.
    QCoro::Task<void> sendBroadcast(QString body, std::optional<QString> shopId, QString title, QString type);
    // The one entry shopFeatures.{featureId} of an existing shop document; the others stay.
    QCoro::Task<void> updateFeatureFlag(QString shopId, QString featureId, bool value);

private:
    QCoro::Task<QuerySnapshot> queryShops();
    QCoro::Task<AdminShopSummary> withStats(AdminShopSummary summary);
    QCoro::Task<QList<QVariantMap>> listOf(CloudQuery query, QString what);

    CloudDatabase &m_database;
    Clock &m_clock;
};

extern const Provider<SuperAdminRepository> superAdminRepositoryProvider;

} // namespace norvale
