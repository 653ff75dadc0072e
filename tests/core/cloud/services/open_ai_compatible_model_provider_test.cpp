// The assistant's model behind the OpenAI-compatible chat protocol, against a loopback fake of
// the chat-completions service.

#include "core/cloud/embedded/open_ai_compatible_model_provider.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "support/loopback_http_server.h"
#include "support/running_task.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

using Failure = AssistantModelError::Failure;

// A distinctive text that the tests can search for in error messages and log lines.
const QString kKey = u"sk-secret-4711"_s;

// Wraps one message as the single choice of a chat completion, the part of the reply these tests
// read an answer from.
QByteArray completion(const QJsonObject &message)
{
    return QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{QJsonObject{{u"index"_s, 0}, {u"message"_s, message}}}}})
        .toJson(QJsonDocument::Compact);
}
QByteArray textAnswer(const QString &text)
{
    return completion({{u"role"_s, u"assistant"_s}, {u"content"_s, text}});
}
// The arguments are a string holding JSON, not a nested object, as the protocol has it. That lets
// a test pass text that does not parse. The content is null because the model says nothing beside
// the call.
QByteArray toolAnswer(const QString &name, const QString &arguments, const QString &id = u"call-1"_s)
{
    const QJsonObject call{{u"id"_s, id},
                           {u"type"_s, u"function"_s},
                           {u"function"_s, QJsonObject{{u"name"_s, name}, {u"arguments"_s, arguments}}}};
    return completion({{u"role"_s, u"assistant"_s}, {u"content"_s, QJsonValue::Null}, {u"tool_calls"_s, QJsonArray{call}}});
}
EmbeddedHttpResponse ok(QByteArray body)
{
    return LoopbackHttpServer::answer(200, std::move(body));
}

QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// Draws a real PDF in memory with one line of text on each page. At 72 dots to the inch, painter
// units are points, so the text sits 100 points from the top and left.
QByteArray pdfOfPages(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A3));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // The writer already has its first page when painting begins, so only later pages need
        // newPage: four pages take three calls.
        if (page > 0)
            writer.newPage();
        painter.drawText(QPointF(100, 100), u"Invoice page "_s + QString::number(page + 1));
    }
    // Ending the painter finishes the document; until then the buffer lacks the closing part of
    // the PDF.
    painter.end();
    return bytes;
}

QList<AssistantModelTool> someTools()
{
    return {{u"addProduct"_s, u"add a product"_s,
             QJsonObject{{u"type"_s, u"object"_s}, {u"properties"_s, QJsonObject{{u"name"_s, QJsonObject{{u"type"_s, u"string"_s}}}}}}},
            {u"getTodaySales"_s, u"today's sales"_s, QJsonObject{{u"type"_s, u"object"_s}, {u"properties"_s, QJsonObject()}}}};
}

