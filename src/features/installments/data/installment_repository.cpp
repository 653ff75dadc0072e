/*
 * Stores installment plans and their payments on the device and queues the matching cloud writes.
 * Plan reads try the device first and turn to the cloud when it has nothing for the client or id;
 * cloud answers are then stored, except over a copy whose own changes still wait. Writes are
 * staged in a saga, so the local record and the queued operation land at the same commit. A new
 * plan goes out as a whole document, while a later change sends only the fields it touches and is
 * applied locally to the stored record instead of an earlier copy.
 */
#include "features/installments/data/installment_repository.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/data/saga_scope.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_components.h"
#include "features/authentication/data/auth_repository.h"
#include "features/authentication/data/auth_repository_provider.h"

#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInstallments, "norvale.installments.repository")

namespace norvale {

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Cuts a time to whole microseconds, the precision Firestore keeps, so the device's copy and the
// one that comes back from the cloud compare equal.
Timestamp micros(const Timestamp &t)
{
    return Timestamp::fromMicros(t.toMicros());
}

// The sort is stable: plans created at the same moment keep the order they came in.
void newestCreatedFirst(QList<InstallmentPlan> &plans)
{
    std::stable_sort(plans.begin(), plans.end(),
                     [](const InstallmentPlan &a, const InstallmentPlan &b) { return a.createdAt > b.createdAt; });
}

// A payment document of a plan: shops/{shopId}/installment_plans/{planId}/payments/{id}. The
// clients' payments live in sub-collections of the same name with the same keys.
bool isPlanPayment(const CloudPath &path)
{
    // The size is tested first, which makes the fixed indexes valid. The third segment is what
    // tells a plan's payment from a client's.
    const QStringList &s = path.segments();
    return s.size() == 6 && s[0] == u"shops" && s[2] == InstallmentRepository::kPlansCollection
           && s[4] == InstallmentRepository::kPaymentsCollection;
}

} // namespace

CloudPath InstallmentRepository::planPath(const QString &shopId, const QString &planId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kPlansCollection, planId});
}

InstallmentRepository::InstallmentRepository(CloudDatabase &database, LocalStorageService &localStorage,
                                             SyncService &sync, CloudAuth *auth, RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment)
{
}

// Shop "s1" and plan "p9" give "s1_p9". Saga reads, the staged check and the stream's key parsing
// rely on this form, so it can't change in one place alone, and records already stored carry it.
QString InstallmentRepository::boxKey(const QString &shopId, const QString &id)
{
    return shopId + u'_' + id;
}

CloudPath InstallmentRepository::_plansCollection(const QString &shopId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kPlansCollection});
}

QList<InstallmentPlan> InstallmentRepository::_loadLocalPlans(const QString &shopId) const
{
    return localPlansOf(shopId, nullptr);
}

// A null set means all plans of the shop; an empty set matches none. Staged changes are not seen
// here, only what is stored.
QList<InstallmentPlan> InstallmentRepository::localPlansOf(const QString &shopId, const QSet<QString> *clientIds) const
{
    QList<InstallmentPlan> plans;
    for (const QVariantMap &map : localStorage().getAllInstallmentPlans(shopId)) {
        // Read only the plans asked for: reading a plan costs far more than looking at its client.
        if (clientIds && !clientIds->contains(map.value(u"clientId"_s).toString()))
            continue;
        // One record that can't be read costs only itself, not the whole list.
        try {
            plans.append(InstallmentPlan::fromMap(map, std::nullopt, clock()));
        } catch (const std::exception &e) {
            qCWarning(lcInstallments) << "stored plan" << map.value(u"id"_s).toString() << "left out:" << e.what();
        }
    }
    return plans;
}

std::optional<InstallmentPlan> InstallmentRepository::localPlan(const QString &shopId, const QString &planId,
                                                                const SagaScope *saga) const
{
    std::optional<QVariantMap> stored;
    if (saga) {
        // With a saga, the answer comes from the saga's read alone; an invalid value means there
        // is no plan under the key.
        const QVariant staged = saga->read(kPlansBox, boxKey(shopId, planId));
        if (staged.isValid())
            stored = staged.toMap();
    } else {
        stored = localStorage().getInstallmentPlan(shopId, planId);
    }
    if (!stored)
        return std::nullopt;
    try {
        return InstallmentPlan::fromMap(*stored, planId, clock());
    } catch (const std::exception &e) {
        qCWarning(lcInstallments) << "stored plan" << planId << "unreadable:" << e.what();
        // Unreadable is answered like missing, which lets getPlan fetch a good copy from the
        // cloud.
        return std::nullopt;
    }
}

