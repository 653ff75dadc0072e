/*
 * Carries queued changes of a shop's records to the cloud so that sending one again doesn't apply
 * it twice. A lone record and a batch take separate routes, but both build their documents with
 * prepare, then run a transaction that looks for a marker left by an earlier delivery, checks what
 * stands at the target, and commits the change together with its marker. What happened comes back
 * as a WriteOutcome, into which classify also turns errors. Apart from that path, CloudSyncReports
 * puts dead letters and stale-queue counts into the cloud's system logs.
 */
#include "core/sync/cloud_sync_writer.h"

#include "core/base/app_error.h"
#include "core/base/timestamp.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_transaction.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/field_path.h"
#include "core/cloud/field_value.h"
#include "core/sync/retry_wrappers.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QStringList>

#include <array>
#include <functional>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSyncWriter, "norvale.sync.writer")

namespace norvale {

namespace {
constexpr qint64 kMarkerLifetimeSeconds = 5'184'000;  // 60 days
const QString kPlatform = u"windows"_s;

const QString kType = u"@type"_s;

// Queued data holds field operations and timestamps as plain maps with an "@type" key, which
// prepare swaps for real cloud values. A map whose "@type" is null counts as ordinary data.
bool isMarker(const QVariant &value)
{
    if (value.metaType().id() != QMetaType::QVariantMap)
        return false;
    const QVariant type = value.toMap().value(kType);
    return type.isValid() && !type.isNull();
}

// Booleans and numeric strings are left out on purpose of the comparison: _deepEquals must not
// take true for 1, or "5" for 5.
bool isNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A whole-document set can't carry a field's removal: a field removed from a document that is
// written anew is simply not there.
QVariantMap withoutRemovals(QVariantMap doc)
{
    // Only delete sentinels are dropped. Increments and the other sentinels stay in the document,
    // since a set can carry them.
    doc.removeIf([](const std::pair<const QString &, QVariant &> &entry) {
        const FieldValue *sentinel = FieldValue::from(entry.second);
        return sentinel && sentinel->kind() == FieldValue::Kind::Delete;
    });
    return doc;
}

// Field paths as the nested maps they name: {"a.b": 1} is {"a": {"b": 1}}.
QVariantMap nestedFields(const QVariantMap &paths)
{
    QVariantMap out;
    const std::function<void(QVariantMap &, const QStringList &, int, const QVariant &)> place =
        [&place](QVariantMap &into, const QStringList &segments, int at, const QVariant &value) {
            if (at == segments.size() - 1) {
                into.insert(segments[at], value);
                return;
            }
            // The inner map is a copy, so it is put back after the recursion; without that the
            // nested value would be lost. Starting from what is already there keeps siblings:
            // "a.b": 1 gives {"a": {"b": 1}}, then "a.c": 2 finds {"b": 1} and leaves {"a": {"b":
            // 1, "c": 2}}.
            QVariantMap inner = into.value(segments[at]).toMap();
            place(inner, segments, at + 1, value);
            into.insert(segments[at], inner);
        };
    for (auto it = paths.cbegin(); it != paths.cend(); ++it)
        place(out, FieldPath::parse(it.key()).segments(), 0, it.value());
    return out;
}

// A change of a record the cloud doesn't hold creates its document only with the fields without
// which readers refuse a document of that collection (keyed by the collection's last segment): a
// stock change alone would make a product without name or price, which comes back to every till.
// Documents of other collections (settings, running totals) may be made by their first change.
bool carriesTheRecord(const QString &collection, const QVariantMap &data)
{
    static const QHash<QString, QStringList> kRequired{
        {u"products"_s, {u"name"_s}},
        {u"composite_products"_s, {u"name"_s}},
    };
    const auto required = kRequired.constFind(collection.section(u'/', -1));
    if (required == kRequired.cend())
        return true;
    // Presence of the key is enough; its value isn't looked at. A product change of {"stock": 3}
    // fails here, one of {"name": "Tea", "stock": 3} passes.
    for (const QString &field : *required) {
        if (!data.contains(field))
            return false;
    }
    return true;
}

QString missingDocumentReason(const CloudPath &target)
{
    return u"not-found: "_s + target.toString() + u" is not in the cloud; a change waits for the record itself"_s;
}

// A whole amount is sent as an integer even when it was queued as a double, so an integer field in
// the cloud stays an integer: 2.0 becomes an increment by the integer 2, while 2.5 stays a double.
QVariant incrementOf(const QVariant &amount)
{
    if (amount.metaType().id() == QMetaType::Double || amount.metaType().id() == QMetaType::Float) {
        const double d = amount.toDouble();
        if (std::floor(d) != d)
            return FieldValue::increment(d);
        return FieldValue::increment(static_cast<qint64>(d));
    }
    return FieldValue::increment(static_cast<qint64>(amount.toLongLong()));
}
} // namespace

// uploads may be null and onWritten empty: picture operations then end as failed, and no notice is
// given. Shop creation isn't passed in here, so writeSingle checks for it before use.
CloudSyncWriter::CloudSyncWriter(CloudDatabase &database, Clock &clock, SyncUploadHandler *uploads, ChangeNotice onWritten)
    : m_database(database), m_clock(clock), m_uploads(uploads), m_onWritten(std::move(onWritten))
{
}

// A change of the shop's own record goes to the shop document itself; everything else lies beneath
// it. For shop "s1", collection "products" and document "p1" the target is shops/s1/products/p1,
// while collection "shops" with document "s1" gives shops/s1.
CloudPath CloudSyncWriter::targetPath(const SyncTransaction &t)
{
    const QString documentId = t.targetDocumentId();
    const CloudPath shop = CloudPath::fromSegments({u"shops"_s, t.shopId});
    if (t.collection == u"shops"_s && documentId == t.shopId)
        return shop;
    return shop.child(t.collection).child(documentId);
}

// Record markers, keyed by sync id, and batch markers, keyed by the batch's token, share this one
// collection per shop.
CloudPath CloudSyncWriter::markerPath(const QString &shopId, const QString &key)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, u"_sync_ids"_s, key});
}

