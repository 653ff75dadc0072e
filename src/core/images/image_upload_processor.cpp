/*
 * Carries out queued picture uploads: it finds the file behind a local reference, stores its bytes
 * in the cloud file store and writes the download address into the cloud document. upload picks
 * the path by operation; product and composite pictures share one path, while the logo has a
 * shorter one of its own. For records the cloud document is changed first and the local one after
 * it, and a local failure does not undo the success. Exceptions from the cloud steps are turned
 * into a WriteOutcome for the caller.
 */
#include "core/images/image_upload_processor.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_file_store.h"
#include "core/images/local_image_service.h"
#include "core/images/picture_records.h"
#include "core/services/local_storage_service.h"

#include <QFile>
#include <QLoggingCategory>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace norvale {

Q_LOGGING_CATEGORY(lcImageUpload, "norvale.images.upload")

namespace {

const QString kImageUrls = u"imageUrls"_s;

// Judges by the leading bytes alone. An empty answer means that no signature matched, and the
// caller then falls back on the file name.
QString sniffedContentType(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return u"image/png"_s;
    if (bytes.startsWith("\xff\xd8\xff"))
        return u"image/jpeg"_s;
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return u"image/gif"_s;
    // RIFF also opens other formats, such as WAV, so bytes 8 to 11 must read WEBP as well. The
    // size test makes sure those twelve bytes exist.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return u"image/webp"_s;
    return {};
}

// The object path a download address serves, for telling two addresses of one object apart
// from addresses of different ones (a re-upload gets a fresh token).
std::optional<QString> objectPathOf(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // The path must stay encoded while it is split. In /b/x/o/shops%2Fs1%2Flogo%2Fa.png the
    // segment after "o" holds the whole object name, which is then decoded to shops/s1/logo/a.png;
    // decoding first would cut it at its slashes. The token is in the query and so plays no part.
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    const qsizetype o = segments.indexOf(u"o"_s);
    if (o < 0 || o + 1 >= segments.size())
        return std::nullopt;
    return QUrl::fromPercentEncoding(segments[o + 1].toUtf8());
}

// Target::Logo would come out as products as well; the callers here pass Product or Composite
// only.
QString collectionOf(ImageUploadProcessor::Target target)
{
    return target == ImageUploadProcessor::Target::Composite ? u"composite_products"_s : u"products"_s;
}

} // namespace

ImageUploadProcessor::ImageUploadProcessor(CloudDatabase &database, CloudFileStore &files, LocalImageService &images,
                                           LocalStorageService &local, PictureRecords &pictures, Clock &clock,
                                           NewDocumentId newDocumentId)
    : m_database(database), m_files(files), m_images(images), m_local(local), m_pictures(pictures), m_clock(clock),
      m_newDocumentId(std::move(newDocumentId))
{
}

// Operations that are unknown or no picture upload answer unexpected, which keeps them apart from
// uploads that were tried and failed.
QCoro::Task<WriteOutcome> ImageUploadProcessor::upload(SyncTransaction transaction)
{
    if (!transaction.operation)
        co_return WriteOutcome::unexpected(u"unknown operation "_s + transaction.operationName);
    switch (*transaction.operation) {
    case SyncOperation::uploadProductImage:
        co_return co_await _processImageUploadOperation(std::move(transaction));
    case SyncOperation::uploadCompositeImage:
        co_return co_await _processCompositeImageUploadOperation(std::move(transaction));
    case SyncOperation::uploadShopLogo:
        co_return co_await _processShopLogoUploadOperation(std::move(transaction));
    default:
        co_return WriteOutcome::unexpected(u"not a picture upload: "_s + transaction.operationName);
    }
}

// The composite folder is packages_images although the collection is composite_products, so one
// can't be derived from the other. A logo has no record level, and its recordId is ignored.
QString ImageUploadProcessor::objectPath(Target target, const QString &shopId, const QString &recordId,
                                         const QString &fileName)
{
    switch (target) {
    case Target::Product:
        return u"shops/"_s + shopId + u"/product_images/"_s + recordId + u'/' + fileName;
    case Target::Composite:
        return u"shops/"_s + shopId + u"/packages_images/"_s + recordId + u'/' + fileName;
    case Target::Logo:
        return u"shops/"_s + shopId + u"/logo/"_s + fileName;
    }
    return {};
}

QString ImageUploadProcessor::_contentTypeFor(Target target, const QString &fileName, const QByteArray &bytes)
{
    // The content outranks the name: a file called photo.png that holds JPEG data is sent as
    // image/jpeg.
    const QString sniffed = sniffedContentType(bytes);
    if (!sniffed.isEmpty())
        return sniffed;
    const QString name = fileName.toLower();
    if (name.endsWith(u".png"_s))
        return u"image/png"_s;
    if (name.endsWith(u".webp"_s))
        return u"image/webp"_s;
    // A logo named .gif without a GIF signature falls through to image/jpeg, while one whose bytes
    // do say GIF was already answered above.
    if (name.endsWith(u".gif"_s) && target != Target::Logo)
        return u"image/gif"_s;
    return u"image/jpeg"_s;
}

