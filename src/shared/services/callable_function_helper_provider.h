#pragma once

#include "core/providers/provider_container.h"
#include "shared/services/callable_function_helper.h"

namespace norvale {

// The backend-function caller. Its functions address belongs to the running backend, so the
// start sequence puts the caller it built into the root container (overrideWithValue); a
// container without that override throws AppError (code "unimplemented").
extern const Provider<CallableFunctionHelper> callableFunctionHelperProvider;

} // namespace norvale
