/*
 * Keeps a shop's suppliers and what it owes them in the local box, and queues every change for the
 * cloud. A change is staged in a saga, the caller's or one opened here, and the commit writes the
 * box and the queue together; only an opener commits. Cloud copies come back through the delta
 * stream into storeCloudSuppliers, which holds back those of suppliers with unsent changes and
 * notes them in m_deferred. When a sync pass finishes, the noted suppliers that have nothing left
 * to send are read from the cloud again and take the same way in.
 */
#include "features/suppliers/data/supplier_repository.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/base/async.h"
#include "core/data/saga_scope.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_components.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/authentication/data/auth_repository.h"
#include "features/authentication/data/auth_repository_provider.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/phone_utils.h"
#include "shared/utils/white_space.h"

#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSuppliers, "norvale.suppliers.repository")

namespace norvale {

namespace {

// Belongs only in queued data. The copy saved in the box carries this device's clock instead, so
// the two maps of one write differ in their dates.
QVariantMap serverTimeMarker()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

// Queues a difference, not a total. If two tills add 500 and 200 to a debt of 1000, the cloud ends
// at 1700 in either order; queued totals of 1500 and 1200 would leave whichever came last.
QVariantMap incrementBy(double amount)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, amount}};
}

// Covers the vowel signs U+064B to U+065F, the superscript alef U+0670 and the Quranic signs
// U+06D6 to U+06ED. Without them a name gives the same key whether or not it was typed with its
// vowel signs.
bool isArabicMark(char16_t c)
{
    return (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06ED);
}

// Only the field is lower-cased here, so the query must come in lower case already. A missing
// field never matches.
bool containsFolded(const std::optional<QString> &field, const QString &query)
{
    return field && field->toLower().contains(query);
}

// Blank form input is kept as a missing value, not as an empty string: "   " gives nullopt.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = white_space::trim(text);
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

// A debt this close to 0 is settled: what sums of dinar increments leave behind.
constexpr double kSettled = 0.005;

QString dinars(double amount)
{
    return formatAmount(amount, u"IQD");
}

// The fields of an edit: everything but the id, the dates and the account's counters.
constexpr QStringView kEditedFields[] = {u"name",         u"contactPerson",   u"phoneNumber",         u"email",
                                         u"address",      u"notes",           u"supplierType",        u"primaryCurrency",
                                         u"totalPurchaseOrders", u"averagePaymentDays"};

} // namespace

// Leaves the drawer null, so recordPayment on such a repository ends in kNoSessionForPayment at
// the latest.
SupplierRepository::SupplierRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                                       UnifiedArabicIdGenerator &ids, RepositoryEnvironment environment)
    : SupplierRepository(database, localStorage, sync, ids, nullptr, environment)
{
}

SupplierRepository::SupplierRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                                       UnifiedArabicIdGenerator &ids, std::shared_ptr<CashDrawerRepository> cash,
                                       RepositoryEnvironment environment, CloudAuth *auth)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment), m_ids(ids), m_cash(std::move(cash))
{
    // The end of a pass is when queued writes may have left. m_context is the receiver, so
    // destroying the repository also cuts the connection and the captured `this` is not called
    // afterwards.
    QObject::connect(&sync, &SyncService::passFinished, m_context.get(), [this] { refreshDeferredSuppliers(); });
}

// Detached refreshes hold their own copy of this flag and test it after each wait before they
// touch the repository again.
SupplierRepository::~SupplierRepository()
{
    *m_alive = false;
}

CloudPath SupplierRepository::supplierPath(const QString &shopId, const QString &supplierId)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kCollection, supplierId});
}

