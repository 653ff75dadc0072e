/*
 * Checks how ListenTargetState turns a stream of listen messages into events. The helpers build
 * those messages as JSON objects, the tests pass them to apply, directly or through feed, and then
 * compare the returned event's documents and changes with what is expected. Order matters:
 * document messages and CURRENT return Nothing by themselves, and a snapshot comes only with a
 * consistent point after the target has become current. Later snapshots list their changes against
 * the one delivered before. The last tests cover resume tokens, a count mismatch, a refused target
 * and a reset.
 */
#include "core/cloud/firebase/listen_target_state.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// Both the state under test and the document names built below start from this value, and the raw
// JSON messages spell it out again, so a change here must be made there too.
const QString kDb = u"projects/demo/databases/(default)"_s;
using Type = DocumentChange::Type;

// Malformed text is not reported here: fromJson gives a null document and object() an empty
// object, so a typo in a raw literal shows up only as an unexpected event in the test that uses
// it.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The default updateTime is the same on every call, so sending a document twice with the same rank
// stands for an unchanged copy. A test that wants a modification passes a later time.
QJsonObject doc(const QString &id, int rank, const QString &updateTime = u"2026-01-01T00:00:00.000001Z"_s)
{
    QJsonObject value;
    // Firestore's JSON form carries 64-bit integers as decimal strings, hence the text here; the
    // tests read the value back as a qint64.
    value.insert(u"integerValue"_s, QString::number(rank));
    QJsonObject fields;
    fields.insert(u"rank"_s, value);
    QJsonObject d;
    d.insert(u"name"_s, QString(kDb + u"/documents/items/"_s + id));
    d.insert(u"fields"_s, fields);
    d.insert(u"createTime"_s, u"2026-01-01T00:00:00Z"_s);
    d.insert(u"updateTime"_s, updateTime);
    return d;
}

// Addresses the document to the one target by kTargetId. The raw JSON messages in the tests write
// that id as 1, so they match only while the constant is 1.
QJsonObject changed(const QJsonObject &document)
{
    QJsonObject change;
    change.insert(u"document"_s, document);
    change.insert(u"targetIds"_s, QJsonArray{ListenTargetState::kTargetId});
    QJsonObject message;
    message.insert(u"documentChange"_s, change);
    return message;
}

// A deletion carries the document's full name and no fields, so the state has to find the document
// it held by name alone.
QJsonObject deleted(const QString &id)
{
    QJsonObject del;
    del.insert(u"document"_s, QString(kDb + u"/documents/items/"_s + id));
    del.insert(u"removedTargetIds"_s, QJsonArray{ListenTargetState::kTargetId});
    QJsonObject message;
    message.insert(u"documentDelete"_s, del);
    return message;
}

// Marks the target as current but has no readTime. The tests expect Nothing from it and follow it
// with consistent() to get the snapshot.
QJsonObject current(const char *token)
{
    QJsonObject change;
    change.insert(u"targetChangeType"_s, u"CURRENT"_s);
    change.insert(u"targetIds"_s, QJsonArray{ListenTargetState::kTargetId});
    change.insert(u"resumeToken"_s, QString::fromLatin1(token));
    QJsonObject message;
    message.insert(u"targetChange"_s, change);
    return message;
}

