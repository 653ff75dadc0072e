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

#include <optional>

namespace norvale {

class Clock;
class CloudDatabase;
class DocumentSnapshot;
class LocalImageService;
class LocalStorageService;
class SyncQueue;
class SyncService;

// Repairs a shop's pictures and catalogue documents in the cloud, on request from the settings
// screen:
// - migrateAll queues the uploads of pictures that cloud documents still hold as "local://"
//   references, and counts references whose file is gone and orphan products and composites;
// - cleanupOrphans deletes empty product and composite documents and ghost products (a missing
//   or empty product document with documents in its subcollections), with those subcollections.
//
// Both work on the cloud directly, one awaited call after another, and never touch the local
// store; migrateAll writes only into the sync queue. A product the sync queue still creates or
// writes is never an orphan: its layers and movements may have synced before the product itself,
// and deleting them would lose its stock history. A document that can't be read is left alone.
class ImageSyncMigrationService {
public:
    // The product subcollections both operations look at, in order.
    static const QStringList &productSubcollections();

    ImageSyncMigrationService(LocalStorageService &local, SyncService &sync, SyncQueue &queue, CloudDatabase &database,
                              LocalImageService &images, Clock &clock);

    QCoro::Task<ImageMigrationReport> migrateAll(QString shopId);
    QCoro::Task<OrphanCleanupReport> cleanupOrphans(QString shopId);

private:
    struct _OrphanDeleteResult {
        int subdocs = 0;
        int errors = 0;
        bool parentDeleted = false;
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

    // Deletes every document of the product's subcollections, then the product document.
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

    // Whether a queued record (batch members included) still adds, sets or updates the product.
    bool hasQueuedProductWrite(const QString &shopId, const QString &productId) const;
    bool hasQueuedProductWrite(const CloudPath &product) const;
    // prefix + id + "_" + microseconds, never the same twice even within one microsecond.
    QString nextQueueId(const QString &prefix, const QString &id);

    static CloudPath shopPath(const QString &shopId);
    static bool hasNoData(const DocumentSnapshot &doc);

    LocalStorageService &m_local;
    SyncService &m_sync;
    SyncQueue &m_queue;
    CloudDatabase &m_database;
    LocalImageService &m_images;
    Clock &m_clock;
    qint64 m_lastQueueMicros = 0;
};

extern const Provider<ImageSyncMigrationService> imageSyncMigrationServiceProvider;

} // namespace norvale
