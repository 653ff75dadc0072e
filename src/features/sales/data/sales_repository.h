#pragma once

#include "core/cloud/document_snapshot.h"
#include "core/data/decoded_box_index.h"
#include "core/data/delta_stream.h"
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
// there at once, offline too. A machine that holds none of the shop's sales (a fresh install, a
// second till) asks the cloud and keeps what it got; one that holds some answers from the box and
// then tops it up from the cloud in the background with the range's new or changed sales.
class SalesRepository : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("sales");
    // What a machine without any of the shop's sales brings from the cloud for one range.
    static constexpr int kCloudFillLimit = 200;
    // The page size of the live list's fill of a machine that lacks the shop's sales.
    static constexpr int kStreamBootstrapLimit = 50;

    using SalesStream = DeltaChannel<QList<Sale>>;

    using OfflineBaseRepository::OfflineBaseRepository;
    ~SalesRepository() override;

    // The shop's sales created at or after `start` and before the Iraq midnight that ends the Iraq
    // calendar day of `end`, newest first. When the box holds no sale of the shop at all, and the
    // cloud is reachable, the cloud's newest 200 of the same range are stored here (never queued)
    // and answered; offline such a machine answers an empty list. Otherwise the box's list is
    // answered at once, and the same cloud query runs afterwards without being awaited: the sales
    // it brings that the box lacks or holds otherwise are stored (never queued), except those with
    // writes of this machine still waiting for the cloud; its failures are only logged. A failed
    // local read and a failed cloud fill reach the caller: a report must not show "no sales" for
    // sales it could not read.
    // With `sellerId`, only that employee's sales: the others are passed over before they are
    // decoded, which a year of a busy shop's sales needs. Virtual so the report's tests can hand
    // it sales the box can't hold (one without an id).
    virtual QCoro::Task<QList<Sale>> getSalesForDateRange(QString shopId, QDateTime start, QDateTime end,
                                                          std::optional<QString> sellerId = std::nullopt);

    // The sale stored on this machine under the shop and id, at once. When none is stored the
    // answer is none at once, and (online) the cloud's shops/{shopId}/sales/{saleId} is fetched
    // behind it and stored for later calls. Never fails: an unreadable sale is none too.
    QCoro::Task<std::optional<Sale>> getSaleById(QString shopId, QString saleId);

    // The client's sales as the cloud holds them (shops/{shopId}/sales where clientId is the id),
    // newest first; never stored here. A client's history is asked of the cloud because this
    // machine may hold only part of it. A failure reaches the caller, offline included (at once,
    // "unavailable"), so a statement can tell "no sales" from "not read"; a document it can't
    // read is left out and logged.
    QCoro::Task<QList<Sale>> getSalesByClientId(QString shopId, QString clientId);

    // The shop's sales on this machine as they change (in key order), kept current with the
    // cloud's: a machine lacking some of them fills the box page by page until it holds the whole
    // collection, then follows the cloud's changes. Sales with UUID-shaped ids (ghosts) are never
    // merged in, and a cloud copy never overwrites a sale whose writes here still wait for the
    // cloud. Nobody signed in, or a stream that can't be set up: one empty list.
    std::shared_ptr<SalesStream> getSalesStream(const QString &shopId);

private:
    static QCoro::Task<void> fetchSale(SalesRepository *self, std::shared_ptr<bool> alive, QString shopId,
                                       QString saleId);

    // The box's sales of the shop in the range, newest first; `anyHeld` tells whether the box holds
    // any sale of the shop at all.
    QList<Sale> localRange(const QString &shopId, const Timestamp &start, const Timestamp &endBound,
                           const std::optional<QString> &sellerId, bool &anyHeld) const;
    QCoro::Task<QList<Sale>> fillFromCloud(QString shopId, Timestamp start, Timestamp endBound,
                                           std::optional<QString> sellerId);
    static QCoro::Task<void> topUpFromCloud(SalesRepository *self, std::shared_ptr<bool> alive, QString shopId,
                                            Timestamp start, Timestamp endBound);
    // The box's sales of the shop, in key order, each with its key's id.
    QList<Sale> shopSales(const QString &shopId) const;
    // Whether this machine holds writes of the sale that the cloud does not have yet (queued, or
    // staged by a saga still running): its cloud copy is then the older one.
    bool hasLocalWrites(const QString &shopId, const QString &saleId) const;
    // Stores the cloud's sales the box lacks or holds otherwise; answers how many it stored.
    int storeNewOrChanged(const QString &shopId, const QList<DocumentSnapshot> &documents);
    // The live list's merge: stores each cloud sale unless it is held as it is or has writes here
    // still waiting for the cloud. Never queued back.
    void storeCloudSales(const QString &shopId, const QList<Sale> &remote);

    // The sales box read into sales once and then kept in step with it, ordered by creation time:
    // a year of a busy shop is hundreds of thousands of sales, and a report reads ranges of it.
    const DecodedBoxIndex<Sale> &decodedSales() const;

    mutable std::unique_ptr<DecodedBoxIndex<Sale>> m_sales;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Sales being fetched, so a sheet opened twice asks the cloud once.
    std::shared_ptr<QSet<QString>> m_fetching = std::make_shared<QSet<QString>>();
};

// Built from the container's cloud database, local store, sync service, clock and connectivity.
extern const Provider<SalesRepository> salesRepositoryProvider;

} // namespace norvale
