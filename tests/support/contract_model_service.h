/*
 * Scripts a chat-completions endpoint for one contract case at a time and afterwards compares the
 * recorded requests with what the case expects. For each case call start(), let the backend run,
 * then call mismatch() with the same case. start() marks where the case begins in the server's
 * request log, and mismatch() reads from that mark on, so one server on one port serves many cases
 * in turn. mismatch() reports the first difference it finds.
 */
#pragma once

#include "support/function_contract.h"
#include "support/loopback_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace norvale::test {

// The assistant's model service both runs of the functions' contract point their backend at: an
// OpenAI-compatible chat-completions fake on a loopback port, answering each case's script in
// turn and recording what the backend asked. Every request of a case must be the protocol's:
// a POST to <base>/chat/completions with the model's name, the key as a bearer token, the
// instructions first and the assistant's eight tools offered.
class ContractModelService {
public:
    static inline const QString kModel = kContractModelName;
    static inline const QString kKey = kContractModelKey;

    // `port` 0: any free port.
    explicit ContractModelService(quint16 port = 0) : m_server({}, port) {}

    quint16 port() const { return m_server.port(); }
    // The address the backend's model settings name.
    QUrl baseUrl() const { return QUrl(m_server.baseUrl().toString() + QStringLiteral("/v1")); }

    // Before a case: its script answers the requests in turn; past its end, or for a case with
    // none, the service fails loudly (HTTP 500), so a case that reaches the model unasked shows.
    void start(const FunctionCase &c)
    {
        m_first = m_server.requests().size();
        const QVariantList answers = c.modelAnswers;
        const qsizetype first = m_first;
        // Holds copies of the script and the mark, since it answers requests after start() has
        // returned and must not depend on the case still existing.
        m_server.setHandler([answers, first](const EmbeddedHttpRequest &, int index) -> std::optional<EmbeddedHttpResponse> {
            // The index runs on across cases. With 5 requests already logged, request 5 gets
            // answer 0 and request 6 gets answer 1; if the script has two answers, request 7 gets
            // the 500.
            const qsizetype at = index - first;
            if (at < 0 || at >= answers.size())
                return LoopbackHttpServer::answer(500, R"({"error":"no answer scripted"})");
            const QVariantMap step = answers.at(at).toMap();
            // A step comes in two forms. One with "message" is wrapped as the single choice of a
            // successful completion; otherwise its own status and body are sent as they are, which
            // lets a script play an error or a malformed reply.
            if (step.contains(QStringLiteral("message"))) {
                const QJsonObject message = QJsonObject::fromVariantMap(step.value(QStringLiteral("message")).toMap());
                const QJsonObject completion{
                    {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}}}}};
                return LoopbackHttpServer::answer(200, QJsonDocument(completion).toJson(QJsonDocument::Compact));
            }
            return LoopbackHttpServer::answer(step.value(QStringLiteral("status")).toInt(),
                                              step.value(QStringLiteral("body")).toString().toUtf8());
        });
    }

    // After a case: what differs from the exchange it expects; empty when alike.
    QString mismatch(const FunctionCase &c) const
    {
        const QList<EmbeddedHttpRequest> asked = m_server.requests().mid(m_first);
        // Compared only when the case sets a number. A set 0 counts too and demands that the model
        // is not asked at all.
        if (c.modelRounds && asked.size() != *c.modelRounds)
            return QStringLiteral("the model was asked %1 times where %2 were expected").arg(asked.size()).arg(*c.modelRounds);
        // Runs for every request, even when the case states no expectations of its own, and before
        // the checks below, which rely on it.
        for (const EmbeddedHttpRequest &request : asked) {
            if (const QString why = protocolMismatch(request); !why.isEmpty())
                return why;
        }
        if (!c.modelRoles.isEmpty() || !c.userParts.isEmpty()) {
            if (asked.isEmpty())
                return QStringLiteral("the model was never asked");
            // Roles and parts are compared with the case's first request only, before later rounds
            // lengthen the conversation.
            const QJsonArray messages = QJsonDocument::fromJson(asked.first().body).object().value(QStringLiteral("messages")).toArray();
            QStringList roles;
            for (const QJsonValue &message : messages)
                roles.append(message.toObject().value(QStringLiteral("role")).toString());
            if (!c.modelRoles.isEmpty() && roles != c.modelRoles)
                return QStringLiteral("the model heard messages of the roles ") + roles.join(u',');
            QStringList parts;
            // last() needs a non-empty array, which the protocol check above has ensured. Content
            // sent as a plain string gives no parts here, so it fails a case that expects some.
            for (const QJsonValue &part : messages.last().toObject().value(QStringLiteral("content")).toArray())
                parts.append(part.toObject().value(QStringLiteral("type")).toString());
            if (!c.userParts.isEmpty() && parts != c.userParts)
                return QStringLiteral("the turn's message reached the model in the parts ") + parts.join(u',');
        }
        if (c.toolAnswer.isValid()) {
            if (asked.isEmpty())
                return QStringLiteral("the model was never asked, so it heard no tool's answer");
            // The tool's answer is sought in the last request, which must end with it. In a case
            // of two rounds, the first answer calls the tool and the second request carries the
            // result.
            const QJsonArray messages = QJsonDocument::fromJson(asked.last().body).object().value(QStringLiteral("messages")).toArray();
            const QJsonObject last = messages.isEmpty() ? QJsonObject() : messages.last().toObject();
            if (last.value(QStringLiteral("role")).toString() != QStringLiteral("tool"))
                return QStringLiteral("the model's last request does not end with a tool's answer");
            // The content is JSON inside a string. Comparing the parsed objects makes key order
            // and spacing irrelevant; content that is not a JSON object counts as an empty one.
            const QJsonValue heard = QJsonDocument::fromJson(last.value(QStringLiteral("content")).toString().toUtf8()).object();
            if (heard != QJsonValue::fromVariant(c.toolAnswer))
                return QStringLiteral("the model heard the tool's answer ") + last.value(QStringLiteral("content")).toString();
        }
        return {};
    }