// Every cloud plan this class stores passes through here, from single reads, client queries and
// the live stream, so the rule about waiting changes is kept in one place.
void InstallmentRepository::storeCloudPlans(const QString &shopId, const QList<InstallmentPlan> &plans) const
{
    QMap<QString, QVariant> entries;
    for (const InstallmentPlan &plan : plans) {
        // Without an id there is no key to store under; the live stream produces such plans for
        // documents it couldn't read.
        if (!plan.id || plan.id->isEmpty())
            continue;
        const QString key = boxKey(shopId, *plan.id);
        // The device's copy is the newer while its changes wait in the queue or in a saga.
        if (SagaScope::isStagedAnywhere(kPlansBox, key)
            || syncService().hasPendingWrites(shopId, kPlansCollection, *plan.id))
            continue;
        entries.insert(key, plan.toMap());
    }
    // One putAll for the whole batch instead of a write per plan, and none when every plan was
    // skipped.
    if (!entries.isEmpty())
        localStorage().box(kPlansBox)->putAll(entries);
}

QCoro::Task<QList<InstallmentPlan>> InstallmentRepository::fetchClientPlans(QString clientId, QString shopId)
{
    // Every status of the client: the device then holds the client's whole set, and a later
    // question about another status finds it.
    const CloudQuery query = CloudQuery::collection(_plansCollection(shopId))
                                 .where(u"clientId", FilterOp::Equal, clientId)
                                 .orderBy(u"createdAt", Direction::Descending);
    // A failed read is not caught here: it reaches the caller of getPlans or activePlansByClient,
    // and nothing has been stored by then.
    const QuerySnapshot snapshot = co_await withDeadline<QuerySnapshot>(clock(), kDefaultRetryTimeout,
                                                                        database().get(query), u"client plans"_s);
    QList<InstallmentPlan> plans;
    for (const DocumentSnapshot &doc : snapshot.docs()) {
        try {
            plans.append(InstallmentPlan::fromFirestore(doc, clock()));
        } catch (const std::exception &e) {
            qCWarning(lcInstallments) << "cloud plan" << doc.id() << "left out:" << e.what();
        }
    }
    storeCloudPlans(shopId, plans);
    co_return plans;
}

QCoro::Task<QList<InstallmentPlan>> InstallmentRepository::getPlans(QString clientId, QString shopId,
                                                                    std::optional<InstallmentStatus> status)
{
    const QSet<QString> client{clientId};
    QList<InstallmentPlan> plans = localPlansOf(shopId, &client);
    // Tested before the status filter: a client whose only stored plan is cancelled counts as
    // held, so asking for active plans answers an empty list without a cloud query. Connectivity
    // is looked at only when the device has nothing. Offline, the answer is then empty, not an
    // error.
    if (plans.isEmpty() && co_await isOnlineQuick())
        plans = co_await fetchClientPlans(clientId, shopId);
    if (status)
        plans.removeIf([&](const InstallmentPlan &p) { return p.status != *status; });
    newestCreatedFirst(plans);
    co_return plans;
}

QCoro::Task<QHash<QString, QList<InstallmentPlan>>> InstallmentRepository::activePlansByClient(QString shopId,
                                                                                              QSet<QString> clientIds)
{
    QHash<QString, QList<InstallmentPlan>> byClient;
    // Clients with any readable plan on the device, whatever its status. Looking at byClient
    // instead would send a query for each client whose plans are all finished.
    QSet<QString> held;
    for (const InstallmentPlan &plan : localPlansOf(shopId, &clientIds)) {
        held.insert(plan.clientId);
        if (plan.status == InstallmentStatus::active)
            byClient[plan.clientId].append(plan);
    }
    // Connectivity is checked at most once for the whole set, and not at all when the device holds
    // every client. With three clients asked for and two held, there is one check and one cloud
    // query.
    const bool online = held.size() < clientIds.size() && co_await isOnlineQuick();
    for (const QString &clientId : clientIds) {
        // The missing clients are fetched one after another, so the time grows with their number.
        if (!held.contains(clientId) && online) {
            QList<InstallmentPlan> fetched = co_await fetchClientPlans(clientId, shopId);
            fetched.removeIf([](const InstallmentPlan &p) { return p.status != InstallmentStatus::active; });
            byClient.insert(clientId, fetched);
        }
        // The index operator creates a missing entry, so each client asked for has a list in the
        // result, if only an empty one.
        QList<InstallmentPlan> &plans = byClient[clientId];
        newestCreatedFirst(plans);
    }
    co_return byClient;
}

