/*
 * Loads web pictures by way of decoded images in memory, the disk cache behind the network
 * manager, and the network itself. load() looks in memory first, has fetch() get the bytes, then
 * decodes them and stores the result. fetch() prefers an answer on disk and has keepFresh() extend
 * the life of one that came from the network. A failed download or decoding removes the address
 * from the disk cache.
 */
#include "core/images_ui/network_image_cache.h"

#include "core/images/bounded_download.h"
#include "core/images_ui/picture_decoding.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace norvale {

Q_LOGGING_CATEGORY(lcNetworkImages, "norvale.network_image_cache")

namespace {

int costOf(const QImage &image)
{
    // Whole KiB, but at least 1 so that a tiny picture still counts: 100x100 at 4 bytes a pixel is
    // 40000 bytes, cost 39.
    return static_cast<int>(std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

} // namespace

QString NetworkImageCache::defaultDiskCacheFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(u"network_images"_s);
}

NetworkImageCache::NetworkImageCache(QObject *parent) : NetworkImageCache(NetworkImageCacheOptions{}, parent) {}

NetworkImageCache::NetworkImageCache(NetworkImageCacheOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_network(new QNetworkAccessManager(this)),
      m_disk(new QNetworkDiskCache(this))
{
    // The options may carry a null clock, and fetch() dereferences it.
    if (!m_options.clock)
        m_options.clock = &Clock::system();
    m_disk->setCacheDirectory(m_options.diskCacheFolder.isEmpty() ? defaultDiskCacheFolder()
                                                                  : m_options.diskCacheFolder);
    m_disk->setMaximumCacheSize(m_options.maxDiskCacheBytes);
    // The manager takes ownership of the disk cache here; m_disk stays as a plain pointer to it.
    m_network->setCache(m_disk);
    // Same unit as costOf(): the default 64 MiB becomes 65536. QCache drops a picture that costs
    // more than this limit as soon as it is inserted.
    m_memory.setMaxCost(static_cast<qsizetype>(std::max<qint64>(1, m_options.maxMemoryBytes / 1024)));
}

NetworkImageCache::~NetworkImageCache() = default;

QString NetworkImageCache::memoryKey(const QUrl &url, std::optional<int> decodeWidth)
{
    // The width belongs to the key because one address decoded at two widths gives two images,
    // stored for example under "...@200" and "...@full".
    return url.toString(QUrl::FullyEncoded) + u'@' + (decodeWidth ? QString::number(*decodeWidth) : u"full"_s);
}

std::optional<QImage> NetworkImageCache::cached(const QUrl &url, std::optional<int> decodeWidth) const
{
    // Looking an entry up also marks it as recently used, so it is evicted later.
    if (const QImage *image = m_memory.object(memoryKey(url, decodeWidth)))
        return *image;
    return std::nullopt;
}

void NetworkImageCache::clearMemory()
{
    m_memory.clear();
}

QCoro::Task<std::optional<QImage>> NetworkImageCache::load(QUrl url, std::optional<int> decodeWidth)
{
    if (auto image = cached(url, decodeWidth))
        co_return image;
    const QString scheme = url.scheme().toLower();
    // Only web pictures come through here: a reference from a record must never make the view
    // read a local file or speak another protocol.
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty()) {
        qCInfo(lcNetworkImages) << "not a web picture address";
        co_return std::nullopt;
    }
    const QPointer<NetworkImageCache> self(this);
    const auto bytes = co_await fetch(url);
    if (!self || !bytes)
        co_return std::nullopt;
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = decodePicture(reader, decodeWidth);
    if (image.isNull()) {
        qCInfo(lcNetworkImages) << "web picture can't be decoded:" << reader.errorString();
        // The download itself succeeded, so its answer may be on disk; left there, it would be
        // served again and fail the same way.
        m_disk->remove(url);
        co_return std::nullopt;
    }
    // QCache owns the new QImage and may delete it at once, so the local image is returned
    // instead. The copy is cheap because QImage shares its pixels.
    m_memory.insert(memoryKey(url, decodeWidth), new QImage(image), costOf(image));
    co_return image;
}

void NetworkImageCache::keepFresh(const QUrl &url)
{
    // Servers seldom say how long a picture stays valid, and the network manager would then ask
    // again every time. A picture at an address is taken to stay what it is for a month.
    QNetworkCacheMetaData metaData = m_disk->metaData(url);
    // Metadata is invalid when the disk cache holds nothing for this address, which leaves no
    // expiry date to move.
    if (!metaData.isValid())
        return;
    metaData.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(kFreshDays));
    m_disk->updateMetaData(metaData);
}

QCoro::Task<std::optional<QByteArray>> NetworkImageCache::fetch(QUrl url)
{
    QNetworkRequest request(url);
    // PreferCache takes a stored answer only until it expires, which is why keepFresh() sets the
    // expiry date.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    const BoundedDownload download =
        co_await boundedGet(*m_network, request, *m_options.clock, m_options.timeout, m_options.maxDownloadBytes);
    if (!download.succeeded()) {
        qCInfo(lcNetworkImages) << "web picture not loaded: status" << download.status << "timed out"
                                << download.timedOut << "too large" << download.tooLarge << download.error;
        // Whatever answer was kept for it must not stand in for the next try.
        m_disk->remove(url);
        co_return std::nullopt;
    }
    // An answer from disk keeps its date, so the 30 days run from the last network fetch, not from
    // the last showing.
    if (!download.fromCache)
        keepFresh(url);
    qCDebug(lcNetworkImages) << "web picture" << (download.fromCache ? "from the disk cache" : "from the network");
    co_return download.body;
}

const Provider<NetworkImageCache> networkImageCacheProvider{
    "networkImageCacheProvider", [](ProviderContainer &) { return std::make_shared<NetworkImageCache>(); }};

} // namespace norvale
