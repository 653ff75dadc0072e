/*
 * Talks to a Firestore database over HTTP and keeps listeners on documents and queries up to date.
 * Reads, counts and commits pass through beginCall() and then call(), which adds the token, sends
 * the request and turns a failed answer into a CloudError. A listener is started by a timer and
 * runs either as a Listen stream, when the build and the options allow it, or as a repeated read
 * compared with the previous one. The caller's registration owns the listener and the database
 * holds weak references, so dropping the registration stops it. The listeners share m_delivering,
 * which keeps a snapshot from arriving inside another snapshot's callback.
 */
#include "core/cloud/firebase/firestore_database.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/callable_protocol.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/firebase/firebase_http.h"
#include "core/cloud/firebase/firestore_codec.h"
#include "core/cloud/firebase/listen_target_state.h"
#ifdef NORVALE_FIRESTORE_LISTEN_STREAM
#include "core/cloud/firebase/firestore_listen_stream.h"
#endif
#include "core/network/connectivity_monitor.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFirestore, "norvale.firebase.firestore")

using namespace Qt::StringLiterals;

namespace norvale {

namespace codec = firestore_codec;

namespace {
QByteArray toJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Calls throw this and listeners report it, so being offline carries the same code and text on
// both ways.
CloudError unavailableOffline()
{
    return CloudError(cloud_codes::unavailable, u"The service is currently unavailable (no connection)."_s);
}

// The error an answer stands for: the platform's status when the body names one, else what the
// HTTP status means; a call that got no answer at all could not reach the service.
CloudError errorOf(const FirebaseHttpReply &reply)
{
    // Tested first because without an answer there is neither a body nor an HTTP status to judge
    // by.
    if (!reply.answered()) {
        if (reply.timedOut())
            return CloudError(cloud_codes::deadlineExceeded, u"No answer from the database in time"_s);
        return CloudError(cloud_codes::unavailable, u"The database can't be reached"_s);
    }
    const auto error = reply.error();
    const QString message = error ? error->message : QString();
    if (error && !error->status.isEmpty())
        return CloudError(callable_protocol::codeFromStatus(error->status), message);
    return CloudError(callable_protocol::codeFromHttpStatus(reply.status), message);
}

// One write with a version is enough: the batch is refused as a whole, so commitWrites() can't
// tell which write caused the refusal.
bool holdsVersionCheck(const QList<CloudWrite> &writes)
{
    for (const CloudWrite &w : writes) {
        if (w.precondition.kind == Precondition::Kind::Version)
            return true;
    }
    return false;
}
} // namespace

// The state of one listen() call, shared by its registration and whichever coroutine is working
// for it. It is a QObject so that cancel() can await pollFinished. A set target means the listener
// streams; without one it polls.
struct FirestoreDatabase::Listener : QObject {
    Q_OBJECT
public:
    bool isQuery = false;
    CloudPath path;
    std::optional<CloudQuery> query;
    DocumentCallback onDocument;
    QueryCallback onQuery;
    ErrorCallback onError;
    bool active = true;
    // True while a poll's read or a stream's token request is awaited. A timer that fires
    // meanwhile does nothing, which keeps two reads for one listener from overlapping.
    bool busy = false;
    // Set by poll() along with lastData or lastDocs; the stream leaves all three alone. A listener
    // that falls back from the stream to polling therefore gets its first poll delivered in full.
    bool delivered = false;
    bool failing = false;  // the last poll failed and its error was reported
    TimerHandle timer;
    std::optional<QVariantMap> lastData;
    QList<DocumentSnapshot> lastDocs;
    // The Listen stream's side; none while the listener polls.
    std::unique_ptr<ListenTargetState> target;
#ifdef NORVALE_FIRESTORE_LISTEN_STREAM
    std::unique_ptr<FirestoreListenStream> stream;
#endif
    QList<QJsonObject> backlog;  // stream messages held while another callback runs
    bool drainScheduled = false;
    // The wait before a dropped stream is opened again; a snapshot sets it back to zero.
    std::chrono::milliseconds retryDelay{0};
    // Asks the token source for a fresh token at the next opening. It stays set until a snapshot
    // arrives, so a second refusal in a row is reported instead of being retried at once.
    bool refreshToken = false;

