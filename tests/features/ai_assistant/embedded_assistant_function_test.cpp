// The backend function "aiChat" of the embedded backend, called as the application calls it:
// through the assistant's client over loopback, with the signed-in account's token.

#include "core/cloud/embedded/embedded_assistant_function.h"

#include "core/base/async.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_functions.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/cloud/embedded/open_ai_compatible_model_provider.h"
#include "features/ai_assistant/data/agent_service_v2.h"
#include "support/loopback_http_server.h"
#include "support/running_task.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// Exercises the backend's assistant function over real loopback HTTP, with a model whose answers
// the tests script. The fixture starts an embedded cloud with a chosen model, seeds one shop the
// first time and signs its owner in; a test then sends turns and reads back the answer, the
// charged points, the shop's documents and the requests the model received. The cloud, the
// client's retry and the month key share one fake clock, so time moves only when a test moves it.
// A model has to be started before the first turn that needs it, because starting replaces both
// the cloud and the client.
const QString kShop = u"shop-1"_s;

// A model whose answers the test writes; it counts what it was asked.
class ScriptedModel final : public AssistantModelProvider {
public:
    // Looked up at each answer, so a test can replace it after the cloud has started. Replace it
    // only between turns: a running coroutine still uses the captures of the function it was
    // started from.
    std::function<QCoro::Task<AssistantModelAnswer>(const AssistantModelRequest &)> script;
    QList<AssistantModelRequest> asked;

    QCoro::Task<AssistantModelAnswer> answer(AssistantModelRequest request) override
    {
        // Recorded before the script runs, so a request counts as asked even when the script
        // fails.
        asked.append(request);
        // The request is a by-value parameter and lives in this coroutine's frame, which keeps the
        // reference given to the script valid across its own suspensions.
        co_return co_await script(request);
    }
};

// The id follows from the name, for example "call-addProduct", so two calls of one tool in a turn
// would share an id. Text that is not a JSON object yields empty arguments instead of an error.
AssistantModelToolCall call(const QString &name, const char *arguments)
{
    return {u"call-"_s + name, name, QJsonDocument::fromJson(QByteArray(arguments)).object()};
}

// A loopback proxy in front of the functions server that can drop a client's connection after
// the function has answered, as a network that loses the answer on its way back.
class DroppingProxy {
public:
    // Listens on port 0, which lets the system choose a free port; url() reads the chosen one
    // back. The handlers hold this object's address, so the proxy has to stay alive and in place
    // while turns run through it.
    explicit DroppingProxy(QUrl target) : m_target(std::move(target))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *in = m_server.nextPendingConnection())
                serve(in);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const QString &path) const
    {
        return QUrl(u"http://127.0.0.1:"_s + QString::number(m_server.serverPort()) + path);
    }
    // How many complete answers are still to be thrown away. It is counted per answer, not per
    // connection.
    int dropsLeft = 0;
    // Complete answers received from the functions server, including those that are then dropped,
    // so it tells how often the function really answered.
    int forwarded = 0;

private:
    // The length of the first complete HTTP message in `data`, or 0 when it is not complete yet.
    static qsizetype messageLength(const QByteArray &data)
    {
        // The length is the headers, the four bytes of the blank line and the announced body. With
        // the headers ending at byte 40 and a Content-Length of 10 the result is 54, once 54 bytes
        // have arrived; until then it is 0. Without that header the message ends at the blank
        // line.
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return 0;
        qsizetype length = 0;
        for (const QByteArray &line : data.left(end).split('\n')) {
            if (line.trimmed().toLower().startsWith("content-length:"))
                length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        return data.size() >= end + 4 + length ? end + 4 + length : 0;
    }
    void serve(QTcpSocket *in)
    {
        // The buffer is shared with the handler so that a request split over several reads is put
        // together. It is freed with the connection.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(in, &QTcpSocket::readyRead, in, [this, in, buffer] {
            buffer->append(in->readAll());
            // A length of 0 ends the loop, so an incomplete rest stays in the buffer for the next
            // read, while two requests that arrived together are both forwarded.
            while (const qsizetype length = messageLength(*buffer)) {
                const QByteArray request = buffer->left(length);
                buffer->remove(0, length);
                forward(in, request);
            }
        });
        QObject::connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
    }
    void forward(QTcpSocket *in, const QByteArray &request)
    {
        // Each request gets its own connection to the functions server. Being a child of the
        // client's socket, it is deleted along with it.
        auto *out = new QTcpSocket(in);
        auto answer = std::make_shared<QByteArray>();
        // Becomes null once the client's socket is deleted, which is checked before the answer is
        // written.
        QPointer<QTcpSocket> client(in);
        QObject::connect(out, &QTcpSocket::readyRead, out, [this, out, answer, client] {
            answer->append(out->readAll());
            const qsizetype length = messageLength(*answer);
            if (!length)
                return;
            // Counted only after the whole answer is in, so a drop always comes after the function
            // has finished its work.
            ++forwarded;
            out->disconnectFromHost();
            if (!client)
                return;
            if (dropsLeft > 0) {
                --dropsLeft;
                // Aborting closes the connection at once and discards unsent data, so the client
                // sees a broken connection and no part of the answer.
                client->abort();
            } else {
                client->write(answer->left(length));
            }
        });
        // Only the target's port is used; the host is the loopback address whatever the target
        // names.
        out->connectToHost(QHostAddress::LocalHost, quint16(m_target.port()));
        // Writing before the connection stands is fine: the socket keeps the bytes and sends them
        // once it is connected.
        out->write(request);
    }

    QTcpServer m_server;
    QUrl m_target;
};

