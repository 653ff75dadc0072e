/*
 * Keeps a shop's purchase orders on the device and in the cloud, with the supplier's debt in step.
 * Each write is staged in a saga, the caller's or one of its own; an own saga is committed at the
 * end of the call, a caller's is left for the caller to commit. Reads answer from the local box,
 * helped by caches of decoded orders. The streams and the lookup by id bring in the cloud's copies
 * through one shared store step, which leaves orders with unsent changes alone.
 */
#include "features/purchase_orders/data/purchase_order_repository.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/base/parallel_slices.h"
#include "core/data/saga_scope.h"
#include "core/data/stored_text_search.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_components.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/data/product_repository.h"
#include "features/suppliers/data/supplier_repository.h"

#include <QLoggingCategory>
#include <QUuid>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcPurchaseOrders, "norvale.purchaseorders.repository")

namespace norvale {

namespace {

QVariantMap serverTimeMarker()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

// A marker the cloud resolves by adding the amount to the value it holds. A plain total would
// overwrite a payment sent from another device, while two increments add up.
QVariantMap incrementBy(double amount)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, amount}};
}

// What an edit never carries: the times, and what the payments move.
bool editable(const QString &key)
{
    // An edit may start from an old copy of the order. Leaving these keys out keeps it from
    // putting back an earlier paid amount, which recordOrderPayment moves.
    return key != u"createdAt"_s && key != u"updatedAt"_s && key != u"paidInPrimaryCurrency"_s
           && key != u"paymentDate"_s;
}

// Dinar totals this close are the same figure.
constexpr double kSameTotal = 0.005;

} // namespace

PurchaseOrderRepository::PurchaseOrderRepository(CloudDatabase &database, LocalStorageService &localStorage,
                                                 SyncService &sync, std::shared_ptr<SupplierRepository> suppliers,
                                                 UnifiedArabicIdGenerator &ids, RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, nullptr, environment), m_suppliers(std::move(suppliers)),
      m_ids(ids)
{
}

// storedOrders and the list stream find a shop's orders by the prefix "shop_" and take the rest of
// the key as the id, so "s1_o7" is order o7 of s1. A change of this form must be made there too.
QString PurchaseOrderRepository::boxKey(const QString &shopId, const QString &orderId)
{
    return shopId + u'_' + orderId;
}

CloudPath PurchaseOrderRepository::orderPath(const QString &shopId, const QString &orderId)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kCollection, orderId});
}

QVariantMap PurchaseOrderRepository::localEntry(const PurchaseOrder &order)
{
    QVariantMap entry = order.toFirestore();
    entry.insert(u"id"_s, order.id.value_or(QString()));
    return entry;
}

// True while a change is staged in a saga or waits to be sent. In both cases the device's copy is
// newer than the cloud's, and storeCloudOrders must not replace it.
bool PurchaseOrderRepository::hasUnsentChanges(const QString &shopId, const QString &orderId) const
{
    return SagaScope::isStagedAnywhere(kBox, boxKey(shopId, orderId))
           || syncService().hasPendingWrites(shopId, kCollection, orderId);
}

