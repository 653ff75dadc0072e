/*
 * Finds or starts the Firebase emulators that tests talk to, and makes the tokens they sign in
 * with. Each shared emulator is settled once per process in a function-local static: a host named
 * in the environment is used where one is looked up, otherwise the tools are checked, a free port
 * is picked, and a script is started and polled until it answers. A failure is kept as a reason
 * and not retried. The Functions emulators first obtain the Firestore and Auth ones and pass their
 * hosts on. Pids of started scripts go into one list, which an exit handler signals.
 */
#include "support/firebase_emulators.h"
#include "support/function_contract.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace norvale::test {

namespace {
std::vector<qint64> &startedWatchers()
{
    static std::vector<qint64> pids;
    return pids;
}

void stopStartedEmulators()
{
    for (qint64 pid : startedWatchers())
        ::kill(pid_t(pid), SIGTERM);
}

// True once something answers HTTP on the port.
bool answers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(300))
        return false;
    // An open port alone proves little, so a minimal request is sent. Any HTTP status line counts,
    // even an error, since only the server's presence matters here.
    socket.write("GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    return socket.waitForReadyRead(2000) && socket.readAll().startsWith("HTTP/");
}

QString sourceDir()
{
    // ctest hands the tests one environment variable only (its list splits the second off), so
    // the build's own source folder stands in when the variable is missing.
    return qEnvironmentVariable("NORVALE_SOURCE_DIR", QStringLiteral(NORVALE_TEST_SOURCE_DIR));
}

// A JSON web token without a signature ("alg": "none"), the form the emulators accept.
QString unsignedJwt(const QJsonObject &payload)
{
    // The token format wants URL-safe Base64 without padding; plain Base64 could bring in '+', '/'
    // and '=', which don't belong in it.
    const auto part = [](const QJsonObject &o) {
        return QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    QJsonObject header;
    header.insert(u"alg"_s, u"none"_s);
    header.insert(u"typ"_s, u"JWT"_s);
    // The closing dot stays although nothing follows it: a token has three parts, and the last is
    // the empty signature.
    return QString::fromLatin1(part(header) + '.' + part(payload) + '.');
}

qint64 lastStartedWatcher()
{
    return startedWatchers().empty() ? 0 : startedWatchers().back();
}

// Starts `script args...` detached with this process's pid to watch, and waits for the port.
EmulatorHost startWatched(const QString &script, QStringList args, quint16 port, int waitSeconds,
                          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    args.append(QString::number(QCoreApplication::applicationPid()));
    qint64 pid = 0;
    QProcess process;
    process.setProgram(script);
    process.setArguments(args);
    process.setProcessEnvironment(environment);
    // Detached, because a child started the usual way would be killed when the local QProcess is
    // destroyed on return.
    if (!process.startDetached(&pid))
        return {{}, script + u" could not be started"_s};
    // Recorded before the wait, so a script that starts but never answers is still signalled at
    // exit.
    startedWatchers().push_back(pid);
    // Registered once, and only after the push above has built the list. Exit work runs in reverse
    // order, so the handler still finds the list alive; registering it before the list exists
    // would turn that round.
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(stopStartedEmulators); });
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < waitSeconds * 1000) {
        if (answers(port))
            return {u"127.0.0.1:"_s + QString::number(port), {}};
        // Signal 0 sends nothing and only asks whether the process exists, so a script that dies
        // early is reported at once instead of after the full wait.
        if (::kill(pid_t(pid), 0) != 0)
            return {{}, script + u" ended before the emulator answered"_s};
        QThread::msleep(200);
    }
    return {{}, u"the emulator did not answer within "_s + QString::number(waitSeconds) + u" s"_s};
}
} // namespace

