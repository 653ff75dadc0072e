/*
 * Turns writes to the local store's boxes into a change counter and a last-change time per kind,
 * which reports follow to know when to compute again. A box signal only marks its kind as pending
 * and queues one flush; the flush runs later from the event loop and records each marked kind.
 * Recording replaces the whole state and emits stateChanged, which DataVersion passes on as the
 * bare counter. Product changes skip the pending step and are recorded by a direct call. No box is
 * heard before watchStore has run, so the provider calls it before handing the tracker out.
 */
#include "features/reports/application/data_change_tracker.h"

#include "core/providers/clock_provider.h"
#include "core/services/box_watch.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"

#include <QLoggingCategory>
#include <QMetaObject>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDataChangeTracker, "norvale.reports.data_change_tracker")

namespace norvale {

namespace {

void debugLine(const char *what, int counter)
{
#ifndef NDEBUG
    qCDebug(lcDataChangeTracker).noquote() << u"📊 "_s + QString::fromUtf8(what) + u" changed (counter: "_s
                                                  + QString::number(counter) + u")"_s;
#else
    Q_UNUSED(what)
    Q_UNUSED(counter)
#endif
}

} // namespace

DataChangeState DataChangeState::copyWith(int counter, const Changes &changes) const
{
    DataChangeState next = *this;
    next.changeCounter = counter;
    // An empty time means "not given", so a time can be replaced through here but never cleared.
    if (changes.lastProductChange)
        next.lastProductChange = changes.lastProductChange;
    if (changes.lastSalesChange)
        next.lastSalesChange = changes.lastSalesChange;
    if (changes.lastExpenseChange)
        next.lastExpenseChange = changes.lastExpenseChange;
    if (changes.lastCostLayerChange)
        next.lastCostLayerChange = changes.lastCostLayerChange;
    return next;
}

const QStringList &DataChangeTracker::salesBoxes()
{
    static const QStringList boxes{u"sales"_s,   u"returns"_s,           u"online_orders"_s,
                                   u"clients"_s, u"installment_payments"_s, u"cash_movements"_s};
    return boxes;
}

const QStringList &DataChangeTracker::expenseBoxes()
{
    static const QStringList boxes{u"expenses"_s, u"owner_transactions"_s};
    return boxes;
}

const QStringList &DataChangeTracker::costLayerBoxes()
{
    static const QStringList boxes{u"cost_layers"_s, u"consumed_cost_layers"_s, u"inventory_movements"_s};
    return boxes;
}

DataChangeTracker::DataChangeTracker(const Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

DataChangeTracker::~DataChangeTracker() = default;

void DataChangeTracker::setState(DataChangeState state)
{
    // The state is stored before the signal goes out, so a slot that calls state() or
    // changeCounter() sees the new values.
    m_state = std::move(state);
    Q_EMIT stateChanged(m_state);
}

void DataChangeTracker::recordProductChange()
{
    // The three times not named here stay empty in Changes, and copyWith therefore keeps their old
    // values.
    setState(m_state.copyWith(m_state.changeCounter + 1, {.lastProductChange = m_clock.now()}));
    debugLine("Products", m_state.changeCounter);
}

void DataChangeTracker::recordSalesChange()
{
    setState(m_state.copyWith(m_state.changeCounter + 1, {.lastSalesChange = m_clock.now()}));
    debugLine("Sales", m_state.changeCounter);
}

void DataChangeTracker::recordExpenseChange()
{
    setState(m_state.copyWith(m_state.changeCounter + 1, {.lastExpenseChange = m_clock.now()}));
    debugLine("Expenses", m_state.changeCounter);
}

void DataChangeTracker::recordCostLayerChange()
{
    setState(m_state.copyWith(m_state.changeCounter + 1, {.lastCostLayerChange = m_clock.now()}));
    debugLine("Cost layers", m_state.changeCounter);
}

void DataChangeTracker::watchStore(LocalStorageService &store)
{
    const auto watch = [&](const QStringList &boxes, Kind kind) {
        for (const QString &name : boxes) {
            std::unique_ptr<BoxWatch> w = store.watchBox(name);
            // The kind is captured by value because this slot outlives the watchStore call. The
            // connection survives the move below, since moving the unique_ptr leaves the BoxWatch
            // at the same address.
            connect(w.get(), &BoxWatch::changed, this, [this, kind] { boxChanged(kind); });
            m_watches.push_back(std::move(w));
        }
    };
    watch(salesBoxes(), Kind::sales);
    watch(expenseBoxes(), Kind::expenses);
    watch(costLayerBoxes(), Kind::costLayers);
}

void DataChangeTracker::boxChanged(Kind kind)
{
    // The enum value is the index, so a new Kind needs a larger m_pending and its own line in
    // flush.
    m_pending[static_cast<int>(kind)] = true;
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    // Queued, so it runs after the current writes return to the event loop. If one turn changes
    // sales, cash_movements and cost_layers, boxChanged runs three times, flush once, and the
    // counter rises by 2.
    QMetaObject::invokeMethod(this, &DataChangeTracker::flush, Qt::QueuedConnection);
}

void DataChangeTracker::flush()
{
    // The flag and all pending marks are cleared before anything is recorded. A slot of
    // stateChanged may write to a box again; were the flag still set, boxChanged would return
    // early and that change would wait for some later one.
    m_flushQueued = false;
    const bool sales = std::exchange(m_pending[static_cast<int>(Kind::sales)], false);
    const bool expenses = std::exchange(m_pending[static_cast<int>(Kind::expenses)], false);
    const bool costLayers = std::exchange(m_pending[static_cast<int>(Kind::costLayers)], false);
    if (sales)
        recordSalesChange();
    if (expenses)
        recordExpenseChange();
    if (costLayers)
        recordCostLayerChange();
}

DataVersion::DataVersion(std::shared_ptr<DataChangeTracker> tracker, QObject *parent)
    : QObject(parent), m_tracker(std::move(tracker))
{
    // The shared pointer keeps the tracker alive as long as this object. Passing `this` as context
    // ends the connection when this object goes first.
    connect(m_tracker.get(), &DataChangeTracker::stateChanged, this,
            [this](const DataChangeState &state) { Q_EMIT moved(state.changeCounter); });
}

const Provider<DataChangeTracker> dataChangeTrackerProvider{
    "dataChangeTrackerProvider", [](ProviderContainer &container) {
        // The tracker keeps only a reference to the clock, so the container's clock must outlive
        // it.
        auto tracker = std::make_shared<DataChangeTracker>(*container.read(clockProvider));
        tracker->watchStore(*container.read(localStorageServiceProvider));
        return tracker;
    }};

const Provider<DataVersion> dataVersionProvider{
    "dataVersionProvider",
    [](ProviderContainer &container) { return std::make_shared<DataVersion>(container.read(dataChangeTrackerProvider)); }};

} // namespace norvale
