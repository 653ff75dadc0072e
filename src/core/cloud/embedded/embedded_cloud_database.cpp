/*
 * Gives one client its view of the shared document server: reads, counts, commits and live
 * listeners, checked against the signed-in account's access rules unless the access is Trusted.
 * Calls pass through a deadline and beginCall before they touch the server. Listeners are only
 * marked when a commit, an account change or the offline switch may affect them; deliverPending
 * then evaluates the marked ones in turn. A query listener keeps its last result, and
 * evaluateChanges patches it where it can, with a whole read as the fallback.
 */
#include "core/cloud/embedded/embedded_cloud_database.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/embedded/embedded_access_rules.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/query_matcher.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEmbeddedDatabase, "norvale.cloud.embedded.database")

using namespace Qt::StringLiterals;

namespace norvale {

// The state of one listen call. The database's list owns it, and deliverPending holds a second
// reference while a callback runs, so a callback may remove its own listener.
struct EmbeddedCloudDatabase::Listener {
    bool isQuery = false;
    CloudPath path;
    std::optional<CloudQuery> query;
    DocumentCallback onDocument;
    QueryCallback onQuery;
    ErrorCallback onError;

    bool active = true;
    // Dirty asks for an evaluation, which stays silent if nothing changed; force makes it deliver
    // even an unchanged result.
    bool dirty = false;
    bool force = false;
    bool delivered = false;
    // The code of the error last reported, empty after a delivery. It stops the same error being
    // reported again and again, and makes the next good result go out even if its data is
    // unchanged.
    QString lastError;
    std::optional<QVariantMap> lastData;  // document listener
    // Query listener: the last result delivered, and the documents written since. A commit
    // names what it wrote, so a change is applied to the last result by itself instead of
    // reading and comparing the whole query again.
    QList<DocumentSnapshot> lastDocs;
    // Holds the data of the documents in lastDocs, keyed by path. Both must change together,
    // because evaluateChanges uses the old data here to find a document's place there.
    QHash<QString, QVariantMap> lastDataByPath;
    QList<CloudPath> changedPaths;
    bool readWhole = true;  // the changes are not known: read the whole query

    bool affectedBy(const CloudPath &changed) const
    {
        if (!isQuery)
            return changed == path;
        // A write to shops/a/items/1 has the parent shops/a/items: it affects a query on exactly
        // that collection, or a group query for "items". Filters are not looked at here, since a
        // document that no longer matches must still be taken out.
        const CloudPath collection = changed.parent();
        return query->isCollectionGroup() ? collection.id() == query->collectionId() : collection == query->collectionPath();
    }
};

// The caller's handle on a listener. Destroying it ends the listening, so the caller must keep it
// for as long as it wants snapshots.
class EmbeddedCloudDatabase::Registration final : public ListenerRegistration {
public:
    Registration(EmbeddedCloudDatabase *database, std::shared_ptr<Listener> listener)
        : m_database(database), m_listener(std::move(listener)) {}
    ~Registration() override { remove(); }