// An empty answer means the cloud was reached and has no such document; being unable to ask is an
// exception. Callers can rely on that difference, as the service does when it voids a sale.
QCoro::Task<std::optional<InstallmentPlan>> InstallmentRepository::getPlan(QString planId, QString shopId)
{
    if (std::optional<InstallmentPlan> local = localPlan(shopId, planId))
        co_return local;
    // Connectivity isn't checked beforehand; the deadline is what bounds the wait when the cloud
    // doesn't answer.
    const DocumentSnapshot doc = co_await withDeadline<DocumentSnapshot>(clock(), kDefaultRetryTimeout,
                                                                         database().get(planPath(shopId, planId)),
                                                                         u"installment plan"_s);
    if (!doc.exists())
        co_return std::nullopt;
    // Not caught, unlike in the list reads: with a single plan asked for, there is nothing else to
    // answer with.
    InstallmentPlan plan = InstallmentPlan::fromFirestore(doc, clock());
    storeCloudPlans(shopId, {plan});
    co_return plan;
}

// The lookup behind each change of a plan. Staged state comes first, so a second change in the
// same saga sees the first one's result, and a plan created in the saga can be changed before it
// is committed.
QCoro::Task<std::optional<InstallmentPlan>> InstallmentRepository::planForWrite(QString planId, QString shopId,
                                                                               const SagaScope *saga)
{
    if (saga) {
        if (std::optional<InstallmentPlan> staged = localPlan(shopId, planId, saga))
            co_return staged;
    }
    co_return co_await getPlan(planId, shopId);
}

void InstallmentRepository::stagePlan(SagaScope &saga, SyncOperation operation, const QString &shopId,
                                      const InstallmentPlan &plan, const QueueOptions &options) const
{
    // The plan must have an id by now; createPlan gives it one before calling.
    const QString planId = *plan.id;
    const QVariantMap local = plan.toMap();
    (void)localStorage().box(kPlansBox);  // opened now: the commit writes inside a write group
    // The save function runs at the commit and works on its own copies of the ids and the map, but
    // it uses this repository, which therefore has to outlive the saga. The box, key and map at
    // the end describe that same record under the key localPlan reads through a saga.
    saga.write(operation, shopId, kPlansCollection, planId, plan.toFirestore(),
               [this, shopId, planId, local] { localStorage().saveInstallmentPlan(shopId, planId, local); }, options,
               {{kPlansBox, boxKey(shopId, planId), local}});
}

// The cloud half of a payment, in terms the server works out. From 100 remaining, payments of 30
// and 20 from two tills leave 50 in either order; sending finished amounts would let the later one
// erase the earlier.
QVariantMap InstallmentRepository::paymentChange(double amount, const std::optional<Timestamp> &completedAt)
{
    const auto increment = [](double value) {
        // Plain data standing for a server-side operation, so that it can wait in the queue like
        // any other field.
        return QVariantMap{{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, value}};
    };
    QVariantMap change{{u"paidAmount"_s, increment(amount)},
                       {u"remainingAmount"_s, increment(-amount)},
                       {u"updatedAt"_s, QVariantMap{{u"@type"_s, u"FieldValue.serverTimestamp"_s}}}};
    // Sent only by the payment that completes the plan, so later changes leave the date as it is.
    if (completedAt)
        change.insert(u"endDate"_s, QVariant::fromValue(*completedAt));
    return change;
}

