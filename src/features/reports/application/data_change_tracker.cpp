#include "features/reports/application/data_change_tracker.h"

#include "core/providers/clock_provider.h"

namespace norvale {

const Provider<DataChangeTracker> dataChangeTrackerProvider{
    "dataChangeTrackerProvider",
    [](ProviderContainer &container) { return std::make_shared<DataChangeTracker>(*container.read(clockProvider)); }};

} // namespace norvale
