#pragma once

#include "core/cloud/cloud_path.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/inventory/data/serial_stock_index.h"
#include "features/inventory/domain/serial_number.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace norvale {

class SagaScope;

// The shop's serial-tracked units: the box "serial_numbers" under "<shopId>_<id>" first, each
// change with its queue record in the same commit, the cloud's shops/{shopId}/serial_numbers read
// to fill the box.
//
// A unit is sold only while it is in stock, so one IMEI is never sold twice; a returned unit goes
// back in stock and is offered again; an intake never adds a number the product already has in
// stock.
class SerialNumberRepository : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("serial_numbers");
    static inline const QString kBox = QStringLiteral("serial_numbers");
    static constexpr std::chrono::milliseconds kCloudReadLimit{5000};
    static inline const QString kNotFound = QStringLiteral("Serial number not found");
    static inline const QString kNotInStock = QStringLiteral("الرقم التسلسلي مو متوفر بالمخزون");
    static inline const QString kNotSold = QStringLiteral("الرقم التسلسلي مو مباع حتى يترجع");
    static inline const QString kDuplicatesPrefix = QStringLiteral("هذي الأرقام التسلسلية موجودة بالمخزون: ");

    using OfflineBaseRepository::OfflineBaseRepository;

    // Saves the units (each a new id when it has none) under `shopId`, with their queued adds, as
    // one commit: a failure leaves none of them. A batch holding a number its product already has
    // in stock (here, or online in the cloud), or the same number twice for one product, is refused
    // with kDuplicatesPrefix and those numbers joined by "، "; nothing is saved then.
    virtual QCoro::Task<QList<SerialNumber>> addSerialNumbersBatch(QList<SerialNumber> serials, QString shopId) const;
    // The unit sold in the sale (see SerialNumber::markAsSold), stored and queued as an update of the
    // full record. Throws kNotFound for a unit neither here nor in the cloud and kNotInStock for one
    // that is not in stock (sold already, say); nothing is written then. With a saga (the sale's),
    // the unit is read as the saga leaves it (a unit marked earlier in the same sale is sold) and
    // the change is a staged step of it, written by its commit.
    QCoro::Task<SerialNumber> markAsSold(std::optional<QString> clientId, QString saleId, QString serialId,
                                         QString shopId, std::optional<int> warrantyMonths, double salePrice,
                                         SagaScope *saga = nullptr) const;
    // A sold unit brought back by the return: in stock again with the return's id, reason and date.
    // The same return given again changes nothing. Throws kNotFound, and kNotSold for a unit that is
    // not sold. With a saga (a voided sale's), the unit is read as the saga leaves it and the
    // change is a staged step of it, written by its commit.
    QCoro::Task<SerialNumber> markAsReturned(QString serialId, QString returnId, std::optional<QString> reason,
                                             QString shopId, SagaScope *saga = nullptr) const;
    // Every unit of the shop: the box's, else (an empty box) the cloud's, stored here.
    QCoro::Task<QList<SerialNumber>> getAllSerials(QString shopId) const;
    // The product's units in stock, of the variant when one is given (a unit without a variant
    // then matches none). Online, the cloud's units of the product in stock are brought into the
    // box first (never over a unit whose change waits in the queue or a running saga), so units
    // taken in on another machine are offered.
    QCoro::Task<QList<SerialNumber>> getAvailableSerialNumbers(QString productId, QString shopId,
                                                               std::optional<QString> variantId = std::nullopt) const;

    CloudPath _serialsCollection(const QString &shopId) const;
    std::optional<SerialNumber> _loadLocalById(const QString &shopId, const QString &serialId) const;
    QList<SerialNumber> _loadAllLocal(const QString &shopId) const;
    QCoro::Task<QList<SerialNumber>> _fetchAndCacheAll(QString shopId) const;

private:
    // The unit stored here (as `saga` leaves it, when given), else the cloud's document; kNotFound
    // when neither has it.
    QCoro::Task<SerialNumber> loadForChange(QString shopId, QString serialId, const SagaScope *saga = nullptr) const;
    // Stores the cloud's in-stock units of the product that have no local change waiting.
    QCoro::Task<void> mergeCloudInStock(QString shopId, QString productId) const;
    // Stores and queues the changed unit; with a saga, as a staged step of it.
    void saveChanged(const QString &shopId, const SerialNumber &serial, SagaScope *saga = nullptr) const;
    // The index over the box as it is now.
    SerialStockIndex &stockIndex() const;

    mutable std::unique_ptr<SerialStockIndex> m_index;
};

extern const Provider<SerialNumberRepository> serialNumberRepositoryProvider;

} // namespace norvale