// Lists the shop's readable orders, newest first, by the cheapest way that still holds: the last
// listing when nothing changed, else the cached record of each unchanged entry, else a fresh
// decode. It fills both caches although it is const.
QList<PurchaseOrder> PurchaseOrderRepository::storedOrders(const QString &shopId) const
{
    const std::shared_ptr<Box> box = localStorage().box(kBox);
    const QString prefix = shopId + u'_';
    const QMap<QString, QVariant> &entries = box->entries();

    // Nothing of the shop changed since the last listing (the same keys, each stored map sharing
    // its data with the one read then): that listing is the answer.
    if (const auto last = m_lastListing.constFind(shopId); last != m_lastListing.cend()) {
        // Walks the listing's entries beside the box's, both in key order. Damaged entries are in
        // the listing's stored list too, so they compare like the others and don't force a new
        // listing each time.
        auto stored = last->stored.cbegin();
        bool same = true;
        for (auto it = entries.lowerBound(prefix); it != entries.cend() && it.key().startsWith(prefix); ++it) {
            if (it.value().typeId() != QMetaType::QVariantMap)
                continue;
            if (stored == last->stored.cend() || stored->first != it.key() || !(stored->second == it.value().toMap())) {
                same = false;
                break;
            }
            ++stored;
        }
        // The walk must also have used up the old list: when the last order was deleted, all the
        // remaining ones still match.
        if (same && stored == last->stored.cend())
            return last->orders;
    }

    // The entries of the shop; those unchanged since the last listing keep their record (a
    // stored map that shares its data with the cached one compares equal at once).
    struct Slot {
        QString key;
        QVariantMap stored;
        std::optional<PurchaseOrder> order;
        QString error;
    };
    std::vector<Slot> slots;
    QHash<QString, Decoded> &cache = m_decoded[shopId];
    QSet<QString> seen;
    for (auto it = entries.lowerBound(prefix); it != entries.cend() && it.key().startsWith(prefix); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap)
            continue;
        Slot slot{it.key(), it.value().toMap(), std::nullopt, {}};
        const auto cached = cache.constFind(slot.key);
        if (cached != cache.cend() && cached->stored == slot.stored)
            slot.order = cached->order;
        seen.insert(slot.key);
        slots.push_back(std::move(slot));
    }
    // Orders no longer in the box leave the cache, which would otherwise keep each deleted one.
    for (auto it = cache.begin(); it != cache.end();) {
        if (seen.contains(it.key()))
            ++it;
        else
            it = cache.erase(it);
    }

    // A long listing reads its records on several threads: a few thousand orders of twenty lines
    // each is what the order list waits on.
    const Clock &now = clock();
    // Each slice touches only its own slots, and an exception is kept as text in its slot. The
    // cache and the log are left for the single loop below, so no lock is needed here.
    forEachSlice(slots.size(), [&slots, &prefix, &now](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            Slot &slot = slots[i];
            if (slot.order)
                continue;
            try {
                slot.order = PurchaseOrder::fromFirestore(slot.stored, slot.key.mid(prefix.size()), now);
            } catch (const std::exception &e) {
                slot.error = QString::fromUtf8(e.what());
            } catch (...) {
                slot.error = u"unknown failure"_s;
            }
        }
    }, 256);

    Listing listing;
    std::vector<std::size_t> readable;
    readable.reserve(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        Slot &slot = slots[i];
        listing.stored.emplace_back(slot.key, slot.stored);
        if (!slot.order) {
            // One damaged order never costs the list.
            qCWarning(lcPurchaseOrders) << "unreadable purchase order" << slot.key << "left out:" << slot.error;
            // An earlier, readable version of the same entry may still be cached.
            cache.remove(slot.key);
            continue;
        }
        cache.insert(slot.key, Decoded{slot.stored, *slot.order});
        readable.push_back(i);
    }
    // Newest order date first; equal dates keep the box's order.
    std::stable_sort(readable.begin(), readable.end(),
                     [&slots](std::size_t a, std::size_t b) { return slots[a].order->orderDate > slots[b].order->orderDate; });
    listing.orders.reserve(static_cast<qsizetype>(readable.size()));
    for (std::size_t i : readable)
        listing.orders.append(std::move(*slots[i].order));
    m_lastListing.insert(shopId, listing);
    return listing.orders;
}

