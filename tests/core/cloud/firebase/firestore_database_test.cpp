#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/firebase/firebase_http.h"
#include "core/cloud/firebase/firebase_settings.h"
#include "core/cloud/firebase/firestore_database.h"
#include "core/network/connectivity_monitor.h"
#include "support/firebase_emulators.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>
#include <vector>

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

// A loopback relay in front of the emulator: the test takes the server away and brings it back
// on the same port by closing and reopening the relay, so the emulator the whole run shares keeps
// serving the other tests.
class TcpRelay : public QObject {
public:
    explicit TcpRelay(quint16 target) : m_target(target)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &TcpRelay::accept);
    }
    ~TcpRelay() override { close(); }

    bool open(quint16 port = 0) { return m_server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return m_port ? m_port : m_server.serverPort(); }
    // Stops listening and cuts every open connection, as a server that goes away does.
    void close()
    {
        if (m_server.isListening())
            m_port = m_server.serverPort();
        m_server.close();
        for (const auto &pair : std::exchange(m_pairs, {})) {
            pair.first->abort();
            pair.second->abort();
        }
    }

private:
    void accept()
    {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            auto *upstream = new QTcpSocket(client);
            // Written while still connecting, the bytes wait in the socket's buffer.
            connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
            connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
            connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->abort(); });
            connect(client, &QTcpSocket::disconnected, this, [this, client, upstream] {
                upstream->disconnectFromHost();
                std::erase_if(m_pairs, [client](const auto &pair) { return pair.first == client; });
                client->deleteLater();
            });
            upstream->connectToHost(QHostAddress::LocalHost, m_target);
            m_pairs.emplace_back(client, upstream);
        }
    }

    quint16 m_target;
    quint16 m_port = 0;
    QTcpServer m_server;
    std::vector<std::pair<QTcpSocket *, QTcpSocket *>> m_pairs;
};

// Listeners against the run's emulator, reached through a relay the test can take down.
class FirestoreDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const EmulatorHost emulator = firestoreEmulator();
        if (emulator.host.isEmpty())
            GTEST_SKIP() << "Firestore emulator absent: " << emulator.whyNot.toStdString();
        m_relay = std::make_unique<TcpRelay>(static_cast<quint16>(emulator.host.section(u':', -1).toUInt()));
        ASSERT_TRUE(m_relay->open());
        FirebaseSettings settings;
        settings.projectId = freshProjectId();
        settings.firestoreEmulatorHost = u"127.0.0.1:"_s + QString::number(m_relay->port());
        const FirestoreDatabase::Options options{settings.firestoreBase(), settings.databaseName(), 200ms};
        auto owner = [](bool) -> QCoro::Task<QString> { co_return QStringLiteral("owner"); };
        m_listening = std::make_unique<FirestoreDatabase>(options, m_http, owner);
        m_writing = std::make_unique<FirestoreDatabase>(options, m_otherHttp, owner);
    }
    void TearDown() override
    {
        m_listening.reset();
        m_writing.reset();
        m_relay.reset();
    }

    std::unique_ptr<TcpRelay> m_relay;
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
    m_relay->close();
    ASSERT_TRUE(processEventsUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.first(), u"unavailable"_s);
    EXPECT_TRUE(reg->isActive());

    // The server back on the same port: the listener delivers its state again, then the write
    // made there.
    ASSERT_TRUE(m_relay->open(m_relay->port()));
    norvale::waitFor(m_writing->set(p, stock(9)));
    ASSERT_TRUE(processEventsUntil([&] { return snaps.last().get(u"stock") == QVariant(qint64(9)); }, 5s));
    EXPECT_GE(snaps.size(), 3);
    EXPECT_EQ(errors.size(), 1) << "one report for one outage";
    norvale::waitFor(reg->cancel());
}

} // namespace