// Binding to port 0 lets the system choose. The probe closes on return so that an emulator can
// bind the port, which means the number is not reserved. Callers treat 0 as failure.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Unlike firestoreEmulator, this caches nothing and ignores the environment: each call starts
// another process on the caller's port, so a test can stop one and start the next on the same
// number. whyNot is written without a check and must not be null.
qint64 startOwnFirestoreEmulator(quint16 port, QString *whyNot)
{
    if (QStandardPaths::findExecutable(u"gcloud"_s).isEmpty()) {
        *whyNot = u"gcloud is not installed, so the Firestore emulator can't run"_s;
        return 0;
    }
    const EmulatorHost host = startWatched(QDir(sourceDir()).filePath(u"scripts/firestore-emulator"_s),
                                           {QString::number(port), QDir(sourceDir()).filePath(u"firestore.rules"_s)}, port, 90);
    if (host.host.isEmpty()) {
        *whyNot = host.whyNot;
        return 0;
    }
    // startWatched has just succeeded and appended its pid, so the last entry is this emulator's.
    return lastStartedWatcher();
}

void stopOwnEmulator(qint64 watcherPid, quint16 port)
{
    ::kill(pid_t(watcherPid), SIGTERM);
    // The signal only asks for the shutdown, so the port is polled until HTTP stops answering; a
    // restart on it too early could clash or reach the old emulator. After 20 s the function
    // returns without reporting that the port still answers.
    QElapsedTimer waited;
    waited.start();
    while (answers(port) && waited.elapsed() < 20000)
        QThread::msleep(100);
}

EmulatorHost firestoreEmulator()
{
    static const EmulatorHost host = [] {
        const QString given = qEnvironmentVariable("NORVALE_FIRESTORE_EMULATOR_HOST");
        if (!given.isEmpty())
            return EmulatorHost{given, {}};
        if (QStandardPaths::findExecutable(u"gcloud"_s).isEmpty())
            return EmulatorHost{{}, u"gcloud is not installed, so the Firestore emulator can't run"_s};
        // gcloud can be installed without this package, so it is looked for separately and the
        // skip reason names exactly what to install.
        if (!QFileInfo::exists(u"/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator"_s))
            return EmulatorHost{{}, u"the package google-cloud-cli-firestore-emulator is not installed"_s};
        const quint16 port = freeLoopbackPort();
        if (!port)
            return EmulatorHost{{}, u"no free loopback port"_s};
        return startWatched(QDir(sourceDir()).filePath(u"scripts/firestore-emulator"_s),
                            {QString::number(port), QDir(sourceDir()).filePath(u"firestore.rules"_s)}, port, 90);
    }();
    return host;
}

EmulatorHost authEmulator()
{
    static const EmulatorHost host = [] {
        const QString given = qEnvironmentVariable("NORVALE_AUTH_EMULATOR_HOST");
        if (!given.isEmpty())
            return EmulatorHost{given, {}};
        const QString script = QDir(sourceDir()).filePath(u"scripts/auth-emulator"_s);
        const QString tools = qEnvironmentVariable("NORVALE_FIREBASE_TOOLS",
                                                   QDir::home().filePath(u".cache/norvale/firebase-tools"_s));
        // Looks for the command itself, not just the folder, so a folder without it gives a skip
        // reason before any script is started.
        if (!QFileInfo::exists(tools + u"/node_modules/.bin/firebase"_s))
            return EmulatorHost{{}, u"firebase-tools is not installed in "_s + tools + u" (scripts/setup installs it)"_s};
        const quint16 port = freeLoopbackPort();
        if (!port)
            return EmulatorHost{{}, u"no free loopback port"_s};
        return startWatched(script, {QString::number(port)}, port, 90);
    }();
    return host;
}

namespace {
// The Functions emulator answers on its port before it has loaded the functions; until then a
// call finds none (404). True once a function answers something else.
bool servesFunctions(const QString &host, int waitSeconds)
{
    QNetworkAccessManager network;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < waitSeconds * 1000) {
        // The call carries empty data on purpose: a refusal of it, such as status 400, already
        // shows that the function is loaded.
        QNetworkRequest request(QUrl(u"http://"_s + host + u'/' + kFunctionsProjectId + u"/us-central1/sendPasswordResetEmailAr"_s));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setTransferTimeout(10000);
        std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray("{\"data\":{}}")));
        QElapsedTimer call;
        call.start();
        // The reply advances only while this thread handles events, so they are pumped here. The
        // limit of 11 s lies just above the 10 s transfer timeout, which normally ends a stuck
        // call first.
        while (!reply->isFinished() && call.elapsed() < 11000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means that no HTTP answer came, for example on a refused connection, so it is
        // retried like 404.
        if (reply->isFinished() && status != 0 && status != 404)
            return true;
        QThread::msleep(300);
    }
    return false;
}