// Each test has its own fake service and fake clock. The provider is built on the same clock, so a
// test can run out its time budget by advancing it.
class OpenAiCompatibleModelProviderTest : public ::testing::Test {
protected:
    // Adds /v1 to the server's address, which is why requests arrive at /v1/chat/completions. An
    // empty key stands for a service that needs none.
    OpenAiCompatibleModelProvider providerFor(const QUrl &base, const QString &key = kKey)
    {
        AssistantModelSettings settings;
        settings.baseUrl = QUrl(base.toString() + u"/v1"_s);
        settings.model = u"shop-model"_s;
        settings.apiKey = key;
        return OpenAiCompatibleModelProvider(settings, clock);
    }
    // Of the two tools only getTodaySales is listed as a read tool. A call to it is answered
    // within the turn, while a call to addProduct goes back to the caller.
    static AssistantModelRequest turn(const QString &text)
    {
        AssistantModelRequest request;
        request.systemPrompt = u"انت مساعد"_s;
        request.text = text;
        request.tools = someTools();
        request.readTools = {u"getTodaySales"_s};
        return request;
    }
    static QJsonObject bodyOf(const EmbeddedHttpRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

    FakeClock clock;
    LoopbackHttpServer server;
};

TEST_F(OpenAiCompatibleModelProviderTest, TheRequestCarriesModelKeyRolesPartsAndTools)
{
    server.answerInTurn({ok(textAnswer(u"أهلين"_s))});
    OpenAiCompatibleModelProvider provider = providerFor(server.baseUrl());
    AssistantModelRequest request = turn(u"شوف الصورة"_s);
    // Two earlier messages, one from each side, so that the roles checked below show the order:
    // system prompt, history, then the new turn.
    request.history = {{AssistantModelMessage::Role::User, u"هلو"_s}, {AssistantModelMessage::Role::Assistant, u"هلا"_s}};
    const QByteArray photo = jpeg(40, 30);
    request.pictures = {{photo, u"image/jpeg"_s}};
    // Not playable sound: the test only follows these bytes into the request.
    request.soundWav = QByteArray("RIFF....WAVEfmt ");

    const AssistantModelAnswer answer = norvale::waitFor(provider.answer(request));
    EXPECT_EQ(answer.text, u"أهلين"_s);
    EXPECT_TRUE(answer.toolCalls.isEmpty());

    ASSERT_EQ(server.requests().size(), 1);
    const EmbeddedHttpRequest &sent = server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.encodedPath, "/v1/chat/completions");
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + kKey.toLatin1());
    const QJsonObject body = bodyOf(sent);
    EXPECT_EQ(body.value(u"model"_s).toString(), u"shop-model"_s);
    EXPECT_EQ(body.value(u"tool_choice"_s).toString(), u"auto"_s);
    const QJsonArray messages = body.value(u"messages"_s).toArray();
    QStringList roles;
    for (const QJsonValue &m : messages)
        roles.append(m.toObject().value(u"role"_s).toString());
    EXPECT_EQ(roles, QStringList({u"system"_s, u"user"_s, u"assistant"_s, u"user"_s}));
    EXPECT_EQ(messages[0].toObject().value(u"content"_s).toString(), u"انت مساعد"_s);
    EXPECT_EQ(messages[2].toObject().value(u"content"_s).toString(), u"هلا"_s);
    const QJsonArray parts = messages[3].toObject().value(u"content"_s).toArray();
    // One part each for the text, the picture and the sound, in that order.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].toObject().value(u"text"_s).toString(), u"شوف الصورة"_s);
    EXPECT_EQ(parts[1].toObject().value(u"type"_s).toString(), u"image_url"_s);
    // A JPEG of 40 by 30 is well under the width cap and must arrive byte for byte, not encoded
    // again.
    EXPECT_EQ(parts[1].toObject().value(u"image_url"_s).toObject().value(u"url"_s).toString(),
              u"data:image/jpeg;base64,"_s + QString::fromLatin1(photo.toBase64()));
    EXPECT_EQ(parts[2].toObject().value(u"type"_s).toString(), u"input_audio"_s);
    EXPECT_EQ(parts[2].toObject().value(u"input_audio"_s).toObject(),
              (QJsonObject{{u"data"_s, QString::fromLatin1(QByteArray("RIFF....WAVEfmt ").toBase64())}, {u"format"_s, u"wav"_s}}));
    const QJsonArray tools = body.value(u"tools"_s).toArray();
    ASSERT_EQ(tools.size(), 2);
    EXPECT_EQ(tools[0].toObject().value(u"type"_s).toString(), u"function"_s);
    EXPECT_EQ(tools[0].toObject().value(u"function"_s).toObject().value(u"name"_s).toString(), u"addProduct"_s);
    // The tool's parameter schema must pass through unchanged, as the model relies on it to form
    // its arguments.
    EXPECT_EQ(tools[0].toObject().value(u"function"_s).toObject().value(u"parameters"_s).toObject(), someTools()[0].parameters);
}

TEST_F(OpenAiCompatibleModelProviderTest, WithoutAKeyNoAuthorizationIsSent)
{
    server.answerInTurn({ok(textAnswer(u"تمام"_s))});
    OpenAiCompatibleModelProvider provider = providerFor(server.baseUrl(), QString());
    EXPECT_EQ(norvale::waitFor(provider.answer(turn(u"هلو"_s))).text, u"تمام"_s);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().first().header("Authorization").isEmpty());
    // A plain text turn is plain content, not parts.
    const QJsonArray messages = bodyOf(server.requests().first()).value(u"messages"_s).toArray();
    EXPECT_EQ(messages.last().toObject().value(u"content"_s).toString(), u"هلو"_s);
}

