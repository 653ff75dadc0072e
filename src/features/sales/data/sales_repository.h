#pragma once

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"
#include "core/data/decoded_box_index.h"
#include "core/data/delta_stream.h"
#include "core/data/list_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/data/saga_scope.h"
#include "core/providers/provider_container.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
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
    // The page size of a range read from the cloud, and how many of the range's newest sales the
    // background top-up brings.
    static constexpr int kCloudFillLimit = 200;
    // Where this machine notes, per shop, that its sales box once held the shop's whole collection.
    static inline const QString kWholeBox = QStringLiteral("sales_box_whole");
    // The page size of the live list's fill of a machine that lacks the shop's sales.
    static constexpr int kStreamBootstrapLimit = 50;
    static constexpr std::chrono::milliseconds kServerReadTimeout{5000};

    using SalesStream = DeltaChannel<QList<Sale>>;

    using OfflineBaseRepository::OfflineBaseRepository;
    ~SalesRepository() override;

    // The shop's sales created at or after `start` and before the Iraq midnight that ends the Iraq
    // calendar day of `end`, newest first.
    // Once the live sales list has filled this machine's box with the shop's whole collection (a
    // box emptied since is filled anew first), the box answers at once and the range's newest 200 cloud
    // sales top it up afterwards, unawaited: those the box lacks or whose money or line count
    // differ are stored (never queued), except those with writes of this machine still waiting for
    // the cloud; its failures are only logged. Before that, the cloud's whole range is read page by
    // page and stored first, and the box's range answered. When that read fails the box's range is
    // answered if the box holds any sale of the shop; otherwise the failure reaches the caller
    // (offline at once, "unavailable"): a report must not show "no sales" for sales it could not
    // read. A failed local read reaches the caller too.
    // With `sellerId`, only that employee's sales: the others are passed over before they are
    // decoded, which a year of a busy shop's sales needs. Virtual so the report's tests can hand
    // it sales the box can't hold (one without an id).
    virtual QCoro::Task<QList<Sale>> getSalesForDateRange(QString shopId, QDateTime start, QDateTime end,
                                                          std::optional<QString> sellerId = std::nullopt);

    // The cloud's copy of the sale as the server holds it now, stored here (never queued, and
    // never over a copy whose writes still wait for the cloud) and answered; none offline, for a missing document, and for any failure, a server that gives no
    // answer within 5 seconds included.
    QCoro::Task<std::optional<Sale>> fetchSaleFromServer(QString shopId, QString saleId);

    // The range of getSalesForDateRange as it changes: the box's sales of the range, newest first,
    // again after each change of the box, with the cloud's sales of the range merged into the box
    // as they change (never over writes waiting here). While the box is not known to hold the
    // shop's whole collection, the range is also read from the cloud page by page to its end.
    std::shared_ptr<SalesStream> getSalesForDateRangeStream(const QString &shopId, const QDateTime &start,
                                                            const QDateTime &end);

    // Whether this machine's sales box once held the shop's whole collection (the live list's fill
    // says so); the mark is kept across runs.
    bool isSalesBoxWhole(const QString &shopId) const;
    void markSalesBoxWhole(const QString &shopId) const;
    // Drops the mark when the box holds no sale of the shop (it was cleared, or never filled).
    void forgetSalesBoxWholeIfEmpty(const QString &shopId) const;

    // Whether a cloud copy adds nothing a report reads: refunded, cost, paid, due and total each
    // within 0.001, and as many lines. Nothing else is compared.
    static bool _saleMateriallyEqual(const Sale &a, const Sale &b);

    // The sale stored on this machine under the shop and id, at once. When none is stored the
    // answer is none at once, and (online) the cloud's shops/{shopId}/sales/{saleId} is fetched
    // behind it, with the bounded retries of cloud reads, and stored for later calls (never
    // queued). Never fails: an unreadable sale is none too.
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

    // ---- voiding and returns ----

    // Notes of the stock movements that give a deleted sale's goods back.
    static inline const QString kDeletedSaleNotesPrefix = QStringLiteral("Reversal from deleted sale ");

    // The saga of a void: its own batch, labelled "void_" and the sale id, and a batch it fails
    // to drop leaves a "batch_discard_failure" dead letter.
    SagaScope beginVoidSaga(const QString &saleId, const QString &shopId);

    // Deletes the sale with what it took: the consumed cost layers given back to their layers,
    // the stock back per line in the internal unit (per component for a bundle line, a component
    // whose product is gone passed over as recording passed it), the sale removed here, and the
    // delete queued under the sale id, which takes the place of its addSale while that still
    // waits, so the cloud never receives a sale that no longer exists. A sale this machine does
    // not hold only has the delete queued. Every write is a staged step of one saga (the
    // caller's, else its own committed here) that holds the stock keys of the sale's products:
    // a failure anywhere leaves nothing written. Failures reach the caller.
    QCoro::Task<void> deleteSale(QString shopId, QString saleId, SagaScope *saga = nullptr);

    // After a return: the stored sale marked as having returns, its refund raised by `refund`
    // and its cost lowered by `refundedCost` but not below 0; and queued for
    // shops/{shopId}/sales/{saleId} under <returnId>_sale_return: hasReturns, the return id
    // added to returnIds, the refund, cost (by the whole refunded cost, unfloored) and returned
    // amount as increments, and updatedAt the server's time. Both are one step of the caller's
    // saga (else of one of its own committed here), the local change made at the commit to the sale
    // as stored then; a sale this machine does not hold gets the cloud update alone. The same
    // return given again while its update still waits in the queue changes nothing here. Failures
    // reach the caller.
    void updateSaleForReturn(const QString &returnId, const QString &saleId, const QString &shopId, double refund,
                             double refundedCost, SagaScope *saga = nullptr);
    static QString returnQueueId(const QString &returnId) { return returnId + QStringLiteral("_sale_return"); }

    // The shop's sales on this machine as they change (in key order), kept current with the
    // cloud's: a machine lacking some of them fills the box page by page until it holds the whole
    // collection, then follows the cloud's changes. Sales with UUID-shaped ids (ghosts) are never
    // merged in, and a cloud copy never overwrites a sale whose writes here still wait for the
    // cloud. Nobody signed in, or a stream that can't be set up: one empty list.
    std::shared_ptr<SalesStream> getSalesStream(const QString &shopId);

