// Two tills of one shop on the Firebase backend, against the platform's Auth, Firestore and
// Functions emulators, each one the whole application in a process of its own with its own data
// folder (local store, preferences, key store): the owner signs in on the first till and makes a
// manager's account there through the backend function, the manager signs in on the second till,
// each till opens its own drawer session and sells the same product, the second while its network
// is down, and after both have synced the cloud holds both sales once, the stock less both sales,
// and each drawer session as its own till opened it. Each till's sales history is saved as the
// till shows it.

#include "core/base/async.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/firebase/firebase_cloud_client.h"
#include "core/storage/secure_key_store.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/products/domain/product.h"
#include "support/firebase_emulators.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace norvale::test;

namespace {

// A loopback relay in front of one emulator: what a till reaches it through, so the test can take
// the till's network away (every open connection dropped, every new one refused at once) and give
// it back.
class Relay final : public QObject {
public:
    explicit Relay(const QString &target)
    {
        const qsizetype colon = target.lastIndexOf(u':');
        m_host = target.left(colon);
        m_port = target.mid(colon + 1).toUShort();
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, &Relay::accept);
    }
    ~Relay() override
    {
        // The connections go quietly: none of them forwards or answers while the relay ends.
        m_server.close();
        for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
            socket->disconnect();
    }
    QString host() const { return u"127.0.0.1:"_s + QString::number(m_server.serverPort()); }

    void cut()
    {
        m_cut = true;
        for (const QPointer<QTcpSocket> &socket : std::as_const(m_open)) {
            if (socket)
                socket->abort();
        }
        m_open.clear();
    }
    void restore() { m_cut = false; }

private:
    void accept()
    {
        while (QTcpSocket *in = m_server.nextPendingConnection()) {
            connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
            if (m_cut) {
                in->abort();
                continue;
            }
            auto *out = new QTcpSocket(in);
            m_open.append(in);
            m_open.append(out);
            connect(in, &QTcpSocket::readyRead, out, [in, out] {
                if (out->state() == QAbstractSocket::ConnectedState)
                    out->write(in->readAll());
            });
            connect(out, &QTcpSocket::connected, in, [in, out] { out->write(in->readAll()); });
            connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
            connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
            connect(out, &QTcpSocket::errorOccurred, in, [in] { in->abort(); });
            connect(in, &QTcpSocket::disconnected, out, [out] { out->abort(); });
            out->connectToHost(m_host, m_port);
        }
    }

    QTcpServer m_server;
    QString m_host;
    quint16 m_port = 0;
    bool m_cut = false;
    QList<QPointer<QTcpSocket>> m_open;
};

// Where a till reaches the emulators.
struct Hosts {
    QString firestore;
    QString auth;
    QString functions;
};

// One till: the application's process with its own data folder, asked one command at a time.
class Till {
public:
    Till(const QString &name, const Hosts &hosts) : m_name(name)
    {
        // The application's settings, where it reads them: the Firebase backend on the emulators.
        {
            QSettings settings(m_home.filePath(u"config/Norvale/Norvale.conf"_s), QSettings::IniFormat);
            settings.setValue(u"cloud/backend"_s, u"firebase"_s);
            settings.setValue(u"firebase/projectId"_s, kFunctionsProjectId);
            settings.setValue(u"firebase/apiKey"_s, u"test-api-key"_s);
            settings.setValue(u"firebase/firestoreEmulatorHost"_s, hosts.firestore);
            settings.setValue(u"firebase/authEmulatorHost"_s, hosts.auth);
            settings.setValue(u"firebase/functionsUrl"_s,
                              QString(u"http://"_s + hosts.functions + u'/' + kFunctionsProjectId + u"/us-central1"_s));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, m_home.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
        environment.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
        environment.insert(u"XDG_CACHE_HOME"_s, m_home.filePath(u"cache"_s));
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // No session bus: each till keeps its keys in its own folder, never in one shared keyring.
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"disabled:"_s);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(m_home.filePath(u"stderr.log"_s));
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { m_output.append(m_process.readAllStandardOutput()); });
        m_process.start(QString::fromUtf8(NORVALE_TILL_PROGRAM), {});
        m_started = m_process.waitForStarted(30000) && next().value(u"ready"_s).toBool();
    }
    ~Till()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        // A failed test shows what the till logged last.
        if (::testing::Test::HasFailure()) {
            QFile log(m_home.filePath(u"stderr.log"_s));
            if (log.open(QIODevice::ReadOnly)) {
                const QList<QByteArray> lines = log.readAll().split('\n');
                std::cerr << "--- " << m_name.toStdString() << " logged last:\n";
                for (qsizetype i = std::max<qsizetype>(0, lines.size() - 200); i < lines.size(); ++i)
                    std::cerr << lines.at(i).constData() << '\n';
            }
        }
    }
    Till(const Till &) = delete;
    Till &operator=(const Till &) = delete;

    bool started() const { return m_started; }

    // The till's answer to `command`; a failed answer fails the test with the till's reason.
    QJsonObject ask(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        const QJsonObject reply = next();
        EXPECT_TRUE(reply.value(u"ok"_s).toBool())
            << m_name.toStdString() << " \"" << command.toStdString() << "\": "
            << (reply.isEmpty() ? "no answer" : reply.value(u"error"_s).toString().toStdString());
        return reply;
    }

