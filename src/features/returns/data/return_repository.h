#pragma once

#include "core/data/decoded_box_index.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/returns/domain/return_transaction.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace norvale {

// Reads of the shop's returns for the reports: the local box "returns" and the cloud collection
// shops/{shopId}/returns.
class ReturnRepository : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("returns");
    static inline const QString kBox = QStringLiteral("returns");

    using OfflineBaseRepository::OfflineBaseRepository;

    // The shop's returns created at or after `start` and before the Iraq midnight that ends the
    // Iraq calendar day of `end`, newest first. Offline: the local ones. Online: the cloud's returns
    // of the range are stored here as the cloud holds them and merged with the local list by id,
    // the cloud's copy winning; records without an id are left out. A cloud read that fails (after
    // the repository's retries) leaves the local list as the answer; a local read that fails
    // answers an empty list. Never throws.
    QCoro::Task<QList<ReturnTransaction>> getReturnsForDateRange(QString shopId, QDateTime start, QDateTime end);

private:
    QList<ReturnTransaction> localRange(const QString &shopId, const Timestamp &start, const Timestamp &endBound) const;
    // The returns box read into returns once and then kept in step with it, ordered by creation
    // time, so a report's range reads only its own returns.
    const DecodedBoxIndex<ReturnTransaction> &decodedReturns() const;

    mutable std::unique_ptr<DecodedBoxIndex<ReturnTransaction>> m_returns;
};

// Built from the container's cloud database, local store, sync service, clock and connectivity.
extern const Provider<ReturnRepository> returnRepositoryProvider;

} // namespace norvale