// Works in two steps because removing from m_deferred while iterating over it would invalidate the
// iterator. Suppliers that still have unsent changes stay in the hash for the next pass.
void SupplierRepository::refreshDeferredSuppliers()
{
    QList<std::pair<QString, QString>> ready;
    for (auto it = m_deferred.cbegin(); it != m_deferred.cend(); ++it) {
        if (!hasUnsentChanges(it->first, it->second))
            ready.append(*it);
    }
    for (const auto &[shopId, supplierId] : std::as_const(ready)) {
        // Removed before the read starts: if the supplier has changed again by the time the answer
        // comes, storeCloudSuppliers puts the entry back, and a later removal would lose it.
        m_deferred.remove(boxKey(shopId, supplierId));
        startDetached(refreshSupplier(this, m_alive, shopId, supplierId), u"supplier refresh"_s);
    }
}

// Static, with every argument by value, because it runs detached and may outlive both its caller's
// variables and the repository. `self` may be used after a co_await only once `*alive` has been
// tested.
QCoro::Task<void> SupplierRepository::refreshSupplier(SupplierRepository *self, std::shared_ptr<bool> alive,
                                                      QString shopId, QString supplierId)
{
    try {
        if (!CloudPath::isValidSegment(shopId) || !CloudPath::isValidSegment(supplierId))
            co_return;
        if (!co_await self->isOnlineQuick() || !*alive)
            co_return;
        // Taken right before the cloud is asked, so the comparison after the answer covers exactly
        // the time spent waiting. A difference means the box is newer and the answer is dropped.
        const std::optional<QVariantMap> before = self->localStorage().getSupplier(shopId, supplierId);
        const CloudPath path = supplierPath(shopId, supplierId);
        const DocumentSnapshot doc = co_await self->database().get(path);
        if (!*alive || !doc.exists() || !doc.data())
            co_return;
        // Changed here while the cloud answered: the answer may predate the change.
        if (self->localStorage().getSupplier(shopId, supplierId) != before)
            co_return;
        // Even a single supplier goes through storeCloudSuppliers, so its check for unsent changes
        // applies here too.
        QList<Supplier> fresh;
        fresh.append(Supplier::fromFirestore(doc));
        self->storeCloudSuppliers(shopId, fresh);
    } catch (const std::exception &e) {
        // Nobody awaits a detached task, so a failure ends here in the log and the box keeps its
        // copy.
        qCInfo(lcSuppliers) << "refresh of supplier" << supplierId << "skipped:" << e.what();
    }
}

// Shop "s1" and supplier "p7" give "s1_p7". streamSuppliers takes the same prefix off again, so
// the two must change together.
QString SupplierRepository::boxKey(const QString &shopId, const QString &supplierId)
{
    return shopId + u'_' + supplierId;
}

bool SupplierRepository::hasUnsentChanges(const QString &shopId, const QString &supplierId) const
{
    // A change can wait in two places: staged in a saga that has not finished, or already in the
    // queue. The first is looked up by box key, the second by shop, collection and id.
    return SagaScope::isStagedAnywhere(kBox, boxKey(shopId, supplierId))
           || syncService().hasPendingWrites(shopId, kCollection, supplierId);
}

// ---- records ----

QCoro::Task<QString> SupplierRepository::addSupplier(QString shopId, Supplier supplier, SagaScope *saga) const
{
    const QString id = m_ids.generateId(DocumentType::supplier);
    const Timestamp now = clock().now();
    // The supplier is a copy of the argument with a fresh id and both dates from the clock; this
    // one object feeds both the queued map and the local map below.
    const Supplier stored = supplier.copyWith({.id = id, .createdAt = now, .updatedAt = now});
    QVariantMap data = stored.toMap();
    data.insert(u"createdAt"_s, serverTimeMarker());
    data.insert(u"updatedAt"_s, serverTimeMarker());
    const QVariantMap local = stored.toMap();
    // Captures by value, because a caller's saga may run this after the coroutine has returned and
    // its locals are gone.
    const auto write = [this, shopId, local] { localStorage().saveSupplier(shopId, local); };
    if (saga) {
        // The id is returned before the caller commits, so it must not be taken as proof that the
        // supplier is stored.
        saga->write(SyncOperation::add, shopId, kCollection, id, data, write, {}, {{kBox, boxKey(shopId, id), local}});
    } else {
        (void)localStorage().box(kBox);
        localFirstAdd(kCollection, data, id, write, shopId);
    }
    co_return id;
}