bool CloudSyncWriter::_isLocalFilePath(const QString &text)
{
    static const std::array<QString, 8> prefixes{u"local://"_s, u"file://"_s, u"blob:"_s,  u"/data/"_s,
                                                 u"/storage/"_s, u"/Users/"_s, u"/home/"_s, u"/tmp/"_s};
    for (const QString &prefix : prefixes) {
        if (text.startsWith(prefix))
            return true;
    }
    // A Windows drive path: "C:/a.png" and "C:\a.png" match, a bare "C:" is too short. The size
    // test also keeps at(1) and at(2) within the text.
    return text.size() > 2 && text.at(1) == u':' && (text.at(2) == u'/' || text.at(2) == u'\\');
}

// Compares by meaning where the same value can come back from the cloud in another type. The order
// of the tests matters: timestamps, numbers, lists and maps are settled by their own rules first,
// and the final line accepts only equal types.
bool CloudSyncWriter::_deepEquals(const QVariant &a, const QVariant &b)
{
    const bool aTs = a.metaType() == QMetaType::fromType<Timestamp>();
    const bool bTs = b.metaType() == QMetaType::fromType<Timestamp>();
    if (aTs || bTs)
        return aTs && bTs && a.value<Timestamp>() == b.value<Timestamp>();
    // An integer 1 equals a double 1.0. The second comparison is for large integers that a double
    // can't tell apart: 9007199254740992 and 9007199254740993 are equal as doubles but differ as
    // 64-bit integers.
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble() && a.toLongLong() == b.toLongLong();
    const int ta = a.metaType().id(), tb = b.metaType().id();
    // A QStringList and a QVariantList with the same elements are equal, in the same order; the
    // type of the container doesn't count.
    if ((ta == QMetaType::QVariantList || ta == QMetaType::QStringList)
        && (tb == QMetaType::QVariantList || tb == QMetaType::QStringList)) {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!_deepEquals(la[i], lb[i]))
                return false;
        }
        return true;
    }
    if (ta == QMetaType::QVariantMap && tb == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        if (ma.size() != mb.size())
            return false;
        for (auto it = ma.cbegin(); it != ma.cend(); ++it) {
            // The key must be there as well as the value match: {"x": null} and {"y": null} have
            // the same size, and looking up "x" in the second would give an empty value that
            // passes for null.
            if (!mb.contains(it.key()) || !_deepEquals(it.value(), mb.value(it.key())))
                return false;
        }
        return true;
    }
    if (cloud_value::isNull(a) || cloud_value::isNull(b))
        return cloud_value::isNull(a) && cloud_value::isNull(b);
    return ta == tb && a == b;
}

