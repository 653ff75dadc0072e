/*
 * Wraps a SmartImageWidget in a fixed square, giving the same size to the widget and the image so
 * the picture fills it. The pointers in services are dereferenced in the constructor, so the
 * image, file and network stores must all be set beforehand.
 */
#include "features/products/presentation/widgets/product_image_widget.h"

#include "core/images_ui/smart_image_widget.h"

#include <QVBoxLayout>

namespace norvale {

ProductImageWidget::ProductImageWidget(const ProductPictureServices &services, const QString &reference, int size,
                                       QWidget *parent)
    : QWidget(parent), m_reference(reference)
{
    setFixedSize(size, size);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SmartImageOptions options;
    options.width = size;
    options.height = size;
    options.fit = ImageFit::cover;
    options.cornerRadius = 8;
    m_image = new SmartImageWidget(*services.images, *services.fileStore, *services.networkImages, reference, options,
                                   this);
    layout->addWidget(m_image);
}

} // namespace norvale
