#pragma once

#include "core/base/clock.h"
#include "core/cloud/document_snapshot.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CloudDatabase;
class CrashLog;
class ListenerRegistration;
class PreferencesStore;

// The work of the signed-in shell that needs the shop id, started once with the first shop id
// the main screen sees and stopped with the main screen (which owns this object): the product
// list is warmed, the crash log learns the shop, the shop is marked present now and every
// 180 seconds, a session entry goes to the shop's log, platform broadcasts are listened to and
// each new one is offered once, and pictures start preloading. Every cloud write here fails
// silently: none of it may disturb the shell.
class ShopDependentServices : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPresenceInterval{180};
    static constexpr int kBroadcastQueryLimit = 5;
    static constexpr int kMaxStoredBroadcastIds = 50;
    static constexpr qint64 kMaxBroadcastAgeHours = 48;
    static inline const QString kShownBroadcastIdsKey = QStringLiteral("shown_broadcast_ids");
    static inline const QString kSessionMessage = QStringLiteral("بدء جلسة جديدة");

    struct Hooks {
        // Starts the shop's product stream so its cache fills before the first product screen.
        std::function<void(const QString &shopId)> warmProducts;
        // Starts preloading the shop's pictures; runs to its end on its own.
        std::function<void(const QString &shopId)> preloadImages;
    };

    ShopDependentServices(CloudDatabase &database, Clock &clock, PreferencesStore *preferences, CrashLog *crashLog,
                          Hooks hooks = {}, QObject *parent = nullptr);
    ~ShopDependentServices() override;

    // Starts everything; later calls (another shop id included) do nothing.
    void initializeShopDependentServices(const QString &shopId);
    bool isStarted() const { return m_shopServicesStarted; }
    // Cancels the presence timer and both broadcast listeners, and drops a notice not yet shown.
    void stop();

    // The broadcast of a snapshot to show, as an index into `docs`: the first that is not in
    // `shownIds`, not yet read by the shop, and at most 48 whole hours old. A broadcast whose
    // `readBy` holds the shop is added to `shownIds` on the way; one without `createdAt`, or
    // older, is passed over unmarked.
    static std::optional<qsizetype> pickBroadcast(const QList<DocumentSnapshot> &docs, const QString &shopId,
                                                  const Timestamp &now, QSet<QString> &shownIds);

    // The ids this device has shown (loaded ones first), as stored: oldest first, at most 50.
    const QStringList &storedBroadcastIds() const { return m_storedBroadcastIds; }

Q_SIGNALS:
    // A broadcast to show now (BroadcastNotice::fromBroadcast gives its texts); emitted one
    // event-loop turn after the snapshot, and only while the services run.
    void broadcastNoticeRequested(const QString &broadcastId, const QVariantMap &data);

private:
    void _updatePresence(const QString &shopId);
    void schedulePresence();
    void _logSessionStart(const QString &shopId);
    void _loadShownBroadcastIds();
    void _startBroadcastListener(const QString &shopId);
    void handleBroadcastSnapshot(const QuerySnapshot &snapshot);
    void _persistBroadcastId(const QString &id);
    void markBroadcastRead(const QString &id);

    CloudDatabase &m_database;
    Clock &m_clock;
    PreferencesStore *m_preferences;
    CrashLog *m_crashLog;
    Hooks m_hooks;

    bool m_shopServicesStarted = false;
    bool m_stopped = false;
    QString m_shopId;
    QSet<QString> m_shownBroadcastIds;
    QStringList m_storedBroadcastIds;
    TimerHandle m_presenceTimer;
    std::unique_ptr<ListenerRegistration> m_globalBroadcastSubscription;
    std::unique_ptr<ListenerRegistration> m_shopBroadcastSubscription;
};

} // namespace norvale
