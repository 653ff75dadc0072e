/*
 * Stores returns and tells what was already returned of a sale or in a range of days. Adding a
 * return turns its lines into whole stock units, locks their products, gives the cost layers back,
 * then writes the record and the stock movements, all in one saga that is the caller's or its own.
 * Reads are answered from this machine's box through a decoded index; cloud documents are saved
 * into that box as they arrive, and the box alone answers when the cloud can't. setStockServices
 * must have run before an id is generated or a return added.
 */
#include "features/returns/data/return_repository.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "core/utils/arabic_id_provider.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/data/stock_lock.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>
#include <QMap>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcReturnRepository, "norvale.returns.repository")

namespace norvale {

namespace {

// Strict, as sorting requires: two returns of the same time are equal, and the stable sorts keep
// their order.
bool newestFirst(const ReturnTransaction &a, const ReturnTransaction &b)
{
    return b.createdAt < a.createdAt;
}

// Half open: a return made exactly at endBound belongs to the next range.
bool inRange(const ReturnTransaction &r, const Timestamp &start, const Timestamp &endBound)
{
    return !(r.createdAt < start) && r.createdAt < endBound;
}

// Built outside the coroutines: GCC 12 destroys the temporaries of a chained expression inside a
// coroutine frame twice.
CloudQuery rangeQuery(const QString &shopId, const QString &collection, const Timestamp &start, const Timestamp &endBound)
{
    return CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, collection}))
        .where(u"createdAt", FilterOp::GreaterOrEqual, QVariant::fromValue(start))
        .where(u"createdAt", FilterOp::Less, QVariant::fromValue(endBound))
        .orderBy(u"createdAt", Direction::Descending);
}

// Whole units, halves away from zero: the rule the sale took its stock by.
int wholeUnits(double quantity)
{
    return static_cast<int>(std::round(quantity));
}

QVariantMap serverTime()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

CloudQuery returnsOfSaleQuery(const QString &shopId, const QString &saleId)
{
    return CloudQuery::collection(ReturnRepository::_returnsRef(shopId))
        .where(u"originalSaleId", FilterOp::Equal, saleId);
}

} // namespace

ReturnRepository::~ReturnRepository() = default;

void ReturnRepository::setStockServices(StockServices services)
{
    m_stock = std::move(services);
}

QString ReturnRepository::newReturnId() const
{
    if (!m_stock.ids)
        throw AppError(u"the return repository has no id generator"_s);
    return ArabicIdProvider(*m_stock.ids).generateReturnId();
}

CloudPath ReturnRepository::_returnsRef(const QString &shopId)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kCollection});
}

// Works out what goes back to stock as the difference of two rounded running totals, not by
// rounding this return alone. With half a unit of a component per piece, returning the first piece
// gives round(0.5) - round(0) = 1 and the second round(1) - round(0.5) = 0. Two single returns
// thus give back 1, the same as one return of two pieces.
QList<CostLayerReturnItem> ReturnRepository::stockLinesOf(const CartItem &line, double before, double returned,
                                                          const ToInternal &toInternal)
{
    QList<CostLayerReturnItem> lines;
    const double after = before + returned;
    if (line.sellsComponents()) {
        for (const CompositeComponent &component : *line.compositeComponents) {
            const int back = wholeUnits(component.quantity * after) - wholeUnits(component.quantity * before);
            // A step that moves no whole unit makes no stock line, so a return can be stored with
            // fewer stock lines than components, or with none.
            if (back != 0)
                lines.append({component.componentProductId, back, CostLayerRepository::_variantKey(component.variantId)});
        }
        return lines;
    }
    const int wholeAfter = wholeUnits(after);
    const int wholeBefore = wholeUnits(before);
    if (wholeAfter == wholeBefore)
        return lines;
    // Both totals are converted and then subtracted, so any rounding in the conversion depends on
    // the totals too and not on how the returns were split. A zero total is never handed to the
    // converter.
    const int back = toInternal(line.productId, wholeAfter, line.unit)
                     - (wholeBefore == 0 ? 0 : toInternal(line.productId, wholeBefore, line.unit));
    if (back != 0)
        lines.append({line.productId, back, line.variantKey()});
    return lines;
}

