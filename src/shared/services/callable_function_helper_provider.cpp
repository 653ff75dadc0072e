/*
 * The maker builds nothing and throws whenever it runs, so a container that was set up without the
 * override fails with a clear message instead of getting an unusable caller.
 */
#include "shared/services/callable_function_helper_provider.h"

#include "core/base/app_error.h"

using namespace Qt::StringLiterals;

namespace norvale {

const Provider<CallableFunctionHelper> callableFunctionHelperProvider{
    "callableFunctionHelperProvider", [](ProviderContainer &) -> std::shared_ptr<CallableFunctionHelper> {
        throw AppError(u"callableFunctionHelperProvider must be overridden in the root container with the running "
                       "backend's functions address"_s,
                       AppError::Kind::General, u"unimplemented"_s);
    }};

} // namespace norvale
