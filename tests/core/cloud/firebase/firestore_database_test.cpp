#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/firebase/firebase_http.h"
#include "core/cloud/firebase/firebase_settings.h"
#include "core/cloud/firebase/firestore_database.h"
#include "core/network/connectivity_monitor.h"
#include "support/firebase_emulators.h"
#include "support/test_support.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;
using namespace norvale::test;

namespace {

QVariantMap stock(qint64 n)
{
    QVariantMap m;
    m.insert(u"stock"_s, n);
    return m;
}

// Listeners against an emulator of this test's own, which the test stops and starts again.
class FirestoreDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_port = freeLoopbackPort();
        QString whyNot;
        m_watcher = startOwnFirestoreEmulator(m_port, &whyNot);
        if (!m_watcher)
            GTEST_SKIP() << "Firestore emulator absent: " << whyNot.toStdString();
        FirebaseSettings settings;
        settings.projectId = u"demo-norvale"_s;
        settings.firestoreEmulatorHost = u"127.0.0.1:"_s + QString::number(m_port);
        const FirestoreDatabase::Options options{settings.firestoreBase(), settings.databaseName(), 200ms};
        auto owner = [](bool) -> QCoro::Task<QString> { co_return QStringLiteral("owner"); };
        m_listening = std::make_unique<FirestoreDatabase>(options, m_http, owner);
        m_writing = std::make_unique<FirestoreDatabase>(options, m_otherHttp, owner);
    }
    void TearDown() override
    {
        m_listening.reset();
        m_writing.reset();
        if (m_watcher)
            stopOwnEmulator(m_watcher, m_port);
    }

    quint16 m_port = 0;
    qint64 m_watcher = 0;
    FirebaseHttp m_http;
    FirebaseHttp m_otherHttp;
    std::unique_ptr<FirestoreDatabase> m_listening;
    std::unique_ptr<FirestoreDatabase> m_writing;
};

TEST_F(FirestoreDatabaseTest, AListenerSeesAnotherClientsWriteWithinASecondAndResumesAfterTheServerRestarts)
{
    const CloudPath p = CloudPath::parse(u"shops/s1/products/p1");
    norvale::waitFor(m_writing->set(p, stock(1)));
    QList<DocumentSnapshot> snaps;
    QStringList errors;
    auto reg = m_listening->listen(p, [&](const DocumentSnapshot &s) { snaps.append(s); },
                                   [&](const CloudError &e) { errors.append(e.code()); });
    ASSERT_TRUE(processEventsUntil([&] { return snaps.size() == 1; }));
    EXPECT_EQ(snaps.first().get(u"stock"), QVariant(qint64(1)));
    EXPECT_EQ(snaps.first().metadata().polledEvery, 200ms) << "a polled snapshot says so";

    norvale::waitFor(m_writing->update(p, {{u"stock"_s, FieldValue::increment(4)}}));
    QElapsedTimer sinceWrite;
    sinceWrite.start();
    ASSERT_TRUE(processEventsUntil([&] { return snaps.size() == 2; }, 2s));
    EXPECT_LT(sinceWrite.elapsed(), 1000);
    EXPECT_EQ(snaps.last().get(u"stock"), QVariant(qint64(5)));

    // The server goes away: the listener reports it once and keeps going.
    stopOwnEmulator(m_watcher, m_port);
    m_watcher = 0;
    ASSERT_TRUE(processEventsUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.first(), u"unavailable"_s);
    EXPECT_TRUE(reg->isActive());

    // A fresh server on the same port (the emulator keeps nothing): the listener delivers its
    // state, the absent document and then the write made there.
    QString whyNot;
    m_watcher = startOwnFirestoreEmulator(m_port, &whyNot);
    ASSERT_NE(m_watcher, 0) << whyNot.toStdString();
    norvale::waitFor(m_writing->set(p, stock(9)));
    ASSERT_TRUE(processEventsUntil([&] { return snaps.last().get(u"stock") == QVariant(qint64(9)); }, 5s));
    EXPECT_GE(snaps.size(), 3);
    EXPECT_EQ(errors.size(), 1) << "one report for one outage";
    norvale::waitFor(reg->cancel());
}

} // namespace