// The server's consistent point for all targets: NO_CHANGE is the default and so left out.
QJsonObject consistent(const char *token)
{
    QJsonObject change;
    change.insert(u"resumeToken"_s, QString::fromLatin1(token));
    change.insert(u"readTime"_s, u"2026-01-01T00:00:01Z"_s);
    QJsonObject message;
    message.insert(u"targetChange"_s, change);
    return message;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the
// membership.
QStringList ids(const QList<DocumentSnapshot> &docs)
{
    QStringList out;
    for (const DocumentSnapshot &d : docs)
        out.append(d.id());
    return out;
}

// A flat copy of a DocumentChange that holds only what the tests compare, so whole lists can be
// checked with one equality. An index of -1 means the document has no place on that side: no old
// index for an addition, no new one for a removal.
struct Change {
    Type type;
    QString id;
    int oldIndex;
    int newIndex;
    friend bool operator==(const Change &, const Change &) = default;
};

QList<Change> changes(const ListenEvent &event)
{
    QList<Change> out;
    for (const DocumentChange &c : event.changes)
        out.append({c.type, c.document.id(), c.oldIndex, c.newIndex});
    return out;
}

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the same namespace as Change.
void PrintTo(const Change &c, std::ostream *os)
{
    *os << int(c.type) << ' ' << c.id.toStdString() << ' ' << c.oldIndex << "->" << c.newIndex;
}

ListenTargetState rankedQuery()
{
    return ListenTargetState(kDb, CloudQuery::collection(u"items").orderBy(u"rank"));
}

// Stops at the first event that is not Nothing and leaves the remaining messages unapplied. A
// message expected to produce the event therefore belongs last in the list; an event that comes
// too early is returned in its place.
ListenEvent feed(ListenTargetState &state, const QList<QJsonObject> &messages)
{
    ListenEvent last;
    for (const QJsonObject &m : messages) {
        last = state.apply(m);
        if (last.kind != ListenEvent::Kind::Nothing)
            break;
    }
    return last;
}

// The documents arrive as b, a, c with ranks 2, 3, 1, so the expected order c, b, a matches
// neither arrival nor id order and can come only from sorting by rank.
TEST(ListenTargetStateTest, TheCurrentStateComesFirstOnlyOnceTheTargetIsCurrentAndInTheQuerysOrder)
{
    ListenTargetState state = rankedQuery();
    EXPECT_EQ(state.apply(changed(doc(u"b"_s, 2))).kind, ListenEvent::Kind::Nothing);
    EXPECT_EQ(state.apply(changed(doc(u"a"_s, 3))).kind, ListenEvent::Kind::Nothing);
    EXPECT_EQ(state.apply(changed(doc(u"c"_s, 1))).kind, ListenEvent::Kind::Nothing);
    // A consistent point before the target is current is no snapshot yet.
    EXPECT_EQ(state.apply(consistent("early")).kind, ListenEvent::Kind::Nothing);
    EXPECT_EQ(state.apply(current("t1")).kind, ListenEvent::Kind::Nothing);
    const ListenEvent first = state.apply(consistent("t2"));
    ASSERT_EQ(first.kind, ListenEvent::Kind::Snapshot);
    EXPECT_EQ(ids(first.docs), (QStringList{u"c"_s, u"b"_s, u"a"_s}));
    EXPECT_EQ(changes(first), (QList<Change>{{Type::Added, u"c"_s, -1, 0}, {Type::Added, u"b"_s, -1, 1}, {Type::Added, u"a"_s, -1, 2}}));
    EXPECT_EQ(first.docs.first().get(u"rank"), QVariant(qint64(1)));
    EXPECT_FALSE(first.docs.first().metadata().fromCache);
    // The token kept is the one from the latest consistent point, not the "t1" that came with
    // CURRENT.
    EXPECT_EQ(state.resumeToken(), u"t2"_s);
    // The next consistent point with nothing changed delivers nothing.
    EXPECT_EQ(state.apply(consistent("t3")).kind, ListenEvent::Kind::Nothing);
}

// With no documents there are no changes to report, yet the first snapshot must still come, or a
// listener could not tell an empty result from one that is still loading.
TEST(ListenTargetStateTest, AnEmptyResultIsStillDeliveredFirst)
{
    ListenTargetState state = rankedQuery();
    const ListenEvent first = feed(state, {current("t1"), consistent("t2")});
    ASSERT_EQ(first.kind, ListenEvent::Kind::Snapshot);
    EXPECT_TRUE(first.docs.isEmpty());
    EXPECT_TRUE(first.changes.isEmpty());
}

// Each row: the batch of messages after a first snapshot of c(1), b(2), a(3), and the changes it
// must list, each index counted in the list as it stands after the changes before it.
struct ChangeCase {
    const char *name;
    QList<QJsonObject> messages;
    QStringList order;
    QList<Change> expected;
};

TEST(ListenTargetStateTest, TheChangesListRemovalsThenAdditionsThenModificationsWithTheirIndexes)
{
    // In the row with all three kinds the list starts as c, b, a. Removing c at 0 leaves b, a;
    // adding e with rank 5 puts it at 2, giving b, a, e; a then takes rank 0 and moves from 1 to
    // 0, giving a, b, e. Counted in the original list, a's old index would have been 2.
    const QList<ChangeCase> cases = {
        {"a removed document", {deleted(u"b"_s)}, {u"c"_s, u"a"_s}, {{Type::Removed, u"b"_s, 1, -1}}},
        {"a document removed from the target only",
         {json(R"({"documentRemove":{"document":"projects/demo/databases/(default)/documents/items/c","removedTargetIds":[1]}})")},
         {u"b"_s, u"a"_s},
         {{Type::Removed, u"c"_s, 0, -1}}},
        {"an added document", {changed(doc(u"d"_s, 0))}, {u"d"_s, u"c"_s, u"b"_s, u"a"_s}, {{Type::Added, u"d"_s, -1, 0}}},
        {"a modification in place", {changed(doc(u"b"_s, 2, u"2026-01-02T00:00:00Z"_s))}, {u"c"_s, u"b"_s, u"a"_s},
         {{Type::Modified, u"b"_s, 1, 1}}},
        {"a modification that moves the document", {changed(doc(u"c"_s, 9, u"2026-01-02T00:00:00Z"_s))},
         {u"b"_s, u"a"_s, u"c"_s}, {{Type::Modified, u"c"_s, 0, 2}}},
        {"all three at once",
         {changed(doc(u"a"_s, 0, u"2026-01-02T00:00:00Z"_s)), deleted(u"c"_s), changed(doc(u"e"_s, 5))},
         {u"a"_s, u"b"_s, u"e"_s},
         {{Type::Removed, u"c"_s, 0, -1}, {Type::Added, u"e"_s, -1, 2}, {Type::Modified, u"a"_s, 1, 0}}},
        {"a document moved out of the target by a change", 
         {json(R"({"documentChange":{"document":{"name":"projects/demo/databases/(default)/documents/items/a","fields":{}},"removedTargetIds":[1]}})")},
         {u"c"_s, u"b"_s},
         {{Type::Removed, u"a"_s, 2, -1}}},
    };
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each row, so that no row depends on the messages of the one before.
        ListenTargetState state = rankedQuery();
        ASSERT_EQ(feed(state, {changed(doc(u"a"_s, 3)), changed(doc(u"b"_s, 2)), changed(doc(u"c"_s, 1)), current("t1"),
                               consistent("t2")})
                      .kind,
                  ListenEvent::Kind::Snapshot);
        QList<QJsonObject> messages = c.messages;
        // Closes the batch: the changes are delivered only at a consistent point, so without it
        // feed would return Nothing.
        messages.append(consistent("t3"));
        const ListenEvent next = feed(state, messages);
        ASSERT_EQ(next.kind, ListenEvent::Kind::Snapshot);
        EXPECT_EQ(ids(next.docs), c.order);
        EXPECT_EQ(changes(next), c.expected);
    }
}

