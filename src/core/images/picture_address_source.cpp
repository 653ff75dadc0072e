/*
 * Gives the provider a default factory that only throws: its declared return type is there for the
 * provider's sake, and the message names the override that is needed.
 */
#include "core/images/picture_address_source.h"

#include "core/base/app_error.h"

using namespace Qt::StringLiterals;

namespace norvale {

const Provider<PictureAddressSource> pictureAddressSourceProvider{
    "pictureAddressSourceProvider", [](ProviderContainer &) -> std::shared_ptr<PictureAddressSource> {
        throw AppError(u"pictureAddressSourceProvider must be overridden in the root container with the records "
                       "whose pictures are preloaded"_s,
                       AppError::Kind::General, u"unimplemented"_s);
    }};

} // namespace norvale