// Finds the orders with a line for the product without decoding the shop's whole box. Entries the
// box still holds as bytes are first searched for the product's id, and only those that may
// contain it are decoded. The caches are read but not filled.
QList<PurchaseOrder> PurchaseOrderRepository::storedOrdersWithProduct(const QString &shopId,
                                                                   const QString &productId) const
{
    const std::shared_ptr<Box> box = localStorage().box(kBox);
    const QString prefix = shopId + u'_';
    const StoredTextSearch search(productId);
    const QHash<QString, Decoded> *cache = nullptr;
    if (const auto it = m_decoded.constFind(shopId); it != m_decoded.cend())
        cache = &*it;

    // The shop's entries in key order: a decoded map as it is, an undecoded one as its bytes.
    struct Slot {
        QString key;
        QVariant stored;
        QByteArray encoded;
        std::optional<PurchaseOrder> order;
        QString error;
    };
    std::vector<Slot> slots;
    // A null byte array marks an entry that the box has already decoded; the slices below tell the
    // two kinds apart by it.
    box->forEachStored([&](const QString &key, const QVariant &value, const QByteArray &encoded) {
        if (!key.startsWith(prefix))
            return;
        if (!encoded.isNull())
            slots.push_back({key, QVariant(), encoded, std::nullopt, {}});
        else if (value.typeId() == QMetaType::QVariantMap)
            slots.push_back({key, value, QByteArray(), std::nullopt, {}});
    });

    const Clock &now = clock();
    forEachSlice(slots.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            Slot &slot = slots[i];
            try {
                if (!slot.encoded.isNull()) {
                    // Bytes that can't name the product are passed over unread.
                    if (!search.mayHoldText(slot.encoded))
                        continue;
                    slot.stored = box->decodeStored(slot.encoded);
                    // Not a map: not an order, as the listing passes it over.
                    if (slot.stored.typeId() != QMetaType::QVariantMap)
                        continue;
                }
                // Reads the map in place instead of copying it. The cast holds only because both
                // ways here have checked the type: decoded entries when collected, bytes just
                // above.
                const QVariantMap &map = *static_cast<const QVariantMap *>(slot.stored.constData());
                if (cache) {
                    const auto cached = cache->constFind(slot.key);
                    if (cached != cache->cend() && cached->stored == map) {
                        slot.order = cached->order;
                        continue;
                    }
                }
                slot.order = PurchaseOrder::fromFirestore(map, slot.key.mid(prefix.size()), now);
            } catch (const std::exception &e) {
                slot.error = QString::fromUtf8(e.what());
            } catch (...) {
                slot.error = u"unknown failure"_s;
            }
        }
    }, 512);

    std::vector<std::size_t> taken;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const Slot &slot = slots[i];
        if (!slot.error.isEmpty()) {
            qCWarning(lcPurchaseOrders) << "unreadable purchase order" << slot.key << "left out:" << slot.error;
            continue;
        }
        // The byte search only says that the id may be there, for instance in another field, so
        // the lines decide. A slot passed over has neither an order nor an error and drops out
        // here.
        if (slot.order && std::any_of(slot.order->items.cbegin(), slot.order->items.cend(),
                                      [&productId](const PurchaseOrderItem &line) { return line.productId == productId; }))
            taken.push_back(i);
    }
    // Newest order date first; equal dates keep the box's order, as the whole listing has them.
    std::stable_sort(taken.begin(), taken.end(),
                     [&slots](std::size_t a, std::size_t b) { return slots[a].order->orderDate > slots[b].order->orderDate; });
    QList<PurchaseOrder> orders;
    orders.reserve(static_cast<qsizetype>(taken.size()));
    for (std::size_t i : taken)
        orders.append(std::move(*slots[i].order));
    return orders;
}

// Reads one order, through the saga when one is given so that changes staged in it are seen. A
// missing order and one that can't be decoded both come back as none, which the writes report as
// not found.
std::optional<PurchaseOrder> PurchaseOrderRepository::storedOrder(const QString &shopId, const QString &orderId,
                                                                  const SagaScope *saga) const
{
    std::optional<QVariantMap> entry;
    if (saga) {
        const QVariant staged = saga->read(kBox, boxKey(shopId, orderId));
        if (staged.isValid())
            entry = staged.toMap();
    } else {
        entry = localStorage().getPurchaseOrder(shopId, orderId);
    }
    if (!entry)
        return std::nullopt;
    entry->insert(u"id"_s, orderId);
    try {
        return PurchaseOrder::fromFirestore(*entry, clock());
    } catch (const std::exception &e) {
        qCWarning(lcPurchaseOrders) << "unreadable purchase order" << orderId << ":" << e.what();
        return std::nullopt;
    }
}

// ---- writes ----

