/*
 * Turns the JSON messages of one Listen target into snapshots. Document changes gather in a map by
 * resource name and stay unseen until a global NO_CHANGE with a read time arrives after CURRENT.
 * The map is then sorted, cut to the query's limit and compared with the last delivered list,
 * which yields the changes. That delivered list outlives a restart of the target, so a listener
 * hears only of real differences. After a Relisten the token is gone, and the next
 * addTargetRequest() asks for the whole target.
 */
#include "core/cloud/firebase/listen_target_state.h"

#include "core/cloud/callable_protocol.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/firebase/firestore_codec.h"
#include "core/cloud/query_matcher.h"

#include <QJsonArray>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace norvale {

namespace codec = firestore_codec;

namespace {
// A missing list reads as an empty array and gives false. That an empty list stands for every
// target is apply()'s concern, not decided here.
bool names(const QJsonValue &ids, int targetId)
{
    const QJsonArray list = ids.toArray();
    return std::any_of(list.begin(), list.end(), [targetId](const QJsonValue &v) { return v.toInt() == targetId; });
}

// Two absent documents count as the same; two existing ones must agree in version and in data.
// Paths are not compared, since the callers pair the documents by path first.
bool sameDocument(const DocumentSnapshot &a, const DocumentSnapshot &b)
{
    if (a.exists() != b.exists())
        return false;
    return !a.exists() || (a.version() == b.version() && cloud_value::identical(*a.data(), *b.data()));
}

int indexOf(const QList<DocumentSnapshot> &docs, const CloudPath &path)
{
    for (qsizetype i = 0; i < docs.size(); ++i) {
        if (docs[i].path() == path)
            return int(i);
    }
    return -1;
}
} // namespace

QString codeFromGrpcStatus(int status)
{
    // The position is the gRPC status number, so the order must not change: 7 gives
    // PERMISSION_DENIED. Numbers outside 0 to 16 become the internal code.
    static const std::array<const char *, 17> kStatuses = {
        "OK",        "CANCELLED",         "UNKNOWN",      "INVALID_ARGUMENT", "DEADLINE_EXCEEDED", "NOT_FOUND",
        "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION", "ABORTED",
        "OUT_OF_RANGE", "UNIMPLEMENTED", "INTERNAL", "UNAVAILABLE", "DATA_LOSS", "UNAUTHENTICATED"};
    if (status == 0)
        return u"ok"_s;
    if (status < 0 || status >= int(kStatuses.size()))
        return cloud_codes::internal;
    return callable_protocol::codeFromStatus(QString::fromLatin1(kStatuses[size_t(status)]));
}

ListenTargetState::ListenTargetState(QString database, CloudPath document)
    : m_database(std::move(database)), m_document(std::move(document))
{
}

ListenTargetState::ListenTargetState(QString database, CloudQuery query)
    : m_database(std::move(database)), m_query(std::move(query))
{
}

QJsonObject ListenTargetState::addTargetRequest() const
{
    QJsonObject target;
    target.insert(u"targetId"_s, kTargetId);
    if (m_query) {
        // A collection group is searched from the root; a collection under the document it hangs on.
        const CloudPath parent = m_query->isCollectionGroup() ? CloudPath() : m_query->collectionPath().parent();
        QJsonObject query;
        query.insert(u"parent"_s, codec::documentName(m_database, parent));
        query.insert(u"structuredQuery"_s, codec::encodeQuery(m_database, *m_query));
        target.insert(u"query"_s, query);
    } else {
        QJsonObject documents;
        documents.insert(u"documents"_s, QJsonArray{codec::documentName(m_database, m_document)});
        target.insert(u"documents"_s, documents);
    }
    // With a token the server sends only what changed since then, and apply() lays that over the
    // documents still held in m_docs.
    if (!m_resumeToken.isEmpty())
        target.insert(u"resumeToken"_s, m_resumeToken);
    QJsonObject request;
    request.insert(u"database"_s, m_database);
    request.insert(u"addTarget"_s, target);
    return request;
}