// With a caller's saga this only adds to it, and the commit is left to the caller; without one it
// opens and commits its own. Any throw before the commit ends the call with the saga uncommitted.
QCoro::Task<ReturnRepository::AddedReturn> ReturnRepository::addReturn(ReturnTransaction transaction, SagaScope *saga,
                                                                       StepHook step)
{
    // Checked before an id is made or anything is read, so an invalid return has no effect.
    const std::pair<bool, std::optional<QString>> validity = transaction.validate();
    if (!validity.first)
        throw AppError(ReturnTransaction::kInvalidPrefix + validity.second.value_or(QString()));
    if (!m_stock.inventory || !m_stock.costLayers)
        throw AppError(u"the return repository cannot store returns without its stock services"_s);
    const auto at = [&step](const QString &name) {
        if (step)
            step(name);
    };

    // An id already set is kept, which lets a caller label its own saga with the return's id
    // beforehand.
    const QString id = transaction.id && !transaction.id->isEmpty() ? *transaction.id : newReturnId();
    ReturnTransaction record = transaction.copyWith({.id = id});
    const QString shopId = record.shopId;
    const QString saleId = record.originalSaleId;
    std::optional<SagaScope> own;
    // The saga lives in the optional, which stays empty when the caller gave one; the end of the
    // method tells by it who commits.
    if (!saga)
        saga = &own.emplace(beginSaga(u"return_"_s + id));

    // What each line gives back, against what the sale's earlier returns gave back of it.
    struct StockLine {
        CostLayerReturnItem item;
        bool component = false;
    };
    InventoryRepository &inventory = *m_stock.inventory;
    const ToInternal toInternal = [&inventory, shopId](const QString &productId, int whole,
                                                       const std::optional<QString> &unit) {
        return inventory.convertSaleQuantityToInternal(productId, whole, shopId, unit);
    };
    // Starts as what earlier returns took of each line and grows with the lines of this one.
    QMap<QString, double> before = localReturnedQuantities(shopId, saleId);
    QList<StockLine> stock;
    QStringList keys;
    for (const CartItem &line : std::as_const(record.returnedItems)) {
        const QString key = ReturnTransaction::lineKey(line);
        for (const CostLayerReturnItem &item : stockLinesOf(line, before.value(key), line.quantity, toInternal)) {
            stock.append({item, line.sellsComponents()});
            keys.append(stockLockKey(shopId, item.productId));
        }
        // Two lines with the same key are rounded as one run: with 0.5 and 0.5 the first gives
        // back 1 and the second 0, not 1 each.
        before[key] += line.quantity;
    }
    // The locks of all products are asked for in one call before the first layer is touched, so no
    // layer is given back while another product's lock is still awaited.
    co_await holdKeysInOrder(*saga, m_stock.costLayers->locks(), keys);

    double refundedCogs = 0;
    for (qsizetype i = 0; i < stock.size(); ++i) {
        // The number counts stock lines, not returned lines: a bundle with three components that
        // move stock takes three steps. The movements below use the same numbers.
        at(u"layers "_s + QString::number(i));
        // One item per call, so the hook runs before each and missing cost rows stop the return at
        // the item concerned.
        QList<CostLayerReturnItem> one;
        one.append(stock[i].item);
        const CostLayerRestoration restored =
            co_await m_stock.costLayers->returnCostLayersForSaleItems(std::move(one), saleId, shopId, saga);
        // A return that gave back no cost would leave the sale's cost and the layers wrong for good.
        if (!restored.rowsAvailable())
            throw AppError(kCostRowsNotHere);
        refundedCogs += restored.returnedCost;
    }

    at(u"record"_s);
    // Set before either copy of the record is made, so both carry the cost really given back; a
    // value the caller had put there is replaced.
    record.refundedCogsInPrimaryCurrency = refundedCogs;
    QVariantMap cloud = record.toFirestore();
    // Only the cloud copy gets the server time markers. The local copy below keeps the record's
    // own time, because the range reads here need a real one at once.
    cloud.insert(u"createdAt"_s, serverTime());
    cloud.insert(u"timestamp"_s, serverTime());
    const QVariantMap local = record.toMap();
    (void)localStorage().box(kBox);  // opened now: the commit writes inside a write group
    // The callback captures this repository, so the repository must outlive the commit even when
    // the saga is the caller's. The box key is the shop's id, "_" and the return's id, the form
    // the prefix reads rely on.
    saga->write(SyncOperation::add, shopId, kCollection, id, cloud,
                [this, shopId, local] { localStorage().saveReturn(shopId, local); }, {},
                {{kBox, shopId + u'_' + id, local}});

    // One request serves all movements; only product, variant and quantity change in the loop.
    InventoryMovementRequest request;
    request.shopId = shopId;
    request.type = InventoryMovementType::returnIn;
    request.notes = kMovementNotes;
    request.userId = record.processedByEmployeeId;
    request.relatedSaleId = saleId;
    for (qsizetype i = 0; i < stock.size(); ++i) {
        at(u"movement "_s + QString::number(i));
        request.productId = stock[i].item.productId;
        request.variantId = stock[i].item.variantId;
        request.quantityChange = stock[i].item.quantity;
        try {
            co_await inventory.addInventoryMovement(request, saga);
        } catch (const StockRecordNotFoundError &e) {
            // The sale passed over a bundle component whose product was gone; nothing goes back to it.
            if (!stock[i].component || e.missing() != StockRecordNotFoundError::Missing::product)
                throw;
            qCWarning(lcReturnRepository) << "return" << id << "passes over component" << request.productId << ":"
                                          << e.what();
        }
    }
    if (own)
        own->commit();
    co_return AddedReturn{id, refundedCogs};
}