// Compares the given supplier with the stored one and sends only the differences. If only the
// phone number differs, the queue gets phoneNumber and updatedAt, and a name changed on another
// till stays as it is. An edit without differences still stages updatedAt alone.
QCoro::Task<void> SupplierRepository::updateSupplier(QString shopId, Supplier supplier, SagaScope *saga) const
{
    if (!supplier.id || supplier.id->isEmpty())
        throw AppError(kMissingIdForUpdate, AppError::Kind::General, u"invalid-argument"_s);
    const QString id = *supplier.id;
    // Holds a saga only when the caller gave none. The same pattern serves the debt and payment
    // methods: `scope` is whichever saga applies, and only `own` is committed here.
    std::optional<SagaScope> own;
    if (!saga)
        own.emplace(beginSaga(u"supplier_edit_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    SagaScope &scope = saga ? *saga : *own;
    // Read through the saga, so an edit staged earlier in it counts as the stored state and is not
    // taken for a difference.
    const QVariantMap stored = supplierForChange(shopId, id, &scope).toMap();
    const QVariantMap given = supplier.toMap();
    QVariantMap changed;
    // Only the listed fields are compared. A new editable field must be added to kEditedFields or
    // its edits are dropped; a counter must stay off the list, since it would be sent as a total
    // and overwrite increments from other tills.
    for (QStringView field : kEditedFields) {
        const QString key = field.toString();
        // A key missing from a map reads as an invalid QVariant, so a field present on one side
        // only also counts as changed.
        if (given.value(key) != stored.value(key))
            changed.insert(key, given.value(key));
    }
    const Timestamp now = clock().now();
    QVariantMap data = changed;
    data.insert(u"updatedAt"_s, serverTimeMarker());
    // Runs at the commit on the supplier as it is then, not on `stored`, so `changed` and `now`
    // are captured by value.
    stageChange(scope, shopId, id, data, [changed, now](Supplier &s) {
        QVariantMap m = s.toMap();
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            m.insert(it.key(), it.value());
        // fromMap takes the id as a separate argument, so it is carried over from the record being
        // replaced.
        const std::optional<QString> keep = s.id;
        s = Supplier::fromMap(m, keep);
        s.updatedAt = now;
    });
    if (own)
        own->commit();
    co_return;
}

// Goes through the orders stored on this device only and stops at the first open one; the cloud is
// not asked.
bool SupplierRepository::hasOpenOrder(const QString &shopId, const QString &supplierId) const
{
    // Read as the order's record reads its status: a missing or unknown one is pending.
    for (const QVariantMap &order : localStorage().getAllPurchaseOrders(shopId)) {
        if (order.value(u"supplierId"_s).toString() != supplierId)
            continue;
        const QString status = order.value(u"status"_s).toString();
        if (status != u"received"_s && status != u"cancelled"_s && status != u"completed"_s)
            return true;
    }
    return false;
}

QCoro::Task<void> SupplierRepository::deleteSupplier(QString shopId, QString supplierId) const
{
    // A supplier missing from the box has no debt to check, but its orders are still looked at
    // below.
    if (const std::optional<QVariantMap> stored = localStorage().getSupplier(shopId, supplierId)) {
        const Supplier supplier = Supplier::fromMap(*stored, supplierId);
        // The absolute value also refuses a negative balance: -250 is as unsettled as 250, while a
        // remainder of 0.004 passes.
        if (std::abs(supplier.debtInPrimaryCurrency) >= kSettled)
            throw SupplierRefusal(kDeleteWithDebtPrefix + dinars(supplier.debtInPrimaryCurrency));
    }
    if (hasOpenOrder(shopId, supplierId))
        throw SupplierRefusal(kDeleteWithOpenOrder);

    // The cloud is read before anything is staged: the saga never waits on the network.
    QStringList paymentIds;
    // Both lists are declared outside the try block: if the second read fails, the payment ids
    // already collected are still deleted. Offline, both stay empty and only the supplier's own
    // delete is queued.
    QStringList indexIds;
    try {
        // The connection is asked about last, so ids that cannot form a path cost no wait.
        if (CloudPath::isValidSegment(shopId) && CloudPath::isValidSegment(supplierId) && co_await isOnlineQuick()) {
            const QuerySnapshot payments = co_await database().get(paymentsQuery(shopId, supplierId));
            for (const DocumentSnapshot &doc : payments.docs())
                paymentIds.append(doc.id());
            const QuerySnapshot index = co_await database().get(keyIndexQuery(shopId, supplierId));
            for (const DocumentSnapshot &doc : index.docs())
                indexIds.append(doc.id());
        }
    } catch (const std::exception &e) {
        qCWarning(lcSuppliers) << "payments and key index of supplier" << supplierId << "not deleted:" << e.what();
    }
    commitDeletion(shopId, supplierId, paymentIds, indexIds);
}

// Deleting a Firestore document leaves its subcollections in place, so the payments must be listed
// and deleted one by one.
CloudQuery SupplierRepository::paymentsQuery(const QString &shopId, const QString &supplierId)
{
    const CloudPath suppliers = CloudPath::fromSegments({u"shops"_s, shopId, kCollection});
    return CloudQuery::collection(suppliers.child(supplierId).child(u"payments"_s)).limit(kPaymentDeletionLimit);
}

// Searched by field because the document's id comes from the key the supplier was created with,
// which no longer follows from its name or phone once either has been edited.
CloudQuery SupplierRepository::keyIndexQuery(const QString &shopId, const QString &supplierId)
{
    return CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, kKeyIndexCollection}))
        .where(u"supplierId", FilterOp::Equal, supplierId)
        .limit(kKeyIndexDeletionLimit);
}