// Leaves m_delivered and m_lastDelivered alone, so the first snapshot after a restart is compared
// with what the listener last saw, and an unchanged result is not delivered again.
void ListenTargetState::forget()
{
    m_resumeToken.clear();
    m_current = false;
    m_docs.clear();
}

ListenEvent ListenTargetState::apply(const QJsonObject &response)
{
    if (response.contains(u"targetChange"_s)) {
        const QJsonObject change = response.value(u"targetChange"_s).toObject();
        // NO_CHANGE is the field's default, so its name is left out of the message.
        const QString type = change.value(u"targetChangeType"_s).toString(u"NO_CHANGE"_s);
        const QJsonValue ids = change.value(u"targetIds"_s);
        const bool global = ids.toArray().isEmpty();
        if (!global && !names(ids, kTargetId))
            return {};
        const QString token = change.value(u"resumeToken"_s).toString();
        if (type == u"REMOVE"_s) {
            const QJsonObject cause = change.value(u"cause"_s).toObject();
            // A removal while a token is held is taken as a rejected token and tried once more
            // without it. If the fresh target is removed before it gains a token, this test fails
            // and the removal is reported as Refused, which ends the retries.
            if (!m_resumeToken.isEmpty()) {
                // A token the server no longer honours (its data was reset): start the target afresh.
                forget();
                return {ListenEvent::Kind::Relisten, {}, {}, {}};
            }
            ListenEvent refused{ListenEvent::Kind::Refused, {}, {}, {}};
            // A cause without a code falls back to 2, which is UNKNOWN.
            refused.error = CloudError(codeFromGrpcStatus(cause.value(u"code"_s).toInt(2)), cause.value(u"message"_s).toString());
            return refused;
        }
        if (type == u"RESET"_s) {
            // The server sends the documents anew after a reset, so nothing may be delivered until
            // the next CURRENT.
            m_docs.clear();
            m_current = false;
        } else if (type == u"CURRENT"_s) {
            // Being current does not deliver by itself; the snapshot waits for a global change
            // with a read time.
            m_current = true;
        }
        // Before CURRENT the buffer may hold only part of the result, and resuming from there
        // would lose the rest. A token that arrives on the CURRENT message itself is kept, as the
        // flag was set just above.
        if (!token.isEmpty() && m_current)
            m_resumeToken = token;
        // A change for every target at a read time is a consistent point of all of them.
        if (type == u"NO_CHANGE"_s && global && change.contains(u"readTime"_s) && m_current)
            return snapshotIfChanged();
        return {};
    }
    if (response.contains(u"documentChange"_s)) {
        const QJsonObject change = response.value(u"documentChange"_s).toObject();
        const QJsonObject document = change.value(u"document"_s).toObject();
        const QString name = document.value(u"name"_s).toString();
        // A document that still matches is stored whole, replacing its older state; one that has
        // left the result is dropped. The listener learns of either at the next consistent point.
        if (names(change.value(u"targetIds"_s), kTargetId))
            m_docs.insert(name, codec::decodeDocument(m_database, document));
        else if (names(change.value(u"removedTargetIds"_s), kTargetId))
            m_docs.remove(name);
        return {};
    }
    for (const QString &key : {u"documentDelete"_s, u"documentRemove"_s}) {
        if (response.contains(key)) {
            // Both forms carry just the resource name, and removing a name that is not held
            // changes nothing.
            m_docs.remove(response.value(key).toObject().value(u"document"_s).toString());
            return {};
        }
    }
    if (response.contains(u"filter"_s)) {
        // The server counts the target's documents; a different count means this side missed a
        // removal (a resumed stream only tells of what changed), so the target starts afresh.
        const QJsonObject filter = response.value(u"filter"_s).toObject();
        // A count of zero may be absent from the JSON and reads as 0, so an emptied result is
        // checked too. With 3 documents held and a count of 2, the target is opened again.
        if (filter.value(u"targetId"_s).toInt() == kTargetId && filter.value(u"count"_s).toInt() != m_docs.size()) {
            forget();
            return {ListenEvent::Kind::Relisten, {}, {}, {}};
        }
    }
    return {};
}

