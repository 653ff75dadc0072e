/*
 * Runs manual stock changes through the inventory repository and settles the suppliers that go
 * with them. Public actions resolve the shop when called, and those that change stock hold a busy
 * flag until they end. A batch first records its rows, then uses the results to decide which
 * supplier entries may be applied. Repository failures while recording become an error state with
 * a general message and details in the log, whereas a supplier's failure within a batch is
 * reported in the outcome and does not stop the other entries.
 */
#include "features/inventory/application/inventory_controller.h"

#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "core/data/saga_scope.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/features/current_shop_source_provider.h"

#include <QLoggingCategory>
#include <QSet>
#include <QUuid>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInventoryController, "norvale.inventory.controller")

namespace norvale {

namespace {

// Marks the controller busy for one action, on every way out of it.
class BusyScope {
public:
    explicit BusyScope(bool &busy) : m_busy(busy) { m_busy = true; }
    ~BusyScope() { m_busy = false; }
    // A copy would clear the flag as soon as it was destroyed, while the action was still running.
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &m_busy;
};

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

InventoryController::InventoryController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
}

// The signal goes out on every call, even when the new state equals the old one.
void InventoryController::setState(State::Status status, QString error)
{
    m_state = State{status, std::move(error)};
    Q_EMIT stateChanged();
}

// Parts are added only when they have something to say, in a fixed order. A dollar entry with base
// "Cash", batch b1, charge 120, payment 50 and rate 1310.5 gives "Cash | batch=b1 |
// origCharge=120.00 USD | origPaid=50.00 USD | rate=1310.50". For other currencies the original
// amounts and the rate are left out even when set.
QString InventoryController::_stampCurrencyProvenance(const SupplierAdjustment &entry, const QString &base)
{
    QStringList parts{base};
    if (entry.batchId && !entry.batchId->isEmpty())
        parts.append(u"batch="_s + *entry.batchId);
    if (entry.currency == u"USD"_s) {
        if (entry.origCharge)
            parts.append(u"origCharge="_s + twoDecimals(*entry.origCharge) + u" USD"_s);
        if (entry.origPaid > 0)
            parts.append(u"origPaid="_s + twoDecimals(entry.origPaid) + u" USD"_s);
        if (entry.rate)
            parts.append(u"rate="_s + twoDecimals(*entry.rate));
    }
    return parts.join(u" | "_s);
}

// Shared by the plain bulk call and the batch. It does not check or set the busy flag, so the
// caller must already hold it. An empty result means the recording failed as a whole and the error
// state is set; rows that fail one by one are reported inside a returned result.
QCoro::Task<std::optional<BulkAdjustExecutionResult>> InventoryController::recordRows(QString shopId,
                                                                                      QList<BulkInventoryAdjustment> rows)
{
    setState(State::Status::loading);
    try {
        BulkAdjustExecutionResult result = co_await m_services.inventory->recordBulkMovements(std::move(rows), shopId);
        setState(State::Status::data);
        co_return result;
    } catch (const std::exception &e) {
        qCWarning(lcInventoryController) << "bulk adjustment failed:" << e.what();
    }
    setState(State::Status::error, kFailed);
    co_return std::nullopt;
}

QCoro::Task<std::optional<BulkAdjustExecutionResult>>
InventoryController::recordBulkAdjustments(QList<BulkInventoryAdjustment> rows)
{
    const std::optional<QString> shopId = m_services.shopId ? m_services.shopId() : std::nullopt;
    if (!shopId) {
        setState(State::Status::error, kNoShopForBulk);
        co_return std::nullopt;
    }
    if (m_busy)
        co_return std::nullopt;
    // Lives in the coroutine's frame, so the flag stays set across the suspensions of the awaited
    // recording and clears when the frame ends.
    BusyScope busy(m_busy);
    co_return co_await recordRows(*shopId, std::move(rows));
}

// The charge goes first and the payment second, both under one saga with a fresh id. The commit is
// reached only when neither step threw. An amount of zero or less skips its step, and an entry
// without a note gets the default payment note as its base.
QCoro::Task<void> InventoryController::applyEntry(QString shopId, SupplierAdjustment entry)
{
    SagaScope saga = m_services.suppliers->beginSaga(u"supplier_entry_"_s +
                                                     QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (entry.charge > 0)
        co_await m_services.suppliers->adjustSupplierDebt(shopId, entry.supplierId, entry.charge, &saga);
    if (entry.paid > 0) {
        const QString base = entry.note && !entry.note->isEmpty() ? *entry.note : kDefaultPaymentNote;
        co_await m_services.suppliers->recordPayment(_stampCurrencyProvenance(entry, base), shopId, entry.supplierId,
                                                     entry.paid, &saga);
    }
    saga.commit();
}

// Without a shop nothing is applied and no error is set. Entries run one after another, so those
// before a failing one stay applied.
QCoro::Task<void> InventoryController::applySupplierAdjustments(QList<SupplierAdjustment> entries)
{
    const std::optional<QString> shopId = m_services.shopId ? m_services.shopId() : std::nullopt;
    if (!shopId)
        co_return;
    for (const SupplierAdjustment &entry : std::as_const(entries))
        co_await applyEntry(*shopId, entry);
}

QCoro::Task<BulkAdjustBatchOutcome> InventoryController::executeBulkAdjustmentBatch(QList<BulkInventoryAdjustment> rows,
                                                                                    QList<SupplierAdjustment> entries)
{
    BulkAdjustBatchOutcome outcome;
    const std::optional<QString> shopId = m_services.shopId ? m_services.shopId() : std::nullopt;
    if (!shopId) {
        outcome.error = kNoShopForBulk;
        co_return outcome;
    }
    if (m_busy) {
        outcome.error = kBusy;
        co_return outcome;
    }
    BusyScope busy(m_busy);

    outcome.batchId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QList<BulkInventoryAdjustment> stamped;
    stamped.reserve(rows.size());
    // The batch id on the rows is the same one later put on the supplier entries, which ties a
    // payment note to the stock movements of its run.
    for (const BulkInventoryAdjustment &row : std::as_const(rows))
        stamped.append(row.copyWith(outcome.batchId));

    // The stamped rows are passed as a copy because the list is needed again below, to match each
    // result to its supplier.
    outcome.result = co_await recordRows(*shopId, stamped);
    if (!outcome.result) {
        outcome.error = m_state.error;
        co_return outcome;
    }
    // Nothing was recorded, so no supplier is touched. The outcome carries the row results and no
    // error text of its own.
    if (outcome.result->successCount == 0)
        co_return outcome;

    // A supplier whose rows did not all go in is left as it was.
    QSet<QString> withFailedRows;
    // Results are matched to rows by position, so the repository must return them in the order it
    // was given. If supplier S has three rows and the second fails, S goes into the set and its
    // whole entry is held back.
    for (qsizetype i = 0; i < stamped.size() && i < outcome.result->rows.size(); ++i) {
        if (!outcome.result->rows[i].success && stamped[i].supplierId)
            withFailedRows.insert(*stamped[i].supplierId);
    }
    // Each entry is copied so that it can take the batch id. An exception is caught per entry, so
    // one supplier's refusal does not keep the next from being settled.
    for (SupplierAdjustment entry : std::as_const(entries)) {
        entry.batchId = outcome.batchId;
        bool applied = false;
        if (withFailedRows.contains(entry.supplierId)) {
            qCWarning(lcInventoryController) << "supplier" << entry.supplierId << "not settled: a row of it failed";
        } else {
            try {
                co_await applyEntry(*shopId, entry);
                applied = true;
            } catch (const std::exception &e) {
                qCWarning(lcInventoryController) << "supplier" << entry.supplierId << "not settled:" << e.what();
            }
        }
        if (applied) {
            ++outcome.suppliersApplied;
        } else {
            ++outcome.suppliersFailed;
            outcome.failedSupplierIds.append(entry.supplierId);
        }
    }
    co_return outcome;
}

QCoro::Task<bool> InventoryController::recordMovement(QString notes, QString productId, int quantityChange,
                                                      InventoryMovementType type,
                                                      std::optional<double> unitCostInPrimaryCurrency,
                                                      std::optional<QString> reasonCode)
{
    const std::optional<QString> shopId = m_services.shopId ? m_services.shopId() : std::nullopt;
    if (!shopId) {
        setState(State::Status::error, kNoShopForMovement);
        co_return false;
    }
    // A recount may legitimately find no difference, so zero is accepted for that type alone.
    if (quantityChange == 0 && type != InventoryMovementType::recount) {
        setState(State::Status::error, kZeroChange);
        co_return false;
    }
    // Returns without touching the state, so the loading state of the action already running is
    // not overwritten.
    if (m_busy)
        co_return false;
    BusyScope busy(m_busy);
    setState(State::Status::loading);
    try {
        InventoryMovementRequest r;
        r.shopId = *shopId;
        r.productId = productId;
        r.type = type;
        r.quantityChange = quantityChange;
        r.notes = notes;
        // The user is looked up at the time of the movement and may be absent, which does not stop
        // the recording.
        r.userId = m_services.userId ? m_services.userId() : std::nullopt;
        r.unitCostInPrimaryCurrency = unitCostInPrimaryCurrency;
        r.reasonCode = reasonCode;
        co_await m_services.inventory->addInventoryMovement(std::move(r));
        setState(State::Status::data);
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcInventoryController) << "movement of" << productId << "failed:" << e.what();
    }
    setState(State::Status::error, kFailed);
    co_return false;
}

// The two lambdas hold shared pointers to the shop controller and the sign-in and query them on
// each call. A change of shop or user is therefore seen by the next action without building a new
// controller.
const Provider<InventoryController> inventoryControllerProvider{
    "inventoryControllerProvider", [](ProviderContainer &c) {
        auto shop = c.read(shopControllerProvider);
        auto auth = c.read(firebaseAuthProvider);
        InventoryController::Services services{
            c.read(inventoryRepositoryProvider), c.read(supplierRepositoryProvider),
            [shop]() { return currentShopId(shop.get()); },
            [auth]() -> std::optional<QString> {
                const std::optional<CloudUser> user = auth->currentUser();
                return user ? std::optional<QString>(user->uid) : std::nullopt;
            }};
        return std::make_shared<InventoryController>(std::move(services));
    }};

} // namespace norvale
