#pragma once

#include "core/providers/provider_container.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace norvale {

// The pictures a shop's records name, for the core's picture services: the preloader copies them,
// the uploader puts a picture's cloud address in place of its local reference, and the migration
// asks which products this machine holds. The core knows no record kind: the catalogue answers over
// its products, and the composition root puts that answer in place of this provider.
class PictureRecords {
public:
    virtual ~PictureRecords() = default;

    // Every picture address of the shop's records, record by record and in each record's order; an
    // address may come more than once. Throws when the records can't be read.
    virtual QStringList pictureAddressesOf(const QString &shopId) const = 0;
    // The ids of the shop's products this machine holds. Throws when they can't be read.
    virtual QStringList productIds(const QString &shopId) const = 0;
    // The product's pictures as stored here; none when this machine holds no such product. Throws
    // when it can't be read.
    virtual std::optional<QStringList> productPictures(const QString &shopId, const QString &productId) const = 0;
    // Stores `pictures` as the product's, its other fields as they are stored now; nothing when the
    // product is not held here. Throws when the write fails.
    virtual void setProductPictures(const QString &shopId, const QString &productId, const QStringList &pictures) = 0;
};

// Throws AppError (code "unimplemented") unless the root container overrides it, rather than
// preload nothing without a word.
extern const Provider<PictureRecords> pictureRecordsProvider;

} // namespace norvale
