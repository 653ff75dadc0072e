/*
 * Serves clients from the device's box, brings in cloud copies in the background or through
 * streams, and books payments and sale debts as saga steps. Cloud copies pass through
 * storeCloudClient, which refuses a client with staged or queued changes; those refused from a
 * stream wait in m_deferred until a sync pass ends, then are read anew. Debt changes go to the
 * cloud as increments, so concurrent bookings add up. The debt methods join a caller's saga or
 * open and commit their own. Coroutines hold a copy of the m_alive flag and check it after
 * waiting, before touching the repository.
 */
#include "features/clients/data/client_repository.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/data/saga_scope.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_components.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "shared/utils/timestamp_converter.h"
#include "core/base/variant_numbers.h"
#include "features/clients/data/client_local_records.h"

#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcClients, "norvale.clients.repository")

namespace norvale {

namespace {

const QString kDebtField = u"debtInPrimaryCurrency"_s;
// On a payment document: the part of the payment the cashier kept as the client's credit.
const QString kCreditField = u"creditInPrimaryCurrency"_s;
// Written by paymentDocument and read back by PaymentRecord::fromMap, where a document without a
// boolean here counts as paid into the drawer.
const QString kIntoDrawerField = u"intoDrawer"_s;
const QString kUpdatedAt = u"updatedAt"_s;
const QString kCreatedAt = u"createdAt"_s;

// A plain map in place of a date, using the same "@type" shape as the increment in debtChange. It
// belongs in data bound for the cloud; device records need a real timestamp instead.
QVariantMap serverTimeMarker()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

AppError invalidArgument(const QString &message)
{
    return AppError(message, AppError::Kind::General, cloud_codes::invalidArgument);
}

// The number as the mismatch message shows it: the shortest text that reads back as the same
// double, a whole number with ".0" ("10000.0", "10000.005").
QString decimalText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // The value 10000 prints as "10000" and gains ".0" here. Text that already has a point or an
    // exponent stays as it is, and so do infinities and NaN.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += u".0"_s;
    return text;
}

} // namespace

ClientRepository::ClientRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                                   CloudAuth *auth, UnifiedArabicIdGenerator &ids,
                                   std::shared_ptr<CashDrawerRepository> cashDrawer, RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment), m_ids(ids),
      m_cashDrawer(std::move(cashDrawer))
{
    // The end of a sync pass is when held-back clients may have no unsent writes left. m_context
    // is the connection's context object, so Qt drops the connection when that object is destroyed
    // and the lambda no longer runs with this repository.
    QObject::connect(&sync, &SyncService::passFinished, m_context.get(), [this] { refreshDeferredClients(); });
}

// Coroutines still waiting share this flag through their own shared_ptr, so they can read it after
// the repository is gone and stop before using it.
ClientRepository::~ClientRepository()
{
    *m_alive = false;
}

// The clients box and the payments box share this key layout: shop "s1" and id "c9" give "s1_c9".
// The stream's idOfKey and localPayments take the id back by cutting off the shop prefix, so a
// change here must be made there too.
QString ClientRepository::boxKey(const QString &shopId, const QString &clientId)
{
    return shopId + u'_' + clientId;
}

CloudPath ClientRepository::_clientsRef(const QString &shopId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kCollection});
}

// Two places can hold a change the cloud has not seen: a saga that has staged it and the sync
// queue. Checking just the queue would let a cloud copy overwrite a client whose saga is still
// open.
bool ClientRepository::hasUnsentChanges(const QString &shopId, const QString &clientId) const
{
    return SagaScope::isStagedAnywhere(kBox, boxKey(shopId, clientId))
           || syncService().hasPendingWrites(shopId, kCollection, clientId);
}

std::optional<Client> ClientRepository::localClient(const QString &shopId, const QString &clientId,
                                                    const SagaScope *saga) const
{
    // Without a saga the box answers directly; with one the read goes through it, so a step works
    // from the saga's view of the record.
    if (!saga)
        return ClientLocalRecords(localStorage()).getClient(shopId, clientId);
    const QVariant stored = saga->read(kBox, boxKey(shopId, clientId));
    if (!stored.isValid())
        return std::nullopt;
    try {
        return Client::fromMap(stored.toMap(), clientId, clock());
    } catch (const AppError &e) {
        // An unreadable entry is logged and answered like a missing one. In recordPayment that
        // becomes the client-not-found error, while reverseSaleTransaction simply returns.
        qCWarning(lcClients) << "stored client" << clientId << "unreadable:" << e.what();
        return std::nullopt;
    }
}