private:
    // The next line the till writes, within two minutes while the test's own event loop (the
    // relays) runs; empty when none came or the till ended.
    QJsonObject next()
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_output.contains('\n')) {
            if (m_process.state() == QProcess::NotRunning || waited.elapsed() > 120000)
                return {};
            QEventLoop loop;
            QTimer deadline;
            deadline.setSingleShot(true);
            QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
            QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
            QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
            deadline.start(1000);
            loop.exec();
        }
        const qsizetype end = m_output.indexOf('\n');
        const QByteArray line = m_output.left(end);
        m_output.remove(0, end + 1);
        return QJsonDocument::fromJson(line).object();
    }

    QString m_name;
    TempDir m_home;
    QProcess m_process;
    QByteArray m_output;
    bool m_started = false;
};

QString sessionOf(const QJsonObject &sale) { return sale.value(u"session"_s).toString(); }

// The sales a till's sales history lists, by id, sorted.
QStringList listedSales(const QJsonObject &shown)
{
    QStringList ids;
    for (const QJsonValue &row : shown.value(u"rows"_s).toArray())
        ids.append(row.toObject().value(u"id"_s).toString());
    ids.sort();
    return ids;
}

// Each listed sale's cashier column, by sale id.
std::map<std::string, std::string> cashiersOf(const QJsonObject &shown)
{
    std::map<std::string, std::string> cashiers;
    for (const QJsonValue &row : shown.value(u"rows"_s).toArray())
        cashiers[row.toObject().value(u"id"_s).toString().toStdString()] = row.toObject().value(u"cashier"_s).toString().toStdString();
    return cashiers;
}

