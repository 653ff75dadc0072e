/*
 * Saves attached pictures under one root folder and resolves both local references and store
 * download addresses back to files there. Saving goes through saveInto, which picks a free file
 * name, compresses the source and writes the result; lookups parse the text into parts and build
 * the path through pathBelowRoot. A store picture that is missing here is downloaded to the very
 * place the next lookup searches. Saves report failure by throwing, while lookups and downloads
 * turn it into an empty answer.
 */
#include "core/images/local_image_service.h"

#include "core/base/app_error.h"
#include "core/images/bounded_download.h"
#include "core/images/image_compression_service.h"
#include "core/images/image_path_segment.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <memory>


using namespace Qt::StringLiterals;

namespace norvale {

Q_LOGGING_CATEGORY(lcLocalImages, "norvale.images")

namespace {

// The source's extension with its dot, lower-cased; empty when it has none. A name that begins
// with its only dot (".hidden") has none. Only letters and digits are kept as an extension, so
// the reference made from the name stays a plain path segment.
QString extensionOf(const QString &sourceFile)
{
    const QString name = QFileInfo(sourceFile).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers no dot (-1), a leading dot (0) and a trailing one: "photo." has nothing after it to
    // keep.
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    const QString ext = name.mid(dot + 1).toLower();
    // One character outside a-z and 0-9 drops the whole extension instead of being cut out:
    // "a.JPEG" gives ".jpeg", "a.jp_g" gives none.
    for (const QChar c : ext) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return {};
    }
    return u'.' + ext;
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and moves it into place at commit, so a short write or
    // full disk leaves no partial picture, and a file already at the path stays as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw AppError(u"cannot write the picture file "_s + path + u": "_s + out.errorString());
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString LocalImageService::defaultImageRoot()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(u"kestrune"_s);
}

QStringList LocalImageService::defaultStoreHosts()
{
    return {u"firebasestorage.googleapis.com"_s, u"storage.googleapis.com"_s};
}

LocalImageService::LocalImageService(QObject *parent) : LocalImageService(Options{}, parent) {}

// m_root is computed from m_options, not from the moved-from parameter, so m_options must stay
// declared before m_root in the class. cleanPath also drops a trailing slash, which the prefix
// test in pathBelowRoot depends on.
LocalImageService::LocalImageService(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_root(QDir::cleanPath(m_options.imageRoot.isEmpty() ? defaultImageRoot() : m_options.imageRoot))
{
    // A caller may pass a null clock; saveInto and fetch dereference it without a check.
    if (!m_options.clock)
        m_options.clock = &Clock::system();
}

LocalImageService::~LocalImageService() = default;

QString LocalImageService::_getAppDataDirectory() const
{
    // mkpath also succeeds when the folder already exists, so this can run before every save.
    if (!QDir().mkpath(m_root))
        throw AppError(u"cannot create the picture folder "_s + m_root);
    return m_root;
}

QString LocalImageService::_getShopImagesDirectory(const QString &shopId) const
{
    _getAppDataDirectory();
    const auto folder = pathBelowRoot({u"image"_s, shopId});
    if (!folder)
        throw FormatError(u"unsafe shop id for a picture folder: "_s + shopId);
    if (!QDir().mkpath(*folder))
        throw AppError(u"cannot create the picture folder "_s + *folder);
    return *folder;
}

QCoro::Task<QByteArray> LocalImageService::_optimizeImage(QString file)
{
    co_return co_await ImageCompressionService::compressImage(std::move(file));
}

std::optional<StoragePathParts> LocalImageService::_parseFirebaseStoragePath(QStringView address)
{
    return StoragePathParts::fromDownloadUrl(address);
}

// The path is only computed here, neither created nor looked up. With root "/d/k", the segments
// "image", "s1", "logo", "a.png" give "/d/k/image/s1/logo/a.png". The slash added to the root in
// the prefix test keeps a sibling such as "/d/k2" from counting as below it.
std::optional<QString> LocalImageService::pathBelowRoot(const QStringList &segments) const
{
    for (const QString &segment : segments) {
        if (!isSafePathSegment(segment))
            return std::nullopt;
    }
    const QString path = QDir::cleanPath(m_root + u'/' + segments.join(u'/'));
    // Checked segments can't climb out; this is the last word should that ever change.
    if (!path.startsWith(m_root + u'/'))
        return std::nullopt;
    return path;
}

QCoro::Task<QString> LocalImageService::saveProductImageLocally(QString sourceFile, QString productId, QString shopId)
{
    co_return co_await saveInto(LocalImageReference::Kind::Product, std::move(shopId), std::move(productId),
                                std::move(sourceFile), {});
}

// The id comes before the source file here, the reverse of saveProductImageLocally; all parameters
// are strings, so the compiler won't notice a swap.
QCoro::Task<QString> LocalImageService::saveCompositeImageLocally(QString compositeId, QString sourceFile, QString shopId)
{
    co_return co_await saveInto(LocalImageReference::Kind::Composite, std::move(shopId), std::move(compositeId),
                                std::move(sourceFile), {});
}

QCoro::Task<QString> LocalImageService::saveShopLogoLocally(QString sourceFile, QString shopId)
{
    co_return co_await saveInto(LocalImageReference::Kind::Logo, std::move(shopId), {}, std::move(sourceFile),
                                u"logo_"_s);
}

QCoro::Task<QString> LocalImageService::saveInto(LocalImageReference::Kind kind, QString shopId, QString recordId,
                                                 QString sourceFile, QString prefix)
{
    // The logo passes an empty record id, so only the other kinds have theirs checked. The check
    // comes before any folder is made.
    if (!isSafePathSegment(shopId) || (kind != LocalImageReference::Kind::Logo && !isSafePathSegment(recordId)))
        throw FormatError(u"unsafe shop or record id for a picture: "_s + shopId + u" / "_s + recordId);
    const QString shopFolder = _getShopImagesDirectory(shopId);
    QString folder = shopFolder + u'/' + LocalImageReference::kindFolder(kind);
    if (kind != LocalImageReference::Kind::Logo)
        folder += u'/' + recordId;
    if (!QDir().mkpath(folder))
        throw AppError(u"cannot create the picture folder "_s + folder);

    // The moment of saving names the file; pictures of one record saved in the same millisecond
    // (the product form saves several at once) take the next free millisecond.
    const QString ext = extensionOf(sourceFile);
    // Two ".jpg" saves at 1000 become 1000.jpg and 1001.jpg, while a ".png" at that moment keeps
    // 1000.png, because the whole path is compared.
    qint64 ms = m_options.clock->now().toMillis();
    QString fileName;
    QString target;
    for (;; ++ms) {
        fileName = prefix + QString::number(ms) + ext;
        target = folder + u'/' + fileName;
        // The set covers names whose file is still being compressed, the disk test those already
        // written; either alone would let two saves share a name.
        if (!m_reserved.contains(target) && !QFileInfo::exists(target))
            break;
    }
    // There is no co_await between the test and this insert, so another save on the same thread
    // can't take the name in between.
    m_reserved.insert(target);
    const LocalImageReference reference{shopId, kind, recordId, fileName};
    try {
        const QByteArray bytes = co_await _optimizeImage(sourceFile);
        writeFileAtomically(target, bytes);
    } catch (...) {
        // Frees the name after a failure; otherwise it would stay blocked for as long as the
        // service lives.
        m_reserved.remove(target);
        throw;
    }
    // Released only once the file exists, from when on the disk test guards the name.
    m_reserved.remove(target);
    qCDebug(lcLocalImages) << "picture saved as" << reference.toString();
    co_return reference.toString();
}

std::optional<QString> LocalImageService::localPathFor(const LocalImageReference &reference) const
{
    QStringList segments{u"image"_s, reference.shopId};
    segments += reference.folderSegments();
    segments += reference.fileName;
    return pathBelowRoot(segments);
}

std::optional<QString> LocalImageService::getLocalImageFile(QStringView reference) const
{
    try {
        const auto parsed = LocalImageReference::parse(reference);
        if (!parsed)
            return std::nullopt;
        const auto path = localPathFor(*parsed);
        // isFile also turns away a folder that happens to bear the name.
        if (!path || !QFileInfo(*path).isFile())
            return std::nullopt;
        return path;
    } catch (const std::exception &e) {
        qCInfo(lcLocalImages) << "picture reference not resolved:" << e.what();
        return std::nullopt;
    }
}

bool LocalImageService::isLocalPath(QStringView text)
{
    return text.startsWith(LocalImageReference::kScheme);
}

// A loose test for telling kinds of text apart: a store host anywhere in it is enough, even
// without a scheme. Permission to download is decided by isFetchableStoreAddress instead.
bool LocalImageService::isRemotePath(QStringView text) const
{
    const QString lower = text.toString().toLower();
    if (lower.startsWith(u"https://"_s) || lower.startsWith(u"http://"_s))
        return true;
    for (const QString &host : m_options.storeHosts) {
        // Every string contains the empty string, so an empty host entry would make any text count
        // as remote.
        if (!host.isEmpty() && lower.contains(host.toLower()))
            return true;
    }
    return false;
}

bool LocalImageService::isFetchableStoreAddress(QStringView address) const
{
    // Strict parsing refuses malformed addresses instead of repairing them, and an address
    // carrying a user name or password is refused as well.
    const QUrl url(address.toString(), QUrl::StrictMode);
    if (!url.isValid() || !url.userInfo().isEmpty())
        return false;
    const QString host = url.host();
    bool listed = false;
    // The whole host must match, ignoring case; one that merely contains a listed name does not.
    for (const QString &storeHost : m_options.storeHosts)
        listed = listed || host.compare(storeHost, Qt::CaseInsensitive) == 0;
    if (!listed)
        return false;
    const QString scheme = url.scheme().toLower();
    // Plain http needs both: the host in the list and a loopback address or "localhost".
    return scheme == u"https"_s || (scheme == u"http"_s && isLoopbackHost(host));
}

// Uses the same "image" and shop layout as localPathFor, so a downloaded picture and a saved one
// share a folder tree.
std::optional<QString> LocalImageService::fileForParts(const StoragePathParts &parts) const
{
    QStringList segments{u"image"_s, parts.shopId};
    segments += parts.localFolderSegments();
    segments += parts.fileName;
    return pathBelowRoot(segments);
}

std::optional<QString> LocalImageService::getLocalFileForRemoteStorageUrl(QStringView address) const
{
    try {
        const auto parts = _parseFirebaseStoragePath(address);
        if (!parts)
            return std::nullopt;
        const auto path = fileForParts(*parts);
        if (!path || !QFileInfo(*path).isFile())
            return std::nullopt;
        return path;
    } catch (const std::exception &e) {
        qCInfo(lcLocalImages) << "download address not mapped:" << e.what();
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> LocalImageService::ensureLocalCopyOfRemoteStorageUrl(QString address)
{
    try {
        // A copy already on disk is answered first, so it works offline and costs no request.
        if (auto existing = getLocalFileForRemoteStorageUrl(address))
            co_return existing;
        const auto parts = _parseFirebaseStoragePath(address);
        if (!parts)
            co_return std::nullopt;
        if (!isFetchableStoreAddress(address)) {
            qCInfo(lcLocalImages) << "not fetching a picture from outside the file store";
            co_return std::nullopt;
        }
        // The target is settled before the download, so an address with an unsafe segment causes
        // no traffic.
        const auto target = fileForParts(*parts);
        if (!target)
            co_return std::nullopt;
        const auto bytes = co_await fetch(QUrl(address, QUrl::StrictMode));
        if (!bytes)
            co_return std::nullopt;
        // Folders are made only after the bytes have arrived, so a failed download leaves no empty
        // ones behind.
        _getAppDataDirectory();
        if (!QDir().mkpath(QFileInfo(*target).absolutePath()))
            co_return std::nullopt;
        writeFileAtomically(*target, *bytes);
        co_return target;
    } catch (const std::exception &e) {
        qCInfo(lcLocalImages) << "local copy of a picture failed:" << e.what();
    }
    // Only the handler above leads here; every path inside the try block answers by itself.
    co_return std::nullopt;
}

QNetworkAccessManager &LocalImageService::network()
{
    // Created at the first download and parented to the service, which deletes it; the returned
    // reference is valid only while the service lives.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return *m_network;
}

QCoro::Task<std::optional<QByteArray>> LocalImageService::fetch(QUrl url)
{
    QNetworkRequest request(url);
    // A redirect could lead to any host; only the store's own answer is taken.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // By default the download may take 30 seconds and bring 20 MiB (20,971,520 bytes); both limits
    // come from the options.
    const BoundedDownload download =
        co_await boundedGet(network(), request, *m_options.clock, m_options.downloadTimeout, m_options.maxDownloadBytes);
    if (!download.succeeded()) {
        qCInfo(lcLocalImages) << "picture download failed: status" << download.status << "timed out"
                              << download.timedOut << "too large" << download.tooLarge << download.error;
        co_return std::nullopt;
    }
    co_return download.body;
}

// The service takes nothing from the container and has no QObject parent, so the shared pointer
// alone owns it.
const Provider<LocalImageService> localImageServiceProvider{
    "localImageServiceProvider", [](ProviderContainer &) { return std::make_shared<LocalImageService>(); }};

} // namespace norvale
