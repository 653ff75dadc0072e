/*
 * Writes one shop's records and pictures into a sealed backup file, and restores such a file after
 * checking all of it. The store is used on the awaiting thread, while files, compression and
 * encryption run on a worker through onWorker(). A backup gathers the records first, then streams
 * them and the pictures through ZIP and sealing into a file that appears once complete. A restore
 * opens and checks the whole archive, puts the records into the store as one group and writes the
 * pictures last. Creating and restoring turn exceptions into a failed BackupResult.
 */
#include "core/backup/backup_service.h"

#include "core/backup/backup_error.h"
#include "core/images/local_image_service.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "core/storage/timestamp_adapter.h"
#include "shared/utils/error_mapper.h"

#include <QCoroFuture>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <exception>
#include <type_traits>
#include <utility>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBackup, "norvale.backup")

namespace norvale {

namespace {

// createLocalBackup() writes under these names and a restore looks for them, so changing one cuts
// off files already written: without the metadata entry a restore is refused, without the data
// entry it brings back no records.
constexpr QStringView kDataEntry = u"data/shop_data.json";
constexpr QStringView kMetadataEntry = u"metadata.json";
constexpr QStringView kImagesPrefix = u"images/";

const QString kCreateFailed = u"فشل إنشاء ملف النسخة الاحتياطية"_s;
const QString kRestoreFailed = u"فشل استعادة النسخة الاحتياطية"_s;

// The id becomes a folder name and part of a file name, so slashes and dots, and with them "..",
// don't match.
bool isSafeShopId(const QString &shopId)
{
    static const QRegularExpression pattern(u"^[A-Za-z0-9_-]{1,128}$"_s);
    return pattern.match(shopId).hasMatch();
}

bool isBoxName(const QString &name)
{
    static const QRegularExpression pattern(u"^[a-z][a-z0-9_]{0,63}$"_s);
    return pattern.match(name).hasMatch();
}

BackupError corrupt()
{
    return BackupError(BackupError::Reason::Corrupt, u"ملف النسخة الاحتياطية غير صالح"_s);
}

BackupError otherShopRecords()
{
    return BackupError(BackupError::Reason::OtherShop,
                       u"النسخة الاحتياطية تحتوي على سجلات لمتجر آخر، ولم تتم استعادة أي شيء"_s);
}

QJsonObject parseObject(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw corrupt();
    return document.object();
}

// What a stored shop id reads as in a message: its text, whatever kind of value it is; only an
// absent one (or a JSON null) reads "null".
QString shownShopId(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers show without a fraction or exponent, so 42.0 reads "42" while 42.5 reads
        // "42.5". The bound keeps to the range where a double holds integers exactly and the cast
        // to qint64 is defined.
        if (std::trunc(number) == number && std::abs(number) < 9.0e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return u"null"_s;
}

// Gives the time at a fixed UTC+3 (10,800 seconds) in a form fit for file names, since Windows
// allows no colons there: 21:30:05.123 UTC ends in T00-30-05-123, under the next day's date.
QString iraqStamp(const Timestamp &now)
{
    const QDateTime local = now.toDateTime().toTimeZone(QTimeZone(10800));
    QString text = local.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    text.replace(u':', u'-').replace(u'.', u'-');
    return text;
}

// Runs the heavy part of a backup or restore (files, deflating, key derivation, sealing) on a
// worker thread so the interface keeps drawing; its exception comes back to the caller.
template<typename Work>
QCoro::Task<std::invoke_result_t<Work>> onWorker(Work work)
{
    using Value = std::invoke_result_t<Work>;
    // Carries an exception across the threads as a plain value. Exactly one of the two is set, so
    // value may be dereferenced once error was found empty.
    struct Outcome {
        std::optional<Value> value;
        std::exception_ptr error;
    };
    // Named first: GCC 12 destroys temporaries of an awaited expression twice.
    auto guarded = [work = std::move(work)]() mutable {
        Outcome o;
        try {
            o.value.emplace(work());
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    };
    QFuture<Outcome> future = QtConcurrent::run(std::move(guarded));
    // The coroutine is suspended here while the event loop runs on. The rethrow below then happens
    // in the awaiting coroutine with the exception's own type, so a catch for BackupError still
    // works.
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace

struct BackupService::Gathered {
    QByteArray json;
    qint64 documents = 0;
};

struct BackupService::PreparedRestore {
    QString shopId;
    QMap<QString, QMap<QString, QVariant>> records;  // box -> key -> stored value
    qint64 documents = 0;
    QByteArray archive;                              // the opened archive, read again for the pictures
    QJsonObject metadata;
};

// An empty folder option, or no clock, falls back to a default. The image root is cleaned because
// _restoreImages() compares a cleaned target with a folder built on it; with a doubled slash in
// the root, no picture would pass that test.
BackupService::BackupService(LocalStorageService &store, BackupServiceOptions options, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_backupsDirectory(options.backupsDirectory.isEmpty() ? defaultBackupsDirectory() : options.backupsDirectory),
      m_imageRoot(QDir::cleanPath(options.imageRoot.isEmpty() ? LocalImageService::defaultImageRoot() : options.imageRoot)),
      m_kdfLimits(options.kdfLimits),
      m_limits(options.limits),
      m_clock(options.clock ? options.clock : &Clock::system()),
      m_openFolder(std::move(options.openFolder))
{
    m_codec.registerAdapter(std::make_shared<TimestampAdapter>());
}

BackupService::~BackupService() = default;

// Lies beside the image folder that _exportImages() walks, not in it, so with the default folders
// a backup doesn't end up inside later ones.
QString BackupService::defaultBackupsDirectory()
{
    return QDir(LocalImageService::defaultImageRoot()).filePath(u"backups"_s);
}

// Decides by the record's own shop field if it has one, shopId before _shopId, and by its key if
// not. For shop s1 the keys s1, s1_settings and order_s1_17 match, while s10_settings doesn't,
// because the separator is part of the prefix. A map with shopId s2 is refused even under the key
// s1_settings. Export and restore share this test, so changing it changes which existing backups
// are accepted.
bool BackupService::belongsToShop(const QString &key, const QVariant &value, const QString &shopId)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (const QString &field : {u"shopId"_s, u"_shopId"_s}) {
            if (map.contains(field))
                return map.value(field).toString() == shopId;
        }
    }
    return key == shopId || key.startsWith(shopId + u'_') || key.startsWith(u"order_"_s + shopId + u'_');
}

QString BackupService::_getShopImagesDirectory(const QString &shopId) const
{
    return m_imageRoot + u"/image/"_s + shopId;
}

QString BackupService::stampNow() const { return iraqStamp(m_clock->now()); }

BackupService::Gathered BackupService::_exportHiveData(const QString &shopId) const
{
    BoxStore *store = m_store.store();
    if (!store)
        throw BackupError(BackupError::Reason::Failed, kCreateFailed);

    QStringList names = LocalStorageService::startBoxes();
    for (const QString &name : store->boxNamesOnDisk()) {
        if (isBoxName(name) && !names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }

    Gathered gathered;
    QJsonObject collections;
    for (const QString &name : std::as_const(names)) {
        const std::shared_ptr<Box> box = m_store.box(name);
        QJsonArray records;
        for (auto it = box->entries().cbegin(); it != box->entries().cend(); ++it) {
            if (!belongsToShop(it.key(), it.value(), shopId))
                continue;
            // The codec's output is binary, which a JSON string can't hold, hence Base64.
            records.append(QJsonObject{
                {u"key"_s, it.key()},
                {u"value"_s, QString::fromLatin1(m_codec.encode(it.value()).toBase64())},
            });
        }
        gathered.documents += records.size();
        // A box with no records of this shop still gets an empty array, which _restoreHiveData()
        // later skips.
        collections.insert(name, records);
    }

    QJsonObject data{
        {u"shopId"_s, shopId},
        {u"exportedAt"_s, m_clock->now().toIso()},
        {u"collections"_s, collections},
        {u"stats"_s, QJsonObject{{u"totalDocuments"_s, gathered.documents}}},
    };
    gathered.json = QJsonDocument(data).toJson(QJsonDocument::Compact);
    return gathered;
}

// Runs on the worker and adds to count and bytes without resetting them. A missing folder means no
// pictures, not a failure, and a picture that can't be opened is logged and left out.
void BackupService::_exportImages(const QString &folder, BackupArchiveWriter &zip, qint64 &count, qint64 &bytes,
                                  const std::function<void(qint64 done, qint64 total)> &progress)
{
    if (!QFileInfo(folder).isDir())
        return;
    const QDir root(folder);
    // Links are left out: a link in the picture folder must not carry a file from elsewhere.
    QStringList paths;
    // The paths are collected before a file is read, so that progress can give the total from the
    // first step.
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    qint64 done = 0;
    for (const QString &path : std::as_const(paths)) {
        // Reported before the skips below, so it reaches the total: with one of three files
        // unreadable, progress runs 1, 2, 3 of 3 while count grows by two.
        progress(++done, paths.size());
        const QString relative = root.relativeFilePath(path);
        const QString name = kImagesPrefix.toString() + relative;
        // Reading refuses a whole archive for one unsafe name, so such a picture has to stay out
        // or the backup couldn't be restored.
        if (!BackupArchive::isSafeEntryName(name)) {
            qCWarning(lcBackup) << "left out a picture with an unusual name:" << relative;
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcBackup) << "left out an unreadable picture:" << relative << file.errorString();
            continue;
        }
        // One picture at a time: memory holds the one being deflated, never the whole set.
        const QByteArray content = file.readAll();
        zip.add(name, content);
        ++count;
        bytes += content.size();
    }
}

QCoro::Task<BackupResult> BackupService::createLocalBackup(bool includeImages, QString shopId, QString passphrase)
{
    try {
        if (!isSafeShopId(shopId))
            throw BackupError(BackupError::Reason::Failed, kCreateFailed);
        co_await m_store.initialize();

        // The records are read on this thread, where the store lives; everything after that runs
        // on a worker and streams into the file, one picture at a time.
        const Gathered gathered = _exportHiveData(shopId);
        if (!QDir().mkpath(m_backupsDirectory))
            throw BackupError(BackupError::Reason::Failed, kCreateFailed);
        const QString path = QDir(m_backupsDirectory).filePath(u"backup_"_s + shopId + u'_' + stampNow() + u".zip"_s);
        const QString createdAt = m_clock->now().toIso();
        const QString imagesFolder = includeImages ? _getShopImagesDirectory(shopId) : QString();
        const BackupKdfLimits kdfLimits = m_kdfLimits;
        // Called on the worker, so the signal is emitted there; with automatic connections Qt
        // queues it for receivers living on another thread.
        const auto progress = [this](qint64 done, qint64 total) { Q_EMIT progressChanged(done, total); };

        auto write = [=]() -> qint64 {
            // QSaveFile writes to a temporary file and puts it under path on commit(), so an
            // exception on the way leaves no half-written backup there.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                throw BackupError(BackupError::Reason::Failed, kCreateFailed);
            // The ZIP goes to the file through the sealer. Each stage uses the one declared before
            // it, and destruction runs in reverse, so the order of these declarations matters.
            BackupSealWriter sealer(file, passphrase, kdfLimits);
            BackupArchiveWriter zip(sealer);
            zip.add(kDataEntry.toString(), gathered.json);
            qint64 count = 0;
            // Counts uncompressed bytes, JSON and pictures together, for the metadata; the result
            // returned at the end gives the size of the finished file instead.
            qint64 sizeBytes = gathered.json.size();
            if (includeImages)
                _exportImages(imagesFolder, zip, count, sizeBytes, progress);
            // Written last because the picture count isn't known earlier. prepareRestore() finds
            // entries by name, so their order in the archive is free.
            const QJsonObject metadata{
                {u"version"_s, u"1.0"_s},
                {u"shopId"_s, shopId},
                {u"createdAt"_s, createdAt},
                {u"includesImages"_s, includeImages},
                {u"stats"_s, QJsonObject{{u"totalDocuments"_s, gathered.documents},
                                         {u"totalImages"_s, count},
                                         {u"totalSizeBytes"_s, sizeBytes}}},
            };
            zip.add(kMetadataEntry.toString(), QJsonDocument(metadata).toJson(QJsonDocument::Compact));
            // The order is fixed: the central directory has to pass through the sealer before its
            // final chunk, and that chunk has to be in the file before commit().
            zip.finish();
            if (!sealer.finish() || !file.commit()) {
                qCWarning(lcBackup) << "writing the backup file failed:" << file.errorString();
                throw BackupError(BackupError::Reason::Failed, kCreateFailed);
            }
            return count;
        };
        // Named before it is awaited, for the same reason as in onWorker().
        QCoro::Task<qint64> writing = onWorker(std::move(write));
        const qint64 images = co_await std::move(writing);
        // Comes after commit(), when the file exists under this name. The return value isn't used,
        // so a file system without such permissions doesn't fail the backup.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qCInfo(lcBackup) << "backup written:" << path << gathered.documents << "records," << images << "pictures";
        co_return BackupResult::ok({gathered.documents, images, QFileInfo(path).size(), m_clock->now()});
    } catch (const BackupError &e) {
        // A BackupError already carries text for the owner; other exceptions get theirs from
        // ErrorMapper below, so the caller receives a result either way.
        qCWarning(lcBackup) << "backup refused:" << e.what();
        co_return BackupResult::failure(e.message());
    } catch (const std::exception &e) {
        qCWarning(lcBackup) << "backup failed:" << e.what();
        co_return BackupResult::failure(ErrorMapper::getFriendlyMessage(e));
    } catch (...) {
        qCWarning(lcBackup) << "backup failed with a non-standard exception";
        co_return BackupResult::failure(ErrorMapper::getFriendlyMessage(std::current_exception()));
    }
}

// Runs on the worker, so it works on its arguments and the codec and leaves the store alone. It
// throws on the first thing that doesn't fit, before anything is written, so one bad record
// refuses the whole file.
BackupService::PreparedRestore BackupService::prepareRestore(const QList<BackupArchive::Entry> &entries,
                                                             const QString &shopId) const
{
    PreparedRestore prepared;
    prepared.shopId = shopId;
    const BackupArchive::Entry *metadataEntry = nullptr;
    const BackupArchive::Entry *dataEntry = nullptr;
    for (const BackupArchive::Entry &entry : entries) {
        if (entry.name == kMetadataEntry)
            metadataEntry = &entry;
        else if (entry.name == kDataEntry)
            dataEntry = &entry;
    }
    if (!metadataEntry)
        throw BackupError(BackupError::Reason::Corrupt, u"ملف النسخة الاحتياطية غير صالح (metadata مفقود)"_s);
    prepared.metadata = parseObject(metadataEntry->content);
    const QJsonValue storedShop = prepared.metadata.value(u"shopId"_s);
    // The type is checked too, so the number 42 doesn't pass for shop "42".
    if (!storedShop.isString() || storedShop.toString() != shopId) {
        throw BackupError(BackupError::Reason::OtherShop,
                          u"النسخة الاحتياطية لمتجر آخر ("_s + shownShopId(storedShop) + u")"_s);
    }
    // A file without records is accepted; its pictures may still be restored.
    if (!dataEntry)
        return prepared;

    const QJsonObject data = parseObject(dataEntry->content);
    // The data names its shop a second time. A missing id reads as empty text and so fails against
    // a non-empty shopId.
    if (data.value(u"shopId"_s).toString() != shopId)
        throw otherShopRecords();
    const QJsonValue collectionsValue = data.value(u"collections"_s);
    if (collectionsValue.isUndefined())
        return prepared;
    if (!collectionsValue.isObject())
        throw corrupt();
    const QJsonObject collections = collectionsValue.toObject();
    for (auto box = collections.constBegin(); box != collections.constEnd(); ++box) {
        if (!isBoxName(box.key()) || !box.value().isArray())
            throw corrupt();
        QMap<QString, QVariant> &target = prepared.records[box.key()];
        for (const QJsonValue &element : box.value().toArray()) {
            const QJsonObject record = element.toObject();
            const QString key = record.value(u"key"_s).toString();
            const QJsonValue encoded = record.value(u"value"_s);
            // A missing or non-string key reads as empty text, so the test for emptiness covers
            // those too.
            if (!element.isObject() || key.isEmpty() || !encoded.isString())
                throw corrupt();
            // Lenient decoding would skip foreign characters and give altered bytes. Characters
            // outside Latin-1 turn into "?" first, which strict decoding refuses as well.
            const auto decoded = QByteArray::fromBase64Encoding(encoded.toString().toLatin1(),
                                                                 QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw corrupt();
            const QVariant value = m_codec.decode(*decoded);  // BoxStoreError for bytes it did not write
            if (!belongsToShop(key, value, shopId)) {
                qCWarning(lcBackup) << "refused a record of another shop in" << box.key() << key;
                throw otherShopRecords();
            }
            target.insert(key, value);
            ++prepared.documents;
        }
    }
    return prepared;
}

// Boxes without records aren't opened. The list holds pointers into prepared, so that must stay
// unchanged until the commit. No box is cleared before the records go in.
void BackupService::_restoreHiveData(const PreparedRestore &prepared)
{
    BoxStore *store = m_store.store();
    if (!store)
        throw BackupError(BackupError::Reason::Failed, kRestoreFailed);
    // Open every box before the group: opening may write, and all of it or none of it goes in.
    QList<std::pair<std::shared_ptr<Box>, const QMap<QString, QVariant> *>> targets;
    for (auto it = prepared.records.cbegin(); it != prepared.records.cend(); ++it) {
        if (!it.value().isEmpty())
            targets.append({m_store.box(it.key()), &it.value()});
    }
    WriteGroup group(*store);
    for (const auto &[box, records] : targets)
        box->putAll(*records);
    group.commit();
}

// Restores pictures as far as it can: the records are already in by now, so a picture that can't
// be written is logged and skipped, and the return value counts those written.
int BackupService::_restoreImages(const QString &shopId, const QByteArray &archive) const
{
    const QString folder = _getShopImagesDirectory(shopId);
    if (!QDir().mkpath(folder))
        return 0;
    int written = 0;
    // The archive is read once more, one picture at a time; it was checked whole before.
    BackupArchive::forEachEntry(archive, m_limits, [&](const QString &name, const QByteArray &content) {
        if (!name.startsWith(kImagesPrefix))
            return;
        // For shop s1, images/a/b.jpg gives a/b.jpg here and lands in image/s1/a/b.jpg under the
        // image root.
        const QString relative = name.mid(kImagesPrefix.size());
        const QString target = QDir::cleanPath(folder + u'/' + relative);
        if (!target.startsWith(folder + u'/'))
            return;  // names were checked already; this is the last word should that change
        // The entry's subfolders are made as needed. A link already standing at the target is
        // skipped, since writing through it would change a file elsewhere.
        const QFileInfo info(target);
        if (!QDir().mkpath(info.absolutePath()) || info.isSymLink()) {
            qCWarning(lcBackup) << "skipped restoring the picture" << relative;
            return;
        }
        // If writing fails before the commit, a picture already there stays as it was.
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
            qCWarning(lcBackup) << "skipped restoring the picture" << relative << file.errorString();
            return;
        }
        ++written;
    });
    return written;
}

QCoro::Task<BackupResult> BackupService::restoreFromLocalBackup(QString filePath, bool restoreImages, QString shopId,
                                                                QString passphrase)
{
    try {
        const QFileInfo info(filePath);
        if (!info.isFile())
            throw BackupError(BackupError::Reason::Missing, u"ملف النسخة الاحتياطية غير موجود"_s);
        if (!isSafeShopId(shopId))
            throw BackupError(BackupError::Reason::Failed, kRestoreFailed);
        // Sealing adds well under a tenth; anything bigger is not a file this service wrote within the bounds.
        if (info.size() > m_limits.maxPayloadBytes + m_limits.maxPayloadBytes / 10 + 4096)
            throw BackupError(BackupError::Reason::TooLarge, u"ملف النسخة الاحتياطية أكبر من الحد المسموح"_s);
        // Reading, key derivation, opening and checking run on a worker; the file is read chunk
        // by chunk as it is opened.
        const BackupLimits limits = m_limits;
        auto open = [=, this]() {
            QFile file(filePath);
            if (!file.open(QIODevice::ReadOnly))
                throw BackupError(BackupError::Reason::Missing, u"ملف النسخة الاحتياطية غير موجود"_s);
            const QByteArray zip = BackupCipher::open(file, passphrase, limits.maxPayloadBytes);
            // Every entry is checked now, before anything is written; only the records are kept,
            // the pictures are read from the archive again as they are written.
            QList<BackupArchive::Entry> entries;
            BackupArchive::forEachEntry(zip, limits, [&entries](const QString &name, const QByteArray &content) {
                // A picture's name is kept and its content dropped; being handed over here already
                // means that its checksum matched.
                entries.append({name, name.startsWith(kImagesPrefix) ? QByteArray() : content});
            });
            PreparedRestore prepared = prepareRestore(entries, shopId);
            if (restoreImages)
                prepared.archive = zip;
            return prepared;
        };
        QCoro::Task<PreparedRestore> opening = onWorker(std::move(open));
        PreparedRestore prepared = co_await std::move(opening);

        // The store comes into play after all checks have passed, so a refused file leaves it as
        // it was.
        co_await m_store.initialize();
        // Records go first: if the group fails, the exception skips the pictures too.
        _restoreHiveData(prepared);
        int images = 0;
        if (restoreImages) {
            // The archive goes with the work, so the worker, not this thread, lets go of it.
            auto unpack = [this, shop = prepared.shopId, archive = std::exchange(prepared.archive, {})]() {
                return _restoreImages(shop, archive);
            };
            QCoro::Task<int> unpacking = onWorker(std::move(unpack));
            images = co_await std::move(unpacking);
        }

        // The document total is the one recorded in the file, or 0 if missing, while the picture
        // count is what was written just now. An unreadable createdAt falls back to the current
        // time.
        const QJsonObject stats = prepared.metadata.value(u"stats"_s).toObject();
        const auto createdAt = Timestamp::fromIso(prepared.metadata.value(u"createdAt"_s).toString());
        qCInfo(lcBackup) << "backup restored:" << prepared.documents << "records," << images << "pictures";
        co_return BackupResult::ok({stats.value(u"totalDocuments"_s).toInteger(0), images, info.size(),
                                    createdAt.value_or(m_clock->now())});
    } catch (const BackupError &e) {
        qCWarning(lcBackup) << "restore refused:" << e.what();
        co_return BackupResult::failure(e.message());
    } catch (const std::exception &e) {
        qCWarning(lcBackup) << "restore failed:" << e.what();
        co_return BackupResult::failure(ErrorMapper::getFriendlyMessage(e));
    } catch (...) {
        qCWarning(lcBackup) << "restore failed with a non-standard exception";
        co_return BackupResult::failure(ErrorMapper::getFriendlyMessage(std::current_exception()));
    }
}

// Works from names and file attributes alone, since the contents are sealed and no passphrase is
// given. A missing folder gives an empty list.
QList<QVariantMap> BackupService::listLocalBackups() const
{
    QList<QVariantMap> list;
    const QDir folder(m_backupsDirectory);
    if (!folder.exists())
        return list;
    for (const QFileInfo &info : folder.entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        if (!info.fileName().endsWith(u".zip"_s))
            continue;
        QString base = info.fileName();
        base.remove(u".zip"_s);
        // A name with fewer than three parts, such as backup_s1.zip, is still listed, with a null
        // shopId and timestamp.
        const QStringList parts = base.split(u'_');
        // This is the file's modification time. One UTC format with milliseconds for all entries
        // lets the sort below compare the texts as if they were times.
        const QString createdAt = info.lastModified().toUTC().toString(Qt::ISODateWithMs);
        QVariantMap entry{
            {u"filePath"_s, info.absoluteFilePath()},
            {u"fileName"_s, info.fileName()},
            {u"shopId"_s, parts.size() >= 3 ? QVariant(parts.at(1)) : QVariant()},
            {u"timestamp"_s, parts.size() >= 3 ? QVariant(parts.mid(2).join(u'_')) : QVariant()},
            {u"sizeBytes"_s, info.size()},
            {u"sizeMB"_s, QString::number(double(info.size()) / 1024.0 / 1024.0, 'f', 2)},
            {u"createdAt"_s, createdAt},
        };
        list.append(entry);
    }
    std::stable_sort(list.begin(), list.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value(u"createdAt"_s).toString() > b.value(u"createdAt"_s).toString();
    });
    return list;
}

// False covers both a file that isn't there and one that couldn't be removed.
bool BackupService::deleteLocalBackup(const QString &filePath) const
{
    QFile file(filePath);
    return file.exists() && file.remove();
}

// Opens the folder holding the file, not the file itself. Unlike creating and restoring, it lets a
// BackupError through to whoever awaits the task.
QCoro::Task<void> BackupService::shareBackup(QString filePath)
{
    const QFileInfo file(filePath);
    if (!file.isFile())
        throw BackupError(BackupError::Reason::Missing, u"ملف النسخة الاحتياطية غير موجود"_s);
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    const bool taken = m_openFolder ? m_openFolder(folder) : QDesktopServices::openUrl(folder);
    if (!taken)
        throw BackupError(BackupError::Reason::Failed, u"تعذّر فتح مجلد النسخ الاحتياطية"_s);
    // Nothing is awaited here, so this statement is what makes the function a coroutine.
    co_return;
}

} // namespace norvale