void SupplierRepository::commitDeletion(const QString &shopId, const QString &supplierId, const QStringList &paymentIds,
                                        const QStringList &indexIds) const
{
    (void)localStorage().box(kBox);
    SagaScope saga = beginSaga(u"supplier_delete_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The queue takes the collection relative to the shop, for example "suppliers/p7/payments".
    const QString paymentsCollection = kCollection + u'/' + supplierId + u"/payments"_s;
    // Payments and key index documents have no copy in the box, hence the empty local step; only
    // the supplier's own delete below also removes a stored record.
    for (const QString &id : paymentIds)
        saga.write(SyncOperation::delete_, shopId, paymentsCollection, id, {{u"id"_s, id}}, {});
    for (const QString &id : indexIds)
        saga.write(SyncOperation::delete_, shopId, kKeyIndexCollection, id, {{u"id"_s, id}}, {});
    // The nullopt stands where addSupplier gives the record's map: after the commit this key holds
    // nothing.
    saga.write(SyncOperation::delete_, shopId, kCollection, supplierId, {{u"id"_s, supplierId}},
               [this, shopId, supplierId] { localStorage().deleteSupplier(shopId, supplierId); }, {},
               {{kBox, boxKey(shopId, supplierId), std::nullopt}});
    saga.commit();
}

QCoro::Task<QList<Supplier>> SupplierRepository::getAllSuppliers(QString shopId) const
{
    try {
        co_return storedSuppliers(shopId);
    } catch (const std::exception &e) {
        qCWarning(lcSuppliers) << "suppliers not read:" << e.what();
        co_return QList<Supplier>();
    }
}

QCoro::Task<QList<Supplier>> SupplierRepository::readAllSuppliers(QString shopId) const
{
    co_return storedSuppliers(shopId);
}

void SupplierRepository::storeCloudSuppliers(const QString &shopId, const QList<Supplier> &suppliers) const
{
    if (suppliers.isEmpty())
        return;
    (void)localStorage().box(kBox);
    // One commit for a page of the cloud. A supplier whose changes wait here keeps the device's
    // copy: it is the newer one until they have reached the cloud.
    WriteGroup group(*localStorage().store());
    // One supplier at a time is skipped, held back or stored, so a page with some held back still
    // updates the rest.
    for (const Supplier &supplier : suppliers) {
        if (!supplier.id || supplier.id->isEmpty())
            continue;
        if (hasUnsentChanges(shopId, *supplier.id)) {
            // Shop and supplier id are kept apart as the value because the key cannot be split
            // reliably: either id may itself contain "_".
            m_deferred.insert(boxKey(shopId, *supplier.id), {shopId, *supplier.id});
            continue;
        }
        // The cloud's copy is being stored now, so an earlier note to read it again has served its
        // purpose.
        m_deferred.remove(boxKey(shopId, *supplier.id));
        // Caught for each supplier, so one record that cannot be saved does not cost the others on
        // the page.
        try {
            localStorage().saveSupplier(shopId, supplier.toMap());
        } catch (const std::exception &e) {
            qCWarning(lcSuppliers) << "cloud supplier" << *supplier.id << "not stored:" << e.what();
        }
    }
    group.commit();
}

// Only wires the generic delta stream to the box and the cloud collection. The callbacks hold a
// plain `this`, so the repository must live as long as the stream may call them.
std::shared_ptr<SupplierRepository::SuppliersStream> SupplierRepository::streamSuppliers(const QString &shopId) const
{
    DeltaStreamArgs<Supplier> args;
    args.label = u"Suppliers_"_s + shopId;
    args.boxName = kBox;
    args.collectionName = kCollection;
    args.shopId = shopId;
    args.query = CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, kCollection}));
    args.bootstrapLimit = kBootstrapLimit;
    args.ghostFilter = true;
    args.mergeReadsLocal = false;
    args.timestampField = u"updatedAt"_s;
    args.fromDoc = [](const DocumentSnapshot &doc) { return Supplier::fromFirestore(doc); };
    args.loadLocal = [this, shopId] { return storedSuppliers(shopId); };
    // The second list is ignored: only what the cloud sent is written, through the same filter for
    // unsent changes as a refresh.
    args.saveLocal = [this, shopId](QList<Supplier> remote, QList<Supplier>) -> QCoro::Task<void> {
        storeCloudSuppliers(shopId, remote);
        co_return;
    };
    args.timestampOf = [](const Supplier &s) { return s.updatedAt; };
    args.idOf = [](const Supplier &s) { return s.id.value_or(QString()); };
    // The box holds every shop's suppliers, so keys of other shops answer nullopt. For shop "s1",
    // "s1_p7" gives "p7".
    args.idOfKey = [prefix = QString(shopId + u'_')](const QString &key) -> std::optional<QString> {
        if (!key.startsWith(prefix))
            return std::nullopt;
        return key.mid(prefix.size());
    };
    return deltaStream(std::move(args));
}