// Tells whether the document already at the target could be this very record, written earlier
// without its marker being found. Only the queued fields are compared, so fields others added to
// the stored document don't count against it. The ignored names are bookkeeping that may differ
// between attempts, and the creation time.
bool CloudSyncWriter::_looksLikeRetryOfSameWrite(const QVariantMap &existing, const QVariantMap &queued)
{
    static const std::array<QString, 9> ignored{u"lastSyncedAt"_s, u"syncedFromPlatform"_s, u"_revision"_s,
                                                u"_processedSyncIds"_s, u"nextRetryAt"_s, u"lastFailureReason"_s,
                                                u"requeuedAt"_s, u"movedToDeadLetterAt"_s, u"createdAt"_s};
    for (auto it = queued.cbegin(); it != queued.cend(); ++it) {
        if (std::find(ignored.begin(), ignored.end(), it.key()) != ignored.end())
            continue;
        // The cloud holds the result of such an operation, not the operation itself, so there is
        // nothing to compare it with.
        if (isMarker(it.value()) || FieldValue::from(it.value()))
            continue;
        // A queued null matches a field the stored document lacks; any other queued value doesn't.
        const QVariant current = existing.contains(it.key()) ? existing.value(it.key()) : QVariant::fromValue(nullptr);
        if (!_deepEquals(current, it.value()))
            return false;
    }
    return true;
}

// Turns the queued data into what the cloud is given. It works on a copy: t.data keeps its markers
// and bookkeeping, and writeSingle still needs it in that form to recognise a retry. Errors thrown
// here are caught by both callers before any transaction starts.
QVariantMap CloudSyncWriter::prepare(const SyncTransaction &t, bool forBatch) const
{
    QVariantMap doc = t.data;
    doc.remove(sync_keys::nextRetryAt);
    doc.remove(sync_keys::lastFailureReason);
    doc.remove(sync_keys::requeuedAt);
    doc.insert(u"lastSyncedAt"_s, m_clock.now().toIso());
    doc.insert(u"syncedFromPlatform"_s, kPlatform);

    // Pictures not uploaded yet stay out of the cloud; their upload records put the addresses in.
    for (auto it = doc.begin(); it != doc.end();) {
        const QVariant &v = it.value();
        if (v.metaType().id() == QMetaType::QString && _isLocalFilePath(v.toString())) {
            // erase already returns the next entry, so the loop must not advance again or it would
            // step over one.
            it = doc.erase(it);
            continue;
        }
        if (v.metaType().id() == QMetaType::QVariantList || v.metaType().id() == QMetaType::QStringList) {
            QVariantList kept;
            bool removed = false;
            for (const QVariant &element : v.toList()) {
                if (element.metaType().id() == QMetaType::QString && _isLocalFilePath(element.toString()))
                    removed = true;
                else
                    kept.append(element);
            }
            // The list is replaced only when something was taken out, so an untouched one keeps
            // its type. ["/tmp/a.png", "b"] becomes ["b"]; a list of local paths alone stays in
            // the document as an empty list.
            if (removed)
                it.value() = kept;
        }
        ++it;
    }

    const Timestamp queuedAt = Timestamp::fromMillis(t.timestamp);
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (!isMarker(it.value()))
            continue;
        const QVariantMap m = it.value().toMap();
        const QString type = m.value(kType).toString();
        if (type == u"FieldValue.increment"_s) {
            const QVariant amount = m.value(u"value"_s);
            // An amount that is missing or no number becomes an increment by 0, which leaves the
            // stored number as it is.
            it.value() = incrementOf(isNumber(amount) ? amount : QVariant::fromValue<qint64>(0));
        } else if (type == u"FieldValue.serverTimestamp"_s) {
            // The time the change was made, not the time it reached the cloud: a sale made offline
            // keeps its own day.
            it.value() = QVariant::fromValue(queuedAt);
        } else if (type == u"Timestamp"_s) {
            // A text that can't be parsed leaves the entry unchanged.
            if (const auto parsed = Timestamp::fromIso(m.value(u"value"_s).toString()))
                it.value() = QVariant::fromValue(*parsed);
        } else if (type == u"FieldValue.arrayUnion"_s) {
            it.value() = FieldValue::arrayUnion(m.value(u"value"_s).toList());
        } else if (type == u"FieldValue.delete"_s) {
            it.value() = FieldValue::deleteField();
        }
    }

    // Only a lone update or stock change counts the revision up; writeSingle starts it at 1 for an
    // add, so an add followed by two updates leaves 3. Sent as an increment, it holds even when
    // several machines change the same record, since the cloud does the adding.
    if (!forBatch && t.operation && isUpdateFamily(*t.operation)
        && (*t.operation == SyncOperation::update || *t.operation == SyncOperation::updateProductStock))
        doc.insert(u"_revision"_s, FieldValue::increment(qint64{1}));
    return doc;
}