// Keeps two maps in step: the sale of each key and the keys of each sale. The key leaves its old
// sale first, so a return stored again under another sale is not counted for both, and an empty
// sale id simply removes it.
void ReturnRepository::indexReturn(const QString &key, const QString &saleId) const
{
    if (const auto was = m_saleOfKey.constFind(key); was != m_saleOfKey.cend()) {
        // Must come before the erase, which ends the iterator that names the old sale.
        m_keysBySale[*was].remove(key);
        m_saleOfKey.erase(was);
    }
    if (saleId.isEmpty())
        return;
    m_keysBySale[saleId].insert(key);
    m_saleOfKey.insert(key, saleId);
}

QStringList ReturnRepository::keysOfSale(const QString &saleId) const
{
    const std::shared_ptr<Box> box = localStorage().box(kBox);
    if (!box)
        return {};
    // The box is held weakly, so the index does not keep a closed one open and a new box never
    // compares equal to one that is gone.
    if (m_indexedBox.lock() != box) {
        // A box opened anew (or the first read): every stored return is indexed once.
        m_keysBySale.clear();
        m_saleOfKey.clear();
        m_changedKeys.clear();
        // Replacing the watch object destroys the old one, and with it the connection to the
        // previous box.
        m_indexWatch = std::make_unique<QObject>();
        // Connected before the walk below, so a change made meanwhile is noted. The slot only
        // notes the key; the return itself is decoded at the next read.
        QObject::connect(box.get(), &Box::changed, m_indexWatch.get(),
                         [this](const BoxEvent &event) { m_changedKeys.insert(event.key); });
        decodedReturns().forEachWithPrefix(QString(), [this](const QString &key, const ReturnTransaction &r) {
            indexReturn(key, r.originalSaleId);
        });
        // Set last: if the walk throws, the next call builds the index again from the start.
        m_indexedBox = box;
    }
    if (!m_changedKeys.isEmpty()) {
        // The set is taken out before the loop, so keys that change from here on wait for the next
        // read.
        const QSet<QString> changed = std::exchange(m_changedKeys, {});
        for (const QString &key : changed) {
            const ReturnTransaction *r = decodedReturns().find(key);
            // A key that no longer has a return is passed with an empty sale id, which drops it
            // from the index.
            indexReturn(key, r ? r->originalSaleId : QString());
        }
    }
    QStringList keys = m_keysBySale.value(saleId).values();
    // A set has no fixed order; sorting makes the visits run in the same order each time.
    keys.sort();
    return keys;
}

void ReturnRepository::forEachLocalReturnOfSale(const QString &shopId, const QString &saleId,
                                                const std::function<void(const ReturnTransaction &)> &visit) const
{
    // Returns without a sale id are not indexed, so there is nothing to look up.
    if (saleId.isEmpty())
        return;
    const QString prefix = shopId + u'_';
    for (const QString &key : keysOfSale(saleId)) {
        // The index covers the returns of every shop in the box, so the shop is told apart here by
        // the key.
        if (!key.startsWith(prefix))
            continue;
        if (const ReturnTransaction *r = decodedReturns().find(key))
            visit(*r);
    }
}

