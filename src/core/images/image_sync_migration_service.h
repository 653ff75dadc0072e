#pragma once

#include "core/cloud/cloud_path.h"
#include "core/images/image_migration_report.h"
#include "core/images/orphan_cleanup_report.h"
#include "core/providers/provider_container.h"
#include "core/sync/sync_operation.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace norvale {

class Clock;
class CloudDatabase;
class DeadLetterStore;
class DocumentSnapshot;
class LocalImageService;
class PictureRecords;
class SyncQueue;
class SyncService;

// Repairs a shop's pictures and catalogue documents in the cloud, on request from the settings
// screen:
// - migrateAll queues the uploads of pictures that cloud documents still hold as "local://"
//   references, and counts references whose file is gone and orphan products and composites;
// - cleanupOrphans deletes empty product and composite documents and ghost products (a missing
//   or empty product document with documents in its subcollections), with those subcollections.
//
// Both work on the cloud directly, one awaited call after another, and never change the local
// store; migrateAll writes only into the sync queue. A product's layers and movements may reach
// the cloud before the product itself, so a product is never an orphan while this machine still
// has it: a queued or dead-lettered record that writes it, or its record in the local products
// box. The queue is looked at before and after every listing, since the engine may apply a
// write in between. Another till's queue can't be seen from here: no subcollection document
// younger than the grace period is deleted (its newest date among lastSyncedAt, createdAt,
// timestamp and updatedAt; one without a readable date counts as young), and a product with one
// keeps everything under it. A document that can't be read is left alone.
class ImageSyncMigrationService {
public:
    // The product subcollections both operations look at, in order.
    static const QStringList &productSubcollections();

    // The setting (hours) and its default.
    static inline const QString kGracePeriodKey = QStringLiteral("images/orphanGracePeriodHours");
    static constexpr std::chrono::hours kDefaultGracePeriod{24};

    ImageSyncMigrationService(const PictureRecords &pictures, SyncService &sync, SyncQueue &queue,
                              DeadLetterStore &deadLetters, CloudDatabase &database, LocalImageService &images,
                              Clock &clock, std::chrono::milliseconds gracePeriod = kDefaultGracePeriod);

    QCoro::Task<ImageMigrationReport> migrateAll(QString shopId);
    QCoro::Task<OrphanCleanupReport> cleanupOrphans(QString shopId);

private:
    struct _OrphanDeleteResult {
        int subdocs = 0;
        int errors = 0;
        bool parentDeleted = false;
        int kept = 0;  // subcollection documents younger than the grace period
    };

    // One kind of catalogue record whose pictures are queued.
    struct PictureTarget {
        QString collection;
        QString idField;
        SyncOperation operation;
        QString queueIdPrefix;
        int ImageMigrationReport::*uploads;
        bool isProduct;
    };

    // Deletes every document of the product's subcollections, then the product document; nothing
    // when the product is written here again meanwhile or any of those documents is young.
    QCoro::Task<_OrphanDeleteResult> _deleteOrphanProduct(CloudPath product);

    // Queues the pictures of one collection; answers the ids of the documents listed.
    QCoro::Task<void> queueCollectionPictures(QString shopId, PictureTarget target, ImageMigrationReport &report,
                                              QSet<QString> &countedOrphans, std::optional<QSet<QString>> &listedIds);
    QCoro::Task<void> queueLogo(QString shopId, ImageMigrationReport &report);
    QCoro::Task<int> countGhostProducts(QString shopId, QSet<QString> alreadyCounted);
    // Product paths of the shop that subcollection documents hang under, each once, in the order
    // found. A collection-group query that fails is left out.
    QCoro::Task<QList<CloudPath>> ghostParentPaths(QString shopId);
    void noteLocalOnlyProducts(const QString &shopId, const QSet<QString> &cloudIds);

    // Ids of the shop's products that a queued or dead-lettered record (batch members included)
    // still adds, sets or updates.
    QSet<QString> productsStillWritten(const QString &shopId) const;
    // Whether this machine still has the product: written by such a record, or in the local
    // products box (a box that can't be read counts as holding it).
    bool isStillWritten(const QString &shopId, const QString &productId) const;
    bool isStillWritten(const CloudPath &product) const;
    // Newer than the grace period, or of no readable age.
    bool isYoung(const DocumentSnapshot &doc) const;
    // prefix + id + "_" + microseconds, never the same twice even within one microsecond.
    QString nextQueueId(const QString &prefix, const QString &id);

    static CloudPath shopPath(const QString &shopId);
    static bool hasNoData(const DocumentSnapshot &doc);

    const PictureRecords &m_pictures;
    SyncService &m_sync;
    SyncQueue &m_queue;
    DeadLetterStore &m_deadLetters;
    CloudDatabase &m_database;
    LocalImageService &m_images;
    Clock &m_clock;
    std::chrono::milliseconds m_gracePeriod;
    qint64 m_lastQueueMicros = 0;
};

extern const Provider<ImageSyncMigrationService> imageSyncMigrationServiceProvider;

} // namespace norvale
