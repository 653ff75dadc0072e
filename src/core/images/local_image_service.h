#pragma once

#include "core/base/clock.h"
#include "core/images/local_image_reference.h"
#include "core/images/storage_path_parts.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace norvale {

// Keeps the pictures users attach to records as files on this machine, so a picture is usable at
// once and offline. A save compresses the picture into the shop's folder
//   {image root}/image/{shopId}/products/{productId}/{ms}{ext}
//   {image root}/image/{shopId}/composites/{compositeId}/{ms}{ext}
//   {image root}/image/{shopId}/logo/logo_{ms}{ext}
// and answers its "local://" reference (LocalImageReference), which the record holds until the
// sync engine's upload puts the store's download address in its place. Download addresses of the
// store map back to the same files, so a picture uploaded elsewhere is kept here once.
//
// No reference or address ever names a file outside the image root: every segment is checked
// (isSafePathSegment), and every resolved path is checked to lie below the root.
class LocalImageService : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString imageRoot;  // empty: defaultImageRoot()
        Clock *clock = &Clock::system();
        // Hosts whose addresses count as remote pictures and may be fetched. http is accepted
        // only from a loopback host (the embedded store); every other host needs https.
        QStringList storeHosts = defaultStoreHosts();
        std::chrono::milliseconds downloadTimeout{30000};
        qint64 maxDownloadBytes = 20 * 1024 * 1024;
    };

    // The user's documents folder joined with "kestrune".
    static QString defaultImageRoot();
    static QStringList defaultStoreHosts();

    // Under the default root, with the system clock and the platform's store hosts.
    explicit LocalImageService(QObject *parent = nullptr);
    explicit LocalImageService(Options options, QObject *parent = nullptr);
    ~LocalImageService() override;

    const QString &imageRoot() const { return m_root; }

    // Each answers the new reference; a folder or file that can't be made, or an id that is not
    // a safe path segment, reaches the caller as AppError.
    QCoro::Task<QString> saveProductImageLocally(QString sourceFile, QString productId, QString shopId);
    QCoro::Task<QString> saveCompositeImageLocally(QString compositeId, QString sourceFile, QString shopId);
    QCoro::Task<QString> saveShopLogoLocally(QString sourceFile, QString shopId);

    // The existing file behind a reference, or none. Never fails.
    std::optional<QString> getLocalImageFile(QStringView reference) const;
    // The file a reference names, whether it exists or not; none for a reference of no known form.
    std::optional<QString> localPathFor(const LocalImageReference &reference) const;

    static bool isLocalPath(QStringView text);
    bool isRemotePath(QStringView text) const;
    // Whether the address may be fetched: a store host, over https (http from loopback only).
    bool isFetchableStoreAddress(QStringView address) const;

    // The existing local copy of a download address, or none. Never fails.
    std::optional<QString> getLocalFileForRemoteStorageUrl(QStringView address) const;
    // The local copy, fetched first when there is none; none when the address is of no known
    // form or not the store's, or the fetch fails, times out, answers other than 200 or is larger
    // than the limit. A failed fetch leaves no file. Never fails.
    QCoro::Task<std::optional<QString>> ensureLocalCopyOfRemoteStorageUrl(QString address);

private:
    QString _getAppDataDirectory() const;
    QString _getShopImagesDirectory(const QString &shopId) const;
    static QCoro::Task<QByteArray> _optimizeImage(QString file);
    static std::optional<StoragePathParts> _parseFirebaseStoragePath(QStringView address);

    QCoro::Task<QString> saveInto(LocalImageReference::Kind kind, QString shopId, QString recordId,
                                  QString sourceFile, QString prefix);
    // A path below the root made of checked segments; none when it would leave the root.
    std::optional<QString> pathBelowRoot(const QStringList &segments) const;
    std::optional<QString> fileForParts(const StoragePathParts &parts) const;
    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url);
    QNetworkAccessManager &network();

    Options m_options;
    QString m_root;
    QNetworkAccessManager *m_network = nullptr;
    // Names chosen but not yet written, so pictures saved in the same millisecond differ.
    QSet<QString> m_reserved;
};

// The application's picture service, under the default root.
extern const Provider<LocalImageService> localImageServiceProvider;

} // namespace norvale