TEST_F(OpenAiCompatibleModelProviderTest, APdfTravelsAsAtMostThreePagePictures)
{
    server.answerInTurn({ok(textAnswer(u"قريتها"_s))});
    OpenAiCompatibleModelProvider provider = providerFor(server.baseUrl());
    // With no text the message gets no text part, so every part counted below is a page picture.
    AssistantModelRequest request = turn(QString());
    // Four pages are one more than the limit, so the last page must be left out.
    request.pictures = {{pdfOfPages(4), u"application/pdf"_s}};
    norvale::waitFor(provider.answer(request));

    ASSERT_EQ(server.requests().size(), 1);
    const QJsonArray parts =
        bodyOf(server.requests().first()).value(u"messages"_s).toArray().last().toObject().value(u"content"_s).toArray();
    ASSERT_EQ(parts.size(), 3);
    for (const QJsonValue &part : parts) {
        const QString url = part.toObject().value(u"image_url"_s).toObject().value(u"url"_s).toString();
        ASSERT_TRUE(url.startsWith(u"data:image/jpeg;base64,"_s));
        // The prefix data:image/jpeg;base64, is 23 characters long; what follows is the picture
        // itself.
        const QImage page = QImage::fromData(QByteArray::fromBase64(url.mid(23).toLatin1()), "JPEG");
        ASSERT_FALSE(page.isNull());
        // An A3 page at 150 dots to the inch would be 1754 wide: the cap holds it to 1600.
        EXPECT_EQ(page.width(), OpenAiCompatibleModelProvider::kMaxPictureWidth);
        // The page must keep its upright shape when scaled: A3 at 1600 wide is about 2263 high.
        EXPECT_GT(page.height(), page.width());
    }
}

TEST_F(OpenAiCompatibleModelProviderTest, AReadToolIsAnsweredAndTheModelAskedAgain)
{
    // The first reply asks for the sales figures, the second is the final text. The unusual id
    // call-7 shows that the tool's result refers back to this very call.
    server.answerInTurn({ok(toolAnswer(u"getTodaySales"_s, u"{}"_s, u"call-7"_s)), ok(textAnswer(u"بعت 3 بـ 45000"_s))});
    OpenAiCompatibleModelProvider provider = providerFor(server.baseUrl());
    AssistantModelRequest request = turn(u"شنو مبيعات اليوم؟"_s);
    QStringList asked;
    // The name is taken by value so that it lives in the coroutine's own frame. The lambda is held
    // by request, which outlives the wait below, so its reference to asked stays valid.
    request.answerReadTool = [&asked](QString name) -> QCoro::Task<QJsonObject> {
        asked.append(name);
        co_return QJsonObject{{u"salesCount"_s, 3}, {u"total"_s, 45000}};
    };
    const AssistantModelAnswer answer = norvale::waitFor(provider.answer(request));
    EXPECT_EQ(answer.text, u"بعت 3 بـ 45000"_s);
    EXPECT_TRUE(answer.toolCalls.isEmpty());
    EXPECT_EQ(asked, QStringList({u"getTodaySales"_s}));

    ASSERT_EQ(server.requests().size(), 2);
    const QJsonArray messages = bodyOf(server.requests()[1]).value(u"messages"_s).toArray();
    // The second request repeats the system prompt and the user's text, then adds the assistant's
    // call and the tool's result. A result without the call before it would have nothing to
    // answer.
    ASSERT_EQ(messages.size(), 4);
    const QJsonObject said = messages[2].toObject();
    EXPECT_EQ(said.value(u"role"_s).toString(), u"assistant"_s);
    EXPECT_EQ(said.value(u"tool_calls"_s).toArray().first().toObject().value(u"id"_s).toString(), u"call-7"_s);
    const QJsonObject tool = messages[3].toObject();
    EXPECT_EQ(tool.value(u"role"_s).toString(), u"tool"_s);
    EXPECT_EQ(tool.value(u"tool_call_id"_s).toString(), u"call-7"_s);
    // The result travels as JSON text inside a string, so it is parsed before comparing and key
    // order does not matter.
    EXPECT_EQ(QJsonDocument::fromJson(tool.value(u"content"_s).toString().toUtf8()).object(),
              (QJsonObject{{u"salesCount"_s, 3}, {u"total"_s, 45000}}));
}