// Returns true when the cloud's copy was saved. It returns false for a client without an id and
// for one with unsent changes, whose device copy must stay. With deferWhileUnsent, as the streams
// pass it, the refused client is also noted for a later refresh; the one-off refreshes pass false.
bool ClientRepository::storeCloudClient(const QString &shopId, const Client &cloud, bool deferWhileUnsent) const
{
    const QString clientId = cloud.id.value_or(QString());
    if (clientId.isEmpty())
        return false;
    const QString key = boxKey(shopId, clientId);
    if (hasUnsentChanges(shopId, clientId)) {
        if (deferWhileUnsent)
            m_deferred.insert(key, {shopId, clientId});
        return false;
    }
    // A cloud copy has now been accepted, so an earlier note to refresh this client is settled.
    m_deferred.remove(key);
    ClientLocalRecords(localStorage()).saveClient(shopId, cloud);
    return true;
}

void ClientRepository::storeCloudClients(const QString &shopId, const QList<Client> &clients, bool deferWhileUnsent) const
{
    // An empty page returns before a write group is opened.
    if (clients.isEmpty())
        return;
    (void)localStorage().box(kBox);  // opened outside the write group
    // One commit for a whole page of the cloud, not one durable write per client.
    WriteGroup group(*localStorage().store());
    for (const Client &client : clients)
        storeCloudClient(shopId, client, deferWhileUnsent);
    group.commit();
}

// Runs after each sync pass. Clients that still have unsent changes stay in m_deferred for a later
// pass; the others are taken out and read from the cloud again.
void ClientRepository::refreshDeferredClients()
{
    if (m_deferred.isEmpty())
        return;
    // The ready ones are collected first, because removing entries inside the loop over m_deferred
    // would invalidate its iterator.
    QList<Deferred> ready;
    for (auto it = m_deferred.cbegin(); it != m_deferred.cend(); ++it) {
        if (!hasUnsentChanges(it->shopId, it->clientId))
            ready.append(*it);
    }
    for (const Deferred &d : ready) {
        m_deferred.remove(boxKey(d.shopId, d.clientId));
        // Read anew: the copy held back may predate the writes that have replayed since.
        refreshInBackground(d.shopId, d.clientId);
    }
}

// ---- records ----

QString ClientRepository::addClient(const Client &client)
{
    // An id the caller supplies is kept; a missing or empty one is replaced by a generated id. The
    // id is settled before anything is written, since the record, the cloud document and the
    // return value all use it.
    const QString clientId =
        client.id && !client.id->isEmpty() ? *client.id : m_ids.generateId(DocumentType::client);
    const Timestamp now = clock().now();
    // Both dates are set to now, even when the client passed in carries an older creation date.
    Client stored = client.copyWith({.id = clientId, .createdAt = now, .updatedAt = now});
    QVariantMap data = stored.toFirestore();
    // The cloud stamps both dates with its own clock; the device keeps real ones.
    data.insert(kCreatedAt, serverTimeMarker());
    data.insert(kUpdatedAt, serverTimeMarker());
    (void)localStorage().box(kBox);
    localFirstAdd(kCollection, data, clientId, [this, stored] { ClientLocalRecords(localStorage()).saveClient(stored.shopId, stored); },
                  stored.shopId);
    return clientId;
}

void ClientRepository::updateClient(const Client &client)
{
    // An update needs an existing id; unlike addClient, it does not generate one.
    if (!client.id || client.id->isEmpty())
        throw invalidArgument(kMissingIdForUpdate);
    const QString clientId = *client.id;
    const Client updated = client.copyWith({.updatedAt = clock().now()});
    QVariantMap data = updated.toFirestore();
    // The debt moves only by increments: an absolute value read earlier would undo the payments
    // and sales booked since, on this machine or another.
    data.remove(kDebtField);
    data.insert(kUpdatedAt, serverTimeMarker());
    (void)localStorage().box(kBox);
    localFirstUpdate(kCollection, data, clientId, [this, updated, clientId] {
        Client saved = updated;
        // The stored debt is read when the local write runs, not when the form was filled in. If
        // the form was opened at a debt of 500 and a sale has since raised it to 700, the saved
        // client keeps 700. The debt passed in is used just when the device holds no copy.
        if (const std::optional<Client> held = ClientLocalRecords(localStorage()).getClient(updated.shopId, clientId))
            saved.debtInPrimaryCurrency = held->debtInPrimaryCurrency;
        ClientLocalRecords(localStorage()).saveClient(updated.shopId, saved);
    }, updated.shopId);
}

