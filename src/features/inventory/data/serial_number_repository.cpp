/*
 * Takes in, lists, sells and takes back a shop's serial-numbered units, working on the local box
 * and turning to the cloud to fill it. A stock listing merges the cloud's in-stock units when
 * online, then answers through an index brought in line with the box. A sale or return loads the
 * unit, checks its status, then stores and queues the change, at once or as a step of the caller's
 * saga. An intake checks its whole batch before opening its own saga. Cloud failures are logged
 * and absorbed by the lists, but reach the caller when a single unit is loaded for a change.
 */
#include "features/inventory/data/serial_number_repository.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/data/delta_stream_config.h"
#include "core/data/saga_scope.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSerials, "norvale.inventory.serials")

namespace norvale {

namespace {

// Staged records are found by this exact text, so writes and checks both build it here: shop "S1"
// and unit "a9" give "S1_a9".
QString keyOf(const QString &shopId, const QString &id)
{
    return shopId + u'_' + id;
}

// A random id needs no shared counter, so units can be taken in without asking the cloud for a
// number.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

CloudPath SerialNumberRepository::_serialsCollection(const QString &shopId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kCollection});
}

std::optional<SerialNumber> SerialNumberRepository::_loadLocalById(const QString &shopId, const QString &serialId) const
{
    try {
        const std::optional<QVariantMap> stored = localStorage().getSerialNumberById(shopId, serialId);
        if (!stored)
            return std::nullopt;
        return SerialNumber::fromMap(*stored, serialId, clock());
    } catch (const std::exception &e) {
        qCWarning(lcSerials) << "serial" << serialId << "unreadable here:" << e.what();
        // An unreadable record counts as not stored, which sends loadForChange on to the cloud's
        // copy instead of failing there.
        return std::nullopt;
    }
}