// A host that is already empty passes through with its own reason. One that answers but serves no
// function within 60 s is replaced by a reason, so tests skip instead of failing on 404.
EmulatorHost whenServing(EmulatorHost host)
{
    if (!host.host.isEmpty() && !servesFunctions(host.host, 60))
        return {{}, u"the Functions emulator at "_s + host.host + u" serves no functions (see its log)"_s};
    return host;
}
} // namespace

namespace {
// Written by functionsEmulator before it starts its script and read by functionsEmulatorModelPort;
// it stays 0 until then.
quint16 &ownModelPort()
{
    static quint16 port = 0;
    return port;
}
} // namespace

quint16 functionsEmulatorModelPort()
{
    // An emulator given from outside was configured elsewhere, so only the environment can tell
    // its model port. An unset variable reads as 0.
    if (!qEnvironmentVariableIsEmpty("NORVALE_FUNCTIONS_EMULATOR_HOST"))
        return quint16(qEnvironmentVariableIntValue("NORVALE_FUNCTIONS_MODEL_PORT"));
    // Asking for the emulator first is what fills in ownModelPort; reading the port before that
    // call would give 0.
    return functionsEmulator().host.isEmpty() ? 0 : ownModelPort();
}

EmulatorHost functionsEmulator()
{
    static const EmulatorHost host = [] {
        const QString given = qEnvironmentVariable("NORVALE_FUNCTIONS_EMULATOR_HOST");
        if (!given.isEmpty())
            return whenServing(EmulatorHost{given, {}});
        if (!QFileInfo::exists(QDir(sourceDir()).filePath(u"functions/node_modules/firebase-functions/package.json"_s)))
            return EmulatorHost{{}, u"the functions' npm packages are not installed in functions/ (scripts/setup installs them)"_s};
        const EmulatorHost firestore = firestoreEmulator();
        if (firestore.host.isEmpty())
            return EmulatorHost{{}, u"no Firestore emulator beside it: "_s + firestore.whyNot};
        const EmulatorHost auth = authEmulator();
        if (auth.host.isEmpty())
            return EmulatorHost{{}, u"no Auth emulator beside it: "_s + auth.whyNot};
        const quint16 port = freeLoopbackPort();
        const quint16 modelPort = freeLoopbackPort();
        if (!port || !modelPort)
            return EmulatorHost{{}, u"no free loopback port"_s};
        ownModelPort() = modelPort;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"NORVALE_ASSISTANT_MODEL_BASE_URL"_s, u"http://127.0.0.1:"_s + QString::number(modelPort) + u"/v1"_s);
        environment.insert(u"NORVALE_ASSISTANT_MODEL_NAME"_s, kContractModelName);
        environment.insert(u"NORVALE_ASSISTANT_MODEL_API_KEY"_s, kContractModelKey);
        // The two waits add up: at most about 120 s for the port, then about 60 s for the first
        // function to answer.
        return whenServing(startWatched(QDir(sourceDir()).filePath(u"scripts/functions-emulator"_s),
                                        {QString::number(port), firestore.host, auth.host}, port, 120, environment));
    }();
    return host;
}