QCoro::Task<QString> PurchaseOrderRepository::addPurchaseOrder(QString shopId, PurchaseOrder order,
                                                               SagaScope *saga, std::optional<QString> documentId) const
{
    // Drawn even when the caller gives the document's id, because it also serves as the order
    // number. An order without a number and with documentId "x" is stored under x and shows the
    // generated number; without documentId the id and the number are the same.
    const QString generated = m_ids.generateId(DocumentType::purchaseOrder);
    const QString id = documentId && !documentId->isEmpty() ? *documentId : generated;
    const bool numbered = !order.orderNumber.isEmpty() && order.orderNumber != PurchaseOrder::kUnknownNumber;
    const PurchaseOrder stored = order.copyWith({.id = id, .orderNumber = numbered ? order.orderNumber : generated});
    QVariantMap data = stored.toFirestore();
    // Only the cloud's data gets the markers. The local entry below is built from the order itself
    // and keeps its own times.
    data.insert(u"createdAt"_s, serverTimeMarker());
    data.insert(u"updatedAt"_s, serverTimeMarker());
    const QVariantMap local = localEntry(stored);

    (void)localStorage().box(kBox);
    std::optional<SagaScope> own;
    if (!saga)
        own.emplace(beginSaga(u"purchase_order_"_s + id));
    SagaScope &scope = saga ? *saga : *own;
    scope.write(SyncOperation::add, shopId, kCollection, id, data,
                [this, shopId, local] { localStorage().savePurchaseOrder(shopId, local); }, {},
                {{kBox, boxKey(shopId, id), local}});
    // The order and what it charges the supplier are one commit: no order is ever owed to nobody.
    if (!stored.supplierId.isEmpty())
        co_await m_suppliers->adjustSupplierDebt(shopId, stored.supplierId, stored.totalInPrimaryCurrency, &scope);
    if (own)
        own->commit();
    co_return id;
}

// The shared way for an edit and a receipt to change a stored order. data goes to the cloud and
// fields onto the local record. In both callers the two differ only in the update time, and they
// must stay matched or the two copies drift apart.
void PurchaseOrderRepository::stageOrderChange(SagaScope &saga, const QString &shopId, const QString &orderId,
                                               const QVariantMap &data, const QVariantMap &fields) const
{
    (void)localStorage().box(kBox);
    SagaScope::RecordChange change;
    change.box = kBox;
    change.key = boxKey(shopId, orderId);
    // The fields land on the order as stored at the commit: a payment recorded meanwhile stays.
    change.apply = [fields, orderId](const QVariant &stored) -> QVariant {
        // An order gone by the commit gives no value, so it is not brought back from the changed
        // fields alone.
        if (!stored.isValid())
            return {};
        QVariantMap entry = stored.toMap();
        entry.insert(u"id"_s, orderId);  // the box keeps the id in its key only
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            entry.insert(it.key(), it.value());
        return entry;
    };
    change.save = [this, shopId](const QVariant &changed) { localStorage().savePurchaseOrder(shopId, changed.toMap()); };
    saga.writeChange(SyncOperation::update, shopId, kCollection, orderId, data, std::move(change));
}