// Built anew for each write, from a single reading of the clock, so that the two times are exactly
// the lifetime apart: processed on 1 January of a common year, a marker expires on 2 March.
QVariantMap CloudSyncWriter::marker() const
{
    const Timestamp now = m_clock.now();
    return {{u"processedAt"_s, QVariant::fromValue(now)},
            {u"expireAt"_s, QVariant::fromValue(now.addSeconds(kMarkerLifetimeSeconds))}};
}

// The order of the tests decides the outcome. A refused permission and a passed deadline are
// picked out by code before isNoAnswerError is asked, so a deadline is reported as timed out even
// if that test would accept it too. What is left of the cloud, HTTP and sign-in kinds is a
// failure; other errors are unexpected.
WriteOutcome CloudSyncWriter::classify(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        const QString &code = e.code();
        if (code == cloud_codes::permissionDenied)
            return WriteOutcome::permissionDenied(e.message());
        if (code == cloud_codes::deadlineExceeded)
            return WriteOutcome::timedOut(e.message());
        if (isNoAnswerError(e))
            return WriteOutcome::noAnswer(code.isEmpty() ? e.message() : code);
        if (e.kind() == AppError::Kind::Cloud || e.kind() == AppError::Kind::Http || e.kind() == AppError::Kind::Auth)
            return WriteOutcome::failed(code + u": "_s + e.message());
        return WriteOutcome::unexpected(e.message());
    } catch (const std::exception &e) {
        return WriteOutcome::unexpected(QString::fromUtf8(e.what()));
    }
}

// A single record that belongs to a batch still goes through writeBatch, so that the batch's
// marker is looked up and written. An empty group counts as applied, which also makes first()
// valid below.
QCoro::Task<WriteOutcome> CloudSyncWriter::write(QList<SyncTransaction> group)
{
    if (group.isEmpty())
        co_return WriteOutcome::applied();
    if (group.size() > 1 || group.first().batchKey())
        co_return co_await writeBatch(std::move(group));
    co_return co_await writeSingle(group.first());
}

