#pragma once

#include <QWidget>

namespace norvale {

class CloudFileStore;
class LocalImageService;
class NetworkImageCache;
class SmartImageWidget;

// Where the product form's pictures are drawn from: the device's picture store, the cloud file
// store and the web picture cache.
struct ProductPictureServices {
    LocalImageService *images = nullptr;
    CloudFileStore *fileStore = nullptr;
    NetworkImageCache *networkImages = nullptr;
};

// A stored product picture as a rounded square, covering it: a "local://" reference, a file path
// or a remote address.
class ProductImageWidget : public QWidget {
    Q_OBJECT
public:
    ProductImageWidget(const ProductPictureServices &services, const QString &reference, int size = 56,
                       QWidget *parent = nullptr);

    SmartImageWidget *image() const { return m_image; }
    QString reference() const { return m_reference; }

private:
    SmartImageWidget *m_image;
    QString m_reference;
};

} // namespace norvale