private:
    // A saga of the sale under `batchId` whose failed discard leaves a "batch_discard_failure"
    // dead letter.
    SagaScope beginSagaOfSale(const QString &batchId, const QString &saleId, const QString &shopId);
    static QCoro::Task<void> writeCloudDeadLetter(CloudDatabase *database, Clock *clock, QString key,
                                                  QVariantMap record);
    static QCoro::Task<void> fetchSale(SalesRepository *self, std::shared_ptr<bool> alive, QString shopId,
                                       QString saleId);

    // The box's sales of the shop in the range, newest first; `anyHeld` tells whether the box holds
    // any sale of the shop at all.
    QList<Sale> localRange(const QString &shopId, const Timestamp &start, const Timestamp &endBound,
                           const std::optional<QString> &sellerId, bool &anyHeld) const;
    // Reads the cloud's sales of the range page by page to its end and stores them (never queued,
    // never over writes waiting here); answers how many documents it read. Throws on failure.
    QCoro::Task<int> fetchFromFirebase(QString shopId, Timestamp start, Timestamp endBound);
    static QCoro::Task<void> fillRangeFromCloud(SalesRepository *self, std::shared_ptr<bool> alive, QString shopId,
                                                Timestamp start, Timestamp endBound);
    static QCoro::Task<void> topUpFromCloud(SalesRepository *self, std::shared_ptr<bool> alive, QString shopId,
                                            Timestamp start, Timestamp endBound);
    // The box's sales of the shop, in key order, each with its key's id.
    QList<Sale> shopSales(const QString &shopId) const;
    // Whether this machine holds writes of the sale that the cloud does not have yet (queued, or
    // staged by a saga still running): its cloud copy is then the older one.
    bool hasLocalWrites(const QString &shopId, const QString &saleId) const;
    // The documents as sales; an unreadable one is left out and logged.
    QList<Sale> readCloudSales(const QList<DocumentSnapshot> &documents) const;
    // When a held sale counts as the cloud's copy: equal in every stored field, or only in what a
    // report adds up (_saleMateriallyEqual).
    enum class Sameness { exact, material };
    // Stores the cloud's sales the box lacks or holds otherwise, except those with writes here
    // still waiting for the cloud; never queued back. Answers how many it stored.
    int storeCloudSales(const QString &shopId, const QList<Sale> &remote, Sameness same = Sameness::exact);
    // The settings the shop's sales streams share: the box, the merge, the page size, the items.
    DeltaStreamArgs<Sale> streamArgs(const QString &shopId);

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
