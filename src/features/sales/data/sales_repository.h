#pragma once

#include "core/cloud/document_snapshot.h"
#include "core/data/decoded_box_index.h"
#include "core/base/app_error.h"
#include "core/data/offline_base_repository.h"
#include "core/data/saga_scope.h"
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

class CostLayerRepository;
class DeadLetterStore;
class InventoryRepository;
class UnifiedArabicIdGenerator;

// A sale line whose quantity rounds to no whole unit (0.4 of a product kept in whole units): the
// sale is refused before anything is costed or written. `lineName` is the line's full display name.
class SaleLineQuantityError : public AppError {
public:
    SaleLineQuantityError(QString lineName, double quantity);
    const QString &lineName() const { return m_lineName; }

private:
    QString m_lineName;
};

// Reads of the shop's sales for the reports. The sales box is the source: a sale recorded here is
// there at once, offline too. A machine that holds none of the shop's sales (a fresh install, a
// second till) asks the cloud and keeps what it got; one that holds some answers from the box and
// then tops it up from the cloud in the background with the range's new or changed sales.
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

    // The client's sales stored on this machine, oldest first, at once. Every sale of the box is
    // looked at, but only the client's are read into records (the client id is a text field of the
    // stored sale), so a statement in a shop of hundreds of thousands of sales stays quick. A
    // failed local read reaches the caller.
    QList<Sale> localSalesOfClient(const QString &shopId, const QString &clientId) const;

    // ---- recording a sale ----

    // What recording needs beyond the base: the layers and movements a sale takes its goods from,
    // the saga dead letters, and the id generator of sale and movement ids.
    struct RecordingServices {
        std::shared_ptr<CostLayerRepository> costLayers;
        std::shared_ptr<InventoryRepository> inventory;
        DeadLetterStore *deadLetters = nullptr;
        UnifiedArabicIdGenerator *ids = nullptr;
    };
    void setRecordingServices(RecordingServices services);

    static inline const QString kVariantRequiredPrefix =
        QStringLiteral("لا يمكن إتمام البيع بدون اختيار المقاس/اللون (Variant) للمنتج: ");
    static inline const QString kDeadLettersCollectionPath = QStringLiteral("system_logs/saga_alerts/dead_letters");

    // A new id of the sale kind.
    QString newSaleId() const;
    // The saga of one sale: its batch is named by its own handle and labelled with the sale id,
    // and a batch it fails to drop leaves a "batch_discard_failure" dead letter.
    SagaScope beginSaleSaga(const QString &saleId, const QString &shopId);

    // Records the sale: the id (the sale's own, else a new one of the sale kind), the variant
    // rule, the quantities rounded half away from zero and converted to the internal unit, the
    // cost layers taken, the sale itself (box "sales", queued as addSale of shops/{shopId}/sales/
    // {saleId}), and the stock out per line and per bundle component. Every write is a staged
    // step of one saga: the caller's (the completion's, which commits it with the rest of the
    // sale), else one of its own committed here. So a failure anywhere leaves nothing written and
    // nothing queued, and there is nothing to undo. The stock lock's keys of every product the
    // sale touches are held from before the first read until the saga ends. A bundle component
    // whose product is found neither here nor in the cloud is passed over; every other failure
    // reaches the caller unchanged. Answers the sale with its id.
    QCoro::Task<Sale> addSale(Sale sale, SagaScope *saga = nullptr);

    // Whether the shop sells by variant: the one rule the cost layers and the movements also go by.
    bool isVariantsEnabledForShop(const QString &shopId) const;
    // In a shop that sells by variant, refuses a line without variant of a product that has
    // variants, with kVariantRequiredPrefix and the product's name.
    void requireVariants(const QString &shopId, const QList<CartItem> &items) const;

    // Keeps a saga dead letter: in the local box (its key is the cloud document's id), and, for a
    // record with a shop, in the cloud's system_logs/saga_alerts/dead_letters/{key} with
    // "reportedAt" the server's time. A failed local save is logged and the key becomes
    // <saleId>_<epoch ms>. The cloud write runs detached, never on the cashier's path; its
    // failure is logged. Never fails.
    void _recordSagaDeadLetter(const QVariantMap &record);

    // The product ids whose stock lock keys the sale needs: every line's, and every component's of
    // a bundle line, in no order.
    static QStringList stockKeysOf(const QString &shopId, const QList<CartItem> &items);
    // A quantity in whole units, halves away from zero.
    static int roundedQuantity(double quantity);

private:
    static QCoro::Task<void> writeCloudDeadLetter(CloudDatabase *database, Clock *clock, QString key,
                                                  QVariantMap record);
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
    // Stores the cloud's sales the box lacks or holds otherwise; answers how many it stored.
    int storeNewOrChanged(const QString &shopId, const QList<DocumentSnapshot> &documents);

    // The sales box read into sales once and then kept in step with it, ordered by creation time:
    // a year of a busy shop is hundreds of thousands of sales, and a report reads ranges of it.
    const DecodedBoxIndex<Sale> &decodedSales() const;

    mutable std::unique_ptr<DecodedBoxIndex<Sale>> m_sales;
    RecordingServices m_recording;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Sales being fetched, so a sheet opened twice asks the cloud once.
    std::shared_ptr<QSet<QString>> m_fetching = std::make_shared<QSet<QString>>();
};

// Built from the container's cloud database, local store, sync service, clock and connectivity.
extern const Provider<SalesRepository> salesRepositoryProvider;

} // namespace norvale