QList<ReturnTransaction> ReturnRepository::localReturnsOfSale(const QString &shopId, const QString &saleId) const
{
    QList<ReturnTransaction> found;
    forEachLocalReturnOfSale(shopId, saleId, [&found](const ReturnTransaction &r) { found.append(r); });
    return found;
}

QMap<QString, double> ReturnRepository::localReturnedQuantities(const QString &shopId, const QString &saleId) const
{
    QMap<QString, double> returned;
    try {
        forEachLocalReturnOfSale(shopId, saleId, [&returned](const ReturnTransaction &r) {
            // Lines with the same key add up across returns and within one: 1 returned earlier and
            // 2 later make 3.
            for (const CartItem &line : r.returnedItems)
                returned[ReturnTransaction::lineKey(line)] += line.quantity;
        });
    } catch (const std::exception &e) {
        qCWarning(lcReturnRepository) << "returns of sale" << saleId << "not read whole:" << e.what();
    }
    return returned;
}

void ReturnRepository::keepCloudReturn(const QString &shopId, const DocumentSnapshot &document)
{
    // The whole cloud document is kept, so keys this machine does not read survive.
    QVariantMap stored = *document.data();
    // saveReturn is given only the shop and this map, so the document's id has to be in the map.
    stored.insert(u"id"_s, document.id());
    localStorage().saveReturn(shopId, stored);
}

// Brings the cloud's returns of the sale into the box and reports no failure to its caller;
// offline it does nothing.
QCoro::Task<void> ReturnRepository::fetchCloudReturnsOfSale(QString shopId, QString saleId)
{
    if (!co_await isOnlineQuick())
        co_return;
    try {
        const CloudQuery query = returnsOfSaleQuery(shopId, saleId);
        const QuerySnapshot snapshot =
            co_await withDeadline<QuerySnapshot>(clock(), kCloudReturnsTimeout, database().get(query), u"returns of sale"_s);
        for (const DocumentSnapshot &document : snapshot.docs()) {
            try {
                (void)ReturnTransaction::fromFirestore(document, clock());
                // The decoding above is only a test, its result is dropped: a document that can't
                // be decoded is not stored, and the loop goes on with the next.
                keepCloudReturn(shopId, document);
            } catch (const std::exception &e) {
                qCWarning(lcReturnRepository) << "left out cloud return" << document.id() << ":" << e.what();
            }
        }
    } catch (const std::exception &e) {
        // A timeout ends here as well, and the returns already in the box then stand as the
        // answer.
        qCInfo(lcReturnRepository) << "cloud returns of sale" << saleId << "not read; the device answers:" << e.what();
    }
}

QCoro::Task<QMap<QString, double>> ReturnRepository::getReturnedQuantitiesForSale(QString shopId, QString saleId)
{
    if (saleId.isEmpty())
        co_return QMap<QString, double>();
    // The fetch must finish first, because the sum is read from the box alone. A return known to
    // both sides has one key there and counts once, and one stored only on this machine counts
    // too.
    co_await fetchCloudReturnsOfSale(shopId, saleId);
    co_return localReturnedQuantities(shopId, saleId);
}

const DecodedBoxIndex<ReturnTransaction> &ReturnRepository::decodedReturns() const
{
    if (!m_returns) {
        // Built at first use. The three functions give the index its box, the decoding of a stored
        // value and the time by which forEachInWindow selects.
        m_returns = std::make_unique<DecodedBoxIndex<ReturnTransaction>>(
            [this] { return localStorage().box(kBox); },
            [this](const QString &, const QVariant &stored) -> std::optional<ReturnTransaction> {
                if (stored.typeId() != QMetaType::QVariantMap)
                    throw FormatError(u"not a map"_s);
                return ReturnTransaction::fromMap(stored.toMap(), clock());
            },
            [](const ReturnTransaction &r) { return r.createdAt; });
    }
    return *m_returns;
}

QList<ReturnTransaction> ReturnRepository::localRange(const QString &shopId, const Timestamp &start,
                                                      const Timestamp &endBound) const
{
    const QString prefix = shopId + u'_';
    QList<ReturnTransaction> found;
    // The window selects by time across all shops in the box; the key's prefix narrows it to this
    // one.
    const auto ofShop = [&](const QString &key, const QVariant &, const ReturnTransaction *) {
        return key.startsWith(prefix);
    };
    decodedReturns().forEachInWindow(start, endBound, ofShop,
                                     [&](const QString &, const ReturnTransaction &r) { found.append(r); });
    std::stable_sort(found.begin(), found.end(), newestFirst);
    return found;
}