QList<Supplier> SupplierRepository::storedSuppliers(const QString &shopId) const
{
    QList<Supplier> suppliers;
    // Each record is parsed in its own try block, so a damaged one is logged and missing from the
    // list instead of failing the whole read.
    for (const QVariantMap &stored : localStorage().getAllSuppliers(shopId)) {
        try {
            suppliers.append(Supplier::fromMap(stored, stored.value(u"id"_s).toString()));
        } catch (const std::exception &e) {
            qCWarning(lcSuppliers) << "unreadable supplier left out:" << e.what();
        }
    }
    return suppliers;
}

QCoro::Task<QList<Supplier>> SupplierRepository::searchSuppliers(QString query, QString shopId) const
{
    try {
        const QList<Supplier> all = storedSuppliers(shopId);
        // Trimmed and lower-cased once, as containsFolded expects: " NOOR " becomes "noor" and
        // finds "Al Noor Trading".
        const QString wanted = white_space::trim(query).toLower();
        if (wanted.isEmpty())
            co_return all;
        QList<Supplier> found;
        for (const Supplier &s : all) {
            if (s.name.toLower().contains(wanted) || containsFolded(s.phoneNumber, wanted)
                || containsFolded(s.email, wanted))
                found.append(s);
        }
        co_return found;
    } catch (const std::exception &e) {
        qCWarning(lcSuppliers) << "supplier search failed:" << e.what();
        co_return QList<Supplier>();
    }
}