TEST(FirebaseTwoTillsTest, TwoApplicationProcessesSellOneProductAndTheCloudHoldsBothSalesOnce)
{
    const EmulatorHost functions = functionsEmulator();
    if (functions.host.isEmpty())
        GTEST_SKIP() << "Functions emulator absent: " << functions.whyNot.toStdString();
    const Hosts direct{firestoreEmulator().host, authEmulator().host, functions.host};
    FirebaseSettings settings;
    settings.projectId = kFunctionsProjectId;
    settings.apiKey = u"test-api-key"_s;
    settings.firestoreEmulatorHost = direct.firestore;
    settings.authEmulatorHost = direct.auth;
    const QString run = QString::number(QRandomGenerator::global()->generate64(), 36);
    const QString ownerEmail = u"owner."_s + run + u"@example.com"_s;
    const QString managerEmail = u"manager."_s + run + u"@example.com"_s;

    // The owner's account, the shop and its product with ten in stock, as the cloud holds them.
    MemoryKeyStore ownerKeys;
    FirebaseCloudClient owner(settings, ownerKeys, nullptr);
    const QString shopId = norvale::waitFor(owner.auth().createUserWithEmailAndPassword(ownerEmail, u"secret-1"_s)).user.uid;
    const auto shopPath = [&](const QStringList &below) { return CloudPath::fromSegments(QStringList{u"shops"_s, shopId} + below); };
    norvale::waitFor(owner.database().set(shopPath({}), {{u"ownerId"_s, shopId}, {u"name"_s, u"متجر النور"_s}}));
    Product tea;
    tea.id = u"tea"_s;
    tea.name = u"شاي"_s;
    tea.shopId = shopId;
    tea.stock = 10;
    tea.pricesIqd = {{u"retail"_s, 2500}};
    CostLayer layer;
    layer.id = u"L-tea"_s;
    layer.productId = u"tea"_s;
    layer.shopId = shopId;
    layer.purchaseOrderId = u"manual_adjustment"_s;
    layer.costInPrimaryCurrency = 1000;
    layer.purchaseCurrency = u"IQD"_s;
    layer.initialQuantity = 10;
    layer.remainingQuantity = 10;
    layer.createdAt = Timestamp(1'700'000'000, 0);
    norvale::waitFor(owner.database().set(shopPath({u"products"_s, u"tea"_s}), tea.toFirestore()));
    norvale::waitFor(owner.database().set(shopPath({u"products"_s, u"tea"_s, u"cost_layers"_s, *layer.id}), layer.toFirestore()));

    // The owner's till; there the owner makes the manager's account through the backend function.
    Till first(u"the owner's till"_s, direct);
    ASSERT_TRUE(first.started()) << "the owner's till did not start";
    EXPECT_EQ(first.ask(u"sign-in "_s + ownerEmail + u" secret-1"_s).value(u"shopId"_s).toString(), shopId);
    first.ask(u"accept-policies"_s);
    const QString managerUid =
        first.ask(u"create-employee "_s + managerEmail + u" secret-2 Manager علي"_s).value(u"employeeId"_s).toString();
    ASSERT_FALSE(managerUid.isEmpty());

    // The manager's till reaches the emulators through relays the test can cut.
    Relay firestoreRelay(direct.firestore);
    Relay authRelay(direct.auth);
    Relay functionsRelay(direct.functions);
    Till second(u"the manager's till"_s, Hosts{firestoreRelay.host(), authRelay.host(), functionsRelay.host()});
    ASSERT_TRUE(second.started()) << "the manager's till did not start";
    const QJsonObject signedIn = second.ask(u"employee-sign-in "_s + managerEmail + u" secret-2"_s);
    EXPECT_EQ(signedIn.value(u"uid"_s).toString(), managerUid);
    EXPECT_EQ(signedIn.value(u"shopId"_s).toString(), shopId);
    second.ask(u"accept-policies"_s);
    for (Till *till : {&first, &second})
        EXPECT_EQ(till->ask(u"catalogue tea"_s).value(u"stock"_s).toInt(), 10);

    // The manager's till loses its network; the owner's till opens its drawer, sells one and syncs.
    firestoreRelay.cut();
    authRelay.cut();
    functionsRelay.cut();
    second.ask(u"network off"_s);
    const QString ownerSession = first.ask(u"open-drawer 50000"_s).value(u"session"_s).toString();
    const QJsonObject ownerSale = first.ask(u"sell tea 1"_s).value(u"sale"_s).toObject();
    const QJsonObject ownerSync = first.ask(u"sync"_s);
    EXPECT_EQ(first.ask(u"state"_s).value(u"queued"_s).toInt(), 0)
        << "the owner's till sent everything; its pass: " << QJsonDocument(ownerSync).toJson().toStdString();

    // Offline, the manager's till opens its own drawer and sells two; its records wait.
    const QString managerSession = second.ask(u"open-drawer 20000"_s).value(u"session"_s).toString();
    const QJsonObject managerSale = second.ask(u"sell tea 2"_s).value(u"sale"_s).toObject();
    EXPECT_GT(second.ask(u"state"_s).value(u"queued"_s).toInt(), 0) << "the offline till's sale waits for the network";
    EXPECT_EQ(norvale::waitFor(owner.database().get(CloudQuery::collection(shopPath({u"sales"_s})))).docs().size(), 1)
        << "only the online till's sale is in the cloud while the other is offline";

    // The network comes back; the manager's till syncs until its queue is empty.
    firestoreRelay.restore();
    authRelay.restore();
    functionsRelay.restore();
    second.ask(u"network on"_s);
    QJsonObject afterSync;
    for (int pass = 0; pass < 10; ++pass) {
        second.ask(u"sync"_s);
        afterSync = second.ask(u"state"_s);
        if (afterSync.value(u"queued"_s).toInt() == 0)
            break;
    }
    EXPECT_EQ(afterSync.value(u"queued"_s).toInt(), 0) << "the manager's till never emptied its queue";
    EXPECT_EQ(afterSync.value(u"deadLetters"_s).toInt(), 0);
    EXPECT_EQ(first.ask(u"state"_s).value(u"deadLetters"_s).toInt(), 0);

    // The cloud, as the owner reads it under the rules: both sales once, the stock less both.
    QStringList cloudSales;
    const QuerySnapshot sales = norvale::waitFor(owner.database().get(CloudQuery::collection(shopPath({u"sales"_s}))));
    for (const DocumentSnapshot &doc : sales.docs())
        cloudSales.append(doc.id());
    cloudSales.sort();
    QStringList sold{ownerSale.value(u"id"_s).toString(), managerSale.value(u"id"_s).toString()};
    sold.sort();
    EXPECT_EQ(cloudSales, sold);
    const auto product = norvale::waitFor(owner.database().get(shopPath({u"products"_s, u"tea"_s}))).data();
    ASSERT_TRUE(product.has_value());
    EXPECT_EQ(product->value(u"stock"_s).toLongLong(), 10 - 1 - 2) << "the start less both sales";

    // Each sale in its own till's drawer session, each session opened by its own till's account.
    EXPECT_FALSE(ownerSession.isEmpty());
    EXPECT_FALSE(managerSession.isEmpty());
    EXPECT_NE(ownerSession, managerSession);
    EXPECT_EQ(sessionOf(ownerSale), ownerSession);
    EXPECT_EQ(sessionOf(managerSale), managerSession);
    const auto cloudSession = [&](const QString &id) {
        return norvale::waitFor(owner.database().get(shopPath({u"cashDrawerSessions"_s, id}))).data().value_or(QVariantMap());
    };
    EXPECT_EQ(cloudSession(ownerSession).value(u"openedByUserId"_s).toString(), shopId);
    EXPECT_EQ(cloudSession(managerSession).value(u"openedByUserId"_s).toString(), managerUid);
    EXPECT_EQ(cloudSession(ownerSession).value(u"openingCashIqd"_s).toDouble(), 50000);
    EXPECT_EQ(cloudSession(managerSession).value(u"openingCashIqd"_s).toDouble(), 20000);
    // Each session's cash takings are its own sale's, counted once.
    EXPECT_EQ(cloudSession(ownerSession).value(u"totalSalesCashIqd"_s).toDouble(), 2500);
    EXPECT_EQ(cloudSession(managerSession).value(u"totalSalesCashIqd"_s).toDouble(), 5000);
    for (const QJsonObject &sale : {ownerSale, managerSale}) {
        const auto stored = norvale::waitFor(owner.database().get(shopPath({u"sales"_s, sale.value(u"id"_s).toString()}))).data();
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->value(u"cashDrawerSessionId"_s).toString(), sessionOf(sale));
        EXPECT_EQ(stored->value(u"employeeId"_s).toString(), sale.value(u"employeeId"_s).toString());
    }
    EXPECT_EQ(ownerSale.value(u"employeeId"_s).toString(), shopId);
    EXPECT_EQ(managerSale.value(u"employeeId"_s).toString(), managerUid);

    // Each till's sales history, as the drawer opens it, lists both sales once and names who made
    // each: the manager by the record the owner made, the owner, who has no record and no name,
    // as the unknown cashier.
    const QDir screenshots(QString::fromUtf8(NORVALE_SCREENSHOT_DIR));
    const std::map<std::string, std::string> sellers{{ownerSale.value(u"id"_s).toString().toStdString(), "غير معروف"},
                                                     {managerSale.value(u"id"_s).toString().toStdString(), "علي"}};
    const QList<std::pair<Till *, QString>> histories{{&first, u"two_tills_owner_sales.png"_s},
                                                      {&second, u"two_tills_manager_sales.png"_s}};
    for (const auto &[till, picture] : histories) {
        const QJsonObject shown = till->ask(u"show-sales "_s + screenshots.absoluteFilePath(picture));
        EXPECT_EQ(listedSales(shown), sold) << picture.toStdString();
        EXPECT_EQ(cashiersOf(shown), sellers) << picture.toStdString();
    }
}

} // namespace