// Deleting the payments is best effort: offline, with an invalid path segment or after a cloud
// error, it is skipped and the client is still deleted. One call queues at most
// kPaymentDeletionLimit payments. Their deletes are queued before the client's own.
QCoro::Task<void> ClientRepository::deleteClient(QString shopId, QString clientId)
{
    // Copied into the coroutine, so the check after each wait does not read a member of a
    // destroyed repository.
    const std::shared_ptr<bool> alive = m_alive;
    try {
        if (CloudPath::isValidSegment(shopId) && CloudPath::isValidSegment(clientId) && co_await isOnlineQuick()) {
            const CloudQuery payments =
                CloudQuery::collection(_clientsRef(shopId).child(clientId).child(u"payments"_s)).limit(kPaymentDeletionLimit);
            const QuerySnapshot snapshot = co_await database().get(payments);
            if (!*alive)
                co_return;
            // This is the same path recordPayment files a payment under, so the deletes name the
            // documents it added.
            const QString collection = kCollection + u'/' + clientId + u"/payments"_s;
            // The payments' deletes are one commit: a long list costs one durable write.
            WriteGroup group(*localStorage().store());
            for (const DocumentSnapshot &doc : snapshot.docs())
                queueTransaction(SyncOperation::delete_, shopId, collection, doc.id(), {{u"id"_s, doc.id()}});
            group.commit();
        }
    } catch (const std::exception &e) {
        qCWarning(lcClients) << "payments of client" << clientId << "not deleted:" << e.what();
    }
    if (!*alive)
        co_return;
    (void)localStorage().box(kBox);
    localFirstDelete(kCollection, {{u"id"_s, clientId}}, clientId,
                     [this, shopId, clientId] { ClientLocalRecords(localStorage()).deleteClient(shopId, clientId); }, shopId);
    // The cached list stream is dropped, whichever shop it serves, so the next getClientsStream
    // call builds a new one.
    m_streamShopId.reset();
    m_clientsStream.reset();
}

// Answers at once with the device's copy, which may be absent or out of date. What the background
// refresh finds goes into the box, where a later read sees it.
std::optional<Client> ClientRepository::getClient(const QString &shopId, const QString &clientId)
{
    std::optional<Client> local = ClientLocalRecords(localStorage()).getClient(shopId, clientId);
    refreshInBackground(shopId, clientId);
    return local;
}

void ClientRepository::refreshInBackground(const QString &shopId, const QString &clientId)
{
    // A client made on this device before it had an id of its own never reaches the cloud.
    if (clientId.startsWith(u"local_"_s) || !CloudPath::isValidSegment(shopId) || !CloudPath::isValidSegment(clientId))
        return;
    // The task is detached, so the caller neither waits for it nor sees its errors. It gets the
    // alive flag as an argument of its own, because it may outlast this repository.
    startDetached(refreshClient(this, m_alive, shopId, clientId), u"client refresh"_s);
}

// Brings one client up to date with the cloud: it saves the cloud's copy, or removes the device's
// copy when the cloud has no such document and nothing here is unsent or dead-lettered. The
// repository is reached through self, which may be used after a wait only once alive has been
// checked. Errors are logged and end the refresh.
QCoro::Task<void> ClientRepository::refreshClient(ClientRepository *self, std::shared_ptr<bool> alive, QString shopId,
                                                  QString clientId)
{
    try {
        if (!co_await self->isOnlineQuick() || !*alive)
            co_return;
        // Taken before the request, to be compared with the copy after it; a difference means the
        // device changed during the wait.
        const std::optional<Client> before = ClientLocalRecords(self->localStorage()).getClient(shopId, clientId);
        const DocumentSnapshot doc = co_await self->database().get(self->_clientsRef(shopId).child(clientId));
        if (!*alive)
            co_return;
        // Changed on the device while the cloud answered: the cloud's copy may predate the change
        // even when its queue records have replayed meanwhile.
        const std::optional<Client> now = ClientLocalRecords(self->localStorage()).getClient(shopId, clientId);
        if (now != before)
            co_return;
        if (!doc.exists() || !doc.data()) {
            // Not in the cloud yet is not deleted there: an add still queued, or kept as a dead
            // letter, exists only on this device.
            if (now && !self->hasUnsentChanges(shopId, clientId)
                && !self->syncService().hasDeadLetter(shopId, kCollection, clientId))
                ClientLocalRecords(self->localStorage()).deleteClient(shopId, clientId);
            co_return;
        }
        // No deferral here: if the client has unsent changes, this copy is dropped without a note
        // in m_deferred.
        self->storeCloudClient(shopId, Client::fromFirestore(doc, self->clock()), false);
    } catch (const std::exception &e) {
        qCInfo(lcClients) << "refresh of client" << clientId << "skipped:" << e.what();
    }
}

