#pragma once

#include "core/providers/provider_container.h"
#include "features/inventory/domain/bulk_adjust_results.h"
#include "features/inventory/domain/bulk_inventory_adjustment.h"
#include "features/inventory/domain/bulk_supplier_adjustment.h"
#include "features/inventory/domain/inventory_movement.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class InventoryRepository;
class SupplierRepository;

// Stock changes made by hand: a bulk adjustment (a supplier's delivery, a count's corrections)
// with the settling of its suppliers, and a single movement of the stock dialog or the damage
// form. A second action while one runs does nothing.
class InventoryController final : public QObject {
    Q_OBJECT
public:
    static inline const QString kNoShopForBulk = QStringLiteral("No shop selected for bulk inventory movements.");
    static inline const QString kNoShopForMovement = QStringLiteral("No shop selected for inventory movement.");
    static inline const QString kZeroChange = QStringLiteral("Quantity change cannot be zero for this movement type.");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kBusy = QStringLiteral("A stock change is already running.");
    static inline const QString kDefaultPaymentNote = QStringLiteral("دفعة أثناء تعديل مخزون جماعي");

    // Data, loading, or an error with its message.
    struct State {
        enum class Status { data, loading, error };
        Status status = Status::data;
        QString error;

        friend bool operator==(const State &, const State &) = default;
    };

    struct Services {
        std::shared_ptr<InventoryRepository> inventory;
        std::shared_ptr<SupplierRepository> suppliers;
        // The current shop's id, none while there is no shop; read at every action.
        std::function<std::optional<QString>()> shopId;
        std::function<std::optional<QString>()> userId;
    };

    explicit InventoryController(Services services, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    bool isBusy() const { return m_busy; }

    // The whole run: every row stamped with a new batch id and recorded; then, when a row
    // succeeded, each supplier entry applied on its own, in order. An entry some of whose rows
    // (rows naming its supplier) failed is not applied and counts as failed: a supplier is never
    // charged for stock that was not recorded.
    QCoro::Task<BulkAdjustBatchOutcome> executeBulkAdjustmentBatch(QList<BulkInventoryAdjustment> rows,
                                                                   QList<SupplierAdjustment> entries);
    // Records the rows; none (state error) without a shop or when recording fails as a whole.
    QCoro::Task<std::optional<BulkAdjustExecutionResult>> recordBulkAdjustments(QList<BulkInventoryAdjustment> rows);
    // Each entry's charge and payment as one saga, so a refused payment leaves no charge behind.
    // The first failure stops the list and reaches the caller.
    QCoro::Task<void> applySupplierAdjustments(QList<SupplierAdjustment> entries);
    // The payment note: the base, "batch=<id>", and for a dollar entry its original charge,
    // payment and rate, joined by " | ".
    static QString _stampCurrencyProvenance(const SupplierAdjustment &entry, const QString &base);
    // One product's movement (never a variant's); false with the state's error on a refusal.
    QCoro::Task<bool> recordMovement(QString notes, QString productId, int quantityChange, InventoryMovementType type,
                                     std::optional<double> unitCostInPrimaryCurrency = std::nullopt,
                                     std::optional<QString> reasonCode = std::nullopt);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<std::optional<BulkAdjustExecutionResult>> recordRows(QString shopId, QList<BulkInventoryAdjustment> rows);
    QCoro::Task<void> applyEntry(QString shopId, SupplierAdjustment entry);
    void setState(State::Status status, QString error = {});

    Services m_services;
    State m_state;
    bool m_busy = false;
};

// Over the container's movement and supplier repositories, the shop controller and the sign-in.
extern const Provider<InventoryController> inventoryControllerProvider;

} // namespace norvale