class EmbeddedAssistantFunctionTest : public ::testing::Test {
protected:
    // Starts without a model, which is a case of its own. Tests that need one start again over the
    // same folder.
    void SetUp() override { start(nullptr); }

    // Can be called more than once in a test. The data folder and the clock stay, so accounts,
    // shop and points are carried over into the new cloud; only the model and the client's session
    // are new.
    void start(std::shared_ptr<AssistantModelProvider> model)
    {
        // The client was created by the cloud, so it goes first. Both are gone before a new cloud
        // opens the same folder.
        client.reset();
        cloud.reset();
        EmbeddedCloud::Options options{folder.filePath(u"data"_s), &clock};
        options.assistantModel = std::move(model);
        cloud = std::make_unique<EmbeddedCloud>(options);
        client = cloud->createClient();
        // The accounts and documents are already in the folder on a second start, and the uids
        // from the first sign-up are still held by the fixture.
        if (!seeded) {
            ownerUid = norvale::waitFor(cloud->authServer().signUp(u"owner@shop.iq"_s, u"owner-secret"_s)).uid;
            outsiderUid = norvale::waitFor(cloud->authServer().signUp(u"other@shop.iq"_s, u"other-secret"_s)).uid;
            seed(u"shops/"_s + kShop,
                 {{u"id"_s, kShop}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"محل الرافدين"_s}, {u"primaryCurrency"_s, u"IQD"_s}});
            // The only product from the start: 2 in stock and no threshold of its own, which the
            // low-stock checks below count on.
            seed(u"shops/"_s + kShop + u"/products/p1"_s, {{u"name"_s, u"شاي"_s}, {u"stock"_s, 2}});
            seeded = true;
        }
        // A new client has no session yet, so the owner is signed in on every start. A test that
        // wants another account must switch after starting.
        signIn(u"owner@shop.iq"_s, u"owner-secret"_s);
    }
    // The caller shares the returned model with the cloud, so it can change the script and read
    // what was asked while the cloud is running. The default script answers with a text and no
    // tool calls.
    std::shared_ptr<ScriptedModel> startWithModel()
    {
        auto model = std::make_shared<ScriptedModel>();
        model->script = [](const AssistantModelRequest &) -> QCoro::Task<AssistantModelAnswer> {
            co_return AssistantModelAnswer{u"تمام"_s, {}};
        };
        start(model);
        return model;
    }
    // Writes through the trusted database and waits until it is done, so the next turn finds the
    // document. To add a field to an existing document, pass the merge option to the database
    // directly, as the cap test does.
    void seed(const QString &path, const QVariantMap &data)
    {
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::parse(path), data));
    }
    void signIn(const QString &email, const QString &password)
    {
        norvale::waitFor(client->auth().signOut());
        norvale::waitFor(client->auth().signInWithEmailAndPassword(email, password));
    }
    // Uses the function's own key and the fake clock, so the result follows the clock at the
    // moment of the call, not at the start of the test.
    QString month() const { return EmbeddedAssistantFunction::monthKey(clock.now().toMillis()); }
    // No value means that no usage document exists, which is a stronger result than 0 points:
    // nothing was written at all.
    std::optional<int> points(const QString &monthKey)
    {
        const auto usage = cloud->databaseServer().read(CloudPath::parse(QString(u"shops/"_s + kShop + u"/ai_usage/"_s + monthKey)));
        if (!usage)
            return std::nullopt;
        return usage->data.value(u"points"_s).toInt();
    }
    // Every document of the shop but its usage, with its version.
    QStringList shopDocuments()
    {
        QStringList out;
        const auto shop = cloud->databaseServer().read(CloudPath::parse(QString(u"shops/"_s + kShop)));
        // The shop itself is recorded by content, the documents below it by path and version. An
        // added or removed document changes the list, and a rewritten one shows through its
        // version.
        out.append(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(shop->data)).toJson()));
        for (const auto &doc : cloud->databaseServer().descendants(CloudPath::parse(QString(u"shops/"_s + kShop)))) {
            // A charged turn writes its usage here, so these documents would differ even when the
            // turn left the shop alone.
            if (doc.path.toString().contains(u"/ai_usage/"_s))
                continue;
            out.append(doc.path.toString() + u' ' + QString::number(doc.version));
        }
        return out;
    }

    // One turn through the assistant's client; its one retry waits 900 ms on the fake clock.
    AgentChatResult send(QString message, QString requestId = u"req-1"_s, QString audio = {}, QString image = {},
                         QString imageMime = u"image/jpeg"_s, QUrl functions = {})
    {
        // An empty address means the cloud's own functions server; the lost-answer test passes its
        // proxy's address instead.
        AgentServiceV2 service({&client->auth(), &network, &clock, functions.isEmpty() ? cloud->functionsBaseUrl() : functions});
        RunningTask<AgentChatResult> turn(service.sendMessage(kShop, message, {}, requestId, audio,
                                                              audio.isEmpty() ? QString() : u"audio/wav"_s, image,
                                                              image.isEmpty() ? QString() : imageMime));
        // A turn that needs no retry ends in the first round with nothing added to the waited
        // time. With one retry, the first round finds the 900 ms timer and advances the clock, and
        // the second finds the turn finished, so 900 ms are added. The third round is a bound that
        // keeps the loop from running on.
        for (int waits = 0; waits < 3; ++waits) {
            if (!processEventsUntil([&] { return turn.finished() || clock.millisUntilNext() == 900; }))
                break;
            if (turn.finished())
                break;
            clock.advance(900ms);
            waited += 900ms;
        }
        // A failed turn comes out here as an exception, which is what refusal() catches.
        return turn.result();
    }
    // For turns that have to fail. If the turn is answered, the failure is recorded and an error
    // with an empty code is returned, because a fatal assertion cannot be used in a function that
    // returns a value.
    FunctionsError refusal(QString message, QString requestId = u"req-1"_s)
    {
        try {
            send(std::move(message), std::move(requestId));
        } catch (const FunctionsError &error) {
            return error;
        }
        ADD_FAILURE() << "the turn was answered";
        return FunctionsError(QString(), QString());
    }

    // Members are destroyed in reverse order, so the client goes before the cloud, and both before
    // the network, clock and folder they use. Keep this order when adding members.
    TempDir folder;
    FakeClock clock;
    QNetworkAccessManager network;
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    QString ownerUid;
    QString outsiderUid;
    bool seeded = false;
    // Fake time that send() has advanced, summed over all the turns of a test.
    std::chrono::milliseconds waited{0};
};

