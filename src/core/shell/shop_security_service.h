#pragma once

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

namespace norvale {

class CloudDatabase;
class LocalStorageService;

// Makes sure a signed-in account never works on a shop another account left in the local store:
// when the cached shop is gone from the cloud, has no owner, or belongs to someone who does not
// employ this account as an active employee, the shop's local data is wiped so the account starts
// from its own shop's cloud state. Only positive findings wipe: a read that fails, times out or
// comes from a cache, a value of an unexpected kind, or a shop whose creation is still queued for
// the cloud or was dead-lettered keeps everything.
class ShopSecurityService : public QObject {
    Q_OBJECT
public:
    static inline const QString kShopsBox = QStringLiteral("shops");
    static inline const QString kSyncQueueBox = QStringLiteral("sync_queue");
    static inline const QString kDeadLetterBox = QStringLiteral("dead_letter");

    ShopSecurityService(LocalStorageService &storage, CloudDatabase &database, QObject *parent = nullptr);

    // True when the account may keep the cached data (or there is nothing to judge, or the check
    // could not decide); false when the cached data was wiped. Never throws.
    QCoro::Task<bool> validateShopOwnership(QString uid);

    // Wipes the shop boxes and logs how many were cleared. The sync queue keeps its unsent
    // records, and every box that holds a record not yet in the cloud (one the queue or a dead
    // letter still names) is kept with them. Never throws.
    QCoro::Task<void> clearShopData();

    // The cached shop's id among the "shops" box entries (ascending keys): the first shop record
    // with an owner, else the first shop record at all. Cross-reference copies (entries with
    // "_shopId") are never taken for the shop itself.
    static std::optional<QString> cachedShopId(const QMap<QString, QVariant> &entries);

private:
    enum class Finding { keep, wipe };

    QCoro::Task<Finding> judge(QString uid, QString shopId);
    bool isShopCreationPending(const QString &shopId) const;
    // The shop boxes that hold the document of a queued or dead-lettered record; every shop box
    // when a record can't be placed or the queue can't be read.
    QSet<QString> boxesWithUnsentRecords() const;

    LocalStorageService &m_storage;
    CloudDatabase &m_database;
};

} // namespace norvale