QString ImageUploadProcessor::_objectFileName(Target target, const QString &reference) const
{
    // Keeping the reference's own file name gives a repeated upload the same object path, so it
    // replaces the object instead of adding another, and _swapReference can recognise the earlier
    // address. Only a reference ending in a slash needs a generated name.
    const QString last = reference.section(u'/', -1);
    if (!last.isEmpty())
        return last;
    if (target == Target::Composite)
        return QString::number(m_clock.now().toMillis()) + u".jpg"_s;
    const DocumentType kind = target == Target::Logo ? DocumentType::shop : DocumentType::product;
    const QString id = m_newDocumentId ? m_newDocumentId(kind) : CloudDatabase::newDocumentId();
    return id + u".jpg"_s;
}

// Answers true when an existing entry was replaced, and false when the list is unchanged or the
// address was appended. Replacing in place keeps the order of the pictures, and only the first
// match is changed.
bool ImageUploadProcessor::_swapReference(QVariantList &urls, const QString &reference, const QString &address,
                                          bool appendWhenMissing)
{
    for (QVariant &entry : urls) {
        if (entry.typeId() == QMetaType::QString && entry.toString() == reference) {
            entry = address;
            return true;
        }
    }
    if (!appendWhenMissing)
        return false;
    // An upload replayed after its answer was lost finds its own earlier address in place of the
    // reference: that entry is renewed rather than the picture listed twice.
    const auto object = objectPathOf(address);
    for (QVariant &entry : urls) {
        // The test on object matters: two addresses without an object path would otherwise compare
        // equal as empty optionals, and an unrelated entry would be overwritten.
        if (object && entry.typeId() == QMetaType::QString && objectPathOf(entry.toString()) == object) {
            entry = address;
            return true;
        }
    }
    urls.append(address);
    return false;
}

// Rethrows the stored exception to sort it by type. A refused permission and a call that got no
// answer have outcomes of their own, so the caller can tell them from a plain failure; the latter
// reads "code: message" when there is a code.
WriteOutcome ImageUploadProcessor::classify(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        const QString &code = e.code();
        if (code == cloud_codes::permissionDenied)
            return WriteOutcome::permissionDenied(e.message());
        if (isNoAnswerError(e))
            return WriteOutcome::noAnswer(code.isEmpty() ? e.message() : code);
        return WriteOutcome::failed(code.isEmpty() ? e.message() : code + u": "_s + e.message());
    } catch (const std::exception &e) {
        return WriteOutcome::failed(QString::fromUtf8(e.what()));
    }
}

std::optional<QString> ImageUploadProcessor::_getLocalImageFile(const QString &reference) const
{
    return m_images.getLocalImageFile(reference);
}

// Reads the whole file into memory and throws when it can't be opened, which the callers' catch
// passes to classify. The address is asked for after the data is stored, since it belongs to the
// stored object.
QCoro::Task<QString> ImageUploadProcessor::putFile(QString objectPath, QString file, Target target)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(u"cannot read the picture file "_s + file);
    const QByteArray bytes = in.readAll();
    in.close();
    const QString contentType = _contentTypeFor(target, objectPath.section(u'/', -1), bytes);
    co_await m_files.putData(objectPath, bytes, contentType);
    const QUrl address = co_await m_files.downloadUrl(objectPath);
    // Full encoding keeps the %2F inside the object name, on which objectPathOf depends.
    co_return address.toString(QUrl::FullyEncoded);
}

QCoro::Task<WriteOutcome> ImageUploadProcessor::_processImageUploadOperation(SyncTransaction transaction)
{
    co_return co_await uploadRecordPicture(Target::Product, std::move(transaction));
}

QCoro::Task<WriteOutcome> ImageUploadProcessor::_processCompositeImageUploadOperation(SyncTransaction transaction)
{
    co_return co_await uploadRecordPicture(Target::Composite, std::move(transaction));
}