std::shared_ptr<ClientRepository::ClientStream> ClientRepository::getClientStream(const QString &shopId,
                                                                                  const QString &clientId) const
{
    DocDeltaStreamArgs<Client> args;
    args.documentPath = _clientsRef(shopId).child(clientId);
    args.boxName = kBox;
    // The converter captures the clock's address rather than the repository, so the clock has to
    // outlive the stream.
    const Clock *clockHandle = &clock();
    args.fromDoc = [clockHandle](const DocumentSnapshot &doc) { return Client::fromFirestore(doc, *clockHandle); };
    args.loadLocal = [this, shopId, clientId] { return ClientLocalRecords(localStorage()).getClient(shopId, clientId); };
    // The local copy offered as the second argument is ignored, because storeCloudClient checks
    // for unsent changes and saveClient reads the stored client itself. A copy refused now is
    // noted for refreshDeferredClients.
    args.saveLocal = [this, shopId](Client remote, std::optional<Client>) -> QCoro::Task<void> {
        storeCloudClient(shopId, remote, true);
        co_return;
    };
    // The cloud's copy (or its absence) is what the listener sees only once nothing of the
    // device's waits to reach the cloud; until then it is the device's copy.
    return ClientStream::create(docDeltaStream(std::move(args)),
                                [this, shopId, clientId](const std::optional<Client> &value) -> std::optional<Client> {
                                    // Checked for each value as it passes, so the listener moves
                                    // from the device's copy to the cloud's once the queue and the
                                    // sagas hold nothing for this client.
                                    if (hasUnsentChanges(shopId, clientId))
                                        return ClientLocalRecords(localStorage()).getClient(shopId, clientId);
                                    return value;
                                });
}

QList<Client> ClientRepository::getClients(const QString &shopId)
{
    QList<Client> local = ClientLocalRecords(localStorage()).getAllClients(shopId);
    // An invalid shop id still gets the local list; just the cloud read is skipped, since no path
    // can be built from it.
    if (CloudPath::isValidSegment(shopId))
        startDetached(refreshClients(this, m_alive, shopId), u"clients refresh"_s);
    return local;
}

// Adds and updates clients but removes none: a client missing from the cloud's answer stays on the
// device. The single-client refresh is what handles a missing document.
QCoro::Task<void> ClientRepository::refreshClients(ClientRepository *self, std::shared_ptr<bool> alive, QString shopId)
{
    try {
        if (!co_await self->isOnlineQuick() || !*alive)
            co_return;
        const QuerySnapshot snapshot =
            co_await self->database().get(CloudQuery::collection(self->_clientsRef(shopId)).orderBy(u"name"));
        if (!*alive)
            co_return;
        QList<Client> clients;
        for (const DocumentSnapshot &doc : snapshot.docs()) {
            if (!doc.data())
                continue;
            // The inner try confines a bad document to itself, so the rest of the list is still
            // stored.
            try {
                clients.append(Client::fromFirestore(doc, self->clock()));
            } catch (const AppError &e) {
                qCInfo(lcClients) << "cloud client" << doc.id() << "unreadable:" << e.what();
            }
        }
        self->storeCloudClients(shopId, clients, false);
    } catch (const std::exception &e) {
        qCInfo(lcClients) << "refresh of the clients of" << shopId << "skipped:" << e.what();
    }
}

std::shared_ptr<ClientRepository::ClientsStream> ClientRepository::getClientsStream(const QString &shopId)
{
    // One stream is cached, for one shop. Repeated calls for that shop share it; a call for
    // another shop replaces it in the cache.
    if (m_clientsStream && m_streamShopId == shopId)
        return m_clientsStream;
    DeltaStreamArgs<Client> args;
    args.label = u"Clients_"_s + shopId;
    args.boxName = kBox;
    args.collectionName = kCollection;
    args.shopId = shopId;
    args.query = CloudQuery::collection(_clientsRef(shopId)).orderBy(kUpdatedAt, Direction::Descending);
    args.bootstrapLimit = kBootstrapLimit;
    args.ghostFilter = true;
    args.mergeReadsLocal = false;
    args.timestampField = kUpdatedAt;
    const Clock *clockHandle = &clock();
    args.fromDoc = [clockHandle](const DocumentSnapshot &doc) { return Client::fromFirestore(doc, *clockHandle); };
    args.loadLocal = [this, shopId] { return ClientLocalRecords(localStorage()).getAllClients(shopId); };
    // The page goes through the same checks as a single client, and the clients refused for unsent
    // changes are noted for a later refresh.
    args.saveLocal = [this, shopId](QList<Client> remote, QList<Client>) -> QCoro::Task<void> {
        storeCloudClients(shopId, remote, true);
        co_return;
    };
    args.timestampOf = [](const Client &c) -> std::optional<Timestamp> { return c.updatedAt; };
    args.idOf = [](const Client &c) { return c.id.value_or(QString()); };
    // Undoes boxKey: for shop "s1", the key "s1_c9" gives "c9". A key of another shop, such as
    // "s2_c9", gives none, because the box holds the clients of every shop.
    args.idOfKey = [prefix = QString(shopId + u'_')](const QString &key) -> std::optional<QString> {
        if (!key.startsWith(prefix))
            return std::nullopt;
        return key.mid(prefix.size());
    };
    m_clientsStream = deltaStream(std::move(args));
    m_streamShopId = shopId;
    return m_clientsStream;
}

