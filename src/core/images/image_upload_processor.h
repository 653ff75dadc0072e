#pragma once

#include "core/base/clock.h"
#include "core/sync/cloud_sync_writer.h"
#include "core/utils/document_type.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <exception>
#include <functional>
#include <optional>

namespace norvale {

class CloudDatabase;
class CloudFileStore;
class LocalImageService;
class LocalStorageService;
class PictureRecords;

// Replays the queued picture uploads (uploadProductImage, uploadCompositeImage, uploadShopLogo):
// uploads the file behind the record's "local://" reference to the cloud file store, then puts
// the store's download address in place of the reference, in the cloud document and in the local
// record.
//
// A picture whose product or composite document has not reached the cloud yet is kept: the
// answer is a failure the engine retries, never a success that would drop the record. Errors map
// as the engine reads them: permission-denied parks the record, no answer from the cloud
// (unavailable, deadline-exceeded, network) is no attempt, every other refusal is a failure.
class ImageUploadProcessor final : public SyncUploadHandler {
public:
    enum class Target { Product, Composite, Logo };
    // A new document id of the given kind, for a reference whose file name is empty.
    using NewDocumentId = std::function<QString(DocumentType)>;

    ImageUploadProcessor(CloudDatabase &database, CloudFileStore &files, LocalImageService &images,
                         LocalStorageService &local, PictureRecords &pictures, Clock &clock,
                         NewDocumentId newDocumentId = {});

    QCoro::Task<WriteOutcome> upload(SyncTransaction transaction) override;

    // shops/{shop}/product_images/{id}/{file}, shops/{shop}/packages_images/{id}/{file},
    // shops/{shop}/logo/{file}.
    static QString objectPath(Target target, const QString &shopId, const QString &recordId, const QString &fileName);
    // By the lower-cased name's ending (.png, .webp, and .gif but for a logo; else JPEG), unless
    // the bytes themselves are a PNG, JPEG, GIF or WebP picture: then the bytes decide, since a
    // compressed picture keeps its source's name while holding JPEG data.
    static QString _contentTypeFor(Target target, const QString &fileName, const QByteArray &bytes);
    // The last "/"-separated segment of the reference; when empty, a new id (product or shop
    // kind) or, for a composite, the current milliseconds, followed by ".jpg".
    QString _objectFileName(Target target, const QString &reference) const;
    // The first entry equal to `reference` becomes `address`. Without one, and when
    // `appendWhenMissing`: an entry that is an address of the same stored object becomes
    // `address`, else `address` is appended. Answers whether an entry was replaced.
    static bool _swapReference(QVariantList &urls, const QString &reference, const QString &address,
                               bool appendWhenMissing);
    static WriteOutcome classify(std::exception_ptr error);

private:
    QCoro::Task<WriteOutcome> _processImageUploadOperation(SyncTransaction transaction);
    QCoro::Task<WriteOutcome> _processCompositeImageUploadOperation(SyncTransaction transaction);
    QCoro::Task<WriteOutcome> _processShopLogoUploadOperation(SyncTransaction transaction);
    QCoro::Task<WriteOutcome> uploadRecordPicture(Target target, SyncTransaction transaction);
    std::optional<QString> _getLocalImageFile(const QString &reference) const;
    // Uploads the file and answers its download address.
    QCoro::Task<QString> putFile(QString objectPath, QString file, Target target);
    void updateLocalRecord(Target target, const QString &shopId, const QString &recordId, const QString &reference,
                           const QString &address);

    CloudDatabase &m_database;
    CloudFileStore &m_files;
    LocalImageService &m_images;
    LocalStorageService &m_local;
    PictureRecords &m_pictures;
    Clock &m_clock;
    NewDocumentId m_newDocumentId;
};

} // namespace norvale
