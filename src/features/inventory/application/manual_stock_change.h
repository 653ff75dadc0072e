#pragma once

#include "core/providers/provider_container.h"
#include "features/inventory/application/manual_stock_reason.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace norvale {

class InventoryController;

// One product's stock changed by hand, from the per-product dialog or the damage form. A decrease
// is capped by the stock as stored when the change is asked for (not the copy a screen opened
// with) unless the shop allows negative stock. An increase from a supplier is a one-row purchase
// of a bulk run, so the supplier's debt and the drawer's payment are recorded as the bulk screen
// records them; any other change is one movement with the reason code of its text.
class ManualStockChange {
public:
    static inline const QString kOverStockPrefix = QStringLiteral("الكمية أكبر من المخزون المتاح (");

    struct Request {
        ManualStockDirection direction = ManualStockDirection::increase;
        QString productId;
        // Whole pieces, above 0; the direction gives the sign.
        int quantity = 0;
        // Per piece, in the shop's primary currency (increase only).
        std::optional<double> unitCost;
        // Trimmed.
        QString reason;
        std::optional<QString> supplierId;
        double paidNow = 0;
    };

    struct Outcome {
        enum class Kind {
            recorded,
            // The decrease is above the stock as stored: `stock`.
            overStock,
            // A paid amount without a supplier.
            needsSupplier,
            // A paid amount and no open drawer session: nothing was recorded.
            noSession,
            // The stock change was not recorded.
            notRecorded,
            // The stock went in but a supplier entry did not: `batchId`, `succeeded`, `failed`,
            // `suppliersFailed` for the message.
            supplierFailed,
        };
        Kind kind = Kind::notRecorded;
        int stock = 0;
        QString batchId;
        int succeeded = 0;
        int failed = 0;
        int suppliersFailed = 0;
        // A purchase from a supplier went in with this payment.
        double paid = 0;
    };

    struct Services {
        InventoryController *controller = nullptr;
        // The product's stock as stored now; none when it is not found.
        std::function<QCoro::Task<std::optional<int>>(QString productId)> currentStock;
        std::function<bool()> allowsNegativeStock;
        // Whether the shop has an open drawer session now.
        std::function<QCoro::Task<bool>()> hasOpenSession;
    };

    explicit ManualStockChange(Services services) : m_services(std::move(services)) {}

    // The stock that refuses this decrease, none when it may go ahead (an increase always may).
    QCoro::Task<std::optional<int>> stockCap(Request request) const;
    // Checks the cap, then records. Throws only what its services throw.
    QCoro::Task<Outcome> submit(Request request) const;

    // "الكمية أكبر من المخزون المتاح (" + stock + ")".
    static QString overStockMessage(int stock);
    // The bulk screen's text for stock recorded while a supplier entry failed.
    static QString supplierFailureMessage(const Outcome &outcome);

private:
    QCoro::Task<Outcome> purchase(Request request) const;

    Services m_services;
};

// Over the container's inventory controller, product store, shop controller and drawer.
extern const Provider<ManualStockChange> manualStockChangeProvider;

} // namespace norvale