TEST_F(EmbeddedAssistantFunctionTest, WithoutAModelTheTurnAnswersInArabicAtOnceAndCostsNothing)
{
    // The fixture's first start gave the cloud no model, so nothing else has to be prepared.
    const FunctionsError error = refusal(u"هلو"_s);
    EXPECT_EQ(error.code(), cloud_codes::unavailable);
    EXPECT_EQ(error.message(), EmbeddedAssistantFunction::kNotConfigured);
    // Asked twice (the client's one retry) and both answered at once: only the retry's wait passed.
    EXPECT_EQ(waited, 900ms);
    EXPECT_EQ(points(month()), std::nullopt);
}

TEST_F(EmbeddedAssistantFunctionTest, SomeoneOutsideTheShopIsRefused)
{
    const auto model = startWithModel();
    // Must come after the start, which signs the owner in.
    signIn(u"other@shop.iq"_s, u"other-secret"_s);
    const FunctionsError error = refusal(u"هلو"_s);
    EXPECT_EQ(error.code(), cloud_codes::permissionDenied);
    EXPECT_EQ(error.message(), EmbeddedAssistantFunction::kNotMember);
    // Membership is settled before the model is asked.
    EXPECT_TRUE(model->asked.isEmpty());

    // An inactive employee is outside too; an active one is in.
    seed(u"shops/"_s + kShop + u"/employees/"_s + outsiderUid, {{u"isActive"_s, false}});
    // The turns take new ids because an id that was already answered can be given its old answer,
    // as the lost-answer test shows.
    EXPECT_EQ(refusal(u"هلو"_s, u"req-2"_s).code(), cloud_codes::permissionDenied);
    seed(u"shops/"_s + kShop + u"/employees/"_s + outsiderUid, {{u"isActive"_s, true}});
    EXPECT_EQ(send(u"هلو"_s, u"req-3"_s).text, u"تمام"_s);
}

