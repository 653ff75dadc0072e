/*
 * Picks the store's addresses out of a shop's picture records and has the picture service copy
 * them to disk one at a time. m_running admits a single run, and the shared m_alive flag tells a
 * suspended run that the service has been destroyed. Failures are logged and skipped, so a run
 * ends normally even when nothing could be copied.
 */
#include "core/images/image_preloader_service.h"

#include "core/images/local_image_service.h"
#include "core/images/picture_records.h"

#include <QLoggingCategory>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace norvale {

Q_LOGGING_CATEGORY(lcImagePreloader, "norvale.image_preloader")

ImagePreloaderService::ImagePreloaderService(const PictureRecords &pictures, LocalImageService &images,
                                             QObject *parent)
    : ImagePreloaderService(pictures, images, ImagePreloaderOptions{}, parent)
{
}

ImagePreloaderService::ImagePreloaderService(const PictureRecords &pictures, LocalImageService &images,
                                             ImagePreloaderOptions options, QObject *parent)
    : QObject(parent), m_pictures(pictures), m_images(images), m_options(std::move(options))
{
}

// A run waiting on a copy holds its own reference to this flag and reads it when it resumes. The
// flag is a plain bool, so destruction must happen on the thread the runs use.
ImagePreloaderService::~ImagePreloaderService()
{
    *m_alive = false;
}

bool ImagePreloaderService::isStoreAddress(QStringView address) const
{
    const QString lower = address.toString().toLower();
    if (lower.startsWith(u"https://"_s)) {
        // An empty word would match every address.
        for (const QString &word : {m_options.storeHostWord, m_options.apiDomain}) {
            // Both sides are lowercased, so the spelling of the address or of the options does not
            // matter. An address without a match still gets the picture service's own test below.
            if (!word.isEmpty() && lower.contains(word.toLower()))
                return true;
        }
    }
    return m_images.isFetchableStoreAddress(address);
}

QStringList ImagePreloaderService::storeAddressesOf(const QStringList &addresses) const
{
    QStringList store;
    for (const QString &address : addresses) {
        if (isStoreAddress(address))
            store.append(address);
    }
    return store;
}

QCoro::Task<void> ImagePreloaderService::preloadForShop(QString shopId)
{
    if (m_running)
        co_return;
    m_running = true;
    const std::shared_ptr<bool> alive = m_alive;
    // The guard clears m_running on each way out, including the early return for unreadable
    // records; otherwise later calls would all return at once. After destruction it leaves the
    // member alone.
    const auto endRun = qScopeGuard([this, alive] {
        if (*alive)
            m_running = false;
    });

    QStringList addresses;
    try {
        addresses = storeAddressesOf(m_pictures.pictureAddressesOf(shopId));
    } catch (const std::exception &e) {
        qCInfo(lcImagePreloader) << "pictures of shop" << shopId << "not read; nothing preloaded:" << e.what();
        co_return;
    }
    int copied = 0;
    for (const QString &address : std::as_const(addresses)) {
        std::optional<QString> file;
        try {
            file = co_await m_images.ensureLocalCopyOfRemoteStorageUrl(address);
        } catch (const std::exception &e) {
            qCInfo(lcImagePreloader) << "picture not preloaded:" << e.what();
        }
        // This check follows each wait directly, before the loop can touch m_images again.
        if (!*alive)
            co_return;
        // A failed copy leaves file empty and is not counted: three addresses with one failure log
        // 2 of 3.
        if (file)
            ++copied;
    }
    qCDebug(lcImagePreloader) << "shop" << shopId << ":" << copied << "of" << addresses.size()
                              << "store pictures on disk";
}

const Provider<ImagePreloaderService> imagePreloaderServiceProvider{
    "imagePreloaderServiceProvider", [](ProviderContainer &container) {
        // The container releases services in reverse order of creation, so both outlive this one.
        auto pictures = container.read(pictureRecordsProvider);
        auto images = container.read(localImageServiceProvider);
        return std::make_shared<ImagePreloaderService>(*pictures, *images);
    }};

} // namespace norvale