TEST_F(OpenAiCompatibleModelProviderTest, ActionAndInvoiceCallsComeBackWithTheirArguments)
{
    struct Case {
        QString tool;
        QString arguments;
        QJsonObject expected;
    };
    // Arguments must come back with their types untouched: 1500 stays a number and the quantity
    // "12" stays a string. reportInvoice is not among the tools offered by turn, yet its call is
    // handed over all the same.
    const std::vector<Case> cases{
        {u"addProduct"_s, uR"({"name":"شاي","priceRetail":1500,"priceCost":1000})"_s,
         QJsonObject{{u"name"_s, u"شاي"_s}, {u"priceRetail"_s, 1500}, {u"priceCost"_s, 1000}}},
        {u"reportInvoice"_s, uR"({"supplierName":"النور","items":[{"name":"سكر","quantity":"12"}]})"_s,
         QJsonObject{{u"supplierName"_s, u"النور"_s},
                     {u"items"_s, QJsonArray{QJsonObject{{u"name"_s, u"سكر"_s}, {u"quantity"_s, u"12"_s}}}}}},
    };
    for (const Case &c : cases) {
        // A new server for each case starts the request count at zero, so the check for one
        // request holds in every round.
        LoopbackHttpServer fake;
        fake.answerInTurn({ok(toolAnswer(c.tool, c.arguments))});
        OpenAiCompatibleModelProvider provider = providerFor(fake.baseUrl());
        const AssistantModelAnswer answer = norvale::waitFor(provider.answer(turn(u"x"_s)));
        ASSERT_EQ(answer.toolCalls.size(), 1) << c.tool.toStdString();
        EXPECT_EQ(answer.toolCalls[0].name, c.tool);
        EXPECT_EQ(answer.toolCalls[0].id, u"call-1"_s);
        EXPECT_EQ(answer.toolCalls[0].arguments, c.expected) << c.tool.toStdString();
        // A proposal ends the turn: nothing is sent back to the model.
        EXPECT_EQ(fake.requests().size(), 1) << c.tool.toStdString();
    }
}

TEST_F(OpenAiCompatibleModelProviderTest, FailuresAreTyped)
{
    struct Case {
        const char *name;
        std::optional<EmbeddedHttpResponse> answer;  // none: never answers
        bool refusing;
        Failure failure;
        int httpStatus;
    };
    // Only Refused carries the HTTP status; the other failures report 0, even when the service
    // answered 200 with something unusable. The 401 body repeats the key, so the message check
    // below fails if the service's text is passed on unfiltered.
    const std::vector<Case> cases{
        {"401", LoopbackHttpServer::answer(401, R"({"error":{"message":"bad key sk-secret-4711"}})"), false, Failure::Refused, 401},
        {"500", LoopbackHttpServer::answer(500, "{}"), false, Failure::Refused, 500},
        {"not JSON", LoopbackHttpServer::answer(200, "<html>gateway</html>", "text/html"), false, Failure::Unreadable, 0},
        {"arguments not JSON", ok(toolAnswer(u"addProduct"_s, u"{name: شاي"_s)), false, Failure::Unreadable, 0},
        {"no choices", ok(R"({"choices": []})"), false, Failure::Unreadable, 0},
        {"refused connection", std::nullopt, true, Failure::NotReachable, 0},
        {"never answers", std::nullopt, false, Failure::TimedOut, 0},
    };
    for (const Case &c : cases) {
        // An empty optional from the handler leaves the request unanswered, which is how the
        // timeout case is made.
        LoopbackHttpServer fake([&c](const EmbeddedHttpRequest &, int) { return c.answer; });
        OpenAiCompatibleModelProvider provider = providerFor(c.refusing ? LoopbackHttpServer::refusingUrl() : fake.baseUrl());
        RunningTask<AssistantModelAnswer> running(provider.answer(turn(u"x"_s)));
        if (!c.answer && !c.refusing) {
            // The request must have arrived before the clock moves, or the budget might not have
            // started and the advance would be lost.
            ASSERT_TRUE(processEventsUntil([&] { return fake.requests().size() == 1; }));
            clock.advance(OpenAiCompatibleModelProvider::kTurnBudget - 1ms);
            // The condition is never true, so events simply run for 20 ms of real time. A timeout
            // that fires too early gets its chance to show before the check.
            processEventsUntil([] { return false; }, 20ms);
            EXPECT_FALSE(running.finished()) << c.name;
            // Together with the step before, this reaches exactly the turn budget, the moment at
            // which the turn must end.
            clock.advance(1ms);
        }
        try {
            running.result();
            ADD_FAILURE() << c.name << " gave an answer";
        } catch (const AssistantModelError &error) {
            EXPECT_EQ(error.failure(), c.failure) << c.name;
            EXPECT_EQ(error.httpStatus(), c.httpStatus) << c.name;
            EXPECT_FALSE(error.message().contains(kKey)) << c.name;
        }
    }
}

