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

// The run shape the statements share. Each computation takes a number; only the latest started
// one publishes its statement, its loading flag and its error, so an older computation that ends
// last changes nothing. A failure keeps the statement on show beside the error. `State` has
// `data`, `isLoading`, `errorMessage`, a `Changes` of them and `copyWith`.
//
//     const int run = m_runs.begin(changes);   // or none for a quiet run
//     try { Data d = co_await ...; m_runs.succeed(run, std::move(d)); }
//     catch (...) { m_runs.fail(run); }
template <typename State>
class StatementRuns {
public:
    using Data = typename decltype(State::data)::value_type;
    using Changes = typename State::Changes;

    StatementRuns(State initial, std::function<void()> changed)
        : m_state(std::move(initial)), m_changed(std::move(changed))
    {
    }

    const State &state() const { return m_state; }
    // Computations started and not yet ended, superseded ones included.
    bool isRunning() const { return m_inFlight > 0; }

    // Publishes a copy with `changes` (the error goes unless one is given).
    void change(const Changes &changes) { publish(m_state.copyWith(changes)); }

    // A computation starts. With `shown`, the state turns to loading with those changes (the
    // statement on show stays); a quiet computation (a refresh of the same period) changes
    // nothing until it ends.
    int begin(std::optional<Changes> shown)
    {
        ++m_inFlight;
        const int run = m_loads.begin();
        if (shown) {
            Changes c = *shown;
            c.isLoading = true;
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
        Changes c;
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
        Changes c;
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

// The runs of a statement of a period, whose computations are asked for a start and an end.
template <typename Data>
class PeriodStatementRuns : public StatementRuns<PeriodStatementState<Data>> {
public:
    using Base = StatementRuns<PeriodStatementState<Data>>;
    using Base::Base;

    // The period changes, the error goes; the statement and the loading flag stay.
    void setPeriod(Timestamp start, Timestamp end)
    {
        typename Base::Changes c;
        c.startDate = start;
        c.endDate = end;
        Base::change(c);
    }

    int begin(Timestamp start, Timestamp end, bool shown)
    {
        std::optional<typename Base::Changes> c;
        if (shown) {
            c.emplace();
            c->startDate = start;
            c->endDate = end;
        }
        return Base::begin(c);
    }
};

} // namespace norvale