TEST_F(EmbeddedAssistantFunctionTest, AtTheCapTheTurnIsRefusedAndNothingIsCharged)
{
    const auto model = startWithModel();
    // Exactly the default cap of 600, so even the cheapest turn, at one point, would pass it.
    seed(u"shops/"_s + kShop + u"/ai_usage/"_s + month(), {{u"points"_s, 600}});
    const FunctionsError error = refusal(u"هلو"_s);
    EXPECT_EQ(error.code(), cloud_codes::resourceExhausted);
    EXPECT_EQ(error.message(), EmbeddedAssistantFunction::kExhausted);
    EXPECT_EQ(points(month()), 600);
    EXPECT_TRUE(model->asked.isEmpty());

    // The shop's own cap holds where it is set.
    norvale::waitFor(cloud->trustedDatabase().set(CloudPath::parse(QString(u"shops/"_s + kShop)),
                                                  {{u"aiMonthlyPointCap"_s, 1000}}, SetOptions::merge()));
    // The same 600 points lie below the shop's cap of 1000, so this turn is charged: 600 + 1 =
    // 601. The cap was merged into the shop to keep its ownerId, by which the owner belongs to it.
    const AgentChatResult answer = send(u"هلو"_s, u"req-2"_s);
    ASSERT_TRUE(answer.quota);
    EXPECT_EQ(answer.quota->used, 601);
    EXPECT_EQ(answer.quota->cap, 1000);
}

TEST_F(EmbeddedAssistantFunctionTest, TextVoiceAndInvoiceTurnsAreChargedOneTwoAndFive)
{
    const auto model = startWithModel();
    struct Case {
        QString audio;
        QString image;
        int total;
    };
    // The totals run on within the month: 1 for the text, 1 + 2 = 3 after the voice, 3 + 5 = 8
    // after the picture. Changing the order changes the totals.
    const std::vector<Case> cases{{{}, {}, 1}, {u"UklGRg=="_s, {}, 3}, {{}, u"/9j/4AAQ"_s, 8}};
    int turn = 0;
    for (const Case &c : cases) {
        // The voice and picture turns send no text, so they also show that an empty message is
        // accepted when there is a recording or a picture.
        const AgentChatResult answer = send(c.audio.isEmpty() && c.image.isEmpty() ? u"هلو"_s : QString(),
                                            u"req-"_s + QString::number(++turn), c.audio, c.image);
        ASSERT_TRUE(answer.quota);
        EXPECT_EQ(answer.quota->used, c.total);
        EXPECT_EQ(answer.quota->cap, EmbeddedAssistantFunction::kDefaultMonthlyCap);
        EXPECT_EQ(points(month()), c.total);
    }
    ASSERT_EQ(model->asked.size(), 3);
    // The model receives the decoded bytes, not the Base64 text that was sent.
    EXPECT_EQ(model->asked[1].soundWav, QByteArray("RIFF"));
    ASSERT_EQ(model->asked[2].pictures.size(), 1);
    EXPECT_EQ(model->asked[2].pictures[0].mimeType, u"image/jpeg"_s);
}

