#pragma once

#include "core/cloud/cloud_path.h"
#include "core/data/decoded_box_index.h"
#include "core/data/offline_base_repository.h"
#include "core/data/read_report.h"
#include "core/data/saga_scope.h"
#include "core/providers/provider_container.h"
#include "features/inventory/domain/cost_layer_restoration.h"
#include "features/returns/domain/return_transaction.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace norvale {

class CostLayerRepository;
class InventoryRepository;
class UnifiedArabicIdGenerator;

// The shop's returns: the local box "returns" and the cloud collection shops/{shopId}/returns.
// A return is stored with everything it gives back (the cost layers, the stock) as steps of one
// saga, so a failure anywhere leaves nothing written; the reports read returns by date range.
class ReturnRepository : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("returns");
    static inline const QString kBox = QStringLiteral("returns");
    static inline const QString kMovementNotes = QStringLiteral("Customer Return");
    // The sale's consumed-layer rows are on another machine and the cloud can't be asked.
    static inline const QString kCostRowsNotHere =
        QStringLiteral("تكلفة هذه الفاتورة غير موجودة على هذا الجهاز — اتصل بالإنترنت وحاول مرة ثانية.");
    static constexpr std::chrono::milliseconds kCloudReturnsTimeout{5000};

    // What storing a return needs beyond the base: the stock and the cost layers it gives back to,
    // and the id generator of return ids.
    struct StockServices {
        std::shared_ptr<InventoryRepository> inventory;
        std::shared_ptr<CostLayerRepository> costLayers;
        UnifiedArabicIdGenerator *ids = nullptr;
    };

    struct AddedReturn {
        QString id;
        double refundedCogs = 0;
    };

    // Named points inside addReturn ("layers <n>", "record", "movement <n>", n counted from 0 over
    // the stock lines): a diagnostics and fault-injection point; a throw fails the return there.
    using StepHook = std::function<void(const QString &step)>;

    using OfflineBaseRepository::OfflineBaseRepository;
    ~ReturnRepository() override;

    void setStockServices(StockServices services);
    const StockServices &stockServices() const { return m_stock; }

    // A new id of the return kind.
    QString newReturnId() const;

    // Validates the return (kInvalidPrefix and the broken rule otherwise, before anything else)
    // and stages it in `saga` (the caller's, else one of its own committed here): per stock line,
    // its quantity given back to the layers the sale took it from, oldest first; the return itself
    // (box "returns" and an add of shops/{shopId}/returns/{id}, whose "createdAt" and "timestamp"
    // are the server's time); and a returnIn movement raising the stock. A line gives back whole
    // units so that the returns of a line together give back what the sale took (see
    // stockLinesOf); a share of 0 writes nothing. A bundle line gives back its components. The
    // stock lock's keys of every product the return touches are held by the saga. A sale whose
    // cost rows are not here (and the cloud can't be asked) is refused with kCostRowsNotHere.
    // Answers the id (the record's own, else a new one) and the cost given back.
    QCoro::Task<AddedReturn> addReturn(ReturnTransaction transaction, SagaScope *saga = nullptr, StepHook step = {});

    // How much of each line of the sale has come back, by ReturnTransaction::lineKey. Online, the
    // cloud's returns of the sale are first brought into the box (given kCloudReturnsTimeout; a
    // failure is logged and the box answers); offline, the box answers.
    QCoro::Task<QMap<QString, double>> getReturnedQuantitiesForSale(QString shopId, QString saleId);
    // The box's answer alone, at once.
    QMap<QString, double> localReturnedQuantities(const QString &shopId, const QString &saleId) const;
    // The sale's returns held in the box, in key order.
    QList<ReturnTransaction> localReturnsOfSale(const QString &shopId, const QString &saleId) const;
    // The same, each handed to `visit` as the box's decoded copy holds it, without a copy: a
    // return holds all its lines. `visit` must not change the box.
    void forEachLocalReturnOfSale(const QString &shopId, const QString &saleId,
                                  const std::function<void(const ReturnTransaction &)> &visit) const;

    // The stock lines a return's line gives back: the product (for a bundle, each component) in
    // whole units of its internal unit. `before` is what earlier returns took back of the line,
    // `returned` this return's quantity: the line gives back round(before + returned) minus
    // round(before), halves away from zero as the sale rounded, converted by `toInternal` (a
    // product id, a whole quantity and the line's unit). A bundle's component gives back
    // round(per bundle x (before + returned)) minus round(per bundle x before). Shares of 0 are
    // left out.
    using ToInternal = std::function<int(const QString &productId, int whole, const std::optional<QString> &unit)>;
    static QList<CostLayerReturnItem> stockLinesOf(const CartItem &line, double before, double returned,
                                                   const ToInternal &toInternal);

    // The shop's returns created at or after `start` and before the Iraq midnight that ends the
    // Iraq calendar day of `end`, newest first. Offline: the local ones. Online: the cloud's returns
    // of the range are stored here as the cloud holds them and merged with the local list by id,
    // the cloud's copy winning; records without an id are left out. A cloud read that fails (after
    // the repository's retries) leaves the local list as the answer; a local read that fails
    // answers an empty list. Never throws. `report` is marked undecided whenever the answer may
    // lack returns of other machines: offline, a failed cloud part, a failed local read.
    QCoro::Task<QList<ReturnTransaction>> getReturnsForDateRange(QString shopId, QDateTime start, QDateTime end,
                                                                 ReadReport *report = nullptr);

    // The cost given back by every return of the shop stored here, summed by its original sale
    // (a return without a recorded cost adds 0). A failed read of the box reaches the caller.
    QHash<QString, double> returnedCostBySaleId(const QString &shopId) const;

    // The cloud collection of the shop's returns.
    static CloudPath _returnsRef(const QString &shopId);

private:
    QList<ReturnTransaction> localRange(const QString &shopId, const Timestamp &start, const Timestamp &endBound) const;
    // The returns box read into returns once and then kept in step with it, ordered by creation
    // time, so a report's range reads only its own returns.
    const DecodedBoxIndex<ReturnTransaction> &decodedReturns() const;
    // Stores a cloud document of a return as the cloud holds it, with its id.
    void keepCloudReturn(const QString &shopId, const DocumentSnapshot &document);
    QCoro::Task<void> fetchCloudReturnsOfSale(QString shopId, QString saleId);

    // The box keys of the returns of one sale, kept in step with the box: a sale's returns are
    // asked for at every confirmation, among tens of thousands of stored returns.
    QStringList keysOfSale(const QString &saleId) const;
    void indexReturn(const QString &key, const QString &saleId) const;

    mutable std::unique_ptr<DecodedBoxIndex<ReturnTransaction>> m_returns;
    mutable QHash<QString, QSet<QString>> m_keysBySale;
    mutable QHash<QString, QString> m_saleOfKey;
    mutable QSet<QString> m_changedKeys;
    mutable std::weak_ptr<Box> m_indexedBox;
    mutable std::unique_ptr<QObject> m_indexWatch;
    StockServices m_stock;
};

// Built from the container's cloud database, local store, sync service, clock, connectivity,
// inventory and cost layer repositories and id generator.
extern const Provider<ReturnRepository> returnRepositoryProvider;

} // namespace norvale
