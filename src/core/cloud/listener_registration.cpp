/*
 * Stops a listener through remove() and completes without waiting further.
 */
#include "core/cloud/listener_registration.h"

namespace norvale {

QCoro::Task<void> ListenerRegistration::cancel()
{
    remove();
    co_return;
}

} // namespace norvale