// ---- debts ----

QString ClientRepository::_stableIncrementKey(const QString &base, const QString &suffix)
{
    // The same base and suffix give the same key each time: sale "s7" gives "s7_debt_add" when
    // booked and "s7_debt_rev" when reversed, so the two do not collide. A blank base would give
    // unrelated changes one shared key, so it gets a random one instead.
    if (base.trimmed().isEmpty())
        return QUuid::createUuid().toString(QUuid::WithoutBraces);
    return base + u'_' + suffix;
}

// The amount carries its sign: a sale passes a positive value, a payment or a reversal a negative
// one.
QVariantMap ClientRepository::debtChange(double signedAmount)
{
    return {{kDebtField, QVariantMap{{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, signedAmount}}},
            {kUpdatedAt, serverTimeMarker()}};
}

// Stages one debt change in two forms: an increment for the cloud and a change function for the
// device's record. The caller must pass values that agree, with newDebt equal to the client's debt
// plus increment, or the two debts drift apart. Nothing is committed here; that is up to whoever
// owns the saga.
void ClientRepository::stageDebtChange(SagaScope &saga, const Client &client, double newDebt, double increment,
                                       const QString &queueId) const
{
    const QString clientId = client.id.value_or(QString());
    const QString shopId = client.shopId;
    QueueOptions options;
    // The queue entry takes the caller's key instead of an id of its own, which keeps it tied to
    // the sale or payment behind it.
    options.queueIdOverride = queueId;
    options.firestoreDocumentId = clientId;
    (void)localStorage().box(kBox);  // opened now: the commit writes inside a write group
    // The debt moves by what this step moves it, on the client as stored at the commit: a phone
    // corrected or another sale booked while the saga waited stays.
    const double moved = newDebt - client.debtInPrimaryCurrency;
    const Timestamp now = clock().now();
    SagaScope::RecordChange change;
    change.box = kBox;
    change.key = boxKey(shopId, clientId);
    // Works on the record handed in, not on the client read at staging. If a payment of 30 was
    // staged at a debt of 100, moved is -30; if the record holds 150 by then, the result is 120,
    // not 70.
    change.apply = [this, clientId, moved, now](const QVariant &record) -> QVariant {
        // If the client's entry is gone, an invalid value is returned, so no client is made up
        // from a debt change alone.
        if (!record.isValid())
            return {};
        const Client stored = Client::fromMap(record.toMap(), clientId, clock());
        return stored.copyWith({.debtInPrimaryCurrency = stored.debtInPrimaryCurrency + moved, .updatedAt = now}).toMap();
    };
    change.save = [this, clientId, shopId](const QVariant &changed) {
        ClientLocalRecords(localStorage()).saveClient(shopId, Client::fromMap(changed.toMap(), clientId, clock()));
    };
    saga.writeChange(SyncOperation::update, shopId, kCollection, clientId, debtChange(increment), std::move(change), options);
}

// Finds the open cash session a payment is booked into. Running out of time becomes an AppError
// with its own message, while other cloud errors pass through unchanged. A session that is
// missing, has no id or is no longer open is refused, so the caller always gets a usable id or an
// exception.
QCoro::Task<QString> ClientRepository::openSessionId(QString shopId)
{
    std::optional<CashDrawerSession> session;
    try {
        session = co_await withDeadline<std::optional<CashDrawerSession>>(
            clock(), kSessionReadLimit, m_cashDrawer->getCurrentOpenSession(shopId), u"open cash session"_s);
    } catch (const CloudError &e) {
        if (e.code() == cloud_codes::deadlineExceeded)
            throw AppError(kSessionReadTimedOut);
        throw;
    }
    if (!session || !session->id || !session->isOpen())
        throw AppError(kNoOpenSession);
    co_return *session->id;
}