    void remove() override
    {
        // The weak pointer is empty once the database has let the listener go, and is reset below,
        // so a second call does nothing.
        auto listener = m_listener.lock();
        if (!listener)
            return;
        listener->active = false;
        if (m_database)
            m_database->dropListener(listener.get());
        m_listener.reset();
    }
    bool isActive() const override
    {
        auto listener = m_listener.lock();
        return listener && listener->active;
    }

private:
    // Cleared by Qt when the database is destroyed, so the handle may outlive it.
    QPointer<EmbeddedCloudDatabase> m_database;
    std::weak_ptr<Listener> m_listener;
};

namespace {
CloudError offlineError()
{
    return CloudError(cloud_codes::unavailable, u"The service is currently unavailable (offline)."_s);
}

void requireDocumentPath(const CloudPath &path)
{
    if (!path.isDocument())
        throw CloudError(cloud_codes::invalidArgument, u"\""_s + path.toString() + u"\" is not a document path"_s);
}
} // namespace

EmbeddedCloudDatabase::EmbeddedCloudDatabase(EmbeddedDatabaseServer &server, EmbeddedBackendContext &context, Clock &clock,
                                             Access access, QObject *parent)
    : CloudDatabase(parent), m_server(server), m_context(context), m_clock(clock), m_access(access)
{
    // All clients of one cloud connect to the same server, so a commit by one wakes the listeners
    // of the others.
    connect(&m_server, &EmbeddedDatabaseServer::committed, this, &EmbeddedCloudDatabase::onCommitted);
    // Going offline makes listeners report the error; coming back forces a fresh delivery. An
    // account change only has rights and data evaluated again, so an unchanged result is not
    // repeated.
    connect(&m_context, &EmbeddedBackendContext::offlineChanged, this, [this](bool offline) { markAll(!offline); });
    connect(&m_context, &EmbeddedBackendContext::accountChanged, this, [this] { markAll(false); });
}

EmbeddedCloudDatabase::~EmbeddedCloudDatabase()
{
    // A delivery loop further up the stack may still hold a listener, so clearing the list alone
    // would not mark it as ended.
    for (const auto &listener : std::as_const(m_listeners))
        listener->active = false;
}

EmbeddedAccessRules EmbeddedCloudDatabase::rules() const
{
    // Built anew at each use, so that the rules see the account signed in at that moment.
    return EmbeddedAccessRules(m_server, m_context.account());
}

// Must be awaited first in each call. It fails while offline, marks the database as started, which
// closes applySettings and clearPersistence, and then waits out the set latency.
QCoro::Task<void> EmbeddedCloudDatabase::beginCall()
{
    m_context.ensureOnline();
    m_started = true;
    if (m_latency.count() > 0) {
        QPointer<EmbeddedCloudDatabase> self(this);
        co_await m_clock.sleep(m_latency);
        // The client may have been destroyed during the sleep, so no member may be touched before
        // this check. The switch may also have gone offline meanwhile, hence the second online
        // check.
        if (!self)
            throw CloudError(cloud_codes::cancelled, u"The database client was closed"_s);
        m_context.ensureOnline();
    }
}

DocumentSnapshot EmbeddedCloudDatabase::readDocument(const CloudPath &path)
{
    requireDocumentPath(path);
    auto stored = m_server.read(path);
    std::optional<QVariantMap> data;
    if (stored)
        data = stored->data;
    // The rules are asked even when the document is missing, with empty data, so a refusal comes
    // before the caller learns whether it exists.
    if (!trusted())
        rules().requireRead(path, data);
    return DocumentSnapshot(path, std::move(data), {}, stored ? QString::number(stored->version) : QString());
}

QuerySnapshot EmbeddedCloudDatabase::readQuery(const CloudQuery &query)
{
    std::optional<EmbeddedAccessRules> r;
    bool perDocument = false;
    if (!trusted()) {
        r.emplace(rules());
        // A collection group has no single collection whose rights could settle the question, so
        // each document found is checked.
        const auto access = query.isCollectionGroup() ? EmbeddedAccessRules::CollectionAccess::PerDocument
                                                      : r->collectionAccess(query.collectionPath());
        if (access == EmbeddedAccessRules::CollectionAccess::Denied)
            throw CloudError(cloud_codes::permissionDenied, u"Missing or insufficient permissions."_s);
        perDocument = access == EmbeddedAccessRules::CollectionAccess::PerDocument;
    }
    const QList<EmbeddedDatabaseServer::StoredDocument> stored = m_server.query(query);
    QList<DocumentSnapshot> docs;
    docs.reserve(stored.size());
    for (const auto &doc : stored) {
        // The platform refuses a query that could return a document the account may not read.
        if (perDocument)
            r->requireRead(doc.path, doc.data);
        docs.append(DocumentSnapshot(doc.path, doc.data, {}, QString::number(doc.version)));
    }
    return QuerySnapshot(std::move(docs));
}

QCoro::Task<DocumentSnapshot> EmbeddedCloudDatabase::get(CloudPath documentPath)
{
    // The deadline covers the latency as well as the read. The path is passed by value because the
    // coroutine may outlive the caller's variable while suspended.
    co_return co_await withDeadline(m_clock, callTimeout(), getNow(std::move(documentPath)), u"get"_s);
}

QCoro::Task<DocumentSnapshot> EmbeddedCloudDatabase::getNow(CloudPath documentPath)
{
    co_await beginCall();
    co_return readDocument(documentPath);
}

QCoro::Task<QuerySnapshot> EmbeddedCloudDatabase::get(CloudQuery query)
{
    co_return co_await withDeadline(m_clock, callTimeout(), queryNow(std::move(query)), u"query"_s);
}

QCoro::Task<QuerySnapshot> EmbeddedCloudDatabase::queryNow(CloudQuery query)
{
    co_await beginCall();
    co_return readQuery(query);
}

QCoro::Task<qint64> EmbeddedCloudDatabase::count(CloudQuery query)
{
    co_return co_await withDeadline(m_clock, callTimeout(), countNow(std::move(query)), u"count"_s);
}

QCoro::Task<qint64> EmbeddedCloudDatabase::countNow(CloudQuery query)
{
    co_await beginCall();
    // Counting on the server skips the per-document checks, so it is used only where the count is
    // allowed outright. Otherwise the documents are read: three readable ones give 3, but one that
    // is refused fails the whole call instead of giving 2.
    if (!trusted() && (query.isCollectionGroup()
                       || rules().countAccess(query.collectionPath()) != EmbeddedAccessRules::CollectionAccess::Allowed))
        co_return readQuery(query).size();  // checks each counted document, or refuses
    co_return m_server.count(query);
}

QCoro::Task<void> EmbeddedCloudDatabase::commitWrites(QList<CloudWrite> writes)
{
    co_await withDeadline(m_clock, callTimeout(), commitNow(std::move(writes)), u"commit"_s);
}

QCoro::Task<void> EmbeddedCloudDatabase::commitNow(QList<CloudWrite> writes)
{
    co_await beginCall();
    // Stays empty for Trusted access, so such a commit carries no rights check.
    EmbeddedDatabaseServer::WriteCheck check;
    if (!trusted()) {
        // Rights are judged on the state the commit starts from, on the server's writer thread:
        // the rules go there with it, held until the commit is done.
        auto r = std::make_shared<EmbeddedAccessRules>(rules());
        // The rules get the whole list of writes, which must happen before the list is moved into
        // the commit below.
        r->setCommitWrites(writes);
        check = [r](const CloudWrite &w, const std::optional<QVariantMap> &before, const std::optional<QVariantMap> &after) {
            r->requireWrite(w, before, after);
        };
    }
    // Awaited like the platform's commit over the network: this thread runs on while the server
    // writes it to disk.
    QCoro::Task<void> commit = m_server.commitAsync(std::move(writes), std::move(check));
    co_await std::move(commit);
}

QCoro::Task<void> EmbeddedCloudDatabase::enableNetwork()
{
    m_context.ensureOnline();
    co_return;
}

QCoro::Task<void> EmbeddedCloudDatabase::applySettings(DatabaseSettings settings)
{
    m_context.ensureOnline();
    // Any earlier read, commit or listener has set the flag, so settings are accepted only before
    // first use. They are logged and not stored.
    if (m_started)
        throw CloudError(cloud_codes::failedPrecondition,
                         u"The database has already been started and its settings can no longer be changed."_s);
    qCDebug(lcEmbeddedDatabase) << "settings accepted: persistence" << settings.persistenceEnabled << "cache"
                                << settings.cacheSizeBytes;
    co_return;
}

QCoro::Task<void> EmbeddedCloudDatabase::clearPersistence()
{
    m_context.ensureOnline();
    if (m_started)
        throw CloudError(cloud_codes::failedPrecondition,
                         u"Persistence can only be cleared before the database is started."_s);
    co_return;
}

std::unique_ptr<ListenerRegistration> EmbeddedCloudDatabase::listen(CloudPath documentPath, DocumentCallback onSnapshot,
                                                                    ErrorCallback onError, ListenOptions)
{
    requireDocumentPath(documentPath);
    auto listener = std::make_shared<Listener>();
    listener->path = std::move(documentPath);
    listener->onDocument = std::move(onSnapshot);
    listener->onError = std::move(onError);
    return addListener(std::move(listener));
}

std::unique_ptr<ListenerRegistration> EmbeddedCloudDatabase::listen(CloudQuery query, QueryCallback onSnapshot,
                                                                    ErrorCallback onError, ListenOptions)
{
    auto listener = std::make_shared<Listener>();
    listener->isQuery = true;
    listener->query = std::move(query);
    listener->onQuery = std::move(onSnapshot);
    listener->onError = std::move(onError);
    return addListener(std::move(listener));
}

// Listening counts as starting the database, even while offline. The listener is marked dirty and
// forced, so its first evaluation delivers a snapshot or reports an error.
std::unique_ptr<ListenerRegistration> EmbeddedCloudDatabase::addListener(std::shared_ptr<Listener> listener)
{
    m_started = true;
    listener->dirty = true;
    listener->force = true;
    m_listeners.append(listener);
    // The first state comes from the event loop, never from inside listen().
    QMetaObject::invokeMethod(this, [this] { deliverPending(); }, Qt::QueuedConnection);
    return std::make_unique<Registration>(this, std::move(listener));
}

void EmbeddedCloudDatabase::dropListener(const Listener *listener)
{
    // Compared by address, since two listeners may watch the same path or query.
    m_listeners.removeIf([listener](const std::shared_ptr<Listener> &l) { return l.get() == listener; });
}

void EmbeddedCloudDatabase::markAll(bool force)
{
    for (const auto &listener : std::as_const(m_listeners)) {
        listener->dirty = true;
        // A force already waiting is kept: an account change straight after coming online must not
        // cancel the promised delivery.
        listener->force = listener->force || force;
        // The account or the connection changed, not the documents, so there is no list of paths
        // to apply.
        listener->readWhole = true;
    }
    deliverPending();
}

void EmbeddedCloudDatabase::onCommitted(const QList<CloudPath> &paths)
{
    bool any = false;
    for (const auto &listener : std::as_const(m_listeners)) {
        for (const CloudPath &path : paths) {
            if (listener->affectedBy(path)) {
                listener->dirty = true;
                any = true;
                // A document listener reads its one document again whatever was written, so one
                // hit is enough; a query listener needs every changed path.
                if (!listener->isQuery)
                    break;
                listener->changedPaths.append(path);
            }
        }
    }
    if (any)
        deliverPending();
}

void EmbeddedCloudDatabase::deliverPending()
{
    // A callback may write, listen or remove listeners: such changes only mark listeners, and
    // this one loop delivers them in turn, so no callback runs inside another.
    if (m_delivering)
        return;
    m_delivering = true;
    QPointer<EmbeddedCloudDatabase> self(this);
    for (;;) {
        std::shared_ptr<Listener> next;
        for (const auto &listener : std::as_const(m_listeners)) {
            if (listener->active && listener->dirty) {
                // The scan stops here and starts over after each delivery, so no iterator into the
                // list is alive while a callback adds or removes listeners.
                next = listener;
                break;
            }
        }
        if (!next)
            break;
        // Both flags are cleared before the callback runs, so a write made inside it marks the
        // listener again and the loop comes back to it.
        next->dirty = false;
        const bool force = std::exchange(next->force, false);
        evaluate(*next, force);
        // The callback may have destroyed this database; then not even m_delivering may be
        // written.
        if (!self)
            return;
    }
    m_delivering = false;
}

// Brings one listener up to date: it reports an error, delivers a snapshot, or stays silent when
// nothing changed. Rights are judged again each time, so a listener can lose access and later
// recover without being registered anew.
void EmbeddedCloudDatabase::evaluate(Listener &listener, bool force)
{
    auto reportError = [&listener](const CloudError &error) {
        if (listener.lastError == error.code())
            return;
        listener.lastError = error.code();
        if (listener.onError)
            listener.onError(error);
    };
    try {
        if (m_context.isOffline()) {
            reportError(offlineError());
            return;
        }
        const bool recovering = !listener.lastError.isEmpty();
        if (!listener.isQuery) {
            DocumentSnapshot snapshot = readDocument(listener.path);
            const bool changed = !listener.delivered || snapshot.exists() != listener.lastData.has_value()
                || (snapshot.exists() && !cloud_value::identical(*snapshot.data(), *listener.lastData));
            if (!(force || changed || recovering))
                return;
            listener.delivered = true;
            listener.lastError.clear();
            listener.lastData = snapshot.data();
            if (listener.onDocument)
                listener.onDocument(snapshot);
            return;
        }
        QList<DocumentChange> changes;
        // Patching needs a delivered result to start from and a known list of changes. The order
        // of the tests matters: evaluateChanges alters the kept result, so it runs only when all
        // the others hold.
        const bool incremental = listener.delivered && !force && !recovering && !listener.readWhole
                                 && evaluateChanges(listener, changes);
        // Cleared on either path, because a whole read takes in these writes too.
        listener.changedPaths.clear();
        listener.readWhole = false;
        if (!incremental) {
            QuerySnapshot whole = readQuery(*listener.query);
            // The first delivery has no earlier result to compare with, so it takes the snapshot's
            // own changes.
            changes = listener.delivered ? QuerySnapshot::changesBetween(listener.lastDocs, whole.docs()) : whole.docChanges();
            // Compares sizes first, so the loop can index both lists with the same i.
            bool reordered = whole.size() != listener.lastDocs.size();
            for (qsizetype i = 0; !reordered && i < whole.size(); ++i)
                reordered = whole.docs()[i].path() != listener.lastDocs[i].path();
            if (!(force || !listener.delivered || !changes.isEmpty() || reordered || recovering))
                return;
            listener.lastDocs = whole.docs();
            listener.lastDataByPath.clear();
            for (const DocumentSnapshot &doc : std::as_const(listener.lastDocs))
                listener.lastDataByPath.insert(doc.path().toString(), *doc.data());
        } else if (changes.isEmpty()) {
            return;
        }
        listener.delivered = true;
        listener.lastError.clear();
        // The result is handed out shared: it is copied only if a receiver still holds it when
        // the next change comes.
        const QuerySnapshot snapshot(listener.lastDocs, {}, std::move(changes));
        if (listener.onQuery)
            listener.onQuery(snapshot);
    } catch (const CloudError &error) {
        reportError(error);
    } catch (const std::exception &error) {
        // A callback that throws must not break the commit that woke it.
        qCWarning(lcEmbeddedDatabase) << "listener callback failed:" << error.what();
    }
}

// Applies the changed paths to the kept result one by one and records each as a change. Indexes
// refer to the list as it stands after the changes before it, so receivers must apply them in
// order. Returning false asks the caller for a whole read.
bool EmbeddedCloudDatabase::evaluateChanges(Listener &listener, QList<DocumentChange> &changes)
{
    const CloudQuery &query = *listener.query;
    // A limit or a cursor makes one write move other documents in or out of the result.
    if (query.limitCount() || query.startAfterCursor() || query.isCollectionGroup())
        return false;
    // With rights judged per document, a single write could make the whole query refused, so only
    // a collection allowed outright is patched.
    if (!trusted() && rules().collectionAccess(query.collectionPath()) != EmbeddedAccessRules::CollectionAccess::Allowed)
        return false;
    const QList<QueryOrder> orders = query.effectiveOrders();
    QList<DocumentSnapshot> &docs = listener.lastDocs;
    // Where a document with this data stands (or would stand) in the result's order.
    auto positionOf = [&](const CloudPath &path, const QVariantMap &data) {
        // Finds the first document that does not sort before the given data; the 0 is only a dummy
        // search value. With kept documents at 1 and 3, a new one at 2 gets index 1.
        const auto it = std::lower_bound(docs.cbegin(), docs.cend(), 0, [&](const DocumentSnapshot &doc, int) {
            return query_matcher::compareResults(orders, doc.path(), *doc.data(), path, data) < 0;
        });
        return static_cast<int>(it - docs.cbegin());
    };
    QSet<QString> seen;
    for (const CloudPath &path : std::as_const(listener.changedPaths)) {
        const QString key = path.toString();
        // The server is read for its present state, so a path written twice since the last
        // delivery gives one change, not two.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const std::optional<EmbeddedDatabaseServer::StoredDocument> stored = m_server.read(path);
        const bool matches = stored && query_matcher::matchesFilters(query, stored->data)
                             && query_matcher::hasOrderFields(orders, stored->data);
        const auto old = listener.lastDataByPath.find(key);
        if (old == listener.lastDataByPath.end()) {
            if (!matches)
                continue;
            DocumentSnapshot doc(path, stored->data, {}, QString::number(stored->version));
            const int newIndex = positionOf(path, stored->data);
            docs.insert(newIndex, doc);
            listener.lastDataByPath.insert(key, stored->data);
            changes.append(DocumentChange{DocumentChange::Type::Added, std::move(doc), -1, newIndex});
            continue;
        }
        if (matches && cloud_value::identical(*old, stored->data))
            continue;
        // The list is still sorted by the old data, so the old data must be used to find the
        // place.
        const int oldIndex = positionOf(path, *old);
        if (oldIndex >= docs.size() || docs[oldIndex].path() != path)
            return false;  // the kept result is not what it should be: read it whole
        if (!matches) {
            const DocumentSnapshot removed = docs.takeAt(oldIndex);
            listener.lastDataByPath.erase(old);
            changes.append(DocumentChange{DocumentChange::Type::Removed, removed, oldIndex, -1});
            continue;
        }
        // A modified document moves only across the documents between its old and new place
        // (most stay where they were), so the rest of the result is not shifted.
        DocumentSnapshot doc(path, stored->data, {}, QString::number(stored->version));
        const auto before = [&](const DocumentSnapshot &other) {
            return query_matcher::compareResults(orders, other.path(), *other.data(), path, stored->data) < 0;
        };
        const auto begin = docs.begin();
        const auto at = begin + oldIndex;
        int newIndex = oldIndex;
        // Moves back if the left neighbour no longer sorts before it. In a1 b2 c3 d4, when d
        // becomes 1.5, the first document not before it is b, so d goes to index 1 and the order
        // is a d b c.
        if (oldIndex > 0 && !before(*(at - 1))) {
            const auto to = std::partition_point(begin, at, before);
            newIndex = static_cast<int>(to - begin);
            std::rotate(to, at, at + 1);
        } else if (oldIndex + 1 < docs.size() && before(*(at + 1))) {
            const auto to = std::partition_point(at + 1, docs.end(), before);
            // The document leaves its old place, so the ones it passes shift left by one. In a1 b2
            // c3 d4, when a becomes 3.5, the search stops at d, index 3, and a ends at index 2: b
            // c a d.
            newIndex = static_cast<int>(to - begin) - 1;
            std::rotate(at, at + 1, to);
        }
        // The rotation moved the old snapshot, so the new one replaces it at its final place; the
        // data map follows, to keep both in step.
        docs[newIndex] = doc;
        *old = stored->data;
        changes.append(DocumentChange{DocumentChange::Type::Modified, std::move(doc), oldIndex, newIndex});
    }
    return true;
}

} // namespace norvale