// Iraq's new month begins at 21:00 UTC; the points stay in the UTC month, whatever the
// machine's zone.
TEST_F(EmbeddedAssistantFunctionTest, ThePointsGoToTheUtcMonth)
{
    startWithModel();
    // Iraq is three hours ahead of UTC, so this is 23:59 on 31 January there, and the second turn
    // falls at 00:00 on 1 February. Both cost one point and both land in January's document.
    clock.setNow(Timestamp::fromDateTime(QDateTime(QDate(2026, 1, 31), QTime(20, 59), QTimeZone::utc())));
    send(u"هلو"_s, u"req-1"_s);
    clock.setNow(Timestamp::fromDateTime(QDateTime(QDate(2026, 1, 31), QTime(21, 0), QTimeZone::utc())));
    send(u"هلو"_s, u"req-2"_s);
    EXPECT_EQ(points(u"2026-01"_s), 2);
    // Not even an empty document was begun for February.
    EXPECT_EQ(points(u"2026-02"_s), std::nullopt);
}

TEST_F(EmbeddedAssistantFunctionTest, AModelFailingOnceWithA500IsAskedAgainAndChargedOnce)
{
    LoopbackHttpServer service;
    // The answers are given in order, first the failure and then a valid completion, so the number
    // of requests below tells whether the model was asked again.
    service.answerInTurn({LoopbackHttpServer::answer(500, "{}"),
                          LoopbackHttpServer::answer(200, QJsonDocument(QJsonObject{
                              {u"choices"_s, QJsonArray{QJsonObject{{u"message"_s, QJsonObject{{u"content"_s, u"هلا بيك"_s}}}}}}})
                                                              .toJson())});
    AssistantModelSettings settings;
    settings.baseUrl = service.baseUrl();
    // Here the real provider talks to the loopback service in place of the scripted model.
    // Starting again keeps the seeded shop.
    start(std::make_shared<OpenAiCompatibleModelProvider>(settings, clock));
    const AgentChatResult answer = send(u"هلو"_s);
    EXPECT_EQ(answer.text, u"هلا بيك"_s);
    // Two requests reached the model service, yet the turn cost one point: the charge belongs to
    // the turn, not to the attempt.
    EXPECT_EQ(service.requests().size(), 2);
    EXPECT_EQ(points(month()), 1);
}

TEST_F(EmbeddedAssistantFunctionTest, AnAnswerLostOnItsWayIsGivenAgainToTheRetryAndChargedOnce)
{
    const auto model = startWithModel();
    DroppingProxy proxy(cloud->functionsBaseUrl());
    proxy.dropsLeft = 1;
    // The proxy replaces only host and port, so the path of the functions server has to be carried
    // over.
    const QString path = cloud->functionsBaseUrl().path();
    const AgentChatResult answer = send(u"هلو"_s, u"req-1"_s, {}, {}, {}, proxy.url(path));
    EXPECT_EQ(answer.text, u"تمام"_s);
    // Both attempts reached the function and were answered. The model was asked only once, so the
    // second answer was the first one given again under the same request id.
    EXPECT_EQ(proxy.forwarded, 2);
    EXPECT_EQ(model->asked.size(), 1);
    EXPECT_EQ(points(month()), 1);
    // A new turn is a new id, and is asked and charged.
    send(u"هلو"_s, u"req-2"_s, {}, {}, {}, proxy.url(path));
    EXPECT_EQ(model->asked.size(), 2);
    EXPECT_EQ(points(month()), 2);
}

TEST_F(EmbeddedAssistantFunctionTest, AProposedProductIsOnlyAProposal)
{
    const auto model = startWithModel();
    model->script = [](const AssistantModelRequest &) -> QCoro::Task<AssistantModelAnswer> {
        co_return AssistantModelAnswer{
            u"أضيفه؟"_s, {call(u"addProduct"_s, R"({"name": "شاي", "priceRetail": 1500, "priceCost": 1000})")}};
    };
    // Taken after the start, because starting may write to the shop, and before the turn whose
    // effects are looked for.
    const QStringList before = shopDocuments();
    const AgentChatResult answer = send(u"ضيف منتج شاي بسعر 1500 وكلفة 1000"_s);
    ASSERT_EQ(answer.pendingActions.size(), 1);
    EXPECT_EQ(answer.pendingActions[0].tool, u"addProduct"_s);
    EXPECT_EQ(answer.pendingActions[0].args,
              (QVariantMap{{u"name"_s, u"شاي"_s}, {u"priceRetail"_s, 1500}, {u"priceCost"_s, 1000}}));
    ASSERT_TRUE(answer.quota);
    // One point of the default 600: a turn that proposes an action costs the same as a plain text
    // turn.
    EXPECT_EQ(*answer.quota, (QuotaInfo{1, 600}));
    EXPECT_EQ(shopDocuments(), before);
    // The model heard the turn with the shop's tools and name.
    ASSERT_EQ(model->asked.size(), 1);
    EXPECT_EQ(model->asked[0].text, u"ضيف منتج شاي بسعر 1500 وكلفة 1000"_s);
    EXPECT_TRUE(model->asked[0].systemPrompt.contains(u"محل الرافدين"_s));
    QStringList offered;
    for (const AssistantModelTool &tool : model->asked[0].tools)
        offered.append(tool.name);
    // The lists are compared in order, so adding, removing or moving a tool in the function has to
    // be matched here.
    EXPECT_EQ(offered, QStringList({u"addProduct"_s, u"addClient"_s, u"addExpense"_s, u"updatePrice"_s, u"updateStock"_s,
                                    u"reportInvoice"_s, u"getTodaySales"_s, u"getLowStockProducts"_s}));
}

