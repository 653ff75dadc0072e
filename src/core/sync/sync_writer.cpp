#include "core/sync/sync_writer.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"

using namespace Qt::StringLiterals;

namespace norvale {

bool isNoAnswerError(const AppError &error)
{
    const QString &code = error.code();
    return error.kind() == AppError::Kind::Network || code == cloud_codes::unavailable
           || code == cloud_codes::deadlineExceeded || code == cloud_codes::cancelled
           || code == cloud_codes::unauthenticated || code == u"network-request-failed"_s
           || code == u"user-token-expired"_s;
}

} // namespace norvale