EmulatorHost functionsEmulatorWithoutModel()
{
    static const EmulatorHost host = [] {
        if (!QFileInfo::exists(QDir(sourceDir()).filePath(u"functions/node_modules/firebase-functions/package.json"_s)))
            return EmulatorHost{{}, u"the functions' npm packages are not installed in functions/ (scripts/setup installs them)"_s};
        const EmulatorHost firestore = firestoreEmulator();
        const EmulatorHost auth = authEmulator();
        // Both reasons are joined without a check, since the emulator that did come up adds only
        // an empty text.
        if (firestore.host.isEmpty() || auth.host.isEmpty())
            return EmulatorHost{{}, u"no Firestore and Auth emulators beside it: "_s + firestore.whyNot + auth.whyNot};
        const quint16 port = freeLoopbackPort();
        if (!port)
            return EmulatorHost{{}, u"no free loopback port"_s};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child would inherit these from the test's environment, so they are removed rather
        // than just left unset here; otherwise a developer's own settings would give this emulator
        // a model.
        for (const QString &name : {u"NORVALE_ASSISTANT_MODEL_BASE_URL"_s, u"NORVALE_ASSISTANT_MODEL_NAME"_s, u"NORVALE_ASSISTANT_MODEL_API_KEY"_s})
            environment.remove(name);
        return whenServing(startWatched(QDir(sourceDir()).filePath(u"scripts/functions-emulator"_s),
                                        {QString::number(port), firestore.host, auth.host}, port, 120, environment));
    }();
    return host;
}

QString freshProjectId()
{
    // Base 36 uses digits and lower-case letters, so 64 random bits take at most 13 characters and
    // the whole id at most 26.
    return u"demo-norvale-"_s + QString::number(QRandomGenerator::global()->generate64(), 36);
}

QString unsignedIdToken(const QString &projectId, const QString &uid, const QVariantMap &claims)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The caller's claims go in first, so the standard ones below replace any of the same name: a
    // "sub" among the claims gives way to uid.
    QJsonObject payload = QJsonObject::fromVariantMap(claims);
    payload.insert(u"iss"_s, QString(u"https://securetoken.google.com/"_s + projectId));
    payload.insert(u"aud"_s, projectId);
    payload.insert(u"auth_time"_s, now);
    payload.insert(u"user_id"_s, uid);
    payload.insert(u"sub"_s, uid);
    payload.insert(u"iat"_s, now);
    // Times are in seconds, so the token lasts one hour from now.
    payload.insert(u"exp"_s, now + 3600);
    payload.insert(u"email"_s, QString(uid + u"@example.com"_s));
    payload.insert(u"email_verified"_s, false);
    QJsonObject firebase;
    firebase.insert(u"sign_in_provider"_s, u"password"_s);
    firebase.insert(u"identities"_s, QJsonObject());
    payload.insert(u"firebase"_s, firebase);
    return unsignedJwt(payload);
}

// Works in two steps: an unsigned custom token naming uid is built here, then posted to the
// emulator, which exchanges it for an ID token. It blocks for up to about 15 s while handling
// events, so other pending work on this thread may run meanwhile. whyNot is written on failure and
// must not be null.
QString authEmulatorIdToken(const QString &authHost, const QString &uid, QString *whyNot)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject custom;
    custom.insert(u"aud"_s, u"https://identitytoolkit.googleapis.com/google.identity.identitytoolkit.v1.IdentityToolkit"_s);
    custom.insert(u"iss"_s, u"tests@example.com"_s);
    custom.insert(u"sub"_s, u"tests@example.com"_s);
    custom.insert(u"iat"_s, now);
    custom.insert(u"exp"_s, now + 3600);
    custom.insert(u"uid"_s, uid);
    QJsonObject body;
    body.insert(u"token"_s, unsignedJwt(custom));
    body.insert(u"returnSecureToken"_s, true);

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(u"http://"_s + authHost
                                 + u"/identitytoolkit.googleapis.com/v1/accounts:signInWithCustomToken?key=test-api-key"_s));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setTransferTimeout(10000);
    std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    QElapsedTimer waited;
    waited.start();
    while (!reply->isFinished() && waited.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // An unfinished reply counts as an empty answer. Empty, non-JSON and error answers all end as
    // an empty token, because each lookup below falls back to an empty value.
    const QByteArray answer = reply->isFinished() ? reply->readAll() : QByteArray();
    const QString token = QJsonDocument::fromJson(answer).object().value(u"idToken"_s).toString();
    // The start of the answer goes into the reason, so the emulator's own error text shows up in
    // the test's output.
    if (token.isEmpty())
        *whyNot = u"the Auth emulator gave no ID token for "_s + uid + u": "_s + QString::fromUtf8(answer.left(300));
    return token;
}

} // namespace norvale::test