QCoro::Task<std::optional<Supplier>> SupplierRepository::getSupplierById(QString shopId, QString supplierId) const
{
    const std::optional<QVariantMap> stored = localStorage().getSupplier(shopId, supplierId);
    if (!stored)
        co_return std::nullopt;
    // A stored record that cannot be parsed throws to the caller here, whereas the lists leave it
    // out.
    co_return Supplier::fromMap(*stored, supplierId);
}

QCoro::Task<std::optional<Supplier>> SupplierRepository::getSupplier(QString shopId, QString supplierId) const
{
    co_return co_await getSupplierById(shopId, supplierId);
}

// Tries code, phone and name in that order and falls through when one is blank or has no digits.
// ensureSupplierByKey compares the result literally and stores it in the key index, so changing
// the format would part new keys from those already stored.
QString SupplierRepository::toCanonicalKey(const std::optional<QString> &code, const QString &name,
                                           const std::optional<QString> &phone)
{
    if (code) {
        const QString c = white_space::trim(*code).toLower();
        if (!c.isEmpty())
            return u"code:"_s + c;
    }
    if (phone) {
        // When PhoneUtils finds no canonical form, the ASCII digits alone are used: "12-34" then
        // gives "phone:1234". A text without such digits falls through to the name.
        QString digits = PhoneUtils::canonical(phone).value_or(QString());
        if (digits.isEmpty()) {
            for (QChar ch : *phone)
                if (ch >= u'0' && ch <= u'9')
                    digits.append(ch);
        }
        if (!digits.isEmpty())
            return u"phone:"_s + digits;
    }
    QString folded = name.toLower();
    // Marks go before the white space is folded, so "  Al  Noor " ends as "name:al noor" and
    // spelling variants in marks, case or blanks agree.
    folded.removeIf([](QChar c) { return isArabicMark(c.unicode()); });
    return u"name:"_s + white_space::fold(folded);
}

QString SupplierRepository::keyDocumentId(const QString &key)
{
    QString id = key;
    for (QChar &c : id) {
        // Among the characters replaced are the ":" after the prefix and "/", which would split a
        // cloud path. "name:al noor" becomes "name_al_noor".
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-'))
            c = u'_';
    }
    return id;
}

// Looks for a match first and creates a supplier only when there is none. With no co_await in
// between, the search and the commit run without suspending this coroutine.
QCoro::Task<QString> SupplierRepository::ensureSupplierByKey(QString key, SupplierInput input) const
{
    // Stored suppliers are keyed by phone when they have a usable one, by name otherwise. So
    // "name:al noor" does not match a stored Al Noor with a phone number; the caller must build
    // the key from the same details.
    for (const Supplier &stored : storedSuppliers(input.shopId)) {
        if (stored.id && toCanonicalKey(std::nullopt, stored.name, stored.phoneNumber) == key)
            co_return *stored.id;
    }

    const Timestamp now = clock().now();
    Supplier supplier;
    supplier.id = m_ids.generateId(DocumentType::supplier);
    supplier.name = white_space::trim(input.name);
    supplier.phoneNumber = trimmedOrNone(input.phone);
    supplier.email = trimmedOrNone(input.email);
    supplier.address = trimmedOrNone(input.address);
    supplier.notes = trimmedOrNone(input.notes);
    supplier.createdAt = now;
    supplier.updatedAt = now;

    QVariantMap queued = supplier.toFirestore();
    queued.insert(u"createdAt"_s, serverTimeMarker());
    queued.insert(u"updatedAt"_s, serverTimeMarker());
    // The id follows from the key alone, so two tills adding the same key address the same index
    // document.
    const QString indexId = keyDocumentId(key);
    const QVariantMap index{{u"supplierId"_s, *supplier.id}, {u"canonicalKey"_s, key}, {u"createdAt"_s, serverTimeMarker()}};

    // The supplier and its key index reach the box, the queue and the cloud together: a supplier
    // is never found by its key on one machine and missing from the index on the others.
    SagaScope saga = beginSaga(u"supplier_"_s + *supplier.id);
    // Capturing by reference holds only because the saga is committed before this function
    // returns; a saga handed out to a caller would need copies, as in addSupplier.
    saga.write(SyncOperation::add, input.shopId, kCollection, *supplier.id, queued,
               [&] { localStorage().saveSupplier(input.shopId, supplier.toMap()); });
    saga.write(SyncOperation::add, input.shopId, kKeyIndexCollection, indexId, index, {});
    saga.commit();
    co_return *supplier.id;
}