// No message mentions a in the second batch: its removal follows from z, rank 1, taking one of the
// two places. From b, a the removal at 1 leaves b, and z then goes in at 0.
TEST(ListenTargetStateTest, ALimitKeepsTheFirstDocumentsAndADocumentPushedOutIsRemoved)
{
    ListenTargetState state(kDb, CloudQuery::collection(u"items").orderBy(u"rank").limit(2));
    const ListenEvent first = feed(state, {changed(doc(u"a"_s, 3)), changed(doc(u"b"_s, 2)), current("t1"), consistent("t2")});
    ASSERT_EQ(first.kind, ListenEvent::Kind::Snapshot);
    EXPECT_EQ(ids(first.docs), (QStringList{u"b"_s, u"a"_s}));
    const ListenEvent next = feed(state, {changed(doc(u"z"_s, 1)), consistent("t3")});
    ASSERT_EQ(next.kind, ListenEvent::Kind::Snapshot);
    EXPECT_EQ(ids(next.docs), (QStringList{u"z"_s, u"b"_s}));
    EXPECT_EQ(changes(next), (QList<Change>{{Type::Removed, u"a"_s, 1, -1}, {Type::Added, u"z"_s, -1, 0}}));
}

// A target on a single document delivers one entry even when the document is missing, with
// exists() false and the path the state was built with. The same form is expected before the first
// write and after the deletion.
TEST(ListenTargetStateTest, ADocumentTargetDeliversTheAbsentDocumentAndItsDeletion)
{
    const CloudPath path = CloudPath::parse(u"items/a");
    ListenTargetState state(kDb, path);
    const QJsonObject request = state.addTargetRequest();
    EXPECT_EQ(request.value(u"addTarget"_s).toObject().value(u"documents"_s).toObject().value(u"documents"_s).toArray(),
              QJsonArray{QString(kDb + u"/documents/items/a"_s)});

    const ListenEvent absent = feed(state, {current("t1"), consistent("t2")});
    ASSERT_EQ(absent.kind, ListenEvent::Kind::Snapshot);
    ASSERT_EQ(absent.docs.size(), 1);
    EXPECT_FALSE(absent.docs.first().exists());
    EXPECT_EQ(absent.docs.first().path(), path);

    const ListenEvent written = feed(state, {changed(doc(u"a"_s, 7)), consistent("t3")});
    ASSERT_EQ(written.kind, ListenEvent::Kind::Snapshot);
    EXPECT_EQ(written.docs.first().get(u"rank"), QVariant(qint64(7)));

    const ListenEvent gone = feed(state, {deleted(u"a"_s), consistent("t4")});
    ASSERT_EQ(gone.kind, ListenEvent::Kind::Snapshot);
    EXPECT_FALSE(gone.docs.first().exists());
}

