/*
 * Carries out one hand-made stock change and reports how it ended as an outcome kind. A submitted
 * request first meets the refusals that need no writing: a payment without a supplier, then a
 * decrease above the stored stock. An increase with a supplier then goes to the bulk batch path,
 * so stock and supplier entry travel together; anything else becomes a single signed movement. The
 * provider at the end supplies the callbacks for stock, shop setting and drawer session, each of
 * which looks up its answer when called.
 */
#include "features/inventory/application/manual_stock_change.h"

#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/inventory/application/inventory_controller.h"
#include "features/products/data/product_repository.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/current_shop_source_provider.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcManualStock, "norvale.inventory.manual")

namespace norvale {

QString ManualStockChange::overStockMessage(int stock)
{
    return kOverStockPrefix + QString::number(stock) + u')';
}

// Meant for a supplierFailed outcome, whose counts and batchId purchase() fills in. Only the first
// 8 characters of the batch id are shown; a shorter id appears whole.
QString ManualStockChange::supplierFailureMessage(const Outcome &outcome)
{
    return u"⚠️ تم تسجيل المخزون (نجاح "_s + QString::number(outcome.succeeded) + u" / فشل "_s
           + QString::number(outcome.failed) + u") لكن فشل تحميل "_s + QString::number(outcome.suppliersFailed)
           + u" مورد. batch="_s + outcome.batchId.left(8) + u" — تواصل مع الدعم"_s;
}

// An empty result means the decrease may go ahead. A decrease of 5 with 3 in stock returns 3,
// while one of exactly 3 passes because the comparison is strict. A product whose stock can't be
// read sets no cap.
QCoro::Task<std::optional<int>> ManualStockChange::stockCap(Request request) const
{
    if (request.direction != ManualStockDirection::decrease)
        co_return std::nullopt;
    if (m_services.allowsNegativeStock && m_services.allowsNegativeStock())
        co_return std::nullopt;
    const std::optional<int> stock =
        m_services.currentStock ? co_await m_services.currentStock(request.productId) : std::nullopt;
    if (stock && request.quantity > *stock)
        co_return *stock;
    co_return std::nullopt;
}

// The coroutine reads m_services after it has been suspended, so this object must outlive the
// returned task. The request is taken by value and lives in the coroutine's own frame.
QCoro::Task<ManualStockChange::Outcome> ManualStockChange::submit(Request request) const
{
    Outcome outcome;
    const bool increase = request.direction == ManualStockDirection::increase;
    if (increase && request.paidNow > 0 && !request.supplierId) {
        outcome.kind = Outcome::Kind::needsSupplier;
        co_return outcome;
    }
    // The test is whether a cap is present, not its value: a stock of 0 still refuses the decrease
    // and is reported as 0.
    if (const std::optional<int> cap = co_await stockCap(request)) {
        outcome.kind = Outcome::Kind::overStock;
        outcome.stock = *cap;
        co_return outcome;
    }
    // A supplier named on a decrease has no effect; the change goes on as a plain movement.
    if (increase && request.supplierId)
        co_return co_await purchase(std::move(request));

    // An increase with a supplier has already left through purchase(), so false is right here and
    // the code rests on the direction and text alone.
    const QString code = ManualStockReason::reasonCode(request.direction, request.reason, false);
    // The quantity is positive in the request and gets its sign here: a decrease of 4 is recorded
    // as -4 with adjustmentOut. The unit cost is passed for increases only.
    const bool ok = co_await m_services.controller->recordMovement(
        request.reason, request.productId, increase ? request.quantity : -request.quantity,
        increase ? InventoryMovementType::adjustmentIn : InventoryMovementType::adjustmentOut,
        increase ? request.unitCost : std::nullopt, code);
    outcome.kind = ok ? Outcome::Kind::recorded : Outcome::Kind::notRecorded;
    co_return outcome;
}

// Needs a supplierId, which is dereferenced without a check; submit() calls this only when one is
// set.
QCoro::Task<ManualStockChange::Outcome> ManualStockChange::purchase(Request request) const
{
    Outcome outcome;
    // The drawer is looked at before anything is written: cash handed over with no session to
    // record it in must not leave a stock change and a debt behind as if all were done.
    if (request.paidNow > 0 && !(m_services.hasOpenSession && co_await m_services.hasOpenSession())) {
        outcome.kind = Outcome::Kind::noSession;
        co_return outcome;
    }
    // A purchase without a unit cost is entered at 0, so it brings in stock with no charge to the
    // supplier.
    const double cost = request.unitCost.value_or(0);
    BulkInventoryAdjustment row;
    row.productId = request.productId;
    row.delta = request.quantity;
    row.unitCostInPrimaryCurrency = cost;
    row.notes = request.reason;
    row.reasonCode = BulkAdjustReasonCode::purchase;
    row.supplierId = request.supplierId;
    row.paidAmount = request.paidNow;
    SupplierAdjustment entry;
    entry.supplierId = *request.supplierId;
    // The full value of the goods, whatever is paid now: 10 pieces at 2.5 give a charge of 25, and
    // a payment of 10 stands beside it in paid instead of being subtracted.
    entry.charge = request.quantity * cost;
    entry.paid = request.paidNow;
    entry.note = request.reason;

    QList<BulkInventoryAdjustment> rows;
    rows.append(row);
    QList<SupplierAdjustment> entries;
    entries.append(entry);
    const BulkAdjustBatchOutcome batch =
        co_await m_services.controller->executeBulkAdjustmentBatch(std::move(rows), std::move(entries));
    // No result and a result with no successes are treated alike. The batch's error text goes to
    // the log only; the caller sees just notRecorded.
    if (!batch.result || batch.result->successCount == 0) {
        if (batch.error)
            qCWarning(lcManualStock) << "purchase of" << request.productId << "not recorded:" << *batch.error;
        outcome.kind = Outcome::Kind::notRecorded;
        co_return outcome;
    }
    outcome.batchId = batch.batchId;
    outcome.succeeded = batch.result->successCount;
    outcome.failed = batch.result->failureCount;
    outcome.suppliersFailed = batch.suppliersFailed;
    // Reached only once a stock row has succeeded, so supplierFailed always means the stock went
    // in. The outcome's paid stays 0 here and is set only when the supplier entry succeeded too.
    if (batch.suppliersFailed > 0) {
        outcome.kind = Outcome::Kind::supplierFailed;
        co_return outcome;
    }
    outcome.kind = Outcome::Kind::recorded;
    outcome.paid = request.paidNow;
    co_return outcome;
}

const Provider<ManualStockChange> manualStockChangeProvider{
    "manualStockChangeProvider", [](ProviderContainer &c) {
        auto controller = c.read(inventoryControllerProvider);
        auto products = c.read(productRepositoryProvider);
        auto shops = c.read(shopControllerProvider);
        auto source = c.read(currentShopSourceProvider);
        auto cash = c.read(cashDrawerRepositoryProvider);
        ManualStockChange::Services s;
        s.controller = controller.get();
        s.currentStock = [products, source](QString productId) -> QCoro::Task<std::optional<int>> {
            // The inner lambda captures nothing and takes all it needs as parameters, because a
            // coroutine copies its parameters into its frame but not a lambda's captures.
            // Capturing them instead would leave them dangling if the closure died while the task
            // was suspended.
            return [](std::shared_ptr<ProductRepository> repo, std::optional<QString> shopId,
                      QString id) -> QCoro::Task<std::optional<int>> {
                if (!shopId)
                    co_return std::nullopt;
                const std::optional<Product> product = co_await repo->getProduct(*shopId, id);
                co_return product ? std::optional<int>(product->stock) : std::nullopt;
            }(products, currentShopId(source.get()), std::move(productId));
        };
        // With no shop loaded this answers false, so the stock cap applies.
        s.allowsNegativeStock = [shops] {
            const ShopController::State &state = shops->state();
            return state.shop && state.shop->allowNegativeStock;
        };
        // No current shop, or a session without an id, counts as no open session, which makes a
        // purchase with a payment end as noSession.
        s.hasOpenSession = [cash, source]() -> QCoro::Task<bool> {
            return [](std::shared_ptr<CashDrawerRepository> drawer, std::optional<QString> shopId) -> QCoro::Task<bool> {
                if (!shopId)
                    co_return false;
                const std::optional<CashDrawerSession> session = co_await drawer->getCurrentOpenSession(*shopId);
                co_return session && session->id;
            }(cash, currentShopId(source.get()));
        };
        return std::make_shared<ManualStockChange>(std::move(s));
    }};

} // namespace norvale
