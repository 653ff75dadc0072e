#include "core/providers/clock_provider.h"

namespace norvale {

const Provider<Clock> clockProvider{"clockProvider", [](ProviderContainer &) {
    // The system clock lives for the whole process; the container only hands it out.
    return std::shared_ptr<Clock>(&Clock::system(), [](Clock *) {});
}};

} // namespace norvale
