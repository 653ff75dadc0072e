#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace norvale {

class BoxWatch;
class LocalStorageService;

// What has changed since the start: one counter of all changes together and the time of the last
// change of each kind. Nothing is stored; every start begins at 0.
struct DataChangeState {
    std::optional<Timestamp> lastProductChange;
    std::optional<Timestamp> lastSalesChange;
    std::optional<Timestamp> lastExpenseChange;
    std::optional<Timestamp> lastCostLayerChange;
    int changeCounter = 0;

    struct Changes {
        std::optional<Timestamp> lastProductChange;
        std::optional<Timestamp> lastSalesChange;
        std::optional<Timestamp> lastExpenseChange;
        std::optional<Timestamp> lastCostLayerChange;
    };
    // The state with the new counter; each time not given keeps its value.
    DataChangeState copyWith(int counter, const Changes &changes) const;

    friend bool operator==(const DataChangeState &, const DataChangeState &) = default;
};

// Tells open statements and reports that the business data under them changed, so they compute
// again. The product repository records its product changes itself; sales, expenses and cost
// layers are recorded from the local store's boxes (watchStore), so every writer counts, a
// change merged from another till's sale included.
class DataChangeTracker : public QObject {
    Q_OBJECT
public:
    enum class Kind { sales, expenses, costLayers };

    // The boxes whose changes record each kind: what the statements and reports read.
    static const QStringList &salesBoxes();
    static const QStringList &expenseBoxes();
    static const QStringList &costLayerBoxes();

    explicit DataChangeTracker(const Clock &clock, QObject *parent = nullptr);
    ~DataChangeTracker() override;

    const DataChangeState &state() const { return m_state; }
    int changeCounter() const { return m_state.changeCounter; }
    std::optional<Timestamp> lastProductChange() const { return m_state.lastProductChange; }

    // Each moves the counter by one and sets its own time to now.
    void recordProductChange();
    void recordSalesChange();
    void recordExpenseChange();
    void recordCostLayerChange();

    // Records a kind when its boxes change. The changes one turn of the event loop brings to the
    // boxes of one kind record that kind once, at the end of the turn: a sale's commit writes many
    // records to several boxes and is one sales change and one cost-layer change.
    void watchStore(LocalStorageService &store);

Q_SIGNALS:
    void stateChanged(const norvale::DataChangeState &state);

private:
    void boxChanged(Kind kind);
    void flush();
    void setState(DataChangeState state);

    const Clock &m_clock;
    DataChangeState m_state;
    std::vector<std::unique_ptr<BoxWatch>> m_watches;
    bool m_pending[3] = {false, false, false};
    bool m_flushQueued = false;
};

// The change counter alone, for whoever computes from the business data: `moved` is emitted once
// for every change, with the new counter.
class DataVersion : public QObject {
    Q_OBJECT
public:
    explicit DataVersion(std::shared_ptr<DataChangeTracker> tracker, QObject *parent = nullptr);

    int value() const { return m_tracker->changeCounter(); }
    DataChangeTracker &tracker() const { return *m_tracker; }

Q_SIGNALS:
    void moved(int version);

private:
    std::shared_ptr<DataChangeTracker> m_tracker;
};

// Kept for the whole run; watches the local store's boxes from its creation.
extern const Provider<DataChangeTracker> dataChangeTrackerProvider;
extern const Provider<DataVersion> dataVersionProvider;

} // namespace norvale