// Needs m_query, so it is reached only on the query paths. It is a strict "less than", as
// std::sort and std::lower_bound require.
bool ListenTargetState::inOrder(const DocumentSnapshot &a, const DocumentSnapshot &b) const
{
    return query_matcher::compareResults(m_query->effectiveOrders(), a.path(), a.data().value_or(QVariantMap()), b.path(),
                                         b.data().value_or(QVariantMap()))
        < 0;
}

QList<DocumentSnapshot> ListenTargetState::currentDocs() const
{
    if (!m_query) {
        const auto found = m_docs.constFind(codec::documentName(m_database, m_document));
        // A document that is not in the buffer still gives one snapshot, without data, so the
        // listener is told that it does not exist. snapshotIfChanged() relies on this list never
        // being empty.
        return {found != m_docs.cend() ? *found : DocumentSnapshot(m_document, std::nullopt)};
    }
    QList<DocumentSnapshot> docs(m_docs.cbegin(), m_docs.cend());
    std::sort(docs.begin(), docs.end(), [this](const DocumentSnapshot &a, const DocumentSnapshot &b) { return inOrder(a, b); });
    // Cut after sorting, so the head of the query's order remains: limit 2 with A, B and C
    // buffered delivers A and B.
    if (const auto limit = m_query->limitCount(); limit && docs.size() > *limit)
        docs.resize(*limit);
    return docs;
}

ListenEvent ListenTargetState::snapshotIfChanged()
{
    QList<DocumentSnapshot> docs = currentDocs();
    QList<DocumentChange> changes;
    if (m_query) {
        changes = changesSince(m_delivered ? m_lastDelivered : QList<DocumentSnapshot>(), docs);
        // The first snapshot goes out even when it is empty; otherwise a listener could not tell
        // an empty result from one still loading.
        if (m_delivered && changes.isEmpty())
            return {};
    } else if (m_delivered && sameDocument(m_lastDelivered.first(), docs.first())) {
        return {};
    }
    m_delivered = true;
    m_lastDelivered = docs;
    return {ListenEvent::Kind::Snapshot, std::move(docs), std::move(changes), {}};
}

QList<DocumentChange> ListenTargetState::changesSince(const QList<DocumentSnapshot> &before,
                                                            const QList<DocumentSnapshot> &after) const
{
    using Type = DocumentChange::Type;
    QList<DocumentChange> removed;
    QList<DocumentChange> added;
    QList<DocumentChange> modified;
    for (const DocumentSnapshot &old : before) {
        if (indexOf(after, old.path()) < 0)
            removed.append({Type::Removed, old, -1, -1});
    }
    for (const DocumentSnapshot &now : after) {
        const int was = indexOf(before, now.path());
        if (was < 0)
            added.append({Type::Added, now, -1, -1});
        else if (!sameDocument(before[was], now))
            modified.append({Type::Modified, now, -1, -1});
    }
    // Removals first, then additions, then modifications, each in the query's order; every
    // index is taken in the list as it stands after the changes before it.
    QList<DocumentChange> changes = removed + added + modified;
    // Example, ordered by a number: A1 B2 C3 becomes C0 B2 D5. Removing A has oldIndex 0 and
    // leaves B2 C3; adding D has newIndex 2; modifying C has oldIndex 1 and newIndex 0, which ends
    // in C0 B2 D5.
    QList<DocumentSnapshot> running = before;
    for (DocumentChange &change : changes) {
        if (change.type != Type::Added) {
            // Always found, as a removed or modified document comes from `before` and has not been
            // taken out yet.
            change.oldIndex = indexOf(running, change.document.path());
            running.removeAt(change.oldIndex);
        }
        if (change.type != Type::Removed) {
            // The binary search needs a sorted list. It stays sorted because a modified document's
            // old state is taken out before its new place is sought.
            const auto at = std::lower_bound(running.begin(), running.end(), change.document,
                                             [this](const DocumentSnapshot &a, const DocumentSnapshot &b) { return inOrder(a, b); });
            change.newIndex = int(at - running.begin());
            running.insert(at, change.document);
        }
    }
    return changes;
}

} // namespace norvale
