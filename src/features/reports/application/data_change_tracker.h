#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"

#include <optional>

namespace norvale {

// Tells cached reports that the data under them changed: a counter and the time of the last
// product change.
class DataChangeTracker {
public:
    explicit DataChangeTracker(const Clock &clock) : m_clock(clock) {}

    void recordProductChange()
    {
        ++m_changeCounter;
        m_lastProductChange = m_clock.now();
    }

    int changeCounter() const { return m_changeCounter; }
    std::optional<Timestamp> lastProductChange() const { return m_lastProductChange; }

private:
    const Clock &m_clock;
    int m_changeCounter = 0;
    std::optional<Timestamp> m_lastProductChange;
};

extern const Provider<DataChangeTracker> dataChangeTrackerProvider;

} // namespace norvale
