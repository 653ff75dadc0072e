/*
 * Tests that changes reach a listener over the server's stream and not by polling, and that the
 * listener survives a restart of the server. Two database clients share one project: one listens,
 * the other writes, so what the listener sees has travelled through the emulator. A test first
 * finds or starts an emulator, then calls start with its host, and after that registers listeners
 * and writes. The callbacks append to local lists, and the tests run the event loop until the
 * lists reach the expected state or a time limit passes.
 */
#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/firebase/firebase_http.h"
#include "core/cloud/firebase/firebase_settings.h"
#include "core/cloud/firebase/firestore_database.h"
#include "support/firebase_emulators.h"
#include "support/test_support.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;
using namespace norvale::test;

namespace {

// The number is stored as a 64-bit integer, the type Firestore uses for integers and the one the
// tests compare with.
QVariantMap stock(qint64 n)
{
    QVariantMap m;
    m.insert(u"stock"_s, n);
    return m;
}

// Keeps the order of the snapshot, so comparing the result checks the sorting as well as which
// documents are present.
QStringList ids(const QuerySnapshot &snapshot)
{
    QStringList out;
    for (const DocumentSnapshot &d : snapshot.docs())
        out.append(d.id());
    return out;
}

// Listeners on the Listen stream against the Firestore emulator: a listening client and a second
// client that writes. `start` takes the emulator's host.
class FirestoreListenStreamTest : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so start is not called and the databases
    // stay null, which the resets in TearDown allow.
    void SetUp() override
    {
        if (!FirestoreDatabase::hasListenStream())
            GTEST_SKIP() << "this build has no Listen stream (gRPC or the Firestore protos were missing)";
    }
    // Separate from SetUp because the host is known only inside the test: two tests use the common
    // emulator, one starts its own on a free port. Both clients get the same options and so the
    // same project; with different projects the listener would never see the writes.
    void start(const QString &host)
    {
        FirebaseSettings settings;
        settings.projectId = freshProjectId();
        settings.firestoreEmulatorHost = host;
        // A long poll interval: a snapshot that came quickly came from the stream. A cold emulator
    // takes seconds over its first stream, so only the changes after the first state are timed.
        const FirestoreDatabase::Options options{settings.firestoreBase(), settings.databaseName(), 60s, true};
        auto owner = [](bool) -> QCoro::Task<QString> { co_return QStringLiteral("owner"); };
        m_listening = std::make_unique<FirestoreDatabase>(options, m_http, owner);
        m_writing = std::make_unique<FirestoreDatabase>(options, m_otherHttp, owner);
    }
    // Ends the clients at a fixed point, the listening one first. A pointer that is null or was
    // already reset in the test is left as it is.
    void TearDown() override
    {
        m_listening.reset();
        m_writing.reset();
    }

    // Declared before the databases because members are destroyed in reverse order, so the HTTP
    // objects outlive the clients built on them.
    FirebaseHttp m_http;
    FirebaseHttp m_otherHttp;
    std::unique_ptr<FirestoreDatabase> m_listening;
    std::unique_ptr<FirestoreDatabase> m_writing;
};

