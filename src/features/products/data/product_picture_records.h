#pragma once

#include "core/images/picture_records.h"
#include "core/providers/provider_container.h"

namespace norvale {

class LocalStorageService;

// The shop's product pictures as this machine stores them (each product's "imageUrls"), for the
// picture preloader, uploader and migration.
class ProductPictureRecords final : public PictureRecords {
public:
    explicit ProductPictureRecords(LocalStorageService &storage) : m_storage(storage) {}

    // Each throws when the local store can't be read or written (not open yet, a failed read).
    QStringList pictureAddressesOf(const QString &shopId) const override;
    QStringList productIds(const QString &shopId) const override;
    std::optional<QStringList> productPictures(const QString &shopId, const QString &productId) const override;
    void setProductPictures(const QString &shopId, const QString &productId, const QStringList &pictures) override;

private:
    LocalStorageService &m_storage;
};

// The application's product pictures, over its local store; the composition root puts it in place
// of pictureRecordsProvider.
extern const Provider<PictureRecords> productPictureRecordsProvider;

} // namespace norvale
