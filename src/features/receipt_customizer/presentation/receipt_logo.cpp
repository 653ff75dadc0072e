/*
 * Turns a logo address into a picture, giving a null image when none can be had. load() looks
 * first for a local reference, which it decodes from its file, and passes what is left to the
 * picture cache only if it is an https address. Each branch needs just its own service, so the
 * other pointer may be null.
 */
#include "features/receipt_customizer/presentation/receipt_logo.h"

#include "core/images/local_image_reference.h"
#include "core/images/local_image_service.h"
#include "core/images_ui/network_image_cache.h"

#include <QImageReader>
#include <QLoggingCategory>
#include <QUrl>

#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcReceiptLogo, "norvale.receipt.logo")

namespace norvale {

bool ReceiptLogo::isHttpsAddress(const QString &logoUrl)
{
    const QUrl url(logoUrl, QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"https"_s && !url.host().isEmpty();
}

bool ReceiptLogo::isLocalReference(const QString &logoUrl)
{
    return LocalImageReference::parse(logoUrl).has_value();
}

QCoro::Task<QImage> ReceiptLogo::load(QString logoUrl, NetworkImageCache *networkImages, const LocalImageService *images)
{
    if (isLocalReference(logoUrl)) {
        if (!images)
            co_return QImage();
        const std::optional<QString> file = images->getLocalImageFile(logoUrl);
        if (!file)
            co_return QImage();
        QImageReader reader(*file);
        // Applies the orientation stored in the file, so a photo taken sideways comes out upright.
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull())
            qCWarning(lcReceiptLogo) << "the local logo could not be read:" << reader.errorString();
        co_return image;
    }
    if (!isHttpsAddress(logoUrl) || !networkImages)
        co_return QImage();
    try {
        const std::optional<QImage> image = co_await networkImages->load(QUrl(logoUrl), kDecodeWidth);
        co_return image.value_or(QImage());
    } catch (const std::exception &e) {
        qCWarning(lcReceiptLogo) << "the logo could not be fetched:" << e.what();
    }
    co_return QImage();
}

} // namespace norvale