QCoro::Task<WriteOutcome> ImageUploadProcessor::uploadRecordPicture(Target target, SyncTransaction t)
{
    // queueCollectionPictures fills the same key; without it the transaction's own id stands in.
    const QString idKey = target == Target::Composite ? u"compositeId"_s : u"productId"_s;
    QString recordId = t.data.value(idKey).toString();
    if (recordId.isEmpty())
        recordId = t.id;
    const QString reference = t.data.value(u"localImagePath"_s).toString();
    // This check and the file lookup come before any cloud call, so a bad reference costs no
    // traffic and leaves nothing behind.
    if (!LocalImageService::isLocalPath(reference))
        co_return WriteOutcome::failed(u"Invalid local image path"_s);
    const auto file = _getLocalImageFile(reference);
    if (!file)
        co_return WriteOutcome::failed(u"local picture file not found for "_s + reference);

    std::exception_ptr error;
    QString address;
    bool documentMissing = false;
    try {
        const CloudPath document = CloudPath::fromSegments({u"shops"_s, t.shopId, collectionOf(target), recordId});
        // A document still on its way (its add backing off, or queued behind others) would lose
        // the picture if the upload ended here as done: the record stays queued until it arrives.
        const DocumentSnapshot before = co_await m_database.get(document);
        // Looking before putFile also avoids storing an object that no document points to.
        if (!before.exists()) {
            documentMissing = true;
        } else {
            address = co_await putFile(objectPath(target, t.shopId, recordId, _objectFileName(target, reference)), *file,
                                       target);
            // Read and written in one transaction, so a picture added meanwhile on another
            // machine is not overwritten by a list read before it.
            co_await m_database.runTransaction([&](CloudTransaction &tx) -> QCoro::Task<void> {
                // A transaction body can run again after a conflict, so the flag is reset and the
                // list read anew each time. The file upload stays outside and is not repeated.
                documentMissing = false;
                const DocumentSnapshot current = co_await tx.get(document);
                if (!current.exists()) {
                    documentMissing = true;
                    co_return;
                }
                // A document without the field gives an empty list, and the address then becomes
                // its only entry.
                QVariantList urls = current.data()->value(kImageUrls).toList();
                _swapReference(urls, reference, address, true);
                QVariantMap fields;
                fields.insert(kImageUrls, urls);
                tx.update(document, fields);
            });
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        co_return classify(error);
    // Also reached when the document disappears between the first read and the transaction. The
    // picture is stored by then, and a retry writes to the same object path as long as the
    // reference supplies the file name.
    if (documentMissing) {
        qCInfo(lcImageUpload) << "picture upload waits for its document" << collectionOf(target) << recordId;
        co_return WriteOutcome::failed(collectionOf(target) + u'/' + recordId + u" is not in the cloud yet. Will retry."_s);
    }

    // Runs only after the cloud write went through, so the local record never names an address
    // that the cloud document was not given.
    updateLocalRecord(target, t.shopId, recordId, reference, address);
    co_return WriteOutcome::applied();
}

void ImageUploadProcessor::updateLocalRecord(Target target, const QString &shopId, const QString &recordId,
                                             const QString &reference, const QString &address)
{
    // The cloud already holds the address; a local record that can't be updated now is brought
    // up to date by the next merge from the cloud.
    try {
        if (target == Target::Product) {
            const std::optional<QStringList> pictures = m_pictures.productPictures(shopId, recordId);
            if (!pictures)
                return;
            QVariantList urls = QVariant(*pictures).toList();
            // Without appending: if the reference has left the local list meanwhile, the picture
            // is not brought back and nothing is saved.
            if (_swapReference(urls, reference, address, false))
                m_pictures.setProductPictures(shopId, recordId, QVariant(urls).toStringList());
        } else if (target == Target::Composite) {
            auto composite = m_local.getCompositeProduct(shopId, recordId);
            if (!composite)
                return;
            // Entries are turned into texts first because _swapReference compares only values of
            // type QString.
            QVariantList urls;
            for (const QVariant &entry : composite->value(kImageUrls).toList())
                urls.append(entry.toString());
            _swapReference(urls, reference, address, false);
            composite->insert(kImageUrls, urls);
            m_local.saveCompositeProduct(shopId, recordId, *composite);
        }
    } catch (const std::exception &e) {
        qCWarning(lcImageUpload) << "local record keeps its picture reference:" << e.what();
    }
}

QCoro::Task<WriteOutcome> ImageUploadProcessor::_processShopLogoUploadOperation(SyncTransaction t)
{
    const QString reference = t.data.value(u"localLogoPath"_s).toString();
    const QString shopId = t.data.value(u"shopId"_s).toString();
    if (reference.isEmpty() || shopId.isEmpty())
        co_return WriteOutcome::failed(u"logo upload without localLogoPath or shopId"_s);
    const auto file = _getLocalImageFile(reference);
    if (!file)
        co_return WriteOutcome::failed(u"local logo file not found for "_s + reference);

    std::exception_ptr error;
    bool shopMissing = false;
    try {
        const QString address =
            co_await putFile(objectPath(Target::Logo, shopId, {}, _objectFileName(Target::Logo, reference)), *file,
                             Target::Logo);
        // The shop's local record decides whether the cloud document is updated. Without one the
        // upload ends as failed, although the file is already stored.
        if (!m_local.getShop(shopId)) {
            shopMissing = true;
        } else {
            const CloudPath shop = CloudPath::fromSegments({u"shops"_s, shopId});
            // Only these two fields are sent. logoUrl is a single value with no list to merge, so
            // no transaction is needed, and updatedAt takes the server's time instead of this
            // machine's.
            QVariantMap fields;
            fields.insert(u"logoUrl"_s, address);
            fields.insert(u"updatedAt"_s, FieldValue::serverTimestamp());
            co_await m_database.update(shop, fields);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        co_return classify(error);
    if (shopMissing)
        co_return WriteOutcome::failed(u"no local record of shop "_s + shopId);
    co_return WriteOutcome::applied();
}

} // namespace norvale
