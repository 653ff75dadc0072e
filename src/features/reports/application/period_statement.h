#pragma once

#include "core/base/timestamp.h"
#include "features/reports/application/report_load_sequence.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace norvale {

// The state of a statement of a period (the income statement, the cash flow): the last computed
// statement, whether a computation runs, the error of the last failed one and the chosen period.
template <typename Data>
struct PeriodStatementState {
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    std::optional<Data> data;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    Timestamp startDate;
    Timestamp endDate;

    // The fields a copy changes; one left unset keeps its value, except `errorMessage`, which is
    // cleared unless one is given. `data` holds an inner none to drop the statement.
    struct Changes {
        std::optional<std::optional<Data>> data;
        std::optional<bool> isLoading;
        std::optional<QString> errorMessage;
        std::optional<Timestamp> startDate;
        std::optional<Timestamp> endDate;
    };

    PeriodStatementState copyWith(const Changes &c) const
    {
        PeriodStatementState s = *this;
        if (c.data)
            s.data = *c.data;
        if (c.isLoading)
            s.isLoading = *c.isLoading;
        s.errorMessage = c.errorMessage;
        if (c.startDate)
            s.startDate = *c.startDate;
        if (c.endDate)
            s.endDate = *c.endDate;
        return s;
    }
};

// The run shape the period statements share. Each computation takes a number; only the latest
// started one publishes its statement, its loading flag and its error, so an older computation
// that ends last changes nothing. A failure keeps the statement on show beside the error.
//
//     const int run = m_runs.begin(start, end, true);
//     try { Data d = co_await ...; m_runs.succeed(run, std::move(d)); }
//     catch (...) { m_runs.fail(run); }
template <typename Data>
class PeriodStatementRuns {
public:
    using State = PeriodStatementState<Data>;

    PeriodStatementRuns(State initial, std::function<void()> changed)
        : m_state(std::move(initial)), m_changed(std::move(changed))
    {
    }

    const State &state() const { return m_state; }
    // Computations started and not yet ended, superseded ones included.
    bool isRunning() const { return m_inFlight > 0; }

    // The period changes, the error goes; the statement and the loading flag stay.
    void setPeriod(Timestamp start, Timestamp end)
    {
        typename State::Changes c;
        c.startDate = start;
        c.endDate = end;
        publish(m_state.copyWith(c));
    }

    // A computation of the period starts. `shown`: the state turns to loading with this period
    // (the statement on show stays); a quiet computation (a refresh of the same period) changes
    // nothing until it ends.
    int begin(Timestamp start, Timestamp end, bool shown)
    {
        ++m_inFlight;
        const int run = m_loads.begin();
        if (shown) {
            typename State::Changes c;
            c.isLoading = true;
            c.startDate = start;
            c.endDate = end;
            publish(m_state.copyWith(c));
        }
        return run;
    }

    // Each ends its computation; false (and nothing published) when a later one began.
    bool succeed(int run, Data data)
    {
        --m_inFlight;
        if (!m_loads.finish(run))
            return false;
        typename State::Changes c;
        c.data.emplace(std::move(data));
        c.isLoading = false;
        publish(m_state.copyWith(c));
        return true;
    }
    bool fail(int run)
    {
        --m_inFlight;
        if (!m_loads.finish(run))
            return false;
        typename State::Changes c;
        c.isLoading = false;
        c.errorMessage = State::kError;
        publish(m_state.copyWith(c));
        return true;
    }

private:
    void publish(State state)
    {
        m_state = std::move(state);
        if (m_changed)
            m_changed();
    }

    State m_state;
    std::function<void()> m_changed;
    ReportLoadSequence m_loads;
    int m_inFlight = 0;
};

} // namespace norvale