// ---- debt and payments ----

Supplier SupplierRepository::supplierForChange(const QString &shopId, const QString &supplierId,
                                               const SagaScope *saga) const
{
    // With a saga, its view decides and the box is not consulted separately, so a supplier added
    // or changed earlier in that saga is seen as such. No record means a throw, which stops the
    // callers before they stage anything.
    std::optional<QVariantMap> stored;
    if (saga) {
        const QVariant entry = saga->read(kBox, boxKey(shopId, supplierId));
        if (entry.isValid())
            stored = entry.toMap();
    } else {
        stored = localStorage().getSupplier(shopId, supplierId);
    }
    if (!stored)
        throw AppError(kNotFoundPrefix + supplierId);
    return Supplier::fromMap(*stored, supplierId);
}

void SupplierRepository::stageChange(SagaScope &saga, const QString &shopId, const QString &supplierId,
                                     const QVariantMap &data, std::function<void(Supplier &)> change) const
{
    (void)localStorage().box(kBox);  // opened now: the commit writes inside a write group
    // Splits the local side in two: `apply` computes the new record from the stored one, `save`
    // writes it. The queued `data` is independent of both, so a caller must make `data` and
    // `change` describe the same edit.
    SagaScope::RecordChange record;
    record.box = kBox;
    record.key = boxKey(shopId, supplierId);
    // The change lands on the supplier as stored at the commit: an edit or a payment made by
    // another writer meanwhile stays.
    record.apply = [supplierId, change](const QVariant &stored) -> QVariant {
        // The supplier may have gone between staging and commit; an invalid value is returned
        // rather than a record made up from the change alone.
        if (!stored.isValid())
            return {};
        Supplier s = Supplier::fromMap(stored.toMap(), supplierId);
        change(s);
        return s.toMap();
    };
    record.save = [this, shopId](const QVariant &changed) { localStorage().saveSupplier(shopId, changed.toMap()); };
    saga.writeChange(SyncOperation::update, shopId, kCollection, supplierId, data, std::move(record));
}