TEST_F(OpenAiCompatibleModelProviderTest, ATurnStopsAfterFourRoundsOfReadTools)
{
    // A single queued reply serves every round here: the fake goes on asking for the same read
    // tool, so only the provider's own limit can end the turn.
    server.answerInTurn({ok(toolAnswer(u"getTodaySales"_s, u"{}"_s))});
    OpenAiCompatibleModelProvider provider = providerFor(server.baseUrl());
    AssistantModelRequest request = turn(u"x"_s);
    int answered = 0;
    request.answerReadTool = [&answered](QString) -> QCoro::Task<QJsonObject> {
        ++answered;
        co_return QJsonObject{{u"salesCount"_s, 0}};
    };
    const AssistantModelAnswer answer = norvale::waitFor(provider.answer(request));
    EXPECT_EQ(server.requests().size(), OpenAiCompatibleModelProvider::kMaxRounds);
    // The call in the last round is not answered, as no further request could carry the result.
    // With four rounds, three answers are given.
    EXPECT_EQ(answered, OpenAiCompatibleModelProvider::kMaxRounds - 1);
    // The read call left over at the limit must not reach the caller as if it were a proposed
    // action.
    EXPECT_TRUE(answer.toolCalls.isEmpty());
}

// Global because a Qt message handler is a plain function pointer and cannot capture a test's
// variables.
QStringList g_log;
std::mutex g_logLock;
void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Qt calls the handler on whichever thread logs the message, so appending needs the lock.
    std::lock_guard lock(g_logLock);
    g_log.append(message);
}

TEST_F(OpenAiCompatibleModelProviderTest, TheLogHoldsNeitherTheKeyNorThePhoto)
{
    // The first attempt is refused and the second succeeds, so the logging of both paths is
    // captured.
    server.answerInTurn({LoopbackHttpServer::answer(401, R"({"error":"no"})"), ok(textAnswer(u"تمام"_s))});
    const QByteArray photo = jpeg(64, 64);
    // Every category of ours, at every level; the fake service's own server logs are not ours.
    QLoggingCategory::setFilterRules(u"norvale.*=true"_s);
    g_log.clear();
    // The earlier handler is kept to be put back afterwards; otherwise messages from later tests
    // would still land in g_log.
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    for (int attempt = 0; attempt < 2; ++attempt) {
        OpenAiCompatibleModelProvider provider = providerFor(server.baseUrl());
        AssistantModelRequest request = turn(u"الفاتورة"_s);
        request.pictures = {{photo, u"image/jpeg"_s}};
        try {
            norvale::waitFor(provider.answer(request));
        } catch (const AssistantModelError &) {
        }
    }
    // Restoring the handler comes before g_log is read, because the checks below read it without
    // taking the lock.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(u"norvale.*.debug=false"_s);

    const QString all = g_log.join(u'\n');
    // Without any captured line the checks that follow would pass without having looked at
    // anything.
    EXPECT_FALSE(g_log.isEmpty());
    for (const QString &line : g_log) {
        EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
    }
    // The first 40 characters of the encoded photo, which stand for its first 30 bytes, are enough
    // to find it even in a line that was cut short.
    EXPECT_FALSE(all.contains(QString::fromLatin1(photo.toBase64().left(40))));
    EXPECT_FALSE(all.contains(u"الفاتورة"_s));
}

} // namespace
} // namespace norvale::test