private:
    // Returns the first breach of the protocol as a message, or an empty string when the request
    // keeps it. A body that is not JSON becomes an empty object and is reported at the model's
    // name.
    static QString protocolMismatch(const EmbeddedHttpRequest &request)
    {
        if (request.method != "POST" || request.encodedPath != "/v1/chat/completions")
            return QStringLiteral("the model was asked ") + QString::fromLatin1(request.method + ' ' + request.encodedPath);
        if (request.header("Authorization") != "Bearer " + kKey.toUtf8())
            return QStringLiteral("the model was asked without its key as a bearer token");
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        if (body.value(QStringLiteral("model")).toString() != kModel)
            return QStringLiteral("the model was asked under the name ") + body.value(QStringLiteral("model")).toString();
        const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
        // The instructions must be a plain string: toString() gives an empty text for any other
        // JSON type, which is reported like missing instructions.
        if (messages.isEmpty() || messages.first().toObject().value(QStringLiteral("role")).toString() != QStringLiteral("system")
            || messages.first().toObject().value(QStringLiteral("content")).toString().isEmpty())
            return QStringLiteral("the model's request does not start with its instructions");
        // A set, so the order in which the tools are offered does not matter, while a missing,
        // extra or renamed one does. A new assistant tool has to be added to the list below as
        // well.
        QSet<QString> tools;
        for (const QJsonValue &tool : body.value(QStringLiteral("tools")).toArray())
            tools.insert(tool.toObject().value(QStringLiteral("function")).toObject().value(QStringLiteral("name")).toString());
        const QSet<QString> offered{QStringLiteral("addProduct"),    QStringLiteral("addClient"),     QStringLiteral("addExpense"),
                                    QStringLiteral("updatePrice"),   QStringLiteral("updateStock"),   QStringLiteral("reportInvoice"),
                                    QStringLiteral("getTodaySales"), QStringLiteral("getLowStockProducts")};
        if (tools != offered || body.value(QStringLiteral("tool_choice")).toString() != QStringLiteral("auto"))
            return QStringLiteral("the model was offered other tools: ") + QStringList(tools.values()).join(u',');
        return {};
    }

    LoopbackHttpServer m_server;
    // Size of the server's log when the current case began. Both the handler's count and
    // mismatch() start from it.
    qsizetype m_first = 0;
};

} // namespace norvale::test
