#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/providers/provider_container.h"
#include "features/ai_assistant/domain/agent_chat_result.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>

namespace norvale {

// One earlier message of the chat as the backend reads it: role "user" or "model".
struct AgentHistoryEntry {
    QString role;
    QString text;
};

// The assistant's client of the backend function "aiChat": one POST of the callable envelope
// per turn with the signed-in account's ID token, its own time-out and one retry. It keeps no
// state between calls. Failures are FunctionsError with the platform's lower-case code and an
// Arabic message, as the function caller raises them.
class AgentServiceV2 {
public:
    static constexpr std::chrono::milliseconds kTimeout{125'000};
    static constexpr std::chrono::milliseconds kRetryDelay{900};

    struct Setup {
        CloudAuth *auth = nullptr;
        QNetworkAccessManager *network = nullptr;
        Clock *clock = nullptr;
        // The running backend's functions address; the function lives at this + "/aiChat".
        QUrl functionsBaseUrl;
    };

    explicit AgentServiceV2(Setup setup);

    // One turn. Audio and image travel only when not empty, each with its media type.
    QCoro::Task<AgentChatResult> sendMessage(QString shopId, QString message, QList<AgentHistoryEntry> history,
                                             QString requestId, QString audioBase64 = QString(),
                                             QString audioMime = QString(), QString imageBase64 = QString(),
                                             QString imageMime = QString()) const;

    // The body's text, keys in the protocol's order (a JSON object would sort them).
    static QByteArray requestBody(const QString &shopId, const QString &message, const QList<AgentHistoryEntry> &history,
                                  const QString &requestId, const QString &audioBase64, const QString &audioMime,
                                  const QString &imageBase64, const QString &imageMime);

    // "RESOURCE_EXHAUSTED" -> "resource-exhausted"; an empty status: the code of the HTTP status.
    static QString _gRpcStatusToCode(const QString &status, int httpStatus);

    QUrl endpoint() const;

private:
    // One request; the reply's result object.
    QCoro::Task<QJsonObject> _post(QByteArray body) const;

    QPointer<CloudAuth> m_auth;
    QPointer<QNetworkAccessManager> m_network;
    Clock *m_clock;
    QUrl m_endpoint;
};

// The start sequence puts the client it built for the running backend here
// (overrideWithValue); reading it without that override throws AppError ("unimplemented").
extern const Provider<AgentServiceV2> agentServiceV2Provider;

} // namespace norvale
