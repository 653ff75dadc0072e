/*
 * Runs one assistant turn against a model service that speaks the chat-completions format.
 * answer() builds the message list and posts it in rounds: calls to read tools are answered
 * through the request's callback and fed back to the model, while other calls are collected as
 * proposals for the caller. The turn ends with the first reply that asks for no data, or at the
 * round limit, and one deadline spans all rounds. post() handles transport, status and parsing;
 * failures found in a reply leave as AssistantModelError with a Failure that tells them apart.
 */
#include "core/cloud/embedded/open_ai_compatible_model_provider.h"

#include "core/base/clock.h"
#include "core/cloud/timed_post.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPdfDocument>
#include <QTemporaryFile>

#include <algorithm>

Q_LOGGING_CATEGORY(lcModelProvider, "norvale.embedded.assistant.model")

using namespace Qt::StringLiterals;
using Failure = norvale::AssistantModelError::Failure;

namespace norvale {

namespace {

// What the model hears back for a proposal it made: nothing was done, the owner decides.
const QJsonObject kProposed{{u"status"_s, u"proposed; the shop owner confirms or rejects it in the app"_s}};

// The content is a plain string for text alone and a list of parts once there is a picture or
// sound, in the order text, pictures, sound.
QJsonObject userMessage(const AssistantModelRequest &request)
{
    QList<QByteArray> pictures;
    for (const AssistantModelAttachment &attachment : request.pictures) {
        if (attachment.mimeType == u"application/pdf") {
            // A PDF is sent as pictures of its pages, one image part for each. Without a single
            // drawn page the turn fails here, before anything is posted.
            const QList<QByteArray> pages = OpenAiCompatibleModelProvider::pdfPages(attachment.bytes);
            if (pages.isEmpty())
                throw AssistantModelError(Failure::Unreadable, u"the PDF could not be read"_s);
            for (const QByteArray &page : pages)
                pictures.append("data:image/jpeg;base64," + page.toBase64());
        } else {
            pictures.append("data:" + attachment.mimeType.toLatin1() + ";base64," + attachment.bytes.toBase64());
        }
    }
    if (pictures.isEmpty() && !request.soundWav)
        return {{u"role"_s, u"user"_s}, {u"content"_s, request.text}};
    QJsonArray parts;
    // Empty text adds no part, so a message of only sound or pictures carries no blank one.
    if (!request.text.isEmpty())
        parts.append(QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, request.text}});
    for (const QByteArray &picture : pictures)
        parts.append(QJsonObject{{u"type"_s, u"image_url"_s},
                                 {u"image_url"_s, QJsonObject{{u"url"_s, QString::fromLatin1(picture)}}}});
    if (request.soundWav)
        parts.append(QJsonObject{{u"type"_s, u"input_audio"_s},
                                 {u"input_audio"_s, QJsonObject{{u"data"_s, QString::fromLatin1(request.soundWav->toBase64())},
                                                                {u"format"_s, u"wav"_s}}}});
    return {{u"role"_s, u"user"_s}, {u"content"_s, parts}};
}

QJsonArray toolDefinitions(const QList<AssistantModelTool> &tools)
{
    QJsonArray out;
    for (const AssistantModelTool &tool : tools)
        out.append(QJsonObject{{u"type"_s, u"function"_s},
                               {u"function"_s, QJsonObject{{u"name"_s, tool.name},
                                                           {u"description"_s, tool.description},
                                                           {u"parameters"_s, tool.parameters}}}});
    return out;
}

// Arguments normally arrive as text that itself holds JSON, but a ready object is taken too.
// Missing, null or blank arguments become an empty object; the text "[1]" parses but is no object,
// so it throws.
AssistantModelToolCall readCall(const QJsonValue &value)
{
    const QJsonObject call = value.toObject();
    const QJsonObject function = call.value(u"function"_s).toObject();
    // The id is required because the tool message that answers the call must repeat it.
    if (!value.isObject() || !call.value(u"id"_s).isString() || !function.value(u"name"_s).isString())
        throw AssistantModelError(Failure::Unreadable, u"a tool call without its id or name"_s);
    QJsonObject arguments;
    const QJsonValue text = function.value(u"arguments"_s);
    if (text.isString() && !text.toString().trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(text.toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !parsed.isObject())
            throw AssistantModelError(Failure::Unreadable, u"a tool call's arguments are not a JSON object"_s);
        arguments = parsed.object();
    } else if (text.isObject()) {
        arguments = text.toObject();
    } else if (!text.isUndefined() && !text.isNull() && !text.isString()) {
        // Left for numbers, booleans and lists. A blank string is exempted by the last test and
        // keeps the empty arguments.
        throw AssistantModelError(Failure::Unreadable, u"a tool call's arguments are not a JSON object"_s);
    }
    return {call.value(u"id"_s).toString(), function.value(u"name"_s).toString(), arguments};
}

} // namespace