TEST_F(EmbeddedAssistantFunctionTest, ATurnProposingEveryToolLeavesTheShopAsItWas)
{
    const auto model = startWithModel();
    // The script holds this by reference and fills it during the turn, so it must outlive the call
    // to send().
    QJsonObject readAnswers;
    model->script = [&readAnswers](const AssistantModelRequest &request) -> QCoro::Task<AssistantModelAnswer> {
        // The read tools are answered by the function while the model is still thinking, unlike
        // the calls below, which come back with its answer.
        readAnswers.insert(u"sales"_s, co_await request.answerReadTool(u"getTodaySales"_s));
        readAnswers.insert(u"low"_s, co_await request.answerReadTool(u"getLowStockProducts"_s));
        co_return AssistantModelAnswer{
            QString(),
            {call(u"addProduct"_s, R"({"name": "سكر", "priceRetail": 2000, "priceCost": 1500, "stock": 5})"),
             call(u"addClient"_s, R"({"name": "علي", "initialDebt": 50000})"),
             call(u"addExpense"_s, R"({"amount": 25000, "category": "utilities"})"),
             call(u"updatePrice"_s, R"({"product": "شاي", "price": 1750})"),
             call(u"updateStock"_s, R"({"product": "شاي", "delta": 10, "cost": 900})"),
             call(u"deleteEverything"_s, R"({"confirm": true})"),
             call(u"reportInvoice"_s, R"({"items": [{"name": "ملح", "quantity": 3}]})")}};
    };
    const QStringList before = shopDocuments();
    const AgentChatResult answer = send(u"سوي كلشي"_s);
    QStringList proposed;
    for (const PendingAction &action : answer.pendingActions)
        proposed.append(action.tool);
    // Six of the seven calls become proposals, in the order of the calls. A tool that was never
    // offered is handed on like the others but not carried out; the invoice report comes back as
    // the parsed invoice instead.
    EXPECT_EQ(proposed, QStringList({u"addProduct"_s, u"addClient"_s, u"addExpense"_s, u"updatePrice"_s, u"updateStock"_s,
                                     u"deleteEverything"_s}));
    ASSERT_TRUE(answer.parsedInvoice);
    EXPECT_EQ(answer.parsedInvoice->items.size(), 1);
    EXPECT_EQ(shopDocuments(), before);
    // Only the seeded tea, with 2 in stock, counts as low. The products proposed in this turn were
    // not written.
    EXPECT_EQ(readAnswers.value(u"low"_s).toObject().value(u"count"_s).toInt(), 1);
}