// Mind the order of the three amounts: the primary-currency amount comes before the dollar amount,
// and swapping them would still compile. The movement is staged in the given saga, so it lands
// with the payment and the debt change.
void ClientRepository::_recordClientPaymentInCashDrawer(const QString &sessionId, const QString &clientId,
                                                        bool isInstallmentPayment, const QString &reason,
                                                        const QString &shopId, double amountIqd,
                                                        double amountInPrimaryCurrency, double amountUsd,
                                                        SagaScope &saga) const
{
    const CashMovement movement = CashMovement::create(
        {.shopId = shopId,
         .sessionId = sessionId,
         .employeeId = u"system"_s,
         .type = isInstallmentPayment ? CashMovementType::installmentPayment : CashMovementType::clientPayment,
         .amountIqd = amountIqd,
         .amountUsd = amountUsd,
         .amountInPrimaryCurrency = amountInPrimaryCurrency,
         .reason = reason,
         .relatedDocumentId = clientId},
        clock());
    m_cashDrawer->recordCashMovement(movement, sessionId, shopId, &saga);
}

// Builds the payment as the cloud stores it. The request's amount must already be capped, since it
// is written both as the primary and as the original amount; recordPayment accepts just IQD, so no
// exchange rate applies. The dates come from the device's clock, and recordPayment turns them into
// text for the local copy.
QVariantMap ClientRepository::paymentDocument(const QString &paymentId, const PaymentRequest &request) const
{
    const QVariant now = QVariant::fromValue(clock().now());
    return {{u"id"_s, paymentId},
            {u"clientId"_s, request.clientId},
            {u"shopId"_s, request.shopId},
            {u"employeeName"_s, request.employeeName.value_or(kDefaultEmployeeName)},
            {u"amountInPrimaryCurrency"_s, request.amount},
            {u"originalAmount"_s, request.amount},
            {u"originalCurrency"_s, request.currency},
            {u"exchangeRateUsed"_s, QVariant::fromValue(nullptr)},
            {u"paymentDate"_s, now},
            {u"notes"_s, request.notes.value_or(kDefaultPaymentNotes)},
            {kIntoDrawerField, request.recordCashMovement},
            {kCreatedAt, now},
            {kUpdatedAt, now}};
}