QHash<QString, double> ReturnRepository::returnedCostBySaleId(const QString &shopId) const
{
    QHash<QString, double> returned;
    decodedReturns().forEachWithPrefix(shopId + u'_', [&returned](const QString &, const ReturnTransaction &r) {
        // A return stored without a cost adds 0 but still gives its sale an entry: 300 and none
        // make 300.
        if (!r.originalSaleId.isEmpty())
            returned[r.originalSaleId] += r.refundedCogsInPrimaryCurrency.value_or(0);
    });
    return returned;
}

// Merges this machine's returns with the cloud's, newest first. The report is marked undecided on
// each path that answers without the cloud: unreadable local returns, no connection and a failed
// cloud read.
QCoro::Task<QList<ReturnTransaction>> ReturnRepository::getReturnsForDateRange(QString shopId, QDateTime start,
                                                                               QDateTime end, ReadReport *report)
{
    const Timestamp from = Timestamp::fromDateTime(start);
    // The end day counts whole, whatever time of day it carries, while the start is used exactly
    // as given.
    const Timestamp endBound = Timestamp::fromDateTime(ShopDateUtils::startOfNextDayIraq(end));
    QList<ReturnTransaction> local;
    try {
        local = localRange(shopId, from, endBound);
    } catch (const std::exception &e) {
        qCWarning(lcReturnRepository) << "local returns of" << shopId << "unreadable:" << e.what();
        // Unreadable local returns end the read with an empty list; the cloud is not asked in
        // their place.
        markUndecided(report);
        co_return QList<ReturnTransaction>();
    }
    if (!co_await isOnlineQuick()) {
        markUndecided(report);
        co_return local;
    }

    QList<DocumentSnapshot> documents;
    try {
        const CloudQuery query = rangeQuery(shopId, kCollection, from, endBound);
        CloudDatabase &cloud = database();
        // A function rather than a task, because a retry needs a fresh request each time.
        const std::function<QCoro::Task<QuerySnapshot>()> read = [&cloud, query]() { return cloud.get(query); };
        const QuerySnapshot snapshot =
            co_await executeWithRetry<QuerySnapshot>(read);
        documents = snapshot.docs();
    } catch (const std::exception &e) {
        qCInfo(lcReturnRepository) << "cloud returns of" << shopId << "not merged; the device answers:" << e.what();
        markUndecided(report);
        co_return local;
    }

    // Keyed by id so that a cloud document replaces the local copy of the same return, while
    // returns found only here stay in. A local return without an id can't be matched and is left
    // out.
    QMap<QString, ReturnTransaction> byId;
    for (const ReturnTransaction &r : std::as_const(local)) {
        if (r.id)
            byId.insert(*r.id, r);
    }
    for (const DocumentSnapshot &document : std::as_const(documents)) {
        try {
            const ReturnTransaction fetched = ReturnTransaction::fromFirestore(document, clock());
            keepCloudReturn(shopId, document);
            // The document was saved just before whatever its time; the check limits only this
            // answer.
            if (inRange(fetched, from, endBound))
                byId.insert(document.id(), fetched);
        } catch (const std::exception &e) {
            qCWarning(lcReturnRepository) << "left out cloud return" << document.id() << ":" << e.what();
        }
    }
    QList<ReturnTransaction> merged = byId.values();
    // The map hands its values over in id order, so returns of the same time come out in that
    // order.
    std::stable_sort(merged.begin(), merged.end(), newestFirst);
    co_return merged;
}

const Provider<ReturnRepository> returnRepositoryProvider{
    "returnRepositoryProvider", [](ProviderContainer &c) {
        auto repository = std::make_shared<ReturnRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            c.read(firebaseAuthProvider).get(),
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
        // Done before the repository is handed out, so no user of this provider meets it without
        // its stock services. The id generator goes in as a plain pointer and must be kept alive
        // by the container.
        repository->setStockServices({c.read(inventoryRepositoryProvider), c.read(costLayerRepositoryProvider),
                                      c.read(unifiedArabicIdGeneratorProvider).get()});
        return repository;
    }};

} // namespace norvale