// The record is taken by value because the coroutine goes on using it after its first suspension,
// when a caller's own object might be gone. The lambdas below refer to this frame's locals, which
// live until the awaited operation ends.
QCoro::Task<WriteOutcome> CloudSyncWriter::writeSingle(SyncTransaction t)
{
    if (t.shopId.isEmpty() || t.collection.isEmpty() || t.id.isEmpty())
        co_return WriteOutcome::failed(u"record without shop, collection or id"_s);
    if (!t.operation)
        co_return WriteOutcome::unexpected(u"unknown operation "_s + t.operationName);

    switch (*t.operation) {
    // These have nothing to write to the cloud, so they count as applied at once, without a
    // marker.
    case SyncOperation::offlineAuth:
    case SyncOperation::offlineSignout:
        co_return WriteOutcome::applied();
    case SyncOperation::createShop:
        if (!m_shopCreation)
            co_return WriteOutcome::failed(u"no shop creation on this machine"_s);
        co_return co_await m_shopCreation->createShop(std::move(t), marker());
    case SyncOperation::uploadProductImage:
    case SyncOperation::uploadShopLogo:
    case SyncOperation::uploadCompositeImage:
        if (!m_uploads)
            co_return WriteOutcome::failed(u"no picture uploads on this machine"_s);
        co_return co_await m_uploads->upload(std::move(t));
    // A create writes a new document like an add, without the record's revision: the audit
    // trail's entries are created this way, and were dead letters before.
    case SyncOperation::create:
    case SyncOperation::add:
    case SyncOperation::addSale:
    case SyncOperation::addInventoryMovement:
    case SyncOperation::update:
    case SyncOperation::updateProductStock:
    case SyncOperation::delete_:
        break;
    default:
        co_return WriteOutcome::failed(u"Unhandled simple sync operation"_s);
    }

    const CloudPath target = targetPath(t);
    const CloudPath markerAt = markerPath(t.shopId, t.syncId);
    const SyncOperation op = *t.operation;
    QVariantMap doc;
    // A delete needs no document, so nothing is prepared for it and doc stays empty.
    try {
        if (op != SyncOperation::delete_)
            doc = prepare(t, false);
    } catch (...) {
        co_return classify(std::current_exception());
    }
    if (op == SyncOperation::add || op == SyncOperation::addSale || op == SyncOperation::addInventoryMovement)
        doc.insert(u"_revision"_s, qint64{1});

    std::optional<QVariantMap> collision;
    bool missing = false;
    std::exception_ptr error;
    try {
        co_await executeFirestoreOperationSafely<void>(
            [&]() -> QCoro::Task<void> {
                // The operation may be retried and the transaction's body run again, so each run
                // starts by clearing what the last one found. Otherwise a first run that met no
                // record, followed by one that wrote it, would still be reported as missing.
                collision.reset();
                missing = false;
                co_await m_database.runTransaction([&](CloudTransaction &tx) -> QCoro::Task<void> {
                    collision.reset();
                    missing = false;
                    const DocumentSnapshot applied = co_await tx.get(markerAt);
                    if (applied.exists())
                        co_return;  // written before: a replay writes nothing
                    // Both reads come before any write, as a cloud transaction requires. Reading
                    // the target also ties the commit to the state seen here: if another writer
                    // changes it meanwhile, the transaction doesn't commit on the old state.
                    const DocumentSnapshot current = co_await tx.get(target);
                    if (op == SyncOperation::delete_) {
                        // The target's state isn't consulted: deleting a document that is already
                        // gone succeeds, and the marker is still written.
                        tx.deleteDocument(target);
                    } else if (op == SyncOperation::update || op == SyncOperation::updateProductStock) {
                        if (current.exists() && t.fieldPaths) {
                            // Each key names one nested field: the entries around it stay as
                            // another writer left them.
                            tx.update(target, doc);
                        } else if (current.exists()) {
                            // Each queued field replaces the stored one whole; increments apply to
                            // the stored value, in the cloud. Field names are quoted so a dot in a
                            // name is never read as a nested path.
                            QVariantMap fields;
                            for (auto it = doc.cbegin(); it != doc.cend(); ++it)
                                fields.insert(FieldPath::fromSegments({it.key()}).toString(), it.value());
                            tx.update(target, fields);
                        } else if (t.fieldPaths && carriesTheRecord(t.collection, t.data)) {
                            // No document yet: the paths become nested fields of a new one.
                            tx.set(target, nestedFields(withoutRemovals(doc)));
                        } else if (carriesTheRecord(t.collection, t.data)) {
                            tx.set(target, withoutRemovals(doc));
                        } else {
                            // It would make a document of the changed fields alone: the change
                            // waits for the record's own add, a dead letter if none comes.
                            missing = true;
                            co_return;
                        }
                    } else if (current.exists()) {
                        // The raw queued data is compared, not doc, whose sync time and revision
                        // belong to this attempt. When the stored document matches, it is left
                        // alone and only the marker is added below.
                        if (!_looksLikeRetryOfSameWrite(*current.data(), t.data)) {
                            collision = *current.data();
                            co_return;  // another document stands there: nothing is written
                        }
                    } else {
                        tx.set(target, withoutRemovals(doc));
                    }
                    // The marker commits with the change or not at all. Written separately, a lost
                    // connection between the two could leave an increment applied but unmarked,
                    // and the next attempt would add it again. The early returns above skip this
                    // line, so a collision or a missing record leaves no marker and can be tried
                    // again.
                    tx.set(markerAt, marker());
                });
            },
            5, m_clock);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        co_return classify(error);
    if (collision)
        co_return WriteOutcome::collision(*collision);
    if (missing)
        co_return WriteOutcome::failed(missingDocumentReason(target));
    // A replay that found its marker also gets here, so the receiver must cope with more than one
    // notice for the same change.
    if (m_onWritten)
        m_onWritten(t.collection, t.shopId);
    co_return WriteOutcome::applied();
}

// Checks every member before anything is sent, so a record that is incomplete or has an unknown
// operation stops the whole batch. The first member's key stands for the group; the others' keys
// aren't compared with it.
QCoro::Task<WriteOutcome> CloudSyncWriter::writeBatch(QList<SyncTransaction> group)
{
    const SyncTransaction &first = group.first();
    if (!first.batchKey())
        co_return WriteOutcome::unexpected(u"a group of several records without a batch"_s);
    for (const SyncTransaction &t : group) {
        if (!t.operation)
            co_return WriteOutcome::unexpected(u"unknown operation "_s + t.operationName);
        if (t.shopId.isEmpty() || t.collection.isEmpty() || t.id.isEmpty())
            co_return WriteOutcome::failed(u"record without shop, collection or id"_s);
    }
    struct Member {
        CloudPath target;
        CloudPath markerAt;
        bool isDelete;
        bool needsRecord;  // changes a record that must be there already
        QVariantMap doc;
    };
    QList<Member> members;
    try {
        for (const SyncTransaction &t : group) {
            const bool isDelete = *t.operation == SyncOperation::delete_;
            // An update that carries the required fields may create its document, so it needs no
            // lookup. A stock change of a product without its name does.
            const bool needsRecord = isUpdateFamily(*t.operation) && !carriesTheRecord(t.collection, t.data);
            members.append({targetPath(t), markerPath(t.shopId, t.syncId), isDelete, needsRecord,
                            isDelete ? QVariantMap{} : prepare(t, true)});
        }
    } catch (...) {
        co_return classify(std::current_exception());
    }
    // Keyed by the token the batch was opened with, never by the caller's name for it: a name used
    // again for a later batch must not find the first one's marker and be skipped.
    const CloudPath batchMarker = markerPath(first.shopId, *first.batchKey());

    std::optional<CloudPath> missing;
    std::exception_ptr error;
    try {
        co_await executeFirestoreOperationSafely<void>(
            [&]() -> QCoro::Task<void> {
                missing.reset();
                // The whole batch commits as one: all of it reaches the cloud, or none of it.
                co_await m_database.runTransaction([&](CloudTransaction &tx) -> QCoro::Task<void> {
                    missing.reset();
                    // The marker proves that the whole batch was committed before, so nothing is
                    // read or written again.
                    if ((co_await tx.get(batchMarker)).exists())
                        co_return;
                    // Members may have been delivered without the batch's own marker, so each
                    // one's marker is looked up too. done runs parallel to members; a member
                    // marked there is skipped in both loops below.
                    QList<bool> done;
                    for (const Member &m : members)
                        done.append((co_await tx.get(m.markerAt)).exists());
                    // A change of a record neither the cloud nor an earlier member of the batch
                    // holds would leave a document of the changed fields alone: the batch waits.
                    QSet<QString> written;
                    // This pass only reads and the next only writes, since a transaction allows no
                    // read after its first write. written therefore stands in for the writes to
                    // come: when a batch adds product "p1" and then changes its stock, the second
                    // member finds "p1" in the set and needs no lookup, though the cloud doesn't
                    // hold it yet.
                    for (qsizetype i = 0; i < members.size(); ++i) {
                        const Member &m = members[i];
                        if (done[i])
                            continue;
                        const QString target = m.target.toString();
                        bool held = !m.needsRecord || written.contains(target);
                        if (!held) {
                            const DocumentSnapshot current = co_await tx.get(m.target);
                            held = current.exists();
                        }
                        if (!held) {
                            // Returning before the second pass leaves the transaction without
                            // writes, so members that were in order are held back as well.
                            missing = m.target;
                            co_return;
                        }
                        if (m.isDelete)
                            written.remove(target);
                        else
                            written.insert(target);
                    }
                    for (qsizetype i = 0; i < members.size(); ++i) {
                        if (done[i])
                            continue;
                        // Members are written in queue order, so a later change of the same
                        // document lands on top of an earlier one. Merging creates the document if
                        // needed and keeps stored fields that doc doesn't name; it also carries
                        // field removals, which is why they aren't filtered out here.
                        if (members[i].isDelete)
                            tx.deleteDocument(members[i].target);
                        else
                            tx.set(members[i].target, members[i].doc, SetOptions::merge());
                        tx.set(members[i].markerAt, marker());
                    }
                    tx.set(batchMarker, marker());
                });
            },
            3, m_clock);
    } catch (...) {
        error = std::current_exception();
    }
    // An error is reported first: missing may have been set by a run whose transaction then
    // failed.
    if (error)
        co_return classify(error);
    if (missing)
        co_return WriteOutcome::failed(missingDocumentReason(*missing));
    co_return WriteOutcome::applied();
}

QCoro::Task<void> CloudSyncReports::enableNetwork()
{
    co_await m_database.enableNetwork();
}

// The dead letter's own id names the document, so mirroring the same one again overwrites the
// earlier report instead of adding another.
QCoro::Task<void> CloudSyncReports::mirrorDeadLetter(QString shopId, QVariantMap deadLetter, bool collision)
{
    QVariantMap doc{{u"shopId"_s, shopId},
                    {u"collection"_s, deadLetter.value(u"collection"_s)},
                    {u"operation"_s, deadLetter.value(u"operation"_s)},
                    {u"errorData"_s, deadLetter},
                    {u"reportedAt"_s, FieldValue::serverTimestamp()}};
    if (collision)
        doc.insert(u"reason"_s, u"idempotency_collision"_s);
    const QString id = deadLetter.value(u"id"_s).toString();
    // Built before the co_await: GCC 12 miscompiles braced lists inside an awaited expression.
    const CloudPath path = CloudPath::fromSegments({u"system_logs"_s, u"sync_alerts"_s, u"dead_letters"_s, id});
    QVariantMap normalized = cloud_value::normalizeMap(doc, cloud_value::SentinelUse::Set);
    co_await m_database.set(path, normalized);
}

// The three segments name a collection, and add gives each report an id of its own, so repeated
// reports for a shop stand side by side.
QCoro::Task<void> CloudSyncReports::reportStaleQueue(QString shopId, int staleCount)
{
    const CloudPath path = CloudPath::fromSegments({u"system_logs"_s, u"health_reports"_s, u"stale_syncs"_s});
    QVariantMap doc{{u"shopId"_s, shopId}, {u"staleCount"_s, qint64{staleCount}}, {u"reportedAt"_s, FieldValue::serverTimestamp()}};
    co_await m_database.add(path, doc);
}

} // namespace norvale