// The caller describes one change twice: data is what the cloud's document receives, edit is what
// happens to the device's record. The two must stay in agreement, or the device and the cloud
// drift apart until the next download.
void InstallmentRepository::stagePlanChange(SagaScope &saga, const QString &shopId, const QString &planId,
                                            const QVariantMap &data,
                                            std::function<InstallmentPlan(const InstallmentPlan &)> edit,
                                            const QueueOptions &options) const
{
    (void)localStorage().box(kPlansBox);  // opened now: the commit writes inside a write group
    SagaScope::RecordChange change;
    change.box = kPlansBox;
    change.key = boxKey(shopId, planId);
    // Starts from the record it is handed, not from the plan the caller read earlier. A payment
    // stored between that read and the commit thus stays in the amounts.
    change.apply = [this, planId, edit = std::move(edit)](const QVariant &record) -> QVariant {
        // Without a record there is nothing to edit; an invalid value is answered instead of a
        // plan made up from defaults.
        if (!record.isValid())
            return {};
        return edit(InstallmentPlan::fromMap(record.toMap(), planId, clock())).toMap();
    };
    change.save = [this, shopId, planId](const QVariant &changed) {
        localStorage().saveInstallmentPlan(shopId, planId, changed.toMap());
    };
    saga.writeChange(SyncOperation::update, shopId, kPlansCollection, planId, data, std::move(change), options);
}

InstallmentPlan InstallmentRepository::createPlan(const InstallmentPlan &plan, const QString &shopId, SagaScope *saga)
{
    // A copy, because the id may have to be filled in. The caller gets this copy back and learns
    // the id from it.
    InstallmentPlan stored = plan;
    if (!stored.id || stored.id->isEmpty())
        stored.id = newUuid();
    std::optional<SagaScope> own;
    if (!saga)
        saga = &own.emplace(beginSaga(u"installment_plan_"_s + *stored.id));
    QueueOptions options;
    // The add is queued under the plan's own id. For a plan made from a sale that id is derived,
    // so the queue entry has the same id at each attempt too.
    options.queueIdOverride = *stored.id;
    stagePlan(*saga, SyncOperation::add, shopId, stored, options);
    if (own)
        own->commit();
    return stored;
}

QCoro::Task<void> InstallmentRepository::updatePlanStatus(QString planId, QString shopId, InstallmentStatus status,
                                                          SagaScope *saga)
{
    // Looked up before a saga is opened: a missing plan fails with nothing staged.
    const std::optional<InstallmentPlan> plan = co_await planForWrite(planId, shopId, saga);
    if (!plan)
        throw AppError(kPlanNotFound);
    // Taken once, so the cloud's field and the device's record carry the same time.
    const Timestamp now = micros(clock().now());
    const InstallmentPlan changed = plan->copyWith({.status = status, .updatedAt = now});
    std::optional<SagaScope> own;
    if (!saga)
        saga = &own.emplace(beginSaga(u"installment_status_"_s + newUuid()));
    // The status alone: the amounts this copy holds may be older than another till's payments.
    stagePlanChange(*saga, shopId, planId,
                    QVariantMap{{u"status"_s, installmentStatusName(status)},
                                {u"updatedAt"_s, QVariant::fromValue(changed.updatedAt)}},
                    [status, now](const InstallmentPlan &stored) {
                        return stored.copyWith({.status = status, .updatedAt = now});
                    });
    if (own)
        own->commit();
}