QList<SerialNumber> SerialNumberRepository::_loadAllLocal(const QString &shopId) const
{
    QList<SerialNumber> serials;
    try {
        const QList<QVariantMap> stored = localStorage().getAllSerialNumbers(shopId);
        serials.reserve(stored.size());
        for (const QVariantMap &map : stored) {
            // Caught per record, so one that can't be decoded costs only itself and the shop's
            // other units still load.
            try {
                serials.append(SerialNumber::fromMap(map, std::nullopt, clock()));
            } catch (const std::exception &e) {
                qCWarning(lcSerials) << "stored serial" << map.value(u"id"_s).toString() << "left out:" << e.what();
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcSerials) << "serials of" << shopId << "listed in part:" << e.what();
    }
    return serials;
}

QCoro::Task<QList<SerialNumber>> SerialNumberRepository::_fetchAndCacheAll(QString shopId) const
{
    QList<SerialNumber> serials;
    try {
        const QuerySnapshot snapshot = co_await withDeadline<QuerySnapshot>(
            clock(), kCloudReadLimit, database().get(CloudQuery::collection(_serialsCollection(shopId))),
            u"serials of the shop"_s);
        for (const DocumentSnapshot &doc : snapshot.docs()) {
            SerialNumber serial = SerialNumber::fromFirestore(doc, clock());
            // A unit without an id has no key to be stored under, yet it still goes into the
            // answer.
            if (serial.id)
                localStorage().saveSerialNumber(shopId, *serial.id, serial.toMap());
            serials.append(std::move(serial));
        }
    } catch (const std::exception &e) {
        // A timeout or a document that can't be decoded ends here as an empty list, so callers
        // need no handler of their own.
        qCWarning(lcSerials) << "serials of" << shopId << "not fetched from the cloud:" << e.what();
        co_return QList<SerialNumber>();
    }
    co_return serials;
}

QCoro::Task<QList<SerialNumber>> SerialNumberRepository::getAllSerials(QString shopId) const
{
    QList<SerialNumber> local = _loadAllLocal(shopId);
    if (!local.isEmpty())
        co_return local;
    co_return co_await _fetchAndCacheAll(shopId);
}

QCoro::Task<void> SerialNumberRepository::mergeCloudInStock(QString shopId, QString productId) const
{
    try {
        const CloudQuery query = CloudQuery::collection(_serialsCollection(shopId))
                                     .where(u"productId", FilterOp::Equal, productId)
                                     .where(u"status", FilterOp::Equal, serialStatusName(SerialStatus::inStock));
        const QuerySnapshot snapshot = co_await withDeadline<QuerySnapshot>(clock(), kCloudReadLimit,
                                                                            database().get(query), u"serials in stock"_s);
        if (snapshot.docs().isEmpty())
            co_return;
        // Read after the answer arrived: a change queued while it was on its way counts.
        const QSet<QString> queued = delta_streams::queuedDocumentIds(localStorage(), kCollection);
        for (const DocumentSnapshot &doc : snapshot.docs()) {
            // A unit sold here can still be in stock in the cloud while its update is queued or
            // staged. Storing the cloud's copy over it would put the unit up for sale a second
            // time.
            if (queued.contains(doc.id()) || SagaScope::isStagedAnywhere(kBox, keyOf(shopId, doc.id())))
                continue;
            try {
                const SerialNumber serial = SerialNumber::fromFirestore(doc, clock());
                localStorage().saveSerialNumber(shopId, doc.id(), serial.toMap());
            } catch (const std::exception &e) {
                qCWarning(lcSerials) << "cloud serial" << doc.id() << "left out:" << e.what();
            }
        }
    } catch (const std::exception &e) {
        qCInfo(lcSerials) << "cloud serials of" << productId << "unavailable, answering locally:" << e.what();
    }
}

SerialStockIndex &SerialNumberRepository::stockIndex() const
{
    if (!m_index)
        m_index = std::make_unique<SerialStockIndex>(clock());
    try {
        // Done at each call rather than once, so units saved since the last call are seen. When
        // the box can't be opened, the index is returned as it last stood.
        m_index->follow(localStorage().box(kBox));
    } catch (const std::exception &e) {
        qCWarning(lcSerials) << "serial box unavailable:" << e.what();
    }
    return *m_index;
}

QCoro::Task<QList<SerialNumber>> SerialNumberRepository::getAvailableSerialNumbers(QString productId, QString shopId,
                                                                                   std::optional<QString> variantId) const
{
    // The merge has to finish before the index is consulted, or units just taken in on another
    // machine would be missing from this answer.
    if (co_await isOnlineQuick())
        co_await mergeCloudInStock(shopId, productId);
    const auto wanted = [&](const SerialNumber &s) {
        return s.productId == productId && s.status == SerialStatus::inStock && (!variantId || s.variantId == variantId);
    };
    SerialStockIndex &index = stockIndex();
    // The point-of-sale dialog opens on this: the product's units come from the index, not from
    // decoding every serial of the shop.
    QList<SerialNumber> source;
    // The shop's total decides, not the product's: a shop holding 50 units, none of them of this
    // product, gets an empty list without fetching its whole collection.
    if (index.size(shopId) > 0)
        source = index.ofProduct(shopId, productId);
    else
        source = co_await _fetchAndCacheAll(shopId);
    QList<SerialNumber> available;
    // The cloud fallback brings units of other products and sold ones too, so the filter is
    // applied whichever source was used.
    for (const SerialNumber &s : source) {
        if (wanted(s))
            available.append(s);
    }
    // The index keys units by their record ids, which are random: the cashier's list reads in the
    // units' own numbers instead, the same on every opening.
    std::sort(available.begin(), available.end(), [](const SerialNumber &a, const SerialNumber &b) {
        // The numbers are compared as text, so "10" comes before "9".
        return a.serialNumber < b.serialNumber;
    });
    co_return available;
}

QCoro::Task<QList<SerialNumber>> SerialNumberRepository::addSerialNumbersBatch(QList<SerialNumber> serials,
                                                                               QString shopId) const
{
    if (serials.isEmpty())
        co_return QList<SerialNumber>();

    // The numbers each product holds in stock, and those the batch itself repeats.
    QHash<QString, QSet<QString>> inStock;
    // Each distinct product is looked up once, since a lookup may wait on the cloud: ten units of
    // one product cost one read.
    for (const SerialNumber &s : std::as_const(serials)) {
        if (inStock.contains(s.productId))
            continue;
        QSet<QString> numbers;
        for (const SerialNumber &held : co_await getAvailableSerialNumbers(s.productId, shopId))
            numbers.insert(held.serialNumber);
        inStock.insert(s.productId, numbers);
    }
    QStringList duplicates;
    for (const SerialNumber &s : std::as_const(serials)) {
        // One set serves both checks. With A in stock and a batch of A, B, B, the first A is
        // already there, the first B is added, and the second B then finds it, so A and B are both
        // refused.
        QSet<QString> &numbers = inStock[s.productId];
        if (numbers.contains(s.serialNumber)) {
            // A number repeated three times in the batch is still named once in the message.
            if (!duplicates.contains(s.serialNumber))
                duplicates.append(s.serialNumber);
            continue;
        }
        numbers.insert(s.serialNumber);
    }
    if (!duplicates.isEmpty())
        throw AppError(kDuplicatesPrefix + duplicates.join(u"، "_s));

    QList<SerialNumber> saved;
    saved.reserve(serials.size());
    // Opened only after the batch has passed, so a refused one stages nothing.
    SagaScope saga = beginSaga(u"serials_"_s + newId());
    for (const SerialNumber &s : std::as_const(serials)) {
        SerialNumber copy = s;
        // An empty id is replaced like a missing one, because the id forms both the box key and
        // the cloud document's name.
        if (!copy.id || copy.id->isEmpty())
            copy.id = newId();
        const QString id = *copy.id;
        const QVariantMap stored = copy.toMap();
        // The save callback runs at commit, after this pass of the loop has ended, so it holds its
        // own copies of the id and map. The record passed beside it carries the same map under the
        // key that loadForChange asks for.
        saga.write(
            SyncOperation::add, shopId, kCollection, id, copy.toFirestore(),
            [this, shopId, id, stored] { localStorage().saveSerialNumber(shopId, id, stored); }, {},
            {{kBox, keyOf(shopId, id), stored}});
        saved.append(std::move(copy));
    }
    saga.commit();
    co_return saved;
}

QCoro::Task<SerialNumber> SerialNumberRepository::loadForChange(QString shopId, QString serialId,
                                                                const SagaScope *saga) const
{
    // The saga comes first because the box doesn't show its steps until the commit. If two lines
    // of a sale name the same unit, the second reads it here as sold and markAsSold refuses it.
    if (saga && saga->isStaged(kBox, keyOf(shopId, serialId))) {
        const QVariant staged = saga->read(kBox, keyOf(shopId, serialId));
        if (staged.isValid())
            co_return SerialNumber::fromMap(staged.toMap(), serialId, clock());
    }
    if (std::optional<SerialNumber> local = _loadLocalById(shopId, serialId))
        co_return *local;
    // Not caught here, so a timeout reaches the caller as its own error, while kNotFound is kept
    // for a document the cloud answers doesn't exist.
    const DocumentSnapshot doc = co_await withDeadline<DocumentSnapshot>(
        clock(), kCloudReadLimit, database().get(_serialsCollection(shopId).child(serialId)), u"serial"_s);
    if (!doc.exists())
        throw AppError(kNotFound);
    co_return SerialNumber::fromFirestore(doc, clock());
}

void SerialNumberRepository::saveChanged(const QString &shopId, const SerialNumber &serial, SagaScope *saga) const
{
    // The id must be set by now; both callers assign it from their argument before coming here.
    const QString id = *serial.id;
    const QVariantMap stored = serial.toMap();
    if (saga) {
        (void)localStorage().box(kBox);  // opened now: the commit writes inside a write group
        // The caller's saga may commit long after this method returns, so the callback copies what
        // it needs instead of referring to the locals.
        saga->write(SyncOperation::update, shopId, kCollection, id, serial.toFirestore(),
                    [this, shopId, id, stored] { localStorage().saveSerialNumber(shopId, id, stored); }, {},
                    {{kBox, keyOf(shopId, id), stored}});
        return;
    }
    localFirstUpdate(kCollection, serial.toFirestore(), id,
                     [this, &shopId, &id, &stored] { localStorage().saveSerialNumber(shopId, id, stored); }, shopId);
}

QCoro::Task<SerialNumber> SerialNumberRepository::markAsSold(std::optional<QString> clientId, QString saleId,
                                                             QString serialId, QString shopId,
                                                             std::optional<int> warrantyMonths, double salePrice,
                                                             SagaScope *saga) const
{
    SerialNumber serial = co_await loadForChange(shopId, serialId, saga);
    // Checked before anything is stored or staged, so a refusal leaves the unit as it was.
    if (serial.status != SerialStatus::inStock)
        throw AppError(kNotInStock);
    serial.id = serialId;
    const SerialNumber sold = serial.markAsSold(clientId, saleId, warrantyMonths, salePrice, clock());
    saveChanged(shopId, sold, saga);
    co_return sold;
}

QCoro::Task<SerialNumber> SerialNumberRepository::markAsReturned(QString serialId, QString returnId,
                                                                 std::optional<QString> reason, QString shopId,
                                                                 SagaScope *saga) const
{
    SerialNumber serial = co_await loadForChange(shopId, serialId, saga);
    serial.id = serialId;
    // This has to come before the sold check: after return R1 the unit is in stock, so R1 given
    // again would otherwise throw kNotSold. The first return's reason and date are kept.
    if (serial.status == SerialStatus::inStock && serial.returnId == returnId)
        co_return serial;
    if (serial.status != SerialStatus::sold)
        throw AppError(kNotSold);
    // Read once, so the return date and the update time are the same instant.
    const Timestamp now = clock().now();
    serial.status = SerialStatus::inStock;
    serial.returnId = returnId;
    serial.returnReason = reason;
    serial.returnDate = now;
    serial.updatedAt = now;
    saveChanged(shopId, serial, saga);
    co_return serial;
}

const Provider<SerialNumberRepository> serialNumberRepositoryProvider{
    "serialNumberRepositoryProvider", [](ProviderContainer &c) {
        // The sign-in service is handed over as a plain pointer, while the other three are
        // dereferenced and so must exist when the provider is first read.
        return std::make_shared<SerialNumberRepository>(*c.read(firestoreProvider), *c.read(localStorageServiceProvider),
                                                        *c.read(syncServiceProvider), c.read(firebaseAuthProvider).get());
    }};

} // namespace norvale