// The query sorts by stock, so one write can change both a value and the order. It starts with a
// at 1 and b at 2, giving a, b; adding 5 makes a 6 and gives b, a; deleting b leaves a.
TEST_F(FirestoreListenStreamTest, AQueryListenerGetsTheCurrentStateFirstThenEveryChangeOfAnotherClient)
{
    const EmulatorHost emulator = firestoreEmulator();
    if (emulator.host.isEmpty())
        GTEST_SKIP() << "Firestore emulator absent: " << emulator.whyNot.toStdString();
    start(emulator.host);
    norvale::waitFor(m_writing->set(CloudPath::parse(u"shops/s1/products/b"), stock(2)));
    norvale::waitFor(m_writing->set(CloudPath::parse(u"shops/s1/products/a"), stock(1)));

    QList<QuerySnapshot> snaps;
    QStringList errors;
    auto reg = m_listening->listen(CloudQuery::collection(u"shops/s1/products").orderBy(u"stock"),
                                   [&](const QuerySnapshot &s) { snaps.append(s); },
                                   [&](const CloudError &e) { errors.append(e.code()); });
    ASSERT_TRUE(processEventsUntil([&] { return snaps.size() == 1; }, 30s)) << errors.join(u", ").toStdString();
    EXPECT_EQ(ids(snaps.first()), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(snaps.first().metadata(), SnapshotMetadata{}) << "server state, told of every change";

    // A change by the second client arrives within a second.
    norvale::waitFor(m_writing->update(CloudPath::parse(u"shops/s1/products/a"), {{u"stock"_s, FieldValue::increment(5)}}));
    // Starts once the write is confirmed, so it measures delivery and not the write itself. With a
    // poll interval of 60 seconds, an arrival within one second can hardly come from polling.
    QElapsedTimer sinceWrite;
    sinceWrite.start();
    ASSERT_TRUE(processEventsUntil([&] { return snaps.size() == 2; }, 3s));
    EXPECT_LT(sinceWrite.elapsed(), 1000);
    EXPECT_EQ(ids(snaps.last()), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(snaps.last().docs().last().get(u"stock"), QVariant(qint64(6)));

    // A deleted document leaves the result.
    norvale::waitFor(m_writing->deleteDocument(CloudPath::parse(u"shops/s1/products/b")));
    ASSERT_TRUE(processEventsUntil([&] { return snaps.size() == 3; }, 3s));
    EXPECT_EQ(ids(snaps.last()), QStringList{u"a"_s});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u", ").toStdString();
    norvale::waitFor(reg->cancel());
}

// A missing document is a state of its own and is delivered as a snapshot whose exists() is false.
// That is why three snapshots are expected, before the write, after it and after the deletion.
TEST_F(FirestoreListenStreamTest, ADocumentListenerSeesItAbsentThenWrittenThenDeleted)
{
    const EmulatorHost emulator = firestoreEmulator();
    if (emulator.host.isEmpty())
        GTEST_SKIP() << "Firestore emulator absent: " << emulator.whyNot.toStdString();
    start(emulator.host);
    const CloudPath p = CloudPath::parse(u"shops/s1/products/p1");
    QList<DocumentSnapshot> snaps;
    auto reg = m_listening->listen(p, [&](const DocumentSnapshot &s) { snaps.append(s); }, [](const CloudError &) {});
    ASSERT_TRUE(processEventsUntil([&] { return snaps.size() == 1; }, 30s));
    EXPECT_FALSE(snaps.first().exists());
    norvale::waitFor(m_writing->set(p, stock(3)));
    ASSERT_TRUE(processEventsUntil([&] { return snaps.size() == 2; }, 3s));
    EXPECT_EQ(snaps.last().get(u"stock"), QVariant(qint64(3)));
    norvale::waitFor(m_writing->deleteDocument(p));
    ASSERT_TRUE(processEventsUntil([&] { return snaps.size() == 3; }, 3s));
    EXPECT_FALSE(snaps.last().exists());
    reg->remove();
    // Once removed, no callback runs again.
    norvale::waitFor(m_writing->set(p, stock(4)));
    // The condition is never true, so the event loop runs for the full 500 ms and gives a late
    // callback the chance to show itself. The count must still be 3.
    processEventsUntil([] { return false; }, 500ms);
    EXPECT_EQ(snaps.size(), 3);
}

// Runs an emulator of its own because it has to stop the server, which would disturb other users
// of a common one. The port stays the same, since the client keeps the address it was given at the
// start.
TEST_F(FirestoreListenStreamTest, AListenerReportsTheLostServerOnceAndResumesWhenItIsBackOnTheSamePort)
{
    const quint16 port = freeLoopbackPort();
    QString whyNot;
    qint64 watcher = startOwnFirestoreEmulator(port, &whyNot);
    // Zero means that the emulator did not start, and whyNot then holds the reason.
    if (!watcher)
        GTEST_SKIP() << "Firestore emulator absent: " << whyNot.toStdString();
    start(u"127.0.0.1:"_s + QString::number(port));
    const CloudPath p = CloudPath::parse(u"shops/s1/products/p1");
    norvale::waitFor(m_writing->set(p, stock(1)));
    QList<DocumentSnapshot> snaps;
    QStringList errors;
    auto reg = m_listening->listen(p, [&](const DocumentSnapshot &s) { snaps.append(s); },
                                   [&](const CloudError &e) { errors.append(e.code()); });
    ASSERT_TRUE(processEventsUntil([&] { return snaps.size() == 1; }, 30s));
    EXPECT_EQ(snaps.first().get(u"stock"), QVariant(qint64(1)));

    stopOwnEmulator(watcher, port);
    ASSERT_TRUE(processEventsUntil([&] { return !errors.isEmpty(); }, 20s));
    EXPECT_EQ(errors.first(), u"unavailable"_s);
    // An outage is reported through the error callback but does not end the registration, which is
    // what lets the same listener go on later.
    EXPECT_TRUE(reg->isActive());

    // The new server keeps nothing: the listener delivers its state there, the absent document,
    // and then the write made there.
    watcher = startOwnFirestoreEmulator(port, &whyNot);
    ASSERT_NE(watcher, 0) << whyNot.toStdString();
    // The last snapshot so far held stock 1, so this becomes true only when the listener has
    // reconnected and received the state of the empty server.
    ASSERT_TRUE(processEventsUntil([&] { return !snaps.last().exists(); }, 15s));
    norvale::waitFor(m_writing->set(p, stock(9)));
    // Looks at the last snapshot and not at the count, so the number of snapshots delivered around
    // the reconnection does not matter.
    ASSERT_TRUE(processEventsUntil([&] { return snaps.last().get(u"stock") == QVariant(qint64(9)); }, 3s));
    EXPECT_EQ(errors.size(), 1) << "one report for one outage";
    norvale::waitFor(reg->cancel());
    // The listening client goes before the server is stopped for the second time, so that this
    // stop does not hit a client still in use.
    m_listening.reset();
    stopOwnEmulator(watcher, port);
}

} // namespace