// Records a payment in four stages: check the request, find the cash session, read the client
// again, then stage the drawer movement, the payment document and the debt change. With a caller's
// saga the steps are left staged for the caller to commit. The returned amount is the one booked,
// which may be less than requested.
QCoro::Task<ClientRepository::RecordedPayment> ClientRepository::recordPayment(PaymentRequest request,
                                                                               SagaScope *saga)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
    if (!(request.amount > 0))
        throw invalidArgument(kAmountNotPositive);
    if (request.currency == u"USD"_s)
        throw invalidArgument(kUsdNeedsRate);
    if (request.currency != u"IQD"_s)
        throw invalidArgument(kInvalidCurrency + request.currency);
    const std::optional<Client> found = localClient(request.shopId, request.clientId, saga);
    if (!found)
        throw AppError(kClientNotFound + request.clientId);
    // An early refusal that spares the session lookup when nothing is owed. The same test is
    // repeated after the wait, when the debt may have changed.
    if (!request.keepExcessAsCredit && !(found->debtInPrimaryCurrency > 0))
        throw AppError(kNothingOwed);
    refreshInBackground(request.shopId, request.clientId);

    std::optional<QString> sessionId;
    // A session id supplied by the caller is used as it is, with no lookup and no wait.
    if (request.recordCashMovement && request.sessionId) {
        sessionId = request.sessionId;
    } else if (request.recordCashMovement) {
        const std::shared_ptr<bool> alive = m_alive;
        sessionId = co_await openSessionId(request.shopId);
        if (!*alive)
            throw AppError(u"the client repository closed during the payment"_s);
    }

    // From here on nothing waits: the steps are staged and land together, or not at all.
    // The client as it is now, after the wait: a sale booked meanwhile counts.
    const std::optional<Client> client = localClient(request.shopId, request.clientId, saga);
    if (!client)
        throw AppError(kClientNotFound + request.clientId);
    // One amount for the drawer, the device and the cloud: a device that floored its debt at 0
    // while the cloud took the whole decrement would show two debts for good.
    const double debt = client->debtInPrimaryCurrency;
    if (!request.keepExcessAsCredit) {
        if (!(debt > 0))
            throw AppError(kNothingOwed);
        // With a debt of 300 and a payment of 500, 300 is booked in the drawer, the payment
        // document and the debt alike. With keepExcessAsCredit the full 500 is booked and the debt
        // becomes -200.
        request.amount = std::min(request.amount, debt);
    }
    // The part of the payment beyond the debt: 500 against a debt of 300 leaves 200. A client
    // already in credit owes nothing, so at a debt of -50 a payment of 100 is credit in full.
    // After the cap above this is 0.
    const double credit = std::max(0.0, request.amount - std::max(0.0, debt));
    const QString paymentId = m_ids.generateId(DocumentType::ownerTransaction);
    std::optional<SagaScope> own;
    // own stays empty when the caller brought a saga, and that is how the end of the method knows
    // whether the commit is its job.
    if (!saga)
        saga = &own.emplace(beginSaga(u"client_payment_"_s + paymentId));

    if (sessionId) {
        const QString reason = request.notes.value_or(kDefaultReasonPrefix + client->name);
        // The IQD and primary amounts are the same and the dollar amount is 0, because other
        // currencies were refused at the start.
        _recordClientPaymentInCashDrawer(*sessionId, request.clientId, request.isInstallmentPayment, reason,
                                         request.shopId, request.amount, request.amount, 0, *saga);
    }
    QueueOptions paymentOptions;
    // The payment id doubles as its queue id; the debt change below gets a key derived from it, so
    // the two entries stay distinct.
    paymentOptions.queueIdOverride = paymentId;
    QVariantMap document = paymentDocument(paymentId, request);
    if (credit > 0)
        document.insert(kCreditField, credit);
    // Kept here too: the client's statement finds the payment before, or without, the cloud. The
    // local copy holds its dates as text, as the other local records do.
    const QString paymentKey = boxKey(request.shopId, paymentId);
    QVariantMap local = document;
    for (const QString &key : {u"paymentDate"_s, kCreatedAt, kUpdatedAt})
        local.insert(key, document.value(key).value<Timestamp>().toIso());
    (void)localStorage().box(kPaymentsBox);
    saga->write(SyncOperation::add, request.shopId, kCollection + u'/' + request.clientId + u"/payments"_s, paymentId,
                document, [this, paymentKey, local] { localStorage().box(kPaymentsBox)->put(paymentKey, local); },
                paymentOptions, {{kPaymentsBox, paymentKey, local}});
    // Both values come from the same amount and the debt read after the wait, which keeps the
    // device's change and the cloud's increment equal.
    stageDebtChange(*saga, *client, debt - request.amount, -request.amount,
                    _stableIncrementKey(paymentId, u"debt_pay"_s));
    if (own)
        own->commit();
    co_return RecordedPayment{paymentId, request.amount};
}

// Reads a payment from either the device or the cloud. The amount is essential, so a record
// without a number there throws FormatError, and both callers then leave out that one record. The
// other fields fall back to defaults.
ClientRepository::PaymentRecord ClientRepository::PaymentRecord::fromMap(const QVariantMap &map, const QString &id,
                                                                        const Clock &clock)
{
    PaymentRecord record;
    record.id = id;
    record.clientId = map.value(u"clientId"_s).toString();
    const QVariant amount = map.value(u"amountInPrimaryCurrency"_s);
    if (!holdsNumber(amount))
        throw FormatError(u"client payment "_s + id + u": amountInPrimaryCurrency must be a number"_s);
    record.amount = amount.toDouble();
    const TimestampReading date = TimestampConverter::read(map.value(u"paymentDate"_s));
    // A date that cannot be read becomes the current time, so the payment still appears in the
    // list.
    record.paidAt = date.isRead() ? Timestamp::fromDateTime(date.value) : clock.now();
    const QVariant notes = map.value(u"notes"_s);
    if (notes.typeId() == QMetaType::QString)
        record.notes = notes.toString();
    const QVariant intoDrawer = map.value(kIntoDrawerField);
    // Absent or not a boolean counts as true.
    record.intoDrawer = intoDrawer.typeId() == QMetaType::Bool ? intoDrawer.toBool() : true;
    return record;
}

// Goes through the whole payments box, since its keys carry the shop and the payment but not the
// client. The shop is matched by key prefix and the client by the record's own clientId; the
// payment id is what follows the prefix. The result follows key order, not payment date.
QList<ClientRepository::PaymentRecord> ClientRepository::localPayments(const QString &shopId,
                                                                      const QString &clientId) const
{
    QList<PaymentRecord> payments;
    const QString prefix = shopId + u'_';
    const QMap<QString, QVariant> &entries = localStorage().box(kPaymentsBox)->entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QVariantMap map = it.value().toMap();
        if (!it.key().startsWith(prefix) || map.value(u"clientId"_s).toString() != clientId)
            continue;
        try {
            payments.append(PaymentRecord::fromMap(map, it.key().mid(prefix.size()), clock()));
        } catch (const std::exception &e) {
            qCWarning(lcClients) << "stored payment" << it.key() << "left out:" << e.what();
        }
    }
    return payments;
}

