#pragma once

namespace norvale {

// The order of a report's loads. A new period picked while a load runs starts a second load, and
// the loads may end in any order: only the latest load publishes its figures, its loading flag
// and its error, so an older period's result never shows under a newer period, and the report
// stays loading until the latest load has ended.
//
//     const int load = m_loads.begin();      // isLoading() is true from here
//     ... co_await the reads ...
//     if (!m_loads.finish(load)) co_return; // a newer load owns the state
//     publish the figures or the error
class ReportLoadSequence {
public:
    // Starts a load and answers its number.
    int begin()
    {
        m_loading = true;
        return ++m_latest;
    }
    // Whether the load is still the latest one (checked before publishing anything of it).
    bool isLatest(int load) const { return load == m_latest; }
    // Ends the load: true (and loading over) when it is the latest one and may publish; false when
    // a newer load began after it, whose figures the report waits for.
    bool finish(int load)
    {
        if (load != m_latest)
            return false;
        m_loading = false;
        return true;
    }
    bool isLoading() const { return m_loading; }
    int latest() const { return m_latest; }

private:
    int m_latest = 0;
    bool m_loading = false;
};

} // namespace norvale
