#pragma once

#include "core/base/app_error.h"
#include "core/data/decoded_box_index.h"
#include "core/data/offline_base_repository.h"
#include "core/data/saga_scope.h"
#include "core/providers/provider_container.h"
#include "core/utils/arabic_id_provider.h"
#include "features/inventory/domain/bulk_adjust_results.h"
#include "features/inventory/domain/bulk_inventory_adjustment.h"
#include "features/inventory/domain/inventory_movement.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>

#include <chrono>
#include <memory>
#include <optional>

namespace norvale {

class CostLayerRepository;
class DocumentSnapshot;
struct Product;

// A stock change asked for a product or variant that is not there. Callers branch on `missing()`
// (a sale skips a bundle component whose product is gone), never on the message.
class StockRecordNotFoundError : public AppError {
public:
    enum class Missing { product, variant };
    StockRecordNotFoundError(Missing missing, QString message)
        : AppError(std::move(message), Kind::General, QStringLiteral("not-found")), m_missing(missing)
    {
    }
    Missing missing() const { return m_missing; }

private:
    Missing m_missing;
};

// What one stock change is: the product (and variant), the kind, the signed quantity in internal
// units, and what the movement records with it. The costs and the expiry and batch also shape the
// cost layer of an increase.
struct InventoryMovementRequest {
    // The movement's id when the caller took it already: a sale takes the ids of all its lines at
    // once, since every id taken alone is a durable write of the day's counter. None: a new one.
    std::optional<QString> movementId;
    QString shopId;
    QString productId;
    std::optional<QString> variantId;  // trimmed; blank text is no variant
    InventoryMovementType type = InventoryMovementType::adjustmentIn;
    int quantityChange = 0;
    std::optional<QString> notes;
    std::optional<QString> userId;  // none: the signed-in user
    std::optional<QString> relatedSaleId;
    std::optional<QString> relatedPurchaseOrderId;
    std::optional<QString> relatedSupplierId;
    std::optional<QString> relatedBulkAdjustmentId;
    std::optional<QString> reasonCode;
    std::optional<QString> purchaseCurrency;
    std::optional<double> unitCostInPrimaryCurrency;
    std::optional<double> unitCostInPurchaseCurrency;  // stored on the movement only
    std::optional<double> costInSecondaryCurrency;     // the unit cost in USD: cost fields and layer
    std::optional<double> exchangeRate;
    std::optional<Timestamp> expiryDate;
    std::optional<QString> batchNumber;
};

// Every stock change of sales, returns, online orders and adjustments, and the movement reads.
//
// A change is one unit: the variant's stock, the movement, the product's stock and cost fields,
// their three queue records and the cost-layer work are steps of one saga (the caller's, else its
// own), so a failure anywhere leaves nothing written and nothing queued. The product's key of the
// one stock lock is held by that saga until it ends; a saga that holds it already (a sale with two
// lines of one product) does not take it again. The cloud receives the stock as increments.
class InventoryRepository : public OfflineBaseRepository {
public:
    static constexpr std::chrono::milliseconds kCloudReadLimit{8000};
    static constexpr std::chrono::milliseconds kProductReadLimit{8000};
    static inline const QString kMovementsBox = QStringLiteral("inventory_movements");
    static inline const QString kMovementsGroup = QStringLiteral("inventoryMovements");

    InventoryRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync, CloudAuth *auth,
                        std::shared_ptr<CostLayerRepository> costLayers, UnifiedArabicIdGenerator &ids,
                        RepositoryEnvironment environment = {});

    // Records the change. Throws AppError "Quantity change cannot be zero for this operation
    // type." for a 0 that is not a recount (before anything is locked), StockRecordNotFoundError
    // for a product found neither here nor in the cloud and for a variant not stored here, and the
    // Arabic refusal when the shop sells by variant and none was named for a product that has
    // them. A product read from the cloud is kept here whatever happens next.
    QCoro::Task<void> addInventoryMovement(InventoryMovementRequest request, SagaScope *saga = nullptr) const;

    // Whether the shop sells by variant: the cost layers' rule, one for both.
    bool _isVariantsEnabledForShop(const QString &shopId) const;

