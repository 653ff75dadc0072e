#pragma once

#include "core/backup/backup_archive.h"
#include "core/backup/backup_cipher.h"
#include "core/backup/backup_result.h"
#include "core/base/clock.h"
#include "core/storage/box_value_codec.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace norvale {

class LocalStorageService;

struct BackupServiceOptions {
    QString backupsDirectory;  // empty: defaultBackupsDirectory()
    QString imageRoot;         // the pictures' root, holding image/<shop id>/; empty: the local image service's
    BackupKdfLimits kdfLimits = BackupKdfLimits::moderate();
    BackupLimits limits;
    Clock *clock = &Clock::system();
    // Shows a folder in the system's file manager; true when the system took it. Empty: the
    // desktop's own (QDesktopServices).
    std::function<bool(const QUrl &folder)> openFolder;
};

// Writes one shop's local records and pictures into a passphrase-sealed backup file and restores
// such a file into the local store. It never touches the cloud; the only sync work a restore brings
// is the shop's own queued transactions carried in the file.
//
// A backup holds every entry of every box that belongs to the shop (its key carries the shop id,
// or its record names the shop), in the stored form, so a restore gives the boxes back exactly
// what they held, timestamps included. A restore checks everything before it writes: the
// passphrase, every archive entry's name, the size, the shop of every record; then all records
// go in one write group and pictures only after that commit.
class BackupService : public QObject {
    Q_OBJECT
public:
    BackupService(LocalStorageService &store, BackupServiceOptions options, QObject *parent = nullptr);
    ~BackupService() override;

    // {Documents}/kestrune/backups
    static QString defaultBackupsDirectory();
    const QString &backupsDirectory() const { return m_backupsDirectory; }

    // Never throw: every failure becomes the result's Arabic message. The heavy work runs on a
    // worker thread; a backup streams into its file with one picture in memory at a time.
    QCoro::Task<BackupResult> createLocalBackup(bool includeImages, QString shopId, QString passphrase);
    QCoro::Task<BackupResult> restoreFromLocalBackup(QString filePath, bool restoreImages, QString shopId,
                                                     QString passphrase);

    // Entries {filePath, fileName, shopId, timestamp, sizeBytes, sizeMB, createdAt}, newest first.
    QList<QVariantMap> listLocalBackups() const;
    bool deleteLocalBackup(const QString &filePath) const;
    // Desktop systems have no share sheet: the file's folder opens in the file manager, where the
    // owner copies it to a USB stick or drags it into a message. Throws BackupError when the file
    // is missing or the system refuses.
    QCoro::Task<void> shareBackup(QString filePath);

    // Whether a stored entry belongs to the shop: a record that names a shop ("shopId", or
    // "_shopId" for the owner's cross reference) must name this one; one that names none must
    // carry the shop id in its key.
    static bool belongsToShop(const QString &key, const QVariant &value, const QString &shopId);

Q_SIGNALS:
    // During a backup: pictures written so far out of all of them.
    void progressChanged(qint64 done, qint64 total);

private:
    struct Gathered;
    struct PreparedRestore;

    Gathered _exportHiveData(const QString &shopId) const;
    // Adds the pictures under `folder`, one at a time; runs on the worker.
    static void _exportImages(const QString &folder, BackupArchiveWriter &zip, qint64 &count, qint64 &bytes,
                              const std::function<void(qint64 done, qint64 total)> &progress);
    PreparedRestore prepareRestore(const QList<BackupArchive::Entry> &entries, const QString &shopId) const;
    void _restoreHiveData(const PreparedRestore &prepared);
    // Writes the pictures of the opened archive; runs on the worker.
    int _restoreImages(const QString &shopId, const QByteArray &archive) const;
    QString _getShopImagesDirectory(const QString &shopId) const;
    QString stampNow() const;

    LocalStorageService &m_store;
    QString m_backupsDirectory;
    QString m_imageRoot;
    BackupKdfLimits m_kdfLimits;
    BackupLimits m_limits;
    Clock *m_clock;
    std::function<bool(const QUrl &)> m_openFolder;
    BoxValueCodec m_codec;
};

} // namespace norvale
