#pragma once

#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

// Reads of the shop's sales for the reports. The sales box is the source: a sale recorded here is
// there at once, offline too. Only a machine that holds none of the shop's sales (a fresh install,
// a second till) asks the cloud, and keeps what it got.
class SalesRepository : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("sales");
    // What a machine without any of the shop's sales brings from the cloud for one range.
    static constexpr int kCloudFillLimit = 200;

    using OfflineBaseRepository::OfflineBaseRepository;
    ~SalesRepository() override;

    // The shop's sales created at or after `start` and before the Iraq midnight that ends the Iraq
    // calendar day of `end`, newest first. When the box holds no sale of the shop at all, and the
    // cloud is reachable, the cloud's newest 200 of the same range are stored here (never queued)
    // and answered; offline such a machine answers an empty list. A failed local read and a failed
    // cloud fill reach the caller: a report must not show "no sales" for sales it could not read.
    // With `sellerId`, only that employee's sales: the others are passed over before they are
    // decoded, which a year of a busy shop's sales needs. Virtual so the report's tests can hand
    // it sales the box can't hold (one without an id).
    virtual QCoro::Task<QList<Sale>> getSalesForDateRange(QString shopId, QDateTime start, QDateTime end,
                                                          std::optional<QString> sellerId = std::nullopt);

    // The sale stored on this machine under the shop and id, at once. When none is stored the
    // answer is none at once, and (online) the cloud's shops/{shopId}/sales/{saleId} is fetched
    // behind it and stored for later calls. Never fails: an unreadable sale is none too.
    QCoro::Task<std::optional<Sale>> getSaleById(QString shopId, QString saleId);

private:
    static QCoro::Task<void> fetchSale(SalesRepository *self, std::shared_ptr<bool> alive, QString shopId,
                                       QString saleId);

    // The box's sales of the shop in the range, newest first; `anyHeld` tells whether the box holds
    // any sale of the shop at all.
    QList<Sale> localRange(const QString &shopId, const Timestamp &start, const Timestamp &endBound,
                           const std::optional<QString> &sellerId, bool &anyHeld) const;
    QCoro::Task<QList<Sale>> fillFromCloud(QString shopId, Timestamp start, Timestamp endBound,
                                           std::optional<QString> sellerId);

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Sales being fetched, so a sheet opened twice asks the cloud once.
    std::shared_ptr<QSet<QString>> m_fetching = std::make_shared<QSet<QString>>();
};

// Built from the container's cloud database, local store, sync service, clock and connectivity.
extern const Provider<SalesRepository> salesRepositoryProvider;

} // namespace norvale