// Stages only the fields that differ from the stored order, and moves the supplier's debt to match
// the new total. An unreadable stored order is refused like a missing one, since there is nothing
// to compare with.
QCoro::Task<void> PurchaseOrderRepository::updatePurchaseOrder(QString shopId, PurchaseOrder order, SagaScope *saga) const
{
    if (!order.id || order.id->isEmpty())
        throw AppError(kMissingIdForUpdate, AppError::Kind::General, u"invalid-argument"_s);
    const QString id = *order.id;
    std::optional<SagaScope> own;
    if (!saga)
        own.emplace(beginSaga(u"purchase_order_edit_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    SagaScope &scope = saga ? *saga : *own;
    const std::optional<PurchaseOrder> stored = storedOrder(shopId, id, &scope);
    if (!stored)
        throw AppError(kNotFoundPrefix + id);

    const QVariantMap before = stored->toFirestore();
    const QVariantMap after = order.toFirestore();
    QVariantMap fields;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (editable(it.key()) && before.value(it.key()) != it.value())
            fields.insert(it.key(), it.value());
    }
    QVariantMap data = fields;
    data.insert(u"updatedAt"_s, serverTimeMarker());
    // Set after data was copied: fields gets the device's time for the local record, data the
    // server's marker.
    fields.insert(u"updatedAt"_s, QVariant::fromValue(clock().now()));
    stageOrderChange(scope, shopId, id, data, fields);

    // The debt follows the order's dinar total, by increments in the same commit.
    if (stored->supplierId == order.supplierId) {
        // An edit from 100000 to 120000 adds 20000 to the debt, and one down to 90000 takes off
        // 10000. A difference under kSameTotal counts as rounding and posts nothing.
        const double change = order.totalInPrimaryCurrency - stored->totalInPrimaryCurrency;
        if (!order.supplierId.isEmpty() && std::abs(change) >= kSameTotal)
            co_await m_suppliers->adjustSupplierDebt(shopId, order.supplierId, change, &scope);
    } else {
        // With another supplier the old one is relieved of the whole stored total and the new one
        // charged the whole new total: an order moved from A at 100000 to B at 120000 gives A
        // -100000 and B +120000.
        if (!stored->supplierId.isEmpty() && stored->totalInPrimaryCurrency != 0)
            co_await m_suppliers->adjustSupplierDebt(shopId, stored->supplierId, -stored->totalInPrimaryCurrency, &scope);
        if (!order.supplierId.isEmpty() && order.totalInPrimaryCurrency != 0)
            co_await m_suppliers->adjustSupplierDebt(shopId, order.supplierId, order.totalInPrimaryCurrency, &scope);
    }
    if (own)
        own->commit();
}

// Adds a payment to the order's paid amount, on the device and in the cloud. It leaves the
// supplier's debt alone, so a caller that wants the debt to move with the payment must stage that
// in the same saga.
QCoro::Task<void> PurchaseOrderRepository::recordOrderPayment(QString shopId, QString orderId, double amount,
                                                              SagaScope *saga) const
{
    // The finite check is needed beside the other: a comparison with NaN is false, so amount <= 0
    // alone would let it through.
    if (!std::isfinite(amount) || amount <= 0)
        throw AppError(u"an order payment must be a finite amount above 0"_s, AppError::Kind::General, u"invalid-argument"_s);
    std::optional<SagaScope> own;
    if (!saga)
        own.emplace(beginSaga(u"purchase_order_payment_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    SagaScope &scope = saga ? *saga : *own;
    if (!storedOrder(shopId, orderId, &scope))
        throw AppError(kNotFoundPrefix + orderId);
    const Timestamp now = clock().now();
    (void)localStorage().box(kBox);
    SagaScope::RecordChange change;
    change.box = kBox;
    change.key = boxKey(shopId, orderId);
    // Works on the record it is handed, not on the one read above, so payments booked in between
    // are kept. With 50000 paid, 25000 more gives 75000; an order without the field starts from 0.
    change.apply = [amount, now, orderId](const QVariant &stored) -> QVariant {
        if (!stored.isValid())
            return {};
        QVariantMap entry = stored.toMap();
        entry.insert(u"id"_s, orderId);  // the box keeps the id in its key only
        entry.insert(u"paidInPrimaryCurrency"_s, entry.value(u"paidInPrimaryCurrency"_s).toDouble() + amount);
        entry.insert(u"paymentDate"_s, QVariant::fromValue(now));
        entry.insert(u"updatedAt"_s, QVariant::fromValue(now));
        return entry;
    };
    change.save = [this, shopId](const QVariant &changed) { localStorage().savePurchaseOrder(shopId, changed.toMap()); };
    scope.writeChange(SyncOperation::update, shopId, kCollection, orderId,
                      {{u"paidInPrimaryCurrency"_s, incrementBy(amount)},
                       {u"paymentDate"_s, QVariant::fromValue(now)},
                       {u"updatedAt"_s, serverTimeMarker()}},
                      std::move(change));
    if (own)
        own->commit();
    co_return;
}

// ---- reads ----

void PurchaseOrderRepository::storeCloudOrders(const QString &shopId, const QList<PurchaseOrder> &orders) const
{
    if (orders.isEmpty())
        return;
    (void)localStorage().box(kBox);
    // Puts the cloud's copies in as one group of writes. Both streams and getPurchaseOrderById
    // come through here, so the check for unsent changes holds for each of them.
    WriteGroup group(*localStorage().store());
    for (const PurchaseOrder &order : orders) {
        // An order whose own changes wait here keeps the device's copy, the newer one.
        if (!order.id || order.id->isEmpty() || hasUnsentChanges(shopId, *order.id))
            continue;
        try {
            localStorage().savePurchaseOrder(shopId, localEntry(order));
        } catch (const std::exception &e) {
            qCWarning(lcPurchaseOrders) << "cloud purchase order" << *order.id << "not stored:" << e.what();
        }
    }
    group.commit();
}

// Sets up the shop's live list, with local orders from storedOrders and the cloud's changes
// followed by updatedAt. loadLocal and saveLocal capture this, so the repository has to outlive
// the stream's use of them.
std::shared_ptr<PurchaseOrderRepository::OrdersStream> PurchaseOrderRepository::getPurchaseOrders(const QString &shopId) const
{
    DeltaStreamArgs<PurchaseOrder> args;
    args.label = u"POs_"_s + shopId;
    args.boxName = kBox;
    args.collectionName = kCollection;
    args.shopId = shopId;
    args.query = CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, kCollection}));
    args.bootstrapLimit = kBootstrapLimit;
    args.mergeReadsLocal = false;
    // The field's name in the cloud. timestampOf below reads the same value from a decoded order,
    // and the two have to stay matched.
    args.timestampField = u"updatedAt"_s;
    const Clock *clockHandle = &clock();
    args.fromDoc = [clockHandle](const DocumentSnapshot &doc) { return PurchaseOrder::fromFirestore(doc, *clockHandle); };
    args.loadLocal = [this, shopId] { return storedOrders(shopId); };
    args.saveLocal = [this, shopId](QList<PurchaseOrder> remote, QList<PurchaseOrder>) -> QCoro::Task<void> {
        storeCloudOrders(shopId, remote);
        co_return;
    };
    args.timestampOf = [](const PurchaseOrder &o) -> std::optional<Timestamp> { return o.updatedAt; };
    args.idOf = [](const PurchaseOrder &o) { return o.id.value_or(QString()); };
    // The inverse of boxKey for this shop. Other shops' orders share the box, so keys with another
    // prefix give none.
    args.idOfKey = [prefix = QString(shopId + u'_')](const QString &key) -> std::optional<QString> {
        if (!key.startsWith(prefix))
            return std::nullopt;
        return key.mid(prefix.size());
    };
    return deltaStream(std::move(args));
}