OpenAiCompatibleModelProvider::OpenAiCompatibleModelProvider(AssistantModelSettings settings, Clock &clock)
    : m_settings(std::move(settings)), m_clock(clock), m_network(std::make_unique<QNetworkAccessManager>())
{
}

OpenAiCompatibleModelProvider::~OpenAiCompatibleModelProvider() = default;

// An empty list means that the PDF could not be loaded or no page could be drawn. Pages that fail
// are skipped, so the result may be shorter than the page count even below the cap.
QList<QByteArray> OpenAiCompatibleModelProvider::pdfPages(const QByteArray &pdf)
{
    // QtPdf reads from a file at once; the file lives only while the pages are drawn.
    QTemporaryFile file;
    // The document is opened by file name below, so bytes still in this object's buffer have to be
    // flushed first.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return {};
    // Declared after the file so that it is destroyed first and lets go of the file before the
    // file is removed.
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None)
        return {};
    QList<QByteArray> pages;
    for (int page = 0; page < std::min(document.pageCount(), kMaxPdfPages); ++page) {
        // The size is in points, 72 to the inch. The width is a divisor below, so a page without
        // extent is skipped.
        const QSizeF points = document.pagePointSize(page);
        if (points.width() <= 0 || points.height() <= 0)
            continue;
        // 150 dots to the inch reads small print; wider pages are scaled down to the cap.
        const double width = std::min<double>(kMaxPictureWidth, points.width() * 150.0 / 72.0);
        // The height follows from the unrounded width to keep the proportions: a page of 595 by
        // 842 points gives 1239 by 1754 pixels if the width cap allows it. The lower bound of 1
        // keeps a very flat page from getting no height.
        const QSize size(int(width), std::max(1, int(width * points.height() / points.width())));
        QImage image = document.render(page, size);
        if (image.isNull())
            continue;
        // JPEG has no alpha channel, so a transparent page is painted onto white first; clear
        // paper could otherwise come out dark.
        if (image.hasAlphaChannel()) {
            QImage white(image.size(), QImage::Format_RGB32);
            white.fill(Qt::white);
            // The painter is a temporary that ends with this statement, so drawing is finished
            // before the image is passed on.
            QPainter(&white).drawImage(0, 0, image);
            image = white;
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (image.save(&buffer, "JPEG", kJpegQuality))
            pages.append(jpeg);
    }
    return pages;
}