TEST(ListenTargetStateTest, AResumedTargetCarriesItsTokenAndStartsAfreshWhenTheServerDisownsIt)
{
    ListenTargetState state = rankedQuery();
    EXPECT_FALSE(state.addTargetRequest().value(u"addTarget"_s).toObject().contains(u"resumeToken"_s));
    ASSERT_EQ(feed(state, {changed(doc(u"a"_s, 1)), changed(doc(u"b"_s, 2)), current("t1"), consistent("t2")}).kind,
              ListenEvent::Kind::Snapshot);
    const QJsonObject resumed = state.addTargetRequest().value(u"addTarget"_s).toObject();
    EXPECT_EQ(resumed.value(u"resumeToken"_s).toString(), u"t2"_s);
    EXPECT_EQ(resumed.value(u"query"_s).toObject().value(u"parent"_s).toString(), QString(kDb + u"/documents"_s));

    // A count that differs from what this side holds: a removal was missed.
    EXPECT_EQ(state.apply(json(R"({"filter":{"targetId":1,"count":1}})")).kind, ListenEvent::Kind::Relisten);
    // The mismatch also drops the token, so the next request asks for the full result instead of
    // resuming from a point that missed a removal.
    EXPECT_FALSE(state.addTargetRequest().value(u"addTarget"_s).toObject().contains(u"resumeToken"_s));
    // Anew, the server sends what is there: the lost document shows as removed.
    const ListenEvent fresh = feed(state, {changed(doc(u"a"_s, 1)), current("t5"), consistent("t6")});
    ASSERT_EQ(fresh.kind, ListenEvent::Kind::Snapshot);
    // The list delivered earlier outlives the restart and serves as the base for the comparison: a
    // came back unchanged and is not listed, while b, formerly at 1, is reported as removed.
    EXPECT_EQ(changes(fresh), (QList<Change>{{Type::Removed, u"b"_s, 1, -1}}));

    // A token the server refuses is dropped; a refusal with no token to drop is the listener's error.
    EXPECT_EQ(state.apply(json(R"({"targetChange":{"targetChangeType":"REMOVE","targetIds":[1],"cause":{"code":9,"message":"stale"}}})")).kind,
              ListenEvent::Kind::Relisten);
    // The refusal just before already dropped "t6", so this one finds no token to blame and ends
    // in an error; code 7 becomes "permission-denied".
    const ListenEvent refused =
        state.apply(json(R"({"targetChange":{"targetChangeType":"REMOVE","targetIds":[1],"cause":{"code":7,"message":"no"}}})"));
    ASSERT_EQ(refused.kind, ListenEvent::Kind::Refused);
    EXPECT_EQ(refused.error->code(), u"permission-denied"_s);
}

TEST(ListenTargetStateTest, AResetDropsTheTargetsDocumentsUntilItIsCurrentAgain)
{
    ListenTargetState state = rankedQuery();
    ASSERT_EQ(feed(state, {changed(doc(u"a"_s, 1)), changed(doc(u"b"_s, 2)), current("t1"), consistent("t2")}).kind,
              ListenEvent::Kind::Snapshot);
    EXPECT_EQ(state.apply(json(R"({"targetChange":{"targetChangeType":"RESET","targetIds":[1]}})")).kind, ListenEvent::Kind::Nothing);
    EXPECT_EQ(state.apply(changed(doc(u"b"_s, 2))).kind, ListenEvent::Kind::Nothing);
    EXPECT_EQ(state.apply(consistent("t3")).kind, ListenEvent::Kind::Nothing) << "not current yet";
    const ListenEvent after = feed(state, {current("t4"), consistent("t5")});
    ASSERT_EQ(after.kind, ListenEvent::Kind::Snapshot);
    // Changes are counted from the last delivered snapshot, not from the emptied target. So b,
    // sent again as it was, gives no change, and only a, which never came back, is listed.
    EXPECT_EQ(changes(after), (QList<Change>{{Type::Removed, u"a"_s, 0, -1}}));
}

} // namespace