std::shared_ptr<PurchaseOrderRepository::OrderStream> PurchaseOrderRepository::watchPurchaseOrder(const QString &shopId,
                                                                                                 const QString &orderId) const
{
    DocDeltaStreamArgs<PurchaseOrder> args;
    args.documentPath = orderPath(shopId, orderId);
    args.boxName = kBox;
    const Clock *clockHandle = &clock();
    args.fromDoc = [clockHandle](const DocumentSnapshot &doc) { return PurchaseOrder::fromFirestore(doc, *clockHandle); };
    args.loadLocal = [this, shopId, orderId] { return storedOrder(shopId, orderId); };
    args.saveLocal = [this, shopId](PurchaseOrder remote, std::optional<PurchaseOrder>) -> QCoro::Task<void> {
        QList<PurchaseOrder> one;
        one.append(remote);
        storeCloudOrders(shopId, one);
        co_return;
    };
    return docDeltaStream(std::move(args));
}

// Answers from the device when it can and asks the cloud only for an order not readable here. None
// can mean no such order, no connection or a failed read; a failure is logged and not thrown, so a
// caller can't tell them apart.
QCoro::Task<std::optional<PurchaseOrder>> PurchaseOrderRepository::getPurchaseOrderById(QString shopId,
                                                                                       QString orderId) const
{
    try {
        if (std::optional<PurchaseOrder> local = storedOrder(shopId, orderId))
            co_return local;
        if (!CloudPath::isValidSegment(shopId) || !CloudPath::isValidSegment(orderId) || !co_await isOnlineQuick())
            co_return std::nullopt;
        const CloudPath path = orderPath(shopId, orderId);
        const DocumentSnapshot doc = co_await database().get(path);
        if (!doc.exists() || !doc.data())
            co_return std::nullopt;
        const PurchaseOrder order = PurchaseOrder::fromFirestore(doc, clock());
        QList<PurchaseOrder> one;
        one.append(order);
        storeCloudOrders(shopId, one);
        co_return order;
    } catch (const std::exception &e) {
        qCWarning(lcPurchaseOrders) << "purchase order" << orderId << "not read:" << e.what();
    }
    co_return std::nullopt;
}

const Provider<PurchaseOrderRepository> purchaseOrderRepositoryProvider{
    "purchaseOrderRepositoryProvider", [](ProviderContainer &c) {
        auto repository = std::make_shared<PurchaseOrderRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            c.read(supplierRepositoryProvider), *c.read(unifiedArabicIdGeneratorProvider),
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
        // Receipts need these three and throw without them, so they are set before the repository
        // is handed out.
        repository->setStockServices(
            {c.read(inventoryRepositoryProvider), c.read(costLayerRepositoryProvider), c.read(productRepositoryProvider)});
        return repository;
    }};

} // namespace norvale