// One round trip: returns the reply's JSON object or throws. The body is taken by value so that it
// stays alive in the coroutine while the request is under way.
QCoro::Task<QJsonObject> OpenAiCompatibleModelProvider::post(QByteArray body, std::chrono::milliseconds timeout)
{
    QByteArray base = m_settings.baseUrl.toEncoded();
    // A base ending in "/v1", "/v1/" or "/v1//" leads to the same "/v1/chat/completions".
    while (base.endsWith('/'))
        base.chop(1);
    QNetworkRequest request(QUrl::fromEncoded(base + "/chat/completions"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // Without a key no Authorization header is sent, which suits a service that asks for none.
    if (!m_settings.apiKey.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_settings.apiKey.toUtf8());
    request.setTransferTimeout(0);  // the Clock below holds the turn's budget

    const TimedReply posted = co_await postWithin(*m_network, m_clock, request, body, timeout);
    // Borrowed from `posted`, which must stay in scope for as long as the reply is read.
    QNetworkReply *reply = posted.reply.get();
    // Tested before the status, because a reply that was given up may have none and would then be
    // reported as unreachable.
    if (posted.timedOut)
        throw AssistantModelError(Failure::TimedOut, u"the model service did not answer in time"_s);
    // A status exists once an HTTP answer has arrived. The reply's error() cannot make this
    // distinction, as it is also set for answers such as 404.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // The error text names the host and the failure, never a header.
        qCWarning(lcModelProvider) << "the model service could not be reached:" << reply->error();
        throw AssistantModelError(Failure::NotReachable, u"the model service could not be reached"_s);
    }
    const QByteArray answer = reply->readAll();
    // Logs sizes and status only, not the conversation.
    qCInfo(lcModelProvider) << "model round: sent" << body.size() << "bytes, got" << answer.size() << "bytes, HTTP"
                            << status.toInt();
    // The status goes along as a number too, so the caller need not read it out of the message.
    if (status.toInt() < 200 || status.toInt() > 299)
        throw AssistantModelError(Failure::Refused, u"the model service answered HTTP "_s + QString::number(status.toInt()),
                                  status.toInt());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw AssistantModelError(Failure::Unreadable, u"the model service's answer is not a JSON object"_s);
    co_return document.object();
}

QCoro::Task<AssistantModelAnswer> OpenAiCompatibleModelProvider::answer(AssistantModelRequest request)
{
    // A fixed point in time rather than a time per request, so all rounds draw on the same budget.
    const qint64 deadline = m_clock.now().toMillis() + kTurnBudget.count();
    QJsonArray messages;
    // The order matters to the model: system prompt, then the history, then the new message.
    messages.append(QJsonObject{{u"role"_s, u"system"_s}, {u"content"_s, request.systemPrompt}});
    for (const AssistantModelMessage &message : request.history)
        messages.append(QJsonObject{
            {u"role"_s, message.role == AssistantModelMessage::Role::User ? u"user"_s : u"assistant"_s},
            {u"content"_s, message.text}});
    messages.append(userMessage(request));
    const QJsonArray tools = toolDefinitions(request.tools);

    AssistantModelAnswer out;
    for (int round = 1; round <= kMaxRounds; ++round) {
        // Each request may take only what is left: with a budget of 60 s and 20 s already spent,
        // the next one gets 40 s. Time spent in answerReadTool counts as well, but is noticed only
        // here, at the start of the next round.
        const qint64 left = deadline - m_clock.now().toMillis();
        if (left <= 0)
            throw AssistantModelError(Failure::TimedOut, u"the turn used up its time"_s);
        QJsonObject body{{u"model"_s, m_settings.model}, {u"messages"_s, messages}};
        // With no tools both fields are left out, rather than sending an empty list.
        if (!tools.isEmpty()) {
            body.insert(u"tools"_s, tools);
            body.insert(u"tool_choice"_s, u"auto"_s);
        }
        const QByteArray bodyText = QJsonDocument(body).toJson(QJsonDocument::Compact);
        const QJsonObject reply = co_await post(bodyText, std::chrono::milliseconds(left));

        const QJsonArray choices = reply.value(u"choices"_s).toArray();
        // Only the first choice is used. Missing or wrongly typed parts turn into empty values on
        // the way, so the one test below catches them all; first() itself must not be called on an
        // empty array.
        const QJsonValue messageValue = choices.isEmpty() ? QJsonValue() : choices.first().toObject().value(u"message"_s);
        if (!messageValue.isObject())
            throw AssistantModelError(Failure::Unreadable, u"the model's answer holds no message"_s);
        const QJsonObject message = messageValue.toObject();
        const QJsonValue content = message.value(u"content"_s);
        // Null or missing content is accepted, since a message that only calls tools often has no
        // text.
        if (!content.isString() && !content.isNull() && !content.isUndefined())
            throw AssistantModelError(Failure::Unreadable, u"the model's text is not text"_s);
        const QJsonValue callsValue = message.value(u"tool_calls"_s);
        if (!callsValue.isArray() && !callsValue.isNull() && !callsValue.isUndefined())
            throw AssistantModelError(Failure::Unreadable, u"the model's tool calls are not a list"_s);

        // The text is replaced in every round while out.toolCalls keeps growing, so the caller
        // gets the last text but the proposals of all rounds.
        out.text = content.toString();
        QList<AssistantModelToolCall> reads;
        // `calls` keeps every call in order, since each needs an answer in the next request;
        // `reads` decides whether there is a next request at all.
        QList<AssistantModelToolCall> calls;
        for (const QJsonValue &value : callsValue.toArray()) {
            AssistantModelToolCall call = readCall(value);
            calls.append(call);
            if (request.readTools.contains(call.name))
                reads.append(call);
            else
                out.toolCalls.append(call);
        }
        // Proposals alone end the turn, as they bring no new data. A reply with one read and one
        // proposal starts another round, and the proposal stays in `out`. In the last round
        // pending reads go unanswered.
        if (reads.isEmpty() || round == kMaxRounds) {
            if (!reads.isEmpty())
                qCInfo(lcModelProvider) << "the model still asked for data after" << kMaxRounds << "rounds; the turn ends here";
            co_return out;
        }

        // The model hears every call answered: the read tools with their data, the proposals
        // with the note that the owner decides.
        QJsonObject said{{u"role"_s, u"assistant"_s}, {u"content"_s, content.isString() ? content : QJsonValue()},
                         {u"tool_calls"_s, callsValue}};
        // The assistant's message has to precede the results that refer to its call ids, and its
        // tool calls are repeated just as received so that the ids match.
        messages.append(said);
        for (const AssistantModelToolCall &call : calls) {
            QJsonObject result = kProposed;
            if (request.readTools.contains(call.name)) {
                // Without a callback the read call is still answered, with an empty object, so no
                // call id is left open.
                result = QJsonObject();
                if (request.answerReadTool)
                    result = co_await request.answerReadTool(call.name);
            }
            messages.append(QJsonObject{{u"role"_s, u"tool"_s},
                                        {u"tool_call_id"_s, call.id},
                                        {u"content"_s, QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact))}});
        }
    }
    // The last round returns or throws inside the loop, so this is reached only if kMaxRounds is
    // below 1.
    co_return out;
}

// Returns null when the settings are not configured, so the caller has to test the result before
// using it.
std::shared_ptr<AssistantModelProvider> assistantModelProviderFor(const AssistantModelSettings &settings, Clock &clock)
{
    if (!settings.isConfigured())
        return nullptr;
    return std::make_shared<OpenAiCompatibleModelProvider>(settings, clock);
}

} // namespace norvale