QCoro::Task<InstallmentPayment> InstallmentRepository::recordPayment(QString planId, QString shopId, double amount,
                                                                     SagaScope *saga)
{
    // May suspend for a cloud read, so everything that depends on the time or on the saga comes
    // after it.
    const std::optional<InstallmentPlan> plan = co_await planForWrite(planId, shopId, saga);
    if (!plan)
        throw AppError(kPlanNotFound);
    const Timestamp now = micros(clock().now());
    InstallmentPayment payment;
    payment.id = newUuid();
    payment.planId = planId;
    // The date-range query runs over payments of all plans and shops and narrows them by this
    // field; a payment without it would not be found there.
    payment.shopId = shopId;
    payment.amount = amount;
    payment.paymentDate = now;
    payment.paymentMethod = InstallmentPayment::kCash;
    payment.notes = kPaymentNotes;
    payment.createdAt = now;
    // Worked out only to learn whether this payment completes the plan and with what end date. Its
    // amounts are not written anywhere, since the copy behind them may be out of date.
    const InstallmentPlan paid = plan->recordPayment(amount, clock());

    std::optional<SagaScope> own;
    if (!saga)
        saga = &own.emplace(beginSaga(u"installment_payment_"_s + *payment.id));
    const QString paymentId = *payment.id;
    const QVariantMap local = payment.toMap();
    QueueOptions options;
    // The payment's own id names its queue entry, which leaves the plan's change below in need of
    // a different one.
    options.queueIdOverride = paymentId;
    (void)localStorage().box(kPaymentsBox);
    // The collection is given relative to the shop and includes the plan, which yields the
    // six-segment path isPlanPayment looks for.
    saga->write(SyncOperation::add, shopId, kPlansCollection + u'/' + planId + u'/' + kPaymentsCollection, paymentId,
                payment.toFirestore(),
                [this, shopId, paymentId, local] { localStorage().saveInstallmentPayment(shopId, paymentId, local); },
                options, {{kPaymentsBox, boxKey(shopId, paymentId), local}});
    // The cloud's plan moves by this payment's increments under a queue id of its own, so every
    // till's payments count there once; its status is never written from this copy. The device's
    // plan takes the payment as it is stored when the saga commits.
    QueueOptions planOptions;
    planOptions.queueIdOverride = paymentId + u"_plan_pay"_s;
    // Names the document to change, because the queue id above is made from the payment and isn't
    // the plan's id.
    planOptions.firestoreDocumentId = planId;
    // True only on the step into completed. A further payment on a completed plan sends no end
    // date and so keeps the first one.
    const bool completes = paid.status == InstallmentStatus::completed && plan->status != InstallmentStatus::completed;
    // The cloud gets increments and the device repeats the same payment on its stored plan, so
    // both move by the same amount from whatever they hold.
    stagePlanChange(
        *saga, shopId, planId, paymentChange(amount, completes ? paid.endDate : std::nullopt),
        [this, amount](const InstallmentPlan &stored) { return stored.recordPayment(amount, clock()); }, planOptions);
    // The payment record and the plan's change are committed together; a failure before this line
    // commits neither.
    if (own)
        own->commit();
    co_return payment;
}

// Live plans of a shop, fed by the device's records and the cloud's changes. The functions handed
// over here use this repository, so it has to outlive the stream.
std::shared_ptr<InstallmentRepository::PlansStream> InstallmentRepository::watchPlansStream(const QString &shopId) const
{
    DeltaStreamArgs<InstallmentPlan> args;
    args.label = u"InstallmentPlans_"_s + shopId;
    args.boxName = kPlansBox;
    args.shopId = shopId;
    // The most recently updated plans come first, so the limit cuts off those that have been
    // unchanged the longest.
    args.query = CloudQuery::collection(_plansCollection(shopId))
                     .orderBy(u"updatedAt", Direction::Descending)
                     .limit(kLiveLimit);
    args.bootstrapLimit = kBootstrapLimit;
    args.fillWholeQuery = false;
    args.mergeReadsLocal = false;
    args.ghostFilter = false;  // plan ids are UUIDs
    args.timestampField = u"updatedAt"_s;
    args.idOf = [](const InstallmentPlan &p) { return p.id.value_or(QString()); };
    // The reverse of boxKey: for shop "s1" the key "s1_p9" gives "p9", and a key of another shop
    // gives nothing. The box is shared by all shops, so the prefix is the only thing that
    // separates them.
    args.idOfKey = [prefix = QString(shopId + u'_')](const QString &key) -> std::optional<QString> {
        if (!key.startsWith(prefix))
            return std::nullopt;
        return key.mid(prefix.size());
    };
    args.timestampOf = [](const InstallmentPlan &p) { return std::optional<Timestamp>(p.updatedAt); };
    // A document that can't be read becomes a plan without id: never stored, never shown (the
    // mapping below drops it), and the rest of its snapshot still arrives.
    args.fromDoc = [clock = &clock()](const DocumentSnapshot &doc) {
        try {
            return InstallmentPlan::fromFirestore(doc, *clock);
        } catch (const std::exception &e) {
            qCWarning(lcInstallments) << "cloud plan" << doc.id() << "left out:" << e.what();
            return InstallmentPlan{};
        }
    };
    args.loadLocal = [this, shopId] { return _loadLocalPlans(shopId); };
    // Goes through storeCloudPlans, so an incoming document can't replace a plan whose local
    // changes are still waiting. The second list isn't needed for that.
    args.saveLocal = [this, shopId](QList<InstallmentPlan> remote, QList<InstallmentPlan>) -> QCoro::Task<void> {
        storeCloudPlans(shopId, remote);
        co_return;
    };
    // The last step before the listener: the list is copied because it arrives read-only, and
    // plans without an id are taken out.
    return PlansStream::create(deltaStream(std::move(args)), [](const QList<InstallmentPlan> &plans) {
        QList<InstallmentPlan> readable = plans;
        readable.removeIf([](const InstallmentPlan &p) { return !p.id || p.id->isEmpty(); });
        return readable;
    });
}