    // Clears active first, since whatever is still under way for this listener tests that flag
    // before it delivers anything.
    void stop()
    {
        active = false;
        timer.cancel();
        closeStream();
    }
    void closeStream()
    {
#ifdef NORVALE_FIRESTORE_LISTEN_STREAM
        if (stream)
            stream->close();
#endif
    }

Q_SIGNALS:
    void pollFinished();
};

// The caller's handle, and the lasting owner of the listener. Destroying it stops the listening
// just as remove() does.
class FirestoreDatabase::Registration final : public ListenerRegistration {
public:
    explicit Registration(std::shared_ptr<Listener> listener) : m_listener(std::move(listener)) {}
    ~Registration() override { remove(); }

    void remove() override
    {
        if (!m_listener)
            return;
        m_listener->stop();
        // The listener is kept rather than released, so that cancel() can still wait for a running
        // read after remove(), and so that a callback may remove its own registration without
        // destroying the listener it runs from.
        m_keepUntilStopped = std::move(m_listener);
    }
    bool isActive() const override { return m_listener && m_listener->active; }
    QCoro::Task<void> cancel() override
    {
        remove();
        // A copy in the coroutine's own frame keeps the listener alive while this waits, even if
        // the registration is destroyed. poll() and openStream() emit pollFinished before they
        // test active, so the waiter is released and the read's result is then dropped.
        std::shared_ptr<Listener> listener = m_keepUntilStopped;
        if (listener && listener->busy)
            co_await qCoro(listener.get(), &Listener::pollFinished);
    }

private:
    std::shared_ptr<Listener> m_listener;
    std::shared_ptr<Listener> m_keepUntilStopped;
};

FirestoreDatabase::FirestoreDatabase(Options options, FirebaseHttp &http, TokenSource tokens, Clock &clock, QObject *parent)
    : m_options(std::move(options)), m_http(http), m_tokens(std::move(tokens)), m_clock(clock)
{
    setParent(parent);
    // The monitor may be null; listeners then learn of a lost connection when they next try to
    // read or open a stream.
    if (ConnectivityMonitor *monitor = m_http.connectivity())
        connect(monitor, &ConnectivityMonitor::changed, this, [this] { onConnectivityChanged(); });
    m_wasOffline = m_http.isOffline();
}

FirestoreDatabase::~FirestoreDatabase()
{
    // Registrations can outlive the database, so each living listener is marked inactive here and
    // its timer and stream are ended.
    for (const auto &weak : std::as_const(m_listeners)) {
        if (auto listener = weak.lock())
            listener->stop();
    }
}

// Opens every one-shot call. m_started is set before the connection is tested, so even a call
// refused for being offline closes the time in which settings may be applied.
void FirestoreDatabase::beginCall()
{
    m_started = true;
    if (m_http.isOffline())
        throw unavailableOffline();
}

// Sends one request and returns the JSON body, an array or an object. A body that is neither gives
// an empty object, which callers reading it through toArray() see as no elements. At most two
// attempts are made: the first failing as unauthenticated leads to a second with a refreshed
// token, and a failure of that one is thrown.
QCoro::Task<QJsonValue> FirestoreDatabase::call(QByteArray method, QByteArray encodedPath, QByteArray body)
{
    // The path arrives percent-encoded already. Joining it as bytes and parsing the whole as
    // encoded keeps an escaped slash inside its segment instead of splitting it.
    const QUrl url = QUrl::fromEncoded(m_options.baseUrl.toEncoded() + encodedPath, QUrl::StrictMode);
    for (int attempt = 0;; ++attempt) {
        // GCC 12 miscompiles a co_await inside a conditional expression: spelled out.
        QString token;
        if (m_tokens)
            token = co_await m_tokens(attempt > 0);
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (!token.isEmpty())
            headers.append({"Authorization", "Bearer " + token.toUtf8()});
        const QByteArray contentType = body.isEmpty() ? QByteArray() : QByteArray("application/json");
        const FirebaseHttpReply reply = co_await m_http.send(url, method, body, contentType, headers, callTimeout());
        const auto error = reply.error();
        // An error in the body counts as a failure even under a successful HTTP status.
        if (reply.ok() && !error) {
            const QJsonDocument json = QJsonDocument::fromJson(reply.body);
            co_return json.isArray() ? QJsonValue(json.array()) : QJsonValue(json.object());
        }
        const CloudError failure = errorOf(reply);
        // An expired ID token: refresh it once and try again.
        if (failure.code() == cloud_codes::unauthenticated && attempt == 0 && m_tokens)
            continue;
        // The platform's message for a missing index says what to create, so it is logged as well
        // as thrown.
        if (failure.code() == cloud_codes::failedPrecondition && failure.message().contains(u"index"_s))
            qCWarning(lcFirestore) << "the query needs an index:" << failure.message();
        throw failure;
    }
}

// For the collection "shops/s1/orders" the request is addressed to "shops/s1", and the query
// itself names "orders".
QByteArray FirestoreDatabase::queryParent(const CloudQuery &query) const
{
    // A collection group is searched from the root; a collection under the document it hangs on.
    return codec::encodedName(m_options.database, query.isCollectionGroup() ? CloudPath() : query.collectionPath().parent());
}

QCoro::Task<DocumentSnapshot> FirestoreDatabase::get(CloudPath documentPath)
{
    // Tested before beginCall(), so a wrong path doesn't count as the first call. As this is a
    // coroutine, the error reaches the caller when the task is awaited.
    if (!documentPath.isDocument())
        throw CloudError(cloud_codes::invalidArgument, u"\""_s + documentPath.toString() + u"\" is not a document path"_s);
    beginCall();
    co_return co_await fetchDocument(std::move(documentPath), {});
}

QCoro::Task<DocumentSnapshot> FirestoreDatabase::fetchDocument(CloudPath path, SnapshotMetadata metadata)
{
    // batchGet answers a missing document as "missing" rather than with an error status.
    QJsonObject body;
    body.insert(u"documents"_s, QJsonArray{codec::documentName(m_options.database, path)});
    const QJsonValue answer = co_await call("POST", codec::encodedName(m_options.database, {}) + ":batchGet", toJson(body));
    // One name was asked for, so the first "found" element is the answer. When none has it, the
    // snapshot carries the path and no data, which is how a missing document looks to the caller.
    for (const QJsonValue &element : answer.toArray()) {
        const QJsonObject found = element.toObject().value(u"found"_s).toObject();
        if (!found.isEmpty())
            co_return codec::decodeDocument(m_options.database, found, metadata);
    }
    co_return DocumentSnapshot(path, std::nullopt, metadata);
}

QCoro::Task<QuerySnapshot> FirestoreDatabase::get(CloudQuery query)
{
    beginCall();
    co_return co_await fetchQuery(std::move(query), {});
}

// Serves both get() and poll(), which differ in the metadata they pass. It leaves out beginCall(),
// as poll() tests the connection itself and reports to a callback rather than throwing.
QCoro::Task<QuerySnapshot> FirestoreDatabase::fetchQuery(CloudQuery query, SnapshotMetadata metadata)
{
    QJsonObject body;
    body.insert(u"structuredQuery"_s, codec::encodeQuery(m_options.database, query));
    const QJsonValue answer = co_await call("POST", queryParent(query) + ":runQuery", toJson(body));
    QList<DocumentSnapshot> docs;
    for (const QJsonValue &element : answer.toArray()) {
        const QJsonObject document = element.toObject().value(u"document"_s).toObject();
        // An element may carry no document, as in the answer to a query that matches nothing; it
        // is skipped so that it doesn't become an empty snapshot.
        if (!document.isEmpty())
            docs.append(codec::decodeDocument(m_options.database, document, metadata));
    }
    co_return QuerySnapshot(std::move(docs), metadata);
}

// Lets the server count, so no documents travel. The alias chosen here is the key under which the
// result is found again below, so the two must stay the same.
QCoro::Task<qint64> FirestoreDatabase::count(CloudQuery query)
{
    beginCall();
    QJsonObject countAggregation;
    countAggregation.insert(u"alias"_s, u"count"_s);
    countAggregation.insert(u"count"_s, QJsonObject());
    QJsonObject aggregation;
    aggregation.insert(u"structuredQuery"_s, codec::encodeQuery(m_options.database, query));
    aggregation.insert(u"aggregations"_s, QJsonArray{countAggregation});
    QJsonObject body;
    body.insert(u"structuredAggregationQuery"_s, aggregation);
    const QJsonValue answer = co_await call("POST", queryParent(query) + ":runAggregationQuery", toJson(body));
    for (const QJsonValue &element : answer.toArray()) {
        const QJsonObject fields = element.toObject().value(u"result"_s).toObject().value(u"aggregateFields"_s).toObject();
        if (fields.contains(u"count"_s))
            co_return codec::decodeValue(fields.value(u"count"_s).toObject()).toLongLong();
    }
    throw CloudError(cloud_codes::internal, u"The count came back without a result"_s);
}

// Sends all writes in one commit, which the platform applies entirely or not at all. An impossible
// version is refused while encoding, before anything has been sent.
QCoro::Task<void> FirestoreDatabase::commitWrites(QList<CloudWrite> writes)
{
    beginCall();
    QJsonArray encoded;
    for (const CloudWrite &w : writes) {
        // A version this backend never gave can't match the stored document.
        if (w.precondition.kind == Precondition::Kind::Version && !w.precondition.version.isEmpty()
            && !codec::isPlatformVersion(w.precondition.version))
            throw CloudError(cloud_codes::aborted, u"The document is not at the version the write expects"_s);
        encoded.append(codec::encodeWrite(m_options.database, w));
    }
    QJsonObject body;
    body.insert(u"writes"_s, encoded);
    try {
        co_await call("POST", codec::encodedName(m_options.database, {}) + ":commit", toJson(body));
    } catch (const CloudError &e) {
        // A document that a transaction read and that changed, appeared or vanished since is a
        // conflict: the transaction runs again on fresh reads.
        const bool versionFailed = e.code() == cloud_codes::failedPrecondition || e.code() == cloud_codes::alreadyExists
            || e.code() == cloud_codes::notFound;
        // Without a version check the platform's code is passed on: a plain update of a missing
        // document stays notFound, while the same answer to a batch holding a version becomes
        // aborted. The list is read here after the request, so it must not be moved from above.
        if (versionFailed && holdsVersionCheck(writes))
            throw CloudError(cloud_codes::aborted, e.message());
        throw;
    }
}

// There is no switched-off state to leave, so this just tells whether the machine is online. It
// doesn't set m_started, so settings may still be applied afterwards.
QCoro::Task<void> FirestoreDatabase::enableNetwork()
{
    if (m_http.isOffline())
        throw unavailableOffline();
    co_return;
}

QCoro::Task<void> FirestoreDatabase::applySettings(DatabaseSettings)
{
    // This client keeps no local cache: the settings apply to nothing, but they are refused
    // after the first call as the platform's client refuses them.
    if (m_started)
        throw CloudError(cloud_codes::failedPrecondition, u"Settings can only be applied before the first call"_s);
    co_return;
}

// No cache exists to be cleared; what remains is the rule that this comes before the first call.
QCoro::Task<void> FirestoreDatabase::clearPersistence()
{
    if (m_started)
        throw CloudError(cloud_codes::failedPrecondition, u"Persistence can only be cleared before the first call"_s);
    co_return;
}

std::unique_ptr<ListenerRegistration> FirestoreDatabase::listen(CloudPath documentPath, DocumentCallback onSnapshot,
                                                                ErrorCallback onError, ListenOptions)
{
    // Unlike get(), this is no coroutine, so a wrong path throws straight from listen() and not
    // through onError.
    if (!documentPath.isDocument())
        throw CloudError(cloud_codes::invalidArgument, u"\""_s + documentPath.toString() + u"\" is not a document path"_s);
    auto listener = std::make_shared<Listener>();
    listener->path = std::move(documentPath);
    listener->onDocument = std::move(onSnapshot);
    listener->onError = std::move(onError);
    return addListener(std::move(listener));
}

std::unique_ptr<ListenerRegistration> FirestoreDatabase::listen(CloudQuery query, QueryCallback onSnapshot,
                                                                ErrorCallback onError, ListenOptions)
{
    auto listener = std::make_shared<Listener>();
    listener->isQuery = true;
    listener->query = std::move(query);
    listener->onQuery = std::move(onSnapshot);
    listener->onError = std::move(onError);
    return addListener(std::move(listener));
}

// Being offline is no reason to refuse here: the first run of the timer reports it through
// onError. Entries whose listener is gone are dropped on the way, which keeps the list from
// growing without end. The target made here decides between stream and poll.
std::unique_ptr<ListenerRegistration> FirestoreDatabase::addListener(std::shared_ptr<Listener> listener)
{
    m_started = true;
    m_listeners.removeIf([](const std::weak_ptr<Listener> &l) { return l.expired(); });
    m_listeners.append(listener);
    if (streams()) {
        if (listener->isQuery)
            listener->target = std::make_unique<ListenTargetState>(m_options.database, *listener->query);
        else
            listener->target = std::make_unique<ListenTargetState>(m_options.database, listener->path);
    }
    // The first state comes from the event loop, never from inside listen().
    schedule(listener, std::chrono::milliseconds(0));
    // From here on the registration holds the lasting reference; a caller that ignores the
    // returned pointer ends the listening at once.
    return std::make_unique<Registration>(std::move(listener));
}

// Replaces any pending timer, so a listener has at most one run ahead of it. The timer holds a
// weak reference and thus doesn't prolong the listener's life, while the coroutine it starts takes
// a shared one and keeps the listener until it is done.
void FirestoreDatabase::schedule(const std::shared_ptr<Listener> &listener, std::chrono::milliseconds delay)
{
    if (!listener->active)
        return;
    listener->timer.cancel();
    std::weak_ptr<Listener> weak = listener;
    listener->timer = m_clock.callAfter(delay, this, [this, weak] {
        auto l = weak.lock();
        if (!l || !l->active || l->busy)
            return;
        if (l->target)
            startDetached(openStream(l), u"firestore listen stream"_s);
        else
            startDetached(poll(l), u"firestore listener poll"_s);
    });
}

// Reports the first failure of a row and stays silent until a success clears the flag. The flag is
// set before the callback runs, so an error raised again from inside it isn't reported twice.
void FirestoreDatabase::reportOnce(Listener &listener, const CloudError &error)
{
    if (listener.failing)
        return;
    listener.failing = true;
    listener.onError(error);
}

bool FirestoreDatabase::hasListenStream()
{
#ifdef NORVALE_FIRESTORE_LISTEN_STREAM
    return true;
#else
    return false;
#endif
}

bool FirestoreDatabase::streams() const
{
    return m_options.listenStream && hasListenStream();
}

QCoro::Task<void> FirestoreDatabase::openStream(std::shared_ptr<Listener> listener)
{
#ifdef NORVALE_FIRESTORE_LISTEN_STREAM
    if (m_http.isOffline()) {
        // The connectivity signal opens the stream again when the machine is back online.
        reportOnce(*listener, unavailableOffline());
        co_return;
    }
    QString token;
    std::optional<CloudError> failure;
    // Only the token is awaited here, so busy covers that wait and not the life of the stream.
    listener->busy = true;
    try {
        if (m_tokens)
            token = co_await m_tokens(listener->refreshToken);
    } catch (const AppError &e) {
        failure = CloudError(cloud_codes::unauthenticated, e.message());
    }
    listener->busy = false;
    Q_EMIT listener->pollFinished();
    if (!listener->active)
        co_return;
    // A failed token request takes the same way as a refused stream: one immediate retry with a
    // fresh token, then a report and growing delays.
    if (failure) {
        onStreamEnded(listener, failure->code(), failure->message());
        co_return;
    }
    // Made once and opened again after each drop, so the signals are connected a single time.
    if (!listener->stream) {
        const QUrl &base = m_options.baseUrl;
        const bool plainText = base.scheme() == u"http"_s;
        // The stream wants a host with a port, so the scheme's default fills in a missing one: 80
        // for http, otherwise 443.
        const QString host = base.host() + u':' + QString::number(base.port(plainText ? 80 : 443));
        listener->stream = std::make_unique<FirestoreListenStream>(host, plainText, m_options.database);
        // The listener owns the stream, so a shared pointer in these handlers would form a cycle
        // and neither would be destroyed.
        std::weak_ptr<Listener> weak = listener;
        connect(listener->stream.get(), &FirestoreListenStream::message, this, [this, weak](const QJsonObject &message) {
            if (auto l = weak.lock(); l && l->active)
                onStreamMessage(l, message);
        });
        connect(listener->stream.get(), &FirestoreListenStream::ended, this, [this, weak](const QString &code, const QString &text) {
            if (auto l = weak.lock(); l && l->active)
                onStreamEnded(l, code, text);
        });
    }
    listener->stream->open(listener->target->addTargetRequest(), token);
#else
    // Never scheduled: without the stream every listener polls.
    Q_UNUSED(listener);
    co_return;
#endif
}

void FirestoreDatabase::onStreamMessage(const std::shared_ptr<Listener> &listener, const QJsonObject &message)
{
    listener->backlog.append(message);
    drainBacklog(listener);
}

void FirestoreDatabase::drainBacklog(const std::shared_ptr<Listener> &listener)
{
    // Never inside another listener's callback (one that writes runs the event loop): the
    // messages wait, in order, until it has returned.
    if (m_delivering) {
        // One timer per listener is enough, however many messages come in meanwhile, because a
        // drain empties the whole backlog.
        if (!listener->drainScheduled) {
            listener->drainScheduled = true;
            std::weak_ptr<Listener> weak = listener;
            m_clock.callAfter(std::chrono::milliseconds(10), this, [this, weak] {
                if (auto l = weak.lock()) {
                    l->drainScheduled = false;
                    drainBacklog(l);
                }
            });
        }
        return;
    }
    m_delivering = true;
    // Each condition is tested again for every message, since applying one can stop the listener,
    // drop its target or clear the backlog. A message that arrives for this listener during its
    // own callback is appended and picked up by this same loop.
    while (listener->active && listener->target && !listener->backlog.isEmpty())
        applyStreamMessage(listener, listener->backlog.takeFirst());
    m_delivering = false;
}

// Feeds one message to the target's state and acts on the outcome. A Refused event must carry an
// error and a document's Snapshot event at least one entry, as both are read without a test.
void FirestoreDatabase::applyStreamMessage(const std::shared_ptr<Listener> &listener, const QJsonObject &message)
{
    ListenEvent event = listener->target->apply(message);
    switch (event.kind) {
    case ListenEvent::Kind::Nothing:
        return;
    case ListenEvent::Kind::Relisten:
        // The held messages belong to the stream being closed and must not be applied to the one
        // opened next.
        listener->backlog.clear();
        listener->closeStream();
        schedule(listener, std::chrono::milliseconds(0));
        return;
    case ListenEvent::Kind::Refused:
        listener->backlog.clear();
        listener->closeStream();
        onStreamEnded(listener, event.error->code(), event.error->message());
        return;
    case ListenEvent::Kind::Snapshot:
        // All failure state is cleared before the callback, so the next drop is reported again and
        // waits 250 ms.
        listener->failing = false;
        listener->refreshToken = false;
        listener->retryDelay = std::chrono::milliseconds(0);
        if (listener->isQuery)
            listener->onQuery(QuerySnapshot(std::move(event.docs), {}, std::move(event.changes)));
        else
            listener->onDocument(event.docs.first());
        return;
    }
}

// Decides how a listener goes on after its stream has ended: at once with a fresh token, by
// polling, or by opening again after a delay. An end with "ok" is no error and isn't reported, but
// the stream is still opened again.
void FirestoreDatabase::onStreamEnded(const std::shared_ptr<Listener> &listener, const QString &code, const QString &text)
{
    using std::chrono::milliseconds;
    if (code == cloud_codes::unauthenticated && !listener->refreshToken) {
        // An expired ID token: open again at once with a fresh one.
        listener->refreshToken = true;
        schedule(listener, milliseconds(0));
        return;
    }
#ifdef NORVALE_FIRESTORE_LISTEN_STREAM
    if (code == u"unimplemented"_s) {
        // The server (or a proxy before it) does not speak the stream: this listener polls.
        qCWarning(lcFirestore) << "the Listen stream can't be opened, polling instead:" << text;
        // This can run inside the stream's own ended signal, so the object is left to the event
        // loop to delete. Without a target, schedule() picks poll() from now on, and nothing gives
        // this listener a target again.
        listener->stream.release()->deleteLater();
        listener->target.reset();
        schedule(listener, milliseconds(0));
        return;
    }
#endif
    if (code != u"ok"_s)
        reportOnce(*listener, CloudError(code, text));
    // A dropped stream is opened again, sooner after a stream that had delivered.
    listener->retryDelay = std::clamp(listener->retryDelay * 2, milliseconds(250), milliseconds(4000));
    schedule(listener, listener->retryDelay);
}

// Reads once, delivers what changed and schedules the next read. Offline it returns without
// scheduling, so onConnectivityChanged() has to start it again.
QCoro::Task<void> FirestoreDatabase::poll(std::shared_ptr<Listener> listener)
{
    if (m_http.isOffline()) {
        // The connectivity signal polls again when the machine is back online.
        reportOnce(*listener, unavailableOffline());
        co_return;
    }
    const SnapshotMetadata metadata{false, false, m_options.pollInterval};
    std::optional<DocumentSnapshot> doc;
    std::optional<QuerySnapshot> result;
    std::optional<CloudError> failure;
    listener->busy = true;
    try {
        if (listener->isQuery)
            result = co_await fetchQuery(*listener->query, metadata);
        else
            doc = co_await fetchDocument(listener->path, metadata);
    } catch (const CloudError &e) {
        failure = e;
    } catch (const AppError &e) {
        failure = CloudError(cloud_codes::internal, e.message());
    }
    listener->busy = false;
    Q_EMIT listener->pollFinished();
    if (!listener->active)
        co_return;
    // The result is dropped, not kept. Nothing is lost, as lastData and lastDocs are untouched and
    // the next read is compared with the same state.
    if (m_delivering) {
        // Never inside another listener's callback: read again right after it.
        schedule(listener, std::chrono::milliseconds(10));
        co_return;
    }
    m_delivering = true;
    if (failure) {
        if (!listener->failing)
            listener->onError(*failure);
        listener->failing = true;
    } else if (doc) {
        // A first result counts as changed, and so does a document that appeared or vanished. The
        // contents are compared last, when both sides are known to hold data or both to hold none,
        // so lastData is safe to dereference; missing twice in a row is no change.
        const bool changed = !listener->delivered || doc->data().has_value() != listener->lastData.has_value()
            || (doc->data() && !cloud_value::identical(*doc->data(), *listener->lastData));
        // Cleared even when nothing changed: a recovery with the same data brings no callback, but
        // the next failure is reported again.
        listener->failing = false;
        if (changed) {
            listener->delivered = true;
            listener->lastData = doc->data();
            listener->onDocument(*doc);
        }
    } else if (result) {
        // A poll reads the whole result again: what changed is found by comparing it with the
        // previous one.
        QList<DocumentChange> changes = listener->delivered ? QuerySnapshot::changesBetween(listener->lastDocs, result->docs())
                                                            : result->docChanges();
        // Results of different length are already changed here, so the loop below runs on equal
        // lengths and its index stays inside lastDocs.
        bool changed = !listener->delivered || !changes.isEmpty() || result->size() != listener->lastDocs.size();
        // Catches a new order that the list of changes doesn't show: going from a, b to b, a
        // differs at the first place.
        for (qsizetype i = 0; !changed && i < result->size(); ++i)
            changed = result->docs()[i].path() != listener->lastDocs[i].path();
        listener->failing = false;
        if (changed) {
            listener->delivered = true;
            listener->lastDocs = result->docs();
            listener->onQuery(QuerySnapshot(result->docs(), result->metadata(), std::move(changes)));
        }
    }
    m_delivering = false;
    // The interval counts from the end of this read and its callback, so a slow answer delays the
    // next read instead of overlapping it. If the callback stopped the listener, schedule() does
    // nothing.
    schedule(listener, m_options.pollInterval);
}

void FirestoreDatabase::onConnectivityChanged()
{
    const bool offline = m_http.isOffline();
    // The signal can come without the offline state having changed; acting on it then would
    // restart listeners for no reason.
    if (offline == m_wasOffline)
        return;
    m_wasOffline = offline;
    for (const auto &weak : std::as_const(m_listeners)) {
        auto listener = weak.lock();
        if (!listener || !listener->active)
            continue;
        if (offline) {
            listener->closeStream();
            reportOnce(*listener, unavailableOffline());
        } else if (!listener->busy) {
            // Replaces a longer wait still pending, so listeners catch up at once. A busy listener
            // is passed over because its coroutine goes on by itself when its wait ends.
            schedule(listener, std::chrono::milliseconds(0));
        }
    }
}

} // namespace norvale

#include "firestore_database.moc"
