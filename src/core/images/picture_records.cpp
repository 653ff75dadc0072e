/*
 * Holds the default factory of the records provider, which ends in an exception instead of a null
 * pointer, so a forgotten override shows up as an error.
 */
#include "core/images/picture_records.h"

#include "core/base/app_error.h"

using namespace Qt::StringLiterals;

namespace norvale {

const Provider<PictureRecords> pictureRecordsProvider{
    "pictureRecordsProvider", [](ProviderContainer &) -> std::shared_ptr<PictureRecords> {
        throw AppError(u"pictureRecordsProvider must be overridden in the root container with the records "
                       "whose pictures are preloaded"_s,
                       AppError::Kind::General, u"unimplemented"_s);
    }};

} // namespace norvale