QCoro::Task<void> SupplierRepository::adjustSupplierDebt(QString shopId, QString supplierId, double amount,
                                                         SagaScope *saga) const
{
    std::optional<SagaScope> own;
    if (!saga)
        own.emplace(beginSaga(u"supplier_debt_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    SagaScope &scope = saga ? *saga : *own;
    (void)supplierForChange(shopId, supplierId, &scope);
    const Timestamp now = clock().now();
    // Moves both counters by the same amount: debt 1000 and total debt 4000 with 250 become 1250
    // and 4250. The sign is not checked, so a negative amount lowers both.
    stageChange(scope, shopId, supplierId,
                {{u"debtInPrimaryCurrency"_s, incrementBy(amount)},
                 {u"totalDebtInPrimaryCurrency"_s, incrementBy(amount)},
                 {u"updatedAt"_s, serverTimeMarker()}},
                [amount, now](Supplier &s) {
                    s.debtInPrimaryCurrency += amount;
                    s.totalDebtInPrimaryCurrency += amount;
                    s.updatedAt = now;
                });
    if (own)
        own->commit();
    co_return;
}

QCoro::Task<void> SupplierRepository::recordPayment(QString notes, QString shopId, QString supplierId, double amount,
                                                    SagaScope *saga) const
{
    // Refused before anything is read or written: a negative payment would raise the debt and a
    // NaN would spoil every sum it joins.
    if (!std::isfinite(amount) || amount <= 0)
        throw SupplierRefusal(kPaymentNotPositive);
    std::optional<SagaScope> own;
    if (!saga)
        own.emplace(beginSaga(u"supplier_payment_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    SagaScope &scope = saga ? *saga : *own;
    // Read through the saga, so payments staged in it count: with a debt of 1000 and 700 already
    // staged, 300 remains and a further 400 is refused.
    const Supplier supplier = supplierForChange(shopId, supplierId, &scope);
    // Cash above the debt would leave the drawer with no account showing where it went.
    if (amount > supplier.debtInPrimaryCurrency + kSettled)
        throw SupplierRefusal(kPaymentAboveDebtPrefix + dinars(supplier.debtInPrimaryCurrency));
    const std::optional<QString> employee = currentUserId();
    if (!employee || employee->isEmpty())
        throw AppError(kNobodySignedIn);
    if (!m_cash)
        throw AppError(kNoSessionForPayment);
    // The last check before anything is staged. Every refusal must stay above recordCashMovement,
    // or a caller's saga could be left with a cash movement and no matching change of the debt.
    const std::optional<CashDrawerSession> session = co_await m_cash->getCurrentOpenSession(shopId);
    if (!session || !session->id)
        throw AppError(kNoSessionForPayment);

    CashMovement::Args args;
    args.shopId = shopId;
    args.sessionId = *session->id;
    args.employeeId = *employee;
    args.type = CashMovementType::purchasePayment;
    // The payment is in dinars only, so the same figure serves as the IQD amount and as the amount
    // in the primary currency.
    args.amountIqd = amount;
    args.amountUsd = 0;
    args.amountInPrimaryCurrency = amount;
    args.reason = u"دفعة للمورد: "_s + supplier.name + u" - "_s + notes;
    args.relatedDocumentId = supplierId;
    // Given the same saga as the debt change below, so the cash movement and the supplier's
    // account are committed together or not at all.
    m_cash->recordCashMovement(CashMovement::create(args, clock()), *session->id, shopId, &scope);

    const Timestamp now = clock().now();
    stageChange(scope, shopId, supplierId,
                {{u"debtInPrimaryCurrency"_s, incrementBy(-amount)},
                 {u"totalPaidInPrimaryCurrency"_s, incrementBy(amount)},
                 {u"lastPaymentDate"_s, QVariant::fromValue(now)},
                 {u"updatedAt"_s, serverTimeMarker()}},
                [amount, now](Supplier &s) {
                    // The check above lets a payment exceed the debt by up to kSettled: 1000.004
                    // against 1000 is stored as 0, not -0.004. The queued increment still carries
                    // the full amount.
                    s.debtInPrimaryCurrency = std::max(0.0, s.debtInPrimaryCurrency - amount);
                    s.totalPaidInPrimaryCurrency += amount;
                    s.lastPaymentDate = now;
                    s.updatedAt = now;
                });
    if (own)
        own->commit();
}

const Provider<SupplierRepository> supplierRepositoryProvider{
    "supplierRepositoryProvider", [](ProviderContainer &c) {
        // The sign-in the authentication repository reads its signed-in user from.
        std::shared_ptr<AuthRepository> auth = c.read(authRepositoryProvider);
        // The repository receives the database, storage, sync and id services by reference and
        // shares ownership only of the drawer, so the container's instances must outlive it.
        return std::make_shared<SupplierRepository>(*c.read(firestoreProvider), *c.read(localStorageServiceProvider),
                                                    *c.read(syncServiceProvider), *c.read(unifiedArabicIdGeneratorProvider),
                                                    c.read(cashDrawerRepositoryProvider),
                                                    RepositoryEnvironment{c.read(clockProvider).get(),
                                                                          c.read(connectivityMonitorProvider).get()},
                                                    &auth->auth());
    }};

} // namespace norvale