TEST_F(EmbeddedAssistantFunctionTest, TodaysSalesAreTheIraqDaysAndLowStockUsesTheThresholds)
{
    const auto model = startWithModel();
    // 2026-03-10 22:00 UTC is 01:00 on the 11th in Iraq.
    clock.setNow(Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 10), QTime(22, 0), QTimeZone::utc())));
    const auto at = [](int day, int hour, int minute) {
        return QVariant::fromValue(Timestamp::fromDateTime(QDateTime(QDate(2026, 3, day), QTime(hour, minute), QTimeZone::utc())));
    };
    // The Iraqi 11th begins at 21:00 UTC on the 10th. The first sale falls exactly on that start
    // and counts, the second is inside, and the third, one minute earlier, belongs to the 10th.
    // The total is 15000 + 2500.5 = 17500.5.
    seed(u"shops/"_s + kShop + u"/sales/a"_s, {{u"createdAt"_s, at(10, 21, 0)}, {u"totalInPrimaryCurrency"_s, 15000}});
    seed(u"shops/"_s + kShop + u"/sales/b"_s, {{u"createdAt"_s, at(10, 21, 30)}, {u"totalInPrimaryCurrency"_s, 2500.5}});
    seed(u"shops/"_s + kShop + u"/sales/c"_s, {{u"createdAt"_s, at(10, 20, 59)}, {u"totalInPrimaryCurrency"_s, 99999}});
    // Low through its own threshold, as 8 is below 10. The next product has 6 and no threshold and
    // is not low, while the tea with 2 is, so the default limit lies between them.
    seed(u"shops/"_s + kShop + u"/products/p2"_s, {{u"name"_s, u"سكر"_s}, {u"stock"_s, 8}, {u"lowStockThreshold"_s, 10}});
    seed(u"shops/"_s + kShop + u"/products/p3"_s, {{u"name"_s, u"ملح"_s}, {u"stock"_s, 6}});
    // Has nothing left in stock but is deleted, so it must not be listed.
    seed(u"shops/"_s + kShop + u"/products/p4"_s, {{u"name"_s, u"رز"_s}, {u"stock"_s, 0}, {u"isDeleted"_s, true}});
    QJsonObject sales;
    QJsonObject low;
    model->script = [&](const AssistantModelRequest &request) -> QCoro::Task<AssistantModelAnswer> {
        sales = co_await request.answerReadTool(u"getTodaySales"_s);
        low = co_await request.answerReadTool(u"getLowStockProducts"_s);
        co_return AssistantModelAnswer{u"تمام"_s, {}};
    };
    send(u"شنو مبيعات اليوم؟"_s);
    EXPECT_EQ(sales.value(u"salesCount"_s).toInt(), 2);
    EXPECT_DOUBLE_EQ(sales.value(u"total"_s).toDouble(), 17500.5);
    EXPECT_EQ(sales.value(u"date"_s).toString(), u"2026-03-11"_s);
    QStringList names;
    for (const QJsonValue &product : low.value(u"products"_s).toArray())
        names.append(product.toObject().value(u"name"_s).toString());
    EXPECT_EQ(names, QStringList({u"شاي"_s, u"سكر"_s}));
    ASSERT_EQ(model->asked.size(), 1);
    // The prompt names the Iraqi date, the same day that the sales are counted for, and not the
    // UTC date of the 10th.
    EXPECT_TRUE(model->asked[0].systemPrompt.contains(u"2026-03-11"_s));
}

TEST_F(EmbeddedAssistantFunctionTest, InvoiceNumbersWrittenAsTextArriveAsNumbers)
{
    const auto model = startWithModel();
    model->script = [](const AssistantModelRequest &) -> QCoro::Task<AssistantModelAnswer> {
        co_return AssistantModelAnswer{
            u"قريت الفاتورة"_s,
            {call(u"reportInvoice"_s,
                  R"({"supplierName": 77, "total": "30,000", "currency": "IQD", "items": [
                       {"name": "شاي", "quantity": "12", "unitCost": "2.5"},
                       {"name": "سكر", "quantity": "١٢", "unitCost": "ثلاثة"},
                       {"name": "ملح", "quantity": 4, "packCount": {"n": 1}}]})")}};
    };
    // The picture makes this an invoice turn, hence the higher charge checked at the end.
    const AgentChatResult answer = send(QString(), u"req-1"_s, {}, u"/9j/4AAQ"_s);
    ASSERT_TRUE(answer.parsedInvoice);
    const ParsedInvoice &invoice = *answer.parsedInvoice;
    // The supplier came as the number 77 and arrives as text; the total came as text, and its
    // thousands comma is dropped.
    EXPECT_EQ(invoice.supplierName, u"77"_s);
    EXPECT_EQ(invoice.total, 30000.0);
    ASSERT_EQ(invoice.items.size(), 3);
    EXPECT_EQ(invoice.items[0].quantity, 12.0);
    EXPECT_EQ(invoice.items[0].unitCost, 2.5);
    EXPECT_FALSE(invoice.items[0].uncertain);
    // Arabic-Indic digits are read as 12. The unit cost is a word, so it becomes 0 and the item is
    // marked uncertain, which tells this 0 from a real one.
    EXPECT_EQ(invoice.items[1].quantity, 12.0);
    EXPECT_EQ(invoice.items[1].unitCost, 0.0);
    EXPECT_TRUE(invoice.items[1].uncertain);
    // An object where a number belongs leaves the field without a value, and again marks the item
    // uncertain.
    EXPECT_EQ(invoice.items[2].packCount, std::nullopt);
    EXPECT_TRUE(invoice.items[2].uncertain);
    EXPECT_EQ(points(month()), EmbeddedAssistantFunction::kInvoiceTurnPoints);
}