// Reads the payments from the cloud alone, without falling back to the device. An invalid path, a
// failed query or a passed deadline reaches the caller as an exception, so an empty list means the
// cloud answered without a readable payment.
QCoro::Task<QList<ClientRepository::PaymentRecord>> ClientRepository::cloudPayments(QString shopId, QString clientId)
{
    if (!CloudPath::isValidSegment(shopId) || !CloudPath::isValidSegment(clientId))
        throw AppError(u"invalid client path: "_s + shopId + u'/' + clientId);
    const CloudQuery query = CloudQuery::collection(_clientsRef(shopId).child(clientId).child(u"payments"_s));
    const QuerySnapshot snapshot =
        co_await withDeadline<QuerySnapshot>(clock(), kDefaultRetryTimeout, database().get(query), u"client payments"_s);
    QList<PaymentRecord> payments;
    for (const DocumentSnapshot &doc : snapshot.docs()) {
        if (!doc.data())
            continue;
        try {
            payments.append(PaymentRecord::fromMap(*doc.data(), doc.id(), clock()));
        } catch (const std::exception &e) {
            qCWarning(lcClients) << "cloud payment" << doc.id() << "left out:" << e.what();
        }
    }
    co_return payments;
}

void ClientRepository::recordSaleTransaction(const QString &clientId, const QString &saleId, const QString &shopId,
                                             double amountPaid, double netDue, double totalPurchase, SagaScope *saga)
{
    // The three figures must agree within kDueTolerance: a purchase of 100 with 40 paid needs a
    // due of 60. This comes before the early return below, so contradictory figures throw even
    // when nothing is due.
    if (std::abs(netDue - (totalPurchase - amountPaid)) > kDueTolerance)
        throw AppError(u"POS context mismatch: netDue ("_s + decimalText(netDue) + u") != totalPurchase ("_s
                       + decimalText(totalPurchase) + u") - amountPaid ("_s + decimalText(amountPaid) + u")"_s);
    // A sale paid in full leaves the debt alone and does not need the client to exist on this
    // device.
    if (!(netDue > 0))
        return;
    const std::optional<Client> client = localClient(shopId, clientId, saga);
    // A due amount with no client to carry it is an error, so the sale's debt is not silently
    // lost.
    if (!client)
        throw AppError(kClientNotFound + clientId);
    refreshInBackground(shopId, clientId);
    const QString queueId = _stableIncrementKey(saleId, u"debt_add"_s);
    std::optional<SagaScope> own;
    if (!saga)
        saga = &own.emplace(beginSaga(u"client_debt_"_s + queueId));
    // A debt of 100 and a due of 60 give a new debt of 160 and an increment of 60.
    stageDebtChange(*saga, *client, client->debtInPrimaryCurrency + netDue, netDue, queueId);
    if (own)
        own->commit();
}

// Takes a sale's amount off the client's debt again. Unlike booking the sale, a client not found
// on the device is no error: the method returns with nothing staged, and the caller's saga goes
// on.
void ClientRepository::reverseSaleTransaction(const QString &clientId, const QString &saleId, const QString &shopId,
                                              double amount, SagaScope *saga)
{
    if (!(amount > 0))
        return;
    const std::optional<Client> client = localClient(shopId, clientId, saga);
    if (!client)
        return;
    refreshInBackground(shopId, clientId);
    // The suffix differs from the one used for booking, so the reversal does not share a queue id
    // with the debt it undoes.
    const QString queueId = _stableIncrementKey(saleId, u"debt_rev"_s);
    std::optional<SagaScope> own;
    if (!saga)
        saga = &own.emplace(beginSaga(u"client_debt_"_s + queueId));
    // No floor: a voided sale may leave the client in credit on the device too.
    stageDebtChange(*saga, *client, client->debtInPrimaryCurrency - amount, -amount, queueId);
    // With a caller's saga the reversal stays staged until that saga is committed.
    if (own)
        own->commit();
}

// Wires the repository from the container. The cash drawer repository is handed over as a shared
// pointer; the other services go in as references or raw pointers that the repository does not
// own, so they must outlive it.
const Provider<ClientRepository> clientRepositoryProvider{
    "clientRepositoryProvider", [](ProviderContainer &c) {
        return std::make_shared<ClientRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            c.read(firebaseAuthProvider).get(), *c.read(unifiedArabicIdGeneratorProvider),
            c.read(cashDrawerRepositoryProvider),
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
    }};

} // namespace norvale
