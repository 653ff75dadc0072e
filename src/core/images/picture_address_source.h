#pragma once

#include "core/providers/provider_container.h"

#include <QString>
#include <QStringList>

namespace norvale {

// The picture addresses a shop's records name, as the picture preloader copies them. The core
// knows no record kind: the catalogue answers with its products' pictures, and the composition
// root puts that answer in place of this provider.
class PictureAddressSource {
public:
    virtual ~PictureAddressSource() = default;

    // Every picture address of the shop's records, record by record and in each record's order; an
    // address may come more than once. Throws when the records can't be read.
    virtual QStringList pictureAddressesOf(const QString &shopId) const = 0;
};

// Throws AppError (code "unimplemented") unless the root container overrides it, rather than
// preload nothing without a word.
extern const Provider<PictureAddressSource> pictureAddressSourceProvider;

} // namespace norvale