TEST_F(EmbeddedAssistantFunctionTest, ARequestOfAnotherShapeIsRefused)
{
    const auto model = startWithModel();
    // The owner's real token is sent along, so the refusals come from the shape of the body and
    // not from the sign-in.
    const QByteArray token = norvale::waitFor(client->auth().getIdToken()).toLatin1();
    const QUrl url(cloud->functionsBaseUrl().toString() + u"/aiChat"_s);
    // In order: no object at all, no requestId, a history role that is not accepted, a message
    // that is a number, a picture without its type, a picture that is not Base64, a recording with
    // a type that is not sound, and an unknown field.
    for (const QByteArray &data :
         {QByteArray(R"("hello")"), QByteArray(R"({"shopId":"shop-1","message":"x","history":[]})"),
          QByteArray(R"({"shopId":"shop-1","message":"x","history":[{"role":"system","text":"y"}],"requestId":"r"})"),
          QByteArray(R"({"shopId":"shop-1","message":1,"history":[],"requestId":"r"})"),
          QByteArray(R"({"shopId":"shop-1","message":"","history":[],"requestId":"r","imageBase64":"/9j/"})"),
          QByteArray(R"({"shopId":"shop-1","message":"","history":[],"requestId":"r","imageBase64":"!!","imageMime":"image/jpeg"})"),
          QByteArray(R"({"shopId":"shop-1","message":"","history":[],"requestId":"r","audioBase64":"UklG","audioMime":"text/x-sh"})"),
          QByteArray(R"({"shopId":"shop-1","message":"","history":[],"requestId":"r","path":"../x"})")}) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("Authorization", "Bearer " + token);
        // The body is written by hand inside the "data" envelope, so that shapes the assistant's
        // client would not produce can be sent.
        QNetworkReply *reply = network.post(request, "{\"data\":" + data + "}");
        ASSERT_TRUE(processEventsUntil([&] { return reply->isFinished(); }));
        // The body is printed with a failure, since the loop otherwise gives no sign of which case
        // it was.
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400) << data.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(reply->readAll()).object().value(u"error"_s).toObject().value(u"message"_s).toString(),
                  EmbeddedAssistantFunction::kBadRequest);
        reply->deleteLater();
    }
    // The shape is checked before the model and the points come into play, so eight refusals leave
    // no usage document behind.
    EXPECT_TRUE(model->asked.isEmpty());
    EXPECT_EQ(points(month()), std::nullopt);
}

// The loopback server answers 413 on the headers alone: a body above the limit is never read,
// and here never even sent.
TEST_F(EmbeddedAssistantFunctionTest, ABodyAboveSixteenMebibytesIsRefusedBeforeItIsRead)
{
    const auto model = startWithModel();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(cloud->functionsBaseUrl().port()));
    ASSERT_TRUE(processEventsUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    const QByteArray path = cloud->functionsBaseUrl().path().toLatin1() + "/aiChat";
    // Announces one byte more than the limit but sends only the start of the body. A server that
    // waited for the rest would never answer, and the wait below would fail.
    socket.write("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
                 + QByteArray::number(EmbeddedHttpServer::kMaxRequestBody + 1) + "\r\n\r\n{\"data\":");
    QByteArray answer;
    ASSERT_TRUE(processEventsUntil([&] {
        // The answer may arrive in pieces, so it is collected until the blank line that ends its
        // headers.
        answer += socket.readAll();
        return answer.contains("\r\n\r\n");
    }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.left(40).toStdString();
    EXPECT_TRUE(model->asked.isEmpty());
    // A request within the limit still gets through.
    EXPECT_EQ(send(u"هلو"_s).text, u"تمام"_s);
}

} // namespace
} // namespace norvale::test