    // The shop's movements from `startDate` to `endDate`, both included. Online, the cloud's
    // movements of the window are merged in (given 8 s), so a sign-in that emptied the box doesn't
    // empty the income statement; offline, or when the cloud fails, the box alone. A failure of
    // the local read reaches the caller.
    QCoro::Task<QList<InventoryMovement>> getInventoryMovements(QString shopId, QDateTime startDate,
                                                                QDateTime endDate) const;
    // Every movement of the shop: the local ones with the cloud's over them in place (given 8 s),
    // new cloud ids after them, id-less local ones last. Never fails.
    QCoro::Task<QList<InventoryMovement>> getAllInventoryMovements(QString shopId) const;
    // The same list with each movement shared with the repository's decoded copy of the box
    // instead of copied out of it: a busy shop's year is hundreds of thousands of movements, and
    // copying them cost as much as reading them. A shared movement never changes.
    using SharedMovements = QList<std::shared_ptr<const InventoryMovement>>;
    QCoro::Task<SharedMovements> getAllInventoryMovementsShared(QString shopId) const;

    // A line's quantity in the product's internal unit: a line in the purchase unit of a product
    // that converts is multiplied by the factor, rounded half away from zero, at least 1, with
    // the quantity's sign. Every doubt gives the quantity unchanged. Never fails.
    int convertSaleQuantityToInternal(const QString &productId, int quantity, const QString &shopId,
                                      const std::optional<QString> &unit) const;

    // The rule of convertSaleQuantityToInternal for a product already read.
    static int quantityInInternalUnit(const Product &product, int quantity, const std::optional<QString> &unit);

    // Records the rows one after another, each as its own movement (see addInventoryMovement): an
    // increase adjustmentIn, a decrease adjustmentOut, with the row's reason as its wire text. A
    // row's product is read first (here, else the cloud, kept here), so its quantity is converted
    // into the internal unit even when the product was not stored here yet. A row's unit cost is
    // per the row's unit: the layer and the cost fields get it per internal unit (2 cartons of 24
    // at 24,000 a carton are 48 pieces at 1,000); a decrease carries no cost. A row of 0, or one
    // that fails, counts as a failure and the next row still runs. Never fails as a whole.
    // Within a caller's saga the rows are its steps instead, all or none: a row of 0 or one that
    // fails throws, and nothing is written before the saga's commit.
    QCoro::Task<BulkAdjustExecutionResult> recordBulkMovements(QList<BulkInventoryAdjustment> rows, QString shopId,
                                                               SagaScope *saga = nullptr) const;
    // The row's delta in the product's internal unit.
    int _convertBulkRowQuantity(const Product &product, const BulkInventoryAdjustment &row) const;

    // Merges movements as both reads do: local ids normalised (the shop's "<shopId>_" prefix
    // dropped), a cloud copy replacing the local one in its place, cloud documents without data or
    // that the reader rejects left out, id-less local movements last.
    static QList<InventoryMovement> mergeMovements(const QString &shopId, const QList<InventoryMovement> &local,
                                                   const QList<DocumentSnapshot> &cloud, const Clock &clock);
    // The same merge over shared movements.
    static SharedMovements mergeSharedMovements(const QString &shopId, const SharedMovements &local,
                                                const QList<DocumentSnapshot> &cloud, const Clock &clock);

private:
    QCoro::Task<Product> productForMovement(QString shopId, QString productId, const SagaScope *saga) const;
    QCoro::Task<QList<InventoryMovement>> mergedWithCloud(QString shopId, QList<InventoryMovement> local,
                                                          std::optional<std::pair<QDateTime, QDateTime>> window) const;

    // The movements box read into movements once and then kept in step with it, ordered by
    // their time: a busy shop's year is hundreds of thousands of movements, and the stock reports
    // read all of them, or a window, again and again.
    const DecodedBoxIndex<InventoryMovement> &decodedMovements() const;
    // The shop's local movements with the key's id, in key order; within [start, end] only, both
    // included, when a window is given.
    QList<InventoryMovement> localMovements(const QString &shopId,
                                            const std::optional<std::pair<Timestamp, Timestamp>> &window) const;
    SharedMovements localSharedMovements(const QString &shopId,
                                         const std::optional<std::pair<Timestamp, Timestamp>> &window) const;
    // The cloud's movements of the shop (of the window, when given) merged over `local`, given 8 s;
    // `local` itself when the cloud can't answer.
    QCoro::Task<SharedMovements> mergedSharedWithCloud(QString shopId, SharedMovements local,
                                                       std::optional<std::pair<QDateTime, QDateTime>> window) const;

    std::shared_ptr<CostLayerRepository> m_costLayers;
    mutable ArabicIdProvider m_ids;
    mutable std::unique_ptr<DecodedBoxIndex<InventoryMovement>> m_decodedMovements;
};

extern const Provider<InventoryRepository> inventoryRepositoryProvider;

} // namespace norvale
