#pragma once

#include "core/images/picture_address_source.h"
#include "core/providers/provider_container.h"

namespace norvale {

class LocalStorageService;

// The pictures the picture preloader copies for a shop: its products' "imageUrls" as this machine
// stores them, product by product.
class ProductPictureAddresses final : public PictureAddressSource {
public:
    explicit ProductPictureAddresses(LocalStorageService &storage) : m_storage(storage) {}

    // Throws when the local store can't be read (not open yet, a failed read).
    QStringList pictureAddressesOf(const QString &shopId) const override;

private:
    LocalStorageService &m_storage;
};

// The application's product pictures, over its local store; the composition root puts it in place
// of pictureAddressSourceProvider.
extern const Provider<PictureAddressSource> productPictureAddressesProvider;

} // namespace norvale