QList<InstallmentPayment> InstallmentRepository::localPaymentsBetween(const QString &shopId, const Timestamp &start,
                                                                      const Timestamp &end) const
{
    QList<InstallmentPayment> payments;
    for (const QVariantMap &map : localStorage().getAllInstallmentPayments(shopId)) {
        try {
            InstallmentPayment payment = InstallmentPayment::fromMap(map, std::nullopt, clock());
            // Both ends belong to the range, as in the cloud query of getPaymentsForDateRange; if
            // they differed, a payment exactly on a boundary would appear or vanish with the
            // connection.
            if (payment.paymentDate >= start && payment.paymentDate <= end)
                payments.append(std::move(payment));
        } catch (const std::exception &e) {
            qCWarning(lcInstallments) << "stored payment" << map.value(u"id"_s).toString() << "left out:" << e.what();
        }
    }
    return payments;
}

QCoro::Task<QList<InstallmentPayment>> InstallmentRepository::getPaymentsForDateRange(QString shopId, Timestamp start,
                                                                                      Timestamp end)
{
    // Read first, since these win over the cloud's copies of the same payments and also include
    // those not uploaded yet.
    QList<InstallmentPayment> payments = localPaymentsBetween(shopId, start, end);
    if (co_await isOnlineQuick()) {
        // A collection group reaches the payments under every plan in one query, but also other
        // collections of that name, which are sorted out by path below.
        const CloudQuery query = CloudQuery::collectionGroup(kPaymentsCollection)
                                     .where(u"shopId", FilterOp::Equal, shopId)
                                     .where(u"paymentDate", FilterOp::GreaterOrEqual, QVariant::fromValue(start))
                                     .where(u"paymentDate", FilterOp::LessOrEqual, QVariant::fromValue(end));
        // Stays empty when the read failed, which is different from a snapshot without documents.
        std::optional<QuerySnapshot> snapshot;
        try {
            snapshot = co_await withDeadline<QuerySnapshot>(clock(), kCloudReadLimit, database().get(query),
                                                            u"installment payments"_s);
        } catch (const std::exception &e) {
            // With nothing on the device the failure is passed on: an empty list would read as a
            // period without payments.
            if (payments.isEmpty())
                throw;
            qCWarning(lcInstallments) << "the cloud's payments did not come; answering the device's:" << e.what();
        }
        if (snapshot) {
            // Ids the device has already answered. If it holds a and b and the cloud sends b and
            // c, b is skipped and the result is a, b and c, so no payment is counted twice.
            QSet<QString> known;
            for (const InstallmentPayment &p : payments)
                known.insert(p.id.value_or(QString()));
            for (const DocumentSnapshot &doc : snapshot->docs()) {
                // The last test also guards the dereference of the data below.
                if (!isPlanPayment(doc.path()) || known.contains(doc.id()) || !doc.data())
                    continue;
                try {
                    payments.append(InstallmentPayment::fromMap(*doc.data(), doc.id(), clock()));
                } catch (const std::exception &e) {
                    qCWarning(lcInstallments) << "cloud payment" << doc.id() << "left out:" << e.what();
                }
            }
        }
    }
    // Cloud payments were appended after the device's, so the joined list has to be ordered again:
    // oldest first, with equal times left as they were.
    std::stable_sort(payments.begin(), payments.end(),
                     [](const InstallmentPayment &a, const InstallmentPayment &b) { return a.paymentDate < b.paymentDate; });
    co_return payments;
}

const Provider<InstallmentRepository> installmentRepositoryProvider{
    "installmentRepositoryProvider", [](ProviderContainer &c) {
        std::shared_ptr<AuthRepository> auth = c.read(authRepositoryProvider);
        // The repository gets a bare pointer to the sign-in object inside the auth repository; the
        // deleter's capture keeps that owner alive until the repository is gone.
        return std::shared_ptr<InstallmentRepository>(
            new InstallmentRepository(*c.read(firestoreProvider), *c.read(localStorageServiceProvider),
                                      *c.read(syncServiceProvider), &auth->auth(),
                                      RepositoryEnvironment{c.read(clockProvider).get(),
                                                            c.read(connectivityMonitorProvider).get()}),
            [auth](InstallmentRepository *p) { delete p; });
    }};

} // namespace norvale
